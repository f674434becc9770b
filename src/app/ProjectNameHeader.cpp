/*
 * Places a transparent, borderless text editor over the shared header background and draws the
 * prompt for an empty name on top of it. paint runs before the editor draws and paintOverChildren
 * after it, so the prompt needs no state of its own and follows the editor's text.
 */
#include "app/ProjectNameHeader.h"

#include "app/HeaderPanelPainting.h"

namespace
{
const char* const placeholderText = "New Project";
const juce::Colour placeholderColour { 0x5978ffdcu };
const juce::Colour placeholderGlowColour { 0x1478ffdcu };
} // namespace

ProjectNameHeader::ProjectNameHeader()
{
    addAndMakeVisible (nameEditor);

    const auto transparent = juce::Colours::transparentBlack;
    // With all of the editor's own surfaces transparent, the background from paint shows through
    // in every focus state.
    nameEditor.setColour (juce::TextEditor::backgroundColourId, transparent);
    nameEditor.setColour (juce::TextEditor::outlineColourId, transparent);
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, transparent);
    nameEditor.setColour (juce::TextEditor::shadowColourId, transparent);
    nameEditor.setColour (juce::TextEditor::textColourId, corvane::header_panel::glowTextColour);
    nameEditor.setTextToShowWhenEmpty (placeholderText, placeholderColour);
    nameEditor.setJustification (juce::Justification::centred);
    nameEditor.setFont (makeFont (fontHeight));
    // Without border and indents the editor's text area equals its bounds, which paintOverChildren
    // uses to centre the prompt.
    nameEditor.setBorder (juce::BorderSize<int> (0));
    nameEditor.setIndents (0, 0);
    nameEditor.setPopupMenuEnabled (false);
}

ProjectNameHeader::~ProjectNameHeader() = default;

juce::Font ProjectNameHeader::makeFont (float height)
{
    return corvane::header_panel::makeFont (height);
}

void ProjectNameHeader::paint (juce::Graphics& g)
{
    corvane::header_panel::paintBackground (g, getWidth(), getHeight());
}

void ProjectNameHeader::paintOverChildren (juce::Graphics& g)
{
    // The editor hides its own empty-text prompt while it has focus; this one stays.
    const auto bounds = nameEditor.getBounds();
    if (! nameEditor.isEmpty() || bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
        return;

    g.setFont (makeFont (fontHeight));
    g.setColour (placeholderGlowColour);
    // The faint glow goes one pixel lower and is drawn first, so that the prompt itself lies on
    // top.
    g.drawFittedText (placeholderText, bounds.translated (0, 1), juce::Justification::centred, 1);
    g.setColour (placeholderColour);
    g.drawFittedText (placeholderText, bounds, juce::Justification::centred, 1);
}

void ProjectNameHeader::resized()
{
    nameEditor.setBounds (12, 4, juce::jmax (getWidth() - 24, 0), juce::jmax (getHeight() - 8, 0));
}
