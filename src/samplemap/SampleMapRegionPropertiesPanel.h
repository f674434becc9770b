#pragma once

#include "samplemap/SampleMapRegionPropertiesEdits.h"
#include "ui/CorvaneDialogStyle.h"
#include "ui/PanelComboBoxLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The region properties of the Sample Map page: 23 numeric rows, five combo boxes,
// five buttons and two toggles. The page owns two of them: layout mode 0 is the
// mapping column (keys, velocities, tuning, clip and loop points) under a "Metadata"
// header, layout mode 1 the processing strip below the canvas (fades, trim, loop and
// crossfade, filter, normalise, level, tilt, pitch correction, channel mode). Both
// hold every control; the mode decides which are shown.
//
// The panel holds no model: the page pushes what each row shows (setValueState) and
// writes the boxes and buttons directly without notification; every user edit goes
// out through the callbacks. Message thread only.
class SampleMapRegionPropertiesPanel : public juce::Component
{
public:
    // The rows, in panel order; the value is the row's index in editorRows.
    using Property = SampleMapRegionProperty;
    static constexpr int propertyCount = 23;

    // What the page shows in one row. For a mixed row (the selection holds different
    // values) value is the smallest of them; baseValue is where a drag starts.
    struct ValueState
    {
        bool enabled = false;
        bool mixed = false;
        int value = 0;
        int baseValue = 0;
        // The selection has no such value (the loop rows of regions without a loop):
        // the row shows "Off", and a drag or a typed value starts from value.
        bool absent = false;
    };

    // Formatting, drag and parse rules of one row, as plain functions (the rows use
    // them; the tests check them on their own).
    static juce::String formatValueText (Property property, int value, bool mixed, bool absent = false);
    // The value a vertical drag of dy pixels (upwards positive) gives from start;
    // clamped for the rows that clamp.
    static int dragValue (Property property, int start, int dy);
    // The clamp a row applies itself before reporting (trims, tilt, anchor, level,
    // and filter and curve for their drags); other rows pass the value unchanged.
    static int clampForRow (Property property, int value);
    // Typed text: a whole decimal integer (for "Level" a decimal number of dB, an
    // optional "dBFS" after it, reported in tenths rounded half to even). Returns
    // false for anything else ("1-2", "-", ".", "abc", "6 dB"), which changes nothing.
    static bool parseTypedValue (Property property, const juce::String& text, int& valueOut);
    // The bare number the text editor opens with.
    static juce::String editorText (Property property, int value);
    // Rows whose drags on a mixed selection report a shared delta.
    static bool dragsRelativelyWhenMixed (Property property);
    static juce::String labelFor (Property property);

    class EditorRow;

    SampleMapRegionPropertiesPanel();
    ~SampleMapRegionPropertiesPanel() override;

    //==============================================================================
    // Callbacks (message thread; an empty one is skipped).
    std::function<void()> onEditGestureStarted;
    std::function<void()> onEditGestureEnded;
    std::function<void (int)> onLoopModeChanged;
    std::function<void (int)> onCrossfadeCurveChanged;
    std::function<void (int)> onHiCutCurveModeChanged;
    std::function<void (bool)> onZeroCrossingChanged;
    std::function<void (bool)> onZoomWaveformChanged;
    std::function<void (int)> onChannelModeChanged;
    std::function<void (bool)> onNormalizeToggled;
    std::function<void (int)> onNormalizeModeChanged;
    std::function<void (int)> onLevelChanged; // tenths of dBFS
    std::function<void()> onLevelingClicked;
    std::function<void()> onPitchCorrectionClicked;
    std::function<void()> onScanPitchClicked;
    std::function<void()> onRemoveClicked;
    // (row, new value, relative, delta): delta is the change since the last report of
    // a relative drag, 0 for absolute values.
    std::function<void (Property, int, bool, int)> onValueChanged;

    //==============================================================================
    void setValueState (Property property, const ValueState& state);
    EditorRow* getRow (Property property) const noexcept;

    // Shows the controls of layoutMode and hides the others; both toggles always show.
    void updateControlVisibility();
    // Writes layoutMode, then updateControlVisibility, resized and repaint.
    void setLayoutMode (int mode);

    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    juce::OwnedArray<EditorRow> editorRows;
    juce::Label fadeTrimLabel;
    juce::ComboBox loopModeBox, crossfadeCurveBox, hiCutCurveBox, channelModeBox, normalizeModeBox;
    juce::TextButton normalizeButton, levelingButton, pitchCorrectionButton, scanPitchButton, removeButton;
    juce::ToggleButton zeroCrossingToggle { "Zero Crossing" };
    juce::ToggleButton zoomWaveformToggle { "Zoom Waveform" };
    // Declared after the controls that use them; the destructor detaches them first.
    PanelComboBoxLookAndFeel comboLookAndFeel { juce::Colour (0xffc88c46u) };
    corvane::ui::dialog_style::DialogButtonLookAndFeel buttonLookAndFeel;
    juce::Array<int> separatorXs;
    int separatorTop = 0, separatorBottom = 0;
    int layoutMode = 0; // 0 mapping column, 1 processing strip; written by the owner only

private:
    void addEditor (Property property, const juce::String& name);
    void layoutStrip();
    void layoutColumn();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleMapRegionPropertiesPanel)
};

// One numeric row: a name and a value that takes vertical drags, clicks and typing.
class SampleMapRegionPropertiesPanel::EditorRow : public juce::Component,
                                                  private juce::Label::Listener
{
public:
    class ValueLabel : public juce::Label
    {
    public:
        std::function<void (const juce::MouseEvent&)> onMouseDown, onMouseDrag, onMouseUp, onDoubleClick;
        std::function<void (juce::TextEditor&)> onEditorShown;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void editorShown (juce::TextEditor*) override;
    };

    EditorRow (SampleMapRegionPropertiesPanel& owner, Property property, const juce::String& name);
    ~EditorRow() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The drag steps with pointer positions in screen coordinates (the value label's
    // mouse callbacks call them; tests call them directly).
    void beginDrag (int screenY);
    void dragTo (int screenY);
    void endDrag();
    // What typing does with the text (Return or losing the focus).
    void commitTypedText (const juce::String& text);

    SampleMapRegionPropertiesPanel& owner;
    const Property property;
    juce::Label nameLabel;
    ValueLabel valueLabel;
    bool enabled = false;
    bool mixed = false;
    bool absent = false;
    int value = 0;
    int baseValue = 0;
    int dragStartY = 0;
    int dragStartValue = 0;
    int lastSentValue = 0;
    bool relativeDrag = false;
    bool gestureStarted = false;
    bool highlighted = false;
    juce::Colour accentColour { 0xff5c5c5cu };

private:
    void labelTextChanged (juce::Label*) override;
    void setAndNotify (int newValue, bool relative);
    void showValueText();

    bool pressed = false;
};
