#pragma once

#include "model/SampleMapRegionList.h"

#include <juce_core/juce_core.h>

#include <map>
#include <set>

// The rules around writing a region's sample to a file that the map may itself read:
// which writes are refused (so that no region ends up playing frames another save
// moved), and how a region takes over its own file after writing its edited audio
// back into it (so that a second save writes the same bytes again).
//
// Any thread; the functions touch only their arguments and, for adoptRewrittenFile,
// the region's file.
namespace sample_map_sample_save
{
// The refusal of writing regions[index] back to its own filePath, or empty when the
// write may go ahead (or when the save itself is to report the problem: an index out
// of range, a missing source). Refused when the region's audio is read from another
// file than its filePath (a cache or a parent source), or when any other region of
// `regions` reads that file.
juce::String checkSaveBackToOwnFile (const SampleMapRegionList& regions, int index);

// The refusal of writing `region` to `target` with "Save sample as...", or empty when
// the write may go ahead: refused when `target` is a file the region reads, or a file
// any region of `regions` reads.
juce::String checkSaveAsTarget (const SampleMapRegionList& regions, const SampleMapRegion& region, const juce::File& target);

// After the region's edited audio was written over its own file: the region reads that
// file as it now is. Its clip becomes the whole file with the file's loop (already
// rebased by the write), crossfade and fades 0, the channel mode the one that uses the
// file unchanged, normalising off and its gain so that with `tiltGainDb` (the gain its
// layer's tilt adds on save and in playback, in dB) nothing is added again; the audio,
// rate and channel count are those of the file, pending split markers move with the
// clip start. So the region sounds as before and saving again writes the same bytes.
// False, with the region unchanged and one sentence in `error`, when the file can't be
// read back.
bool adoptRewrittenFile (SampleMapRegion& region, float tiltGainDb, juce::String& error);

// Keeping a file's earlier bytes for the regions that still play them: before a file
// is rewritten in place, the regions of the undo history (and the clipboard) that read
// it are pointed at a copy of the file as it was, so they play what they played before
// and a later save never bakes their edits into audio that already carries them.

// The key by which a file stands in `addFilesRead`'s set and in KeptVersions: its path
// with every link resolved, so a file reached through a link or another spelling of
// its folder is the same file.
juce::String fileKey (const juce::File& file);

// Adds the key (fileKey) of every file the regions read (filesReadByRegion) to `paths`.
void addFilesRead (const SampleMapRegionList& regions, std::set<juce::String>& paths);

// Copies the bytes of `file` into `folder` under the file's name, numbered when that
// name is taken there, and returns the copy. An empty file, with nothing left in
// `folder` and one sentence in `error`, when the copy can't be made whole. The folder
// is the application's cache, never the user's.
juce::File keepEarlierVersion (const juce::File& file, const juce::File& folder, juce::String& error);

// Files rewritten in place, by their key (fileKey), each with the copy of its earlier bytes.
using KeptVersions = std::map<juce::String, juce::File>;

// Every path of `region` that names a rewritten file (its filePath and, along its
// source and the source's parents, each source file and cache file) names the file's
// copy afterwards. A descriptor that changes is copied first: the chain is shared with
// other copies of the region, which keep theirs. True when anything changed.
bool pointAtKeptVersions (SampleMapRegion& region, const KeptVersions& kept);
} // namespace sample_map_sample_save
