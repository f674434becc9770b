/*
 * Shows the MIDI inputs and outputs as two columns of toggles and applies each click at once.
 * Input toggles read and set the enabled state in the AudioDeviceManager directly. Output toggles
 * edit a stored list of identifiers, whose first entry also becomes the manager's default output.
 * refresh rebuilds both columns from the device lists and the stored selection, then calls resized
 * to place them; resized also computes the two boxes that paint fills, so painting relies on the
 * last layout.
 */
#include "app/MidiSettingsComponent.h"

#include "app/CorvaneMidiDeviceSettings.h"
#include "ui/CorvaneControlStyle.h"
#include "ui/vostrel/PanelFrameBorder.h"

namespace
{
namespace layout = corvane::ui::settings_layout;
namespace midi_settings = corvane::midi_device_settings;

MidiSettingsComponent::DeviceLister& inputLister()
{
    static MidiSettingsComponent::DeviceLister lister;
    return lister;
}

MidiSettingsComponent::DeviceLister& outputLister()
{
    static MidiSettingsComponent::DeviceLister lister;
    return lister;
}

juce::Array<juce::MidiDeviceInfo> availableInputs()
{
    return inputLister() ? inputLister()() : juce::MidiInput::getAvailableDevices();
}

juce::Array<juce::MidiDeviceInfo> availableOutputs()
{
    return outputLister() ? outputLister()() : juce::MidiOutput::getAvailableDevices();
}

juce::Colour toggleTextColour (bool on)
{
    return juce::Colours::white.withAlpha ((juce::uint8) (on ? 0xd1 : 0x73));
}

std::unique_ptr<juce::Label> makeEmptyListLabel (const juce::String& text)
{
    auto label = std::make_unique<juce::Label>();
    layout::initialiseLabel (*label, text, 0.55f);
    label->setJustificationType (juce::Justification::centred);
    return label;
}
} // namespace

void MidiSettingsComponent::setDeviceListers (DeviceLister inputs, DeviceLister outputs)
{
    // The listers are shared by all panels, and one already built shows the change at its next
    // refresh. An empty function brings back JUCE's own device list.
    inputLister() = std::move (inputs);
    outputLister() = std::move (outputs);
}

MidiSettingsComponent::MidiSettingsComponent (juce::AudioDeviceManager& manager) : deviceManager (&manager)
{
    layout::initialiseLabel (inputsLabel, "Midi Inputs", 0.84f);
    layout::initialiseLabel (outputsLabel, "Midi Outputs", 0.84f);
    addAndMakeVisible (inputsLabel);
    addAndMakeVisible (outputsLabel);
    // Handlers assigned after construction hear nothing of a save made by this first refresh.
    refresh();
}

MidiSettingsComponent::~MidiSettingsComponent()
{
    // The toggles were set up with selectorLookAndFeel, and JUCE requires that no component still
    // uses a look when it is destroyed. Letting go here makes the order of member destruction
    // irrelevant.
    for (auto* toggles : { &inputToggles, &outputToggles })
        for (auto& toggle : *toggles)
            toggle->setLookAndFeel (nullptr);
}

void MidiSettingsComponent::refresh()
{
    for (auto* toggles : { &inputToggles, &outputToggles })
    {
        for (auto& toggle : *toggles)
            toggle->setLookAndFeel (nullptr);
        // Deleting a JUCE component also takes it out of its parent, so the old toggles need no
        // separate removal.
        toggles->clear();
    }
    noInputsLabel.reset();
    noOutputsLabel.reset();

    const auto stored = midi_settings::loadSelectedMidiOutputIdentifiers();
    auto working = stored;

    // With nothing stored, the manager's current default is adopted, so the output in use shows as
    // ticked. stored stays untouched for the comparison further down.
    if (working.isEmpty())
    {
        const auto defaultOutput = deviceManager->getDefaultMidiOutputIdentifier();
        if (defaultOutput.isNotEmpty())
            working.add (defaultOutput);
    }

    working = midi_settings::normaliseSelectedMidiOutputIdentifiers (working);

    for (const auto& device : availableInputs())
    {
        auto toggle = std::make_unique<juce::ToggleButton>();
        const bool enabled = deviceManager->isMidiInputDeviceEnabled (device.identifier);
        corvane::ui::control_style::prepareSettingsToggleButton (*toggle, selectorLookAndFeel, device.name, enabled);
        // The raw pointer stays valid: the closure belongs to the button it points to, and moving
        // the unique_ptr into the vector does not move the button. The colour is set by hand
        // because it depends on the toggle state.
        toggle->onClick = [this, identifier = device.identifier, button = toggle.get()]
        {
            deviceManager->setMidiInputDeviceEnabled (identifier, button->getToggleState());
            button->setColour (juce::ToggleButton::textColourId, toggleTextColour (button->getToggleState()));
        };
        addAndMakeVisible (*toggle);
        inputToggles.push_back (std::move (toggle));
    }

    if (inputToggles.empty())
    {
        noInputsLabel = makeEmptyListLabel ("No MIDI inputs found");
        addAndMakeVisible (*noInputsLabel);
    }

    // Only devices present now get a toggle. An identifier in working without a device has no row,
    // but is not removed from the selection by this loop.
    for (const auto& device : availableOutputs())
    {
        auto toggle = std::make_unique<juce::ToggleButton>();
        corvane::ui::control_style::prepareSettingsToggleButton (*toggle, selectorLookAndFeel, device.name,
                                                                 working.contains (device.identifier));
        toggle->onClick = [this, identifier = device.identifier, button = toggle.get()]
        { outputToggled (identifier, *button); };
        addAndMakeVisible (*toggle);
        outputToggles.push_back (std::move (toggle));
    }

    if (outputToggles.empty())
    {
        noOutputsLabel = makeEmptyListLabel ("No MIDI outputs found");
        addAndMakeVisible (*noOutputsLabel);
    }

    // The save stands before the handler test, so a changed selection is written even when no
    // handler is set. An unchanged one is not written again.
    if (working != stored && ! midi_settings::saveSelectedMidiOutputIdentifiers (working) && onSaveFailed)
        onSaveFailed ("Couldn't save the MIDI output selection.");

    setDefaultOutput (working);
    // The new toggles have no bounds yet, and JUCE calls resized by itself only when the size
    // changes.
    resized();
}

void MidiSettingsComponent::outputToggled (const juce::String& identifier, juce::ToggleButton& toggle)
{
    // Starts from the stored list and not from the visible toggles, so a selected device that is
    // unplugged is not dropped merely for lacking a row.
    auto selection = midi_settings::loadSelectedMidiOutputIdentifiers();
    const bool on = toggle.getToggleState();

    if (on)
        selection.addIfNotAlreadyThere (identifier);
    else
        selection.removeString (identifier);

    toggle.setColour (juce::ToggleButton::textColourId, toggleTextColour (on));
    selection = midi_settings::normaliseSelectedMidiOutputIdentifiers (selection);
    const bool saved = midi_settings::saveSelectedMidiOutputIdentifiers (selection);
    // Done even when the save failed, so the manager follows what the toggle shows.
    setDefaultOutput (selection);

    if (! saved && onSaveFailed)
        onSaveFailed ("Couldn't save the MIDI output selection.");

    // Comes last, when the save has been tried and the default output set, so the handler meets
    // the new state.
    if (onMidiOutputsChanged)
        onMidiOutputsChanged();
}

void MidiSettingsComponent::setDefaultOutput (const juce::StringArray& selection)
{
    // The order of the selection matters: for two identifiers "a" and "b", "a" becomes the
    // default. An empty selection asks for no default output. The member keeps what was requested,
    // whatever the manager makes of it.
    requestedDefaultOutput = selection.isEmpty() ? juce::String() : selection[0];
    deviceManager->setDefaultMidiOutputDevice (requestedDefaultOutput);
}

void MidiSettingsComponent::paint (juce::Graphics& g)
{
    for (const auto& box : { inputBox, outputBox })
    {
        // Half a pixel on each side puts the centre of the 1-pixel frame line on pixel centres,
        // which keeps it sharp at a scale of 1.
        const auto area = box.toFloat().reduced (0.5f);

        if (area.getWidth() > 0.0f && area.getHeight() > 0.0f)
        {
            g.setColour (juce::Colour (0xff1e1e1eu));
            g.fillRect (area);
            vostrel::ui::drawPanelFrameBorderNegative (g, area, juce::Colour (0xff050505u), juce::Colour (0xcc464646u), 1.0f);
        }
    }
}

void MidiSettingsComponent::resized()
{
    const int b = getWidth() > 32 ? getWidth() - 32 : 0;
    const int f = juce::jmax (0, getHeight() - 32);
    // The margins are 16 and the gap between the columns 18. A width of 632 gives b = 600 and two
    // columns of 291, the right one starting at 325. An odd pixel goes to the right column, and
    // below b = 18 the left column is 0 wide.
    const int w = juce::jmax (0, juce::jmin (b, (b - 18) / 2));
    const int labelHeight = juce::jmin (f, 28);
    const int boxY = 16 + 28 + 6;
    // The box ends 16 above the bottom edge: a height of 432 gives f = 400 and boxHeight = 366,
    // from 50 to 416.
    const int boxHeight = juce::jmax (0, 16 + f - boxY);
    const int rightX = 16 + w + 18;
    const int rightWidth = juce::jmax (0, b - w - 18);

    inputsLabel.setBounds (16, 16, w, labelHeight);
    outputsLabel.setBounds (rightX, 16, rightWidth, labelHeight);
    inputBox = { 16, boxY, w, boxHeight };
    outputBox = { rightX, boxY, rightWidth, boxHeight };

    const auto placeToggles = [] (std::vector<std::unique_ptr<juce::ToggleButton>>& toggles, juce::Label* emptyLabel,
                                  juce::Rectangle<int> box)
    {
        const int x = box.getX() + 10;
        const int width = box.getWidth() > 20 ? box.getWidth() - 20 : 0;
        const int limit = box.getY() + juce::jmax (0, box.getHeight() - 8);
        // The first row starts 4 below the top of the box, so this number has to change together
        // with boxY.
        int y = 54;

        for (auto& toggle : toggles)
        {
            // Rows are cut at limit, 8 above the bottom of the box. With the 366-high box limit is
            // 408: fourteen rows fit whole, the fifteenth, at y = 390, is 18 high, and later ones
            // get height 0.
            toggle->setBounds (x, y, width, juce::jmax (0, juce::jmin (24, limit - y)));
            y += 24;
        }

        // Centres the 24-high label in the box: for a height of 366 it starts at 221, so its
        // middle is at 233, as is that of the box.
        if (emptyLabel != nullptr)
            emptyLabel->setBounds (x, 54 + (box.getHeight() - 32) / 2, width, 24);
    };

    placeToggles (inputToggles, noInputsLabel.get(), inputBox);
    placeToggles (outputToggles, noOutputsLabel.get(), outputBox);
}
