// Label lines drawn from kept glyph tables, against the same lines drawn by the graphics
// context (GlyphArrangement::draw) on an identical image: every pixel must be the same,
// on ARGB and RGB images, in light and dark colours, at many places within a pixel,
// through clips that cut glyphs or hold them whole, with the context's origin moved,
// and at a display scale of 2 (where the context draws them all).

#include "samplemap/SampleMapCanvasLabelGlyphs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace painting = sample_map_canvas_painting;

namespace
{
constexpr int imageWidth = 400;
constexpr int imageHeight = 220;

struct Line
{
    juce::GlyphArrangement glyphs;
    juce::Colour colour;
};

// Lines as the canvas lays its labels out: centred single lines in 12, 8 and 6.4 point
// fonts at fractional places, names squeezed to fit narrow boxes, a name cut with an
// ellipsis, and lines crossing each other. Fixed seed.
std::vector<Line> makeLines()
{
    std::mt19937 random (20261218u);
    std::uniform_real_distribution<float> across (-30.0f, (float) imageWidth), down (-10.0f, (float) imageHeight);
    const juce::Colour colours[] { juce::Colours::white.withAlpha ((juce::uint8) 0xe0), juce::Colour (0xffff0000u),
                                   juce::Colour (0xff404040u), juce::Colour (0x80a0c0ffu) };
    const char* const texts[] { "Take 12", "Steinway C#4 v3 rr1", "-1.5", "db", "Wide name for a narrow box", "Gj|y" };
    std::vector<Line> lines;
    for (int i = 0; i < 72; ++i)
    {
        Line line;
        line.colour = colours[i % 4];
        const juce::String text (texts[i % 6]);
        const juce::Font font (i % 3 == 0 ? 12.0f : i % 3 == 1 ? 8.0f
                                                               : 6.4f);
        const juce::Rectangle<float> box (across (random), down (random), 20.0f + (float) (i % 9) * 13.0f, 14.0f);
        if (i % 2 == 0)
        {
            line.glyphs.addFittedText (font, text, box.getX(), box.getY(), box.getWidth(), box.getHeight(), juce::Justification::centred, 1, 0.0f);
        }
        else
        {
            line.glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, box.getWidth(), true);
            line.glyphs.justifyGlyphs (0, line.glyphs.getNumGlyphs(), box.getX(), box.getY(), box.getWidth(), box.getHeight(), juce::Justification::centred);
        }
        lines.push_back (std::move (line));
    }
    return lines;
}

struct Case
{
    const char* name;
    juce::Image::PixelFormat format;
    juce::Point<int> origin;
    juce::RectangleList<int> clip; // empty: the whole image
    float scale;
};

// Paints a background with a few shades, then every line in its colour.
juce::Image paintLines (const Case& c, const std::vector<Line>& lines, painting::LabelGlyphs* kept)
{
    juce::Image image (c.format, juce::roundToInt ((float) imageWidth * c.scale), juce::roundToInt ((float) imageHeight * c.scale), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (c.scale));
    g.fillAll (juce::Colour (0xff181818u));
    g.setColour (juce::Colour (0x594678b4u));
    g.fillRect (40, 30, 200, 120);
    if (! c.clip.isEmpty())
        g.reduceClipRegion (c.clip);
    g.setOrigin (c.origin);
    const juce::Font contextFont (15.0f, juce::Font::bold);
    g.setFont (contextFont);
    for (const auto& line : lines)
    {
        g.setColour (line.colour);
        if (kept != nullptr)
            kept->draw (g, line.glyphs);
        else
            line.glyphs.draw (g);
        EXPECT_EQ (g.getCurrentFont(), contextFont) << c.name << ": the context's font is left as it was";
    }
    return image;
}
} // namespace

TEST (SampleMapCanvasLabelGlyphs, KeptGlyphTablesDrawTheContextsOwnPixels)
{
    juce::RectangleList<int> pieces;
    pieces.add ({ 0, 0, 170, 90 });
    pieces.add ({ 170, 0, 130, 90 }); // glyphs across this seam lie inside the two together
    pieces.add ({ 20, 120, 300, 70 });
    const Case cases[] {
        { "ARGB", juce::Image::ARGB, {}, {}, 1.0f },
        { "RGB", juce::Image::RGB, {}, {}, 1.0f },
        { "ARGB moved", juce::Image::ARGB, { 37, -11 }, {}, 1.0f },
        { "ARGB clipped", juce::Image::ARGB, { 5, 3 }, juce::RectangleList<int> ({ 33, 27, 251, 133 }), 1.0f },
        { "RGB clipped to pieces", juce::Image::RGB, {}, pieces, 1.0f },
        { "ARGB clipped to pieces, moved", juce::Image::ARGB, { -13, 8 }, pieces, 1.0f },
        { "ARGB at scale 2", juce::Image::ARGB, { 7, 0 }, pieces, 2.0f },
    };

    const auto lines = makeLines();
    for (const auto& c : cases)
    {
        painting::LabelGlyphs kept;
        const auto byContext = paintLines (c, lines, nullptr);
        // A first paint makes the tables, a second draws from those kept.
        for (int paint = 0; paint < 2; ++paint)
        {
            const auto before = kept.getGlyphsDrawnHere();
            const auto fromTables = paintLines (c, lines, &kept);
            kept.endPaint();

            const juce::Image::BitmapData a (fromTables, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData b (byContext, juce::Image::BitmapData::readOnly);
            int differing = 0, lit = 0;
            for (int y = 0; y < fromTables.getHeight(); ++y)
            {
                for (int x = 0; x < fromTables.getWidth(); ++x)
                {
                    // The pixels' own bytes (premultiplied, as the renderer left them).
                    const bool same = std::memcmp (a.getPixelPointer (x, y), b.getPixelPointer (x, y), (size_t) a.pixelStride) == 0;
                    lit += b.getPixelColour (x, y).getRed() > 0x60 ? 1 : 0;
                    if (! same && ++differing < 5)
                        ADD_FAILURE() << c.name << ", paint " << paint << " at " << x << ", " << y << ": "
                                      << a.getPixelColour (x, y).toDisplayString (true) << " against "
                                      << b.getPixelColour (x, y).toDisplayString (true);
                }
            }
            EXPECT_EQ (differing, 0) << c.name << ", paint " << paint;
            EXPECT_GT (lit, 300) << c.name << ": glyphs to compare";

            const auto drawnHere = kept.getGlyphsDrawnHere() - before;
            if (c.scale == 1.0f)
            {
                EXPECT_GT (drawnHere, 100) << c.name << ": glyphs are drawn from the kept tables";
            }
            else
            {
                EXPECT_EQ (drawnHere, 0) << c.name << ": a scaled context draws every glyph itself";
            }
        }
    }
}
