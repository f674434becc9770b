#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The number of a Creator panel's editor row: a label that hands its mouse events to
// the row, which turns a vertical drag into steps and a click into typing.
class CreatorDragLabel : public juce::Label
{
public:
    std::function<void (const juce::MouseEvent&)> onMouseDown, onMouseDrag, onMouseUp, onMouseDoubleClick;

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (onMouseDown)
            onMouseDown (e);
    }
    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (onMouseDrag)
            onMouseDrag (e);
    }
    void mouseUp (const juce::MouseEvent& e) override
    {
        if (onMouseUp)
            onMouseUp (e);
    }
    void mouseDoubleClick (const juce::MouseEvent& e) override
    {
        if (onMouseDoubleClick)
            onMouseDoubleClick (e);
    }

    // The caption on the left and the editable number on the right, in the panels'
    // light text on their dark face.
    static void styleRow (juce::Label& caption, const juce::String& text, CreatorDragLabel& value)
    {
        caption.setText (text, juce::dontSendNotification);
        caption.setJustificationType (juce::Justification::centredLeft);
        caption.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
        caption.setInterceptsMouseClicks (false, false);

        value.setJustificationType (juce::Justification::centredRight);
        value.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xf0));
        value.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        value.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
        value.setEditable (true, true, false);
    }
};
