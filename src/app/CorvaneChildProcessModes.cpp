#include "app/CorvaneChildProcessModes.h"

#include "plugins/PluginScanWorker.h"

#include <cstdio>

namespace corvane::app_child_modes
{
int runPluginScanWorker (const juce::StringArray& arguments)
{
    return corvane::plugin_scan_worker::run (arguments);
}

int runPluginLoadProbe (const juce::File& descriptionFile)
{
    std::fprintf (stderr, "[PluginProbe] the load probe is not part of this build | description=%s\n",
                  descriptionFile.getFullPathName().toRawUTF8());
    return probeUnreadableDescription;
}
} // namespace corvane::app_child_modes
