#pragma once

// Helpers of the look-and-feel tests: software-rendered images of components
// and look drawings, colour comparison at pixels, and the gallery PNGs that are
// written to the build folder for a person to look at.

#include "TestScratchFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace look_test
{
// Every look is rendered at this scale: the frames' 1-unit outline on a
// half-unit inset and their 0.5-unit bevel then cover whole pixels, so their
// colours can be compared exactly.
inline constexpr float renderScale = 4.0f;

// The backdrop the looks are drawn over, opaque so every pixel is opaque.
inline const juce::Colour backdrop { 0xff101010u };

inline juce::Image makeImage (int widthUnits, int heightUnits)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) widthUnits * renderScale),
                       juce::roundToInt ((float) heightUnits * renderScale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (backdrop);
    return image;
}

// Draws into an image of the given size in units through a context scaled by renderScale.
inline juce::Image renderDrawing (int widthUnits, int heightUnits, const std::function<void (juce::Graphics&)>& draw)
{
    auto image = makeImage (widthUnits, heightUnits);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (renderScale));
    draw (g);
    return image;
}

inline juce::Image renderComponent (juce::Component& component)
{
    return renderDrawing (component.getWidth(), component.getHeight(),
                          [&] (juce::Graphics& g)
                          { component.paintEntireComponent (g, true); });
}

// The pixel whose top-left corner lies at the given point in units, plus an
// offset in pixels.
inline juce::Colour pixelAt (const juce::Image& image, float xUnits, float yUnits, int dx = 0, int dy = 0)
{
    return image.getPixelAt (juce::roundToInt (xUnits * renderScale) + dx, juce::roundToInt (yUnits * renderScale) + dy);
}

inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getAlpha() - (int) b.getAlpha()),
                       std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()));
}

inline std::string hex (juce::Colour c)
{
    return "0x" + c.toString().toStdString();
}

// Pass when every channel of actual is within tolerance of expected.
inline testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    if (channelDistance (actual, expected) <= tolerance)
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "colour " << hex (actual) << " differs from " << hex (expected)
                                       << " by more than " << tolerance;
}

// What a colour drawn with full coverage over an opaque colour turns into.
inline juce::Colour over (juce::Colour below, juce::Colour drawn)
{
    return below.overlaidWith (drawn);
}

// The pixel of an area (in units) that differs most from a reference colour:
// for text drawn over a plain face it is a pixel the glyphs cover fully.
inline juce::Colour mostDistinctPixel (const juce::Image& image, juce::Rectangle<float> areaUnits, juce::Colour reference)
{
    const auto area = (areaUnits * renderScale).toNearestInt().getIntersection (image.getBounds());
    auto best = reference;
    auto bestDistance = -1;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const auto d = channelDistance (c, reference);

            if (d > bestDistance)
            {
                best = c;
                bestDistance = d;
            }
        }

    return best;
}

inline bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// One sheet of captioned cells, one cell a state of a look, written as PNG
// into the build folder's test output.
class Gallery
{
public:
    explicit Gallery (juce::String sheetName) : name (std::move (sheetName)) {}

    void add (const juce::String& caption, const juce::Image& image)
    {
        cells.push_back ({ caption, image });
    }

    // Into test-output/<folderName>/<sheet name>.png.
    juce::File write (const juce::String& folderName = "ui-gallery") const
    {
        constexpr int gap = 24;
        constexpr int captionHeight = 36;
        constexpr int minimumCellWidth = 240;

        int width = gap;
        int height = 0;

        for (const auto& cell : cells)
        {
            width += juce::jmax (cell.image.getWidth(), minimumCellWidth) + gap;
            height = juce::jmax (height, cell.image.getHeight());
        }

        juce::Image sheet (juce::Image::ARGB, width, height + captionHeight + 2 * gap, true, juce::SoftwareImageType());
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff2a2a2au));
        g.setFont (juce::Font (20.0f));

        int x = gap;

        for (const auto& cell : cells)
        {
            g.setColour (juce::Colours::white);
            g.drawText (cell.caption, x, gap / 2, juce::jmax (cell.image.getWidth(), minimumCellWidth), captionHeight,
                        juce::Justification::centredLeft, true);
            g.drawImageAt (cell.image, x, gap + captionHeight);
            x += juce::jmax (cell.image.getWidth(), minimumCellWidth) + gap;
        }

        const auto folder = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile (folderName);
        test_scratch::expectFolder (folder);
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();

        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (sheet, stream))
            ADD_FAILURE() << "could not write " << file.getFullPathName();

        return file;
    }

private:
    struct Cell
    {
        juce::String caption;
        juce::Image image;
    };

    juce::String name;
    std::vector<Cell> cells;
};
} // namespace look_test
