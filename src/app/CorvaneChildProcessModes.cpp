#include "app/CorvaneChildProcessModes.h"

#include <cstdio>

namespace corvane::app_child_modes
{
int runPluginScanWorker (const juce::StringArray&)
{
    std::fprintf (stderr, "[PluginScan] the scan worker is not part of this build\n");
    return scanWorkerBadArguments;
}

int runPluginLoadProbe (const juce::File& descriptionFile)
{
    std::fprintf (stderr, "[PluginProbe] the load probe is not part of this build | description=%s\n",
                  descriptionFile.getFullPathName().toRawUTF8());
    return probeUnreadableDescription;
}
} // namespace corvane::app_child_modes
