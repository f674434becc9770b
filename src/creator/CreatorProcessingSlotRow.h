#pragma once

#include "plugins/PluginVendorMenuComboBox.h"
#include "ui/PanelComboBoxLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// One of the Creator page's eight processing-slot rows: a "Bypass" toggle, the latency
// of the slot's plug-in in samples, and the slot's plug-in picker. The owner fills the
// picker's menu and the label (while `updating` is set, so no choice is reported) and
// reacts to the three callbacks. Message thread only.
class CreatorProcessingSlotRow : public juce::Component
{
public:
    // The Bypass button's face: dark, or dark red while bypassed or pressed.
    class BypassButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;

        // Face, frame outline and frame bevel for a button that is on (down or toggled) or off.
        struct Colours
        {
            juce::Colour face, outline, bevel;
        };
        static Colours coloursFor (bool on);
    };

    // The row's picker: refuses its menu while the row is bypassed.
    class ProcessingSlotComboBox : public PluginVendorMenuComboBox
    {
    public:
        explicit ProcessingSlotComboBox (const CreatorProcessingSlotRow& ownerRow) : row (ownerRow) {}
        bool canOpenPluginMenu() const override { return ! row.isBypassed(); }

    private:
        const CreatorProcessingSlotRow& row;
    };

    explicit CreatorProcessingSlotRow (int slotIndex);
    ~CreatorProcessingSlotRow() override;

    std::function<void (int slotIndex, const juce::String& pluginIdentifier)> onPluginSelected;
    std::function<void (int slotIndex, bool bypassed)> onBypassChanged;
    std::function<void (int slotIndex)> onOpenEditor;

    // Shows the bypass state (button, dimmed picker and label); reports it when notify is set.
    void setBypassed (bool bypassed, bool notify);
    bool isBypassed() const noexcept { return bypassed; }
    int getSlotIndex() const noexcept { return slotIndex; }

    void resized() override;

    // Where resized puts the three children in a row of the given size.
    struct Layout
    {
        juce::Rectangle<int> button, label, comboBox;
    };
    static Layout layoutFor (int width, int height);

    // The latency label's text for a plug-in that reports n samples: "n smp", "0 smp"
    // for an empty slot or a value below 1.
    static juce::String latencyText (int latencySamples);

    // Opacity of the picker and the latency label: bypassed rows show them 140/255 and
    // 115/255 transparent.
    static float comboBoxAlphaFor (bool bypassed) { return bypassed ? 1.0f - 140.0f / 255.0f : 1.0f; }
    static float latencyLabelAlphaFor (bool bypassed) { return bypassed ? 1.0f - 115.0f / 255.0f : 1.0f; }

    static constexpr juce::uint32 latencyColour = 0xff78dc84;
    static constexpr juce::uint32 bypassedLatencyColour = 0x6bffffff;

    juce::TextButton& getBypassButton() noexcept { return bypassButton; }
    juce::Label& getLatencyLabel() noexcept { return latencyLabel; }
    ProcessingSlotComboBox& getPluginComboBox() noexcept { return pluginComboBox; }

    // Set by the owner while it refills the picker, so that no choice is reported.
    bool updating = false;

private:
    int slotIndex = 0;
    bool bypassed = false;
    juce::TextButton bypassButton;
    BypassButtonLookAndFeel bypassLookAndFeel;
    juce::Label latencyLabel;
    ProcessingSlotComboBox pluginComboBox { *this };
    PanelComboBoxLookAndFeel comboLookAndFeel { juce::Colour (0xffc88c46u) };

    JUCE_DECLARE_NON_COPYABLE (CreatorProcessingSlotRow)
};
