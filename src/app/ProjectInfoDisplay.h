#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The header panel that shows what is selected, in glowing monospaced text: in
// file mode the sample's file name, sample rate and bit depth (Sample Map page),
// in region mode the selected Creator cell's root, note range and velocity range.
// The main component sets the members and repaints when one changed.
// Message thread only.
class ProjectInfoDisplay : public juce::Component
{
public:
    ProjectInfoDisplay();
    ~ProjectInfoDisplay() override;

    void paint (juce::Graphics&) override;

    // The column rectangles paint uses, in component coordinates; a column that is
    // not drawn has zero width.
    struct Columns
    {
        juce::Rectangle<int> content;
        juce::Rectangle<int> first, second, third;
    };
    static Columns fileModeColumns (int width, int height);
    static Columns regionModeColumns (int width, int height);

    static constexpr juce::uint8 shadowAlpha = 0x3d;

    bool showsRegionInfo = false;
    juce::String fileText { "NO FILE" };
    juce::String sampleRateText { "-- kHz" };
    juce::String bitDepthText { "-- bit" };
    juce::String rootText;
    juce::String noteRangeText;
    juce::String velocityRangeText;

private:
    void drawGlowText (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& text,
                       juce::Justification justification, juce::Colour colour);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectInfoDisplay)
};
