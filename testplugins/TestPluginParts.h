#pragma once

// Parts shared by the test plug-ins: a fixed delay, one-parameter state and a small
// editor. Each plug-in's source includes this once.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>

namespace corvane_test_plugin
{
// A delay of exactly Length frames for one or two channels. Its storage lives inside
// the object, so the audio thread never allocates for it. Audio thread only (clear()
// also from reset() and prepareToPlay()).
template <int Length>
class FixedDelay
{
public:
    static_assert (Length > 0);

    void clear() noexcept
    {
        for (auto& line : lines)
            line.fill (0.0f);
        position = 0;
    }

    // Replaces the first two channels of the buffer by themselves Length frames ago;
    // further channels are cleared.
    void process (juce::AudioBuffer<float>& buffer) noexcept
    {
        const int frames = buffer.getNumSamples();
        const int channels = std::min (buffer.getNumChannels(), (int) lines.size());

        for (int channel = 0; channel < channels; ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);
            auto& line = lines[(size_t) channel];
            int at = position;

            for (int i = 0; i < frames; ++i)
            {
                const float delayed = line[(size_t) at];
                line[(size_t) at] = samples[i];
                samples[i] = delayed;
                if (++at == Length)
                    at = 0;
            }
        }

        for (int channel = channels; channel < buffer.getNumChannels(); ++channel)
            buffer.clear (channel, 0, frames);

        position = (position + frames) % Length;
    }

private:
    std::array<std::array<float, (size_t) Length>, 2> lines {};
    int position = 0;
};

// A "<Tag Name="value"/>" element in JUCE's binary XML wrapper: the whole saved state
// of a plug-in with one parameter. Message thread.
inline void saveParameterState (juce::MemoryBlock& destination, const juce::String& tag,
                                const juce::AudioParameterFloat& parameter)
{
    juce::XmlElement state (tag);
    state.setAttribute (parameter.getName (64), (double) parameter.get());
    juce::AudioProcessor::copyXmlToBinary (state, destination);
}

// Sets the parameter from a state saveParameterState wrote; anything else is ignored.
inline void restoreParameterState (const void* data, int size, const juce::String& tag,
                                   juce::AudioParameterFloat& parameter)
{
    const auto state = juce::AudioProcessor::getXmlFromBinary (data, size);
    const auto name = parameter.getName (64);

    if (state == nullptr || ! state->hasTagName (tag) || ! state->hasAttribute (name))
        return;

    const auto value = (float) state->getDoubleAttribute (name);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

// A 300 x 200 editor with one slider for the plug-in's one parameter.
class OneParameterEditor final : public juce::AudioProcessorEditor
{
public:
    OneParameterEditor (juce::AudioProcessor& owner, juce::RangedAudioParameter& parameter)
        : AudioProcessorEditor (owner),
          attachment (parameter, slider)
    {
        title.setText (owner.getName() + ": " + parameter.getName (64) + " (dB)",
                       juce::dontSendNotification);
        title.setJustificationType (juce::Justification::centred);
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 20);
        addAndMakeVisible (title);
        addAndMakeVisible (slider);
        setSize (300, 200);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced (12);
        title.setBounds (area.removeFromTop (40));
        slider.setBounds (area.withSizeKeepingCentre (area.getWidth(), 60));
    }

private:
    juce::Label title;
    juce::Slider slider;
    juce::SliderParameterAttachment attachment;
};

// The parts of juce::AudioProcessor that none of the test plug-ins uses: one program,
// no editor unless a plug-in adds one, MIDI as the plug-in's build settings say.
class ProcessorBase : public juce::AudioProcessor
{
public:
    using juce::AudioProcessor::AudioProcessor;

    const juce::String getName() const override { return JucePlugin_Name; }
    bool acceptsMidi() const override { return JucePlugin_WantsMidiInput != 0; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void releaseResources() override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

} // namespace corvane_test_plugin
