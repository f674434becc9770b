#include "ui/WaveformContextMenuLookAndFeel.h"

WaveformContextMenuLookAndFeel::WaveformContextMenuLookAndFeel() = default;
WaveformContextMenuLookAndFeel::~WaveformContextMenuLookAndFeel() = default;

juce::Font WaveformContextMenuLookAndFeel::getPopupMenuFont()
{
    return juce::Font (15.0f * menuScale, juce::Font::plain);
}

void WaveformContextMenuLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                                int standardMenuItemHeight, int& idealWidth,
                                                                int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = juce::jmax (1, juce::roundToInt (14.0f * menuScale));
        return;
    }

    idealHeight = juce::jmax (1, juce::roundToInt (24.0f * menuScale), standardMenuItemHeight);
    idealWidth = getPopupMenuFont().getStringWidth (text) + idealHeight * 2;
}
