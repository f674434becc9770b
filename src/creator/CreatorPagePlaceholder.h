#pragma once

#include "creator/CreatorPageInterface.h"
#include "creator/CreatorProcessingSlotRow.h"
#include "model/SampleMapFieldLimits.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>
#include <vector>

// Stands in for `CreatorView` until the Creator page lands: a page with no plan that
// keeps the few values it is given and shows the plug-in pickers (the instrument's and
// the eight processing slots'), so plug-ins can be chosen, and an on-screen keyboard
// along its bottom edge that plays the chosen instrument. Message thread only.
class CreatorPagePlaceholder final : public juce::Component,
                                     public CreatorPageInterface,
                                     private juce::MidiKeyboardState::Listener
{
public:
    CreatorPagePlaceholder();
    ~CreatorPagePlaceholder() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Component& getComponent() override { return *this; }
    bool keyPressed (const juce::KeyPress&) override { return false; }
    bool keyStateChanged (bool) override { return false; }
    int getNumPlanCells() const override { return 0; }
    PlanCell getPlanCell (int) const override { return {}; }
    int getPrimarySelectedPlanCell() const override { return -1; }
    juce::Array<int> getSelectedPlanCells() const override { return {}; }
    void setSourceMode (int, bool) override {}
    void setRenderChannelChoice (int) override {}
    void setDeviceSampleRate (double) override {}
    void setRecordingLevelDb (double decibels) override { recordingLevelDb = sample_map_limits::recordingLevelDb.clamp (decibels); }
    double getRecordingLevelDb() const override { return recordingLevelDb; }
    void updateVolumeValueLabel() override {}
    void setRecordingControlsEnabled (bool) override {}
    void setInputPeakLevels (int, float, float) override {}
    void handleHostedInstrumentMidiNoteOn (int, int) override {}
    void handleHostedInstrumentMidiNoteOff (int) override {}
    void showInstrumentPicker (const std::shared_ptr<const PluginPickerList>& list, const juce::String& selectedId,
                               bool checking) override;
    void showProcessingSlotPicker (int slot, const std::shared_ptr<const PluginPickerList>& list,
                                   const juce::String& selectedId, bool checking, bool bypassed,
                                   int latencySamples) override;
    void setPluginPickerCallbacks (PluginPickerCallbacks callbacks) override { pickerCallbacks = std::move (callbacks); }
    void setKeyboardCallbacks (KeyboardCallbacks callbacks) override { keyboardCallbacks = std::move (callbacks); }
    void refreshSourceOptions (juce::AudioDeviceManager&) override {}

    PluginVendorMenuComboBox& getInstrumentPicker() noexcept { return instrumentPicker; }
    CreatorProcessingSlotRow& getProcessingSlotRow (int slot) { return *slotRows[(size_t) juce::jlimit (0, numProcessingSlots - 1, slot)]; }
    juce::MidiKeyboardComponent& getKeyboard() noexcept { return keyboard; }

    // The keyboard's place on a page of the given size: notes 24 to 108 (seven octaves
    // from a C) with its white keys filling the width, every key at full velocity. The area of one key there, in
    // the page's coordinates (empty for a key outside that range).
    static juce::Rectangle<int> keyboardBoundsFor (juce::Rectangle<int> pageBounds);
    static juce::Rectangle<float> keyAreaFor (juce::Rectangle<int> pageBounds, int note);
    // Projects: the workspace is kept as applied; one without its fields (hasState
    // false) changes nothing.
    CreatorProjectState captureProjectWorkspace() const override { return workspace; }
    void applyProjectWorkspace (const CreatorProjectState& state) override
    {
        if (state.hasState)
            workspace = state;
    }

private:
    static void configureKeyboard (juce::MidiKeyboardComponent& keyboardToSetUp);
    static void layOutKeyboard (juce::MidiKeyboardComponent& keyboardToPlace, juce::Rectangle<int> pageBounds);

    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int note, float velocity) override;

    double recordingLevelDb = 0.0;
    PluginPickerCallbacks pickerCallbacks;
    KeyboardCallbacks keyboardCallbacks;
    juce::Label instrumentCaption, slotsCaption;
    PluginVendorMenuComboBox instrumentPicker;
    PanelComboBoxLookAndFeel instrumentPickerLookAndFeel { juce::Colour (0xffc88c46u) };
    bool updatingInstrumentPicker = false;
    std::vector<std::unique_ptr<CreatorProcessingSlotRow>> slotRows;
    CreatorProjectState workspace;
    juce::MidiKeyboardState keyboardState;
    juce::MidiKeyboardComponent keyboard { keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CreatorPagePlaceholder)
};
