/*
 * Decides which cached run folders may go and removes them, in two steps with a worker in between.
 * decide takes a snapshot of what is held and has the worker work out the keep list; removeGoing
 * then asks gather again, because the window may have changed meanwhile. A weak reference guards
 * the way back, so a result that arrives after destruction is dropped.
 */
#include "app/SampledAudioCleanup.h"

#include "app/HalvekAsyncTask.h"
#include "project/CorvaneSampledAudioCache.h"
#include "project/ProjectRunFolderScan.h"

#include <unordered_set>

namespace cache = corvane::sampled_audio_cache;

SampledAudioCleanup::SampledAudioCleanup (Gather gatherHeld) : gather (std::move (gatherHeld))
{
}

SampledAudioCleanup::~SampledAudioCleanup() = default;

// Only runs contained in `present` are returned, so a held file outside those folders adds
// nothing.
std::set<juce::String> SampledAudioCleanup::runsHeld (const Held& held, const std::set<juce::String>& present) const
{
    std::set<juce::String> runs;
    for (const auto& file : held.files)
        cache::addRunsNamedByPath (file.getFullPathName(), present, runs);
    // The run in progress is named by its folder alone.
    if (held.runInProgress.getFullPathName().isNotEmpty() && present.count (held.runInProgress.getFileName()) != 0)
        runs.insert (held.runInProgress.getFileName());
    return runs;
}

cache::KeepListInputs SampledAudioCleanup::gatherInputs() const
{
    cache::KeepListInputs inputs;
    inputs.present = cache::listRunFolders();
    if (! gather)
        return inputs;
    const auto held = gather();
    inputs.held = runsHeld (held, inputs.present);
    // The open project may also be a recent one; it is listed once.
    for (const auto& project : held.projects)
        if (project.getFullPathName().isNotEmpty())
            inputs.projects.addIfNotAlreadyThere (project);
    return inputs;
}

void SampledAudioCleanup::decide (Decided decided)
{
    // Gathered before the worker starts and then moved into its job, which therefore never reads
    // this object.
    auto inputs = gatherInputs();
    ++deciding;
    juce::WeakReference<SampledAudioCleanup> self (this);
    halvek::AsyncTask<cache::KeepListDecision>::start (
        [inputs = std::move (inputs)]
        { return cache::decideKeepList (inputs, []
                                        { return juce::Thread::currentThreadShouldExit(); }); },
        [self, decided = std::move (decided)] (const cache::KeepListDecision& decision)
        {
            if (self == nullptr)
                return;
            // Lowered before the callback, so `decided` no longer counts its own decision.
            --self->deciding;
            if (decided)
                decided (decision);
        });
}

int SampledAudioCleanup::removeGoing (const cache::KeepListDecision& decision)
{
    // With nothing to remove, gather is not called a second time.
    if (decision.going.empty())
        return 0;
    // What the window took up while the projects were read stays too.
    const auto heldNow = gather ? runsHeld (gather(), decision.going) : std::set<juce::String> {};
    const auto root = cache::getRootDirectory();
    if (root.getFullPathName().isEmpty())
        return 0;
    int removed = 0;
    for (const auto& run : decision.going)
    {
        const auto folder = root.getChildFile (run);
        // A run is counted only if it is not held, its folder still exists and the removal
        // succeeded.
        if (heldNow.count (run) == 0 && folder.isDirectory() && cache::removeRunFolder (folder))
            ++removed;
    }
    return removed;
}

void SampledAudioCleanup::removeUnused (std::function<void (int)> done)
{
    juce::WeakReference<SampledAudioCleanup> self (this);
    decide ([self, done = std::move (done)] (const cache::KeepListDecision& decision)
            {
                // decide calls this only while this cleanup lives.
                const int removed = self != nullptr ? self->removeGoing (decision) : 0;
                if (done)
                    done (removed); });
}
