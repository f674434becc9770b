// The hand-off from the rendered files to the SFZ and SoundFont 2 writers, with the
// layer split: one file per layer target when it applies.

#include "export/CorvaneExporter.h"

#include "model/SampleMapFieldLimits.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

using Settings = corvane::export_settings::Settings;

namespace
{
// The fields the SFZ and SoundFont 2 records name alike, copied from one result; the
// tuning fields are named differently and set by each caller.
template <typename WriterRegion>
WriterRegion withSharedFields (const CorvaneExporter::RenderResult& r)
{
    WriterRegion region;
    region.renderedFile = r.renderedFile;
    region.layerId = r.layerId;
    region.layerName = r.layerName;
    region.lowKey = r.lowNote;
    region.highKey = r.highNote;
    region.lowVelocity = r.lowVelocity;
    region.highVelocity = r.highVelocity;
    region.rootKey = r.rootNote;
    region.volume = r.volume;
    region.pan = r.pan;
    region.loopStart = r.loopStart;
    region.loopEnd = r.loopEnd;
    return region;
}
} // namespace

juce::Array<CorvaneSfzWriter::RenderedRegion> CorvaneExporter::makeSfzWriterRegions (const juce::Array<RenderResult>& results)
{
    juce::Array<CorvaneSfzWriter::RenderedRegion> regions;
    regions.ensureStorageAllocated (results.size());

    for (const auto& r : results)
    {
        auto region = withSharedFields<CorvaneSfzWriter::RenderedRegion> (r);
        region.transpose = r.tune;
        region.tune = r.fineTune;
        region.sourceSfzFile = r.sourceSfzFile;
        region.sourceRegionIndex = r.sourceRegionIndex;
        regions.add (region);
    }

    return regions;
}

juce::Array<CorvaneSf2Writer::RenderedRegion> CorvaneExporter::makeSf2WriterRegions (const juce::Array<RenderResult>& results)
{
    juce::Array<CorvaneSf2Writer::RenderedRegion> regions;
    regions.ensureStorageAllocated (results.size());

    for (const auto& r : results)
    {
        auto region = withSharedFields<CorvaneSf2Writer::RenderedRegion> (r);
        region.name = r.name;
        region.regionName = r.regionName;
        region.tune = r.tune;
        region.fineTune = r.fineTune;
        region.audio = r.audio;
        regions.add (region);
    }

    return regions;
}

int CorvaneExporter::sfzRegionVolume (int regionVolumeDb, int instrumentVolumeDb) noexcept
{
    return regionVolumeDb + sample_map_limits::instrumentVolumeDb.clamp (instrumentVolumeDb);
}

namespace
{
// The results of each layer, in their order: one pass over the results, however many
// layers there are.
std::unordered_map<int, juce::Array<CorvaneExporter::RenderResult>> resultsByLayer (const juce::Array<CorvaneExporter::RenderResult>& results)
{
    std::unordered_map<int, juce::Array<CorvaneExporter::RenderResult>> layers;

    for (const auto& r : results)
        layers[r.layerId].add (r);

    return layers;
}
} // namespace

bool CorvaneExporter::exportSfzFiles (const SfzOutputLayout& layout,
                                      const juce::String& stem,
                                      const CorvaneProjectDocument::Data& project,
                                      const juce::File& samplesFolder,
                                      const juce::Array<RenderResult>& results,
                                      const Settings& settings,
                                      bool compact,
                                      juce::String& error)
{
    // The instrument volume travels in every region (see sfzRegionVolume).
    auto sfzProject = project;
    sfzProject.sampleMap.instrumentVolumeDb = 0;
    const int instrumentVolumeDb = project.sampleMap.instrumentVolumeDb;
    std::unordered_set<int> noteOffLayers;

    for (const auto& layer : project.sampleMap.layers)
        if (layer.noteOffTrigger)
            noteOffLayers.insert (layer.id);

    const auto write = [&] (const juce::File& file, const juce::Array<RenderResult>& regionResults)
    {
        auto regions = makeSfzWriterRegions (regionResults);

        for (auto& region : regions)
        {
            region.volume = sfzRegionVolume (region.volume, instrumentVolumeDb);
            // A region the note-off starts gets no note-off of its own to leave a loop:
            // it plays through once (describeReleaseLoopsLeftOut tells the user).
            region.playsOnce = noteOffLayers.count (region.layerId) != 0;
        }

        return CorvaneSfzWriter::write (file, sfzProject, samplesFolder, regions, compact, error);
    };

    const auto targets = buildSeparateLayerTargets (stem, results, settings);

    if (targets.isEmpty())
        return write (layout.sfzFile, results);

    auto byLayer = resultsByLayer (results);

    for (const auto& target : targets)
    {
        const auto& layer = byLayer[target.layerId];

        if (layer.isEmpty())
            continue;

        if (! write (getLayerSfzFile (layout, settings, target.fileStem), layer))
            return false;
    }

    return true;
}

bool CorvaneExporter::exportSf2Files (const juce::File& target,
                                      const juce::String& stem,
                                      const CorvaneProjectDocument::Data& project,
                                      const juce::Array<RenderResult>& results,
                                      const Settings& settings,
                                      juce::String& error,
                                      juce::StringArray& notices)
{
    const auto& map = project.sampleMap;
    const float velocityDb = map.soundFontVelocityResponse ? CorvaneSf2Writer::soundFontDefaultVelocityDb : map.velocitySensitivityDb;
    std::vector<CorvaneSf2Writer::LevelNotKept> levelsNotKept;

    const auto write = [&] (const juce::File& file, const juce::String& name, const juce::Array<RenderResult>& regionResults)
    {
        return CorvaneSf2Writer::write (file, name, project.projectName, map.envelope, map.instrumentVolumeDb, velocityDb,
                                        map.drumsPercussionMode, makeSf2WriterRegions (regionResults), error, &levelsNotKept);
    };

    // One sentence for all the banks of the export, once they are written.
    const auto finished = [&]
    {
        if (! levelsNotKept.empty())
            notices.add (describeSf2LevelsNotKept (levelsNotKept));

        return true;
    };

    // SoundFont 2 has no note-off trigger: a note-off layer would sound at note-on, so
    // the banks leave such layers out (the export's closing message names them). The
    // layer split still names the files after every layer, as the SFZ files are named.
    const auto targets = buildSeparateLayerTargets (stem, results, settings);
    const auto playable = withoutNoteOffLayers (project, results);

    if (targets.isEmpty())
        return playable.isEmpty() || (write (target.getChildFile (stem + ".sf2"), stem, playable) && finished());

    auto byLayer = resultsByLayer (playable);

    for (const auto& layerTarget : targets)
    {
        const auto& layer = byLayer[layerTarget.layerId];

        if (layer.isEmpty())
            continue;

        if (! write (target.getChildFile (layerTarget.fileStem + ".sf2"), layerTarget.fileStem, layer))
            return false;
    }

    return finished();
}

juce::String CorvaneExporter::describeSf2LevelsNotKept (const std::vector<CorvaneSf2Writer::LevelNotKept>& levels)
{
    if (levels.empty())
        return {};

    const auto decibels = [] (double db)
    { return juce::String (db, 1).replace (".0", "") + " dB"; };

    if (levels.size() == 1)
        return "The SF2 file plays the region " + levels.front().name.quoted() + " " + decibels (levels.front().decibels)
               + " quieter than the map: its sample has no room below full scale for the whole of its volume.";

    // Each name once, in the order of its first region: regions that share a name (an
    // imported bank's regions are named after the sample they play) are one entry with
    // their count and the range of their losses.
    struct Named
    {
        juce::String name;
        int regions = 0;
        double least = 0.0, most = 0.0;
    };
    std::vector<Named> entries;
    std::unordered_map<juce::String, size_t> entryOf;

    for (const auto& level : levels)
    {
        const auto [found, isNew] = entryOf.emplace (level.name, entries.size());

        if (isNew)
            entries.push_back ({ level.name, 0, level.decibels, level.decibels });

        auto& entry = entries[found->second];
        ++entry.regions;
        entry.least = std::min (entry.least, level.decibels);
        entry.most = std::max (entry.most, level.decibels);
    }

    constexpr size_t namesShown = 5;
    juce::StringArray named;
    size_t regionsNamed = 0;

    for (size_t i = 0; i < std::min (namesShown, entries.size()); ++i)
    {
        const auto& entry = entries[i];
        auto text = entry.name.quoted();

        if (entry.regions > 1)
            text << " (" << entry.regions << " regions)";

        const auto least = decibels (entry.least), most = decibels (entry.most);
        text << " by " << (least == most ? most : least.upToFirstOccurrenceOf (" ", false, false) + " to " + most);
        named.add (text);
        regionsNamed += (size_t) entry.regions;
    }

    auto text = "The SF2 file plays " + juce::String ((int) levels.size())
                + " regions quieter than the map, their samples having no room below full scale for the whole of their volume: "
                + named.joinIntoString (", ");

    if (levels.size() > regionsNamed)
        text << " and " << (int) (levels.size() - regionsNamed) << " more";

    return text + ".";
}

juce::Array<CorvanePerrowNativeExporter::RenderedRegion> CorvaneExporter::buildNativeRenderedRegions (const juce::Array<RenderResult>& results)
{
    juce::Array<CorvanePerrowNativeExporter::RenderedRegion> regions;
    regions.ensureStorageAllocated (results.size());

    for (const auto& r : results)
    {
        CorvanePerrowNativeExporter::RenderedRegion region;
        region.renderedFile = r.renderedFile;
        region.name = r.name;
        region.layerId = r.layerId;
        region.layerName = r.layerName;
        region.lowKey = r.lowNote;
        region.highKey = r.highNote;
        region.lowVelocity = r.lowVelocity;
        region.highVelocity = r.highVelocity;
        region.rootKey = r.rootNote;
        region.tuneCents = 100 * r.tune + r.fineTune;
        region.sampleRate = r.sampleRate;
        region.loopStart = r.loopStart;
        region.loopEnd = r.loopEnd;
        regions.add (region);
    }

    return regions;
}

bool CorvaneExporter::exportPerrowNativeFiles (const juce::File& sampleMapsFolder,
                                               const juce::String& stem,
                                               const CorvaneProjectDocument::Data& project,
                                               const juce::Array<RenderResult>& results,
                                               const Settings& settings,
                                               bool* cancelled,
                                               juce::String& error)
{
    // The native map has no note-off flag: note-off layers are left out (the export's
    // closing message names them).
    const auto playable = withoutNoteOffLayers (project, results);

    if (playable.isEmpty())
        return true;

    return CorvanePerrowNativeExporter::exportToDirectory (sampleMapsFolder, stem, project, buildNativeRenderedRegions (playable), settings, {},
                                                           cancelled, error);
}
