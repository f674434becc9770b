#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <set>

// Which of the sampled-audio cache's run folders a saved project names, read from the
// project file's bytes alone: the project is never built, so a file of any size the
// reader would take, or one past its limits, or in an older layout, is read at the
// cost of streaming its bytes once. A run folder's name (32 hexadecimal digits) is
// random, so any path component of the file that equals it names that run, whether
// the path is absolute, relative, spelled through a link or escaped as character
// references. Files in UTF-16 are read by their code units.
//
// Memory is bounded by one chunk; the bytes read by maximumBytes. Any thread (the
// clean-ups read on a worker, never on the message thread).
namespace corvane::sampled_audio_cache
{
struct ProjectScan
{
    enum class Outcome
    {
        // Read to its end: `runs` holds what it names.
        read,
        // No file at the path while its folder is there: nothing of it is left to keep.
        gone,
        // Not readable now (its folder or drive is missing, it is not a regular file,
        // it is larger than the bound, a read failed, or the scan was stopped): what it
        // may name is kept.
        unreadable
    };

    Outcome outcome = Outcome::unreadable;
    std::set<juce::String> runs;
};

// The bound on the bytes one scan reads: far beyond any project the reader opens.
inline constexpr juce::int64 maximumScannedProjectBytes = (juce::int64) 4 * 1024 * 1024 * 1024;

// The names among `runNames` (lower case) that the file at `project` names.
// `shouldStop` is asked between chunks; a stopped scan is unreadable.
ProjectScan scanProjectForRuns (const juce::File& project, const std::set<juce::String>& runNames,
                                juce::int64 maximumBytes = maximumScannedProjectBytes,
                                const std::function<bool()>& shouldStop = {});

// The same rule for a path the program holds: adds each of `runNames` that is a
// component of `path` to `named`.
void addRunsNamedByPath (const juce::String& path, const std::set<juce::String>& runNames, std::set<juce::String>& named);
} // namespace corvane::sampled_audio_cache
