#pragma once

#include "export/CorvaneExportSettings.h"
#include "export/CorvaneLayerSplitExportPlanner.h"
#include "export/CorvanePerrowNativeExporter.h"
#include "export/CorvaneSampleRenderer.h"
#include "export/CorvaneSf2Writer.h"
#include "export/CorvaneSfzWriter.h"
#include "project/CorvaneProjectDocument.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

// The instrument export: renders every region of a project into a samples folder and
// writes the chosen formats from the rendered files, in a fixed order: the ".SMP"
// project copy, SFZ, SoundFont 2, the arranger-native sample maps.
//
// Static functions only; nothing is kept between calls. exportProject runs on one
// worker thread from start to end, reads only its own copy of the project and calls
// the progress callback on that thread.
class CorvaneExporter
{
public:
    CorvaneExporter() = delete;

    // One region to render (the renderer's own record).
    using ExportRegion = CorvaneSampleRenderer::Region;

    // One rendered file (the renderer's own result).
    using RenderResult = CorvaneSampleRenderer::Result;

    // One file or folder an export will create.
    struct PlannedOutput
    {
        juce::File file;
        bool isFolder = false;
    };

    // The arranger-native maps an export will write: file entries (".msamp" in the
    // sample-maps folder, then its ".mspl"), in layer order. Empty function: none listed.
    using NativeOutputPlanner = std::function<juce::Array<PlannedOutput> (const juce::File& sampleMapsFolder,
                                                                          const juce::String& stem,
                                                                          const CorvaneProjectDocument::Data& project,
                                                                          const juce::Array<ExportRegion>& regions,
                                                                          const corvane::export_settings::Settings& settings)>;

    // Where the SFZ file and its samples go.
    struct SfzOutputLayout
    {
        juce::File sfzFile; // the single SFZ file, and the anchor of per-layer ones
        juce::File folder;  // target/stem (compact) or target/"stem Samples" (normal)
    };

    // The format steps that write from the rendered files. Each returns false with one
    // sentence in `error` (or with the cancelled flag set). The pipeline calls them in
    // this order after the ".SMP" copy, each only when its option is on.
    struct FormatWriters
    {
        std::function<bool (const SfzOutputLayout& layout,
                            const juce::String& stem,
                            const CorvaneProjectDocument::Data& project,
                            const juce::File& samplesFolder,
                            const juce::Array<RenderResult>& results,
                            const corvane::export_settings::Settings& settings,
                            bool compact,
                            juce::String& error)>
            sfz;

        // `notices` takes the sentences that close the export (what the files
        // could not keep).
        std::function<bool (const juce::File& target,
                            const juce::String& stem,
                            const CorvaneProjectDocument::Data& project,
                            const juce::Array<RenderResult>& results,
                            const corvane::export_settings::Settings& settings,
                            juce::String& error,
                            juce::StringArray& notices)>
            sf2;

        std::function<bool (const juce::File& sampleMapsFolder,
                            const juce::String& stem,
                            const CorvaneProjectDocument::Data& project,
                            const juce::Array<RenderResult>& results,
                            const corvane::export_settings::Settings& settings,
                            bool* cancelled,
                            juce::String& error)>
            perrowNative;

        // The arranger-native files `perrowNative` will write, for the checks before
        // anything is written (getPlannedOutputs); empty: none listed.
        NativeOutputPlanner perrowNativePlanner;

        // Whether `sf2` takes the audio the results carry (RenderResult::audio) where
        // they have no file. Then an export whose only format is SoundFont 2 renders
        // into memory (CorvaneSampleRenderer::renderToMemory) and makes no temporary
        // folder; otherwise it renders into a temporary folder deleted when it ends.
        bool sf2TakesAudioInMemory = false;
    };

    // The writers an export uses: exportSfzFiles, exportSf2Files (which takes audio in
    // memory) and exportPerrowNativeFiles, with nativeOutputPlanner.
    static FormatWriters defaultFormatWriters();

    // The arranger-native step: the results as the native exporter's records
    // (buildNativeRenderedRegions), written by CorvanePerrowNativeExporter with no
    // progress of its own. The layer split does not apply to it. Worker thread.
    static bool exportPerrowNativeFiles (const juce::File& sampleMapsFolder,
                                         const juce::String& stem,
                                         const CorvaneProjectDocument::Data& project,
                                         const juce::Array<RenderResult>& results,
                                         const corvane::export_settings::Settings& settings,
                                         bool* cancelled,
                                         juce::String& error);

    // One native record per result, in order: the rendered file, name, layer, key and
    // velocity ranges, root, rate and the loop in frames of the rendered file.
    static juce::Array<CorvanePerrowNativeExporter::RenderedRegion> buildNativeRenderedRegions (const juce::Array<RenderResult>& results);

    // The writer hand-off (bodies in CorvaneExporterFormatWriters.cpp). Each conversion
    // keeps the order of the results. The result's tune (semitones) becomes the SFZ
    // `transpose` and the SoundFont 2 `tune`; its fine tune (cents) the SFZ `tune` and
    // the SoundFont 2 `fineTune`. crossfadeCurveId goes to neither; the SFZ source
    // fields go to the SFZ writer only.
    static juce::Array<CorvaneSfzWriter::RenderedRegion> makeSfzWriterRegions (const juce::Array<RenderResult>& results);
    static juce::Array<CorvaneSf2Writer::RenderedRegion> makeSf2WriterRegions (const juce::Array<RenderResult>& results);

    // The region volume an SFZ file carries. In SFZ a region's opcode replaces the same
    // opcode of <global> instead of adding to it, so an instrument volume written only
    // under <global> would be lost wherever a region names its own volume: the SFZ step
    // adds the instrument volume (clamped to -60..0 dB, as the app plays it) to every
    // region and writes <global> volume=0.
    static int sfzRegionVolume (int regionVolumeDb, int instrumentVolumeDb) noexcept;

    // The SFZ files: one (the layout's sfzFile) from all results, or, when the layer
    // split applies, one per layer target (getLayerSfzFile) from that layer's results;
    // a target without results is skipped. Stops at the first writer failure with its
    // sentence; files of earlier layers stay. Worker thread.
    static bool exportSfzFiles (const SfzOutputLayout& layout,
                                const juce::String& stem,
                                const CorvaneProjectDocument::Data& project,
                                const juce::File& samplesFolder,
                                const juce::Array<RenderResult>& results,
                                const corvane::export_settings::Settings& settings,
                                bool compact,
                                juce::String& error);

    // The SoundFont 2 files: target/(stem + ".sf2") named after the stem, or one
    // target/(file stem + ".sf2") per layer target named after its file stem. The
    // project's own name, envelope, instrument volume, velocity sensitivity and drums
    // mode go to every bank; a map with SoundFont's velocity response gets SoundFont's
    // default velocity modulator instead of one from its sensitivity. A region above
    // 0 dB plays its gain rendered into its samples; where they have no room for all
    // of it, `notices` gets the sentence naming those regions (describeSf2LevelsNotKept).
    // Stops at the first failure. Worker thread.
    static bool exportSf2Files (const juce::File& target,
                                const juce::String& stem,
                                const CorvaneProjectDocument::Data& project,
                                const juce::Array<RenderResult>& results,
                                const corvane::export_settings::Settings& settings,
                                juce::String& error,
                                juce::StringArray& notices);

    // The sentence that closes an export whose SoundFont 2 files play regions quieter
    // than the map, naming the regions (not their files), each name once: regions of
    // one name as one entry with their count (at most five names, then how many more
    // regions); empty for none.
    static juce::String describeSf2LevelsNotKept (const std::vector<CorvaneSf2Writer::LevelNotKept>& levels);

    // The whole export with the default writers. `notices` (when given) takes the
    // sentences of the format steps that close a finished export; they are also kept
    // for takeClosingNotices.
    static bool exportProject (const juce::File& target,
                               const juce::String& projectName,
                               const CorvaneProjectDocument::Data& data,
                               const corvane::export_settings::Settings& settings,
                               const juce::File& nativeSampleMapsFolder,
                               std::function<bool (double)> progress,
                               bool* cancelled,
                               juce::String& error,
                               juce::StringArray* notices = nullptr);

    // The same with the given writers (an empty function fails like a missing writer),
    // guarding the open project file as well: an export that findExportRefusal refuses
    // fails with its sentence before anything is created or written.
    static bool exportProject (const juce::File& target,
                               const juce::String& projectName,
                               const CorvaneProjectDocument::Data& data,
                               const corvane::export_settings::Settings& settings,
                               const juce::File& nativeSampleMapsFolder,
                               std::function<bool (double)> progress,
                               bool* cancelled,
                               juce::String& error,
                               const FormatWriters& writers,
                               const juce::File& openProjectFile = {},
                               juce::StringArray* notices = nullptr);

    // The sentences the format steps of the last exportProject on the calling thread
    // closed it with (what a file could not keep), emptied by the call: the export
    // command's job asks right after the export it ran. Any thread; per thread.
    static juce::StringArray takeClosingNotices();

    // Tests only: how many temporary render folders this process's exports have made.
    static int getTemporaryFoldersMadeForTesting() noexcept;

    // A text made safe as a file stem (corvane::export_naming::sanitiseFileStem);
    // an empty result becomes "Sample".
    static juce::String sanitiseFileStem (const juce::String& text);

    // The base name of every file of the export: the project name, else the
    // project's own name, without a GUID suffix, cleaned as a file stem.
    static juce::String projectStem (const juce::String& projectName, const CorvaneProjectDocument::Data& data);

    // Compact (exportSfz and unityGuruCompatibleSfz both on): target/stem/stem.sfz with
    // the samples beside it; else target/stem.sfz beside target/"stem Samples".
    static SfzOutputLayout resolveSfzOutputLayout (const juce::File& target, const juce::String& stem, const corvane::export_settings::Settings& settings);

    // Which folder the rendered samples go to.
    enum class SamplesFolderKind
    {
        layoutFolder, // the SFZ layout's folder
        target,       // the target folder itself (samples only)
        temporary     // a temporary folder deleted when the export ends
    };

    static SamplesFolderKind samplesFolderKindFor (const corvane::export_settings::Settings& settings);

    // One export region per region of the project's sample map whose audio resolves
    // (SampleMapSourceFileResolver), in map order; without any, the Creator's loaded
    // file as one region on key 60 when it exists as a file. The plan lists what these
    // regions give; the export itself refuses to run while any region of the map lacks
    // its audio (describeRegionsWithoutAudio), so none is left out without a word.
    static juce::Array<ExportRegion> buildExportRegions (const CorvaneProjectDocument::Data& data);

    // The gain in dB a layer's tilt gives a region at `rootNote`: 0 when the tilt is 0
    // or the root is the anchor; rising linearly to +tilt at note 127 above the anchor
    // and falling to -tilt at note 0 below it. Single precision.
    static float layerTiltOffsetDb (int tiltDb, int rootNote, int anchorNote);

    // Planned outputs and the layer split (bodies in CorvaneExporterPlannedOutputs.cpp).

    // The planner of the arranger-native files the default writers write.
    static NativeOutputPlanner nativeOutputPlanner();

    // Every file and folder the export with these arguments creates, in the order the
    // export writes them, each path once. Rendered sample files are listed one by one
    // (after their folder, or alone when they go straight into the target), and so are
    // the SFZ files of the compact layout, so that a replace step can tell the export's
    // own products from anything else in a listed folder. A temporary render folder is
    // never listed. Renders and writes nothing; any thread.
    static juce::Array<PlannedOutput> getPlannedOutputs (const juce::File& target,
                                                         const juce::String& projectName,
                                                         const CorvaneProjectDocument::Data& data,
                                                         const corvane::export_settings::Settings& settings,
                                                         const juce::File& nativeSampleMapsFolder,
                                                         const NativeOutputPlanner& nativePlanner = {});

    // The first file the export reads (an export region's audio, or the SFZ file a
    // region was imported from) that is a planned entry or lies inside one, else an
    // empty file. Files are compared by identity (file_identity): the same device and
    // inode, so a hard link counts, or the same path once links are resolved. A replace
    // step must not remove such an entry, and the export must not write it.
    static juce::File findSourceInPlannedOutputs (const juce::Array<PlannedOutput>& outputs, const CorvaneProjectDocument::Data& data);

    // Empty when an export with these planned entries into `target` may run; else the
    // one sentence that refuses it, checked in this order:
    //   1. a region of the map whose audio can't be found (describeRegionsWithoutAudio);
    //   2. the open project file is a planned entry (openProjectLeadIn + its name);
    //   3. findSourceInPlannedOutputs finds a file (sourceLeadIn + its name);
    //   4. a planned folder is a link to a folder outside the target, or lies in one
    //      (linkedFolderLeadIn + its name).
    // The entries are compared by identity whether they exist or not. The export
    // command asks before its replace prompt and again after it, and the pipeline asks
    // before it writes anything. Any thread; linear in the regions and entries, times
    // log of their number.
    static juce::String findExportRefusal (const juce::Array<PlannedOutput>& planned,
                                           const juce::File& target,
                                           const CorvaneProjectDocument::Data& data,
                                           const juce::File& openProjectFile);

    // Empty when the SoundFont 2 files of an export of these regions fit the format (or
    // the export writes none); else the sentence naming the limit the bank, or with the
    // layer split the first layer's bank, would break. Reads each source file's header
    // once (channels, frames, rate) and renders nothing; linear in the regions. The
    // pipeline asks before it creates or renders anything. Any thread.
    static juce::String findSf2LimitRefusal (const juce::String& stem,
                                             const CorvaneProjectDocument::Data& project,
                                             const juce::Array<ExportRegion>& regions,
                                             const corvane::export_settings::Settings& settings);

    // Layers that play at note-off (bodies in CorvaneExporterNoteOffLayers.cpp). SFZ
    // writes them as groups triggered by the note-off; SoundFont 2 and the arranger-
    // native maps have no note-off trigger, so their files leave such layers out.

    // Whether the map's layer `layerId` plays at note-off.
    static bool isNoteOffLayer (const CorvaneProjectDocument::Data& project, int layerId);

    // The results without those of note-off layers, in their order.
    static juce::Array<RenderResult> withoutNoteOffLayers (const CorvaneProjectDocument::Data& project, const juce::Array<RenderResult>& results);

    // The sentences that close a finished export, one for each note-off layer that a
    // chosen format left out (naming the layer), in the order of the map's regions;
    // empty when nothing was left out.
    static juce::String describeLeftOutNoteOffLayers (const CorvaneProjectDocument::Data& project, const corvane::export_settings::Settings& settings);

    // The sentences that close a finished export with SFZ files, one for each note-off
    // layer holding a looped region (naming the layer), in the order of the map's
    // regions: such a region plays through once in the SFZ file ("loop_mode=no_loop"),
    // since no note-off comes to end its loop. Empty when no such loop was left out.
    static juce::String describeReleaseLoopsLeftOut (const CorvaneProjectDocument::Data& project, const corvane::export_settings::Settings& settings);

    // The sentence that closes a finished export when the arranger-native maps can't
    // place some region's pitch (CorvanePerrowNativeTuning.h: a tuning that would take
    // the embedded file's rate beyond what a file holds), naming those regions (at most
    // five names, then how many more); empty when every region plays at its pitch.
    // Regions of note-off layers, which the native maps leave out, are not named.
    static juce::String describeNativeTuningLost (const CorvaneProjectDocument::Data& project, const corvane::export_settings::Settings& settings);

    // Empty unless the chosen formats would write nothing because every layer with
    // regions plays at note-off and only SoundFont 2 or arranger-native maps are
    // chosen (no project copy, SFZ or samples); then the sentence that refuses it.
    // The pipeline asks before anything is created or rendered.
    static juce::String findNoteOffOnlyRefusal (const juce::Array<ExportRegion>& regions,
                                                const CorvaneProjectDocument::Data& project,
                                                const corvane::export_settings::Settings& settings);

    // Empty when the audio of every region of the map resolves; else one sentence
    // naming the regions (at most five names, then how many more).
    static juce::String describeRegionsWithoutAudio (const CorvaneProjectDocument::Data& data);

    static const char* const sourceLeadIn;
    static const char* const openProjectLeadIn;
    static const char* const linkedFolderLeadIn;

    // Appends the entry unless one with the same full path (ignoring case) is listed.
    static void addPlannedOutput (juce::Array<PlannedOutput>& outputs, const juce::File& file, bool isFolder);

    // Appends the layer unless its id is listed already.
    static void addLayerSourceIfNeeded (juce::Array<corvane::layer_split_export::LayerSource>& sources, int layerId, const juce::String& name);

    // The per-layer targets when the split applies (exportLayersAsSeparateSfzSf2 with
    // exportSfz or exportSf2, and more than one layer); else empty: one file per format.
    static juce::Array<corvane::layer_split_export::LayerTarget> buildSeparateLayerTargets (const juce::String& stem,
                                                                                            const juce::Array<corvane::layer_split_export::LayerSource>& sources,
                                                                                            const corvane::export_settings::Settings& settings);
    static juce::Array<corvane::layer_split_export::LayerTarget> buildSeparateLayerTargets (const juce::String& stem,
                                                                                            const juce::Array<RenderResult>& results,
                                                                                            const corvane::export_settings::Settings& settings);

    // A layer's SFZ file: inside the layout's folder in the compact layout, else beside
    // the layout's sfzFile (in the target folder).
    static juce::File getLayerSfzFile (const SfzOutputLayout& layout, const corvane::export_settings::Settings& settings, const juce::String& fileStem);
};
