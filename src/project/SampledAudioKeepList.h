#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <set>

// The one list of the sampled-audio cache's run folders that every clean-up keeps: those
// that anything the user can reach names. The owner gathers, on the message thread,
// what the program holds (the map, both histories, a pending step, the clipboard, the
// run in progress) and which project files it knows (the recent ones and the open
// one); `decide` then reads those projects and every project a run folder records as
// saved with it, path by path without building them (ProjectRunFolderScan.h), on a
// worker. A run is kept when something held names it, when a project read names it,
// or when a project that names or may name it can't be read now (its drive is not
// mounted, it is not a regular file, it is past the bound); a run that records no
// project at all (made before runs kept records) is kept while any recent project
// can't be read. Only run folders present when the list was gathered can go: a run
// started later is never among them.
namespace corvane::sampled_audio_cache
{
struct KeepListInputs
{
    // Run folders in the root when the list was gathered (listRunFolders).
    std::set<juce::String> present;
    // Runs that what the program holds names (addRunsNamedByPath), and the run in
    // progress.
    std::set<juce::String> held;
    // Project files to read: the recent projects and the open project's file.
    juce::Array<juce::File> projects;
};

struct KeepListDecision
{
    std::set<juce::String> kept;
    // Run folders that nothing names: what a clean-up removes.
    std::set<juce::String> going;
    // Projects of the inputs that couldn't be read now.
    juce::Array<juce::File> unreadableProjects;
};

// Reads the projects and the run folders' records. Any thread; the clean-ups call it
// on a worker. `shouldStop` (may be empty) is asked between reads; a stopped decision
// keeps every run.
KeepListDecision decideKeepList (const KeepListInputs& inputs, const std::function<bool()>& shouldStop = {});
} // namespace corvane::sampled_audio_cache
