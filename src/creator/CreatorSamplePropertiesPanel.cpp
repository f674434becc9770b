/*
 * Edits the key and velocity numbers of the selected cells through five rows that share one State.
 * A drag or typed text in a row reports to handleRowReport, which clamps the number into the
 * state, writes the result back to the rows and then calls the owner. Data from the owner comes in
 * through loadState, which clears the edit marks and reports nothing. Because rows are rewritten
 * in the middle of a drag, each row keeps the drag's starting point apart from its shown value.
 */
#include "creator/CreatorSamplePropertiesPanel.h"

#include "creator/CreatorCaptureFiles.h"
#include "creator/CreatorSettingsText.h"
#include "ui/vostrel/PanelFrameBorder.h"

namespace text = corvane::creator::settings_text;

namespace
{
CreatorSamplePropertiesPanel::PropertyEdit& editFor (CreatorSamplePropertiesPanel::State& state, CreatorSamplePropertiesPanel::Row row)
{
    using Row = CreatorSamplePropertiesPanel::Row;
    switch (row)
    {
        case Row::rootKey:
            return state.rootKey;
        case Row::lowKey:
            return state.lowKey;
        case Row::highKey:
            return state.highKey;
        case Row::lowVelocity:
            return state.lowVelocity;
        case Row::highVelocity:
            break;
    }
    return state.highVelocity;
}

// Accepts the bounds in either order, since jlimit needs the lower one first: a value of 50
// between 72 and 60 gives 60.
int clampBetween (int value, int low, int high)
{
    return juce::jlimit (juce::jmin (low, high), juce::jmax (low, high), value);
}
} // namespace

// With root 60 and notes 48 to 72, a low note of 64 also moves the root to 64, while a low note of
// 80 stops at 72 and takes the root there too. Velocities have no third number to pull along.
void CreatorSamplePropertiesPanel::applyRowReport (State& state, Row row, int value, bool isMixed, int delta)
{
    switch (row)
    {
        case Row::rootKey:
            state.rootKey.value = clampBetween (value, state.lowKey.value, state.highKey.value);
            break;
        case Row::lowKey:
            state.lowKey.value = clampBetween (value, 0, state.highKey.value);
            state.rootKey.value = clampBetween (state.rootKey.value, state.lowKey.value, state.highKey.value);
            break;
        case Row::highKey:
            state.highKey.value = clampBetween (value, state.lowKey.value, 127);
            state.rootKey.value = clampBetween (state.rootKey.value, state.lowKey.value, state.highKey.value);
            break;
        case Row::lowVelocity:
            state.lowVelocity.value = clampBetween (value, 0, state.highVelocity.value);
            break;
        case Row::highVelocity:
            state.highVelocity.value = clampBetween (value, state.lowVelocity.value, 127);
            break;
    }

    // Only the reported row is marked. The delta replaces the one before it instead of adding up,
    // so the owner has to apply each report as it comes.
    auto& edit = editFor (state, row);
    edit.mixed = isMixed;
    edit.edited = true;
    edit.relative = isMixed;
    edit.delta = delta;
}

// Notes are limited to 0..127 because JUCE gives no name outside that range. With root 60, notes
// 48 to 72, velocities 0 to 127 and middle C as C4, the title is "Root 60 - Note C3 to C5 - Vel 0
// to 127".
juce::String CreatorSamplePropertiesPanel::titleFor (const State& state, MiddleCStandard middleC)
{
    if (! state.hasSelection)
        return "Region";
    // The keyboard's own names: sharps, middle C as the settings name it.
    const auto noteName = [middleC] (int note)
    { return juce::MidiMessage::getMidiNoteName (juce::jlimit (0, 127, note), true, true, middleC == MiddleCStandard::c3 ? 3 : 4); };
    return "Root " + juce::String (juce::jlimit (0, 127, state.rootKey.value)) + " - Note " + noteName (state.lowKey.value) + " to "
           + noteName (state.highKey.value) + " - Vel " + juce::String (state.lowVelocity.value) + " to "
           + juce::String (state.highVelocity.value);
}

void CreatorSamplePropertiesPanel::setMiddleCStandard (MiddleCStandard standard)
{
    middleC = standard;
    repaint();
}

//==============================================================================
CreatorSamplePropertiesPanel::EditorRow::EditorRow (const juce::String& caption, int minimumValue)
    : minimum (minimumValue)
{
    CreatorDragLabel::styleRow (captionLabel, caption, valueLabel);
    addAndMakeVisible (captionLabel);
    valueLabel.addListener (this);
    valueLabel.onMouseDown = [this] (const juce::MouseEvent& e)
    { beginDrag (e.getScreenY()); };
    valueLabel.onMouseDrag = [this] (const juce::MouseEvent& e)
    { continueDrag (e.getScreenY()); };
    valueLabel.onMouseUp = [this] (const juce::MouseEvent& e)
    {
        // The drag is closed before the editor can open. Only a plain click released over the
        // label opens it, so the end of a drag does not start text entry.
        endDrag();
        if (isEnabled() && ! e.mouseWasDraggedSinceMouseDown() && ! e.mods.isPopupMenu() && valueLabel.contains (e.getPosition()))
            valueLabel.showEditor();
    };
    valueLabel.onMouseDoubleClick = [this] (const juce::MouseEvent& e)
    {
        if (isEnabled() && ! e.mods.isPopupMenu())
            valueLabel.showEditor();
    };
    addAndMakeVisible (valueLabel);
    // Shows the minimum without a report, as showValue sets the text without notifying the
    // listener registered above.
    setValue (minimum, false);
}

CreatorSamplePropertiesPanel::EditorRow::~EditorRow()
{
    valueLabel.removeListener (this);
}

void CreatorSamplePropertiesPanel::EditorRow::showValue()
{
    valueLabel.setText (mixed ? juce::String ("MUL") : juce::String (value), juce::dontSendNotification);
    repaint();
}

// Also runs during a drag, when the panel writes a clamped number back. It leaves the drag's start
// position, start value and mixed flag alone, so the next movement is still measured from where
// the drag began.
void CreatorSamplePropertiesPanel::EditorRow::setValue (int newValue, bool isMixed)
{
    value = juce::jlimit (minimum, maximum, newValue);
    mixed = isMixed;
    committedValue = value;
    showValue();
}

void CreatorSamplePropertiesPanel::EditorRow::beginDrag (int screenY)
{
    if (! isEnabled())
        return;
    dragStartScreenY = screenY;
    // Starts from the last settled number, and the first relative step is measured from it as
    // well.
    dragStartValue = lastReportedValue = committedValue;
    mixedAtDragStart = mixed;
}

void CreatorSamplePropertiesPanel::EditorRow::continueDrag (int screenY)
{
    if (! isEnabled() || screenY == dragStartScreenY)
        return;
    // The value is worked out from the start of the drag and not from the previous event, so
    // rounding to whole steps does not build up.
    const int reached = juce::jlimit (minimum, maximum, text::dragValue (dragStartValue, dragStartScreenY, screenY));
    value = reached;
    mixed = mixedAtDragStart;
    showValue();
    // The deltas of a drag add up to the distance from its start. On a mixed row starting at 60,
    // reaching 62 reports 2 and then reaching 63 reports 1; at 127 further upward movement reports
    // 0.
    const int delta = mixedAtDragStart ? reached - lastReportedValue : 0;
    if (mixedAtDragStart)
        lastReportedValue = reached;
    // The handler may call setValue on this row, so the value after this call can differ from
    // `reached`: a low note dragged to 80 under a high note of 72 ends at 72.
    if (onValueChanged)
        onValueChanged (reached, mixedAtDragStart, delta);
}

void CreatorSamplePropertiesPanel::EditorRow::endDrag()
{
    // Takes the value after the panel's clamping, so the next drag starts from the number shown.
    committedValue = value;
    mixedAtDragStart = false;
}

void CreatorSamplePropertiesPanel::EditorRow::labelTextChanged (juce::Label* label)
{
    if (label != &valueLabel)
        return;
    const auto typed = valueLabel.getText().trim();
    if (! isEnabled() || ! text::isIntegerText (typed))
    {
        // Refused text is replaced by what the row showed before, either the number or "MUL".
        showValue();
        return;
    }
    // Typing "200" gives 127. A typed number ends the mixed state, so it is reported as absolute
    // with delta 0. committedValue is not set here: the panel's handler does that through
    // setValue, and without it the next drag would start from the old number.
    value = juce::jlimit (minimum, maximum, text::readCInteger (typed));
    mixed = false;
    showValue();
    if (onValueChanged)
        onValueChanged (value, false, 0);
}

juce::Colour CreatorSamplePropertiesPanel::EditorRow::outlineColourFor (juce::Colour accent, bool enabled)
{
    // A fully transparent accent, the default, means none is set. Otherwise the accent's own alpha
    // is replaced, so only its colour counts.
    if (accent.getAlpha() != 0)
        return accent.withAlpha ((juce::uint8) (enabled ? 0xe6 : 0x4c));
    return juce::Colour (0xff5c5c5cu).withAlpha ((juce::uint8) (enabled ? 0x8c : 0x40));
}

void CreatorSamplePropertiesPanel::EditorRow::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> box (0.5f, 1.0f, (float) getWidth() - 1.0f, (float) getHeight() - 2.0f);
    g.setColour (juce::Colour (0xff1e1e1eu));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (outlineColourFor (accentColour, isEnabled()));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
}

void CreatorSamplePropertiesPanel::EditorRow::resized()
{
    // The caption gets half the width, but at least 68 and at most 110, and never more than the
    // row has. Widths of 300, 160 and 100 give 110, 80 and 68; at 50 the caption takes it all and
    // the value gets nothing.
    const int captionWidth = juce::jmin (110, getWidth(), juce::jmax (68, getWidth() / 2));
    auto area = getLocalBounds();
    captionLabel.setBounds (area.removeFromLeft (captionWidth));
    valueLabel.setBounds (area);
}

//==============================================================================
CreatorSamplePropertiesPanel::CreatorSamplePropertiesPanel()
{
    // The order must match the Row enum, because the index is cast to a Row below and getRow uses
    // the same numbering.
    const char* captions[] = { "Root Key", "Low Note", "High Note", "Low Vel", "High Vel" };
    for (size_t i = 0; i < rows.size(); ++i)
    {
        rows[i] = std::make_unique<EditorRow> (captions[i], i == (size_t) Row::highVelocity ? 1 : 0);
        const auto row = (Row) i;
        rows[i]->onValueChanged = [this, row] (int v, bool m, int d)
        { handleRowReport (row, v, m, d); };
        addAndMakeVisible (*rows[i]);
    }
    // The default state has no selection, so the rows start out disabled until the owner loads
    // one.
    loadState (State {});
}

CreatorSamplePropertiesPanel::~CreatorSamplePropertiesPanel() = default;

void CreatorSamplePropertiesPanel::showRows()
{
    getRow (Row::rootKey).setValue (state.rootKey.value, state.rootKey.mixed);
    getRow (Row::lowKey).setValue (state.lowKey.value, state.lowKey.mixed);
    getRow (Row::highKey).setValue (state.highKey.value, state.highKey.mixed);
    getRow (Row::lowVelocity).setValue (state.lowVelocity.value, state.lowVelocity.mixed);
    getRow (Row::highVelocity).setValue (state.highVelocity.value, state.highVelocity.mixed);
}

void CreatorSamplePropertiesPanel::loadState (const State& newState)
{
    state = newState;
    // The marks are cleared on the panel's own copy, so a State that comes back from
    // onStateChanged does not carry an old edit into the next report.
    for (auto* edit : { &state.rootKey, &state.lowKey, &state.highKey, &state.lowVelocity, &state.highVelocity })
    {
        edit->edited = false;
        edit->relative = false;
        edit->delta = 0;
    }
    showRows();
    for (auto& row : rows)
    {
        // The rows' drag, click and typing handlers test isEnabled, so this is what stops edits
        // without a selection.
        row->setEnabled (state.hasSelection);
        row->getValueLabel().setEnabled (state.hasSelection);
        row->repaint();
    }
    repaint();
}

void CreatorSamplePropertiesPanel::handleRowReport (Row row, int value, bool isMixed, int delta)
{
    applyRowReport (state, row, value, isMixed, delta);
    // A root edit changes no other number, but a new note limit can move the root, so the other
    // cases refresh all the rows.
    if (row == Row::rootKey)
        getRow (Row::rootKey).setValue (state.rootKey.value, state.rootKey.mixed);
    else
        showRows();
    repaint();
    // Comes last, when state and rows agree, because the owner may call loadState from inside it.
    if (onStateChanged)
        onStateChanged (state);
}

void CreatorSamplePropertiesPanel::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    g.fillAll (juce::Colour (0xff181818u));
    vostrel::ui::drawPanelFrameBorder (g, getLocalBounds().toFloat(), juce::Colour (0xff050505u), juce::Colour (0xcc464646u),
                                       vostrel::ui::panelFrameThickness);
    // The title strip is at most 24 high; resized sets aside 32 at the top, which leaves 8 below
    // it.
    const juce::Rectangle<float> strip (8.0f, 8.0f, (float) (getWidth() - 16), (float) juce::jmin (getHeight() - 16, 24));
    g.setColour (juce::Colour (0xff141414u));
    g.fillRoundedRectangle (strip, 5.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xd1));
    g.setFont (13.0f);
    g.drawFittedText (titleFor (state, middleC), strip.toNearestInt(), juce::Justification::centred, 1);
}

// The root row takes the full width and the two pairs share theirs. At width 300 the content is
// 284 wide, so each half is 138 with 8 between. All rows fit from a height of 138; below that the
// lower ones shrink to zero height.
void CreatorSamplePropertiesPanel::resized()
{
    const int c = juce::jmax (0, getWidth() - 16);
    auto area = juce::Rectangle<int> (8, 8, c, juce::jmax (0, getHeight() - 16));
    area.removeFromTop (juce::jmin (area.getHeight(), 32));

    getRow (Row::rootKey).setBounds (area.removeFromTop (juce::jmin (area.getHeight(), 26)));
    const int halfWidth = juce::jmax (0, juce::jmin (c, (c - 8) / 2));
    auto pair = [&] (Row left, Row right)
    {
        area.removeFromTop (juce::jmin (area.getHeight(), 6));
        auto line = area.removeFromTop (juce::jmin (area.getHeight(), 26));
        getRow (left).setBounds (line.removeFromLeft (halfWidth));
        line.removeFromLeft (juce::jmin (line.getWidth(), 8));
        getRow (right).setBounds (line);
    };
    pair (Row::lowKey, Row::highKey);
    pair (Row::lowVelocity, Row::highVelocity);
}
