/*
 * Shows and edits region properties as rows of numbers, together with the combo boxes, buttons and
 * toggles around them. Values come in through setValueState, which fills a row without notifying
 * anyone. A drag or a typed text then goes through dragValue or parseTypedValue into setAndNotify,
 * which limits the value where the row has a range, shows it and reports it through the panel's
 * callbacks. The regions themselves are not touched here: the owner applies each report and
 * usually syncs the rows again from inside the callback. Drags are bracketed by a start and an end
 * callback, typed values are not. Layout mode 1 is the wide strip, and every other mode is the
 * column, each with its own set of rows.
 */
#include "samplemap/SampleMapRegionPropertiesPanel.h"

#include "model/SampleMapFieldLimits.h"
#include "ui/ComboBoxCaption.h"
#include "ui/CorvaneControlStyle.h"
#include "ui/vostrel/PanelFrameBorder.h"
#include "ui/vostrel/Theme.h"

#include <cfenv>
#include <cmath>

namespace
{
using Property = SampleMapRegionPropertiesPanel::Property;

// The uint8 cast selects JUCE's 0 to 255 alpha overload; the float overload expects 0 to 1.
const juce::Colour textColour = juce::Colours::white.withAlpha ((juce::uint8) 0xd1);

int indexOf (Property property) noexcept
{
    return static_cast<int> (property);
}

// Both ends are included. The test relies on the order of the enum, so moving an enumerator can
// change which rows drag in frames or drag relatively.
bool inRange (Property property, Property first, Property last) noexcept
{
    return indexOf (property) >= indexOf (first) && indexOf (property) <= indexOf (last);
}

// Rounds half to even, whatever rounding mode the thread was left in.
double roundHalfToEven (double value)
{
    // nearbyint follows the thread's current rounding mode, so the mode is set for this one call
    // and then put back for the rest of the thread. 2.5 gives 2 and 3.5 gives 4.
    const int previous = std::fegetround();
    std::fesetround (FE_TONEAREST);
    const double rounded = std::nearbyint (value);
    std::fesetround (previous);
    return rounded;
}

// "12000" -> "12K", "12345" -> "12.3K" (one decimal, a trailing ".0" dropped).
juce::String thousandsText (int value)
{
    auto text = juce::String ((double) value / 1000.0, 1);
    if (text.endsWith (".0"))
        text = text.dropLastCharacters (2);
    return text + "K";
}

// An optional '-' and then digits only, at most 18 of them.
bool isWholeNumber (const juce::String& text)
{
    // Eighteen digits fit in an int64, so a text accepted here can be read with getLargeIntValue
    // without overflow. A leading '+', a unit or an inner space makes it fail.
    auto body = text.startsWithChar ('-') ? text.substring (1) : text;
    return body.isNotEmpty() && body.length() <= 18 && body.containsOnly ("0123456789");
}

// An optional '-', digits, and at most one '.', with at least one digit.
bool isDecimalNumber (const juce::String& text)
{
    // The limit of 18 characters counts the point but not the sign. "-.5" and "5." pass, "." and
    // "1.2.3" do not.
    auto body = text.startsWithChar ('-') ? text.substring (1) : text;
    if (body.isEmpty() || body.length() > 18 || ! body.containsOnly ("0123456789."))
        return false;
    const int dot = body.indexOfChar ('.');
    if (dot >= 0 && body.indexOfChar (dot + 1, '.') >= 0)
        return false;
    // Catches a lone ".", which has passed the checks above.
    return body.containsAnyOf ("0123456789");
}

// Limits to the int range instead of wrapping: 3000000000 becomes 2147483647. Drag and delta
// arithmetic is done in int64 and comes back to int through here.
int saturate (juce::int64 value) noexcept
{
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), value);
}

constexpr float rowFontHeight = 12.0f;

// The width a label needs to show its text whole: the text at the label's font and its
// border.
int nameWidthNeeded (const juce::Label& label)
{
    // The text width is fractional, so it is rounded up; cutting the fraction off could leave the
    // label slightly too narrow for its text.
    const auto text = label.getFont().getStringWidthFloat (label.getText());
    return (int) std::ceil (text) + label.getBorderSize().getLeftAndRight();
}

// The box keeps only a pointer to the look-and-feel, which is why the panel's destructor detaches
// it again.
void styleComboBox (juce::ComboBox& box, juce::LookAndFeel& lookAndFeel)
{
    box.setLookAndFeel (&lookAndFeel);
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff181818u));
    box.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff1e1e1eu));
    box.setColour (juce::ComboBox::textColourId, textColour);
    box.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffc88c46u));
}
} // namespace

//==============================================================================
// The rules of the rows
juce::String SampleMapRegionPropertiesPanel::labelFor (Property property)
{
    // Indexed by the enum value, so this list must stay in the order of SampleMapRegionProperty.
    // An index outside the table gives an empty string.
    static const char* const names[propertyCount] = { "Root Key", "High Note", "Low Note", "High Vel", "Low Vel",
                                                      "Tune", "Fine Tune", "Volume", "Pan", "Sample Start",
                                                      "Sample End", "Loop Start", "Loop End", "Xfade", "Filter",
                                                      "Curve", "Fade In", "Fade Out", "Trim In", "Trim Out",
                                                      "Tilt", "Anchor", "Level" };
    const int index = indexOf (property);
    return juce::isPositiveAndBelow (index, propertyCount) ? juce::String (names[index]) : juce::String();
}

// Mixed wins over absent, and both win over the number. The result is for display only: most units
// added here are refused by parseTypedValue, so an editor is filled from editorText instead.
juce::String SampleMapRegionPropertiesPanel::formatValueText (Property property, int value, bool mixed, bool absent)
{
    if (mixed)
        return "MUL";
    if (absent)
        return "Off";

    switch (property)
    {
        case Property::sampleStart:
        case Property::sampleEnd:
        case Property::loopStart:
        case Property::loopEnd:
            return juce::String (value) + " smp";
        case Property::xfade:
        case Property::fadeIn:
        case Property::fadeOut:
            // 9999 shows as "9999 smp" and 10000 as "10K smp". The value is widened before
            // std::abs because the smallest int has no positive counterpart in int.
            return (std::abs ((juce::int64) value) > 9999 ? thousandsText (value) : juce::String (value)) + " smp";
        // 999 shows as "999 Hz" and 1000 as "1.0 kHz"; unlike thousandsText, the ".0" stays.
        case Property::filter:
            if (std::abs ((juce::int64) value) > 999)
                return juce::String ((double) value / 1000.0, 1) + " kHz";
            return juce::String (value) + " Hz";
        case Property::curve:
            if (value == 0)
                return "Linear";
            // The sign selects the word and only the size is printed: -30 shows as "Expo 30", 30
            // as "Log 30".
            return value < 0 ? "Expo " + juce::String (std::abs ((juce::int64) value)) : "Log " + juce::String (value);
        case Property::trimIn:
        case Property::trimOut:
        case Property::tilt:
            return juce::String (value) + " dB";
        // The level is held in tenths of a dB, so -123 shows as "-12.3 dBFS".
        case Property::level:
            return juce::String ((double) value / 10.0, 1) + " dBFS";
        // These rows show the bare number. They are listed instead of using a default, so a
        // compiler that checks enum switches can point out a new row without a format.
        case Property::rootKey:
        case Property::highNote:
        case Property::lowNote:
        case Property::highVel:
        case Property::lowVel:
        case Property::tune:
        case Property::fineTune:
        case Property::volume:
        case Property::pan:
        case Property::anchor:
            break;
    }
    return juce::String (value);
}

// Limits only the rows that have a fixed range here. Keys, velocities, tuning, volume, pan, sample
// points, crossfade and fades pass unchanged, so whoever receives the report has to limit those.
int SampleMapRegionPropertiesPanel::clampForRow (Property property, int value)
{
    switch (property)
    {
        case Property::trimIn:
        case Property::trimOut:
            return sample_map_region_properties_operations::trimThresholdDb.clamp (value);
        case Property::tilt:
            return sample_map_limits::tiltDb.clamp (value);
        case Property::anchor:
            return sample_map_limits::anchorNote.clamp (value);
        case Property::level:
            return sample_map_limits::normalizeTargetTenthDbfs.clamp (value);
        case Property::filter:
            return sample_map_limits::hiCutStartHz.clamp (value);
        case Property::curve:
            return sample_map_limits::hiCutCurve.clamp (value);
        default:
            return value;
    }
}

// Computes the value from the one at the press and the whole distance since then, not from the
// previous step, so rounding does not add up during a drag. A positive dy means upwards.
int SampleMapRegionPropertiesPanel::dragValue (Property property, int start, int dy)
{
    // Integer steps truncate towards zero, as C++ division does.
    const juce::int64 s = start;
    // Frame rows move 100 frames per pixel: from 5000, three pixels down give 4700. No limit to
    // the sample's length is applied here.
    if (inRange (property, Property::sampleStart, Property::loopEnd) || property == Property::xfade
        || property == Property::fadeIn || property == Property::fadeOut)
        return saturate (s + 100 * (juce::int64) dy);

    if (property == Property::filter)
    {
        // 20 Hz .. 1 kHz on the lower half of the travel, 1 kHz .. 20 kHz on the upper,
        // each logarithmic; 200 px cover the whole range.
        const double c = (double) sample_map_limits::hiCutStartHz.clamp (start);
        // Turns the frequency into a position from 0 to 1, with 1000 Hz at 0.5. From 1000 Hz, 50
        // pixels up give p = 0.75 and so 1000 * 20^0.5, about 4472 Hz; 100 pixels up reach 20000
        // Hz.
        double p = c > 1000.0 ? std::log (c / 1000.0) / std::log (20.0) * 0.5 + 0.5
                              : std::log (c / 20.0) / std::log (50.0) * 0.5;
        // Dividing by 200.0 keeps the fraction; an integer division would ignore every movement
        // shorter than 200 pixels.
        p = juce::jlimit (0.0, 1.0, p + dy / 200.0);
        const double f = p <= 0.5 ? 20.0 * std::pow (50.0, 2.0 * p) : 1000.0 * std::pow (20.0, 2.0 * p - 1.0);
        return sample_map_limits::hiCutStartHz.clamp ((int) roundHalfToEven (f));
    }

    // One unit for every two pixels, so a movement of one pixel leaves the curve as it was.
    if (property == Property::curve)
        return sample_map_limits::hiCutCurve.clamp (saturate (s + dy / 2));

    // One unit for every five pixels: from 60, a dy of 4 still gives 60, 7 gives 61 and -5 gives
    // 59.
    return clampForRow (property, saturate (s + dy / 5));
}

// For these rows a drag over differing values reports a shared delta, which lets the regions keep
// their distances. On the other rows, volume or pan for example, it reports one absolute value
// even when they differ.
bool SampleMapRegionPropertiesPanel::dragsRelativelyWhenMixed (Property property)
{
    return inRange (property, Property::rootKey, Property::lowVel)
           || inRange (property, Property::sampleStart, Property::loopEnd);
}

// Returns false and leaves valueOut alone when the text is not a number in the row's form. The
// result is not yet limited to the row's range; setAndNotify does that.
bool SampleMapRegionPropertiesPanel::parseTypedValue (Property property, const juce::String& text, int& valueOut)
{
    auto trimmed = text.trim();

    if (property == Property::level)
    {
        // Only the level accepts its unit, in exactly this spelling, and whatever follows the unit
        // is dropped. "-12.3 dBFS" becomes "-12.3" and then -123.
        const int unit = trimmed.indexOf ("dBFS");
        if (unit >= 0)
            trimmed = trimmed.substring (0, unit).trim();
        if (! isDecimalNumber (trimmed))
            return false;
        // Further decimals are rounded to whole tenths, halves to even: "-12.25" becomes -122.5
        // and then -122.
        valueOut = saturate ((juce::int64) roundHalfToEven (trimmed.getDoubleValue() * 10.0));
        return true;
    }

    // Every other row takes whole numbers only, so "12 smp" and "12.5" are both refused.
    if (! isWholeNumber (trimmed))
        return false;
    valueOut = saturate (trimmed.getLargeIntValue());
    return true;
}

// The counterpart of parseTypedValue: the number without its unit and without the "K" shortening,
// so that a text left as it is reads back as the same value.
juce::String SampleMapRegionPropertiesPanel::editorText (Property property, int value)
{
    if (property == Property::level)
        return juce::String ((double) value / 10.0, 1);
    return juce::String (value);
}

//==============================================================================
// One row
void SampleMapRegionPropertiesPanel::EditorRow::ValueLabel::mouseDown (const juce::MouseEvent& e)
{
    if (onMouseDown)
        onMouseDown (e);
}

void SampleMapRegionPropertiesPanel::EditorRow::ValueLabel::mouseDrag (const juce::MouseEvent& e)
{
    if (onMouseDrag)
        onMouseDrag (e);
}

void SampleMapRegionPropertiesPanel::EditorRow::ValueLabel::mouseUp (const juce::MouseEvent& e)
{
    // The base class opens the text editor here when the click was not a drag, so one label serves
    // both for dragging and for typing. The row's own handler then ends the drag.
    juce::Label::mouseUp (e);
    if (onMouseUp)
        onMouseUp (e);
}

void SampleMapRegionPropertiesPanel::EditorRow::ValueLabel::mouseDoubleClick (const juce::MouseEvent& e)
{
    juce::Label::mouseDoubleClick (e);
    if (onDoubleClick)
        onDoubleClick (e);
}

void SampleMapRegionPropertiesPanel::EditorRow::ValueLabel::editorShown (juce::TextEditor* shownEditor)
{
    // The hook runs once the editor exists, which is what allows the row to replace its text.
    juce::Label::editorShown (shownEditor);
    if (shownEditor != nullptr && onEditorShown)
        onEditorShown (*shownEditor);
}

SampleMapRegionPropertiesPanel::EditorRow::EditorRow (SampleMapRegionPropertiesPanel& ownerPanel, Property rowProperty,
                                                      const juce::String& name)
    : owner (ownerPanel), property (rowProperty)
{
    addAndMakeVisible (nameLabel);
    nameLabel.setText (name, juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    // Clicks pass through the name, so a drag or an edit starts on the value only.
    nameLabel.setInterceptsMouseClicks (false, false);
    // A 12-point font and narrow inner borders: the strip's rows are 108 and 118 pixels
    // wide, and their values ("-12.0 dBFS", "12.3K smp") must show whole.
    nameLabel.setFont (juce::Font (rowFontHeight));
    nameLabel.setBorderSize ({ 1, 5, 1, 2 });

    addAndMakeVisible (valueLabel);
    valueLabel.setJustificationType (juce::Justification::centredRight);
    valueLabel.setFont (juce::Font (rowFontHeight));
    valueLabel.setBorderSize ({ 1, 0, 1, 5 });
    valueLabel.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xf0));
    valueLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    valueLabel.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    valueLabel.setEditable (true, true, false); // losing the focus keeps the typed text
    // The label refuses input until setValueState enables the row.
    valueLabel.setEnabled (false);
    valueLabel.addListener (this);

    // Screen coordinates keep the drag distance independent of where the label lies inside the
    // panel.
    valueLabel.onMouseDown = [this] (const juce::MouseEvent& e)
    { beginDrag (e.getScreenY()); };
    valueLabel.onMouseDrag = [this] (const juce::MouseEvent& e)
    { dragTo (e.getScreenY()); };
    valueLabel.onMouseUp = [this] (const juce::MouseEvent&)
    { endDrag(); };
    // The label would hand its display text to the editor. "12.3K smp" is replaced by the full
    // number, such as 12345, which can be parsed and has lost no digits.
    valueLabel.onEditorShown = [this] (juce::TextEditor& editor)
    {
        editor.setText (editorText (property, value), juce::dontSendNotification);
        editor.selectAll();
    };
}

SampleMapRegionPropertiesPanel::EditorRow::~EditorRow()
{
    valueLabel.removeListener (this);
}

// Records everything the drag is measured from. Whether the drag is relative is decided here once,
// because mixed is rewritten by each step and by the owner's sync.
void SampleMapRegionPropertiesPanel::EditorRow::beginDrag (int screenY)
{
    if (! enabled)
        return;
    pressed = true;
    dragStartY = screenY;
    // The drag starts from baseValue, not from the displayed value. lastSentValue starts equal to
    // it, so the first delta is measured from the same point.
    dragStartValue = lastSentValue = baseValue;
    relativeDrag = mixed && dragsRelativelyWhenMixed (property);
}

void SampleMapRegionPropertiesPanel::EditorRow::dragTo (int screenY)
{
    if (! enabled || ! pressed)
        return;
    // Screen y grows downwards, so this order makes an upward drag positive.
    const int dy = dragStartY - screenY;
    // A press without movement opens no gesture, so a plain click that only opens the editor
    // reports nothing.
    if (dy == 0)
        return;

    // The gesture opens with the first real movement and before its first value, so that the owner
    // can gather all the values of one drag into a single step.
    if (! gestureStarted)
    {
        gestureStarted = true;
        if (owner.onEditGestureStarted)
            owner.onEditGestureStarted();
    }

    const bool absolute = property == Property::filter || property == Property::curve;
    // Short movements can repeat a value. A relative drag then reports a delta of 0.
    setAndNotify (dragValue (property, dragStartValue, dy), relativeDrag && ! absolute);
}

void SampleMapRegionPropertiesPanel::EditorRow::endDrag()
{
    pressed = false;
    // A started gesture always ends, also when the row was disabled during the drag
    // (its selection emptied): else the owner's gesture stays open and merges later
    // edits into its step.
    if (gestureStarted)
    {
        // The flag is cleared before the callback, so a second call to endDrag from inside it
        // would not report the end twice.
        gestureStarted = false;
        if (owner.onEditGestureEnded)
            owner.onEditGestureEnded();
    }
}

// The one way out for edits, used by drags and typed values alike. It updates the row first and
// then informs the owner.
void SampleMapRegionPropertiesPanel::EditorRow::setAndNotify (int newValue, bool relative)
{
    value = clampForRow (property, newValue);
    // After an absolute edit the selection is taken to share one value, so "MUL" gives way to the
    // number. A relative edit keeps the differences, and "MUL" stays.
    mixed = relative;
    absent = false;
    showValueText();

    // The owner usually syncs the panel from inside the callback, which rewrites value:
    // the drag goes on from what was reported.
    const int reported = value;
    // The delta covers only the part not reported yet. A drag from 60 to 62 and on to 63 sends 2
    // and then 1, so an owner that adds up the deltas ends at 3.
    const int delta = relative ? saturate ((juce::int64) reported - lastSentValue) : 0;
    if (relative)
        lastSentValue = reported;

    // The level has a callback of its own and does not reach onValueChanged. It carries no
    // relative flag, as the level row does not drag relatively.
    if (property == Property::level)
    {
        if (owner.onLevelChanged)
            owner.onLevelChanged (reported);
    }
    else if (owner.onValueChanged)
    {
        owner.onValueChanged (property, reported, relative, delta);
    }
}

void SampleMapRegionPropertiesPanel::EditorRow::showValueText()
{
    // Sending no notification matters: labelTextChanged would otherwise take the formatted text
    // for typed input and commit it again.
    valueLabel.setText (formatValueText (property, value, mixed, absent), juce::dontSendNotification);
}

void SampleMapRegionPropertiesPanel::EditorRow::commitTypedText (const juce::String& text)
{
    // A disabled row (nothing selected) takes no value: it shows its own again, never
    // the text that was typed.
    if (! enabled)
    {
        showValueText();
        return;
    }
    // By now the label itself holds the typed text. An accepted value is formatted anew by
    // setAndNotify, and a refused one has to be overwritten with the row's old value. A typed
    // value is absolute, also on a mixed row.
    int typed = 0;
    if (parseTypedValue (property, text, typed))
        setAndNotify (typed, false);
    else
        showValueText();
}

void SampleMapRegionPropertiesPanel::EditorRow::labelTextChanged (juce::Label* label)
{
    if (label == &valueLabel)
        commitTypedText (valueLabel.getText());
}

void SampleMapRegionPropertiesPanel::EditorRow::resized()
{
    // The name gets at most half the width, but that half counts as no less than 68 and no more
    // than 110 pixels, and it cannot exceed the row. A width of 108 allows 68, a width of 300
    // allows 110, and a width of 50 can leave nothing for the value.
    const int w = getWidth(), h = getHeight();
    // The name takes no more than its text needs, so that a narrow row of the strip
    // shows its whole value ("-12.0 dBFS", "12.3K smp") instead of cutting it.
    const int n = juce::jmin (nameWidthNeeded (nameLabel), juce::jmin (110, juce::jmin (w, juce::jmax (w / 2, 68))));
    nameLabel.setBounds (0, 0, n, h);
    valueLabel.setBounds (n, 0, w - n, h);
}

void SampleMapRegionPropertiesPanel::EditorRow::paint (juce::Graphics& g)
{
    // The half-pixel inset at the sides centres the one-pixel outline on whole pixel columns. The
    // jmax calls keep a very small row from giving a negative size.
    const auto area = juce::Rectangle<float> (0.5f, 1.0f, juce::jmax (0.0f, (float) getWidth() - 1.0f),
                                              juce::jmax (0.0f, (float) getHeight() - 2.0f));
    if (highlighted)
        g.setColour (juce::Colour (enabled ? 0xd14c1c1cu : 0x664c1c1cu));
    else
        g.setColour (juce::Colour (0xff1e1e1eu));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (accentColour.withAlpha ((juce::uint8) (enabled ? 0x8c : 0x40)));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}

//==============================================================================
// The panel
SampleMapRegionPropertiesPanel::SampleMapRegionPropertiesPanel()
{
    // Rows are created in enum order, because getRow and updateControlVisibility use the enum
    // value as the index into editorRows.
    for (int i = 0; i < propertyCount; ++i)
        addEditor ((Property) i, labelFor ((Property) i));

    addAndMakeVisible (fadeTrimLabel);
    for (auto* box : { &loopModeBox, &crossfadeCurveBox, &hiCutCurveBox, &channelModeBox })
        addAndMakeVisible (*box);

    fadeTrimLabel.setText ("Fade & Trim", juce::dontSendNotification);
    fadeTrimLabel.setJustificationType (juce::Justification::centredLeft);
    fadeTrimLabel.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));

    comboLookAndFeel.comboFontHeight = 14.0f;
    // The ids, not the positions, are what the callbacks report, so an item may be moved or
    // renamed freely but not renumbered without the owner.
    loopModeBox.addItem ("Loop FWD", 1);
    loopModeBox.addItem ("Loop BCK", 2);
    loopModeBox.addItem ("Loop Bi-Di", 3);
    loopModeBox.setSelectedId (1, juce::dontSendNotification);
    crossfadeCurveBox.addItem ("Linear", 1);
    crossfadeCurveBox.addItem ("S Curve", 2);
    crossfadeCurveBox.addItem ("Equal Power", 3);
    hiCutCurveBox.addItem ("Linear", 1);
    hiCutCurveBox.addItem ("S Curve", 2);
    hiCutCurveBox.setSelectedId (1, juce::dontSendNotification);
    channelModeBox.addItem ("Stereo", 1);
    channelModeBox.addItem ("Left", 2);
    channelModeBox.addItem ("Right", 3);
    channelModeBox.addItem ("L+R", 4);
    // The ids do not follow the order in the list: the first entry reports 3 and the second 2.
    normalizeModeBox.addItem ("By Group", 3);
    normalizeModeBox.addItem ("Individual", 2);

    // Takes a pointer to the callback member rather than the callback itself. The member is read
    // when the box changes, so the owner may assign or replace it after construction, and an empty
    // one is skipped.
    const auto wireBox = [this] (juce::ComboBox& box, std::function<void (int)> SampleMapRegionPropertiesPanel::*callback)
    {
        styleComboBox (box, comboLookAndFeel);
        box.onChange = [this, &box, callback]
        {
            if (this->*callback)
                (this->*callback) (box.getSelectedId());
        };
    };
    wireBox (loopModeBox, &SampleMapRegionPropertiesPanel::onLoopModeChanged);
    wireBox (crossfadeCurveBox, &SampleMapRegionPropertiesPanel::onCrossfadeCurveChanged);
    wireBox (hiCutCurveBox, &SampleMapRegionPropertiesPanel::onHiCutCurveModeChanged);
    wireBox (channelModeBox, &SampleMapRegionPropertiesPanel::onChannelModeChanged);
    // Both curve boxes offer "Linear" and "S Curve": their captions tell the crossfade's
    // shape from the hi-cut filter's sweep.
    corvane::ui::combo_caption::set (crossfadeCurveBox, "Xfade");
    corvane::ui::combo_caption::set (hiCutCurveBox, "Sweep");

    addAndMakeVisible (normalizeModeBox);
    wireBox (normalizeModeBox, &SampleMapRegionPropertiesPanel::onNormalizeModeChanged);

    namespace style = corvane::ui::control_style;
    struct ButtonSpec
    {
        juce::TextButton* button;
        const char* text;
        bool toggles;
        juce::uint32 onColour;
        std::function<void()> SampleMapRegionPropertiesPanel::*callback;
    };
    // Normalize has no callback in the table because its callback takes the toggle state, which
    // the common handler does not pass; it is wired separately below.
    const ButtonSpec buttons[] = {
        { &normalizeButton, "Normalize", true, 0x804e7cd2u, nullptr },
        { &levelingButton, "Leveling", false, 0xff8a2a2au, &SampleMapRegionPropertiesPanel::onLevelingClicked },
        { &pitchCorrectionButton, "Pitch Correction", false, 0xffaa4868u, &SampleMapRegionPropertiesPanel::onPitchCorrectionClicked },
        { &scanPitchButton, "Scan Pitch", false, 0x804e7cd2u, &SampleMapRegionPropertiesPanel::onScanPitchClicked },
        { &removeButton, "Remove", false, 0x804e7cd2u, &SampleMapRegionPropertiesPanel::onRemoveClicked },
    };
    for (const auto& entry : buttons)
    {
        addAndMakeVisible (*entry.button);
        style::prepareDialogStateButton (*entry.button, buttonLookAndFeel, entry.text, entry.toggles, juce::Colour (entry.onColour));
        // The member pointer is copied into the lambda because the table is local and gone once
        // the constructor returns.
        if (entry.callback != nullptr)
            entry.button->onClick = [this, callback = entry.callback]
            {
                if (this->*callback)
                    (this->*callback)();
            };
    }
    normalizeButton.onClick = [this]
    {
        if (onNormalizeToggled)
            onNormalizeToggled (normalizeButton.getToggleState());
    };

    for (auto* toggle : { &zeroCrossingToggle, &zoomWaveformToggle })
    {
        addAndMakeVisible (*toggle);
        toggle->setColour (juce::ToggleButton::textColourId, textColour);
        toggle->setColour (juce::ToggleButton::tickColourId, vostrel::ui::Theme::accentOrange);
        toggle->setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x40));
    }
    // A toggle button flips before onClick runs, so the state passed on is the new one.
    zeroCrossingToggle.onClick = [this]
    {
        if (onZeroCrossingChanged)
            onZeroCrossingChanged (zeroCrossingToggle.getToggleState());
    };
    zoomWaveformToggle.onClick = [this]
    {
        if (onZoomWaveformChanged)
            onZoomWaveformChanged (zoomWaveformToggle.getToggleState());
    };

    // Has to come after all controls were added, since adding them made them visible whatever the
    // layout.
    updateControlVisibility();
}

// Detaches the shared look-and-feel objects while all members still exist, so no control refers to
// a destroyed one, whatever order the members are destroyed in.
SampleMapRegionPropertiesPanel::~SampleMapRegionPropertiesPanel()
{
    for (auto* box : { &loopModeBox, &crossfadeCurveBox, &hiCutCurveBox, &channelModeBox, &normalizeModeBox })
        box->setLookAndFeel (nullptr);
    for (auto* button : { &normalizeButton, &levelingButton, &pitchCorrectionButton, &scanPitchButton, &removeButton })
        button->setLookAndFeel (nullptr);
}

void SampleMapRegionPropertiesPanel::addEditor (Property property, const juce::String& name)
{
    auto* row = new EditorRow (*this, property, name);
    addAndMakeVisible (row);
    editorRows.add (row);
}

SampleMapRegionPropertiesPanel::EditorRow* SampleMapRegionPropertiesPanel::getRow (Property property) const noexcept
{
    return editorRows[indexOf (property)];
}

// Takes over the owner's state without calling back, so the owner can call it from inside an edit
// callback. The drag's start value and last reported value are left alone, which lets a running
// drag continue undisturbed.
void SampleMapRegionPropertiesPanel::setValueState (Property property, const ValueState& state)
{
    auto* row = getRow (property);
    if (row == nullptr)
        return;

    // A row that becomes disabled drops what is being typed into it: the editor's
    // late commit (it follows the loss of focus) would otherwise reach no region.
    if (! state.enabled)
        row->valueLabel.hideEditor (true);

    row->enabled = state.enabled;
    row->mixed = state.mixed;
    row->absent = state.absent;
    row->value = state.value;
    row->baseValue = state.baseValue;
    row->valueLabel.setEnabled (state.enabled);
    row->valueLabel.setText (formatValueText (property, row->value, row->mixed, row->absent), juce::dontSendNotification);
    // The row's own paint uses the enabled state, which the label's repaint does not cover.
    row->repaint();
}

void SampleMapRegionPropertiesPanel::updateControlVisibility()
{
    const bool strip = layoutMode == 1;
    // The column shows the rows before Xfade, the strip shows Xfade and those after it. Loop End
    // (index 12) is visible only in the column and Xfade (13) only in the strip, so a new row's
    // place in the enum also decides its layout.
    for (int i = 0; i < editorRows.size(); ++i)
        editorRows[i]->setVisible ((i >= indexOf (Property::xfade)) == strip);

    for (juce::Component* control : { (juce::Component*) &fadeTrimLabel, (juce::Component*) &loopModeBox,
                                      (juce::Component*) &crossfadeCurveBox, (juce::Component*) &hiCutCurveBox,
                                      (juce::Component*) &channelModeBox, (juce::Component*) &normalizeModeBox,
                                      (juce::Component*) &normalizeButton, (juce::Component*) &levelingButton,
                                      (juce::Component*) &pitchCorrectionButton, (juce::Component*) &scanPitchButton,
                                      (juce::Component*) &removeButton })
        control->setVisible (strip);

    // These two belong to both layouts and only change their place.
    zeroCrossingToggle.setVisible (true);
    zoomWaveformToggle.setVisible (true);
}

void SampleMapRegionPropertiesPanel::setLayoutMode (int mode)
{
    layoutMode = mode;
    updateControlVisibility();
    // Called directly because the size has not changed, and JUCE calls resized by itself only when
    // it does.
    resized();
    repaint();
}

void SampleMapRegionPropertiesPanel::resized()
{
    if (layoutMode == 1)
        layoutStrip();
    else
        layoutColumn();
}

void SampleMapRegionPropertiesPanel::layoutStrip()
{
    const int w = getWidth(), h = getHeight();
    const int W = juce::jmax (w - 32, 0);
    // The six columns take 240 + 240 + 4 * 108 = 912 pixels, and the width beyond that is shared
    // by the five gaps between them. A panel 1044 wide gives W = 1012 and m = 20. At or below 912
    // the gaps are 0 and the columns keep their places, even past the right edge.
    const float m = W >= 913 ? (float) (W - 912) / 5.0f : 0.0f;
    const int H = juce::jmax (h - 16, 0);
    // Centres three rows of 26 pixels with 6 between them, 90 in total. A height of 106 gives e =
    // 0 and rows at 8, 40 and 72; in a lower panel e turns negative and the block extends past
    // both top and bottom.
    const int e = (H - 90) / 2;
    const int r1 = e + 8, r2 = e + 40, r3 = e + 72;
    constexpr int controlHeight = 26;

    // Each start is the previous column's end plus one more gap. With m = 20 they are 16, 276,
    // 536, 664, 792 and 920, and the last column ends at 1028, 16 pixels before the edge of a
    // panel 1044 wide.
    const int x1 = 16;
    const int x2 = juce::roundToInt (256.0f + m);
    const int x3 = juce::roundToInt (496.0f + 2.0f * m);
    const int x4 = juce::roundToInt (604.0f + 3.0f * m);
    const int x5 = juce::roundToInt (712.0f + 4.0f * m);
    const int x6 = juce::roundToInt (820.0f + 5.0f * m);

    const auto place = [] (juce::Component* c, int x, int y, int width)
    { c->setBounds (x, y, width, controlHeight); };
    const auto row = [this] (Property p) -> juce::Component*
    { return getRow (p); };

    place (&fadeTrimLabel, x1, r1, 240);
    place (row (Property::fadeIn), x1, r2, 118);
    // A wide column holds two controls of 118 with 4 pixels between them: 16 + 118 + 4 = 138. The
    // offset of 122 in the second column is the same step.
    place (row (Property::fadeOut), 138, r2, 118);
    place (row (Property::trimIn), x1, r3, 118);
    place (row (Property::trimOut), 138, r3, 118);

    place (&loopModeBox, x2, r1, 118);
    place (&crossfadeCurveBox, x2 + 122, r1, 118);
    place (row (Property::xfade), x2, r2, 118);
    place (&hiCutCurveBox, x2 + 122, r2, 118);
    place (row (Property::filter), x2, r3, 118);
    place (row (Property::curve), x2 + 122, r3, 118);

    place (&normalizeButton, x3, r1, 108);
    place (&normalizeModeBox, x3, r2, 108);
    place (row (Property::level), x3, r3, 108);

    place (&levelingButton, x4, r1, 108);
    place (row (Property::tilt), x4, r2, 108);
    place (row (Property::anchor), x4, r3, 108);

    place (&pitchCorrectionButton, x5, r1, 108);
    place (&scanPitchButton, x5, r2, 108);
    place (&removeButton, x5, r3, 108);

    place (&channelModeBox, x6, r1, 108);
    place (&zoomWaveformToggle, x6, r2, 108);
    place (&zeroCrossingToggle, x6, r3, 108);

    // The lines are rebuilt on every layout, each in the middle of its gap: with m = 20 the first
    // stands at 266, between 256 and 276. They reach 4 pixels above the first row and 4 below the
    // last.
    separatorXs.clearQuick();
    separatorXs.add (juce::roundToInt (256.0f + m / 2.0f));
    separatorXs.add (juce::roundToInt ((float) x2 + 240.0f + m / 2.0f));
    separatorXs.add (juce::roundToInt ((float) x3 + 108.0f + m / 2.0f));
    separatorXs.add (juce::roundToInt ((float) x4 + 108.0f + m / 2.0f));
    separatorXs.add (juce::roundToInt ((float) x5 + 108.0f + m / 2.0f));
    separatorTop = e + 4;
    separatorBottom = e + 102;
}

void SampleMapRegionPropertiesPanel::layoutColumn()
{
    const int w = getWidth(), h = getHeight();
    const int o = w >= 17 ? w - 16 : 0;
    // b is the height still free and y the top of the next line; they move together, so lines
    // cannot run past the bottom margin.
    int b = juce::jmax (h - 16, 0);
    int y = 8;
    // Reserves 32 pixels for the heading; paint fills at most 24 of them, which leaves a gap above
    // the first row.
    const int header = juce::jmin (b, 32);
    y += header;
    b -= header;

    // The right half takes what is left, so an odd pixel goes to it: 199 pixels split into 95, a
    // gap of 8, and 96.
    const int leftWidth = juce::jmin (o, (o - 8) / 2);
    const int gap = juce::jmin (o - leftWidth, 8);
    const int rightX = 8 + leftWidth + gap;
    const int rightWidth = o - leftWidth - gap;

    // One line: its height, then the gap below it.
    const auto nextLine = [&y, &b]
    {
        const int t = juce::jmin (b, 26);
        const int top = y;
        const int g = juce::jmin (b - t, 6);
        y += t + g;
        b -= t + g;
        return std::pair { top, t };
    };
    const auto full = [&] (juce::Component* c)
    {
        const auto [top, t] = nextLine();
        c->setBounds (8, top, o, t);
    };
    const auto pair = [&] (juce::Component* left, juce::Component* right)
    {
        const auto [top, t] = nextLine();
        left->setBounds (8, top, leftWidth, t);
        right->setBounds (rightX, top, rightWidth, t);
    };

    full (getRow (Property::rootKey));
    // Low stands to the left of high here, although the enum lists high first.
    pair (getRow (Property::lowNote), getRow (Property::highNote));
    pair (getRow (Property::lowVel), getRow (Property::highVel));
    pair (getRow (Property::tune), getRow (Property::fineTune));
    pair (getRow (Property::volume), getRow (Property::pan));
    full (getRow (Property::sampleStart));
    full (getRow (Property::sampleEnd));
    full (getRow (Property::loopStart));
    full (getRow (Property::loopEnd));
    pair (&zeroCrossingToggle, &zoomWaveformToggle);
}

void SampleMapRegionPropertiesPanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w > 0 && h > 0)
    {
        g.fillAll (juce::Colour (layoutMode == 1 ? 0xff1e1e1eu : 0xff181818u));
        vostrel::ui::drawPanelFrameBorder (g, getLocalBounds().toFloat(), juce::Colour (0xff050505u),
                                           juce::Colour (0xcc464646u), vostrel::ui::panelFrameThickness);
    }

    if (layoutMode == 1)
    {
        // The positions come from the last layoutStrip, so the mode must not change without a new
        // layout; setLayoutMode takes care of that.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1f));
        for (const int x : separatorXs)
            g.fillRect (x, separatorTop, 1, juce::jmax (0, separatorBottom - separatorTop));
        return;
    }

    // Uses the same margins and the same width limit of 17 as layoutColumn, so the heading lines
    // up with the rows below it.
    const auto header = juce::Rectangle<float> (8.0f, 8.0f, w < 17 ? 0.0f : (float) (w - 16),
                                                (float) juce::jmin (juce::jmax (h - 16, 0), 24));
    g.setColour (juce::Colour (0xff141414u));
    g.fillRoundedRectangle (header, 5.0f);
    g.setColour (textColour);
    g.setFont (juce::Font (13.0f));
    g.drawFittedText ("Metadata", header.toNearestInt(), juce::Justification::centred, 1);
}
