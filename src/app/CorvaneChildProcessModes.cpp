/*
 * Forwards each child mode to the plug-in code that does its work and hands that code's status
 * back unchanged.
 */
#include "app/CorvaneChildProcessModes.h"

#include "plugins/CorvanePluginLoadProbe.h"
#include "plugins/PluginScanWorker.h"

namespace corvane::app_child_modes
{
int runPluginScanWorker (const juce::StringArray& arguments)
{
    return corvane::plugin_scan_worker::run (arguments);
}

int runPluginLoadProbe (const juce::File& descriptionFile, const juce::File& stateFile)
{
    return CorvanePluginLoadProbe::runProbeChild (descriptionFile, stateFile);
}
} // namespace corvane::app_child_modes
