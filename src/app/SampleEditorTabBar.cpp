/*
 * Keeps two radio buttons and selectedTab in step. Clicks and outside calls both go through
 * setSelectedTab, which restyles both buttons without a notification; only a click then runs
 * onTabSelected.
 */
#include "app/SampleEditorTabBar.h"

#include "ui/CorvaneControlPalette.h"

namespace
{
namespace palette = corvane::ui::control_palette;

const juce::Colour selectedFace { 0xff1e1e1eu };
const juce::Colour unselectedFace { 0xff161616u };
constexpr int maximumButtonWidth = 150;
constexpr int buttonGap = 6;
} // namespace

SampleEditorTabBar::SampleEditorTabBar()
{
    tabButtonLookAndFeel.accent = palette::accent;

    initialiseButton (sampleMapButton, "Sample Map", sampleMap);
    initialiseButton (creatorButton, "Creator", creator);
    // Gives both buttons their first toggle state and colours.
    setSelectedTab (creator);
}

SampleEditorTabBar::~SampleEditorTabBar()
{
    // The look-and-feel is declared after the buttons and so is destroyed before them; they must
    // let go of it here.
    sampleMapButton.setLookAndFeel (nullptr);
    creatorButton.setLookAndFeel (nullptr);
}

void SampleEditorTabBar::initialiseButton (juce::TextButton& button, const juce::String& text, Tab tab)
{
    corvane::ui::control_style::prepareAccentFrameToggleTextButton (button, tabButtonLookAndFeel, text, radioGroupId);

    button.onClick = [this, &button, tab]
    {
        // Turning one radio button on turns the other off with a click notification
        // of its own; only the button that ends up on reports its page, so a click
        // selects exactly one page.
        if (! button.getToggleState())
            return;

        setSelectedTab (tab);

        if (onTabSelected)
            onTabSelected (tab);
    };

    addAndMakeVisible (button);
}

void SampleEditorTabBar::setSelectedTab (Tab tab)
{
    // Must be set first, because styleButton compares each button with it.
    selectedTab = tab;
    styleButton (sampleMapButton, sampleMap);
    styleButton (creatorButton, creator);
}

void SampleEditorTabBar::styleButton (juce::TextButton& button, Tab buttonTab)
{
    const bool selected = buttonTab == selectedTab;
    // A notification here would run onClick and lead back into setSelectedTab.
    button.setToggleState (selected, juce::dontSendNotification);

    const auto face = selected ? selectedFace : unselectedFace;
    button.setColour (juce::TextButton::buttonColourId, face);
    button.setColour (juce::TextButton::buttonOnColourId, face);
    button.setColour (juce::TextButton::textColourOnId, selected ? palette::accent : palette::switchedOnText());
}

void SampleEditorTabBar::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The first button takes its width before the gap and the second button. Width 300 gives 150,
    // 6 and 144; width 400 gives 150, 6 and 150, with the rest empty; width 100 leaves the second
    // button no width.
    const int first = juce::jmin (w, maximumButtonWidth);
    const int rest = w - first;
    const int gap = juce::jmin (rest, buttonGap);

    sampleMapButton.setBounds (0, 0, first, h);
    creatorButton.setBounds (first + gap, 0, juce::jmin (rest - gap, maximumButtonWidth), h);
}
