#pragma once

#include "ui/CorvaneSettingsLayout.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The "Audio Devices" page of the settings dialog: driver type, output and input
// device, active channels, sample rate and buffer size of the one device manager the
// audio engine owns. Every change is applied to the manager at once and the page then
// shows the manager's new state; the engine, listening to the same manager, stores it.
//
// Message thread only: the constructor, the change listener and every handler.
class AudioSettingsComponent : public juce::Component,
                               private juce::ChangeListener
{
public:
    using SelectorLookAndFeel = corvane::ui::settings_layout::SelectorLookAndFeel;

    // `rememberedInputDeviceName`: the input device the audio engine had open when it
    // last released the audio input; offered while the setup has none.
    AudioSettingsComponent (juce::AudioDeviceManager& deviceManager, juce::String rememberedInputDeviceName);
    ~AudioSettingsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Where errors of the device manager go; by default the program's message prompt
    // "Audio Device Error" with "OK", over the window that holds this. Tests replace it.
    std::function<void (const juce::String& message)> showAudioDeviceError;

    // Flips one channel of the input or output list, as a click on its row does.
    void toggleChannelEnabled (bool isInput, int row);

    // What tests and the dialog read.
    juce::ComboBox& getDeviceTypeCombo() noexcept { return deviceTypeCombo; }
    juce::ComboBox& getOutputDeviceCombo() noexcept { return outputDeviceCombo; }
    juce::ComboBox& getInputDeviceCombo() noexcept { return inputDeviceCombo; }
    juce::ComboBox& getSampleRateCombo() noexcept { return sampleRateCombo; }
    juce::ComboBox& getBufferSizeCombo() noexcept { return bufferSizeCombo; }
    juce::ListBox& getInputChannelList() noexcept { return inputChannelList; }
    juce::ListBox& getOutputChannelList() noexcept { return outputChannelList; }
    juce::Label& getDeviceTypeLabel() noexcept { return deviceTypeLabel; }
    juce::Label& getInputDeviceLabel() noexcept { return inputDeviceLabel; }
    juce::StringArray getChannelNames (bool isInput) const;
    const juce::String& getRememberedInputDeviceName() const noexcept { return rememberedInputDeviceName; }

    // The current type's answer; true without a type.
    bool hasSeparateInputsAndOutputs() const;

private:
    class ChannelListModel : public juce::ListBoxModel
    {
    public:
        ChannelListModel (AudioSettingsComponent& owner, juce::ListBox& list, bool isInput);
        ~ChannelListModel() override;

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void returnKeyPressed (int lastRowSelected) override;

        void refresh();

        AudioSettingsComponent& owner;
        juce::ListBox& list;
        const bool isInput;
        const juce::String emptyText;
        juce::StringArray channelNames;
    };

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void refreshAll();
    void refreshDeviceTypeCombo();
    void refreshDeviceCombos();
    void refreshSampleRateAndBufferSize();

    void handleDeviceTypeChanged();
    void handleOutputDeviceChanged();
    void handleInputDeviceChanged();
    void handleSampleRateChanged();
    void handleBufferSizeChanged();
    void applySetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup);

    juce::AudioIODeviceType* currentType() const;

    juce::AudioDeviceManager& deviceManager;
    SelectorLookAndFeel selectorLookAndFeel;

    juce::Label deviceTypeLabel, outputDeviceLabel, inputDeviceLabel, inputChannelsLabel, outputChannelsLabel,
        sampleRateLabel, bufferSizeLabel;
    juce::ComboBox deviceTypeCombo, outputDeviceCombo, inputDeviceCombo, sampleRateCombo, bufferSizeCombo;
    juce::ListBox inputChannelList, outputChannelList;

    std::unique_ptr<ChannelListModel> inputChannelModel, outputChannelModel;
    juce::String rememberedInputDeviceName;
    juce::String rememberedOutputDeviceName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSettingsComponent)
};
