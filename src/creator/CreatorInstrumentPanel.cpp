/*
 * Switches one panel between offline and online controls and turns their changes into callbacks
 * for its owner. The two mode buttons go through setSourceMode, which sets which labels and boxes
 * are visible, while resized gives both sets the same two rows. The MIDI box holds no items: it
 * builds a menu, maps the returned item id back to an output and channel, and the panel passes
 * these on. Item ids are tied to positions in parallel lists, so a box and its id list must be
 * refilled together.
 */
#include "creator/CreatorInstrumentPanel.h"

#include "ui/CorvaneControlStyle.h"
#include "ui/vostrel/PanelFrameBorder.h"

namespace
{
// The header gives both look-and-feels this same colour as a literal, so a change here has to be
// made there too.
const juce::Colour accentColour { 0xffc88c46u };

// The box does not own the look-and-feel; the panel's destructor detaches it again.
void styleBox (juce::ComboBox& box, PanelComboBoxLookAndFeel& lookAndFeel)
{
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff181818u));
    box.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff1e1e1eu));
    // The cast picks the 8-bit alpha overload: 0xd1 is 209 of 255, about 82 % opaque. A plain int
    // would be ambiguous between that overload and the float one.
    box.setColour (juce::ComboBox::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xd1));
    box.setColour (juce::ComboBox::arrowColourId, accentColour);
    box.setLookAndFeel (&lookAndFeel);
}

void styleLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xc7));
}
} // namespace

//==============================================================================
void CreatorInstrumentPanel::MidiOutputComboBox::updateDisplayedText()
{
    // An id that is not listed blanks the text but leaves selectedOutputId alone, so the choice
    // shows again if its output comes back and this is called again.
    const int index = outputIds.indexOf (selectedOutputId);
    setText (index >= 0 && index < outputNames.size() ? outputNames[index] : juce::String(), juce::dontSendNotification);
}

// Item ids run on through all sub-menus, and each equals its entry's position in choices. With two
// outputs, channel 3 of the second gets id 1 + 16 + 2 = 19, and choices[19] holds that output's id
// and channel 3.
CreatorInstrumentPanel::MidiOutputComboBox::OutputMenu CreatorInstrumentPanel::MidiOutputComboBox::buildOutputMenu() const
{
    OutputMenu result;
    result.choices.push_back ({}); // item id 0: dismissed
    for (int i = 0; i < outputIds.size(); ++i)
    {
        juce::PopupMenu channels;
        for (int channel = 1; channel <= 16; ++channel)
        {
            // Taken before the push_back below, so the id is the index the new entry is about to
            // get.
            const int itemId = (int) result.choices.size();
            const bool ticked = outputIds[i] == selectedOutputId && channel == selectedChannel;
            channels.addItem (itemId, juce::String (channel), true, ticked);
            result.choices.push_back ({ outputIds[i], channel });
        }
        // A names list shorter than the ids falls back to the raw id, so the output can still be
        // chosen.
        result.menu.addSubMenu (i < outputNames.size() ? outputNames[i] : outputIds[i], channels);
    }
    return result;
}

void CreatorInstrumentPanel::MidiOutputComboBox::applyMenuResult (int result, const std::vector<Selection>& choices)
{
    // 0 is a dismissed menu; the upper bound keeps the index inside the list that was built with
    // the menu.
    if (result <= 0 || result >= (int) choices.size())
        return;
    const auto& choice = choices[(size_t) result];
    // Picking the ticked entry again reports nothing.
    if (choice.outputId == selectedOutputId && choice.channel == selectedChannel)
        return;
    selectedOutputId = choice.outputId;
    selectedChannel = juce::jlimit (1, 16, choice.channel);
    updateDisplayedText();
    if (onSelectionChanged)
        onSelectionChanged();
}

// The base class is not called: its own popup would list the box's items, and there are none. A
// right-click is ignored.
void CreatorInstrumentPanel::MidiOutputComboBox::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || ! isEnabled())
        return;
    showMidiOutputMenu();
}

void CreatorInstrumentPanel::MidiOutputComboBox::showPopup()
{
    if (isEnabled())
        showMidiOutputMenu();
}

void CreatorInstrumentPanel::MidiOutputComboBox::showMidiOutputMenu()
{
    auto built = buildOutputMenu();
    built.menu.setLookAndFeel (&getLookAndFeel());
    // The menu returns at once and answers later, when the box may be gone; the weak reference
    // then yields null and the result is dropped.
    juce::WeakReference<MidiOutputComboBox> weakThis (this);
    // The callback keeps its own copy of the choices, so the ids still match the menu that was
    // shown even if outputIds is refilled while it is open.
    auto choices = std::move (built.choices);
    built.menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withStandardItemHeight (26),
                              [weakThis, choices] (int result)
                              {
                                  if (auto* box = weakThis.get())
                                      box->applyMenuResult (result, choices);
                              });
}

//==============================================================================
CreatorInstrumentPanel::CreatorInstrumentPanel()
{
    corvane::ui::control_style::prepareFlatStateTextButton (offlineButton, "Offline", false);
    corvane::ui::control_style::prepareFlatStateTextButton (onlineButton, "Online", false);
    offlineButton.onClick = [this]
    { setSourceMode (SourceMode::Offline, true); };
    onlineButton.onClick = [this]
    { setSourceMode (SourceMode::Online, true); };
    addAndMakeVisible (offlineButton);
    addAndMakeVisible (onlineButton);

    styleLabel (sourcePluginLabel, "Source Plug-in");
    styleLabel (renderLabel, "Render");
    styleLabel (midiOutLabel, "MIDI Out");
    styleLabel (audioInputLabel, "Audio Input");

    instrumentLookAndFeel.comboFontHeight = 14.0f;
    boxLookAndFeel.comboFontHeight = 14.0f;
    styleBox (instrumentPicker, instrumentLookAndFeel);
    styleBox (renderCombo, boxLookAndFeel);
    styleBox (midiOutputCombo, boxLookAndFeel);
    styleBox (audioInputCombo, boxLookAndFeel);

    renderCombo.addItem ("Mono", 1);
    renderCombo.addItem ("Stereo", 2);
    renderCombo.setSelectedId (2, juce::dontSendNotification);

    instrumentPicker.onChange = [this]
    {
        if (onInstrumentChanged)
            onInstrumentChanged (instrumentPicker.getSelectedPluginIdentifier());
    };
    instrumentPicker.onCogClicked = [this]
    {
        if (onInstrumentEditorRequested)
            onInstrumentEditorRequested();
    };
    renderCombo.onChange = [this]
    {
        // Anything but item 1 counts as stereo, including id 0 when nothing is selected.
        if (onRenderChannelCountChanged)
            onRenderChannelCountChanged (renderCombo.getSelectedId() == 1 ? 1 : 2);
    };
    // Both callbacks run for any change, output first, even when just the channel differs.
    midiOutputCombo.onSelectionChanged = [this]
    {
        if (onMidiOutputChanged)
            onMidiOutputChanged (midiOutputCombo.selectedOutputId);
        if (onMidiChannelChanged)
            onMidiChannelChanged (midiOutputCombo.selectedChannel);
    };
    audioInputCombo.onChange = [this]
    {
        // Undoes the index + 1 numbering of rebuildSelectionCombo: item 3 reads audioInputIds[2].
        // Id 0 means no selection, and an id past the end of the list is ignored.
        const int id = audioInputCombo.getSelectedId();
        if (id >= 1 && id - 1 < audioInputIds.size() && onAudioInputChanged)
            onAudioInputChanged (audioInputIds[id - 1]);
    };

    // Added hidden; the setSourceMode call below makes the offline half visible.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &sourcePluginLabel, &instrumentPicker, &renderLabel, &renderCombo,
                                                                        &midiOutLabel, &midiOutputCombo, &audioInputLabel, &audioInputCombo })
        addChildComponent (*c);

    // Shown once as Offline without a report.
    sourceMode = SourceMode::Online;
    // The mode was set to Online just above so that the early return in setSourceMode cannot skip
    // this first pass.
    setSourceMode (SourceMode::Offline, false);
}

// The look-and-feels are declared after the boxes and so are destroyed before them; JUCE requires
// that no component still uses a look-and-feel at that point.
CreatorInstrumentPanel::~CreatorInstrumentPanel()
{
    for (juce::ComboBox* box : { (juce::ComboBox*) &instrumentPicker, &renderCombo, (juce::ComboBox*) &midiOutputCombo, &audioInputCombo })
        box->setLookAndFeel (nullptr);
}

void CreatorInstrumentPanel::setSourceMode (SourceMode mode, bool notify)
{
    const bool offline = mode == SourceMode::Offline;
    // The toggle state is compared as well, so a button out of step with the stored mode still
    // gets refreshed. A repeated mode is not reported, even with notify set.
    if (mode == sourceMode && offlineButton.getToggleState() == offline)
        return;

    sourceMode = mode;
    offlineButton.setToggleState (offline, juce::dontSendNotification);
    onlineButton.setToggleState (! offline, juce::dontSendNotification);

    auto colourButton = [] (juce::TextButton& button, bool current)
    {
        const auto background = juce::Colour (current ? 0xff1e1e1eu : 0xff161616u);
        button.setColour (juce::TextButton::buttonColourId, background);
        // The same background goes to the on and off states, so the colour follows the mode and
        // not the button's toggle drawing.
        button.setColour (juce::TextButton::buttonOnColourId, background);
        button.setColour (juce::TextButton::textColourOnId, current ? accentColour : juce::Colours::white.withAlpha ((juce::uint8) 0xeb));
    };
    colourButton (offlineButton, offline);
    colourButton (onlineButton, ! offline);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &sourcePluginLabel, &instrumentPicker, &renderLabel, &renderCombo })
        c->setVisible (offline);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &midiOutLabel, &midiOutputCombo, &audioInputLabel, &audioInputCombo })
        c->setVisible (! offline);

    resized();
    repaint();

    // Reported last, so a handler that queries the panel finds the new mode already in place.
    if (notify && onSourceModeChanged)
        onSourceModeChanged (sourceMode);
}

void CreatorInstrumentPanel::rebuildSelectionCombo (juce::ComboBox& box, const juce::StringArray& labels, const juce::StringArray& ids,
                                                    const juce::String& selectedId)
{
    box.clear (juce::dontSendNotification);
    // Skipped labels keep their number: "A", "", "C" give items 1 and 3, so item id - 1 still
    // indexes ids. For the audio-input box, ids must match audioInputIds, which its change handler
    // reads.
    for (int i = 0; i < labels.size(); ++i)
        if (labels[i].isNotEmpty())
            box.addItem (labels[i], i + 1);

    const int index = ids.indexOf (selectedId);
    if (index >= 0)
        box.setSelectedId (index + 1, juce::dontSendNotification);
    else if (! ids.isEmpty())
        box.setSelectedId (1, juce::dontSendNotification);
    box.setEnabled (! ids.isEmpty());
}

void CreatorInstrumentPanel::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    g.fillAll (juce::Colour (0xff181818u));
    vostrel::ui::drawPanelFrameBorder (g, getLocalBounds().toFloat(), juce::Colour (0xff050505u), juce::Colour (0xcc464646u),
                                       vostrel::ui::panelFrameThickness);
    // The strip ends at y = 28 at most, 6 pixels above the mode buttons that resized places from y
    // = 34.
    const juce::Rectangle<float> strip (8.0f, 8.0f, (float) (getWidth() - 16), (float) juce::jmin (getHeight() - 16, 20));
    g.setColour (juce::Colour (0xff141414u));
    g.fillRoundedRectangle (strip, 5.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xd1));
    g.setFont (13.0f);
    g.drawFittedText ("Source", strip.toNearestInt(), juce::Justification::centred, 1);
}

// Rows are cut from the top and shrink to nothing when height runs out. Full size, the buttons
// span y 34 to 56, the first row 70 to 98 and the second 110 to 138, so with the 8 pixel margin
// the panel needs a height of 146.
void CreatorInstrumentPanel::resized()
{
    const int c = juce::jmax (0, getWidth() - 16);
    auto area = juce::Rectangle<int> (8, 8, c, juce::jmax (0, getHeight() - 16));
    area.removeFromTop (juce::jmin (area.getHeight(), 26));

    auto modeRow = area.removeFromTop (juce::jmin (area.getHeight(), 22));
    // Integer halves leave an odd pixel to the Online button: c = 301 gives 147, a gap of 6, and
    // 148.
    const int offlineWidth = juce::jmax (0, juce::jmin (c, (c - 6) / 2));
    offlineButton.setBounds (modeRow.removeFromLeft (offlineWidth));
    modeRow.removeFromLeft (juce::jmin (modeRow.getWidth(), 6));
    onlineButton.setBounds (modeRow);

    auto placeRow = [c] (juce::Rectangle<int> row, juce::Label& label, juce::Component& box)
    {
        // The box takes half the row but at least 120, capped at the row itself. For c = 200 the
        // box is 120 and the label 200 - 120 - 12 = 68; for c = 100 the box takes the whole row
        // and the label gets width 0.
        const int boxWidth = juce::jmin (c, juce::jmax (c / 2, 120));
        box.setBounds (row.removeFromRight (boxWidth));
        const int labelWidth = row.getWidth() - 12;
        label.setBounds (row.withWidth (labelWidth >= 1 ? labelWidth : 0));
    };

    area.removeFromTop (juce::jmin (area.getHeight(), 14));
    const auto firstRow = area.removeFromTop (juce::jmin (area.getHeight(), 28));
    area.removeFromTop (juce::jmin (area.getHeight(), 12));
    const auto secondRow = area.removeFromTop (juce::jmin (area.getHeight(), 28));

    // Both modes' controls get the same rows whatever the mode; visibility alone decides which
    // pair is seen.
    placeRow (firstRow, sourcePluginLabel, instrumentPicker);
    placeRow (secondRow, renderLabel, renderCombo);
    placeRow (firstRow, midiOutLabel, midiOutputCombo);
    placeRow (secondRow, audioInputLabel, audioInputCombo);
}
