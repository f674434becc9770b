#pragma once

#include "creator/CreatorDragLabel.h"
#include "creator/CreatorInputPeakMeter.h"
#include "creator/CreatorProcessingSlotRow.h"
#include "creator/CreatorSettingsText.h"
#include "project/CreatorPlanSettings.h"
#include "ui/PanelComboBoxLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The Creator's settings of the capture plan in one horizontal panel: key range,
// velocity layers and curve, round robins, note step, note length, release capture
// and threshold, the file rate and bit depth and the capture order. It keeps its own
// copy of the settings, edits it through drag-to-change number editors and combo
// boxes, and hands the whole settings to its owner after every edit. Its nested
// CreateButtonPanel is the "Processing" column beside it. Message thread only.
class CreatorAutosamplingPanel : public juce::Component
{
public:
    // A caption and a number that a vertical drag changes (one step per 5 pixels,
    // upwards raises) and a click or double-click lets the user type.
    class NumberDragEditor : public juce::Component,
                             private juce::Label::Listener
    {
    public:
        using DragLabel = CreatorDragLabel;

        NumberDragEditor (const juce::String& caption, int minimum, int maximum);
        ~NumberDragEditor() override;

        std::function<void (int)> onValueChanged;

        // Sets and shows a value (clamped) without a report; a drag starts from it.
        void setValue (int newValue);
        // Sets and shows a value (clamped), then reports it, also when it did not change.
        void setAndNotify (int newValue);
        // Installs the converters and shows the value through the new formatter.
        void setTextConverter (std::function<juce::String (int)> newFormatter,
                               std::function<int (const juce::String&, int)> newParser);

        int getValue() const noexcept { return value; }
        int getCommittedValue() const noexcept { return committedValue; }
        juce::String getShownText() const { return valueLabel.getText(); }
        DragLabel& getValueLabel() noexcept { return valueLabel; }
        juce::Label& getCaptionLabel() noexcept { return captionLabel; }

        // What the value label's mouse handlers do, by the mouse's screen y.
        void beginDrag (int screenY);
        void continueDrag (int screenY);
        void endDrag();

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        void labelTextChanged (juce::Label*) override;
        void showValue();
        bool acceptsMouse() const { return isEnabled(); }

        juce::Label captionLabel;
        DragLabel valueLabel;
        int minimum = 0, maximum = 0;
        int value = 0;
        int committedValue = 0;
        int dragStartScreenY = 0, dragStartValue = 0;
        std::function<juce::String (int)> formatter;
        std::function<int (const juce::String&, int)> parser;

        JUCE_DECLARE_NON_COPYABLE (NumberDragEditor)
    };

    // A combo box filling the component; its change runs onChange.
    class ComboEditor : public juce::Component
    {
    public:
        ComboEditor();
        std::function<void()> onChange;
        juce::ComboBox& getComboBox() noexcept { return comboBox; }
        void resized() override { comboBox.setBounds (getLocalBounds()); }

    private:
        juce::ComboBox comboBox;
    };

    // The "Processing" column: eight processing-slot rows, the input meter, the
    // Recording Level slider with its value and the Create button.
    class CreateButtonPanel : public juce::Component
    {
    public:
        static constexpr int numSlots = 8;

        class CreateButtonLookAndFeel : public juce::LookAndFeel_V4
        {
        public:
            explicit CreateButtonLookAndFeel (const CreateButtonPanel& ownerPanel) : panel (ownerPanel) {}
            void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                       bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
            void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                                 bool shouldDrawButtonAsDown) override;

        private:
            const CreateButtonPanel& panel;
        };

        CreateButtonPanel();
        ~CreateButtonPanel() override;

        std::function<void()> onCreate;
        std::function<void (float)> onRecordingLevelChanged;
        std::function<void (int, const juce::String&)> onSlotPluginChanged;
        std::function<void (int, bool)> onSlotBypassChanged;
        std::function<void (int)> onSlotEditorRequested;

        bool captureRunning = false;

        void updateVolumeValueLabel();

        CreatorProcessingSlotRow& getSlotRow (int slot) { return *slotRows[(size_t) juce::jlimit (0, numSlots - 1, slot)]; }
        CreatorInputPeakMeter& getInputMeter() noexcept { return inputMeter; }
        juce::Slider& getRecordingLevelSlider() noexcept { return levelSlider; }
        const juce::Slider& getRecordingLevelSlider() const noexcept { return levelSlider; }
        juce::Label& getRecordingLevelValueLabel() noexcept { return levelValueLabel; }
        juce::TextButton& getCreateButton() noexcept { return createButton; }

        // The rows' places in a list area of the given height: tops and the row height.
        struct RowLayout
        {
            std::array<int, numSlots> tops {};
            int rowHeight = 28;
        };
        static RowLayout layoutRows (int listHeight);

        void paint (juce::Graphics&) override;
        void paintOverChildren (juce::Graphics&) override;
        void resized() override;

    private:
        std::vector<std::unique_ptr<CreatorProcessingSlotRow>> slotRows;
        juce::Rectangle<int> listArea;
        CreatorInputPeakMeter inputMeter;
        juce::Label levelCaptionLabel, levelValueLabel;
        juce::Slider levelSlider;
        juce::TextButton createButton;
        CreateButtonLookAndFeel createButtonLookAndFeel { *this };

        JUCE_DECLARE_NON_COPYABLE (CreateButtonPanel)
    };

    CreatorAutosamplingPanel();
    ~CreatorAutosamplingPanel() override;

    std::function<void (const corvane::creator::PlanSettings&)> onSettingsChanged;

    // Loads settings into the panel and its controls without a report: the file rate
    // becomes 0, the length 0 below 0.1 s and at most 20 s, round robins 1..10, the
    // threshold -120..0.
    void setSettings (const corvane::creator::PlanSettings& newSettings);
    const corvane::creator::PlanSettings& getSettings() const noexcept { return settings; }

    // Records the device's rate (44100 when not above 0) and shows it; no report.
    void setDeviceSampleRate (double rate);
    double getDeviceSampleRate() const noexcept { return deviceSampleRate; }

    using NumberControl = corvane::creator::settings_text::NumberControl;
    NumberDragEditor& getNumberEditor (NumberControl control) { return *numberEditors[(size_t) control]; }
    juce::ToggleButton& getReleaseToggle() noexcept { return releaseToggle; }
    juce::ComboBox& getSampleRateCombo() noexcept { return sampleRateEditor.getComboBox(); }
    juce::ComboBox& getBitDepthCombo() noexcept { return bitDepthEditor.getComboBox(); }
    juce::ComboBox& getNoteOrderCombo() noexcept { return noteOrderEditor.getComboBox(); }
    juce::ComboBox& getVelocityOrderCombo() noexcept { return velocityOrderEditor.getComboBox(); }

    // The six column groups' left edges and the dividers' x positions at a panel width,
    // and the upper control row's y at a panel height.
    struct ColumnLayout
    {
        std::array<int, 6> columnX {};
        std::array<int, 5> dividerX {};
    };
    static ColumnLayout layoutColumns (int width);
    static int upperRowY (int height);

    static constexpr float disabledAlpha = 0.45f;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void handleNumberEdit (NumberControl control, int value);
    void applyEnablingRule();
    void showNumbers();
    void notifySettings();

    corvane::creator::PlanSettings settings;
    double deviceSampleRate = 44100.0;
    std::array<juce::Label, 6> captions;
    std::array<std::unique_ptr<NumberDragEditor>, 8> numberEditors;
    juce::ToggleButton releaseToggle;
    ComboEditor sampleRateEditor, bitDepthEditor, noteOrderEditor, velocityOrderEditor;
    PanelComboBoxLookAndFeel comboLookAndFeel { juce::Colour (0xffc88c46u) };
    juce::Array<int> dividerX;
    int dividerTop = 12, dividerBottom = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CreatorAutosamplingPanel)
};
