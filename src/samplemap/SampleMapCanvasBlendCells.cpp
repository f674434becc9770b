#include "samplemap/SampleMapCanvasBlendCells.h"

#include "samplemap/SampleMapCanvasSoftwareState.h"

#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace sample_map_canvas_painting
{
namespace
{
// The most rectangle parts (a rectangle counted once for each column it crosses) and
// the most (colour, row) pairs a paint counts before it leaves the rectangles to be
// drawn one by one.
constexpr size_t mostColumnParts = 16u * 1024u * 1024u;
constexpr size_t mostColourRows = 16u * 1024u * 1024u;
// The most parts (times their column's colours) ordered, and the most runs of one
// colour read, for the cells that lie under several colours.
constexpr size_t mostOrderedParts = 32u * 1024u * 1024u;
constexpr size_t mostRunsRead = 16u * 1024u * 1024u;

// The cells that edges at the marked places cut [0, size) into: cellOf[i] is the cell
// pixel i lies in (cellOf[size] the number of cells, so that a rectangle's far edge
// maps to one past its last cell) and starts[k] the first pixel of cell k
// (starts[cells] = size).
struct Cells
{
    std::vector<int> cellOf;
    std::vector<int> starts;

    Cells (const std::vector<bool>& edges, int size)
    {
        cellOf.resize ((size_t) size + 1);
        int cell = 0;
        starts.push_back (0);
        for (int i = 0; i < size; ++i)
        {
            if (i > 0 && edges[(size_t) i])
            {
                ++cell;
                starts.push_back (i);
            }
            cellOf[(size_t) i] = cell;
        }
        cellOf[(size_t) size] = cell + 1;
        starts.push_back (size);
    }

    int count() const noexcept { return cellOf.back(); }
};

// A part of a rectangle in one column: its colour (numbered within the column) and its
// rows [top, bottom).
struct Ordered
{
    int colour = 0;
    int top = 0;
    int bottom = 0;
};

// The parts over one column in the order they are blended, swept down the rows: for
// each colour, which of its parts lie over the row reached so far, counted by their
// place in the order (a Fenwick tree a colour), so that the colours over a row are
// read run by run rather than part by part.
class ColumnOrder
{
public:
    bool isFor (size_t column) const noexcept { return started && column == current; }

    void start (size_t column, std::vector<Ordered> columnParts, size_t colourCount, size_t rowCount)
    {
        started = true;
        current = column;
        parts = std::move (columnParts);
        n = parts.size();
        colours = colourCount;
        counts.assign (colours * (n + 1), 0);
        totals.assign (colours, 0);
        step = 1;
        while (step * 2 <= n)
            step *= 2;

        // The parts by their first row and by the row after their last, sorted by
        // counting.
        const auto sortBy = [&] (auto rowOf, std::vector<int>& sorted)
        {
            std::vector<size_t> firsts (rowCount + 2, 0);
            for (const auto& part : parts)
                ++firsts[(size_t) rowOf (part) + 1];
            for (size_t r = 0; r + 1 < firsts.size(); ++r)
                firsts[r + 1] += firsts[r];
            sorted.assign (n, 0);
            for (size_t i = 0; i < n; ++i)
                sorted[firsts[(size_t) rowOf (parts[i])]++] = (int) i;
        };
        sortBy ([] (const Ordered& part)
                { return part.top; },
                byTop);
        sortBy ([] (const Ordered& part)
                { return part.bottom; },
                byBottom);
        nextTop = nextBottom = 0;
    }

    // Takes in the parts over `row` and lets go of those that end above it.
    void advanceTo (int row)
    {
        for (; nextTop < n && parts[(size_t) byTop[nextTop]].top <= row; ++nextTop)
            add ((size_t) byTop[nextTop], 1);
        for (; nextBottom < n && parts[(size_t) byBottom[nextBottom]].bottom <= row; ++nextBottom)
            add ((size_t) byBottom[nextBottom], -1);
    }

    // The colours over the row reached, run by run in their order (colour number from
    // `palette`, parts in the run); returns the runs read.
    size_t readBlends (std::vector<std::pair<int, int>>& blends, const std::vector<int>& palette)
    {
        blends.clear();
        present.clear();
        for (size_t c = 0; c < colours; ++c)
            if (totals[c] > 0)
                present.push_back (c);

        // The first part over the row, then run by run: a run lasts until the first part
        // of another colour, which starts the next run.
        size_t first = n, colour = 0;
        for (const auto c : present)
        {
            const auto at = firstAtOrAfter (c, 0);
            if (at < first)
            {
                first = at;
                colour = c;
            }
        }
        while (first < n)
        {
            size_t end = n, next = colour;
            for (const auto c : present)
            {
                if (c == colour)
                    continue;
                const auto at = firstAtOrAfter (c, first);
                if (at < end)
                {
                    end = at;
                    next = c;
                }
            }
            blends.emplace_back (palette[colour], countBefore (colour, end) - countBefore (colour, first));
            first = end;
            colour = next;
        }
        return blends.size();
    }

private:
    void add (size_t part, int change)
    {
        const auto colour = (size_t) parts[part].colour;
        totals[colour] += change;
        auto* tree = counts.data() + colour * (n + 1);
        for (auto i = part + 1; i <= n; i += i & (~i + 1))
            tree[i] += change;
    }

    // How many parts of the colour over the row lie before place `place`.
    int countBefore (size_t colour, size_t place) const
    {
        const auto* tree = counts.data() + colour * (n + 1);
        int sum = 0;
        for (auto i = place; i > 0; i -= i & (~i + 1))
            sum += tree[i];
        return sum;
    }

    // The place of the colour's first part over the row at or after `place` (n: none).
    size_t firstAtOrAfter (size_t colour, size_t place) const
    {
        const int before = countBefore (colour, place);
        if (before >= totals[colour])
            return n;
        // The smallest place whose count up to and including it exceeds `before`.
        const auto* tree = counts.data() + colour * (n + 1);
        size_t position = 0;
        int remaining = before + 1;
        for (auto s = step; s > 0; s /= 2)
        {
            if (position + s <= n && tree[position + s] < remaining)
            {
                position += s;
                remaining -= tree[position];
            }
        }
        return position; // tree index position + 1 is place `position`
    }

    bool started = false;
    size_t current = 0;
    std::vector<Ordered> parts;
    size_t n = 0, colours = 0, step = 1;
    std::vector<int> counts; // a Fenwick tree of n + 1 a colour
    std::vector<int> totals;
    std::vector<int> byTop, byBottom;
    size_t nextTop = 0, nextBottom = 0;
    std::vector<size_t> present; // the colours over the row being read
};

// A pixel from its native ARGB value (premultiplied, alpha in the top byte).
juce::PixelARGB pixelOf (juce::uint32 argb)
{
    return { (juce::uint8) (argb >> 24), (juce::uint8) (argb >> 16), (juce::uint8) (argb >> 8), (juce::uint8) argb };
}

// The pixels a graphics context paints on, where it paints with the software renderer
// straight onto an image of whole pixels, one device pixel a unit, moved by no more
// than a whole-pixel origin. JUCE keeps the image and the origin in the renderer's
// saved state (softwareRendererStateOf).
class SoftwareTarget
{
public:
    static std::optional<SoftwareTarget> of (juce::Graphics& g)
    {
        const auto* software = softwareRendererStateOf (g);
        if (software == nullptr || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
            return std::nullopt;
        const auto& state = *software;
        if (! state.transform.isOnlyTranslated || ! state.image.isValid()
            || (state.image.getFormat() != juce::Image::ARGB && state.image.getFormat() != juce::Image::RGB))
            return std::nullopt;
        return SoftwareTarget { state.image, state.transform.offset };
    }

    // Fills the cell (in the context's own coordinates) pixel run by pixel run with
    // outcomeOver (pixel under it), opaque, when every pixel under it is opaque; false,
    // with nothing drawn, otherwise.
    template <typename Outcome>
    bool fillOpaqueOutcome (juce::Graphics& g, juce::Rectangle<int> cell, Outcome&& outcomeOver) const
    {
        const auto device = cell + origin;
        if (! image.getBounds().contains (device))
            return false;
        auto source = image;
        const juce::Image::BitmapData pixels (source, device.getX(), device.getY(), device.getWidth(), device.getHeight(),
                                              juce::Image::BitmapData::readOnly);
        const auto pixelAt = [&] (int x, int y)
        {
            const auto* p = pixels.getPixelPointer (x, y);
            if (pixels.pixelFormat == juce::Image::RGB)
            {
                const auto* rgb = reinterpret_cast<const juce::PixelRGB*> (p);
                return juce::PixelARGB (255, rgb->getRed(), rgb->getGreen(), rgb->getBlue()).getNativeARGB();
            }
            return reinterpret_cast<const juce::PixelARGB*> (p)->getNativeARGB();
        };

        const int w = device.getWidth(), h = device.getHeight();
        bool uniform = true;
        const auto first = pixelAt (0, 0);
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                const auto under = pixelAt (x, y);
                if ((under >> 24) != 255u)
                    return false;
                uniform = uniform && under == first;
            }
        }

        const auto fill = [&] (juce::uint32 under, juce::Rectangle<int> area)
        {
            g.setColour (juce::Colour (pixelOf (outcomeOver (under))));
            g.fillRect (area);
        };
        if (uniform)
        {
            fill (first, cell);
            return true;
        }
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w;)
            {
                const auto under = pixelAt (x, y);
                int end = x + 1;
                while (end < w && pixelAt (end, y) == under)
                    ++end;
                fill (under, { cell.getX() + x, cell.getY() + y, end - x, 1 });
                x = end;
            }
        }
        return true;
    }

private:
    SoftwareTarget (const juce::Image& target, juce::Point<int> deviceOrigin) : image (target), origin (deviceOrigin) {}

    juce::Image image;
    juce::Point<int> origin;
};
} // namespace

void StackedRectangleBlends::add (juce::Rectangle<int> area, juce::Colour colour)
{
    if (! area.isEmpty())
        rectangles.push_back ({ area, colour });
}

bool StackedRectangleBlends::paint (juce::Graphics& g,
                                    juce::Rectangle<int> view,
                                    const juce::RectangleList<int>& leftOut,
                                    const std::function<int (juce::Colour)>& blendsWorthDrawing) const
{
    if (rectangles.empty() || view.isEmpty())
        return true;

    const int w = view.getWidth();
    const int h = view.getHeight();

    // Each rectangle's part in view (relative to the view's corner) and its colour's
    // number; the edges of the parts and of what is left out cut the view into cells.
    std::vector<juce::Colour> palette;
    std::vector<int> worth;
    std::unordered_map<juce::uint32, int> colourNumbers;
    struct Part
    {
        juce::Rectangle<int> area;
        int colour = 0;
    };
    std::vector<Part> parts;
    parts.reserve (rectangles.size());
    std::vector<bool> columnEdges ((size_t) w + 1, false), rowEdges ((size_t) h + 1, false);
    const auto markEdges = [&] (juce::Rectangle<int> r)
    {
        columnEdges[(size_t) r.getX()] = columnEdges[(size_t) r.getRight()] = true;
        rowEdges[(size_t) r.getY()] = rowEdges[(size_t) r.getBottom()] = true;
    };
    for (const auto& blend : rectangles)
    {
        const auto visible = blend.area.getIntersection (view).translated (-view.getX(), -view.getY());
        if (visible.isEmpty())
            continue;
        const auto [entry, added] = colourNumbers.try_emplace (blend.colour.getARGB(), (int) palette.size());
        if (added)
        {
            palette.push_back (blend.colour);
            worth.push_back (juce::jmax (1, blendsWorthDrawing (blend.colour)));
        }
        parts.push_back ({ visible, entry->second });
        markEdges (visible);
    }
    std::vector<juce::Rectangle<int>> leftOutParts;
    for (const auto& r : leftOut)
    {
        const auto visible = r.getIntersection (view).translated (-view.getX(), -view.getY());
        if (! visible.isEmpty())
        {
            leftOutParts.push_back (visible);
            markEdges (visible);
        }
    }
    if (parts.empty())
        return true;

    const Cells columns (columnEdges, w), rows (rowEdges, h);
    const auto columnCount = (size_t) columns.count();
    const auto rowCount = (size_t) rows.count();

    std::vector<bool> isLeftOut (columnCount * rowCount, false);
    for (const auto& r : leftOutParts)
        for (auto column = (size_t) columns.cellOf[(size_t) r.getX()]; column < (size_t) columns.cellOf[(size_t) r.getRight()]; ++column)
            for (auto row = (size_t) rows.cellOf[(size_t) r.getY()]; row < (size_t) rows.cellOf[(size_t) r.getBottom()]; ++row)
                isLeftOut[column * rowCount + row] = true;

    // The parts crossing each column, in the order they are blended.
    std::vector<size_t> firstOfColumn (columnCount + 1, 0);
    for (const auto& part : parts)
        for (auto column = (size_t) columns.cellOf[(size_t) part.area.getX()]; column < (size_t) columns.cellOf[(size_t) part.area.getRight()]; ++column)
            ++firstOfColumn[column + 1];
    for (size_t column = 0; column < columnCount; ++column)
        firstOfColumn[column + 1] += firstOfColumn[column];
    if (firstOfColumn.back() > mostColumnParts)
        return false;
    std::vector<int> partsOfColumns (firstOfColumn.back());
    {
        auto next = firstOfColumn;
        for (size_t k = 0; k < parts.size(); ++k)
            for (auto column = (size_t) columns.cellOf[(size_t) parts[k].area.getX()]; column < (size_t) columns.cellOf[(size_t) parts[k].area.getRight()]; ++column)
                partsOfColumns[next[column]++] = (int) k;
    }

    // Down each column, each colour's parts over each cell are counted with one running
    // sum over the rows. A cell under one colour takes that many blends of it; a cell
    // under several (rare: a selected region's outline among others) takes its parts'
    // colours in their order, read from the column's parts.
    using Blends = std::vector<std::pair<int, int>>; // colour number, blends in a row
    struct Group
    {
        Blends blends;
        std::vector<juce::Rectangle<int>> cells;
    };
    std::vector<Group> groups;
    std::map<Blends, size_t> groupOfBlends;
    std::vector<int> localColour (palette.size(), -1);
    std::vector<int> columnColours;
    std::vector<int> changes; // a colour's change of count at each row edge
    std::vector<int> running;
    size_t colourRows = 0, orderedParts = 0, runsRead = 0;
    ColumnOrder order;
    Blends blends;
    for (size_t column = 0; column < columnCount; ++column)
    {
        const auto first = firstOfColumn[column];
        const auto end = firstOfColumn[column + 1];
        if (first == end)
            continue;

        for (const int colour : columnColours)
            localColour[(size_t) colour] = -1;
        columnColours.clear();
        for (auto i = first; i < end; ++i)
        {
            const int colour = parts[(size_t) partsOfColumns[i]].colour;
            if (localColour[(size_t) colour] < 0)
            {
                localColour[(size_t) colour] = (int) columnColours.size();
                columnColours.push_back (colour);
            }
        }
        const auto colourCount = columnColours.size();
        colourRows += colourCount * (rowCount + 1);
        if (colourRows > mostColourRows)
            return false;

        changes.assign (colourCount * (rowCount + 1), 0);
        for (auto i = first; i < end; ++i)
        {
            const auto& part = parts[(size_t) partsOfColumns[i]];
            const auto local = (size_t) localColour[(size_t) part.colour];
            ++changes[local * (rowCount + 1) + (size_t) rows.cellOf[(size_t) part.area.getY()]];
            --changes[local * (rowCount + 1) + (size_t) rows.cellOf[(size_t) part.area.getBottom()]];
        }

        running.assign (colourCount, 0);
        const int x = view.getX() + columns.starts[column];
        const int cellWidth = columns.starts[column + 1] - columns.starts[column];
        constexpr auto noGroup = std::numeric_limits<size_t>::max();
        size_t lastGroup = noGroup; // the group of the cell above, while it has one
        for (size_t row = 0; row < rowCount; ++row)
        {
            blends.clear();
            size_t coloursOver = 0;
            for (size_t local = 0; local < colourCount; ++local)
            {
                running[local] += changes[local * (rowCount + 1) + row];
                if (running[local] != 0)
                {
                    ++coloursOver;
                    blends.emplace_back (columnColours[local], running[local]);
                }
            }
            if (blends.empty() || isLeftOut[column * rowCount + row])
            {
                lastGroup = noGroup;
                continue;
            }
            if (coloursOver > 1)
            {
                if (! order.isFor (column))
                {
                    orderedParts += end - first;
                    if (orderedParts * colourCount > mostOrderedParts)
                        return false;
                    std::vector<Ordered> ordered;
                    ordered.reserve (end - first);
                    for (auto i = first; i < end; ++i)
                    {
                        const auto& part = parts[(size_t) partsOfColumns[i]];
                        ordered.push_back ({ localColour[(size_t) part.colour],
                                             rows.cellOf[(size_t) part.area.getY()],
                                             rows.cellOf[(size_t) part.area.getBottom()] });
                    }
                    order.start (column, std::move (ordered), colourCount, rowCount);
                }
                order.advanceTo ((int) row);
                runsRead += order.readBlends (blends, columnColours);
                if (runsRead > mostRunsRead)
                    return false;
            }
            for (auto& [colour, count] : blends)
                count = juce::jmin (count, worth[(size_t) colour]);

            const auto [entry, added] = groupOfBlends.try_emplace (blends, groups.size());
            if (added)
                groups.push_back ({ blends, {} });
            auto& cells = groups[entry->second].cells;
            const int y = view.getY() + rows.starts[row];
            const int cellHeight = rows.starts[row + 1] - rows.starts[row];
            if (entry->second == lastGroup)
                cells.back().setHeight (cells.back().getHeight() + cellHeight); // the cell above, the same blends
            else
                cells.emplace_back (x, y, cellWidth, cellHeight);
            lastGroup = entry->second;
        }
    }

    // Where the pixels under a cell can be read and are opaque, the cell's blends are
    // worked out here on each different pixel and the opaque outcome is filled over
    // it, once; elsewhere the cell is filled with each of its blends. The cells of one
    // group lie apart from each other and from every other group's, so only the order
    // of one cell's own blends counts.
    const auto target = SoftwareTarget::of (g);
    std::unordered_map<juce::uint64, juce::uint32> outcomes; // by group and pixel under
    std::vector<juce::PixelARGB> paletteArgb;
    for (const auto& colour : palette)
        paletteArgb.push_back (colour.getPixelARGB());
    for (size_t number = 0; number < groups.size(); ++number)
    {
        const auto& group = groups[number];
        const auto outcomeOver = [&] (juce::uint32 under)
        {
            const auto [entry, added] = outcomes.try_emplace ((juce::uint64) number << 32 | under, 0u);
            if (added)
            {
                auto pixel = pixelOf (under);
                for (const auto& [colour, count] : group.blends)
                    for (int i = 0; i < count; ++i)
                        pixel.blend (paletteArgb[(size_t) colour]);
                entry->second = pixel.getNativeARGB();
            }
            return entry->second;
        };

        std::vector<juce::Rectangle<int>> blended;
        for (const auto& cell : group.cells)
            if (! (target.has_value() && target->fillOpaqueOutcome (g, cell, outcomeOver)))
                blended.push_back (cell);

        for (const auto& [colour, count] : group.blends)
        {
            if (blended.empty())
                break;
            g.setColour (palette[(size_t) colour]);
            for (int i = 0; i < count; ++i)
                for (const auto& cell : blended)
                    g.fillRect (cell);
        }
    }
    return true;
}
} // namespace sample_map_canvas_painting
