#pragma once

#include "plugins/OwnExecutable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The load probe: before the application loads a plug-in into its own process, a copy
// of the executable loads it alone ("--plugin-load-probe"), with the saved state that
// will be applied, so a plug-in (or a saved state) that crashes, hangs or fails to
// instantiate is found in that copy and never brought into the application.
//
// Child side: runProbeChild, reached from the application's initialise step.
// Parent side: runProbe, which writes the description (and the state) into the
// private probe folder, starts the child through the plug-in child-process layer (clean
// environment, own process group, never through a shell), waits for it in steps of
// 50 ms up to the time limit, kills and reaps it on time-out and deletes its files
// whatever the outcome.
class CorvanePluginLoadProbe
{
public:
    // Exit statuses of the child.
    static constexpr int statusLoaded = 0;
    static constexpr int statusUnreadableDescription = 2;
    static constexpr int statusNotInstantiated = 3;

    static constexpr int defaultTimeLimitMs = 30000;
    static constexpr int pollStepMs = 50;

    static constexpr const char* folderName = "Corvane_pluginLoadProbe";
    static constexpr const char* probeSwitch = "--plugin-load-probe";
    static constexpr const char* descriptionSwitch = "--plugin-description";
    // Followed by a file holding the saved state as Base64 text; absent without state.
    static constexpr const char* stateSwitch = "--plugin-state";

    // Reasons of a failed probe.
    static constexpr const char* noExecutableReason = "Could not locate Corvane executable.";
    static constexpr const char* noXmlReason = "Could not serialise plug-in description.";
    static constexpr const char* noFolderReason = "Could not prepare the plug-in load probe's folder.";
    static constexpr const char* notStartedReason = "Could not start isolated plug-in load probe.";
    static constexpr const char* noThreadReason = "Could not start a thread for the isolated plug-in load probe.";
    static constexpr const char* failedReason = "Plug-in failed isolated load probe.";
    static constexpr const char* timedOutReason = "Plug-in load probe timed out.";
    static constexpr const char* cancelledReason = "The plug-in load probe was cancelled.";
    static constexpr const char* guardLostReason = "The plug-in load probe's guard process was killed or stopped from outside.";

    // Child: loads the plug-in the description file names (sample rate 44,100 Hz, block
    // size 512), applies the state from stateFile when one is named, releases it and
    // returns 0; 2 when the description file is missing, a folder, not XML or not a
    // plug-in description (or a named state file cannot be read or decoded); 3 when no
    // instance was made (the error text goes to standard error).
    static int runProbeChild (const juce::File& descriptionFile, const juce::File& stateFile = {});

    struct Options
    {
        // The executable to start; by default the program's own (OwnExecutable.h).
        juce::File executable = corvane::plugin_process::getOwnExecutable();
        // The private folder the probe folder is made in; by default the per-user one
        // the plug-in scan uses.
        juce::File privateBase;
        int timeLimitMs = defaultTimeLimitMs;
        // Environment variables passed on to the child when the parent has them (tests
        // of sanitizer builds); every other loader variable is removed.
        juce::StringArray keptVariables;
        // Set from any thread to end a probe early: its child is killed and reaped and
        // the probe fails with cancelledReason. Checked at every poll step.
        const std::atomic<bool>* cancel = nullptr;
    };

    struct Outcome
    {
        bool passed = false;
        juce::String reason; // empty on a pass
    };

    // Parent (any thread but the audio thread; blocks for the whole probe): one fresh
    // probe of the plug-in with the saved state (Base64 text, empty for none). The child
    // is started, killed and reaped on the calling thread, which must not end before.
    static Outcome runProbe (const juce::PluginDescription& description, const juce::String& savedStateBase64,
                             const Options& options);

    // The probe folder under the private base (created and checked by runProbe).
    static juce::File getProbeFolder (const juce::File& privateBase);
};
