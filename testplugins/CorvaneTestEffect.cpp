// CorvaneTestEffect: a deterministic VST3 effect for hosting tests.
//
// - Stereo (or mono) in and out, the same channel count on both sides.
// - Output frame f is input frame f - 50 times gain, where gain is the parameter
//   "Gain" (dB, -60 to +24, default 0) as a linear factor; the 50 frames are reported
//   as the latency.
// - The state holds "Gain"; reset() clears the delay.
// - A state whose element carries the attribute "CrashWhileRestoring" brings the
//   process down while it is restored (for tests of load probes that load a plug-in
//   with the state it will be given; never restore such a state in a test process).
// No allocation, lock or wait in processBlock.

#include "TestPluginParts.h"

#include <cmath>
#include <csignal>
#include <cstdlib>

namespace
{
constexpr int latencyFrames = 50;

class CorvaneTestEffect final : public corvane_test_plugin::ProcessorBase
{
public:
    CorvaneTestEffect()
        : ProcessorBase (BusesProperties()
                             .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        addParameter (gainDb = new juce::AudioParameterFloat (
                          juce::ParameterID { "gain", 1 }, "Gain",
                          juce::NormalisableRange<float> (-60.0f, 24.0f), 0.0f,
                          juce::AudioParameterFloatAttributes().withLabel ("dB")));
        setLatencySamples (latencyFrames);
    }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        const auto in = layouts.getMainInputChannelSet();
        const auto out = layouts.getMainOutputChannelSet();
        return in == out
               && (out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono());
    }

    void prepareToPlay (double, int) override
    {
        setLatencySamples (latencyFrames);
        reset();
    }

    void reset() override { delay.clear(); }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        juce::ScopedNoDenormals noDenormals;
        delay.process (buffer);
        buffer.applyGain ((float) std::pow (10.0, (double) gainDb->get() / 20.0));
    }

    juce::AudioProcessorEditor* createEditor() override
    {
        return new corvane_test_plugin::OneParameterEditor (*this, *gainDb);
    }

    bool hasEditor() const override { return true; }

    void getStateInformation (juce::MemoryBlock& destination) override
    {
        corvane_test_plugin::saveParameterState (destination, JucePlugin_Name, *gainDb);
    }

    void setStateInformation (const void* data, int size) override
    {
        if (const auto state = getXmlFromBinary (data, size); state != nullptr && state->hasAttribute ("CrashWhileRestoring"))
        {
            std::signal (SIGSEGV, SIG_DFL);
            std::raise (SIGSEGV);
            std::abort();
        }

        corvane_test_plugin::restoreParameterState (data, size, JucePlugin_Name, *gainDb);
    }

private:
    juce::AudioParameterFloat* gainDb = nullptr; // owned by the processor
    corvane_test_plugin::FixedDelay<latencyFrames> delay;
};

} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CorvaneTestEffect();
}
