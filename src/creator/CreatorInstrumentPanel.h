#pragma once

#include "plugins/PluginVendorMenuComboBox.h"
#include "ui/PanelComboBoxLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The Creator's "Source" panel: the Offline source (a hosted instrument rendered
// offline, in mono or stereo) or the Online source (a MIDI output and channel into
// external hardware and an audio input back). It keeps only the mode and what its
// controls show; every choice is reported to its owner, which keeps the source state
// and fills the lists again. Message thread only.
class CreatorInstrumentPanel : public juce::Component
{
public:
    enum class SourceMode : int
    {
        Offline = 0,
        Online = 1
    };

    // The instrument picker: the vendor-menu picker with the Creator source's id, which
    // turns a click in its right-most 30 pixels into an editor request.
    class InstrumentComboBox : public PluginVendorMenuComboBox
    {
    public:
        InstrumentComboBox() { setComponentID ("creatorSourcePlugin"); }
    };

    // The MIDI output and channel: no items of its own; a click opens a menu with one
    // sub-menu of channels 1..16 per output.
    class MidiOutputComboBox : public juce::ComboBox
    {
    public:
        struct Selection
        {
            juce::String outputId;
            int channel = 1;
        };

        std::function<void()> onSelectionChanged;
        juce::StringArray outputNames;
        juce::StringArray outputIds;
        juce::String selectedOutputId;
        int selectedChannel = 1;

        // Shows the name of the selected output (empty when it is not listed).
        void updateDisplayedText();

        // The menu a click opens now, with the choice each item id stands for (entry 0
        // is a placeholder: a dismissed menu returns 0).
        struct OutputMenu
        {
            juce::PopupMenu menu;
            std::vector<Selection> choices;
        };
        OutputMenu buildOutputMenu() const;

        // What the menu's completion does with an item id taken from `choices`.
        void applyMenuResult (int result, const std::vector<Selection>& choices);

        void mouseDown (const juce::MouseEvent&) override;
        // The box's own popup (opened from the keyboard) is the output menu as well.
        void showPopup() override;

    private:
        void showMidiOutputMenu();
        JUCE_DECLARE_WEAK_REFERENCEABLE (MidiOutputComboBox)
    };

    CreatorInstrumentPanel();
    ~CreatorInstrumentPanel() override;

    std::function<void (SourceMode)> onSourceModeChanged;
    std::function<void (const juce::String&)> onInstrumentChanged;
    std::function<void()> onInstrumentEditorRequested;
    std::function<void (const juce::String&)> onMidiOutputChanged;
    std::function<void (int)> onMidiChannelChanged;
    std::function<void (const juce::String&)> onAudioInputChanged;
    std::function<void (int)> onRenderChannelCountChanged;

    // Shows the controls of the mode; reports it when notify is set, unless the panel
    // already shows that mode.
    void setSourceMode (SourceMode mode, bool notify);
    SourceMode getSourceMode() const noexcept { return sourceMode; }

    // Refills a plain combo box from parallel labels and ids (item id = index + 1, an
    // empty label adds no item) and selects the id, or the first item when the id is
    // not listed; enabled only when there are ids. No notification.
    static void rebuildSelectionCombo (juce::ComboBox& box, const juce::StringArray& labels, const juce::StringArray& ids,
                                       const juce::String& selectedId);

    juce::StringArray midiOutputIds;
    juce::StringArray audioInputIds;

    juce::TextButton& getOfflineButton() noexcept { return offlineButton; }
    juce::TextButton& getOnlineButton() noexcept { return onlineButton; }
    InstrumentComboBox& getInstrumentPicker() noexcept { return instrumentPicker; }
    juce::ComboBox& getRenderCombo() noexcept { return renderCombo; }
    MidiOutputComboBox& getMidiOutputCombo() noexcept { return midiOutputCombo; }
    juce::ComboBox& getAudioInputCombo() noexcept { return audioInputCombo; }
    juce::Label& getSourcePluginLabel() noexcept { return sourcePluginLabel; }
    juce::Label& getRenderLabel() noexcept { return renderLabel; }
    juce::Label& getMidiOutLabel() noexcept { return midiOutLabel; }
    juce::Label& getAudioInputLabel() noexcept { return audioInputLabel; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    SourceMode sourceMode = SourceMode::Offline;
    juce::TextButton offlineButton, onlineButton;
    juce::Label sourcePluginLabel, renderLabel, midiOutLabel, audioInputLabel;
    InstrumentComboBox instrumentPicker;
    juce::ComboBox renderCombo;
    MidiOutputComboBox midiOutputCombo;
    juce::ComboBox audioInputCombo;
    PanelComboBoxLookAndFeel instrumentLookAndFeel { juce::Colour (0xffc88c46u) };
    PanelComboBoxLookAndFeel boxLookAndFeel { juce::Colour (0xffc88c46u) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CreatorInstrumentPanel)
};
