#include "samplemap/SampleMapCanvasLabelGlyphs.h"

#include "samplemap/SampleMapCanvasSoftwareState.h"

#include <cmath>
#include <optional>

namespace sample_map_canvas_painting
{
namespace
{
// The most fonts (a squeezed label has a font of its own) and tables kept; past them a
// paint lets go of all of them.
constexpr size_t mostFonts = 256;
constexpr size_t mostTables = 8192;

// An edge table's runs handed to the renderer's pixel filler `dx` pixels to the right
// of and `dy` below where the table lies.
template <typename Filler>
struct MovedRuns
{
    Filler& filler;
    int dx = 0;
    int dy = 0;

    void setEdgeTableYPos (int y) noexcept { filler.setEdgeTableYPos (y + dy); }
    void handleEdgeTablePixel (int x, int alphaLevel) noexcept { filler.handleEdgeTablePixel (x + dx, alphaLevel); }
    void handleEdgeTablePixelFull (int x) noexcept { filler.handleEdgeTablePixelFull (x + dx); }
    void handleEdgeTableLine (int x, int width, int alphaLevel) noexcept { filler.handleEdgeTableLine (x + dx, width, alphaLevel); }
    void handleEdgeTableLineFull (int x, int width) noexcept { filler.handleEdgeTableLineFull (x + dx, width); }
};

// What an edge table's iteration hands a pixel filler, recorded once (LabelGlyphs::Run),
// so that drawing the glyph again hands the filler the same calls without working the
// table's edges out again.
struct RunRecorder
{
    std::vector<LabelGlyphs::Run>& runs;
    int y = 0;

    void setEdgeTableYPos (int newY) noexcept { y = newY; }
    void handleEdgeTablePixel (int x, int alphaLevel) { runs.push_back ({ y, x, 0, alphaLevel }); }
    void handleEdgeTablePixelFull (int x) { runs.push_back ({ y, x, 0, LabelGlyphs::Run::full }); }
    void handleEdgeTableLine (int x, int width, int alphaLevel) { runs.push_back ({ y, x, width, alphaLevel }); }
    void handleEdgeTableLineFull (int x, int width) { runs.push_back ({ y, x, width, LabelGlyphs::Run::full }); }
};

// A PositionedGlyph keeps its font and glyph number to itself; GlyphArrangement::draw
// hands them to the renderer. An explicit instantiation may name a private member, so
// these two read them as it does.
template <typename Tag, typename Tag::type member>
struct PrivateMember
{
    friend typename Tag::type memberPointer (Tag) { return member; }
};
struct GlyphFont
{
    using type = juce::Font juce::PositionedGlyph::*;
    friend type memberPointer (GlyphFont);
};
struct GlyphNumber
{
    using type = int juce::PositionedGlyph::*;
    friend type memberPointer (GlyphNumber);
};
template struct PrivateMember<GlyphFont, &juce::PositionedGlyph::font>;
template struct PrivateMember<GlyphNumber, &juce::PositionedGlyph::glyph>;

const juce::Font& fontOf (const juce::PositionedGlyph& glyph) { return glyph.*memberPointer (GlyphFont {}); }
int glyphNumberOf (const juce::PositionedGlyph& glyph) { return glyph.*memberPointer (GlyphNumber {}); }

// As the software renderer fills an edge table with a solid colour, not replacing
// what lies under it: the table's recorded runs handed to the renderer's own filler in
// the order its iteration hands them.
template <typename PixelType>
void fillMoved (const std::vector<LabelGlyphs::Run>& runs, const juce::Image::BitmapData& pixels, juce::PixelARGB colour, int dx, int dy)
{
    juce::RenderingHelpers::EdgeTableFillers::SolidColour<PixelType, false> filler (pixels, colour);
    MovedRuns<decltype (filler)> moved { filler, dx, dy };
    for (auto run = runs.begin(); run != runs.end();)
    {
        const int y = run->y;
        moved.setEdgeTableYPos (y);
        for (; run != runs.end() && run->y == y; ++run)
        {
            if (run->width == 0)
            {
                if (run->level == LabelGlyphs::Run::full)
                    moved.handleEdgeTablePixelFull (run->x);
                else
                    moved.handleEdgeTablePixel (run->x, run->level);
            }
            else if (run->level == LabelGlyphs::Run::full)
            {
                moved.handleEdgeTableLineFull (run->x, run->width);
            }
            else
            {
                moved.handleEdgeTableLine (run->x, run->width, run->level);
            }
        }
    }
}
} // namespace

LabelGlyphs::LabelGlyphs() = default;
LabelGlyphs::~LabelGlyphs() = default;

size_t LabelGlyphs::KeyHash::operator() (const Key& key) const noexcept
{
    auto h = (size_t) (juce::uint32) key.glyph;
    for (const int v : { key.font, key.subpixel, key.brighten })
        h = h * 1000003u ^ (size_t) (juce::uint32) v;
    return h;
}

int LabelGlyphs::fontIndex (const juce::Font& font)
{
    const auto typeface = font.getTypefacePtr();
    for (size_t i = fonts.size(); i-- > 0;)
        if (fonts[i].font == font && fonts[i].typeface == typeface)
            return (int) i;
    fonts.push_back ({ font, typeface, typeface != nullptr && typeface->isHinted() });
    return (int) fonts.size() - 1;
}

const LabelGlyphs::Table* LabelGlyphs::tableFor (const juce::Font& font, int fontNumber, int glyph, int subpixel, int brighten, float brightening)
{
    const Key key { fontNumber, glyph, subpixel, brighten };
    if (const auto found = tables.find (key); found != tables.end())
    {
        found->second.lastPaint = paintCount;
        return &found->second;
    }
    if (tables.size() >= mostTables)
        return nullptr;

    auto& table = tables[key];
    table.lastPaint = paintCount;
    // The table the renderer's glyph cache makes for the glyph, moved and brightened as
    // the renderer does to draw it at this place within a pixel (a whole number of
    // pixels further right, so that every edge lies at x >= 0, where the renderer's
    // integer arithmetic is the same at every whole pixel).
    const auto height = font.getHeight();
    table.edges.reset (fonts[(size_t) fontNumber].typeface->getEdgeTableForGlyph (glyph,
                                                                                  juce::AffineTransform::scale (height * font.getHorizontalScale(), height),
                                                                                  height));
    if (table.edges != nullptr)
    {
        table.shift = juce::jmax (0, -table.edges->getMaximumBounds().getX()) + 1;
        table.edges->translate ((float) table.shift + (float) subpixel / 256.0f, 0);
        if (brighten != 0)
            table.edges->multiplyLevels (brightening);
        table.edges->optimiseTable();
        RunRecorder recorder { table.runs };
        table.edges->iterate (recorder);
        table.runs.shrink_to_fit();
    }
    return &table;
}

void LabelGlyphs::draw (juce::Graphics& g, const juce::GlyphArrangement& line)
{
    const auto* state = softwareRendererStateOf (g);
    using ListClip = juce::RenderingHelpers::SoftwareRendererSavedState::RectangleListRegionType;
    const auto* clip = state != nullptr && state->clip != nullptr ? dynamic_cast<const ListClip*> (state->clip.get()) : nullptr;
    const auto format = state != nullptr ? state->image.getFormat() : juce::Image::UnknownFormat;
    if (clip == nullptr || ! state->transform.isOnlyTranslated || ! state->fillType.isColour()
        || (format != juce::Image::ARGB && format != juce::Image::RGB))
    {
        line.draw (g);
        return;
    }

    // What the renderer would take for each glyph. A glyph it draws itself changes only
    // the state's font, so these stay as they are.
    auto& context = g.getInternalContext();
    const auto colour = state->fillType.colour;
    const auto pixelColour = colour.getPixelARGB();
    const float brightness = colour.getBrightness() - 0.5f;
    const float brightening = 1.0f + 1.6f * brightness;
    const int brighten = brightness > 0.0f ? (int) (brightening * 256.0f) : 0;
    const auto origin = state->transform.offset.toFloat();
    const auto& clipArea = clip->clip;
    auto image = state->image;

    for (const auto& glyph : line)
    {
        if (fontOf (glyph).isUnderlined())
        {
            line.draw (g); // with the line under the glyphs
            return;
        }
    }

    // The image's pixels, taken once for the glyphs drawn here.
    std::optional<juce::Image::BitmapData> pixels;
    const juce::Font* lastFont = nullptr;
    int fontNumber = -1;
    const juce::Rectangle<int>* lastArea = nullptr;
    bool contextFontChanged = false;
    juce::Font contextFont;

    for (const auto& glyph : line)
    {
        const auto& font = fontOf (glyph);
        if (glyph.isWhitespace())
            continue;

        if (lastFont == nullptr || ! (*lastFont == font))
        {
            lastFont = &font;
            fontNumber = fontIndex (font);
        }
        const auto& fontEntry = fonts[(size_t) fontNumber];
        const bool hinted = fontEntry.hinted;

        // The glyph's place as the renderer works it out: the glyph's position moved by
        // the context's origin, x on a whole pixel for a hinted typeface, y rounded.
        auto position = juce::Point<float> (glyph.getLeft(), glyph.getBaselineY()) + origin;
        if (hinted)
            position.x = std::floor (position.x + 0.5f);
        const int y = juce::roundToInt (position.y);
        const Table* table = nullptr;
        int x = 0;
        if (position.x >= 0.0f && position.x < 1.0e6f && fontEntry.typeface != nullptr)
        {
            const int place = (int) (position.x * 256.0f);
            x = place >> 8;
            table = tableFor (font, fontNumber, glyphNumberOf (glyph), place & 255, brighten, brightening);
        }

        if (table != nullptr && table->edges == nullptr)
            continue; // a glyph with no outline draws nothing

        if (table != nullptr)
        {
            const auto bounds = table->edges->getMaximumBounds().translated (x - table->shift, y);
            // The clip's rectangle that held the glyph before is tried first: a label's
            // glyphs mostly lie in one.
            bool inside = lastArea != nullptr && lastArea->contains (bounds), reached = inside;
            for (auto* area = clipArea.begin(); ! inside && area != clipArea.end(); ++area)
            {
                if (area->contains (bounds))
                {
                    inside = true;
                    lastArea = area;
                }
                reached = reached || area->intersects (bounds);
            }
            if (! inside && ! reached)
                continue; // clipped away whole
            if (inside)
            {
                // Clipping would cut nothing: the renderer's fill of the moved table.
                if (! pixels.has_value())
                    pixels.emplace (image, juce::Image::BitmapData::readWrite);
                if (pixels->pixelFormat == juce::Image::ARGB)
                    fillMoved<juce::PixelARGB> (table->runs, *pixels, pixelColour, x - table->shift, y);
                else
                    fillMoved<juce::PixelRGB> (table->runs, *pixels, pixelColour, x - table->shift, y);
                ++drawnHere;
                continue;
            }
        }

        if (! contextFontChanged)
        {
            contextFont = context.getFont();
            contextFontChanged = true;
        }
        pixels.reset(); // the context writes the image through pixel data of its own
        glyph.draw (g);
    }

    if (contextFontChanged)
        context.setFont (contextFont);
}

void LabelGlyphs::endPaint()
{
    if (fonts.size() > mostFonts)
    {
        fonts.clear();
        tables.clear();
    }
    for (auto it = tables.begin(); it != tables.end();)
        it = paintCount - it->second.lastPaint >= 2 ? tables.erase (it) : std::next (it);
    ++paintCount;
}
} // namespace sample_map_canvas_painting
