#pragma once

#include <juce_core/juce_core.h>

// The two child modes of the executable, which the running application starts as
// separate processes of itself: the plug-in scan worker ("--plugin-scan") and the
// plug-in load probe ("--plugin-load-probe"). The application object only chooses
// the mode and ends the process with the status returned here.
namespace corvane::app_child_modes
{
constexpr int scanWorkerBadArguments = 2;
constexpr int probeUnreadableDescription = 2;

// Runs the scan worker on the process arguments; returns its exit status (0 done,
// 2 bad arguments).
int runPluginScanWorker (const juce::StringArray& arguments);

// Loads the plug-in the description file names in isolation, with the saved state the
// state file holds when one is named; returns the probe's status (0 loaded, 2
// unreadable description, 3 failed).
int runPluginLoadProbe (const juce::File& descriptionFile, const juce::File& stateFile = {});
} // namespace corvane::app_child_modes
