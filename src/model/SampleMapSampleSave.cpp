#include "model/SampleMapSampleSave.h"

#include "model/SampleMapFileOperations.h"
#include "model/SampleMapFolderSave.h"
#include "model/SampleMapModes.h"
#include "model/SampleMapSourceFileResolver.h"

#include <algorithm>

namespace sample_map_sample_save
{
namespace
{
bool regionReads (const SampleMapRegion& region, const juce::File& file)
{
    return sample_map_file_command_actions::filesReadByRegion (region).contains (file);
}

// The clip the region's audio was written with: its override, else its source clip,
// else the whole file (start 0).
int64_t writtenClipStart (const SampleMapRegion& region)
{
    if (region.clipPointsOverride.has_value())
        return std::max<int64_t> (0, region.clipPointsOverride->sampleStart);
    if (region.sourceClipPoints.has_value())
        return std::max<int64_t> (0, region.sourceClipPoints->sampleStart);
    return 0;
}
} // namespace

juce::String checkSaveBackToOwnFile (const juce::Array<SampleMapRegion>& regions, int index)
{
    if (! juce::isPositiveAndBelow (index, regions.size()))
        return {};

    const auto& region = regions.getReference (index);

    if (! juce::File::isAbsolutePath (region.filePath))
        return {};

    const juce::File own (region.filePath);
    const auto audio = SampleMapSourceFileResolver::getRegionSourceFile (region.source, region.filePath);

    // Writing its filePath would not change what the region plays, and the next save
    // would bake its edits into the other file's audio once more.
    if (audio != juce::File() && audio != own)
        return "Couldn't save " + own.getFileName() + " back to its file because the region's audio comes from "
               + audio.getFileName() + ".";

    for (int i = 0; i < regions.size(); ++i)
        if (i != index && regionReads (regions.getReference (i), own))
            return "Couldn't save " + own.getFileName() + " back to its file because another region of the map reads it.";

    return {};
}

juce::String checkSaveAsTarget (const juce::Array<SampleMapRegion>& regions, const SampleMapRegion& region, const juce::File& target)
{
    if (regionReads (region, target))
        return "Couldn't save the sample as " + target.getFileName() + " because that is the region's own source file.";

    for (const auto& other : regions)
        if (regionReads (other, target))
            return "Couldn't save the sample as " + target.getFileName() + " because another region of the map reads that file.";

    return {};
}

bool adoptRewrittenFile (SampleMapRegion& region, float tiltGainDb, juce::String& error)
{
    error.clear();

    if (! juce::File::isAbsolutePath (region.filePath))
    {
        error = "Couldn't find source file for " + region.name + ".";
        return false;
    }

    const juce::File file (region.filePath);
    auto info = sample_map_file_operations::readImportedSampleInfo (file, true, sample_map_file_operations::readFileMetadata, error);

    if (! info.has_value() || info->sampleData == nullptr || info->sampleData->getNumChannels() < 1)
    {
        if (error.isEmpty())
            error = "Couldn't load " + file.getFileName() + ".";
        return false;
    }

    const int64_t frames = (int64_t) info->sampleData->channels.front().size();
    const int64_t oldStart = writtenClipStart (region);

    WaveformClipPoints whole;
    whole.sampleStart = 0;
    whole.sampleEnd = std::max<int64_t> (frames, 1) - 1;
    whole.loopStart = info->clipPoints.has_value() ? info->clipPoints->loopStart : -1;
    whole.loopEnd = info->clipPoints.has_value() ? info->clipPoints->loopEnd : -1;
    whole.crossfadeLength = 0;
    whole.fadeInLength = 0;
    whole.fadeOutLength = 0;

    region.sourceClipPoints = whole;
    region.clipPointsOverride.reset();
    region.sampleData = std::move (info->sampleData);
    region.sampleRate = info->sampleRate;
    region.sourceNumChannels = info->numChannels;
    region.channelModeId = defaultChannelModeIdForChannelCount (info->numChannels);
    region.normalizeModeId = sample_map_limits::normalizeModeId.defaultValue;
    region.normalizeGainDb = 0.0f;
    // The layer's tilt stays the layer's; the region's own gain cancels it, as the file
    // already carries it.
    region.processGainDb = -tiltGainDb;

    juce::Array<int64_t> markers;
    for (const auto marker : region.pendingSplitMarkers)
        if (marker - oldStart > 0 && marker - oldStart < frames)
            markers.add (marker - oldStart);
    region.pendingSplitMarkers = markers;

    return true;
}
} // namespace sample_map_sample_save
