#include "export/CorvaneExporter.h"
#include "model/SampleMapLayerTilt.h"

#include "export/CorvaneExportNaming.h"
#include "export/CorvaneNativeLevels.h"
#include "export/CorvaneSmpWriter.h"
#include "model/AtomicFileReplacement.h"
#include "model/FolderCreation.h"
#include "model/MetadataIntegerText.h"
#include "model/SampleMapExistingFiles.h"
#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapSourceFileResolver.h"
#include "project/CorvaneProjectName.h"

#include <algorithm>
#include <atomic>
#include <optional>

namespace
{
using Settings = corvane::export_settings::Settings;

// Deletes the export's temporary render folder on every way out of exportProject.
struct TemporaryFolderGuard
{
    juce::File folder;
    bool active = false;

    TemporaryFolderGuard() = default;
    TemporaryFolderGuard (const TemporaryFolderGuard&) = delete;
    TemporaryFolderGuard& operator= (const TemporaryFolderGuard&) = delete;

    ~TemporaryFolderGuard()
    {
        if (active && folder.getFullPathName().isNotEmpty())
            folder.deleteRecursively();
    }
};

// How many temporary render folders this process has made (for the tests).
std::atomic<int> temporaryFoldersMade { 0 };

// "CorvaneExport_" and the 32 lower-case hexadecimal digits of a fresh random UUID, in
// the system's temporary-files folder.
juce::File makeTemporaryRenderFolder()
{
    ++temporaryFoldersMade;
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("CorvaneExport_" + juce::Uuid().toString().toLowerCase());
}

juce::String layerNameFor (const juce::Array<SampleMapLayerProjectState>& layers, int layerId)
{
    for (const auto& layer : layers)
        if (layer.id == layerId)
            return layer.name.isNotEmpty() ? layer.name : "Layer " + juce::String (layerId);

    return "Layer " + juce::String (layerId);
}

const SampleMapLayerProjectState* findLayer (const juce::Array<SampleMapLayerProjectState>& layers, int layerId)
{
    for (const auto& layer : layers)
        if (layer.id == layerId)
            return &layer;

    return nullptr;
}

juce::Array<CorvaneSmpWriter::RenderedRegion> toSmpRegions (const juce::Array<CorvaneExporter::RenderResult>& results)
{
    juce::Array<CorvaneSmpWriter::RenderedRegion> regions;

    for (const auto& r : results)
    {
        CorvaneSmpWriter::RenderedRegion region;
        region.renderedFile = r.renderedFile;
        region.name = r.name;
        region.layerId = r.layerId;
        region.lowNote = r.lowNote;
        region.highNote = r.highNote;
        region.lowVelocity = r.lowVelocity;
        region.highVelocity = r.highVelocity;
        region.rootNote = r.rootNote;
        region.tune = r.tune;
        region.fineTune = r.fineTune;
        region.volume = r.volume;
        region.pan = r.pan;
        region.crossfadeCurveId = r.crossfadeCurveId;
        region.sampleRate = r.sampleRate;
        region.loopStart = r.loopStart;
        region.loopEnd = r.loopEnd;
        regions.add (region);
    }

    return regions;
}

// The closing sentences of the last export on this thread (takeClosingNotices): an
// export runs on one thread from start to end, and its caller asks on that thread.
juce::StringArray& closingNotices()
{
    thread_local juce::StringArray notices;
    return notices;
}
} // namespace

CorvaneExporter::FormatWriters CorvaneExporter::defaultFormatWriters()
{
    FormatWriters writers;
    writers.sfz = &CorvaneExporter::exportSfzFiles;
    writers.sf2 = &CorvaneExporter::exportSf2Files;
    writers.sf2TakesAudioInMemory = true;
    writers.perrowNative = &CorvaneExporter::exportPerrowNativeFiles;
    writers.perrowNativePlanner = nativeOutputPlanner();
    return writers;
}

int CorvaneExporter::getTemporaryFoldersMadeForTesting() noexcept
{
    return temporaryFoldersMade.load();
}

juce::String CorvaneExporter::sanitiseFileStem (const juce::String& text)
{
    return corvane::export_naming::sanitiseFileStem (text, "Sample");
}

juce::String CorvaneExporter::projectStem (const juce::String& projectName, const CorvaneProjectDocument::Data& data)
{
    return sanitiseFileStem (corvane::project_name::normalise (projectName, data.projectName));
}

CorvaneExporter::SfzOutputLayout CorvaneExporter::resolveSfzOutputLayout (const juce::File& target, const juce::String& stem, const Settings& settings)
{
    if (settings.exportSfz && settings.unityGuruCompatibleSfz)
    {
        const auto folder = target.getChildFile (stem);
        return { folder.getChildFile (stem + ".sfz"), folder };
    }

    return { target.getChildFile (stem + ".sfz"), target.getChildFile (stem + " Samples") };
}

CorvaneExporter::SamplesFolderKind CorvaneExporter::samplesFolderKindFor (const Settings& settings)
{
    if (settings.exportSamples)
    {
        if (settings.exportSmp || settings.exportSfz || settings.exportSf2 || settings.exportPerrowNative)
            return SamplesFolderKind::layoutFolder;

        return SamplesFolderKind::target;
    }

    // The rendered audio is kept whenever a project copy or an SFZ file refers to it.
    return settings.exportSmp || settings.exportSfz ? SamplesFolderKind::layoutFolder : SamplesFolderKind::temporary;
}

float CorvaneExporter::layerTiltOffsetDb (int tiltDb, int rootNote, int anchorNote)
{
    return sampleMapLayerTiltGainDb (tiltDb, anchorNote, rootNote);
}

juce::Array<CorvaneExporter::ExportRegion> CorvaneExporter::buildExportRegions (const CorvaneProjectDocument::Data& data)
{
    juce::Array<ExportRegion> result;
    const auto& map = data.sampleMap;

    for (int i = 0; i < map.regions.size(); ++i)
    {
        const auto& region = map.regions.getReference (i);
        const auto source = SampleMapSourceFileResolver::getProjectRegionSourceFile (region);

        if (source.getFullPathName().isEmpty())
            continue;

        ExportRegion e;
        e.sourceFile = source;
        e.name = region.name.isNotEmpty() ? region.name : source.getFileNameWithoutExtension();
        e.regionName = corvane::native_levels::regionName (region, i);
        e.layerId = region.layerId;
        e.layerName = layerNameFor (map.layers, region.layerId);
        e.lowNote = region.lowNote;
        e.highNote = region.highNote;
        e.lowVelocity = region.lowVelocity;
        e.highVelocity = region.highVelocity;
        e.rootNote = region.rootNote;
        e.tune = region.tune;
        e.fineTune = sample_map_limits::effectiveFineTune (region.fineTune, region.pitchCorrectionCents, region.pitchCorrectionEnabled);
        e.volume = region.volume;
        e.pan = region.pan;
        e.crossfadeCurveId = region.crossfadeCurveId;
        e.crossfadeHiCutStartHz = region.crossfadeHiCutStartHz;
        e.crossfadeHiCutCurveMode = region.crossfadeHiCutCurveMode;
        e.crossfadeHiCutCurve = region.crossfadeHiCutCurve;
        e.channelModeId = region.channelModeId;
        e.normalizeGainDb = region.normalizeGainDb;

        const auto* layer = findLayer (map.layers, region.layerId);
        e.gainDb = region.processGainDb + (layer != nullptr ? layerTiltOffsetDb (layer->tiltDb, region.rootNote, layer->anchorNote) : 0.0f);
        e.playsAtNoteOff = layer != nullptr && layer->noteOffTrigger;

        if (region.hasClipPointsOverride)
        {
            e.hasClipPoints = true;
            e.clipPoints = region.clipPointsOverride;
        }
        else if (region.hasSourceClipPoints)
        {
            e.hasClipPoints = true;
            e.clipPoints = region.sourceClipPoints;
        }

        if (region.source.kind == (int) SampleMapSourceKind::sfzSample)
        {
            e.sourceSfzFile = region.source.sourceFilePath;
            e.sourceRegionIndex = metadata_integer_text::toInt (region.source.sourceId);
        }

        result.add (e);
    }

    if (! result.isEmpty() || ! data.creator.hasLoadedFile)
        return result;

    const auto creatorFile = SampleMapSourceFileResolver::getExistingFile (data.creator.filePath);

    if (creatorFile.getFullPathName().isEmpty())
        return result;

    ExportRegion e;
    e.sourceFile = creatorFile;
    e.name = creatorFile.getFileNameWithoutExtension();
    e.regionName = creatorFile.getFileName();
    e.lowNote = 60;
    e.highNote = 60;
    e.channelModeId = data.creator.channelModeId;
    e.hasClipPoints = true;
    e.clipPoints = data.creator.clipPoints;
    result.add (e);
    return result;
}

juce::StringArray CorvaneExporter::takeClosingNotices()
{
    auto taken = closingNotices();
    closingNotices().clear();
    return taken;
}

bool CorvaneExporter::exportProject (const juce::File& target,
                                     const juce::String& projectName,
                                     const CorvaneProjectDocument::Data& data,
                                     const Settings& settings,
                                     const juce::File& nativeSampleMapsFolder,
                                     std::function<bool (double)> progress,
                                     bool* cancelled,
                                     juce::String& error,
                                     juce::StringArray* notices)
{
    return exportProject (target, projectName, data, settings, nativeSampleMapsFolder, std::move (progress), cancelled, error, defaultFormatWriters(),
                          {}, notices);
}

bool CorvaneExporter::exportProject (const juce::File& target,
                                     const juce::String& projectName,
                                     const CorvaneProjectDocument::Data& data,
                                     const Settings& settings,
                                     const juce::File& nativeSampleMapsFolder,
                                     std::function<bool (double)> progress,
                                     bool* cancelled,
                                     juce::String& error,
                                     const FormatWriters& writers,
                                     const juce::File& openProjectFile,
                                     juce::StringArray* notices)
{
    TemporaryFolderGuard temporary;
    closingNotices().clear();

    if (cancelled != nullptr)
        *cancelled = false;

    const auto userCancels = [&] (double value)
    {
        if (! progress || progress (std::clamp (value, 0.0, 1.0)))
            return false;

        if (cancelled != nullptr)
            *cancelled = true;

        return true;
    };

    if (! settings.exportSmp && ! settings.exportSfz && ! settings.exportSf2 && ! settings.exportPerrowNative && ! settings.exportSamples)
    {
        error = "Select at least one export format.";
        return false;
    }

    // A file in the target's place can never take the export: say so before anything
    // else happens.
    if (target.getFullPathName().isEmpty() || target.existsAsFile())
    {
        error = "Choose an export folder.";
        return false;
    }

    const auto project = data;

    // The checks and the plan below resolve every region's audio several times over
    // and write nothing: each path is asked about once.
    std::optional<sample_map_existing_files::Scope> existingFiles;
    existingFiles.emplace();

    // Whatever the caller checked before, nothing the user has is written over here: a
    // region left out, the open project, a file the export reads or a folder linked out
    // of the target each stop the export before anything is created.
    const auto planned = getPlannedOutputs (target, projectName, project, settings, nativeSampleMapsFolder, writers.perrowNativePlanner);

    if (const auto refusal = findExportRefusal (planned, target, project, openProjectFile); refusal.isNotEmpty())
    {
        error = refusal;
        return false;
    }

    const auto exportRegions = buildExportRegions (project);
    const auto stem = projectStem (projectName, project);

    // Formats that can't hold any layer of the map fail now, before anything is created
    // or rendered.
    if (const auto refusal = findNoteOffOnlyRefusal (exportRegions, project, settings); refusal.isNotEmpty())
    {
        error = refusal;
        return false;
    }

    // A map too large for a SoundFont 2 file fails now, before anything is created or
    // rendered.
    if (const auto refusal = findSf2LimitRefusal (stem, project, exportRegions, settings); refusal.isNotEmpty())
    {
        error = refusal;
        return false;
    }

    existingFiles.reset();

    // Judged by what stands there afterwards: another export may make it at the same moment.
    if (! folder_creation::ensureFolder (target))
    {
        error = "Couldn't create the export folder.";
        return false;
    }

    if (exportRegions.isEmpty())
    {
        error = "There are no samples to export.";
        return false;
    }

    const auto layout = resolveSfzOutputLayout (target, stem, settings);
    const auto folderKind = samplesFolderKindFor (settings);

    // An export that keeps no samples and writes only SoundFont 2 banks, with a writer
    // that takes audio in memory, renders into memory: no file is written and read
    // back, and a sample that needs no processing is read straight from its source.
    const bool rendersIntoMemory = folderKind == SamplesFolderKind::temporary && writers.sf2TakesAudioInMemory && ! settings.exportPerrowNative;
    juce::File samplesFolder;

    switch (folderKind)
    {
        case SamplesFolderKind::layoutFolder:
            samplesFolder = layout.folder;
            break;
        case SamplesFolderKind::target:
            samplesFolder = target;
            break;
        case SamplesFolderKind::temporary:
            if (rendersIntoMemory)
                break;

            samplesFolder = makeTemporaryRenderFolder();
            temporary.folder = samplesFolder;
            temporary.active = true;
            break;
    }

    if (userCancels (0.0))
        return false;

    // Each folder the export writes into is swept of stale temporary files once for the
    // whole export, not once for every file written there (a compact SFZ file lies in
    // the samples folder). A folder the render has yet to create has nothing to sweep.
    // The target and the samples folder are the user's: only the temporary files of
    // the files the export writes there again go; the render folder is ours.
    const auto plannedNamesIn = [&planned] (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& o : planned)
            if (! o.isFolder && o.file.getParentDirectory() == folder)
                names.add (o.file.getFileName());
        return names;
    };

    const AtomicFileReplacement::FolderSweep targetSweep (target, plannedNamesIn (target));
    std::optional<AtomicFileReplacement::FolderSweep> samplesSweep;

    if (! rendersIntoMemory)
    {
        if (temporary.active)
            samplesSweep.emplace (samplesFolder);
        else
            samplesSweep.emplace (samplesFolder, plannedNamesIn (samplesFolder));
    }

    // The render folder of an export that keeps no samples is deleted when the export
    // ends: its files are written as cache files, never synced.
    const auto renderedFileKind = temporary.active ? AtomicFileReplacement::Kind::cacheFile : AtomicFileReplacement::Kind::userFile;
    juce::Array<RenderResult> results;

    if (rendersIntoMemory)
    {
        if (! CorvaneSampleRenderer::renderToMemory (exportRegions, settings, project.sampleMap.middleCStandard, results, progress, cancelled, error))
            return false;
    }
    else if (! CorvaneSampleRenderer::renderToFolder (exportRegions, samplesFolder, settings, project.sampleMap.middleCStandard, results,
                                                      progress, cancelled, error, 0, renderedFileKind))
    {
        return false;
    }

    const int total = (settings.exportSmp ? 1 : 0) + (settings.exportSfz ? 1 : 0) + (settings.exportSf2 ? 1 : 0) + (settings.exportPerrowNative ? 1 : 0);

    if (total == 0)
        return ! userCancels (1.0);

    int done = 0;
    const auto formatDone = [&]
    {
        ++done;
        return ! userCancels (0.8 + 0.2 * (double) done / (double) total);
    };

    // One format: its writer, or the failure of a writer this build lacks; then its
    // share of the progress.
    const auto formatStep = [&] (bool hasWriter, const char* what, const auto& write)
    {
        if (! hasWriter)
        {
            error = juce::String (what) + " can't be written yet.";
            return false;
        }

        return write() && formatDone();
    };

    if (settings.exportSmp
        && ! formatStep (true, "", [&]
                         { return CorvaneSmpWriter::write (target.getChildFile (stem + ".SMP"), project, toSmpRegions (results), error); }))
        return false;

    if (settings.exportSfz)
    {
        const bool compact = settings.exportSfz && settings.unityGuruCompatibleSfz;

        if (! formatStep (bool (writers.sfz), "SFZ files",
                          [&]
                          { return writers.sfz (layout, stem, project, samplesFolder, results, settings, compact, error); }))
            return false;
    }

    if (settings.exportSf2
        && ! formatStep (bool (writers.sf2), "SoundFont 2 files", [&]
                         {
                             juce::StringArray said;
                             const bool written = writers.sf2 (target, stem, project, results, settings, error, said);
                             closingNotices().addArray (said);

                             if (notices != nullptr)
                                 notices->addArray (said);

                             return written; }))
        return false;

    if (settings.exportPerrowNative
        && ! formatStep (bool (writers.perrowNative), "Perrow sample maps",
                         [&]
                         { return writers.perrowNative (nativeSampleMapsFolder, stem, project, results, settings, cancelled, error); }))
        return false;

    return true;
}
