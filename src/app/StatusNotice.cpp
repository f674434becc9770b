#include "app/StatusNotice.h"

#include "ui/CorvaneControlPalette.h"

namespace palette = corvane::ui::control_palette;

StatusNotice::StatusNotice()
{
    setInterceptsMouseClicks (false, false);
    // A page brought to the front stays behind it.
    setAlwaysOnTop (true);
    setVisible (false);
}

StatusNotice::~StatusNotice()
{
    stopTimer();
}

void StatusNotice::show (const juce::String& newText)
{
    text = newText;
    setVisible (true);
    toFront (false);
    repaint();
    startTimer (shownForMs);
}

void StatusNotice::timerCallback()
{
    stopTimer();
    setVisible (false);
}

void StatusNotice::paint (juce::Graphics& g)
{
    const auto box = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (palette::face);
    g.fillRoundedRectangle (box, 12.0f);
    g.setColour (palette::accent);
    g.drawRoundedRectangle (box, 12.0f, 1.0f);

    g.setColour (palette::switchedOnText());
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawFittedText (text, getLocalBounds().reduced (16, 8), juce::Justification::centred, 1);
}

juce::Rectangle<int> StatusNotice::designBounds()
{
    // The page starts 42 units down; its canvas is at (8, 8), 1188 units wide, and its
    // map ends about 100 units above the canvas's bottom edge (648), where the keyboard
    // strip and the scroll bar lie.
    constexpr int width = 360, height = 56;
    constexpr int canvasX = 8, canvasY = 42 + 8, canvasWidth = 1188;
    return { canvasX + (canvasWidth - width) / 2, canvasY + 440, width, height };
}
