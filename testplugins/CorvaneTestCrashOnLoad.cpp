// CorvaneTestCrashOnLoad: a VST3 plug-in whose processor crashes while it is created,
// which every host does while it scans or loads the bundle. Only for tests of scans
// and load probes that run the plug-in in a child process: never load it in a test
// process.

#include "TestPluginParts.h"

#include <csignal>
#include <cstdlib>

namespace
{
class CorvaneTestCrashOnLoad final : public corvane_test_plugin::ProcessorBase
{
public:
    CorvaneTestCrashOnLoad()
    {
        // A segmentation fault with the default action, so the process ends by the
        // signal (a sanitizer's handler, where one is installed again, turns it into
        // an error exit). Should the signal return anyway, abort.
        std::signal (SIGSEGV, SIG_DFL);
        std::raise (SIGSEGV);
        std::abort();
    }

    void prepareToPlay (double, int) override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
};

} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CorvaneTestCrashOnLoad();
}
