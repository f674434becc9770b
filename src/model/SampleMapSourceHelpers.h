#pragma once

#include "model/SampleMapSourceDescriptor.h"

#include <juce_core/juce_core.h>

#include <string>

// Functions over source descriptors and their parent chains. Any thread; a
// descriptor is not changed while these read it.
namespace sample_map_source_helpers
{
// Parent chains are followed at most this many levels deep. Real chains are a few
// levels (a synthesis of a slice of a file); the bound only keeps a damaged chain,
// or one that loops back on itself, from hanging the walk or exhausting the stack.
inline constexpr int maxParentChainDepth = 64;

// A text that identifies the descriptor with its whole chain: 23 fields separated by
// "|" (kind, source file, source id, cache file, display name, render-clip flag, the
// seven render clip points, channel mode, gain with six decimals, crossfade curve,
// hi-cut start, mode and curve, recipe root, low and high velocity, semitone offset),
// then, when there is a parent, "|parent{" + the parent's key + "}". Texts are not
// escaped. Equal fields along equal chains give equal keys. Parents deeper than
// maxParentChainDepth levels below the descriptor are left out of the key.
juce::String makeDescriptorKey (const SampleMapSourceDescriptor& descriptor);

// The same key's UTF-8 bytes, appended to `key` (for callers that make a key for each
// of many regions and need a string for few of them).
void appendDescriptorKey (std::string& key, const SampleMapSourceDescriptor& descriptor);

// The file a descriptor's or a region's path names: a relative path is taken from the
// working folder, as juce::File would, without its debug assertion about relative paths.
juce::File fileForPath (const juce::String& path);

// The file a chain of slices (kind 2) and syntheses (kind 5) was made from: follows
// the parents while the kind is 2 or 5, and returns the sourceFilePath of the
// descriptor reached, or the empty file when that path is empty. A chain still
// passing through slices or syntheses after maxParentChainDepth steps is damaged and
// also gives the empty file.
juce::File getPrimarySourceFile (const SampleMapSourceDescriptor& descriptor);

// True when the synthesis recipe leaves the parent's audio unchanged, so that the
// parent's file can be read directly: no render clip, the channel mode under which a
// file of channelCount channels is used as it is, a render gain of exactly 0 dB and
// the default crossfade settings (2, 20000, 1, -70).
bool canReuseDirectFileAsAdvancedSynthesisSource (const SampleMapSourceDescriptor& descriptor, int channelCount);
} // namespace sample_map_source_helpers
