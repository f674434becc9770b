#pragma once

#include "project/SampledAudioKeepList.h"

#include <juce_core/juce_core.h>

#include <functional>

// The clean-ups of the sampled-audio cache on the main component's behalf: Clear Cache,
// the maintenance around a Creator run and after a change of the cache size all ask
// this one keep list (corvane::sampled_audio_cache::decideKeepList). What the window
// holds is gathered on the message thread; the project files are read on a worker of
// their own, so the window never waits for a large or slow project; the removal runs
// back on the message thread and spares what the window holds by then.
//
// Message thread.
class SampledAudioCleanup
{
public:
    // What the window holds now: the files the map, both histories, a pending step and
    // the clipboard name, the run in progress (empty when none) and the project files
    // it knows (recent ones and the open one).
    struct Held
    {
        juce::Array<juce::File> files;
        juce::File runInProgress;
        juce::Array<juce::File> projects;
    };
    using Gather = std::function<Held()>;
    using Decided = std::function<void (const corvane::sampled_audio_cache::KeepListDecision&)>;

    explicit SampledAudioCleanup (Gather gatherHeld);
    ~SampledAudioCleanup();

    // Gathers the inputs now, reads the projects on a worker and hands the list to
    // `decided` on the message thread, unless this is gone by then. Removes nothing.
    void decide (Decided decided);

    // Removes the run folders that `decision` lets go and that nothing the window holds
    // names now. Returns how many went.
    int removeGoing (const corvane::sampled_audio_cache::KeepListDecision& decision);

    // decide, then removeGoing; `done` (may be empty) gets how many went.
    void removeUnused (std::function<void (int removed)> done = {});

    // Decisions started whose `decided` has not run yet.
    int getNumDeciding() const noexcept { return deciding; }

private:
    corvane::sampled_audio_cache::KeepListInputs gatherInputs() const;
    std::set<juce::String> runsHeld (const Held& held, const std::set<juce::String>& present) const;

    Gather gather;
    int deciding = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SampledAudioCleanup)
    JUCE_DECLARE_NON_COPYABLE (SampledAudioCleanup)
};
