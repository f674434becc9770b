/*
 * Runs plug-in load probes in the background, one CorvaneBackgroundLoadProbe per target, made on
 * first use. check packs copies of its inputs into a task and starts it on the target's probe,
 * which cancel and cancelAll also reach.
 */
#include "plugins/PluginLoadChecks.h"

#include <utility>

PluginLoadChecks::PluginLoadChecks (Probe probeToRun) : probe (std::move (probeToRun))
{
    if (! probe)
        probe = [] (const juce::PluginDescription& description, const juce::String& savedStateBase64,
                    const CorvanePluginLoadProbe::Options& probeOptions)
        { return CorvanePluginLoadProbe::runProbe (description, savedStateBase64, probeOptions); };
}

// Clamped at both ends: instrumentProbe gives 0, a target too large gives numSlots, the last index
// of the array.
size_t PluginLoadChecks::indexOf (int target) noexcept
{
    // The instrument first, then the slots.
    return (size_t) juce::jlimit (0, CorvaneHostedPluginSelection::numSlots, target - CorvaneHostedPluginSelection::instrumentProbe);
}

CorvaneBackgroundLoadProbe& PluginLoadChecks::probeFor (int target)
{
    auto& slot = probes[indexOf (target)];
    if (slot == nullptr)
        slot = std::make_unique<CorvaneBackgroundLoadProbe>();
    return *slot;
}

void PluginLoadChecks::check (int target, const juce::PluginDescription& description, const juce::String& savedStateBase64,
                              CorvaneBackgroundLoadProbe::Done done)
{
    probeFor (target).start (
        [probeToRun = probe, description, savedStateBase64, withCancel = options] (const std::atomic<bool>& cancel) mutable
        {
            // The flag arrives only with the run, so it goes into the task's own copy of the
            // options; a later setOptions doesn't touch this check.
            withCancel.cancel = &cancel;
            return probeToRun (description, savedStateBase64, withCancel);
        },
        std::move (done));
}

void PluginLoadChecks::cancel (int target)
{
    probeFor (target).cancel();
}

void PluginLoadChecks::cancelAll()
{
    for (auto& slot : probes)
        if (slot != nullptr)
            slot->cancel();
}
