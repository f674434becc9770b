#pragma once

// What every plug-in instance made in the audio tests shares: a name, whether it is an
// instrument (it then accepts MIDI), a plug-in description of the "Fake" format, no
// editor, one unnamed program and no tail. Processing, preparation, reset and state are
// each fake's own.

#include <juce_audio_processors/juce_audio_processors.h>

namespace audio_test
{
class FakePluginBase : public juce::AudioPluginInstance
{
public:
    FakePluginBase (const BusesProperties& buses, juce::String nameToUse, bool isInstrumentToUse)
        : juce::AudioPluginInstance (buses), name (std::move (nameToUse)), isInstrument (isInstrumentToUse)
    {
    }

    const juce::String getName() const override { return name; }

    void fillInPluginDescription (juce::PluginDescription& description) const override
    {
        description.name = name;
        description.pluginFormatName = "Fake";
        description.isInstrument = isInstrument;
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return isInstrument; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

protected:
    const juce::String name;
    const bool isInstrument;
};
} // namespace audio_test
