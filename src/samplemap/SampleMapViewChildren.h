#pragma once

#include "model/SampleMapInstrumentEnvelopeSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The side panels of the Sample Map page as far as the page builds and wires them
// today. Each keeps the names the page talks to; what a panel shows and edits beyond
// that comes with the panel itself. A control with nothing behind it yet is shown
// disabled. Message thread only.

// The layer list and the stack selector.
class SampleMapLayerPanel : public juce::Component
{
public:
    SampleMapLayerPanel();

    // The stack selector's choices: "All" and one "Stack n" a stack, with entry `active`
    // selected (0 = "All"); enabled only with two stacks or more. Does not call
    // onStackChosen.
    void setStackOptions (int count, int active);
    int getStackCount() const noexcept { return stackCount; }
    int getActiveStack() const noexcept { return activeStack; }

    // Called with the chosen entry (0 = "All", n = stack n) when the user picks one.
    std::function<void (int)> onStackChosen;
    juce::ComboBox stackSelector;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    int stackCount = 0;
    int activeStack = 0;
};

// The instrument's envelope, volume, velocity sensitivity and drums mode.
class SampleMapInstrumentPanel : public juce::Component
{
public:
    SampleMapInstrumentPanel();

    std::function<void()> onEditGestureStarted;
    std::function<void (const SampleMapInstrumentEnvelopeSettings&)> onEnvelopeChanged;
    std::function<void (int)> onInstrumentVolumeChanged;
    std::function<void (float)> onVelocitySensitivityChanged;
    std::function<void (bool)> onDrumsPercussionModeChanged;

    SampleMapInstrumentEnvelopeSettings envelope;

    // Set the slider and its " dB" label without reporting back.
    void setInstrumentVolumeDb (int db);
    void setVelocitySensitivityDb (float db);

    juce::Label volumeCaption, volumeValueLabel, velocityCaption, velocityValueLabel;
    juce::Slider volumeSlider, velocitySlider;
    juce::ToggleButton drumsToggle { "Drums/Percussion mode" };

    void paint (juce::Graphics&) override;
    void resized() override;
};
