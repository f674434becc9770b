// CorvaneTestHangOnLoad: a VST3 plug-in whose processor never finishes being created,
// which every host does while it scans or loads the bundle. Only for tests of scans
// and load probes that run the plug-in in a child process (and end it by a time-out):
// never load it in a test process.

#include "TestPluginParts.h"

#include <chrono>
#include <thread>

namespace
{
class CorvaneTestHangOnLoad final : public corvane_test_plugin::ProcessorBase
{
public:
    CorvaneTestHangOnLoad()
    {
        for (;;)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    void prepareToPlay (double, int) override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
};

} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CorvaneTestHangOnLoad();
}
