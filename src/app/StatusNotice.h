#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A short message over the main component that needs no answer (an export that has
// finished): one line of text in a dark rounded box, shown for shownForMs and then
// hidden. A new message replaces the one showing and starts the time again. The
// notice lets clicks through to what lies under it.
//
// Message thread only.
class StatusNotice final : public juce::Component,
                           private juce::Timer
{
public:
    static constexpr int shownForMs = 4000;

    StatusNotice();
    ~StatusNotice() override;

    // Shows the text at once, in front of its siblings.
    void show (const juce::String& text);

    // The text shown last (kept after the notice has hidden itself).
    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics&) override;

    // Where the main component puts the notice, in its design units (1500 by 1006):
    // centred across the Sample Map canvas, low in its map, clear of the keyboard strip.
    static juce::Rectangle<int> designBounds();

private:
    void timerCallback() override;

    juce::String text;

    JUCE_DECLARE_NON_COPYABLE (StatusNotice)
};
