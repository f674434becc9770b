#pragma once

#include <juce_core/juce_core.h>

// Where an SFZ region's sample file is. Sample paths are always taken inside the SFZ
// file's folder: a leading "/" or "\" is dropped, and "\" works as a folder separator,
// so paths written on another system resolve here ("../" steps still work).
//
// Any thread.
namespace corvane::sfz_sample_paths
{
// Trimmed, unquoted, every "\" turned into "/", then every leading "/" removed.
juce::String trimLeadingPathSeparators (const juce::String& text);

// The base (without trailing "/") and the path joined by one "/", both after
// trimLeadingPathSeparators; either alone when the other is empty.
juce::String joinSfzPaths (const juce::String& base, const juce::String& path);

// The path taken inside the SFZ file's folder.
juce::File makeSampleCandidate (const juce::File& sfzFile, const juce::String& path);

// The sample file of a region from its sample text and the <control> default path.
// Without a default path, the sample path inside the SFZ folder, existing or not. With
// one, the first existing file of: default path + sample path (the default path is not
// added when the sample path already starts with it, ignoring case), default path + the
// sample's file name, and the sample path alone (only when it has a folder part); when
// none exists, the first of these. An empty sample text gives the SFZ folder itself,
// which is no sample file. Reads the file system, changes nothing.
juce::File resolveSampleFile (const juce::File& sfzFile, const juce::String& sampleText, const juce::String& defaultPath);
} // namespace corvane::sfz_sample_paths
