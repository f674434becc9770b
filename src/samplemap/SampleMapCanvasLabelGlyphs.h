#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace sample_map_canvas_painting
{
// Draws laid-out label lines in the graphics context's current colour with the very
// pixels GlyphArrangement::draw gives. For each glyph the software renderer copies the
// glyph's edge table, moves it to the glyph's place, brightens it for a light colour
// and clips it to the clip region before it blends a pixel; a map of many thousand
// labels spends more on that than on the pixels. Where the context paints with the
// software renderer straight onto an ARGB or RGB image (one device pixel a unit, moved
// by a whole-pixel origin, clipped to a list of rectangles) a glyph that lies wholly
// inside the clip is drawn here instead: from the edge table kept for its font, glyph,
// place within a pixel and brightening, whose runs (what iterating the table hands a
// pixel filler) are recorded once and handed to the renderer's own pixel filler onto
// the image, which is what the renderer's own steps come to when clipping cuts
// nothing away. Every other glyph is drawn by the context. The tables of glyphs that
// neither the last paint nor the one before drew are let go. Message thread.
class LabelGlyphs
{
public:
    LabelGlyphs();
    ~LabelGlyphs();

    // Draws the line's glyphs in g's current colour, as line.draw (g) does. Leaves
    // g's current font as it found it.
    void draw (juce::Graphics& g, const juce::GlyphArrangement& line);

    // Ends a paint: lets go of the tables neither it nor the paint before used.
    void endPaint();

    // How many glyphs were drawn here rather than by the context (for tests).
    juce::int64 getGlyphsDrawnHere() const noexcept { return drawnHere; }

    // One call an edge table's iteration makes to a pixel filler: a pixel (width 0) or
    // a run of `width` pixels from x on row y, at coverage `level` out of 255, or fully
    // covered (`full`).
    struct Run
    {
        static constexpr int full = -1;
        int y = 0;
        int x = 0;
        int width = 0;
        int level = 0;
    };

private:
    struct Key
    {
        int font = 0; // its place in `fonts`
        int glyph = 0;
        int subpixel = 0; // the glyph's x in 256ths of a pixel, modulo a pixel
        int brighten = 0; // the brightening multiplier in 256ths (256: none)
        bool operator== (const Key& other) const noexcept
        {
            return font == other.font && glyph == other.glyph && subpixel == other.subpixel && brighten == other.brighten;
        }
    };
    struct KeyHash
    {
        size_t operator() (const Key& key) const noexcept;
    };
    struct Table
    {
        // The glyph's edge table moved by `shift` whole pixels and its sub-pixel place,
        // brightened; nullptr for a glyph that draws nothing.
        std::unique_ptr<juce::EdgeTable> edges;
        // The table's iteration, recorded: what drawing the glyph hands the pixel filler.
        std::vector<Run> runs;
        int shift = 0;
        juce::uint32 lastPaint = 0;
    };

    int fontIndex (const juce::Font& font);
    // The glyph's table, made now when no paint kept it; nullptr when there is no room
    // for another.
    const Table* tableFor (const juce::Font& font, int fontNumber, int glyph, int subpixel, int brighten, float brightening);

    struct FontEntry
    {
        juce::Font font;
        juce::Typeface::Ptr typeface;
        bool hinted = false; // glyphs put on whole pixels
    };
    std::vector<FontEntry> fonts;
    std::unordered_map<Key, Table, KeyHash> tables;
    juce::uint32 paintCount = 0;
    juce::int64 drawnHere = 0;
};
} // namespace sample_map_canvas_painting
