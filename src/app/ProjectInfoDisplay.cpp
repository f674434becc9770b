/*
 * Draws the header panel in one of two layouts, chosen by showsRegionInfo. paint turns the current
 * size into column rectangles through a static function that reads no component state, then draws
 * each text through drawGlowText, which adds this panel's shadow strength. The texts are plain
 * members, so a change shows only after a repaint.
 */
#include "app/ProjectInfoDisplay.h"

#include "app/HeaderPanelPainting.h"

namespace
{
const juce::Colour noRegionColour { 0x8c78ffdcu };

juce::Rectangle<int> contentArea (int width, int height)
{
    // The margins are 12 pixels left and right and 5 above and below. A component smaller than its
    // margins gets a size of zero, never a negative one.
    return { 12, 5, juce::jmax (width - 24, 0), juce::jmax (height - 10, 0) };
}
} // namespace

ProjectInfoDisplay::ProjectInfoDisplay() = default;
ProjectInfoDisplay::~ProjectInfoDisplay() = default;

ProjectInfoDisplay::Columns ProjectInfoDisplay::fileModeColumns (int width, int height)
{
    // Three columns from the right: bit depth, sample rate, and the file name in
    // whatever is left.
    const auto content = contentArea (width, height);
    const int cw = content.getWidth();
    const int ch = content.getHeight();
    // Each width is cut to what the columns before it left over, so none goes negative. At 300 by
    // 30, cw is 276: a 74, g1 8, m 94, g2 8, which leaves f 92; the second column starts at 112
    // and the third at 214.
    const int a = juce::jmin (cw, 74);
    const int g1 = juce::jmin (cw - a, 8);
    const int m = juce::jmin (cw - a - g1, 94);
    const int g2 = juce::jmin (cw - a - g1 - m, 8);
    const int f = cw - a - g1 - m - g2;

    Columns columns;
    columns.content = content;
    columns.first = { 12, 5, f, ch };
    columns.second = { 12 + f + g2, 5, cw - a - g1 > 0 ? m : 0, ch };
    columns.third = { 12 + cw - a, 5, a, ch };
    return columns;
}

ProjectInfoDisplay::Columns ProjectInfoDisplay::regionModeColumns (int width, int height)
{
    const auto content = contentArea (width, height);
    const int cw = content.getWidth();
    const int ch = content.getHeight();
    // Widths are handed out from the left here, so the last column shrinks first: at width 300 the
    // three get 88, 150 and 2. From a content width of 406 on, spare room stays empty at the
    // right.
    const int c1 = juce::jmin (cw, 88);
    const int g1 = juce::jmin (cw - c1, 18);
    const int c2 = juce::jmin (cw - c1 - g1, 150);
    const int g2 = juce::jmin (cw - c1 - g1 - c2, 18);
    const int c3 = juce::jmin (cw - c1 - g1 - c2 - g2, 132);

    Columns columns;
    columns.content = content;
    columns.first = { 12, 5, c1, ch };
    columns.second = { 12 + c1 + g1, 5, cw - c1 - g1 > 0 ? c2 : 0, ch };
    columns.third = { 12 + c1 + g1 + c2 + g2, 5, cw - c1 - g1 - c2 - g2 > 0 ? c3 : 0, ch };
    return columns;
}

void ProjectInfoDisplay::drawGlowText (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& text,
                                       juce::Justification justification, juce::Colour colour)
{
    corvane::header_panel::drawGlowText (g, area, text, justification, colour, shadowAlpha);
}

void ProjectInfoDisplay::paint (juce::Graphics& g)
{
    corvane::header_panel::paintBackground (g, getWidth(), getHeight());

    if (getWidth() - 24 <= 0 || getHeight() - 10 <= 0)
        return;

    const auto colour = corvane::header_panel::glowTextColour;

    if (! showsRegionInfo)
    {
        const auto columns = fileModeColumns (getWidth(), getHeight());
        if (columns.first.getWidth() > 0)
            drawGlowText (g, columns.first, fileText, juce::Justification::centredLeft, colour);
        drawGlowText (g, columns.second, sampleRateText, juce::Justification::centred, colour);
        drawGlowText (g, columns.third, bitDepthText, juce::Justification::centred, colour);
        return;
    }

    const auto columns = regionModeColumns (getWidth(), getHeight());

    if (rootText.isEmpty())
    {
        drawGlowText (g, columns.content, "No Region Selected", juce::Justification::centredLeft, noRegionColour);
        return;
    }

    // A root text without a note range gets the full content width instead of the 88 pixel column.
    if (noteRangeText.isEmpty())
    {
        drawGlowText (g, columns.content, rootText, juce::Justification::centredLeft, colour);
        return;
    }

    drawGlowText (g, columns.first, rootText, juce::Justification::centred, colour);
    drawGlowText (g, columns.second, noteRangeText, juce::Justification::centred, colour);
    drawGlowText (g, columns.third, velocityRangeText, juce::Justification::centred, colour);
}
