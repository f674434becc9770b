#pragma once

#include "ui/CorvaneSettingsLayout.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The "Midi Devices" page of the settings dialog: one toggle per MIDI input, enabling
// it in the device manager, and one per MIDI output, kept in the stored selection
// (corvane::midi_device_settings) whose first entry becomes the manager's default
// output. The device lists are those present when the page was built.
//
// Message thread only.
class MidiSettingsComponent : public juce::Component
{
public:
    // Raised after a MIDI output toggle changed the selection.
    std::function<void()> onMidiOutputsChanged;
    // Raised with a sentence when the selection could not be saved.
    std::function<void (const juce::String& message)> onSaveFailed;

    // The devices the page lists; by default the framework's lists. Tests install
    // their own before building a page; an empty function restores the default.
    using DeviceLister = std::function<juce::Array<juce::MidiDeviceInfo>()>;
    static void setDeviceListers (DeviceLister inputs, DeviceLister outputs);

    explicit MidiSettingsComponent (juce::AudioDeviceManager& deviceManager);
    ~MidiSettingsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The identifier the page last made the manager's default MIDI output (the
    // manager itself keeps it only when that output can be opened).
    const juce::String& getRequestedDefaultOutput() const noexcept { return requestedDefaultOutput; }

    // What tests read: the toggles in device order.
    const std::vector<std::unique_ptr<juce::ToggleButton>>& getInputToggles() const noexcept { return inputToggles; }
    const std::vector<std::unique_ptr<juce::ToggleButton>>& getOutputToggles() const noexcept { return outputToggles; }

private:
    void refresh();
    void outputToggled (const juce::String& identifier, juce::ToggleButton& toggle);
    void setDefaultOutput (const juce::StringArray& selection);

    juce::AudioDeviceManager* deviceManager;
    juce::Label inputsLabel, outputsLabel;
    std::vector<std::unique_ptr<juce::ToggleButton>> inputToggles, outputToggles;
    std::unique_ptr<juce::Label> noInputsLabel, noOutputsLabel;
    corvane::ui::settings_layout::SelectorLookAndFeel selectorLookAndFeel;
    juce::Rectangle<int> inputBox, outputBox;
    juce::String requestedDefaultOutput;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSettingsComponent)
};
