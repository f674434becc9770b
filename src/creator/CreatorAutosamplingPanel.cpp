/*
 * Builds and drives the autosampling settings page: number fields that are dragged or typed, combo
 * boxes, a release toggle, and the Processing column with its slots, meter, level slider and
 * Create button. A user's edit runs from the control's callback into the one settings struct, the
 * corrected value is written back to the control, and then the listener gets the whole struct.
 * Loading settings goes the other way through silent setters, so it notifies nobody. Parsing,
 * formatting and the enabling rule come from the settings_text functions. Positions are worked out
 * afresh from the current size in each resized call.
 */
#include "creator/CreatorAutosamplingPanel.h"

#include "ui/CorvaneControlStyle.h"
#include "ui/vostrel/PanelFrameBorder.h"

namespace text = corvane::creator::settings_text;
using corvane::creator::PlanSettings;

namespace
{
const juce::Colour accentColour { 0xffc88c46u };
const juce::Colour panelFill { 0xff1e1e1eu };
const juce::Colour columnFill { 0xff181818u };
const juce::Colour frameOutline { 0xff050505u };
const juce::Colour frameBevel { 0xcc464646u };

constexpr int controlHeight = 26;
// A control's 26 plus a gap of 6 between the two rows.
constexpr int rowPitch = 32;
constexpr int captionHeight = 18;
// The width at which the six columns fit without spreading: the last one starts at 728, is 118
// wide and leaves a margin of 16.
constexpr int baseWidth = 862;

void styleCombo (juce::ComboBox& box, PanelComboBoxLookAndFeel& lookAndFeel)
{
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff181818u));
    box.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff1e1e1eu));
    // The cast picks the overload that takes 0 to 255. A plain int would be ambiguous between that
    // one and the float overload, which takes 0 to 1.
    box.setColour (juce::ComboBox::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xd1));
    box.setColour (juce::ComboBox::arrowColourId, accentColour);
    // The box keeps only a pointer, so whoever owns the look and feel has to take it off the box
    // before destroying it.
    box.setLookAndFeel (&lookAndFeel);
}

void paintTitledColumn (juce::Graphics& g, juce::Component& c, const juce::String& title)
{
    if (c.getWidth() <= 0 || c.getHeight() <= 0)
        return;
    g.fillAll (columnFill);
    vostrel::ui::drawPanelFrameBorder (g, c.getLocalBounds().toFloat(), frameOutline, frameBevel, vostrel::ui::panelFrameThickness);
    const juce::Rectangle<float> strip (8.0f, 8.0f, (float) (c.getWidth() - 16), (float) juce::jmin (c.getHeight() - 16, 20));
    g.setColour (juce::Colour (0xff141414u));
    g.fillRoundedRectangle (strip, 5.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xd1));
    g.setFont (13.0f);
    g.drawFittedText (title, strip.toNearestInt(), juce::Justification::centred, 1);
}
} // namespace

//==============================================================================
CreatorAutosamplingPanel::NumberDragEditor::NumberDragEditor (const juce::String& caption, int minimumValue,
                                                              int maximumValue)
    : minimum (minimumValue), maximum (juce::jmax (minimumValue, maximumValue))
{
    CreatorDragLabel::styleRow (captionLabel, caption, valueLabel);
    addAndMakeVisible (captionLabel);
    valueLabel.addListener (this);
    // Screen coordinates measure the drag against a fixed origin, whatever the label's own
    // position.
    valueLabel.onMouseDown = [this] (const juce::MouseEvent& e)
    { beginDrag (e.getScreenY()); };
    valueLabel.onMouseDrag = [this] (const juce::MouseEvent& e)
    { continueDrag (e.getScreenY()); };
    valueLabel.onMouseUp = [this] (const juce::MouseEvent& e)
    {
        if (! acceptsMouse())
            return;
        endDrag();
        // A plain click opens the text editor. A drag, a popup click or a release outside the
        // label does not.
        if (! e.mouseWasDraggedSinceMouseDown() && ! e.mods.isPopupMenu() && valueLabel.contains (e.getPosition()))
            valueLabel.showEditor();
    };
    valueLabel.onMouseDoubleClick = [this] (const juce::MouseEvent& e)
    {
        if (acceptsMouse() && ! e.mods.isPopupMenu())
            valueLabel.showEditor();
    };
    addAndMakeVisible (valueLabel);
    setValue (minimum);
}

CreatorAutosamplingPanel::NumberDragEditor::~NumberDragEditor()
{
    valueLabel.removeListener (this);
}

void CreatorAutosamplingPanel::NumberDragEditor::showValue()
{
    // Set silently, because a notification would come back through labelTextChanged and be parsed
    // as if the user had typed it.
    valueLabel.setText (formatter ? formatter (value) : juce::String (value), juce::dontSendNotification);
    repaint();
}

// Moves the shown value and the base of the next drag together, without calling onValueChanged.
// The panel calls it from inside a field's own callback to write back the corrected value; it must
// stay silent or the two would call each other without end. A drag in progress is not disturbed,
// since it counts from dragStartValue.
void CreatorAutosamplingPanel::NumberDragEditor::setValue (int newValue)
{
    // jlimit needs its bounds in order, which the constructor ensures by raising maximum to at
    // least minimum.
    value = committedValue = juce::jlimit (minimum, maximum, newValue);
    showValue();
}

// Leaves committedValue alone; endDrag, or a setValue from the listener, brings it up to date. The
// listener is called even when the clamped value is the same as before.
void CreatorAutosamplingPanel::NumberDragEditor::setAndNotify (int newValue)
{
    value = juce::jlimit (minimum, maximum, newValue);
    showValue();
    if (onValueChanged)
        onValueChanged (value);
}

void CreatorAutosamplingPanel::NumberDragEditor::setTextConverter (std::function<juce::String (int)> newFormatter,
                                                                   std::function<int (const juce::String&, int)> newParser)
{
    formatter = std::move (newFormatter);
    parser = std::move (newParser);
    // Shows the current value again, as the text so far was made by the previous formatter or as
    // plain digits.
    showValue();
}

void CreatorAutosamplingPanel::NumberDragEditor::beginDrag (int screenY)
{
    if (! acceptsMouse())
        return;
    dragStartScreenY = screenY;
    dragStartValue = committedValue;
}

void CreatorAutosamplingPanel::NumberDragEditor::continueDrag (int screenY)
{
    // At the start height there is nothing to change, so a click without movement sends no edit.
    if (! acceptsMouse() || screenY == dragStartScreenY)
        return;
    // Counted from the start of the drag rather than from the last event, so the result depends on
    // the distance moved and not on how many events arrived.
    setAndNotify (text::dragValue (dragStartValue, dragStartScreenY, screenY));
}

void CreatorAutosamplingPanel::NumberDragEditor::endDrag()
{
    committedValue = value;
}

void CreatorAutosamplingPanel::NumberDragEditor::labelTextChanged (juce::Label* label)
{
    if (label != &valueLabel)
        return;

    const auto typed = valueLabel.getText().trim();
    if (typed.isEmpty())
    {
        // Blank input is not an edit: the old value goes back into the label and nobody is
        // notified.
        showValue();
        return;
    }
    // A parser takes all text that is not blank, so the integer path below serves only the fields
    // without one.
    if (parser)
    {
        setAndNotify (parser (typed, value));
        return;
    }
    if (text::isIntegerText (typed))
    {
        // Out-of-range numbers are clamped, not refused: 50 typed into Layers, which runs from 1
        // to 20, becomes 20.
        setAndNotify (text::readCInteger (typed));
        return;
    }
    // Other text is dropped by writing the last value back over it.
    showValue();
}

void CreatorAutosamplingPanel::NumberDragEditor::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> box (0.5f, 1.0f, (float) getWidth() - 1.0f, (float) getHeight() - 2.0f);
    g.setColour (panelFill);
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (juce::Colour (0x8cb65268u));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
}

void CreatorAutosamplingPanel::NumberDragEditor::resized()
{
    // Half the width, but from 44 to 70 and not wider than the field. A field 110 wide gives 55,
    // one of 150 gives 70, one of 60 gives 44.
    const int captionWidth = juce::jmin (70, getWidth(), juce::jmax (44, getWidth() / 2));
    auto area = getLocalBounds();
    captionLabel.setBounds (area.removeFromLeft (captionWidth));
    valueLabel.setBounds (area);
}

//==============================================================================
CreatorAutosamplingPanel::ComboEditor::ComboEditor()
{
    comboBox.onChange = [this]
    {
        // Looked up when the box changes, so the owner can set onChange after construction.
        if (onChange)
            onChange();
    };
    addAndMakeVisible (comboBox);
}

//==============================================================================
CreatorAutosamplingPanel::CreateButtonPanel::CreateButtonPanel()
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        auto row = std::make_unique<CreatorProcessingSlotRow> (slot);
        row->onPluginSelected = [this] (int index, const juce::String& id)
        {
            if (onSlotPluginChanged)
                onSlotPluginChanged (index, id);
        };
        row->onBypassChanged = [this] (int index, bool bypassed)
        {
            if (onSlotBypassChanged)
                onSlotBypassChanged (index, bypassed);
        };
        row->onOpenEditor = [this] (int index)
        {
            if (onSlotEditorRequested)
                onSlotEditorRequested (index);
        };
        // Has to come before the move, which leaves row null. The component itself stays at its
        // address, so the parent's pointer to it remains valid.
        addAndMakeVisible (*row);
        slotRows.push_back (std::move (row));
    }

    addAndMakeVisible (inputMeter);

    corvane::ui::control_style::configureLabel (levelCaptionLabel, "Recording Level", juce::Colours::white.withAlpha ((juce::uint8) 0xd1),
                                                13.0f, 0, juce::Justification::centredLeft);
    corvane::ui::control_style::configureLabel (levelValueLabel, {}, juce::Colours::white.withAlpha ((juce::uint8) 0xb8), 13.0f, 0,
                                                juce::Justification::centredRight);
    addAndMakeVisible (levelCaptionLabel);
    addAndMakeVisible (levelValueLabel);

    levelSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    levelSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    levelSlider.setRange (-24.0, 12.0, 0.1);
    // Puts 0 dB in the middle of the track, where a linear scale would have -6. It is computed
    // from the range, so setRange has to come first.
    levelSlider.setSkewFactorFromMidPoint (0.0);
    levelSlider.setValue (0.0, juce::dontSendNotification);
    levelSlider.setDoubleClickReturnValue (true, 0.0);
    levelSlider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff242424u));
    levelSlider.setColour (juce::Slider::trackColourId, juce::Colour (0xbfb65268u));
    levelSlider.setColour (juce::Slider::thumbColourId, juce::Colour (0xebb65268u));
    levelSlider.onValueChange = [this]
    {
        updateVolumeValueLabel();
        // The listener gets a gain converted from the slider's dB value, while the label shows the
        // dB value as text.
        if (onRecordingLevelChanged)
            onRecordingLevelChanged (text::recordingGainForDb (levelSlider.getValue()));
    };
    addAndMakeVisible (levelSlider);
    updateVolumeValueLabel();

    const auto buttonText = juce::Colours::white.withAlpha ((juce::uint8) 0xf0);
    corvane::ui::control_style::prepareCustomTextButton (createButton, createButtonLookAndFeel, "Create", false, buttonText, buttonText);
    createButton.onClick = [this]
    {
        // Checked at the click, so a second run can't be started from this button while
        // captureRunning is set.
        if (! captureRunning && onCreate)
            onCreate();
    };
    addAndMakeVisible (createButton);
}

CreatorAutosamplingPanel::CreateButtonPanel::~CreateButtonPanel()
{
    // The look and feel is a member too, so the button lets go of it before the members are
    // destroyed.
    createButton.setLookAndFeel (nullptr);
}

void CreatorAutosamplingPanel::CreateButtonPanel::updateVolumeValueLabel()
{
    levelValueLabel.setText (text::recordingLevelText (levelSlider.getValue()), juce::dontSendNotification);
}

// Fits the rows in three stages. Rows of 28 get equal gaps above, between and below as long as
// these reach 8. Otherwise the inner gaps are fixed at 8 and the rows shrink to no less than 24.
// If that is still too tall, the gaps shrink to no less than 2. Both resized and paintOverChildren
// call this with the same list height, which keeps the separators between the rows.
CreatorAutosamplingPanel::CreateButtonPanel::RowLayout CreatorAutosamplingPanel::CreateButtonPanel::layoutRows (int listHeight)
{
    RowLayout layout;
    const int height = juce::jmax (0, listHeight);
    int rowHeight = 28;
    // One gap more than there are rows, as the space above the first and below the last counts
    // too. If there were 4 slots, a height of 200 would give (200 - 112) / 5 = 17.
    int gap = (height - numSlots * rowHeight) / (numSlots + 1);
    int top = 0;
    if (gap >= 8)
    {
        top = gap;
    }
    else
    {
        gap = 8;
        if (numSlots * rowHeight + (numSlots - 1) * gap > height)
        {
            // Again with 4 slots, a height of 130 is short of the 4 * 28 + 3 * 8 = 136 needed, so
            // the rows become (130 - 24) / 4 = 26.
            rowHeight = juce::jmax (24, (height - (numSlots - 1) * gap) / numSlots);
            // Dividing by numSlots - 1 here needs at least two slots.
            if (numSlots * rowHeight + (numSlots - 1) * gap > height)
                gap = juce::jmax (2, (height - numSlots * rowHeight) / (numSlots - 1));
        }
        // Centres the block, sharing what is left over between top and bottom.
        top = (height - (numSlots * rowHeight + (numSlots - 1) * gap)) / 2;
    }

    layout.rowHeight = rowHeight;
    for (int i = 0; i < numSlots; ++i)
        layout.tops[(size_t) i] = top + i * (rowHeight + gap);
    return layout;
}

void CreatorAutosamplingPanel::CreateButtonPanel::paint (juce::Graphics& g)
{
    paintTitledColumn (g, *this, "Processing");
}

// Runs after the slot rows have painted, so they can't cover the separators.
void CreatorAutosamplingPanel::CreateButtonPanel::paintOverChildren (juce::Graphics& g)
{
    if (listArea.isEmpty())
        return;
    const auto layout = layoutRows (listArea.getHeight());
    g.setColour (juce::Colour (0x6b5c5c5cu));
    const float left = (float) listArea.getX() + 10.0f;
    const float right = (float) listArea.getRight() - 10.0f;
    auto separator = [&] (int gapTop, int gapBottom)
    {
        // The line goes halfway into the gap: one from 45 to 53 gets it at 49. A gap without
        // height gets none.
        if (gapBottom > gapTop)
            g.fillRect (juce::Rectangle<float> (left, (float) (listArea.getY() + (gapTop + gapBottom) / 2), right - left, 1.0f));
    };
    separator (0, layout.tops[0]);
    for (int i = 1; i < numSlots; ++i)
        separator (layout.tops[(size_t) i - 1] + layout.rowHeight, layout.tops[(size_t) i]);
    separator (layout.tops[numSlots - 1] + layout.rowHeight, listArea.getHeight());
}

void CreatorAutosamplingPanel::CreateButtonPanel::resized()
{
    auto inner = getLocalBounds().reduced (8);
    // The title strip runs from y = 8 and is up to 20 high, so 26 leaves 6 free beneath it.
    inner.removeFromTop (juce::jmin (inner.getHeight(), 26));
    // Cut off before the list gets the remainder, so a low panel takes height from the slots
    // first. The parts below use 34 + 8 + 18 + 18 + 10 + 34 = 122 of the 156; the rest stays free
    // under the button.
    auto lower = inner.removeFromBottom (juce::jmin (inner.getHeight(), 156));
    listArea = inner.withTrimmedLeft (6).withTrimmedRight (6);

    const auto layout = layoutRows (listArea.getHeight());
    for (int i = 0; i < numSlots; ++i)
        slotRows[(size_t) i]->setBounds (listArea.getX(), listArea.getY() + layout.tops[(size_t) i], listArea.getWidth(), layout.rowHeight);

    lower = lower.withTrimmedLeft (6).withTrimmedRight (6);
    inputMeter.setBounds (lower.removeFromTop (juce::jmin (lower.getHeight(), 34)));
    lower.removeFromTop (juce::jmin (lower.getHeight(), 8));
    auto levelRow = lower.removeFromTop (juce::jmin (lower.getHeight(), 18));
    levelCaptionLabel.setBounds (levelRow.removeFromLeft (juce::jmin (levelRow.getWidth(), 118)));
    levelValueLabel.setBounds (levelRow);
    levelSlider.setBounds (lower.removeFromTop (juce::jmin (lower.getHeight(), 18)));
    lower.removeFromTop (juce::jmin (lower.getHeight(), 10));
    const int buttonHeight = juce::jmin (lower.getHeight(), 34);
    // The width is fixed at 150, 75 to each side of the centre; only the height gives way.
    createButton.setBounds (lower.getCentreX() - 75, lower.getY(), 150, buttonHeight);
}

void CreatorAutosamplingPanel::CreateButtonPanel::CreateButtonLookAndFeel::drawButtonBackground (
    juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    if (button.getWidth() <= 0 || button.getHeight() <= 0)
        return;
    const juce::Rectangle<float> area (0.5f, 0.5f, (float) button.getWidth() - 1.0f, (float) button.getHeight() - 1.0f);
    // Read at paint time, so a change of the flag shows with the next repaint. Hover and pressed
    // states make no difference here.
    const bool running = panel.captureRunning;
    g.setColour (juce::Colour (running ? 0xffbb5e73u : 0xffb65268u));
    g.fillRect (area);
    vostrel::ui::drawPanelFrameBorder (g, area, juce::Colour (running ? 0xf2b65268u : 0xc7b65268u),
                                       juce::Colour (running ? 0x75b65268u : 0x52b65268u), vostrel::ui::panelFrameThickness);
}

void CreatorAutosamplingPanel::CreateButtonPanel::CreateButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                                                           bool, bool)
{
    corvane::ui::control_style::drawCustomTextButtonLabel (g, button, 13.0f, 10);
}

//==============================================================================
CreatorAutosamplingPanel::CreatorAutosamplingPanel()
{
    // In the order of the columns in layoutColumns, as caption i is placed at columnX[i].
    const char* captionTexts[] = { "Note Range", "Velocity Layers", "Round Robin", "Sample Properties", "Files Properties", "Sampling Order" };
    for (size_t i = 0; i < captions.size(); ++i)
    {
        captions[i].setText (captionTexts[i], juce::dontSendNotification);
        captions[i].setJustificationType (juce::Justification::centred);
        captions[i].setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xc7));
        addAndMakeVisible (captions[i]);
    }

    struct EditorSpec
    {
        const char* caption;
        int minimum, maximum;
    };
    // Read by position: the index of a row is cast to its NumberControl in the loop, so the rows
    // must keep the order of that enum.
    const EditorSpec specs[] = { { "From", 0, 127 }, { "To", 0, 127 }, { "Layers", 1, 20 }, { "Count", 1, 10 }, { "Note Step", 1, 12 }, { "Curve", -100, 100 }, { "Length", 0, 200 }, { "Threshold", -120, 0 } };
    for (size_t i = 0; i < numberEditors.size(); ++i)
    {
        numberEditors[i] = std::make_unique<NumberDragEditor> (specs[i].caption, specs[i].minimum, specs[i].maximum);
        const auto control = (NumberControl) i;
        numberEditors[i]->onValueChanged = [this, control] (int v)
        { handleNumberEdit (control, v); };
        addAndMakeVisible (*numberEditors[i]);
    }
    // The field works on whole numbers from 0 to 200 while the settings hold seconds.
    // lengthEditorValue turns seconds into the field's number, and these two functions turn that
    // number into text and back.
    getNumberEditor (NumberControl::length).setTextConverter ([] (int v)
                                                              { return text::formatLength (v); },
                                                              [] (const juce::String& t, int current)
                                                              { return text::parseLength (t, current); });
    getNumberEditor (NumberControl::threshold)
        .setTextConverter ([] (int v)
                           { return text::formatThreshold (v); },
                           [] (const juce::String& t, int current)
                           { return text::parseThreshold (t, current); });

    releaseToggle.setButtonText ("Capture Release");
    releaseToggle.setColour (juce::ToggleButton::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xd1));
    releaseToggle.setColour (juce::ToggleButton::tickColourId, accentColour);
    releaseToggle.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x40));
    releaseToggle.onClick = [this]
    {
        settings.captureRelease = releaseToggle.getToggleState();
        // Applied before the listener is told, so the page already matches the new settings.
        applyEnablingRule();
        notifySettings();
    };
    addAndMakeVisible (releaseToggle);

    // The item ids are the bit depths themselves, so setSettings can select by fileBitRate
    // directly.
    bitDepthEditor.getComboBox().addItem ("16-bit", 16);
    bitDepthEditor.getComboBox().addItem ("24-bit", 24);
    bitDepthEditor.getComboBox().addItem ("32-bit", 32);
    // A combo box uses id 0 for "nothing selected", so the ids are the direction plus one:
    // direction 0 selects item 1, "Lo Note to Hi".
    noteOrderEditor.getComboBox().addItem ("Lo Note to Hi", 1);
    noteOrderEditor.getComboBox().addItem ("Hi Note to Lo", 2);
    velocityOrderEditor.getComboBox().addItem ("Lo Vel to Hi", 1);
    velocityOrderEditor.getComboBox().addItem ("Hi Vel to Lo", 2);

    bitDepthEditor.onChange = [this]
    {
        settings.fileBitRate = text::fileBitRateForItem (bitDepthEditor.getComboBox().getSelectedId());
        notifySettings();
    };
    noteOrderEditor.onChange = [this]
    {
        settings.noteCaptureDirection = text::captureDirectionForItem (noteOrderEditor.getComboBox().getSelectedId());
        notifySettings();
    };
    velocityOrderEditor.onChange = [this]
    {
        settings.velocityCaptureDirection = text::captureDirectionForItem (velocityOrderEditor.getComboBox().getSelectedId());
        notifySettings();
    };

    comboLookAndFeel.comboFontHeight = 14.0f;
    for (auto* editor : { &sampleRateEditor, &bitDepthEditor, &noteOrderEditor, &velocityOrderEditor })
    {
        styleCombo (editor->getComboBox(), comboLookAndFeel);
        addAndMakeVisible (*editor);
    }

    // A rate is stored first because setSettings fills the rate box again from deviceSampleRate.
    setDeviceSampleRate (44100.0);
    setSettings (PlanSettings {});
}

CreatorAutosamplingPanel::~CreatorAutosamplingPanel()
{
    // The boxes point to comboLookAndFeel, a member of this panel, so they are detached before the
    // members go.
    for (auto* editor : { &sampleRateEditor, &bitDepthEditor, &noteOrderEditor, &velocityOrderEditor })
        editor->getComboBox().setLookAndFeel (nullptr);
}

void CreatorAutosamplingPanel::notifySettings()
{
    if (onSettingsChanged)
        onSettingsChanged (settings);
}

void CreatorAutosamplingPanel::showNumbers()
{
    getNumberEditor (NumberControl::from).setValue (settings.startMidiNote);
    getNumberEditor (NumberControl::to).setValue (settings.endMidiNote);
    getNumberEditor (NumberControl::layers).setValue (settings.velocityLayers);
    getNumberEditor (NumberControl::count).setValue (settings.roundRobinCount);
    getNumberEditor (NumberControl::noteStep).setValue (settings.noteStep);
    getNumberEditor (NumberControl::curve).setValue (settings.velocityCurveAmount);
    getNumberEditor (NumberControl::length).setValue (text::lengthEditorValue (settings.noteLengthSeconds));
    getNumberEditor (NumberControl::threshold).setValue (settings.releaseThresholdDb);
}

void CreatorAutosamplingPanel::setSettings (const PlanSettings& newSettings)
{
    // The controls are filled from the normalised copy, so they show what settings really holds.
    // The caller is not told of corrections, as nothing here notifies.
    settings = text::normalisedForPanel (newSettings);
    showNumbers();
    releaseToggle.setToggleState (settings.captureRelease, juce::dontSendNotification);
    applyEnablingRule();
    setDeviceSampleRate (deviceSampleRate);

    auto select = [] (juce::ComboBox& box, int id)
    {
        if (box.indexOfItemId (id) >= 0)
            box.setSelectedId (id, juce::dontSendNotification);
        else
            box.setSelectedId (0, juce::dontSendNotification);
    };
    select (bitDepthEditor.getComboBox(), settings.fileBitRate);
    select (noteOrderEditor.getComboBox(), settings.noteCaptureDirection + 1);
    select (velocityOrderEditor.getComboBox(), settings.velocityCaptureDirection + 1);
}

// Keeps the box at a single entry, so it displays the device's rate and offers no choice. The rate
// is not written into settings.
void CreatorAutosamplingPanel::setDeviceSampleRate (double rate)
{
    deviceSampleRate = text::deviceRateOrDefault (rate);
    auto& box = sampleRateEditor.getComboBox();
    box.clear (juce::dontSendNotification);
    box.addItem (text::sampleRateText (deviceSampleRate), 1);
    box.setSelectedId (1, juce::dontSendNotification);
}

void CreatorAutosamplingPanel::applyEnablingRule()
{
    const auto enabling = text::enablingFor (settings);
    releaseToggle.setEnabled (enabling.releaseToggleEnabled);
    releaseToggle.setAlpha (enabling.releaseToggleEnabled ? 1.0f : disabledAlpha);
    auto& threshold = getNumberEditor (NumberControl::threshold);
    threshold.setEnabled (enabling.thresholdEnabled);
    threshold.setAlpha (enabling.thresholdEnabled ? 1.0f : disabledAlpha);
}

void CreatorAutosamplingPanel::handleNumberEdit (NumberControl control, int value)
{
    // Changes settings first; the cases below then read the result back, so a field shows the
    // stored value even where it differs from the one entered.
    text::applyNumberEdit (settings, control, value);
    switch (control)
    {
        case NumberControl::from:
        case NumberControl::to:
            // Both ends are refreshed after an edit of either, so a change made to the other end
            // shows as well.
            getNumberEditor (NumberControl::from).setValue (settings.startMidiNote);
            getNumberEditor (NumberControl::to).setValue (settings.endMidiNote);
            break;
        case NumberControl::layers:
            getNumberEditor (control).setValue (settings.velocityLayers);
            break;
        case NumberControl::count:
            getNumberEditor (control).setValue (settings.roundRobinCount);
            break;
        case NumberControl::noteStep:
            getNumberEditor (control).setValue (settings.noteStep);
            break;
        case NumberControl::curve:
            getNumberEditor (control).setValue (settings.velocityCurveAmount);
            break;
        case NumberControl::length:
            getNumberEditor (control).setValue (text::lengthEditorValue (settings.noteLengthSeconds));
            // The note length is an input of the rule, so the toggle and the threshold may have to
            // change state.
            applyEnablingRule();
            break;
        case NumberControl::threshold:
            getNumberEditor (control).setValue (settings.releaseThresholdDb);
            break;
    }
    notifySettings();
}

CreatorAutosamplingPanel::ColumnLayout CreatorAutosamplingPanel::layoutColumns (int width)
{
    static constexpr std::array<int, 6> baseX { 16, 134, 252, 370, 610, 728 };
    static constexpr std::array<int, 6> groupWidth { 118, 118, 118, 240, 118, 118 };
    // Extra width is split over the five spaces between six columns. At 962 there are 100 to
    // spare, so each space grows by 20 and the columns start at 16, 154, 292, 430, 690 and 828.
    // Below 862 they keep their base places.
    const int share = juce::jmax (0, width - baseWidth) / 5;

    ColumnLayout layout;
    for (size_t i = 0; i < baseX.size(); ++i)
        layout.columnX[i] = baseX[i] + (int) i * share;
    for (size_t i = 0; i < layout.dividerX.size(); ++i)
        layout.dividerX[i] = layout.columnX[i] + groupWidth[i] + share / 2;
    return layout;
}

// Gives the y of the upper control row; the lower one follows 32 further down. Panels up to 104
// high use a fixed 38.
int CreatorAutosamplingPanel::upperRowY (int height)
{
    if (height - 16 <= 88)
        return 38;
    // The first bound leaves 12 under the lower row, since both rows take 32 + 26 = 58. It wins on
    // low panels: 110 gives min (40, 41) = 40. At 150 the second wins with 89 - 21 = 68.
    return juce::jmin (height - 70, 2 * (height - 16) / 3 - 21);
}

void CreatorAutosamplingPanel::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    g.fillAll (panelFill);
    vostrel::ui::drawPanelFrameBorder (g, getLocalBounds().toFloat(), frameOutline, frameBevel, vostrel::ui::panelFrameThickness);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1f));
    // The height is held at 0 when the panel is under 24 high and the two ends cross.
    for (const int x : dividerX)
        g.fillRect (juce::Rectangle<float> ((float) x, (float) dividerTop, 1.0f, (float) juce::jmax (0, dividerBottom - dividerTop)));
}

void CreatorAutosamplingPanel::resized()
{
    const auto columns = layoutColumns (getWidth());
    const int upper = upperRowY (getHeight());
    const int lower = upper + rowPitch;
    // A caption is 18 high, so it ends 10 above the upper row: a row at 68 puts it at 40 to 58.
    // The floor of 40 keeps it from starting above 12, level with the dividers.
    const int captionY = juce::jmax (upper, 40) - 28;

    dividerX.clearQuick();
    for (const int x : columns.dividerX)
        dividerX.add (x);
    dividerTop = 12;
    dividerBottom = getHeight() - 12;

    // Must match groupWidth in layoutColumns, or captions and controls would no longer line up
    // with the dividers.
    static constexpr std::array<int, 6> groupWidth { 118, 118, 118, 240, 118, 118 };
    for (size_t i = 0; i < captions.size(); ++i)
        captions[i].setBounds (columns.columnX[i], captionY, groupWidth[i], captionHeight);

    // Gives the bounds of a control, 4 in from each side of its column, with 8 between parts.
    // Column 3 in two parts has 232 inside, so each part is (232 - 8) / 2 = 112 wide and they
    // start at 4 and 124.
    auto cell = [&] (size_t column, int y, int part = 0, int parts = 1)
    {
        const int inner = groupWidth[column] - 8;
        const int partWidth = (inner - (parts - 1) * 8) / parts;
        return juce::Rectangle<int> (columns.columnX[column] + 4 + part * (partWidth + 8), y, partWidth, controlHeight);
    };

    getNumberEditor (NumberControl::from).setBounds (cell (0, upper));
    getNumberEditor (NumberControl::to).setBounds (cell (0, lower));
    getNumberEditor (NumberControl::layers).setBounds (cell (1, upper));
    getNumberEditor (NumberControl::curve).setBounds (cell (1, lower));
    getNumberEditor (NumberControl::count).setBounds (cell (2, upper));
    // The column of 240 holds two controls side by side in each row, the others one.
    getNumberEditor (NumberControl::noteStep).setBounds (cell (3, upper, 0, 2));
    getNumberEditor (NumberControl::length).setBounds (cell (3, upper, 1, 2));
    getNumberEditor (NumberControl::threshold).setBounds (cell (3, lower, 0, 2));
    releaseToggle.setBounds (cell (3, lower, 1, 2));
    sampleRateEditor.setBounds (cell (4, upper));
    bitDepthEditor.setBounds (cell (4, lower));
    velocityOrderEditor.setBounds (cell (5, upper));
    noteOrderEditor.setBounds (cell (5, lower));
}
