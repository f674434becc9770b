#pragma once

#include "plugins/CorvaneBackgroundLoadProbe.h"
#include "plugins/CorvanePluginLoadProbe.h"
#include "plugins/MainComponentHostedPlugins.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

// The load checks of the Creator's plug-in choices: the options every probe runs with,
// and the checks in progress away from the message thread, one for the hosted
// instrument and one for each processing slot. A later check of a target supersedes
// the one in progress there (its probe is cancelled and its outcome dropped); checks of
// different targets run side by side. Checks still in progress when this object goes
// are cancelled and waited for. Message thread only.
class PluginLoadChecks
{
public:
    // What a check runs: a probe of the plug-in with the saved state (Base64 text, empty
    // for none), blocking the calling thread; CorvanePluginLoadProbe::runProbe when empty.
    using Probe = std::function<CorvanePluginLoadProbe::Outcome (const juce::PluginDescription& description,
                                                                 const juce::String& savedStateBase64,
                                                                 const CorvanePluginLoadProbe::Options& options)>;

    explicit PluginLoadChecks (Probe probe = {});

    // The probe's executable, folder and time limit (tests shorten the limit).
    void setOptions (CorvanePluginLoadProbe::Options newOptions) { options = std::move (newOptions); }

    // Starts the check of `target` (CorvaneHostedPluginSelection::instrumentProbe, or a
    // processing slot 0..numSlots - 1; others read as the nearest) on a thread of its
    // own, with these options and a cancel flag of its own; `done` runs once on the
    // message thread with the outcome, unless another check or cancel of the same
    // target, or the end of this object, comes first.
    void check (int target, const juce::PluginDescription& description, const juce::String& savedStateBase64,
                CorvaneBackgroundLoadProbe::Done done);
    // The check of `target` in progress is cancelled and its outcome dropped.
    void cancel (int target);
    // Every check in progress is cancelled and its outcome dropped.
    void cancelAll();

private:
    static size_t indexOf (int target) noexcept;
    CorvaneBackgroundLoadProbe& probeFor (int target);

    Probe probe;
    CorvanePluginLoadProbe::Options options;
    // Made at the first check of their target.
    std::array<std::unique_ptr<CorvaneBackgroundLoadProbe>, 1 + CorvaneHostedPluginSelection::numSlots> probes;

    JUCE_DECLARE_NON_COPYABLE (PluginLoadChecks)
};
