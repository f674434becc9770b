#pragma once

#include <juce_core/juce_core.h>

// Making a folder that other threads or processes may be making at the same moment.
//
// juce::File::createDirectory reports a failure when another thread makes the folder
// (or one of its parents) between its look and its own attempt, and then leaves the
// folders below that one unmade. Here every level is judged by what stands there after
// the attempt, not by the attempt's result: a folder that someone else has just made
// is a success.
//
// Any thread; no state.
namespace folder_creation
{
// `folder` with its missing parents made; true when every one of them is a folder
// afterwards (a link to a folder counts as one). False for an empty path and when
// something that isn't a folder stands in the way.
bool ensureFolder (const juce::File& folder);
} // namespace folder_creation
