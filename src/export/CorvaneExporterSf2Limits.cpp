// The SoundFont 2 limits of an export, checked from the plan before anything is
// rendered: a map too large for one bank fails at once, not after its audio is made.

#include "export/CorvaneExporter.h"

#include "model/WaveformChannelProcessing.h"
#include "model/files/SampleFileReader.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

using Settings = corvane::export_settings::Settings;

namespace
{
// What the header of one source file says; `readable` false when it can't be opened.
struct SourceHeader
{
    bool readable = false;
    int numChannels = 0;
    int64_t frames = 0;
    double sampleRate = 0.0;
};

SourceHeader readHeader (const juce::File& file)
{
    SourceHeader header;
    const auto opened = sample_file_reader::open (file, true);

    if (opened.reader == nullptr)
        return header;

    header.readable = true;
    header.numChannels = (int) opened.reader->numChannels;
    header.frames = std::max ((juce::int64) 0, opened.reader->lengthInSamples);
    header.sampleRate = opened.reader->sampleRate;
    return header;
}

// What the renderer will make of one region, from its source's header: the channels
// its channel mode keeps, the frames of its clip range at the output rate, and whether
// its clip points carry a loop. Without clip points of its own the whole file counts,
// as the render takes it unless the file's own metadata cuts it shorter.
CorvaneSf2Writer::PlannedRegion planRegion (const CorvaneExporter::ExportRegion& region, const SourceHeader& header, const Settings& settings)
{
    CorvaneSf2Writer::PlannedRegion planned;
    planned.layerId = region.layerId;
    planned.lowKey = region.lowNote;
    planned.highKey = region.highNote;
    planned.lowVelocity = region.lowVelocity;
    planned.highVelocity = region.highVelocity;
    planned.rootKey = region.rootNote;
    planned.tune = region.tune;
    planned.fineTune = region.fineTune;
    planned.volume = region.volume;
    planned.pan = region.pan;
    planned.numChannels = header.numChannels >= 2 && region.channelModeId == (int) WaveformChannelMode::stereo ? 2 : 1;

    int64_t frames = header.frames;

    if (region.hasClipPoints && frames > 0)
    {
        const auto start = std::clamp (region.clipPoints.sampleStart, (int64_t) 0, frames - 1);
        const auto end = region.clipPoints.sampleEnd > start ? std::min (region.clipPoints.sampleEnd, frames - 1) : frames - 1;
        frames = end - start + 1;
        planned.looped = region.clipPoints.loopStart >= 0 && region.clipPoints.loopEnd >= region.clipPoints.loopStart;
    }

    const double outputRate = settings.sampleRate >= 1 ? (double) settings.sampleRate : header.sampleRate;

    if (header.sampleRate > 0.0 && outputRate != header.sampleRate)
        frames = (int64_t) std::llround ((double) frames * outputRate / header.sampleRate);

    planned.frames = frames;
    return planned;
}
} // namespace

juce::String CorvaneExporter::findSf2LimitRefusal (const juce::String& stem,
                                                   const CorvaneProjectDocument::Data& project,
                                                   const juce::Array<ExportRegion>& regions,
                                                   const Settings& settings)
{
    if (! settings.exportSf2)
        return {};

    // Each source's header is read once, however many regions play it.
    std::unordered_map<std::string, SourceHeader> headers;
    std::unordered_map<int, std::vector<CorvaneSf2Writer::PlannedRegion>> plannedByLayer;
    std::vector<CorvaneSf2Writer::PlannedRegion> planned;
    planned.reserve ((size_t) regions.size());
    juce::Array<corvane::layer_split_export::LayerSource> sources;
    std::unordered_set<int> layerIds;

    // Regions that render the same audio share one rendered file, whose samples a bank
    // holds once: in the whole bank for the first of them, in a layer's bank for the
    // first of them in that layer. A region above 0 dB plays its own raised copy of
    // them, one for each gain.
    const auto owners = CorvaneSampleRenderer::sharedRenderOwners (regions);
    std::vector<int64_t> plannedOwners;
    plannedOwners.reserve ((size_t) regions.size());
    std::unordered_map<int64_t, int> plannedOfOwner;

    for (int i = 0; i < regions.size(); ++i)
    {
        const auto& region = regions.getReference (i);
        const auto key = region.sourceFile.getFullPathName().toStdString();
        auto found = headers.find (key);

        if (found == headers.end())
            found = headers.emplace (key, readHeader (region.sourceFile)).first;

        // A source that can't be read fails the render with its own sentence.
        if (! found->second.readable)
            continue;

        const auto owner = (int64_t) owners[(size_t) i] * 256 + std::clamp (region.volume, 0, 255);
        const auto [first, isFirst] = plannedOfOwner.try_emplace (owner, (int) planned.size());
        planned.push_back (planRegion (region, found->second, settings));
        planned.back().audioOf = isFirst ? -1 : first->second;
        plannedOwners.push_back (owner);

        if (layerIds.insert (region.layerId).second)
            sources.add ({ region.layerId, region.layerName });
    }

    const auto targets = buildSeparateLayerTargets (stem, sources, settings);
    const int instrumentVolumeDb = project.sampleMap.instrumentVolumeDb;

    if (targets.isEmpty())
        return CorvaneSf2Writer::describeLimit (CorvaneSf2Writer::findPlannedLimit (instrumentVolumeDb, planned));

    std::unordered_map<int, std::unordered_map<int64_t, int>> firstOfOwnerInLayer;

    for (size_t k = 0; k < planned.size(); ++k)
    {
        auto p = planned[k];
        auto& layer = plannedByLayer[p.layerId];
        const auto [first, isFirst] = firstOfOwnerInLayer[p.layerId].try_emplace (plannedOwners[k], (int) layer.size());
        p.audioOf = isFirst ? -1 : first->second;
        layer.push_back (p);
    }

    for (const auto& target : targets)
        if (const auto limit = CorvaneSf2Writer::findPlannedLimit (instrumentVolumeDb, plannedByLayer[target.layerId]);
            limit != CorvaneSf2Writer::Limit::none)
            return CorvaneSf2Writer::describeLimit (limit, target.displayName);

    return {};
}
