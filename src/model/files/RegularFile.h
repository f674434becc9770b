#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{
// True when the path names a regular file (after following symbolic links). A FIFO,
// a device, a socket or a folder is not one: opening it for reading can block
// forever or never end, so every reader of user files asks this first.
//
// The check and the later open are two steps; a file swapped in between is accepted
// as the small race it is. Any thread.
bool isRegularFile (const juce::File& file);
} // namespace corvane
