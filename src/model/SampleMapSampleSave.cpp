/*
 * Guards in-place rewrites of sample files that regions of a map read, and repairs the regions
 * afterwards. The two checks answer with a sentence to show, or an empty string to go ahead, and
 * belong before the write. adoptRewrittenFile belongs after it, because it reads the new file from
 * disk. For regions that must go on playing the old audio, keepEarlierVersion has to copy the file
 * before the write; pointAtKeptVersions then redirects their paths through a map keyed by fileKey,
 * the same key addFilesRead collects.
 */
#include "model/SampleMapSampleSave.h"
#include "model/SampleMapRegionList.h"

#include "model/FileIdentity.h"
#include "model/SampleMapFileOperations.h"
#include "model/SampleMapFolderSave.h"
#include "model/SampleMapModes.h"
#include "model/SampleMapSourceFileResolver.h"
#include "model/SampleMapSourceHelpers.h"

#include <algorithm>

namespace sample_map_sample_save
{
namespace
{
bool regionReads (const SampleMapRegion& region, const juce::File& file)
{
    return sample_map_file_command_actions::filesReadByRegion (region).contains (file);
}

// Points a path text that names a rewritten file at the file's copy; true when it did.
bool pointPathAt (juce::String& path, const KeptVersions& kept)
{
    // Relative or empty paths are left alone, since a juce::File needs an absolute path to form a
    // key from.
    if (! juce::File::isAbsolutePath (path))
        return false;

    const auto found = kept.find (fileKey (juce::File (path)));

    if (found == kept.end())
        return false;

    path = found->second.getFullPathName();
    return true;
}

bool namesKept (const juce::String& path, const KeptVersions& kept)
{
    return juce::File::isAbsolutePath (path) && kept.count (fileKey (juce::File (path))) != 0;
}

// Whether the descriptor or one below it names a rewritten file.
bool chainNamesKept (const SampleMapSourceDescriptor* descriptor, const KeptVersions& kept)
{
    // The depth limit ends the walk even if the parent chain is overlong or loops back on itself.
    for (int depth = 0; descriptor != nullptr && depth <= sample_map_source_helpers::maxParentChainDepth; ++depth)
    {
        if (namesKept (descriptor->sourceFilePath, kept) || namesKept (descriptor->cacheFilePath, kept))
            return true;

        descriptor = descriptor->parent.get();
    }

    return false;
}

// The clip the region's audio was written with: its override, else its source clip,
// else the whole file (start 0).
int64_t writtenClipStart (const SampleMapRegion& region)
{
    // An override wins even when its start is 0. A negative start counts as 0, so the marker shift
    // in adoptRewrittenFile can't go the wrong way.
    if (region.clipPointsOverride.has_value())
        return std::max<int64_t> (0, region.clipPointsOverride->sampleStart);
    if (region.sourceClipPoints.has_value())
        return std::max<int64_t> (0, region.sourceClipPoints->sampleStart);
    return 0;
}
} // namespace

juce::String checkSaveBackToOwnFile (const SampleMapRegionList& regions, int index)
{
    if (! juce::isPositiveAndBelow (index, regions.size()))
        return {};

    const auto& region = regions.getReference (index);

    if (! juce::File::isAbsolutePath (region.filePath))
        return {};

    const juce::File own (region.filePath);
    // This may be a cache or a parent's file rather than filePath. An empty result passes the
    // check below, leaving a missing source for the save to report.
    const auto audio = SampleMapSourceFileResolver::getRegionSourceFile (region.source, region.filePath);

    // Writing its filePath would not change what the region plays, and the next save
    // would bake its edits into the other file's audio once more.
    if (audio != juce::File() && audio != own)
        return "Couldn't save " + own.getFileName() + " back to its file because the region's audio comes from "
               + audio.getFileName() + ".";

    // The region itself is skipped, as it naturally reads its own file; a single other reader is
    // enough to refuse.
    for (int i = 0; i < regions.size(); ++i)
        if (i != index && regionReads (regions.getReference (i), own))
            return "Couldn't save " + own.getFileName() + " back to its file because another region of the map reads it.";

    return {};
}

juce::String checkSaveAsTarget (const SampleMapRegionList& regions, const SampleMapRegion& region, const juce::File& target)
{
    // Tested before the list, so that when the region is itself in the list, its own source gets
    // this message and not the one about another region.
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

    // Every way to fail lies above the first assignment to region, which is what keeps it
    // unchanged on failure.
    if (! info.has_value() || info->sampleData == nullptr || info->sampleData->getNumChannels() < 1)
    {
        // A message already set by the reader is more specific, so the general one fills in only
        // when there is none.
        if (error.isEmpty())
            error = "Couldn't load " + file.getFileName() + ".";
        return false;
    }

    // Both values are taken before the region and info are altered: the sample data is moved out
    // below, and the old clip start is lost once the clip points are replaced.
    const int64_t frames = info->sampleData->getNumFrames();
    const int64_t oldStart = writtenClipStart (region);

    WaveformClipPoints whole;
    whole.sampleStart = 0;
    // The end is the last frame, inclusive: 1000 frames give 999. A file without frames gives 0
    // rather than -1.
    whole.sampleEnd = std::max<int64_t> (frames, 1) - 1;
    // -1 stands for no loop, used when the file carries no clip points of its own.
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

    // Markers are rebased to the new first frame, and those on or outside its edges are dropped.
    // With an old start of 1000 and 5000 frames now, 1500 becomes 500, while 1000 (now 0) and 6000
    // (now 5000) go.
    juce::Array<int64_t> markers;
    for (const auto marker : region.pendingSplitMarkers)
        if (marker - oldStart > 0 && marker - oldStart < frames)
            markers.add (marker - oldStart);
    region.pendingSplitMarkers = markers;

    return true;
}

juce::String fileKey (const juce::File& file)
{
    return juce::String (file_identity::canonicalPath (file));
}

void addFilesRead (const SampleMapRegionList& regions, std::set<juce::String>& paths)
{
    // The set merges files shared by several regions, and paths already in it stay, so calls for
    // several lists can add up.
    for (const auto& region : regions)
        for (const auto& file : sample_map_file_command_actions::filesReadByRegion (region))
            paths.insert (fileKey (file));
}

juce::File keepEarlierVersion (const juce::File& file, const juce::File& folder, juce::String& error)
{
    error.clear();
    const auto failed = "Couldn't keep the current audio of " + file.getFileName() + " for undo, so it wasn't saved.";

    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
    {
        error = failed;
        return {};
    }

    const auto copy = folder.getNonexistentChildFile (file.getFileNameWithoutExtension(), file.getFileExtension(), true);
    // Taken before copying, so that a short copy, or a file that changes length meanwhile, shows
    // up as a mismatch.
    const auto expectedSize = file.getSize();
    bool whole = false;

    {
        // The streams live in their own block so that both are closed before the copy's size is
        // read or the copy is deleted.
        juce::FileInputStream in (file);
        juce::FileOutputStream out (copy);

        // A file freshly made in the cache: written whole and checked, no sync needed.
        if (in.openedOk() && out.openedOk())
        {
            const auto written = out.writeFromInputStream (in, -1);
            out.flush();
            whole = out.getStatus().wasOk() && written == expectedSize;
        }
    }

    if (! whole || copy.getSize() != expectedSize)
    {
        // Removes a partial copy so that it can't be mistaken for the earlier audio.
        copy.deleteFile();
        error = failed;
        return {};
    }

    return copy;
}

bool pointAtKeptVersions (SampleMapRegion& region, const KeptVersions& kept)
{
    if (kept.empty())
        return false;

    bool changed = pointPathAt (region.filePath, kept);

    // Only descriptors on the way to a change are copied; the rest stay shared.
    SampleMapSourceDescriptor* descriptor = chainNamesKept (&region.source, kept) ? &region.source : nullptr;

    for (int depth = 0; descriptor != nullptr && depth <= sample_map_source_helpers::maxParentChainDepth; ++depth)
    {
        // The single | matters: with || after a first change, the next path would not be
        // rewritten.
        changed = pointPathAt (descriptor->sourceFilePath, kept) | changed;
        changed = pointPathAt (descriptor->cacheFilePath, kept) | changed;

        // Stops as soon as nothing further down names a rewritten file, which leaves the remaining
        // parents shared.
        if (! chainNamesKept (descriptor->parent.get(), kept))
            break;

        // The parent is replaced by a private copy before the next pass edits it. With a change
        // only in the grandparent, both parent and grandparent are copied, because the parent must
        // hold the new pointer.
        descriptor->parent = std::make_shared<SampleMapSourceDescriptor> (*descriptor->parent);
        descriptor = descriptor->parent.get();
    }

    return changed;
}
} // namespace sample_map_sample_save
