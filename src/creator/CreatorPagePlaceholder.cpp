/*
 * Offers an instrument picker, a column of processing slots and an on-screen keyboard, with no
 * plan behind them. User actions travel outwards through two callback sets, looked up when the
 * event happens and skipped when unset. Picker contents come inwards through the show methods,
 * which raise a flag while they refill a picker. Keyboard setup and placement are separate
 * helpers, so keyAreaFor can work out a key's position with the same geometry as the real
 * keyboard.
 */
#include "creator/CreatorPagePlaceholder.h"

#include "ui/PluginPickerSelection.h"

namespace
{
constexpr int margin = 24;
constexpr int captionHeight = 22;
constexpr int pickerHeight = 28;
constexpr int pickerWidth = 420;
constexpr int slotRowHeight = 30;
constexpr int keyboardHeight = 88;
// Both ends are Cs: 84 semitones hold 7 x 7 = 49 white keys, plus the top C. whiteKeyCount has to
// change with this range, because the key width is computed from it.
constexpr int lowestKey = 24;
constexpr int highestKey = 108;
constexpr int whiteKeyCount = 50; // seven octaves and the top C
} // namespace

CreatorPagePlaceholder::CreatorPagePlaceholder()
{
    setName ("Creator");

    instrumentCaption.setText ("Instrument", juce::dontSendNotification);
    slotsCaption.setText ("Processing", juce::dontSendNotification);
    for (auto* caption : { &instrumentCaption, &slotsCaption })
    {
        caption->setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xb0));
        caption->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*caption);
    }

    instrumentPicker.setComponentID (corvane::ui::creatorSourcePluginComponentId);
    instrumentPicker.setLookAndFeel (&instrumentPickerLookAndFeel);
    instrumentPicker.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff181818u));
    instrumentPicker.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff1e1e1eu));
    instrumentPicker.onChange = [this]
    {
        // While showInstrumentPicker holds the flag, a change comes from the owner and is not sent
        // back as a user's choice.
        if (! updatingInstrumentPicker && pickerCallbacks.instrumentChosen != nullptr)
            pickerCallbacks.instrumentChosen (instrumentPicker.getSelectedPluginIdentifier());
    };
    instrumentPicker.onCogClicked = [this]
    {
        if (pickerCallbacks.instrumentEditorRequested != nullptr)
            pickerCallbacks.instrumentEditorRequested();
    };
    addAndMakeVisible (instrumentPicker);

    for (int slot = 0; slot < numProcessingSlots; ++slot)
    {
        // Rows are stored in slot order, so slotRows[slot] is the row built with that index;
        // showProcessingSlotPicker relies on this.
        auto row = std::make_unique<CreatorProcessingSlotRow> (slot);
        row->onPluginSelected = [this] (int index, const juce::String& id)
        {
            if (pickerCallbacks.slotChosen != nullptr)
                pickerCallbacks.slotChosen (index, id);
        };
        row->onBypassChanged = [this] (int index, bool bypassed)
        {
            if (pickerCallbacks.slotBypassChanged != nullptr)
                pickerCallbacks.slotBypassChanged (index, bypassed);
        };
        row->onOpenEditor = [this] (int index)
        {
            if (pickerCallbacks.slotEditorRequested != nullptr)
                pickerCallbacks.slotEditorRequested (index);
        };
        addAndMakeVisible (*row);
        slotRows.push_back (std::move (row));
    }

    configureKeyboard (keyboard);
    // Key presses reach handleNoteOn and handleNoteOff through this registration, which the
    // destructor undoes.
    keyboardState.addListener (this);
    addAndMakeVisible (keyboard);
}

CreatorPagePlaceholder::~CreatorPagePlaceholder()
{
    keyboardState.removeListener (this);
    // Detached first, so the picker does not refer to a look-and-feel that is being destroyed.
    instrumentPicker.setLookAndFeel (nullptr);
}

// Works in the page's own coordinates, whatever its position in the parent. A 1000 x 700 page
// gives x 24, y 588, width 952, height 88.
juce::Rectangle<int> CreatorPagePlaceholder::keyboardBoundsFor (juce::Rectangle<int> pageBounds)
{
    return pageBounds.withZeroOrigin().reduced (margin).removeFromBottom (keyboardHeight);
}

void CreatorPagePlaceholder::configureKeyboard (juce::MidiKeyboardComponent& keyboardToSetUp)
{
    keyboardToSetUp.setAvailableRange (lowestKey, highestKey);
    keyboardToSetUp.setScrollButtonsVisible (false);
    // False turns off velocity by mouse position, so a click plays at full velocity wherever it
    // lands on the key.
    keyboardToSetUp.setVelocity (1.0f, false);
    keyboardToSetUp.setMidiChannel (1);
    // Its computer-key mapping would take the page's keys (Return, Space, arrows).
    keyboardToSetUp.setWantsKeyboardFocus (false);
    keyboardToSetUp.clearKeyMappings();
}

void CreatorPagePlaceholder::handleNoteOn (juce::MidiKeyboardState*, int, int note, float velocity)
{
    // Scales 0..1 to MIDI velocity: 1.0 gives 127. A very soft 0.001 would round to 0, which MIDI
    // reads as a note-off, so it is raised to 1.
    if (keyboardCallbacks.noteOn != nullptr)
        keyboardCallbacks.noteOn (note, juce::jlimit (1, 127, juce::roundToInt (velocity * 127.0f)));
}

void CreatorPagePlaceholder::handleNoteOff (juce::MidiKeyboardState*, int, int note, float)
{
    if (keyboardCallbacks.noteOff != nullptr)
        keyboardCallbacks.noteOff (note);
}

void CreatorPagePlaceholder::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
    g.setFont (juce::Font (16.0f));
    g.drawFittedText ("Creator", getLocalBounds(), juce::Justification::centred, 1);
}

// The pickers and eight slot rows end at y = 24 + 22 + 28 + 24 + 22 + 240 = 360. The keyboard is
// placed from the bottom instead, starting 112 above the page's end, so the two stay apart from a
// height of 472 up.
void CreatorPagePlaceholder::resized()
{
    auto area = getLocalBounds().reduced (margin);
    instrumentCaption.setBounds (area.removeFromTop (captionHeight).withWidth (pickerWidth));
    instrumentPicker.setBounds (area.removeFromTop (pickerHeight).withWidth (pickerWidth));
    area.removeFromTop (margin);
    slotsCaption.setBounds (area.removeFromTop (captionHeight).withWidth (pickerWidth));
    for (auto& row : slotRows)
        row->setBounds (area.removeFromTop (slotRowHeight).withWidth (pickerWidth));

    layOutKeyboard (keyboard, getLocalBounds());
}

void CreatorPagePlaceholder::layOutKeyboard (juce::MidiKeyboardComponent& keyboardToPlace, juce::Rectangle<int> pageBounds)
{
    const auto keys = keyboardBoundsFor (pageBounds);
    keyboardToPlace.setBounds (keys);
    // Fits the whole range into the width without scrolling: 952 pixels over 50 white keys is
    // 19.04 each.
    keyboardToPlace.setKeyWidth ((float) keys.getWidth() / (float) whiteKeyCount);
    keyboardToPlace.setLowestVisibleKey (lowestKey);
}

// Gives a key's rectangle in page coordinates from the arguments alone, by setting up a temporary
// keyboard just like the real one. A note outside 24..108 gives an empty rectangle.
juce::Rectangle<float> CreatorPagePlaceholder::keyAreaFor (juce::Rectangle<int> pageBounds, int note)
{
    if (note < lowestKey || note > highestKey)
        return {};

    juce::MidiKeyboardState state;
    juce::MidiKeyboardComponent probe (state, juce::MidiKeyboardComponent::horizontalKeyboard);
    configureKeyboard (probe);
    layOutKeyboard (probe, pageBounds);
    // The key's rectangle is relative to the keyboard, so the keyboard's own position is added.
    return probe.getRectangleForKey (note).translated ((float) probe.getX(), (float) probe.getY());
}

void CreatorPagePlaceholder::showInstrumentPicker (const std::shared_ptr<const PluginPickerList>& list,
                                                   const juce::String& selectedId, bool checking)
{
    // The setter restores the flag on leaving, whichever way the call ends.
    const juce::ScopedValueSetter<bool> quiet (updatingInstrumentPicker, true);
    instrumentPicker.setPluginMenuOptions (list, selectedId, checking);
}

void CreatorPagePlaceholder::showProcessingSlotPicker (int slot, const std::shared_ptr<const PluginPickerList>& list,
                                                       const juce::String& selectedId, bool checking, bool bypassed,
                                                       int latencySamples)
{
    // A slot outside 0..7 is ignored, which keeps the index below within slotRows.
    if (slot < 0 || slot >= numProcessingSlots)
        return;

    auto& row = *slotRows[(size_t) slot];
    {
        // Each row has its own flag, so refilling one does not mute the others. The inner block
        // restores it before the bypass state and latency are set.
        const juce::ScopedValueSetter<bool> quiet (row.updating, true);
        row.getPluginComboBox().setPluginMenuOptions (list, selectedId, checking);
    }
    row.setBypassed (bypassed, false);
    row.getLatencyLabel().setText (CreatorProcessingSlotRow::latencyText (latencySamples), juce::dontSendNotification);
}
