// The canvas paint, checked at pixels worked out by hand, and the pieces of it that
// are plain arithmetic (gain label text, velocity readout box). The content is
// painted over the canvas panel's background (0xff181818), as on screen.

#include "CanvasTestController.h"

#include "model/SampleMapMissingAudio.h"
#include "model/SampleMapRegionConversion.h"
#include "samplemap/SampleMapCanvasContent.h"
#include "samplemap/SampleMapCanvasPainting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace painting = sample_map_canvas_painting;
using canvas_test::makeRegion;
using canvas_test::near;
using canvas_test::TestMap;

namespace
{
const juce::Colour panelBackground { 0xff181818u };

// Content 1280 x 352: key width 10, map area 1280 x 256, strip y 264..352.
constexpr int width = 1280;
constexpr int height = 352;

juce::Image paintMap (const TestMap& map, const painting::CanvasPaintState& state)
{
    juce::Image image (juce::Image::ARGB, state.width, state.height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (panelBackground);
    painting::paintCanvas (g, map, state);
    return image;
}

// The part `view` of the canvas in `format`, with its labels kept in `layouts`; every
// region drawn one by one when `drawEveryRegion` (the plain paint).
juce::Image paintView (const TestMap& map, painting::CanvasPaintState state, juce::Rectangle<int> view,
                       juce::Image::PixelFormat format, bool drawEveryRegion, painting::LabelLayouts& layouts)
{
    state.drawEveryRegion = drawEveryRegion;
    juce::Image image (format, view.getWidth(), view.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (panelBackground);
    g.setOrigin (-view.getX(), 0);
    g.reduceClipRegion (view);
    painting::paintCanvas (g, map, state, &layouts);
    return image;
}

painting::CanvasPaintState plainState()
{
    painting::CanvasPaintState state;
    state.width = width;
    state.height = height;
    return state;
}

// `over` blended onto an opaque `under` with over's alpha.
juce::Colour blend (juce::Colour under, juce::uint32 overArgb)
{
    return under.overlaidWith (juce::Colour (overArgb));
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

// Paints into an image as juce::Graphics (image) does, and records the different
// images it is asked to draw (the canvas draws only its labels' pictures) with their
// pixels.
class PictureRecordingRenderer final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit PictureRecordingRenderer (const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer (target) {}

    void drawImage (const juce::Image& image, const juce::AffineTransform& transform) override
    {
        if (pictures.insert (image.getPixelData()).second)
            pixels += (juce::int64) image.getWidth() * image.getHeight();
        juce::LowLevelGraphicsSoftwareRenderer::drawImage (image, transform);
    }

    std::set<const juce::ImagePixelData*> pictures;
    juce::int64 pixels = 0;
};

bool isRed (juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 90 && c.getBlue() < 90; }
bool isBright (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() > 150; }
} // namespace

TEST (SampleMapCanvasPainting, GainLabelTextShowsOneDecimalWithASignAboveFiveHundredthsOfADecibel)
{
    struct Case
    {
        float gain;
        const char* text;
    };
    const Case cases[] { { 0.0f, "" }, { 0.05f, "" }, { -0.05f, "" }, { 0.06f, "+0.1" }, { -0.06f, "-0.1" }, { 3.0f, "+3.0" }, { -12.34f, "-12.3" }, { 12.0f, "+12.0" }, { std::numeric_limits<float>::quiet_NaN(), "" } };
    for (const auto& c : cases)
        EXPECT_EQ (painting::formatGainLabel (c.gain), juce::String (c.text)) << c.gain;
}

TEST (SampleMapCanvasPainting, VelocityReadoutSitsBesideTheRegionAtTheDraggedEdge)
{
    using M = SampleMapDragMode;
    struct Case
    {
        const char* what;
        juce::Rectangle<float> region;
        M mode;
        int textWidth;
        juce::Rectangle<float> box;
    };
    // W = 1280, H = 256; box width max(text, 24) + 20, height 24.
    const Case cases[] {
        { "right of the region at its top", { 600, 64, 120, 64 }, M::highVelocityEdge, 30, { 728, 52, 50, 24 } },
        { "at its bottom", { 600, 64, 120, 64 }, M::lowVelocityEdge, 30, { 728, 116, 50, 24 } },
        { "short text keeps 24 + 20", { 600, 64, 120, 64 }, M::highVelocityEdge, 10, { 728, 52, 44, 24 } },
        // 1288 + 50 > 1274: to the left, 1160 - 50 - 8.
        { "region at the right edge: left of it", { 1160, 64, 120, 64 }, M::highVelocityEdge, 30, { 1102, 52, 50, 24 } },
        { "fits nowhere: kept at 6", { 0, 64, 1280, 64 }, M::highVelocityEdge, 30, { 6, 52, 50, 24 } },
        { "edge near the top: y 4", { 600, 10, 120, 64 }, M::highVelocityEdge, 30, { 728, 4, 50, 24 } },
        { "edge at the bottom: at most H - 28", { 600, 128, 120, 128 }, M::lowVelocityEdge, 30, { 728, 228, 50, 24 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (painting::getVelocityReadoutBox (c.region, c.mode, c.textWidth, 1280, 256), c.box) << c.what;
}

TEST (SampleMapCanvasPainting, WithoutASelectedLayerOnlyTheMessageShows)
{
    TestMap map;
    map.addLayers (1);
    map.regions.add (makeRegion (0, 127, 0, 127));
    map.selectedLayerId = -1; // no layer selected

    const auto image = paintMap (map, plainState());
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xff0f0f0fu));     // no region, no grid
    EXPECT_EQ (image.getPixelAt (10, 100), juce::Colour (0xff0f0f0fu));  // where a key line would be
    EXPECT_EQ (image.getPixelAt (640, 300), juce::Colour (0xff0f0f0fu)); // the whole content, strip area included
    // "No Layer Selected" centred on the map area (640, 128).
    EXPECT_GT (countPixels (image, { 540, 110, 200, 36 }, [] (juce::Colour c)
                            { return c.getRed() > 60; }),
               20);
    EXPECT_EQ (countPixels (image, { 0, 0, 400, 256 }, [] (juce::Colour c)
                            { return c.getRed() > 60; }),
               0);
}

TEST (SampleMapCanvasPainting, GridLinesDivideTheMapIntoKeysOctavesAndEighths)
{
    TestMap map;
    map.addLayers (1);
    const auto image = paintMap (map, plainState());

    struct Case
    {
        int x, y;
        juce::uint32 argb;
    };
    const Case cases[] {
        { 15, 5, 0xff181818u }, // between key lines: the panel shows through
        { 10, 5, 0xff282828u }, // key line 1 at round(1 * 10)
        { 630, 200, 0xff282828u },
        { 0, 5, 0xff3c3c3cu },    // octave line at note 0
        { 120, 5, 0xff3c3c3cu },  // ... at note 12
        { 1200, 5, 0xff3c3c3cu }, // ... at note 120
        { 1279, 5, 0xff3c3c3cu }, // ... and at the right edge
        { 15, 32, 0xff282828u },  // eighth line round(256 / 8) = 32
        { 15, 224, 0xff282828u }, // seventh eighth round(256 * 7 / 8)
        { 15, 33, 0xff181818u },
        { 10, 258, 0xff181818u }, // the gap: no lines
    };
    for (const auto& c : cases)
        EXPECT_EQ (image.getPixelAt (c.x, c.y), juce::Colour (c.argb)) << c.x << ", " << c.y;
}

TEST (SampleMapCanvasPainting, RegionsAreFilledAndOutlinedInTheControllersColoursOverALighterGrid)
{
    TestMap map;
    map.addLayers (2);
    map.regions.add (makeRegion (60, 71, 0, 127));    // 0: x 600..720, whole height
    map.regions.add (makeRegion (20, 29, 64, 95));    // 1: x 200..300, y 64..128, selected
    map.regions.add (makeRegion (90, 99, 0, 127, 2)); // 2: layer 2, hidden below
    map.select ({ 1 });
    map.selectedLayerIds = { 1 };

    const auto image = paintMap (map, plainState());
    const auto interior = blend (panelBackground, 0x594678b4u);
    EXPECT_TRUE (near (image.getPixelAt (615, 100), interior));
    // The key line at 610 inside the region is redrawn in 0xff323232 under the fill.
    EXPECT_TRUE (near (image.getPixelAt (610, 100), blend (juce::Colour (0xff323232u), 0x594678b4u)));
    // The outline (1.2 wide, inside the rectangle) covers pixel 600 fully.
    // Under it lies the region's octave line of note 60 (0xff4c4c4c).
    EXPECT_TRUE (near (image.getPixelAt (600, 100), blend (blend (juce::Colour (0xff4c4c4cu), 0x594678b4u), 0xb26ea0dcu), 3));
    // The selected region in the selection colours.
    EXPECT_TRUE (near (image.getPixelAt (255, 100), blend (panelBackground, 0x59c88c46u)));
    // Outside it: plain background, and nothing of the hidden layer-2 region.
    EXPECT_EQ (image.getPixelAt (255, 50), panelBackground);
    EXPECT_EQ (image.getPixelAt (955, 100), panelBackground);
}

// Two regions of two shown layers overlapping over keys 15..19: region 0 (selected) at
// x 100..200, region 1 (layer 2, painted later) at x 150..250, both the whole height.
// The fills are painted together, before any outline: where the regions overlap the
// two translucent fills stack, and region 0's orange right edge (pixel 199) shows over
// region 1's blue fill instead of under it.
TEST (SampleMapCanvasPainting, OverlappingRegionsStackTheirFillsUnderEveryOutline)
{
    TestMap map;
    map.addLayers (2);
    map.selectedLayerIds = { 1, 2 };
    map.showNames = false;
    map.regions.add (makeRegion (10, 19, 0, 127));
    map.regions.add (makeRegion (15, 24, 0, 127, 2));
    map.select ({ 0 });

    const auto image = paintMap (map, plainState());
    const auto selectedFill = blend (panelBackground, 0x59c88c46u);
    const auto bothFills = blend (selectedFill, 0x594678b4u);
    EXPECT_TRUE (near (image.getPixelAt (125, 100), selectedFill)) << image.getPixelAt (125, 100).toDisplayString (true);
    EXPECT_TRUE (near (image.getPixelAt (225, 100), blend (panelBackground, 0x594678b4u)))
        << image.getPixelAt (225, 100).toDisplayString (true);
    EXPECT_TRUE (near (image.getPixelAt (175, 100), bothFills)) << image.getPixelAt (175, 100).toDisplayString (true);
    EXPECT_TRUE (near (image.getPixelAt (199, 100), blend (bothFills, 0xb2c88c46u), 3))
        << image.getPixelAt (199, 100).toDisplayString (true);
}

TEST (SampleMapCanvasPainting, GainLabelsAndNamesFollowTheirOptions)
{
    TestMap map;
    map.addLayers (1);
    map.layers.getReference (0).tiltDb = 12;
    map.layers.getReference (0).anchorNote = 60;
    auto region = makeRegion (60, 71, 0, 127, 1, 60);
    region.name = "Grand C4";
    map.regions.add (region);

    // Text box: x0 = 606, y0 = 4, 108 wide; gain number in the top 9 px, "db" in the next 7.
    const juce::Rectangle<int> gainBox { 606, 4, 108, 16 };
    const juce::Rectangle<int> nameArea { 606, 20, 108, 228 };
    auto redIn = [&] (float gain, bool tilt)
    {
        map.regions.getReference (0).processGainDb = gain;
        map.tiltPreview = tilt;
        return countPixels (paintMap (map, plainState()), gainBox, isRed);
    };
    EXPECT_EQ (redIn (0.0f, false), 0);
    EXPECT_EQ (redIn (0.05f, false), 0);
    EXPECT_GT (redIn (0.06f, false), 5);
    EXPECT_GT (redIn (-3.0f, false), 5);
    // At the anchor the tilt adds nothing; rooted at 127 with tilt 12 it adds 12 dB,
    // which shows only while the tilt preview is active.
    EXPECT_EQ (redIn (0.0f, true), 0);
    map.regions.getReference (0).rootNote = 127;
    EXPECT_EQ (redIn (0.0f, false), 0);
    EXPECT_GT (redIn (0.0f, true), 5);

    map.tiltPreview = false;
    map.regions.getReference (0).processGainDb = 0.0f;
    map.showNames = true;
    EXPECT_GT (countPixels (paintMap (map, plainState()), nameArea, isBright), 10);
    map.showNames = false;
    EXPECT_EQ (countPixels (paintMap (map, plainState()), nameArea, isBright), 0);
}

TEST (SampleMapCanvasPainting, PlayedNoteTiltPreviewMarqueeAndVelocityReadout)
{
    TestMap map;
    map.addLayers (1);
    map.regions.add (makeRegion (60, 71, 64, 95));

    // Played note 30 at velocity 100: y = y(101) = 256 - 256 * 101 / 128 = 54, from x 301 to 309.
    map.playedNote = 30;
    map.playedVelocity = 100;
    auto image = paintMap (map, plainState());
    EXPECT_TRUE (isRed (image.getPixelAt (305, 54)));
    EXPECT_FALSE (isRed (image.getPixelAt (305, 60)));
    map.playedVelocity = 0; // no note shown
    EXPECT_FALSE (isRed (paintMap (map, plainState()).getPixelAt (305, 54)));

    // Tilt +12 at anchor 40 (x 400): m = 128, s = 256 * 0.18 = 46.08; the ramp runs from
    // (0, 174.08) to (400, 128) to (1280, 81.92); at x = 205, y = 174.08 - 46.08 * 205 / 400 = 150.46.
    map.layers.getReference (0).tiltDb = 12;
    map.layers.getReference (0).anchorNote = 40;
    map.tiltPreview = true;
    image = paintMap (map, plainState());
    EXPECT_GT (image.getPixelAt (205, 150).getRed(), 120);
    EXPECT_EQ (image.getPixelAt (205, 140), panelBackground);
    EXPECT_GT (image.getPixelAt (400, 20).getRed(), image.getPixelAt (400, 20).getGreen()); // the anchor line
    map.tiltPreview = false;
    EXPECT_EQ (paintMap (map, plainState()).getPixelAt (205, 150), panelBackground);

    // Marquee from (100, 100) back to (50, 50): the rectangle (50, 50, 50, 50).
    auto state = plainState();
    state.marqueeActive = true;
    state.marqueeStart = { 100.0f, 100.0f };
    state.marqueeCurrent = { 50.0f, 50.0f };
    image = paintMap (map, state);
    EXPECT_EQ (image.getPixelAt (50, 75), juce::Colour (0xffc88c46u));
    EXPECT_TRUE (near (image.getPixelAt (75, 75), blend (panelBackground, 0x2ec88c46u)));
    EXPECT_EQ (image.getPixelAt (45, 75), panelBackground);

    // Readout of a moved high-velocity drag: region x 600..720, top y(96) = 64; box at
    // (728, 52), 24 high. Not shown before the pointer moved.
    state = plainState();
    state.dragMode = SampleMapDragMode::highVelocityEdge;
    state.draggedRegionIndex = 0;
    state.dragMoved = false;
    EXPECT_EQ (paintMap (map, state).getPixelAt (733, 70), panelBackground);
    state.dragMoved = true;
    image = paintMap (map, state);
    EXPECT_LT (image.getPixelAt (733, 70).getBrightness(), 0.05f);     // the dark box
    EXPECT_GT (countPixels (image, { 728, 52, 60, 24 }, isBright), 5); // "Hi 95"
    state.draggedRegionIndex = 5;                                      // no such region: no readout
    EXPECT_EQ (paintMap (map, state).getPixelAt (733, 70), panelBackground);
}

TEST (SampleMapCanvasPainting, PaintingThroughAClipGivesTheSamePixelsAsAWholePaint)
{
    // Regions across the clip edges, with names and gains, painted whole and then only
    // a window of them: the skipped regions must be exactly those that show nothing.
    // (The renderer may round a partly covered pixel on the clip's edge one step
    // differently, hence the small tolerance.)
    TestMap map;
    canvas_test::fillInstrumentMap (map);
    map.select ({ 3, 40 });
    auto state = plainState();
    state.width = 3000;
    state.height = 500;

    const auto whole = paintMap (map, state);
    const juce::Rectangle<int> window { 1190, 0, 600, 500 };
    juce::Image part (juce::Image::ARGB, window.getWidth(), window.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (part);
        g.fillAll (panelBackground);
        g.setOrigin (-window.getX(), 0);
        painting::paintCanvas (g, map, state);
    }
    int differing = 0;
    for (int y = 0; y < window.getHeight(); ++y)
        for (int x = 0; x < window.getWidth(); ++x)
            if (! near (part.getPixelAt (x, y), whole.getPixelAt (window.getX() + x, y), 2) && ++differing < 10)
                ADD_FAILURE() << "differs at " << window.getX() + x << ", " << y << ": "
                              << part.getPixelAt (x, y).toDisplayString (true) << " against "
                              << whole.getPixelAt (window.getX() + x, y).toDisplayString (true);
    EXPECT_EQ (differing, 0);
}

// The window keeps its labels between paints and draws each from a picture made once.
// Scrolled to several places (a whole pixel apart and not), through the view's clip,
// painted again from the kept pictures and after a name changed, every pixel must be
// what drawing the glyphs anew gives, to within one level where two glyphs share a
// pixel.
TEST (SampleMapCanvasPainting, KeptLabelsShowWhatLayingThemOutAnewShows)
{
    TestMap map;
    canvas_test::fillInstrumentMap (map);
    map.showNames = true;
    map.select ({ 3, 40 });
    auto state = plainState();
    state.width = 3000;
    state.height = 500;

    const auto paintView = [&] (painting::LabelLayouts* layouts, int left)
    {
        juce::Image view (juce::Image::ARGB, 600, 500, true, juce::SoftwareImageType());
        juce::Graphics g (view);
        g.fillAll (panelBackground);
        g.setOrigin (-left, 0);
        g.reduceClipRegion ({ left, 0, 600, 500 });
        painting::paintCanvas (g, map, state, layouts);
        return view;
    };

    painting::LabelLayouts kept;
    for (const int left : { 1190, 1203, 0, 1190, 2400 })
    {
        if (left == 2400)
            map.regions.getReference (110).name = "Renamed";
        const auto anew = paintView (nullptr, left);
        for (int paint = 0; paint < 2; ++paint)
        {
            const auto fromKept = paintView (&kept, left);
            int differing = 0;
            for (int y = 0; y < 500; ++y)
                for (int x = 0; x < 600; ++x)
                    if (! near (fromKept.getPixelAt (x, y), anew.getPixelAt (x, y), 1) && ++differing < 10)
                        ADD_FAILURE() << "at " << left + x << ", " << y << " (view at " << left << ", paint " << paint
                                      << "): " << fromKept.getPixelAt (x, y).toDisplayString (true) << " against "
                                      << anew.getPixelAt (x, y).toDisplayString (true);
            EXPECT_EQ (differing, 0) << "view at " << left;
        }
        // The names are there to compare: bright text in every view.
        EXPECT_GT (countPixels (anew, { 0, 0, 600, 500 }, isBright), 200) << "view at " << left;
    }
}

// A region placed without its audio is greyed and crossed by light diagonal lines
// 8 pixels apart, while the same region with its audio keeps the plain blue fill.
// The picture is kept in test-output/sample-map/.
TEST (SampleMapCanvasPainting, ARegionWithoutItsAudioIsGreyedAndHatched)
{
    TestMap map;
    map.addLayers (1);
    map.selectedLayerIds = { 1 };
    map.showNames = false;

    auto missing = makeRegion (20, 39, 0, 127); // x 200..400
    missing.filePath = "/gone/Piano C4.wav";
    auto record = std::make_shared<SampleMapMissingAudio>();
    record->placed = sample_map_region_conversion::toOwnProjectState (missing);
    record->stored = record->placed;
    missing.missingAudio = record;
    ASSERT_TRUE (sample_map_missing_audio::isMissing (missing));

    auto loaded = missing; // the same record, but its audio is there
    loaded.lowNote = 60;
    loaded.highNote = 79; // x 600..800
    loaded.sampleData = std::make_shared<SampleMapSampleData>();
    loaded.sampleData->channels.assign (1, std::vector<float> (16, 0.0f));
    ASSERT_FALSE (sample_map_missing_audio::isMissing (loaded));

    map.regions.add (missing);
    map.regions.add (loaded);

    const auto image = paintMap (map, plainState());
    const auto shot = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("sample-map").getChildFile ("missing-region.png");
    shot.getParentDirectory().createDirectory();
    shot.deleteFile();
    if (juce::FileOutputStream stream (shot); stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);

    // Inside the regions, away from their edges and the key lines (every 10 pixels).
    const auto isGrey = [] (juce::Colour c)
    { return std::abs (c.getRed() - c.getBlue()) <= 3 && std::abs (c.getRed() - c.getGreen()) <= 3; };
    const auto isBlue = [] (juce::Colour c)
    { return c.getBlue() > c.getRed() + 20; };
    const auto isLightHatch = [] (juce::Colour c)
    { return c.getRed() > 110 && c.getGreen() > 110 && c.getBlue() > 110; };

    const juce::Rectangle<int> missingInside { 204, 8, 192, 240 };
    const juce::Rectangle<int> loadedInside { 604, 8, 192, 240 };
    const int area = missingInside.getWidth() * missingInside.getHeight();

    // No blue at all in the missing region: every pixel is grey, and the light hatch
    // covers a good share but not most of it (lines 1.5 wide, about 2.1 pixels across,
    // every 8 pixels, with their smoothed edges).
    EXPECT_EQ (countPixels (image, missingInside, isBlue), 0);
    EXPECT_GT (countPixels (image, missingInside, isGrey), area * 9 / 10);
    const int hatched = countPixels (image, missingInside, isLightHatch);
    EXPECT_GT (hatched, area / 10);
    EXPECT_LT (hatched, area / 2);

    // The hatch rises to the right at 45 degrees: a hatch pixel's neighbour up and to
    // the right is hatch too (the line at x = 208 on the bottom row reaches x = 408
    // at the top of a 200 high run); straight up is not, 4 pixels to the right.
    int alongLine = 0, across = 0;
    for (int y = 20; y < 200; y += 7)
        for (int x = 220; x < 380; ++x)
            if (isLightHatch (image.getPixelAt (x, y)) && isLightHatch (image.getPixelAt (x + 1, y - 1))
                && ! isLightHatch (image.getPixelAt (x + 4, y)))
            {
                ++alongLine;
                across += isLightHatch (image.getPixelAt (x + 4, y - 4)) ? 1 : 0;
            }
    EXPECT_GT (alongLine, 100);
    EXPECT_GT (across, alongLine * 9 / 10);

    // The region with its audio: the ordinary blue fill, no hatch.
    EXPECT_EQ (countPixels (image, loadedInside, isLightHatch), 0);
    EXPECT_GT (countPixels (image, loadedInside, isBlue), area * 8 / 10);
    EXPECT_TRUE (near (image.getPixelAt (615, 100), blend (panelBackground, 0x594678b4u)));
}

// The arrow of a root beyond its region: just inside the nearer edge, pointing the way
// to the root, centred on the region's height, at most 6 deep and 12 high, shrunk for
// a narrow or short region and left out when not even 2 pixels fit.
TEST (SampleMapCanvasPainting, RootArrowSitsInsideTheEdgeNearerTheRoot)
{
    struct Case
    {
        const char* what;
        int lowNote, highNote, rootNote;
        juce::Rectangle<float> bounds;
        juce::Rectangle<float> arrow; // empty: no arrow
    };
    const Case cases[] {
        { "root below: at the left edge", 60, 71, 40, { 600, 0, 120, 256 }, { 602, 122, 6, 12 } },
        { "root above: at the right edge", 20, 29, 90, { 200, 64, 100, 64 }, { 292, 90, 6, 12 } },
        { "root inside: none", 60, 71, 65, { 600, 0, 120, 256 }, {} },
        { "root on the low key: none", 60, 71, 60, { 600, 0, 120, 256 }, {} },
        { "root on the high key: none", 60, 71, 71, { 600, 0, 120, 256 }, {} },
        // (10 - 2) / 2 = 4 deep and 8 high.
        { "one key 10 wide: smaller", 60, 60, 59, { 600, 0, 10, 256 }, { 602, 124, 4, 8 } },
        // (12 - 4) / 2 = 4.
        { "a short region: smaller", 60, 71, 127, { 600, 100, 120, 12 }, { 714, 102, 4, 8 } },
        { "too narrow for 2 pixels", 60, 60, 0, { 600, 0, 5, 256 }, {} },
        { "too short for 2 pixels", 60, 71, 0, { 600, 0, 120, 7 }, {} },
    };
    for (const auto& c : cases)
    {
        const auto region = makeRegion (c.lowNote, c.highNote, 0, 127, 1, c.rootNote);
        const auto arrow = painting::getRootArrow (region, c.bounds);
        EXPECT_EQ (arrow.getBounds(), c.arrow) << c.what;
    }
}

// Painted: the root's red arrow shows in a region whose root lies outside its keys and
// not in one whose root lies inside. The picture is kept in test-output/sample-map/.
TEST (SampleMapCanvasPainting, ARootOutsideItsRegionShowsAnArrowAtTheNearerEdge)
{
    TestMap map;
    map.addLayers (1);
    map.showNames = false;
    map.regions.add (makeRegion (60, 71, 0, 127, 1, 40));  // x 600..720, arrow at the left pointing left
    map.regions.add (makeRegion (20, 29, 64, 95, 1, 90));  // x 200..300, y 64..128, arrow at the right
    map.regions.add (makeRegion (80, 91, 0, 127, 1, 85));  // x 800..920, root inside: no arrow
    map.regions.add (makeRegion (100, 111, 0, 127, 1, 5)); // selected, root far below
    map.select ({ 3 });

    const auto image = paintMap (map, plainState());
    const auto shot = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("sample-map").getChildFile ("root-outside-region.png");
    shot.getParentDirectory().createDirectory();
    shot.deleteFile();
    if (juce::FileOutputStream stream (shot); stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);

    // Red inside each arrow's box and nowhere else along the regions' edges.
    EXPECT_GT (countPixels (image, { 601, 121, 9, 15 }, isRed), 8);
    EXPECT_GT (countPixels (image, { 290, 89, 10, 15 }, isRed), 8);
    EXPECT_GT (countPixels (image, { 1001, 121, 9, 15 }, isRed), 8);

    EXPECT_EQ (countPixels (image, { 710, 0, 10, 256 }, isRed), 0);  // the far edge of the first
    EXPECT_EQ (countPixels (image, { 200, 64, 10, 64 }, isRed), 0);  // ... and of the second
    EXPECT_EQ (countPixels (image, { 800, 0, 120, 256 }, isRed), 0); // the region with its root inside

    // The tip points the way: a column 2 pixels before the arrow's back (half-height 4,
    // less the outline) holds far more red than the one next to its tip (half-height 1).
    const auto redInColumn = [&] (int x, int y0, int y1)
    { return countPixels (image, { x, y0, 1, y1 - y0 }, isRed); };
    EXPECT_GT (redInColumn (606, 118, 139), redInColumn (603, 118, 139) + 3); // pointing left, tip at 602
    EXPECT_GT (redInColumn (294, 86, 107), redInColumn (297, 86, 107) + 3);   // pointing right, tip at 298
}

namespace
{
// A map on fractional pixels: content 1000 x 400 gives a key width of 7.8125 and a
// map area 304 high, 2.375 pixels a velocity. Neighbouring regions across keys and
// velocities, two layers overlapping, a selected region, one a single key wide and one
// a single velocity high; no text, so the picture does not depend on the fonts.
TestMap fractionalMap()
{
    TestMap map;
    map.addLayers (2);
    map.selectedLayerIds = { 1, 2 };
    map.showNames = false;
    map.regions.add (makeRegion (10, 21, 0, 63)); // and its neighbour to the right
    map.regions.add (makeRegion (22, 33, 0, 63));
    map.regions.add (makeRegion (10, 33, 64, 127));    // on top of both
    map.regions.add (makeRegion (40, 40, 0, 127));     // one key
    map.regions.add (makeRegion (45, 70, 50, 50));     // one velocity
    map.regions.add (makeRegion (60, 90, 20, 100, 2)); // layer 2, over the one above
    map.regions.add (makeRegion (100, 126, 33, 77));
    map.select ({ 2, 6 });
    return map;
}

painting::CanvasPaintState fractionalState()
{
    painting::CanvasPaintState state;
    state.width = 1000;
    state.height = 400;
    return state;
}
} // namespace

// The regions' rectangles are painted on whole pixels: each edge moves to the nearest
// pixel boundary, by at most half a pixel, so a region's 1.2-pixel outline now lies
// within 1.7 pixels of where the smoothed one was. The golden picture is this map as
// the canvas painted it with smoothed fractional edges. Every pixel more than 2 pixels
// from every region edge must match it (within 2 per channel for the blend's rounding),
// so the grid, the fills and everything away from the edges look as they did; the
// edges themselves must be crisp: no pixel of the map shows a half-covered fill.
TEST (SampleMapCanvasPainting, RegionsOnFractionalPixelsLookAsBeforeAwayFromTheirEdges)
{
    const auto map = fractionalMap();
    const auto state = fractionalState();
    const auto image = paintMap (map, state);

    const auto goldenFile = juce::File (CORVANE_TEST_FIXTURES_DIR).getChildFile ("sample-map").getChildFile ("fractional-regions.png");
    ASSERT_TRUE (goldenFile.existsAsFile()) << goldenFile.getFullPathName();
    const auto golden = juce::ImageFileFormat::loadFrom (goldenFile);
    ASSERT_EQ (golden.getWidth(), image.getWidth());
    ASSERT_EQ (golden.getHeight(), image.getHeight());

    const auto shot = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("sample-map").getChildFile ("fractional-regions.png");
    shot.getParentDirectory().createDirectory();
    shot.deleteFile();
    if (juce::FileOutputStream stream (shot); stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);

    // Edges as the map puts them: key k at x = k * 7.8125, velocity boundary v at
    // y = 304 - 304 * v / 128.
    std::vector<juce::Rectangle<float>> edges;
    for (const auto& r : map.regions)
    {
        const float left = (float) r.lowNote * 7.8125f, right = (float) (r.highNote + 1) * 7.8125f;
        const float top = 304.0f - 304.0f * (float) (r.highVelocity + 1) / 128.0f;
        const float bottom = 304.0f - 304.0f * (float) r.lowVelocity / 128.0f;
        edges.push_back ({ left, top, right - left, bottom - top });
    }
    auto nearAnEdge = [&] (int x, int y)
    {
        const float px = (float) x + 0.5f, py = (float) y + 0.5f; // the pixel's centre
        for (const auto& e : edges)
        {
            const bool withinY = py > e.getY() - 2.5f && py < e.getBottom() + 2.5f;
            const bool withinX = px > e.getX() - 2.5f && px < e.getRight() + 2.5f;
            if ((withinY && (std::abs (px - e.getX()) < 2.5f || std::abs (px - e.getRight()) < 2.5f))
                || (withinX && (std::abs (py - e.getY()) < 2.5f || std::abs (py - e.getBottom()) < 2.5f)))
                return true;
        }
        return false;
    };

    int compared = 0, differing = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            if (nearAnEdge (x, y))
                continue;
            ++compared;
            if (! near (image.getPixelAt (x, y), golden.getPixelAt (x, y), 2) && ++differing <= 10)
                ADD_FAILURE() << "differs at " << x << ", " << y << ": " << image.getPixelAt (x, y).toDisplayString (true)
                              << " against " << golden.getPixelAt (x, y).toDisplayString (true);
        }
    EXPECT_EQ (differing, 0);
    EXPECT_GT (compared, image.getWidth() * image.getHeight() / 2); // most of the picture is held to the golden

    // Crisp edges: along a row through the middle of the first region (x 78.125 ..
    // 171.875, rounded to 78 .. 172), the pixel left of the outline is the background's
    // own key-line colour or the panel, and the outline's first pixel is the full edge
    // colour blended over the fill, not a partly covered mix.
    const int y = 280;
    const auto fillOverPanel = blend (panelBackground, 0x594678b4u);
    const auto edgeOverFill = blend (fillOverPanel, 0xb26ea0dcu);
    EXPECT_EQ (image.getPixelAt (77, y), panelBackground);
    // Pixel 78 also holds the key line of key 10 (round (10 * 7.8125)), lighter under a region.
    const auto edgeOverLine = blend (blend (juce::Colour (0xff323232u), 0x594678b4u), 0xb26ea0dcu);
    EXPECT_TRUE (near (image.getPixelAt (78, y), edgeOverLine, 2)) << image.getPixelAt (78, y).toDisplayString (true);
    EXPECT_TRUE (near (image.getPixelAt (171, y), edgeOverFill, 2)) << image.getPixelAt (171, y).toDisplayString (true);
}

// Copies of one region stacked on each other, in faint colours that take a pixel more
// than a hundred blends to settle (alpha 3: the fill lifts the background's 0x18
// channels to 171 by one or two steps a blend, the dark edge brings them down again): each
// pixel shows exactly as many blends as copies, worked out with the renderer's own
// pixel blend, however many copies there are and whether other regions come between
// them. Inside: the fill blended once a copy; on the outline's outer pixel ring: the
// fills, then the edge colour once a copy.
TEST (SampleMapCanvasPainting, StackedCopiesOfARegionShowEveryBlendOfEveryCopy)
{
    struct FaintMap final : TestMap
    {
        juce::Colour getCanvasRegionFillColour (int, const SampleMapRegion&, bool) const override { return juce::Colour (0x03d6d6d6u); }
        juce::Colour getCanvasRegionEdgeColour (int, const SampleMapRegion&, bool) const override { return juce::Colour (0x03000000u); }
    };

    const auto blendedTimes = [] (juce::Colour under, juce::Colour over, int times)
    {
        auto pixel = under.getPixelARGB();
        const auto overPixel = over.getPixelARGB();
        for (int i = 0; i < times; ++i)
            pixel.blend (overPixel);
        return juce::Colour (pixel);
    };

    struct Case
    {
        int copies;
        bool interleaved; // another region, elsewhere, between every two copies
    };
    const Case cases[] { { 1, false }, { 60, false }, { 200, false }, { 254, false }, { 255, false }, { 256, false }, { 700, false }, { 200, true }, { 700, true } };
    for (const auto& c : cases)
    {
        FaintMap map;
        map.addLayers (1);
        map.showNames = true;
        for (int i = 0; i < c.copies; ++i)
        {
            auto region = makeRegion (60, 71, 0, 127); // x 600..720, the whole height
            region.name = "Copy";
            map.regions.add (region);
            if (c.interleaved)
                map.regions.add (makeRegion (10, 19, 0, 127)); // x 100..200
        }

        const auto image = paintMap (map, plainState());
        const auto filled = blendedTimes (panelBackground, juce::Colour (0x03d6d6d6u), c.copies);
        EXPECT_EQ (image.getPixelAt (615, 100), filled) << c.copies << (c.interleaved ? " interleaved" : "");
        EXPECT_EQ (image.getPixelAt (719, 100), blendedTimes (filled, juce::Colour (0x03000000u), c.copies))
            << c.copies << (c.interleaved ? " interleaved" : "");
    }
}

// Copies stacked on six boxes two keys wide (x 600..720), the copies of the boxes
// interleaved in the map's order (as regions recorded key after key, take after take),
// each copy named after its take and every seventh one selected. However many copies
// there are, each pixel shows every blend of every copy, worked out with the
// renderer's own pixel blend: inside, the unselected fills and then the selected ones
// (each colour's fills are painted together, in the order the colours first appear);
// on the outline's outer pixel ring, the fills and then each copy's edge in its order.
TEST (SampleMapCanvasPainting, CopiesStackedOnSeveralBoxesShowEveryBlendOfEveryCopy)
{
    const auto blendedTimes = [] (juce::Colour under, juce::Colour over, int times)
    {
        auto pixel = under.getPixelARGB();
        const auto overPixel = over.getPixelARGB();
        for (int i = 0; i < times; ++i)
            pixel.blend (overPixel);
        return juce::Colour (pixel);
    };
    const juce::Colour fill (0x594678b4u), selectedFill (0x59c88c46u), edge (0xb26ea0dcu), selectedEdge (0xb2c88c46u);
    const auto isSelectedCopy = [] (int copy)
    { return copy % 7 == 3; };

    for (const int copies : { 2, 4, 40, 300 })
    {
        TestMap map;
        map.addLayers (1);
        map.showNames = true;
        juce::Array<int> selection;
        for (int copy = 0; copy < copies; ++copy)
        {
            for (int box = 0; box < 6; ++box)
            {
                auto region = makeRegion (60 + 2 * box, 61 + 2 * box, 0, 127);
                region.name = "Take " + juce::String (copy);
                if (isSelectedCopy (copy))
                    selection.add (map.regions.size());
                map.regions.add (region);
            }
        }
        map.select (selection);

        const auto image = paintMap (map, plainState());
        int selectedCopies = 0;
        for (int copy = 0; copy < copies; ++copy)
            selectedCopies += isSelectedCopy (copy) ? 1 : 0;
        const auto filled = blendedTimes (blendedTimes (panelBackground, fill, copies - selectedCopies), selectedFill, selectedCopies);
        auto ring = filled;
        for (int copy = 0; copy < copies; ++copy)
            ring = blendedTimes (ring, isSelectedCopy (copy) ? selectedEdge : edge, 1);

        for (int box = 0; box < 6; ++box)
        {
            const int left = 600 + 20 * box;
            // Inside, clear of the grid lines (every 10 pixels, every 32 rows) and the names.
            EXPECT_EQ (image.getPixelAt (left + 5, 20), filled) << copies << " copies, box " << box;
            EXPECT_EQ (image.getPixelAt (left + 19, 20), ring) << copies << " copies, box " << box;
            EXPECT_EQ (image.getPixelAt (left + 5, 255), ring) << copies << " copies, box " << box;
        }
    }
}

// Kept labels drawn at display scales 1, 1.25, 1.5 and 2 (the paint's transform, with
// the content's origin on a physical pixel, scrolled to a place whose position is a
// whole number of physical pixels too): once a picture of each label has been made, a
// repaint must show what drawing the glyphs directly shows, to within one level of a
// channel (two glyphs' smoothed edges sharing a pixel can round one step apart).
TEST (SampleMapCanvasPainting, KeptLabelsShowTheGlyphsAtEveryDisplayScale)
{
    TestMap map;
    canvas_test::fillInstrumentMap (map);
    map.showNames = true;
    map.select ({ 3, 40 });
    auto state = plainState();
    state.width = 3000;
    state.height = 500;
    constexpr int viewWidth = 600;
    constexpr int left = 1200; // a whole number of physical pixels at every scale below

    for (const float scale : { 1.0f, 1.25f, 1.5f, 2.0f })
    {
        const int physicalWidth = juce::roundToInt ((float) viewWidth * scale);
        const int physicalHeight = juce::roundToInt ((float) state.height * scale);
        const auto paintView = [&] (painting::LabelLayouts* layouts)
        {
            juce::Image view (juce::Image::ARGB, physicalWidth, physicalHeight, true, juce::SoftwareImageType());
            juce::Graphics g (view);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.fillAll (panelBackground);
            g.setOrigin (-left, 0);
            g.reduceClipRegion ({ left, 0, viewWidth, state.height });
            painting::paintCanvas (g, map, state, layouts);
            return view;
        };

        const auto direct = paintView (nullptr);
        painting::LabelLayouts kept;
        paintView (&kept); // lays the labels out
        const auto fromPictures = paintView (&kept);
        int differing = 0;
        for (int y = 0; y < physicalHeight; ++y)
            for (int x = 0; x < physicalWidth; ++x)
                if (! near (fromPictures.getPixelAt (x, y), direct.getPixelAt (x, y), 1) && ++differing < 10)
                    ADD_FAILURE() << "scale " << scale << " at " << x << ", " << y << ": "
                                  << fromPictures.getPixelAt (x, y).toDisplayString (true) << " against "
                                  << direct.getPixelAt (x, y).toDisplayString (true);
        EXPECT_EQ (differing, 0) << "scale " << scale;
        // The names are there to compare: bright text.
        EXPECT_GT (countPixels (direct, { 0, 0, physicalWidth, physicalHeight }, isBright), 200) << "scale " << scale;
    }
}

// The pictures of kept labels hold no more pixels than their limit: a label past it is
// drawn glyph by glyph, with the pixels drawing every label's glyphs gives, and the
// pixels come back to the pool as labels leave the view. Which pictures a paint draws
// is seen in the graphics context it paints through.
TEST (SampleMapCanvasPainting, KeptLabelsPastThePictureLimitAreDrawnAsGlyphs)
{
    TestMap map;
    canvas_test::fillInstrumentMap (map);
    map.showNames = true;
    auto state = plainState();
    state.width = 3000;
    state.height = 500;
    constexpr int viewWidth = 800;

    struct Painted
    {
        juce::Image view;
        int pictures = 0; // different pictures drawn
        juce::int64 picturePixels = 0;
    };
    const auto paintView = [&] (painting::LabelLayouts* layouts, int left)
    {
        Painted painted;
        painted.view = juce::Image (juce::Image::ARGB, viewWidth, state.height, true, juce::SoftwareImageType());
        PictureRecordingRenderer context (painted.view);
        {
            juce::Graphics g (context);
            g.fillAll (panelBackground);
            g.setOrigin (-left, 0);
            g.reduceClipRegion ({ left, 0, viewWidth, state.height });
            painting::paintCanvas (g, map, state, layouts);
        }
        painted.pictures = (int) context.pictures.size();
        painted.picturePixels = context.pixels;
        return painted;
    };
    const auto differingPixels = [] (const juce::Image& a, const juce::Image& b)
    {
        int differing = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                differing += near (a.getPixelAt (x, y), b.getPixelAt (x, y), 1) ? 0 : 1;
        return differing;
    };

    // The view's labels from their second paint on, when nothing limits them.
    painting::LabelLayouts unlimited;
    paintView (&unlimited, 1000);
    const auto allPictures = paintView (&unlimited, 1000).pictures;
    ASSERT_GT (allPictures, 10) << "the view's labels are drawn from pictures";

    // The smallest limit that holds all of them: the pixels the view's pictures take.
    const auto drawsAll = [&] (juce::int64 limit)
    {
        painting::LabelLayouts kept (limit);
        paintView (&kept, 1000);
        return paintView (&kept, 1000).pictures == allPictures;
    };
    juce::int64 tooFew = 0, wholeView = painting::LabelLayouts::defaultPicturePixels;
    ASSERT_TRUE (drawsAll (wholeView));
    ASSERT_FALSE (drawsAll (tooFew));
    while (wholeView - tooFew > 1)
    {
        const auto middle = tooFew + (wholeView - tooFew) / 2;
        if (drawsAll (middle))
            wholeView = middle;
        else
            tooFew = middle;
    }
    ASSERT_GT (wholeView, 1000);

    const auto direct = paintView (nullptr, 1000).view;
    EXPECT_GT (countPixels (direct, { 0, 0, viewWidth, state.height }, isBright), 200) << "names to compare";
    for (const juce::int64 limit : { juce::int64 (0), wholeView / 2, wholeView })
    {
        SCOPED_TRACE ("limit " + std::to_string (limit));
        painting::LabelLayouts kept (limit);
        for (int paint = 0; paint < 3; ++paint)
        {
            const auto shown = paintView (&kept, 1000);
            EXPECT_EQ (differingPixels (shown.view, direct), 0) << "paint " << paint;
            EXPECT_LE (shown.picturePixels, limit) << "paint " << paint;
            if (limit == 0)
            {
                EXPECT_EQ (shown.pictures, 0) << "paint " << paint;
            }
            else if (paint > 0 && limit == wholeView)
            {
                EXPECT_EQ (shown.pictures, allPictures) << "paint " << paint;
            }
            else if (paint > 0)
            {
                EXPECT_GT (shown.pictures, 0) << "paint " << paint << ": as many pictures as fit are kept";
                EXPECT_LT (shown.pictures, allPictures) << "paint " << paint;
            }
        }

        // Three paints of another part of the map: the first view's pictures are let
        // go, and the other part's take their place.
        Painted elsewhere;
        for (int paint = 0; paint < 3; ++paint)
            elsewhere = paintView (&kept, 2000);
        EXPECT_LE (elsewhere.picturePixels, limit);
        if (limit > 0)
        {
            EXPECT_GT (elsewhere.pictures, 0);
        }

        // And back: the other part's pixels came back to the pool too.
        Painted back;
        for (int paint = 0; paint < 3; ++paint)
            back = paintView (&kept, 1000);
        EXPECT_EQ (differingPixels (back.view, direct), 0);
        if (limit == wholeView)
        {
            EXPECT_EQ (back.pictures, allPictures);
        }
    }
}

// A zoom gesture: the content's width changes by a few pixels a frame, which moves and
// resizes every label's box. Each frame's labels (placed from each text's line laid out
// once, or drawn from pictures when the box stayed) must be exactly what laying them
// out anew in their boxes draws.
TEST (SampleMapCanvasPainting, KeptLabelsFollowAZoomExactly)
{
    TestMap map;
    canvas_test::fillInstrumentMap (map);
    map.showNames = true;
    map.regions.getReference (50).name = "  Padded name  ";
    map.regions.getReference (51).name = "A name far too long to fit in the box of its region";
    auto state = plainState();
    state.height = 500;

    const auto paintView = [&] (painting::LabelLayouts* layouts)
    {
        juce::Image view (juce::Image::ARGB, 1000, 500, true, juce::SoftwareImageType());
        juce::Graphics g (view);
        g.fillAll (panelBackground);
        g.setOrigin (-(state.width - 1000) / 2, 0);
        g.reduceClipRegion ({ (state.width - 1000) / 2, 0, 1000, 500 });
        painting::paintCanvas (g, map, state, layouts);
        return view;
    };

    painting::LabelLayouts kept;
    for (const int viewWidth : { 2600, 2611, 2623, 2640, 2640, 2655, 2671, 2671, 2671, 2600 })
    {
        state.width = viewWidth;
        const auto anew = paintView (nullptr);
        const auto fromKept = paintView (&kept);
        int differing = 0;
        for (int y = 0; y < 500; ++y)
            for (int x = 0; x < 1000; ++x)
                if (! near (fromKept.getPixelAt (x, y), anew.getPixelAt (x, y), 1) && ++differing < 10)
                    ADD_FAILURE() << "width " << viewWidth << " at " << x << ", " << y << ": "
                                  << fromKept.getPixelAt (x, y).toDisplayString (true) << " against "
                                  << anew.getPixelAt (x, y).toDisplayString (true);
        EXPECT_EQ (differing, 0) << "width " << viewWidth;
        EXPECT_GT (countPixels (anew, { 0, 0, 1000, 500 }, isBright), 200) << "width " << viewWidth;
    }
}

// Heavily overlapping maps, painted as usual and with every region's fill, outline and
// labels drawn in full: identical stacks (with runs of one name, a few selected, a few
// with a gain label), copies stacked on several boxes and interleaved in the map's
// order, boxes nested in each other, boxes partly overlapping at many offsets, boxes of
// many heights stacked on three columns (outlines blended cell by cell around their
// labels), and the interleaved, the overlapping and the many-heights boxes again in
// faint colours that take a pixel over a hundred blends to settle. With the labels laid out anew, and at display scales 1 and 2 from kept labels
// (a first paint and a repaint), the usual paint must give every pixel exactly as
// drawing every region does: over the whole canvas, and through a window whose sides
// cut through the boxes a few pixels from their edges, so that boxes lie partly out of
// view and the parts in view end at the window's sides.
TEST (SampleMapCanvasPainting, LeavingOutDrawsThatShowNothingKeepsEveryPixel)
{
    struct FaintMap final : TestMap
    {
        juce::Colour getCanvasRegionFillColour (int, const SampleMapRegion&, bool selected) const override
        {
            return juce::Colour (selected ? 0x04c88c46u : 0x03d6d6d6u);
        }
        juce::Colour getCanvasRegionEdgeColour (int, const SampleMapRegion&, bool selected) const override
        {
            return juce::Colour (selected ? 0x05c88c46u : 0x03000000u);
        }
    };

    const auto fillMap = [] (TestMap& map, int shape)
    {
        map.addLayers (1);
        map.showNames = true;
        juce::Array<int> selection;
        const auto add = [&] (SampleMapRegion region, int copy, juce::String name)
        {
            region.name = std::move (name);
            if (copy % 11 == 4)
                region.processGainDb = -1.5f;
            if (copy % 7 == 3)
                selection.add (map.regions.size());
            map.regions.add (region);
        };
        // More copies than any colour here takes blends to settle, where that counts.
        const int copies = shape >= 6 ? 900 : (shape == 0 || shape >= 4 ? 280 : 150);
        for (int copy = 0; copy < copies; ++copy)
        {
            switch (shape)
            {
                case 0: // one box, a name for each 25 copies
                    add (makeRegion (60, 71, 0, 127), copy, "Take " + juce::String (copy / 25));
                    break;
                case 1:
                case 4: // three or two boxes a copy, a name for each 10 copies
                    for (int box = 0; box < (shape == 1 ? 3 : 2); ++box)
                        add (makeRegion (24 + 12 * box, 35 + 12 * box, 0, 127), copy, "Take " + juce::String (copy / 10));
                    break;
                case 2: // five boxes nested in each other
                {
                    const int depth = copy % 5;
                    add (makeRegion (40 + 3 * depth, 79 - 3 * depth, 10 * depth, 127 - 10 * depth), copy, "Nest " + juce::String (depth));
                    break;
                }
                case 6:
                case 7: // boxes of many heights on three columns, every 50th with its root beyond its keys (faint 7)
                {
                    auto region = makeRegion (40 + 4 * (copy % 3), 43 + 4 * (copy % 3), (copy * 7) % 41, 127 - (copy * 13) % 43);
                    if (copy % 50 == 9)
                        region.rootNote = 30;
                    add (region, copy, "Take " + juce::String (copy / 25));
                    break;
                }
                default: // boxes overlapping at many offsets (3, and faint 5)
                    add (makeRegion (20 + copy % 9, 40 + copy % 9, (copy % 5) * 10, 127 - (copy % 7) * 5), copy, "Part " + juce::String (copy % 3));
                    break;
            }
        }
        map.select (selection);
    };

    for (int shape = 0; shape < 8; ++shape)
    {
        TestMap plainMap;
        FaintMap faintMap;
        TestMap& map = shape == 4 || shape == 5 || shape == 7 ? faintMap : plainMap;
        fillMap (map, shape);

        // Over the whole canvas and through a window: its left side 3 pixels inside the boxes that
        // start at key 24, its right side through the boxes from key 60 on, its top and
        // bottom through every box that spans the velocities.
        const juce::Rectangle<int> window { 243, 37, 444, 166 };
        struct View
        {
            juce::Rectangle<int> clip; // empty: the whole canvas
            float scale;
        };
        for (const auto& view : { View { {}, 1.0f }, View { {}, 2.0f }, View { window, 1.0f }, View { window, 2.0f } })
        {
            const auto clip = view.clip;
            const auto scale = view.scale;
            const auto paint = [&] (bool drawEveryRegion, painting::LabelLayouts* layouts)
            {
                auto state = plainState();
                state.drawEveryRegion = drawEveryRegion;
                juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale), juce::roundToInt ((float) height * scale), true,
                                   juce::SoftwareImageType());
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (scale));
                if (! clip.isEmpty())
                    g.reduceClipRegion (clip);
                g.fillAll (panelBackground);
                painting::paintCanvas (g, map, state, layouts);
                return image;
            };

            painting::LabelLayouts usualLabels, everyLabels;
            const char* const paints[] { "laid out anew", "first paint", "repaint" };
            for (int p = 0; p < 3; ++p)
            {
                if (p == 0 && scale != 1.0f)
                    continue; // the layout does not depend on the scale
                const auto usual = paint (false, p == 0 ? nullptr : &usualLabels);
                const auto every = paint (true, p == 0 ? nullptr : &everyLabels);
                const juce::Image::BitmapData usualPixels (usual, juce::Image::BitmapData::readOnly);
                const juce::Image::BitmapData everyPixels (every, juce::Image::BitmapData::readOnly);
                int differing = 0;
                for (int y = 0; y < usual.getHeight(); ++y)
                {
                    const auto* a = reinterpret_cast<const juce::uint32*> (usualPixels.getLinePointer (y));
                    const auto* b = reinterpret_cast<const juce::uint32*> (everyPixels.getLinePointer (y));
                    for (int x = 0; x < usual.getWidth(); ++x)
                        if (a[x] != b[x] && ++differing < 5)
                            ADD_FAILURE() << "shape " << shape << ", clip " << clip.toString() << ", scale " << scale << ", " << paints[p] << " at " << x
                                          << ", " << y << ": " << juce::String::toHexString (a[x]) << " against " << juce::String::toHexString (b[x]);
                }
                EXPECT_EQ (differing, 0) << "shape " << shape << ", clip " << clip.toString() << ", scale " << scale << ", " << paints[p];
            }
        }
    }
}

// A map stacked at many heights and zoomed in, as a large multi-sampled recording shows
// it: 3,000 regions on the keys 60..71, each over a velocity range of its own, named
// after their take (a few names too long for their boxes, a few with a gain label, two
// selected), painted through a view 1500 x 700 whose left side lies at key 60 of a
// content 16,000 wide. On ARGB and RGB images, the usual paint (a first paint, its
// labels drawn from kept glyph tables, and a repaint) must give every pixel exactly as
// the plain paint of every box and label, whose glyphs the graphics context draws
// itself.
TEST (SampleMapCanvasPainting, LabelsAtManyHeightsShowTheGlyphsTheContextDraws)
{
    TestMap map;
    map.addLayers (1);
    map.showNames = true;
    for (int i = 0; i < 3000; ++i)
    {
        auto region = makeRegion (60 + i % 12, 60 + i % 12, (i * 7) % 61, 127 - (i * 13) % 59);
        region.name = i % 97 == 5 ? "A take whose name is far too long for its box " + juce::String (i) : "Take " + juce::String (i / 125);
        if (i % 41 == 7)
            region.processGainDb = -1.5f;
        map.regions.add (region);
    }
    map.select ({ 5, 1500 });

    auto state = plainState();
    state.width = 16000;
    state.height = 700;
    const juce::Rectangle<int> view (state.width * 60 / 128, 0, 1500, 700);

    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        const auto paint = [&] (bool drawEveryRegion, painting::LabelLayouts& layouts)
        { return paintView (map, state, view, format, drawEveryRegion, layouts); };

        painting::LabelLayouts usualLabels, plainLabels;
        for (const char* const paintName : { "first paint", "repaint" })
        {
            const auto glyphsBefore = usualLabels.getGlyphs().getGlyphsDrawnHere();
            const auto usual = paint (false, usualLabels);
            const auto plain = paint (true, plainLabels);
            // A repaint draws the labels that stayed in their boxes from their pictures.
            if (std::string (paintName) == "first paint")
            {
                EXPECT_GT (usualLabels.getGlyphs().getGlyphsDrawnHere() - glyphsBefore, 1000) << "glyphs drawn from kept tables";
            }
            EXPECT_EQ (plainLabels.getGlyphs().getGlyphsDrawnHere(), 0) << paintName;

            const juce::Image::BitmapData usualPixels (usual, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData plainPixels (plain, juce::Image::BitmapData::readOnly);
            int differing = 0;
            for (int y = 0; y < usual.getHeight(); ++y)
                for (int x = 0; x < usual.getWidth(); ++x)
                    if (std::memcmp (usualPixels.getPixelPointer (x, y), plainPixels.getPixelPointer (x, y), (size_t) usualPixels.pixelStride) != 0
                        && ++differing < 5)
                        ADD_FAILURE() << (format == juce::Image::RGB ? "RGB, " : "ARGB, ") << paintName << " at " << x << ", " << y << ": "
                                      << usualPixels.getPixelColour (x, y).toDisplayString (true) << " against "
                                      << plainPixels.getPixelColour (x, y).toDisplayString (true);
            EXPECT_EQ (differing, 0) << (format == juce::Image::RGB ? "RGB, " : "ARGB, ") << paintName;
            EXPECT_GT (countPixels (plain, { 0, 0, view.getWidth(), view.getHeight() }, isBright), 2000) << "names to compare";
        }
    }
}

// Boxes at many heights overlapping on three keys 125 pixels wide, named with names of
// different widths (a few letters, a take number), a few with a gain label and two
// selected; on the first two keys also boxes over both keys and a few names too long
// for their boxes. Their outlines are blended cell by cell around the lines the names
// take, which on the third key are much narrower than the boxes: the usual paint
// (a first paint and a repaint, from kept labels, on ARGB and RGB images) must give
// every pixel exactly as the plain paint of every box, grid and label does.
TEST (SampleMapCanvasPainting, OutlinesAroundNamesOfManyWidthsShowEveryBlend)
{
    TestMap map;
    map.addLayers (1);
    map.showNames = true;
    for (int i = 0; i < 900; ++i)
    {
        const int low = 60 + i % 3;
        auto region = makeRegion (low, i % 5 == 1 && low == 60 ? 61 : low, (i * 7) % 53, 127 - (i * 11) % 47);
        region.name = i % 37 == 4 && low < 62 ? "A take whose name is far too long for its box " + juce::String (i)
                      : i % 2 == 0            ? "T" + juce::String (i % 7)
                                              : "Take " + juce::String (i / 40);
        if (i % 41 == 7)
            region.processGainDb = 2.5f;
        map.regions.add (region);
    }
    map.select ({ 11, 450 });

    auto state = plainState();
    state.width = 16000; // key width 125
    const juce::Rectangle<int> view (state.width * 60 / 128 - 20, 0, 420, height);

    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        const auto paint = [&] (bool drawEveryRegion, painting::LabelLayouts& layouts)
        { return paintView (map, state, view, format, drawEveryRegion, layouts); };

        painting::LabelLayouts usualLabels, plainLabels;
        for (const char* const paintName : { "first paint", "repaint" })
        {
            const auto usual = paint (false, usualLabels);
            const auto plain = paint (true, plainLabels);
            const juce::Image::BitmapData usualPixels (usual, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData plainPixels (plain, juce::Image::BitmapData::readOnly);
            int differing = 0;
            for (int y = 0; y < usual.getHeight(); ++y)
                for (int x = 0; x < usual.getWidth(); ++x)
                    if (std::memcmp (usualPixels.getPixelPointer (x, y), plainPixels.getPixelPointer (x, y), (size_t) usualPixels.pixelStride) != 0
                        && ++differing < 5)
                        ADD_FAILURE() << (format == juce::Image::RGB ? "RGB, " : "ARGB, ") << paintName << " at " << x << ", " << y << ": "
                                      << usualPixels.getPixelColour (x, y).toDisplayString (true) << " against "
                                      << plainPixels.getPixelColour (x, y).toDisplayString (true);
            EXPECT_EQ (differing, 0) << (format == juce::Image::RGB ? "RGB, " : "ARGB, ") << paintName;
            EXPECT_GT (countPixels (plain, { 0, 0, view.getWidth(), view.getHeight() }, isBright), 500) << "names to compare";
        }
    }
}
