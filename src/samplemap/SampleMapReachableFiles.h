#pragma once

#include <juce_core/juce_core.h>

class SampleMapDocument;

// The files the user can bring back into the map without opening anything: those that
// the regions of the undo and redo histories, a pending instrument step and the region
// clipboard play or were made from. Every clean-up of the caches keeps them, and Save
// Samples keeps an earlier version of each one it rewrites. Message thread.
namespace sample_map_reachable_files
{
// Every absolute such file (a region's file and, through every parent, its sources and
// cached sources), each distinct path once.
juce::Array<juce::File> outsideTheMap (const SampleMapDocument& document);
} // namespace sample_map_reachable_files
