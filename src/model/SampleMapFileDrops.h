#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Files dropped on the sample map. Message thread.
namespace sample_map_file_command_actions
{
using FileFilter = std::function<bool (const juce::File&)>;
using FilesHandler = std::function<void (const juce::Array<juce::File>&)>;

// Makes a file of each dropped path, in drop order, keeps those `accept` takes (the
// editor passes sample_map_file_operations::isSupportedAudioFile) and, when any are
// kept, hands them to onFiles once. Paths that are empty or not absolute are ignored
// like any other rejected path; a drop in which nothing passes does nothing. An empty
// `accept` takes every absolute path.
void handleFilesDropped (const juce::StringArray& paths, const FileFilter& accept, const FilesHandler& onFiles);
} // namespace sample_map_file_command_actions
