#pragma once

#include <juce_core/juce_core.h>

// Folder-level clean-up inside one of the program's cache roots, under the same rules
// as the imported-audio cache's maintenance: the root is resolved and opened once and
// refused when it is a link or belongs to another user; everything below it is reached
// from it without following a link (a link is removed, never what it points to).
// Implemented beside the imported-audio cache, whose walk it shares. Message thread or
// a job's worker thread.
namespace corvane::cache_folders
{
// The names of the folders directly inside `root` (links and files left out), sorted;
// empty when the root is missing or refused.
juce::StringArray listChildFolders (const juce::File& root);

// Removes the folder `name` directly inside `root` with everything in it. False when
// the root is refused, the name is not a plain child folder, or anything stayed.
bool removeChildFolder (const juce::File& root, const juce::String& name);
} // namespace corvane::cache_folders
