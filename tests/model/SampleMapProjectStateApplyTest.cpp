/*
 * Checks how a saved project state is turned into a live sample map, and how the resolver behind
 * the derived audio finds a source or makes it again. Most tests write small WAV files into a
 * scratch folder, describe them in a SampleMapProjectState, run it through LiveMap::apply and
 * compare the live regions, layers and selection with hand-worked values. Where slices, imports or
 * synthesis are involved, a FakeServices supplies the callbacks and records the calls, so a test
 * can check the result and the amount of work behind it. The last tests call
 * SampleMapProjectSourceResolver directly, because what it remembers only shows when one resolver
 * is asked several times.
 */
#include "ProjectStateApplyTestSupport.h"
#include "model/SampleMapRegionList.h"
#include "RegionAudioTestSupport.h"

#include "model/SampleMapFileOperations.h"
#include "model/SampleMapMissingAudio.h"
#include "model/SampleMapProjectSourceResolver.h"
#include "model/SampleMapProjectStateIO.h"
#include "model/SampleMapRegionConversion.h"
#include "model/SampleMapSourceHelpers.h"
#include "model/WaveformGainProcessing.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace
{
using namespace region_audio_test;
using sample_file_test::scratchFolder;

//==============================================================================
// Stand-ins for the imported-audio cache, the importers and advanced synthesis. They
// do real file work (the importers and the synthesiser write WAV files) and count
// every call, so a test can see each source made again exactly once.
struct FakeServices
{
    // The folder must be the test's own scratch folder: the fake writes all its files below it,
    // and file names are built from stems, so two fakes in one folder could overwrite each other's
    // output.
    explicit FakeServices (const juce::File& folderToUse) : folder (folderToUse) {}

    juce::File folder;
    // Kept in call order and with repeats, so a test can check the order of the marks as well as
    // their number.
    juce::Array<juce::File> markedUsed;
    // Reading a count with [] adds a zero entry for a path that was never imported, so a check on
    // the map's size has to come before such a read.
    std::map<juce::String, int> sf2Imports; // by container path
    std::map<juce::String, int> perrowImports;
    int sliceFileRequests = 0;
    int synthesisFolderRequests = 0;
    juce::Array<SampleMapAdvancedSynthesisRequest> synthesisRequests;
    // Read when an import runs, not when services() is called. With the default of 2 the valid
    // sourceIds are "0" and "1", which is why a source asking for "7" finds nothing.
    int samplesPerContainer = 2;
    // The request is still recorded when this is set; only the returned list is empty.
    bool synthesisMakesNothing = false;
    bool importsLeaveAudioInTheirFiles = false; // as the SF2 importer does: infos without sample data

    // Also the border of what may be written: mayWriteCacheFile accepts paths at any depth below
    // this folder and refuses those beside it, such as files placed directly in the scratch
    // folder.
    juce::File cacheFolder() const { return folder.getChildFile ("Imported Audio Cache"); }

    // Every container holds samples with the sourceIds "0", "1", ...; sample i is a
    // constant signal at 0.1 x (i + 1).
    juce::Array<SampleMapImportedSampleInfo> extract (const juce::File& container, int kind)
    {
        // Works in three steps per sample: write the WAV, read it back as an import result, then
        // replace its source descriptor. The container itself is never opened, so a text file will
        // do, but containers used in one test need different stems: "Strings.sf2" gives
        // "Strings_0.wav" and "Strings_1.wav" whatever folder it lies in.
        juce::Array<SampleMapImportedSampleInfo> samples;

        for (int i = 0; i < samplesPerContainer; ++i)
        {
            const auto file = writeSample (cacheFolder().getChildFile (container.getFileNameWithoutExtension() + "_" + juce::String (i) + ".wav"),
                                           constantSignal (1, 300, 0.1f * (float) (i + 1)));
            auto info = sample_map_file_operations::readImportedSampleInfo (file, true, sample_map_file_operations::ignoreFileMetadata);
            EXPECT_TRUE (info.has_value());
            // The descriptor is cleared so that it holds just the fields set below. The cache file
            // path is not among them, so tests that expect it to equal the region's file path
            // check that the code under test fills it in.
            info->source = {};
            info->source.kind = kind;
            info->source.sourceFilePath = container.getFullPathName();
            // The key by which a saved source finds its sample again after a fresh import. It is
            // the bare index as text, so the same id occurs in every container and only counts
            // together with the container's path.
            info->source.sourceId = juce::String (i);
            info->source.displayName = "Sample " + juce::String (i);
            if (importsLeaveAudioInTheirFiles)
                info->sampleData.reset();
            samples.add (*info);
        }

        return samples;
    }

    // The callbacks capture this object by pointer, so the fake must outlive the returned services
    // and stay where it is. They read its settings at call time, which lets a test change a flag
    // such as synthesisMakesNothing after the services were built.
    SampleMapDerivedAudioServices services()
    {
        SampleMapDerivedAudioServices s;
        s.markCacheFileUsed = [this] (const juce::File& f)
        { markedUsed.add (f); };
        // Gives a path to write to, not a file: the folder is created, the slice itself is left to
        // the caller. The range is part of the name so that slices of one source stay apart, for
        // example "Piano C4" with 500 and 1499 becomes "Piano C4_500_1499.wav".
        s.getMaterializedSliceFileForSource = [this] (const juce::File& source, const juce::String& name, int64_t start, int64_t end)
        {
            ++sliceFileRequests;
            // A blank name falls back to the stem of the source file, so the result never starts
            // with the underscore alone.
            const auto stem = name.trim().isNotEmpty() ? name.trim() : source.getFileNameWithoutExtension();
            auto splits = cacheFolder().getChildFile ("Mapped Splits");
            splits.createDirectory();
            return splits.getChildFile (stem + "_" + juce::String (start) + "_" + juce::String (end) + ".wav");
        };
        // The folder depends on the stem of the file passed in, so a test can tell from its name
        // which file that was: "Choir.sf2" gives "Choir/Advanced Synthesis".
        s.getAdvancedSynthesisDirectoryForSource = [this] (const juce::File& source)
        {
            ++synthesisFolderRequests;
            auto f = cacheFolder().getChildFile (source.getFileNameWithoutExtension()).getChildFile ("Advanced Synthesis");
            f.createDirectory();
            return f;
        };
        // The real one tells by identity; here a path below the stand-in cache will do.
        s.mayWriteCacheFile = [this] (const juce::File& f)
        { return f.isAChildOf (cacheFolder()); };
        // Removes characters a file name may not hold, so "Horn: low" becomes "Horn low". A text
        // with nothing left gets a fixed name, since an empty stem would produce files named by
        // their suffix alone.
        s.sanitiseStem = [] (const juce::String& text)
        {
            const auto stem = juce::File::createLegalFileName (text.trim());
            return stem.isEmpty() ? juce::String ("ImportedSample") : stem;
        };
        // The count goes up before any file is written, so an import counts even if nothing it
        // returns is used, as with a sourceId that does not exist.
        s.importSf2Samples = [this] (const juce::File& f)
        {
            ++sf2Imports[f.getFullPathName()];
            return extract (f, 3);
        };
        s.importPerrowNativeSamples = [this] (const juce::File& f)
        {
            ++perrowImports[f.getFullPathName()];
            return extract (f, 4);
        };
        // Returns at most one sample, in contrast to an import: a constant 0.5 signal of 200
        // frames whose file and descriptor carry the requested offset. The parent's audio is not
        // read, so tests on the synthesis input must look at the recorded request.
        s.synthesise = [this] (const SampleMapAdvancedSynthesisRequest& request)
        {
            // Recorded before the early return, so a synthesis that yields nothing can still be
            // counted.
            synthesisRequests.add (request);
            juce::Array<SampleMapImportedSampleInfo> generated;

            if (synthesisMakesNothing)
                return generated;

            // Turns the two distances back into one signed offset. The tests expect one of them to
            // be 0: an offset of 3 arrives as 3 up and 0 down, and -2 as 0 up and 2 down, which
            // gives 0 - 2 = -2 here.
            const int offset = request.semitonesUp - request.semitonesDown;
            const auto file = writeSample (request.outputFolder.getChildFile (request.sampleName + "_" + juce::String (offset) + ".wav"),
                                           constantSignal (1, 200, 0.5f));
            auto info = sample_map_file_operations::readImportedSampleInfo (file, true, sample_map_file_operations::readFileMetadata);
            EXPECT_TRUE (info.has_value());
            info->source = {};
            info->source.kind = 5;
            // A fresh copy of the parent's descriptor, so the result does not depend on the
            // request staying alive.
            info->source.parent = std::make_shared<SampleMapSourceDescriptor> (request.parentDescriptor);
            info->source.semitoneOffset = offset;
            info->source.displayName = request.sampleName + " " + juce::String (offset);
            generated.add (*info);
            return generated;
        };
        return s;
    }
};

// The live model apply writes into.
struct LiveMap
{
    // Starts with values that apply must overwrite.
    SampleMapUndoState live = []
    {
        SampleMapUndoState s;
        // 99 lies above the upper limit of 0 that the tests expect for volume and sensitivity, and
        // no test uses 99 as a layer id, so a value that apply fails to write shows up in the
        // comparisons.
        s.instrumentVolumeDb = 99;
        s.velocitySensitivityDb = 99.0f;
        s.selectedLayerId = 99;
        s.selectedLayerIds = { 42 };
        s.selectedRegionIndices = { 42 };
        s.primaryRegionIndex = 42;
        return s;
    }();
    // These members are references into live, giving the tests short names for its fields. They
    // must stay declared after it, because members are initialised in declaration order. A copied
    // LiveMap would keep referring to the original's data, so make a new one instead of copying.
    SampleMapInstrumentEnvelopeSettings& envelope = live.envelope;
    int& instrumentVolumeDb = live.instrumentVolumeDb;
    float& velocitySensitivityDb = live.velocitySensitivityDb;
    bool& drums = live.drumsPercussionMode;
    juce::Array<SampleMapLayerState>& layers = live.layers;
    int& activeLayerId = live.selectedLayerId;
    juce::Array<int>& shownLayerIds = live.selectedLayerIds;
    SampleMapRegionList& regions = live.regions;
    juce::Array<int>& selection = live.selectedRegionIndices;
    int& primary = live.primaryRegionIndex;

    // Writes over whatever live already holds, so calling it twice on one LiveMap checks that old
    // layers, regions and settings are replaced and not added to.
    void apply (const SampleMapProjectState& state, const SampleMapDerivedAudioServices& services)
    {
        sample_map_project_state_io::apply (state, services, live);
    }

    // Passes default-made services, for states whose audio is plain files and for checking what
    // happens when derived audio has no one to make it.
    void apply (const SampleMapProjectState& state)
    {
        apply (state, SampleMapDerivedAudioServices {});
    }
};

SampleMapLayerProjectState layer (int id)
{
    SampleMapLayerProjectState l;
    l.id = id;
    l.name = "Layer " + juce::String (id);
    return l;
}

// The file path is taken from the source's own file path, so for slices and synthesis results,
// which have a parent in place of a file, it stays empty. With an empty name the live region is
// expected to be called after its file, including the extension.
SampleMapRegionProjectState savedRegion (const SampleMapSourceDescriptor& source, const juce::String& name = {})
{
    SampleMapRegionProjectState r;
    r.source = source;
    r.filePath = source.sourceFilePath;
    r.name = name;
    return r;
}

SampleMapSourceDescriptor audioFile (const juce::File& file)
{
    return project_state_apply_test::audioFileSource (file);
}

// Returns -99 when the file cannot be read or holds no frames. That is far outside the sample
// values used here, so the caller's comparison fails with a clear number and the channel data is
// not touched.
float firstSampleOf (const juce::File& file)
{
    auto info = sample_map_file_operations::readImportedSampleInfo (file, true, sample_map_file_operations::readFileMetadata);
    return info.has_value() && info->sampleData != nullptr && info->sampleData->getNumFrames() > 0 ? info->sampleData->floatChannels()[0][0] : -99.0f;
}

//==============================================================================
TEST (SampleMapProjectStateApply, InstrumentSettingsAreBroughtIntoTheirRanges)
{
    SampleMapProjectState state;
    // The five values pass each limit at least once: -3 is raised to 0, 20000 is cut to 10000,
    // 5000 is in range and stays, 250 is cut to 100 and -5 is raised to 0.
    state.envelope = { -3, 20000, 5000, 250, -5 };
    // 3 dB is above the range and -80 dB below it, so they end at 0 and -60. The second half of
    // the test swaps the two sides, which covers both ends of both ranges.
    state.instrumentVolumeDb = 3;
    state.velocitySensitivityDb = -80.0f;
    state.drumsPercussionMode = true;

    LiveMap live;
    live.apply (state);
    EXPECT_EQ (live.envelope, (SampleMapInstrumentEnvelopeSettings { 0, 10000, 5000, 100, 0 }));
    EXPECT_EQ (live.instrumentVolumeDb, 0);
    EXPECT_EQ (live.velocitySensitivityDb, -60.0f);
    EXPECT_TRUE (live.drums);

    // Applied to the same live map as before, so this also shows that the drums flag can be
    // switched off again and is not only ever set.
    state.instrumentVolumeDb = -70;
    state.velocitySensitivityDb = 4.0f;
    state.drumsPercussionMode = false;
    live.apply (state);
    EXPECT_EQ (live.instrumentVolumeDb, -60);
    EXPECT_EQ (live.velocitySensitivityDb, 0.0f);
    EXPECT_FALSE (live.drums);
}

TEST (SampleMapProjectStateApply, LayerValuesAreBroughtIntoTheirRanges)
{
    struct Case
    {
        double scanStart, scanEnd;
        int tilt, anchor;
        double expectedStart, expectedEnd;
        int expectedTilt, expectedAnchor;
    };

    // The scan start is limited to 0 to 99, which leaves room for an end at least 1 above it and
    // at most 100. Thus 120 and 50 become 99 and 100, 30 and 20 become 30 and 31, and 10 and 10.5
    // become 10 and 11. Tilt is held within 12 either way and the anchor note within 0 to 127.
    // Fractions such as 12.5 and 80.25 are not rounded.
    const Case cases[] = {
        { 120.0, 50.0, 20, 200, 99.0, 100.0, 12, 127 },
        { 30.0, 20.0, -20, -4, 30.0, 31.0, -12, 0 },
        { -5.0, 250.0, 3, 64, 0.0, 100.0, 3, 64 },
        { 10.0, 10.5, 0, 60, 10.0, 11.0, 0, 60 },
        { 12.5, 80.25, 0, 60, 12.5, 80.25, 0, 60 },
    };

    SampleMapProjectState state;

    for (const auto& c : cases)
    {
        // Ids count from 1 because the size is read before the layer is added; the checks below
        // rely on id i + 1 at index i.
        auto l = layer (state.layers.size() + 1);
        l.solo = true;
        l.noteOffTrigger = true;
        l.levelingEnabled = true;
        l.levelingScanStartPercent = c.scanStart;
        l.levelingScanEndPercent = c.scanEnd;
        l.tiltDb = c.tilt;
        l.anchorNote = c.anchor;
        state.layers.add (l);
    }

    LiveMap live;
    live.apply (state);
    // An ASSERT, because the loop below uses the layer index to read the table of cases.
    ASSERT_EQ (live.layers.size(), (int) std::size (cases));

    for (int i = 0; i < live.layers.size(); ++i)
    {
        const auto& c = cases[i];
        const auto& l = live.layers.getReference (i);
        EXPECT_EQ (l.id, i + 1);
        EXPECT_EQ (l.name, "Layer " + juce::String (i + 1));
        // Mute was left at its default while the other flags were set, so a mix-up that turns on
        // every flag would be noticed.
        EXPECT_TRUE (l.solo && l.noteOffTrigger && l.levelingEnabled && ! l.mute);
        EXPECT_DOUBLE_EQ (l.levelingScanStartPercent, c.expectedStart) << "case " << i;
        EXPECT_DOUBLE_EQ (l.levelingScanEndPercent, c.expectedEnd) << "case " << i;
        EXPECT_EQ (l.tiltDb, c.expectedTilt) << "case " << i;
        EXPECT_EQ (l.anchorNote, c.expectedAnchor) << "case " << i;
    }
}

// Covers how saved layer ids are reconciled with the layers that exist. An active id that names no
// layer becomes the first layer's, except that -1 stays -1 and then nothing is shown. Shown ids
// keep their saved order, unknown ones turn into the first layer's id, repeats and ids of 0 or
// below are dropped, and an active layer above 0 that is absent goes to the end.
TEST (SampleMapProjectStateApply, ActiveAndShownLayersNameExistingLayers)
{
    struct Case
    {
        const char* what;
        juce::Array<int> layerIds;
        int savedActive;
        juce::Array<int> savedShown;
        int expectedActive;
        juce::Array<int> expectedShown;
    };

    // In the first case the shown list 7, 2, 2 becomes 1, 2: the unknown 7 turns into layer 1 and
    // the second 2 is a repeat. In the last case 9 turns into 2, which is already there, so 2 and
    // 5 remain. With 4, 3 saved and 5 active, the 5 is added at the end.
    const Case cases[] = {
        { "unknown ids become the first layer", { 1, 2 }, 7, { 7, 2, 2 }, 1, { 1, 2 } },
        { "the active layer is added when missing", { 1, 2 }, 2, {}, 2, { 2 } },
        { "known ids stay", { 3, 4, 5 }, 5, { 4, 3 }, 5, { 4, 3, 5 } },
        { "no active layer: nothing shown", { 1, 2 }, -1, { 1, 2 }, -1, {} },
        { "no layers", {}, 1, { 1, 2 }, -1, {} },
        { "ids of 0 or below are not shown", { 0, 2 }, 0, { 0 }, 0, {} },
        { "duplicate layer ids stay", { 2, 2 }, 2, { 2 }, 2, { 2 } },
        { "an id shown twice is shown once", { 2, 5, 2 }, 5, { 2, 5, 2, 9 }, 5, { 2, 5 } },
    };

    for (const auto& c : cases)
    {
        SampleMapProjectState state;

        for (const int id : c.layerIds)
            state.layers.add (layer (id));

        state.selectedLayerId = c.savedActive;
        state.selectedLayerIds = c.savedShown;

        LiveMap live;
        live.apply (state);
        // Layers that share an id are all kept; only the list of shown ids is freed of repeats.
        EXPECT_EQ (live.layers.size(), c.layerIds.size()) << c.what;
        EXPECT_EQ (live.activeLayerId, c.expectedActive) << c.what;
        EXPECT_EQ (live.shownLayerIds, c.expectedShown) << c.what;
    }
}

//==============================================================================
TEST (SampleMapProjectStateApply, RegionsTakeSavedValuesAndWhatTheirFileSays)
{
    const auto folder = scratchFolder ("apply-region-fields");
    // The file's rate of 48000 and its loop of 100 to 399 differ from what the first region saves,
    // so each checked value shows whether it came from the project or from the file.
    WavOptions options;
    options.rate = 48000;
    options.loopStart = 100;
    options.loopEnd = 399;
    const auto mono = writeSample (folder.getChildFile ("Mono.wav"), quietSignal (1, 1000, 1), options);

    SampleMapProjectState state;
    state.layers.add (layer (1));
    state.layers.add (layer (2));

    // Nearly every field gets a value of its own that is not a likely default, so a field that is
    // skipped or swapped with its neighbour in the copying is caught.
    auto edited = savedRegion (audioFile (mono), "Edited");
    edited.layerId = 2;
    edited.lowNote = 10;
    edited.highNote = 200; // copied unchanged
    edited.lowVelocity = 5;
    edited.highVelocity = 99;
    edited.rootNote = 12;
    edited.tune = -3;
    edited.fineTune = 44;
    edited.pitchCorrectionCents = -12;
    edited.pitchCorrectionEnabled = true;
    edited.volume = -7;
    edited.pan = 33;
    edited.crossfadeCurveId = 3;
    edited.crossfadeHiCutStartHz = 9000;
    // An unknown mode falls back to 1 and the curve is limited to 100. The second region has the
    // accepted mode 2, which stays, with a curve of -300 that is limited at the other end to -100.
    edited.crossfadeHiCutCurveMode = 7;
    edited.crossfadeHiCutCurve = 300;
    edited.loopModeId = 3;
    edited.channelModeId = 2;
    edited.normalizeModeId = 2;
    edited.normalizeTargetTenthDbfs = -30;
    edited.normalizeGainDb = 1.5f;
    edited.processGainDb = -2.5f;
    edited.cameFromMetadata = true;
    edited.pendingSplitMarkers = { 100, 500 };
    edited.sampleRate = 22050;
    edited.sourceNumChannels = 2;
    // The saved form holds a flag beside each set of clip points, while the live region holds an
    // optional. A set flag must give a filled optional; the second region leaves both flags alone.
    edited.hasSourceClipPoints = true;
    edited.sourceClipPoints = { 1, 900, 200, 800, 50, 3, 4 };
    edited.hasClipPointsOverride = true;
    edited.clipPointsOverride = { 2, 700, -1, -1, 0, 0, 0 };
    state.regions.add (edited);

    auto plain = savedRegion (audioFile (mono));
    plain.layerId = 9; // no such layer
    // A rate or channel count of 0 means that none was saved, so the file is asked: this region
    // gets 48000 and 1, while the first keeps its saved 22050 and 2.
    plain.sampleRate = 0;
    plain.sourceNumChannels = 0;
    plain.crossfadeHiCutCurveMode = 2;
    plain.crossfadeHiCutCurve = -300;
    state.regions.add (plain);

    LiveMap live;
    live.apply (state);
    ASSERT_EQ (live.regions.size(), 2);

    const auto& a = live.regions.getReference (0);
    EXPECT_EQ (a.filePath, mono.getFullPathName());
    EXPECT_EQ (a.source.kind, 1);
    EXPECT_EQ (a.source.sourceFilePath, mono.getFullPathName());
    EXPECT_EQ (a.name, "Edited");
    EXPECT_EQ (a.layerId, 2);
    EXPECT_EQ (a.lowNote, 10);
    EXPECT_EQ (a.highNote, 200);
    EXPECT_EQ (a.lowVelocity, 5);
    EXPECT_EQ (a.highVelocity, 99);
    EXPECT_EQ (a.rootNote, 12);
    EXPECT_EQ (a.tune, -3);
    EXPECT_EQ (a.fineTune, 44);
    EXPECT_EQ (a.pitchCorrectionCents, -12);
    EXPECT_TRUE (a.pitchCorrectionEnabled);
    EXPECT_EQ (a.volume, -7);
    EXPECT_EQ (a.pan, 33);
    EXPECT_EQ (a.crossfadeCurveId, 3);
    EXPECT_EQ (a.crossfadeHiCutStartHz, 9000);
    EXPECT_EQ (a.crossfadeHiCutCurveMode, 1);
    EXPECT_EQ (a.crossfadeHiCutCurve, 100);
    EXPECT_EQ (a.loopModeId, 3);
    EXPECT_EQ (a.channelModeId, 2);
    EXPECT_EQ (a.normalizeModeId, 2);
    EXPECT_EQ (a.normalizeTargetTenthDbfs, -30);
    EXPECT_EQ (a.normalizeGainDb, 1.5f);
    EXPECT_EQ (a.processGainDb, -2.5f);
    EXPECT_TRUE (a.cameFromMetadata);
    EXPECT_EQ (a.pendingSplitMarkers, (juce::Array<int64_t> { 100, 500 }));
    EXPECT_EQ (a.sampleRate, 22050);
    EXPECT_EQ (a.sourceNumChannels, 2); // a saved 2 stays for a mono file
    EXPECT_EQ (a.sourceClipPoints, (WaveformClipPoints { 1, 900, 200, 800, 50, 3, 4 }));
    EXPECT_EQ (a.clipPointsOverride, (WaveformClipPoints { 2, 700, -1, -1, 0, 0, 0 }));
    // Applying a project finds the files and reads what they say about themselves, but loads no
    // audio into the regions.
    EXPECT_EQ (a.sampleData, nullptr);

    const auto& b = live.regions.getReference (1);
    // No name was saved, so the file name with its extension is used. The unknown layer 9 turns
    // into layer 1, the first one.
    EXPECT_EQ (b.name, "Mono.wav");
    EXPECT_EQ (b.layerId, 1);
    EXPECT_EQ (b.sampleRate, 48000);
    EXPECT_EQ (b.sourceNumChannels, 1);
    EXPECT_EQ (b.crossfadeHiCutCurveMode, 2);
    EXPECT_EQ (b.crossfadeHiCutCurve, -100);
    EXPECT_EQ (b.sourceClipPoints, (WaveformClipPoints { 0, 999, 100, 399, 0, 0, 0 })); // the file's metadata
    EXPECT_FALSE (b.clipPointsOverride.has_value());
    EXPECT_EQ (b.sampleData, nullptr);

    // Without layers every region gets layer -1.
    state.layers.clear();
    // The same live map is used again, so this also checks that its two regions are replaced and
    // not joined by two more.
    live.apply (state);
    ASSERT_EQ (live.regions.size(), 2);
    EXPECT_EQ (live.regions[0].layerId, -1);
    EXPECT_EQ (live.regions[1].layerId, -1);
}

TEST (SampleMapProjectStateApply, PlainFileRegionsBecomeAudioFileSources)
{
    const auto folder = scratchFolder ("apply-plain");
    const auto file = writeSample (folder.getChildFile ("Kick 01.wav"), quietSignal (2, 100, 2));

    SampleMapProjectState state;
    // Only the file path is set and the source stays at kind 0, in contrast to savedRegion, which
    // copies a full source descriptor. The apply has to build the descriptor from the path, with
    // the file's stem as display name.
    SampleMapRegionProjectState plain;
    plain.filePath = file.getFullPathName();
    state.regions.add (plain);
    state.regions.add (SampleMapRegionProjectState {}); // kind 0 without a path: kept, without audio

    LiveMap live;
    live.apply (state);
    ASSERT_EQ (live.regions.size(), 2);
    EXPECT_TRUE (sample_map_missing_audio::isMissing (live.regions[1]));
    EXPECT_EQ (live.regions[1].source.kind, 0);
    const auto& r = live.regions.getReference (0);
    EXPECT_FALSE (sample_map_missing_audio::isMissing (r));
    EXPECT_EQ (r.source.kind, 1);
    EXPECT_EQ (r.source.sourceFilePath, file.getFullPathName());
    EXPECT_EQ (r.source.displayName, "Kick 01");
    EXPECT_EQ (r.source.cacheFilePath, "");
    EXPECT_EQ (r.filePath, file.getFullPathName());
    EXPECT_EQ (r.sourceNumChannels, 2);
}

// Runs of neighbouring regions on one plain file path, long and short, across a map
// large enough to be made on several threads: each region becomes a source of its own
// file, whichever file the region before it named, and a region without a path or
// with a missing file between them changes nothing for the next one.
TEST (SampleMapProjectStateApply, NeighbouringPlainFileRegionsEachKeepTheirOwnFile)
{
    const auto folder = scratchFolder ("apply-plain-runs");
    struct Written
    {
        juce::String path, name;
        int rate = 0; // 0: no file there
    };
    const auto rate = [] (int r)
    {
        WavOptions options;
        options.rate = r;
        return options;
    };
    // The two real files differ in their rate, which makes the rate read into a region proof of
    // which file it came from. The last two entries stand for a path with no file and for no path
    // at all.
    const Written files[] = {
        { writeSample (folder.getChildFile ("Kick.wav"), quietSignal (1, 100, 1), rate (22050)).getFullPathName(), "Kick", 22050 },
        { writeSample (folder.getChildFile ("Snare.wav"), quietSignal (1, 100, 2), rate (48000)).getFullPathName(), "Snare", 48000 },
        { folder.getChildFile ("Gone.wav").getFullPathName(), "Gone", 0 },
        { {}, {}, 0 },
    };

    // Runs of 1 to 9 regions; the file of each run from a fixed shuffle of the four.
    SampleMapProjectState state;
    // Holds for each region the index of its file, in the same order as the regions, so the checks
    // need not repeat the shuffle.
    std::vector<int> fileOf;
    // The limit is tested between runs, so the map can end up to 8 regions above 20000. The later
    // check therefore compares against the saved size and not the round number.
    for (int run = 0; state.regions.size() < 20000; ++run)
    {
        // The first runs use files 0, 3, 2, 1, 1, 0, 3, 2. Every fourth step repeats a file, so
        // runs 3 and 4, with 4 and 5 regions, join into 9 neighbours on the same path.
        const int f = (run * 7 + run / 4) % 4;
        for (int k = 0; k <= run % 9; ++k)
        {
            SampleMapRegionProjectState region;
            region.filePath = files[f].path;
            // With 0 the rate comes from the file; a saved rate would be kept and hide a region
            // that got its neighbour's file.
            region.sampleRate = 0;
            state.regions.add (region);
            fileOf.push_back (f);
        }
    }

    LiveMap live;
    live.apply (state);
    ASSERT_EQ (live.regions.size(), state.regions.size());

    for (int i = 0; i < live.regions.size(); ++i)
    {
        const auto& r = live.regions.getReference (i);
        const auto& w = files[fileOf[(size_t) i]];
        EXPECT_EQ (r.filePath, w.path) << i;
        EXPECT_EQ (sample_map_missing_audio::isMissing (r), w.rate == 0) << i;
        // A region without audio still had to keep its path, checked above, but has no file to
        // supply the rest.
        if (w.rate == 0)
            continue;

        EXPECT_EQ (r.source.kind, 1) << i;
        EXPECT_EQ (r.source.sourceFilePath, w.path) << i;
        EXPECT_EQ (r.source.displayName, w.name) << i;
        EXPECT_EQ (r.sampleRate, w.rate) << i;
    }
}

// Regions whose audio is gone stay in their places, so the saved selection names the
// same regions; only indices outside the list and repeats are dropped.
TEST (SampleMapProjectStateApply, SelectionStaysOnTheRegionsItNamed)
{
    const auto folder = scratchFolder ("apply-selection");
    juce::Array<juce::File> files;

    for (int i = 0; i < 5; ++i)
        files.add (writeSample (folder.getChildFile ("R" + juce::String (i) + ".wav"), quietSignal (1, 50, (uint32_t) i)));

    struct Case
    {
        const char* what;
        juce::Array<int> gone; // saved regions whose file is deleted
        juce::Array<int> savedSelection;
        int savedPrimary;
        juce::Array<int> expectedSelection;
        int expectedPrimary;
    };

    // In the fifth case the valid indices are 0 to 4, so -1, 9 and 5 go, the second 2 is a repeat,
    // and 2 and 4 remain. The primary 9 is outside as well and ends up as 4, the last index kept.
    // A valid primary stays even when it is not selected, and is not added to the selection.
    const Case cases[] = {
        { "second region gone", { 1 }, { 0, 3 }, 3, { 0, 3 }, 3 },
        { "nothing gone", {}, { 4, 1 }, 1, { 4, 1 }, 1 },
        { "primary gone: still primary", { 3 }, { 4, 0, 3 }, 3, { 4, 0, 3 }, 3 },
        { "all selected gone", { 1, 2 }, { 1, 2 }, 2, { 1, 2 }, 2 },
        { "indices outside the saved list and repeats are dropped", { 0 }, { 2, -1, 9, 2, 4, 5 }, 9, { 2, 4 }, 4 },
        { "primary without a selection", { 0 }, {}, 4, {}, 4 },
        { "primary stays out of the selection", {}, { 1 }, 2, { 1 }, 2 },
    };

    for (const auto& c : cases)
    {
        SampleMapProjectState state;

        for (int i = 0; i < files.size(); ++i)
        {
            auto source = audioFile (files[i]);

            // The region is pointed at a path that was never written. The five real files stay
            // untouched, because the later cases use them again.
            if (c.gone.contains (i))
                source.sourceFilePath = folder.getChildFile ("deleted " + juce::String (i) + ".wav").getFullPathName();

            state.regions.add (savedRegion (source, "R" + juce::String (i)));
        }

        state.selectedRegionIndices = c.savedSelection;
        state.selectedRegionIndex = c.savedPrimary;

        LiveMap live;
        live.apply (state);
        ASSERT_EQ (live.regions.size(), files.size()) << c.what;
        EXPECT_EQ (live.selection, c.expectedSelection) << c.what;
        EXPECT_EQ (live.primary, c.expectedPrimary) << c.what;

        for (int i = 0; i < live.regions.size(); ++i)
        {
            // Names are given by index, so this shows that no region moved or was removed, which
            // is what keeps the saved indices meaningful.
            EXPECT_EQ (live.regions[i].name, "R" + juce::String (i)) << c.what;
            EXPECT_EQ (sample_map_missing_audio::isMissing (live.regions[i]), c.gone.contains (i)) << c.what << ", region " << i;
        }
    }
}

//==============================================================================
// Ten regions share each derived source whose cache file is gone; every source is
// made again exactly once, and every region is given the made file.
TEST (SampleMapProjectStateApply, MissingDerivedAudioIsMadeAgainOncePerSource)
{
    const auto folder = scratchFolder ("apply-remake");
    FakeServices fake (folder);
    const auto services = fake.services();
    const auto sf2 = folder.getChildFile ("Strings.sf2");
    const auto msamp = folder.getChildFile ("Brass.msamp");
    sf2.replaceWithText ("sf2 container");
    msamp.replaceWithText ("arranger container");
    const auto parentFile = writeSample (folder.getChildFile ("Piano.wav"), quietSignal (2, 2000, 4));

    // The cache path lies in a folder that is never created, so the lookup in the cache fails and
    // the source has to come from its container.
    const auto derived = [&] (int kind, const juce::String& container, const juce::String& id)
    {
        SampleMapSourceDescriptor d;
        d.kind = kind;
        d.sourceFilePath = container;
        d.sourceId = id;
        d.cacheFilePath = folder.getChildFile ("gone").getChildFile (id + ".wav").getFullPathName();
        return d;
    };

    // Has no cache path, so the services are asked for one. The clip range includes both ends: 500
    // to 1499 is 1000 frames, as checked on the made file below.
    SampleMapSourceDescriptor slice;
    slice.kind = 2;
    slice.displayName = "Piano C4";
    slice.parent = std::make_shared<SampleMapSourceDescriptor> (audioFile (parentFile));
    slice.hasRenderClipPoints = true;
    slice.renderClipPoints = { 500, 1499, -1, -1, 0, 0, 0 };

    const SampleMapSourceDescriptor sources[] = {
        derived (3, sf2.getFullPathName(), "0"),
        derived (3, sf2.getFullPathName(), "1"),
        derived (4, msamp.getFullPathName(), "1"),
        slice,
    };

    SampleMapProjectState state;

    // The sources alternate within each round, so region i uses source i % 4 and equal sources are
    // never neighbours. One rendering per source thus needs a lookup by source; comparing with the
    // region before would not be enough.
    for (int copy = 0; copy < 10; ++copy)
        for (const auto& s : sources)
            state.regions.add (savedRegion (s));

    LiveMap live;
    live.apply (state, services);
    ASSERT_EQ (live.regions.size(), 40);

    // The whole map is compared, so an import of another path would fail too. Samples "0" and "1"
    // come out of a single import of their shared container.
    EXPECT_EQ (fake.sf2Imports, (std::map<juce::String, int> { { sf2.getFullPathName(), 1 } }));
    EXPECT_EQ (fake.perrowImports, (std::map<juce::String, int> { { msamp.getFullPathName(), 1 } }));
    EXPECT_EQ (fake.sliceFileRequests, 1);
    EXPECT_TRUE (fake.markedUsed.isEmpty()); // nothing was read from the cache: it was all made again

    for (int i = 0; i < live.regions.size(); ++i)
    {
        const auto& r = live.regions.getReference (i);
        EXPECT_EQ (r.sampleData, nullptr);
        EXPECT_EQ (r.source.cacheFilePath, r.filePath) << i;
        ASSERT_TRUE (juce::File (r.filePath).existsAsFile()) << i;

        switch (i % 4)
        {
            case 0:
            case 1:
                EXPECT_EQ (r.source.kind, 3);
                EXPECT_EQ (r.source.sourceId, juce::String (i % 4));
                // Checks the audio and not just the id: sample 0 holds 0.1 and sample 1 holds 0.2,
                // so swapped samples of one container would be noticed.
                EXPECT_FLOAT_EQ (firstSampleOf (r.filePath), 0.1f * (float) (i % 4 + 1));
                break;
            case 2:
                EXPECT_EQ (r.source.kind, 4);
                EXPECT_EQ (r.source.sourceId, "1");
                break;
            default:
            {
                EXPECT_EQ (r.source.kind, 2);
                // Compares the pointers: copies of a descriptor share their parent, and remaking
                // the slice must leave that link alone.
                EXPECT_EQ (r.source.parent, slice.parent);
                EXPECT_EQ (juce::File (r.filePath).getParentDirectory().getFileName(), "Mapped Splits");
                EXPECT_EQ (juce::File (r.filePath).getFileName(), "Piano C4_500_1499.wav");
                auto made = sample_map_file_operations::readImportedSampleInfo (r.filePath, true, 0);
                ASSERT_TRUE (made.has_value());
                EXPECT_EQ (made->sampleData->getNumFrames(), 1000);
                EXPECT_EQ (made->numChannels, 2);
                EXPECT_EQ (r.name, "Piano C4_500_1499.wav");
            }
        }
    }

    // Applying the live map's sources again reads the made files from the cache:
    // nothing is made again, and each cache file is marked as used once.
    SampleMapProjectState again;

    // Goes through the conversion used for saving, so the cache paths filled in by the first apply
    // reach the second one as they would from a stored project.
    for (const auto& r : live.regions)
        again.regions.add (sample_map_region_conversion::toProjectState (r));

    LiveMap second;
    second.apply (again, services);
    EXPECT_EQ (second.regions.size(), 40);
    EXPECT_EQ (fake.sliceFileRequests, 1);
    EXPECT_EQ (fake.sf2Imports[sf2.getFullPathName()], 1);
    EXPECT_EQ (fake.markedUsed.size(), 4);
}

TEST (SampleMapProjectStateApply, DerivedAudioThatCannotBeMadeAgainStaysWithoutAudio)
{
    const auto folder = scratchFolder ("apply-left-out");
    FakeServices fake (folder);
    const auto services = fake.services();
    const auto parentFile = writeSample (folder.getChildFile ("Piano.wav"), quietSignal (1, 1000, 4));
    const auto sf2 = folder.getChildFile ("Strings.sf2");
    sf2.replaceWithText ("sf2 container");
    const auto gone = folder.getChildFile ("gone.wav").getFullPathName();

    // Each source below fails for one reason of its own. This one has a parent that exists, but
    // without the render clip flag there is no range to cut from it.
    SampleMapSourceDescriptor sliceWithoutRecipe;
    sliceWithoutRecipe.kind = 2;
    sliceWithoutRecipe.cacheFilePath = gone;
    sliceWithoutRecipe.parent = std::make_shared<SampleMapSourceDescriptor> (audioFile (parentFile));

    SampleMapSourceDescriptor sfz;
    sfz.kind = 6;
    sfz.sourceFilePath = parentFile.getFullPathName(); // even an existing source is not tried
    sfz.cacheFilePath = gone;

    // The container exists and is imported, but the fake only makes samples "0" and "1", so the
    // search by id comes back empty.
    SampleMapSourceDescriptor unknownSf2Sample;
    unknownSf2Sample.kind = 3;
    unknownSf2Sample.sourceFilePath = sf2.getFullPathName();
    unknownSf2Sample.sourceId = "7";

    // Asks for sample "0", which an import would supply, so the absent container is the only thing
    // in the way.
    SampleMapSourceDescriptor missingContainer = unknownSf2Sample;
    missingContainer.sourceFilePath = folder.getChildFile ("Gone.sf2").getFullPathName();
    missingContainer.sourceId = "0";

    // Complete except for the parent's file. The parent has to be found before a slice path is
    // requested, which is why the number of slice requests stays at 0.
    SampleMapSourceDescriptor sliceOfMissingParent;
    sliceOfMissingParent.kind = 2;
    sliceOfMissingParent.hasRenderClipPoints = true;
    sliceOfMissingParent.renderClipPoints = { 0, 99, -1, -1, 0, 0, 0 };
    sliceOfMissingParent.parent = std::make_shared<SampleMapSourceDescriptor> (audioFile (folder.getChildFile ("Lost.wav")));

    SampleMapSourceDescriptor synthesisOfMissingParent;
    synthesisOfMissingParent.kind = 5;
    synthesisOfMissingParent.semitoneOffset = 1;
    synthesisOfMissingParent.parent = sliceOfMissingParent.parent;

    SampleMapProjectState state;

    for (const auto& s : { sliceWithoutRecipe, sfz, unknownSf2Sample, missingContainer, sliceOfMissingParent, synthesisOfMissingParent })
        state.regions.add (savedRegion (s));

    LiveMap live;
    live.apply (state, services);
    ASSERT_EQ (live.regions.size(), state.regions.size());
    for (int i = 0; i < live.regions.size(); ++i)
    {
        EXPECT_TRUE (sample_map_missing_audio::isMissing (live.regions[i])) << i;
        // The saved path, kind and cache path survive unchanged, so a region without audio still
        // says where its audio came from.
        EXPECT_EQ (live.regions[i].filePath, state.regions[i].filePath) << i;
        EXPECT_EQ (live.regions[i].source.kind, state.regions[i].source.kind) << i;
        EXPECT_EQ (live.regions[i].source.cacheFilePath, state.regions[i].source.cacheFilePath) << i;
        EXPECT_EQ (live.regions[i].sampleData, nullptr) << i;
    }
    EXPECT_EQ (fake.sf2Imports.size(), 1u); // only the existing container was imported
    EXPECT_TRUE (fake.synthesisRequests.isEmpty());
    EXPECT_EQ (fake.sliceFileRequests, 0);

    // Without the services nothing derived can be made, but files are still found.
    SampleMapProjectState plain;
    // A slice with everything needed to make it, next to a region on the very file it is cut from.
    // The difference in the results comes from the absent services alone.
    SampleMapSourceDescriptor remade;
    remade.kind = 2;
    remade.hasRenderClipPoints = true;
    remade.renderClipPoints = { 0, 99, -1, -1, 0, 0, 0 };
    remade.parent = std::make_shared<SampleMapSourceDescriptor> (audioFile (parentFile));
    plain.regions.add (savedRegion (remade));
    plain.regions.add (savedRegion (audioFile (parentFile)));
    live.apply (plain);
    ASSERT_EQ (live.regions.size(), 2);
    EXPECT_TRUE (sample_map_missing_audio::isMissing (live.regions[0]));
    EXPECT_EQ (live.regions[0].source.kind, 2);
    EXPECT_FALSE (sample_map_missing_audio::isMissing (live.regions[1]));
    EXPECT_EQ (live.regions[1].source.kind, 1);
}

TEST (SampleMapProjectStateApply, SliceWithACachePathIsMadeAgainAtThatPath)
{
    const auto folder = scratchFolder ("apply-slice-path");
    FakeServices fake (folder);
    const auto services = fake.services();
    const auto parentFile = writeSample (folder.getChildFile ("Piano.wav"), quietSignal (1, 1000, 4));
    // In a folder of the cache that maintenance has removed since.
    const auto cacheFile = fake.cacheFolder().getChildFile ("my cache").getChildFile ("slice.wav");

    SampleMapSourceDescriptor slice;
    slice.kind = 2;
    slice.cacheFilePath = cacheFile.getFullPathName();
    slice.hasRenderClipPoints = true;
    // The loop of 150 to 249 lies inside the slice of 100 to 299, so it has to be moved along with
    // the audio when the slice becomes a file of its own.
    slice.renderClipPoints = { 100, 299, 150, 249, 20, 0, 0 };
    slice.parent = std::make_shared<SampleMapSourceDescriptor> (audioFile (parentFile));

    SampleMapProjectState state;
    state.regions.add (savedRegion (slice, "Slice"));

    LiveMap live;
    live.apply (state, services);
    ASSERT_EQ (live.regions.size(), 1);
    // The saved path lies below the cache folder, so it may be written directly and no new name is
    // needed.
    EXPECT_EQ (fake.sliceFileRequests, 0);
    EXPECT_EQ (live.regions[0].filePath, cacheFile.getFullPathName());
    // Counted from the start of the new file: 299 - 100 = 199 for the end, and 150 - 100 = 50 and
    // 249 - 100 = 149 for the loop. The fifth value, 20 in the saved slice, is 0 in the made file.
    EXPECT_EQ (live.regions[0].sourceClipPoints, (WaveformClipPoints { 0, 199, 50, 149, 0, 0, 0 }));
    EXPECT_TRUE (fake.markedUsed.isEmpty()); // a file just made is not marked

    // Now that it exists it is read from the cache, and marked as used.
    live.apply (state, services);
    ASSERT_EQ (live.regions.size(), 1);
    EXPECT_EQ (fake.markedUsed, (juce::Array<juce::File> { cacheFile }));
}

//==============================================================================
TEST (SampleMapProjectStateApply, SynthesisWithANeutralRecipeShiftsTheParentsOwnFile)
{
    const auto folder = scratchFolder ("apply-synthesis-direct");
    FakeServices fake (folder);
    const auto services = fake.services();
    const auto parentFile = writeSample (folder.getChildFile ("Flute.wav"), quietSignal (2, 1000, 8));

    // Has no render clip points, gain or other rendering setting, so the parent's audio can go to
    // the synthesis as it is. The recipe's root note and velocities are only passed along in the
    // request.
    SampleMapSourceDescriptor result;
    result.kind = 5;
    result.displayName = "Flute";
    result.semitoneOffset = -2;
    result.recipeRootNote = 72;
    result.recipeLowVelocity = 10;
    result.recipeHighVelocity = 100;
    result.parent = std::make_shared<SampleMapSourceDescriptor> (audioFile (parentFile));

    SampleMapProjectState state;

    // Ten regions with the same source must lead to a single request, and all ten then take its
    // result.
    for (int i = 0; i < 10; ++i)
        state.regions.add (savedRegion (result));

    LiveMap live;
    live.apply (state, services);
    ASSERT_EQ (live.regions.size(), 10);
    ASSERT_EQ (fake.synthesisRequests.size(), 1);
    EXPECT_EQ (fake.synthesisFolderRequests, 1);

    const auto& request = fake.synthesisRequests.getReference (0);
    const auto outputFolder = folder.getChildFile ("Imported Audio Cache").getChildFile ("Flute").getChildFile ("Advanced Synthesis");
    EXPECT_EQ (request.parentFile, parentFile);
    // The parent's file and the synthesis input are the same here, which is the sign that no
    // rendering came in between. The search for a "_source.wav" file below confirms that none was
    // left behind.
    EXPECT_EQ (request.synthesisSourceFile, parentFile);
    EXPECT_EQ (request.outputFolder, outputFolder);
    // No cache path was saved, so none is asked for, and the output folder comes from the services
    // instead.
    EXPECT_EQ (request.cacheFilePath, "");
    EXPECT_EQ (request.parentDescriptor.sourceFilePath, parentFile.getFullPathName());
    EXPECT_EQ (request.sampleName, "Flute");
    EXPECT_EQ (request.rootNote, 72);
    EXPECT_EQ (request.lowVelocity, 10);
    EXPECT_EQ (request.highVelocity, 100);
    EXPECT_FALSE (request.renderClipPoints.has_value());
    EXPECT_EQ (request.semitonesUp, 0);
    EXPECT_EQ (request.semitonesDown, 2);
    EXPECT_EQ (outputFolder.findChildFiles (juce::File::findFiles, false, "*_source.wav").size(), 0);

    for (const auto& r : live.regions)
    {
        EXPECT_EQ (r.source.kind, 5); // the generator's descriptor
        EXPECT_EQ (r.source.semitoneOffset, -2);
        EXPECT_EQ (r.filePath, outputFolder.getChildFile ("Flute_-2.wav").getFullPathName());
        // The fake leaves the cache path unset, so it must have been filled in from the generated
        // file.
        EXPECT_EQ (r.source.cacheFilePath, r.filePath);
    }
}

TEST (SampleMapProjectStateApply, SynthesisWithARecipeRendersItsSourceFirst)
{
    const auto folder = scratchFolder ("apply-synthesis-source");
    FakeServices fake (folder);
    const auto services = fake.services();
    // A constant signal makes the gain measurable at any frame, and two channels let the channel
    // setting show in the channel count of the rendered source.
    const auto parent = constantSignal (2, 1000, 0.125f);
    const auto parentFile = writeSample (folder.getChildFile ("Horn.wav"), parent);
    const auto cacheFile = fake.cacheFolder().getChildFile ("synth").getChildFile ("Horn +3.wav");

    SampleMapSourceDescriptor result;
    result.kind = 5;
    // The colon may not appear in a file name. The name of the rendered source must therefore be
    // cleaned, giving "Horn low_source.wav".
    result.displayName = "Horn: low";
    result.cacheFilePath = cacheFile.getFullPathName();
    result.semitoneOffset = 3;
    result.renderChannelModeId = 2; // left only
    result.renderNormalizeGainDb = 6.0f;
    result.hasRenderClipPoints = true;
    result.renderClipPoints = { 100, 599, -1, -1, 0, 0, 0 };
    result.parent = std::make_shared<SampleMapSourceDescriptor> (audioFile (parentFile));

    SampleMapProjectState state;
    state.regions.add (savedRegion (result));
    state.regions.add (savedRegion (result));

    LiveMap live;
    live.apply (state, services);
    ASSERT_EQ (fake.synthesisRequests.size(), 1);
    // This holds although the cache file does not exist: its parent folder is used, provided the
    // path may be written.
    EXPECT_EQ (fake.synthesisFolderRequests, 0); // the cache path names the folder
    EXPECT_EQ (live.regions.size(), 2);

    const auto& request = fake.synthesisRequests.getReference (0);
    EXPECT_EQ (request.outputFolder, cacheFile.getParentDirectory());
    EXPECT_EQ (request.synthesisSourceFile, cacheFile.getParentDirectory().getChildFile ("Horn low_source.wav"));
    EXPECT_EQ (request.cacheFilePath, cacheFile.getFullPathName());
    EXPECT_EQ (request.renderClipPoints, result.renderClipPoints);
    EXPECT_EQ (request.channelModeId, 2);
    EXPECT_EQ (request.normalizeGainDb, 6.0f);
    EXPECT_EQ (request.semitonesUp, 3);
    EXPECT_EQ (request.semitonesDown, 0);

    // The rendered source: the left channel of frames 100..599 with +6 dB.
    auto source = sample_map_file_operations::readImportedSampleInfo (request.synthesisSourceFile, true, 0);
    ASSERT_TRUE (source.has_value());
    EXPECT_EQ (source->numChannels, 1);
    EXPECT_EQ (source->sampleData->getNumFrames(), 500);
    // Taken from the middle of the 500 frames. The expected value uses the same gain function as
    // the project code, so this checks that the gain is applied once, not the formula for it.
    EXPECT_NEAR (source->sampleData->floatChannels()[0][250], 0.125f * waveform_gain_processing::gainFactor (6.0f), 1.0e-6f);

    // A synthesis that generates nothing leaves its region without audio.
    fake.synthesisMakesNothing = true;
    // A different offset makes this another source. The flag set just before takes effect although
    // the services were built earlier, because the callback reads it when it runs.
    result.semitoneOffset = 4;
    state.regions.clear();
    state.regions.add (savedRegion (result));
    live.apply (state, services);
    ASSERT_EQ (live.regions.size(), 1);
    EXPECT_TRUE (sample_map_missing_audio::isMissing (live.regions[0]));
}

// A synthesis of a slice of an SF2 sample, with every derived file gone: the SF2 file
// is imported once, the slice rendered once and the synthesis run once.
TEST (SampleMapProjectStateApply, ChainsAreMadeAgainFromTheBottomUp)
{
    const auto folder = scratchFolder ("apply-chain");
    FakeServices fake (folder);
    fake.samplesPerContainer = 1;
    const auto services = fake.services();
    const auto sf2 = folder.getChildFile ("Choir.sf2");
    sf2.replaceWithText ("sf2 container");

    // The bottom of a chain of three: an SF2 sample, a slice of it and a synthesis of the slice.
    // Each level needs the file of the level below, so asking for the top has to work its way down
    // first.
    auto sample = std::make_shared<SampleMapSourceDescriptor>();
    sample->kind = 3;
    sample->sourceFilePath = sf2.getFullPathName();
    sample->sourceId = "0";
    sample->cacheFilePath = folder.getChildFile ("gone-sample.wav").getFullPathName();

    auto slice = std::make_shared<SampleMapSourceDescriptor>();
    slice->kind = 2;
    slice->displayName = "Aah";
    slice->hasRenderClipPoints = true;
    slice->renderClipPoints = { 50, 249, -1, -1, 0, 0, 0 };
    slice->parent = sample;

    SampleMapProjectState state;

    // The repeated 1 must be answered from the first result, while 2 needs a synthesis of its own
    // on the same slice. That gives two requests, but one slice and one import.
    for (const int offset : { 1, 1, 2 })
    {
        SampleMapSourceDescriptor result;
        result.kind = 5;
        result.displayName = "Aah";
        result.semitoneOffset = offset;
        result.parent = slice;
        state.regions.add (savedRegion (result));
    }

    LiveMap live;
    live.apply (state, services);
    ASSERT_EQ (live.regions.size(), 3);
    EXPECT_EQ (fake.sf2Imports[sf2.getFullPathName()], 1);
    EXPECT_EQ (fake.sliceFileRequests, 1);
    EXPECT_EQ (fake.synthesisRequests.size(), 2); // offsets 1 and 2

    const auto& request = fake.synthesisRequests.getReference (0);
    // The synthesis gets the slice made a moment ago, and the parent's descriptor carries the new
    // path, although the saved slice had none.
    EXPECT_EQ (request.parentFile.getFileName(), "Aah_50_249.wav");
    EXPECT_EQ (request.parentDescriptor.kind, 2);
    EXPECT_EQ (request.parentDescriptor.cacheFilePath, request.parentFile.getFullPathName());
    // The synthesis folder belongs to the primary source, the SF2 file.
    EXPECT_EQ (request.outputFolder.getParentDirectory().getFileName(), "Choir");
}

//==============================================================================
// A map of many recorded files, enough to be read on several threads: every region
// takes the rate, width and loop its own file was written with, regions whose file
// was never written stay in their places without audio, and the order is the saved one.
TEST (SampleMapProjectStateApply, ManyFilesGiveEachRegionItsOwnFile)
{
    const auto folder = scratchFolder ("apply-many-files");
    constexpr int files = 240;
    const int rates[] = { 22050, 44100, 48000, 96000 };

    // What each file was written with, kept as the expected values for its regions. Entries
    // without a file are filled in too, since their path is still checked.
    struct Written
    {
        juce::File file;
        bool exists = false;
        int rate = 0;
        int channels = 0;
        int64_t loopStart = -1, loopEnd = -1;
    };
    std::vector<Written> written ((size_t) files);

    for (int f = 0; f < files; ++f)
    {
        auto& w = written[(size_t) f];
        w.file = folder.getChildFile ("Take " + juce::String (f) + ".wav");
        w.exists = f % 7 != 3; // every seventh file is gone
        w.rate = rates[f % 4];
        w.channels = 1 + f % 2;
        // The rate and channel count repeat every four files, but the loop start is different for
        // each one, so it identifies the file by itself. The file is 400 + f frames long, which
        // leaves the loop end of 300 + f inside it.
        w.loopStart = 10 + f;
        w.loopEnd = 300 + f;

        if (w.exists)
        {
            WavOptions options;
            options.rate = w.rate;
            options.loopStart = w.loopStart;
            options.loopEnd = w.loopEnd;
            writeSample (w.file, quietSignal (w.channels, 400 + f, (uint32_t) f), options);
        }
    }

    // Two regions a file, the second pass in another order, so a file's regions lie apart.
    SampleMapProjectState state;
    std::vector<int> fileOf;
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int k = 0; k < files; ++k)
        {
            // In the second pass the files come in the order 0, 37, 74 and so on, with k = 7
            // giving 259 % 240 = 19. Both regions of a file must get the same data although they
            // are far apart.
            const int f = pass == 0 ? k : (k * 37) % files; // 37 is prime to 240: every file once
            auto region = savedRegion (audioFile (written[(size_t) f].file), "R" + juce::String (state.regions.size()));
            // Zero in both fields makes the region take its rate and channel count from the file,
            // which is what the checks below compare.
            region.sampleRate = 0;
            region.sourceNumChannels = 0;
            state.regions.add (region);
            fileOf.push_back (f);
        }
    }

    LiveMap live;
    live.apply (state);
    ASSERT_EQ (live.regions.size(), 2 * files);

    for (int i = 0; i < live.regions.size(); ++i)
    {
        const auto& r = live.regions.getReference (i);
        const auto& w = written[(size_t) fileOf[(size_t) i]];
        EXPECT_EQ (r.name, "R" + juce::String (i));
        EXPECT_EQ (r.filePath, w.file.getFullPathName()) << i;
        EXPECT_EQ (sample_map_missing_audio::isMissing (r), ! w.exists) << i;
        EXPECT_EQ (r.sampleData, nullptr) << i;

        if (! w.exists)
            continue;

        EXPECT_EQ (r.sampleRate, w.rate) << i;
        EXPECT_EQ (r.sourceNumChannels, w.channels) << i;
        ASSERT_TRUE (r.sourceClipPoints.has_value()) << i;
        EXPECT_EQ (r.sourceClipPoints->loopStart, w.loopStart) << i;
        EXPECT_EQ (r.sourceClipPoints->loopEnd, w.loopEnd) << i;
        // The end is the index of the last frame, so file 0 with 400 frames gives 399.
        EXPECT_EQ (r.sourceClipPoints->sampleEnd, 400 + fileOf[(size_t) i] - 1) << i;
    }
}

// Neighbouring regions that name the same source share it; a neighbour whose source
// differs from the region's before it in any one field, its parent's included, gets a
// source of its own. Equal texts count as equal whether or not they share storage.
TEST (SampleMapProjectStateApply, NeighboursShareASourceOnlyWhenEveryFieldIsTheSame)
{
    const auto folder = scratchFolder ("apply-neighbours");
    const auto take = writeSample (folder.getChildFile ("Take.wav"), quietSignal (1, 500, 1));
    const auto other = writeSample (folder.getChildFile ("Other.wav"), quietSignal (1, 500, 2));

    // A recorded file does not need a parent, but giving it one allows the parent's fields to be
    // varied too. The file exists, so each variant still has audio and the comparison can look at
    // the source alone.
    auto base = audioFile (take);
    base.parent = std::make_shared<SampleMapSourceDescriptor> (audioFile (other));

    // The same fields, each text in storage of its own.
    const auto unshared = [] (SampleMapSourceDescriptor d)
    {
        // Copies of a juce::String share their text buffer. Building a new one from the raw
        // characters forces separate storage, so a comparison that only looks at the pointers
        // would see a difference.
        for (auto* text : { &d.sourceFilePath, &d.sourceId, &d.cacheFilePath, &d.displayName })
            *text = juce::String (juce::CharPointer_UTF8 (text->toRawUTF8()));
        if (d.parent != nullptr)
        {
            // The parent is copied before its name is replaced: it is shared with the descriptor
            // passed in, which would otherwise change as well.
            d.parent = std::make_shared<SampleMapSourceDescriptor> (*d.parent);
            d.parent->displayName = juce::String (juce::CharPointer_UTF8 (d.parent->displayName.toRawUTF8()));
        }
        return d;
    };

    using Change = std::function<void (SampleMapSourceDescriptor&)>;
    // Each entry changes one thing and nothing else, so a comparison that forgets a field fails
    // under that field's name. A new descriptor field needs an entry here to be covered.
    const std::pair<const char*, Change> changes[] = {
        { "source file", [&] (SampleMapSourceDescriptor& d)
          { d.sourceFilePath = other.getFullPathName(); } },
        { "source id", [] (SampleMapSourceDescriptor& d)
          { d.sourceId = "7"; } },
        { "cache file", [&] (SampleMapSourceDescriptor& d)
          { d.cacheFilePath = folder.getChildFile ("Cached.wav").getFullPathName(); } },
        { "display name", [] (SampleMapSourceDescriptor& d)
          { d.displayName = "Renamed"; } },
        { "render clip flag", [] (SampleMapSourceDescriptor& d)
          { d.hasRenderClipPoints = true; } },
        { "render clip points", [] (SampleMapSourceDescriptor& d)
          { d.renderClipPoints.loopEnd = 123; } },
        { "channel mode", [] (SampleMapSourceDescriptor& d)
          { d.renderChannelModeId += 1; } },
        { "gain", [] (SampleMapSourceDescriptor& d)
          { d.renderNormalizeGainDb = -1.5f; } },
        { "crossfade curve", [] (SampleMapSourceDescriptor& d)
          { d.renderCrossfadeCurveId += 1; } },
        { "hi-cut start", [] (SampleMapSourceDescriptor& d)
          { d.renderCrossfadeHiCutStartHz += 1; } },
        { "hi-cut mode", [] (SampleMapSourceDescriptor& d)
          { d.renderCrossfadeHiCutCurveMode += 1; } },
        { "hi-cut curve", [] (SampleMapSourceDescriptor& d)
          { d.renderCrossfadeHiCutCurve += 1; } },
        { "recipe root", [] (SampleMapSourceDescriptor& d)
          { d.recipeRootNote += 1; } },
        { "recipe low velocity", [] (SampleMapSourceDescriptor& d)
          { d.recipeLowVelocity += 1; } },
        { "recipe high velocity", [] (SampleMapSourceDescriptor& d)
          { d.recipeHighVelocity -= 1; } },
        { "semitone offset", [] (SampleMapSourceDescriptor& d)
          { d.semitoneOffset = 3; } },
        { "no parent", [] (SampleMapSourceDescriptor& d)
          { d.parent = nullptr; } },
        { "parent's name", [] (SampleMapSourceDescriptor& d)
          {
              // A new parent is made first; writing through the shared pointer would rename the
              // parent of base too and hide the difference.
              d.parent = std::make_shared<SampleMapSourceDescriptor> (*d.parent);
              d.parent->displayName = "Renamed";
          } },
    };

    // For each change: the source, the changed one, then the source again in storage of
    // its own.
    SampleMapProjectState state;
    // One name per region, so a failure can say which change it belongs to. As each change adds
    // three regions, i % 3 in the message tells the first source, the changed one and the repeated
    // one apart.
    std::vector<const char*> changeOf;
    for (const auto& [what, change] : changes)
    {
        auto changed = base;
        change (changed);
        // The change is met in both directions, from base to changed and back. The last of the
        // three is also followed by the next change's base, which puts two equal sources with
        // separate text storage side by side.
        for (const auto& source : { base, changed, unshared (base) })
        {
            state.regions.add (savedRegion (source));
            changeOf.push_back (what);
        }
    }

    LiveMap live;
    live.apply (state);
    ASSERT_EQ (live.regions.size(), state.regions.size());

    // An audio file's region takes the source of the first region whose source had the
    // same key: its own fields when it was given a source of its own.
    for (int i = 0; i < live.regions.size(); ++i)
    {
        const auto& r = live.regions.getReference (i);
        // Holds for the changed cache path as well: nothing was written to that path, but the
        // recorded file itself is there.
        EXPECT_FALSE (sample_map_missing_audio::isMissing (r)) << i;
        EXPECT_EQ (sample_map_source_helpers::makeDescriptorKey (r.source),
                   sample_map_source_helpers::makeDescriptorKey (state.regions.getReference (i).source))
            << changeOf[(size_t) i] << ", region " << i % 3;
    }
}

// Sources are found in the order of their first regions even where files are read
// together: a file made again for one source is there for every source after it, and
// the cache files read are marked as used in the order of their regions.
TEST (SampleMapProjectStateApply, AFileMadeForOneSourceIsFoundByTheSourcesAfterIt)
{
    const auto folder = scratchFolder ("apply-made-then-read");
    FakeServices fake (folder);
    const auto services = fake.services();
    const auto parentFile = writeSample (folder.getChildFile ("Piano.wav"), quietSignal (1, 2000, 4));
    // Lies in the cache, so the slice may be written to it, and does not exist when the apply
    // starts.
    const auto madeFile = fake.cacheFolder().getChildFile ("Piano slice.wav");

    SampleMapSourceDescriptor slice;
    slice.kind = 2;
    slice.cacheFilePath = madeFile.getFullPathName();
    slice.hasRenderClipPoints = true;
    // 200 to 699 with both ends included is 500 frames. That length identifies the file when the
    // later region reads it.
    slice.renderClipPoints = { 200, 699, -1, -1, 0, 0, 0 };
    slice.parent = std::make_shared<SampleMapSourceDescriptor> (audioFile (parentFile));

    // SFZ samples read from their cache files, before and after the slice.
    juce::Array<juce::File> cached;
    // Writes the file and notes it in cached, so it has to be called in the order in which the
    // regions are added; the final check compares that order with the marks.
    const auto sfzSample = [&] (int n)
    {
        const auto file = writeSample (folder.getChildFile ("cache").getChildFile ("sfz " + juce::String (n) + ".wav"),
                                       constantSignal (1, 50 + n, 0.25f));
        cached.add (file);
        SampleMapSourceDescriptor d;
        d.kind = 6;
        d.sourceId = juce::String (n);
        d.cacheFilePath = file.getFullPathName();
        return d;
    };

    SampleMapProjectState state;
    // The three calls use separate number ranges, so they add 180 different files. Those around
    // the special regions make the apply read files in bulk before, between and after them.
    const auto addPlainFiles = [&] (int first, int count)
    {
        for (int f = first; f < first + count; ++f)
            state.regions.add (savedRegion (audioFile (writeSample (folder.getChildFile ("Take " + juce::String (f) + ".wav"),
                                                                    quietSignal (1, 100 + f, (uint32_t) f)))));
    };

    addPlainFiles (0, 60);
    state.regions.add (savedRegion (sfzSample (0)));
    state.regions.add (savedRegion (sfzSample (1)));
    // The size before adding is the index the next region will have.
    const int sliceIndex = state.regions.size();
    state.regions.add (savedRegion (slice));
    addPlainFiles (60, 60);
    const int madeFileIndex = state.regions.size();
    // Names the slice's output as an ordinary recorded file. If it were looked up before the slice
    // is made, the region would end without audio.
    state.regions.add (savedRegion (audioFile (madeFile)));
    state.regions.add (savedRegion (sfzSample (2)));
    addPlainFiles (120, 60);

    // Guards the point of the test: a file that was already there would let every check below pass
    // without the slice being made first.
    ASSERT_FALSE (madeFile.existsAsFile());
    LiveMap live;
    live.apply (state, services);
    ASSERT_EQ (live.regions.size(), state.regions.size());

    EXPECT_TRUE (madeFile.existsAsFile());
    EXPECT_EQ (live.regions[sliceIndex].filePath, madeFile.getFullPathName());
    EXPECT_FALSE (sample_map_missing_audio::isMissing (live.regions[sliceIndex]));

    // The plain region that names the made file finds it, with the slice's 500 frames.
    const auto& named = live.regions.getReference (madeFileIndex);
    EXPECT_FALSE (sample_map_missing_audio::isMissing (named));
    EXPECT_EQ (named.source.kind, 1);
    ASSERT_TRUE (named.sourceClipPoints.has_value());
    EXPECT_EQ (named.sourceClipPoints->sampleEnd, 499);

    for (int i = 0; i < live.regions.size(); ++i)
        EXPECT_FALSE (sample_map_missing_audio::isMissing (live.regions[i])) << i;

    // Contains the three SFZ files in region order and nothing else: the slice was made and not
    // read from the cache, and recorded files are not cache files.
    EXPECT_EQ (fake.markedUsed, cached);
}

//==============================================================================
// An importer that leaves the audio in the files it writes: a re-imported sample asked
// for with its audio gets it from its file (sample 1 of the stand-in is 300 frames at
// 0.2), and without it gets none.
TEST (SampleMapProjectSourceResolver, AReimportedSampleIsReadFromItsFileWhenItsAudioIsAskedFor)
{
    const auto folder = scratchFolder ("resolver-reimport-audio");
    FakeServices fake (folder);
    // The import result then has a file but no audio in memory, so the resolver has to open the
    // file itself when audio is wanted.
    fake.importsLeaveAudioInTheirFiles = true;
    const auto services = fake.services();
    const auto sf2 = folder.getChildFile ("Strings.sf2");
    sf2.replaceWithText ("sf2 container");

    SampleMapSourceDescriptor d;
    d.kind = 3;
    d.sourceFilePath = sf2.getFullPathName();
    d.sourceId = "1";
    d.cacheFilePath = folder.getChildFile ("gone").getChildFile ("1.wav").getFullPathName();

    // One resolver serves both requests, since what it remembers lasts as long as the object.
    SampleMapProjectSourceResolver resolver (services);
    const auto withAudio = resolver.resolve (d, true);
    ASSERT_TRUE (withAudio.has_value());
    ASSERT_NE (withAudio->sampleData, nullptr);
    ASSERT_EQ (withAudio->sampleData->getNumChannels(), 1);
    ASSERT_EQ (withAudio->sampleData->getNumFrames(), 300);
    EXPECT_FLOAT_EQ (withAudio->sampleData->floatChannels()[0][0], 0.2f);
    EXPECT_FLOAT_EQ (withAudio->sampleData->floatChannels()[0][299], 0.2f);
    EXPECT_EQ (withAudio->source.sourceId, "1");
    // The saved cache path pointed to a file that is gone; the result names the newly written one
    // instead.
    EXPECT_EQ (withAudio->source.cacheFilePath, withAudio->file.getFullPathName());

    const auto withoutAudio = resolver.resolve (d, false);
    ASSERT_TRUE (withoutAudio.has_value());
    EXPECT_EQ (withoutAudio->sampleData, nullptr);
    // Two requests with different load flags still lead to one import, so the container's samples
    // are remembered separately from the resolved results.
    EXPECT_EQ (fake.sf2Imports[sf2.getFullPathName()], 1);
}

TEST (SampleMapProjectSourceResolver, ResultsAreRememberedPerDescriptorAndLoadFlag)
{
    const auto folder = scratchFolder ("resolver-memo");
    FakeServices fake (folder);
    const auto services = fake.services();
    const auto cacheFile = writeSample (folder.getChildFile ("cached.wav"), constantSignal (1, 40, 0.25f));

    SampleMapSourceDescriptor sfz;
    // An SFZ sample can only come from its cache file, so a result here must have been read or
    // remembered and cannot have been made again.
    sfz.kind = 6;
    sfz.cacheFilePath = cacheFile.getFullPathName();

    SampleMapProjectSourceResolver resolver (services);
    const auto withoutAudio = resolver.resolve (sfz, false);
    ASSERT_TRUE (withoutAudio.has_value());
    EXPECT_EQ (withoutAudio->sampleData, nullptr);
    EXPECT_EQ (withoutAudio->source.kind, 6);
    EXPECT_EQ (withoutAudio->source.cacheFilePath, cacheFile.getFullPathName());
    EXPECT_EQ (fake.markedUsed.size(), 1);

    // The load flag is part of what a result is remembered under: the earlier answer without audio
    // does not serve here, so the file is read and marked a second time.
    const auto withAudio = resolver.resolve (sfz, true);
    ASSERT_TRUE (withAudio.has_value());
    ASSERT_NE (withAudio->sampleData, nullptr);
    EXPECT_EQ (withAudio->sampleData->getNumFrames(), 40);
    EXPECT_EQ (fake.markedUsed.size(), 2);

    // Remembered: the file is not read (or marked) again, even once it is gone.
    cacheFile.deleteFile();
    EXPECT_TRUE (resolver.resolve (sfz, false).has_value());
    EXPECT_TRUE (resolver.resolve (sfz, true).has_value());
    EXPECT_EQ (fake.markedUsed.size(), 2);

    // Not found is remembered as well.
    SampleMapSourceDescriptor lost = sfz;
    // The display name alone makes this a different source, so the results remembered for the
    // first one do not apply although both name the same cache file.
    lost.displayName = "another source";
    EXPECT_FALSE (resolver.resolve (lost, false).has_value());
    // The file is back, yet the answer stays the same. A resolver is therefore meant for one pass
    // over a project; to notice files that changed, a new one is needed.
    writeSample (cacheFile, constantSignal (1, 40, 0.25f));
    EXPECT_FALSE (resolver.resolve (lost, false).has_value());

    // An empty descriptor names no file, container or parent and must give no result.
    EXPECT_FALSE (resolver.resolve (SampleMapSourceDescriptor {}, false).has_value());
}

TEST (SampleMapProjectSourceResolver, DamagedParentChainsEndWithoutAResult)
{
    const auto folder = scratchFolder ("resolver-chain");
    FakeServices fake (folder);
    const auto services = fake.services();
    const auto parentFile = writeSample (folder.getChildFile ("Piano.wav"), quietSignal (1, 500, 4));

    // A chain of slices far deeper than any real one.
    auto chain = std::make_shared<SampleMapSourceDescriptor> (audioFile (parentFile));

    // Each level is a valid slice of the one below, with an existing file at the bottom, so the
    // depth of the chain is the only reason to stop. The different names keep the levels from
    // counting as the same source.
    for (int i = 0; i < 200; ++i)
    {
        auto next = std::make_shared<SampleMapSourceDescriptor>();
        next->kind = 2;
        next->hasRenderClipPoints = true;
        next->renderClipPoints = { 0, 99, -1, -1, 0, 0, 0 };
        next->displayName = "level " + juce::String (i);
        next->parent = chain;
        chain = next;
    }

    SampleMapProjectSourceResolver resolver (services);
    EXPECT_FALSE (resolver.resolve (*chain, false).has_value());

    // One that loops back on itself.
    auto loop = std::make_shared<SampleMapSourceDescriptor>();
    // The parent is the descriptor itself, so following parents never reaches an end. The call
    // must give up by itself, both when it resolves the source and when it builds a key from the
    // parents.
    loop->kind = 5;
    loop->parent = loop;
    EXPECT_FALSE (resolver.resolve (*loop, false).has_value());
    // A shared pointer that owns itself never drops to zero references, so the descriptor would
    // not be freed without this.
    loop->parent = nullptr; // let it go
}
} // namespace
