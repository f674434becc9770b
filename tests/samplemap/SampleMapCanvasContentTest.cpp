// The canvas content component: its layout (map area, keyboard strip), hit testing
// through its controller, the strip's look with root-key marks, and screenshots of
// an instrument map at full range and zoomed to 12 notes
// (build/test-output/sample-map/).

#include "CanvasTestController.h"

#include "samplemap/SampleMapCanvasContent.h"

#include <gtest/gtest.h>

using canvas_test::makeRegion;
using canvas_test::near;
using canvas_test::TestMap;

namespace
{
const juce::Colour panelBackground { 0xff181818u };

// Paints the content as the canvas panel's viewport shows it: over the panel's
// background, `view` in content coordinates.
juce::Image renderView (SampleMapCanvasContent& content, juce::Rectangle<int> view)
{
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (panelBackground);
    g.setOrigin (-view.getX(), -view.getY());
    g.reduceClipRegion (view);
    content.paintEntireComponent (g, true);
    return image;
}

juce::Image renderStrip (SampleMapCanvasContent& content)
{
    auto& strip = content.getKeyboardRenderer();
    juce::Image image (juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    strip.paintEntireComponent (g, true);
    return image;
}

juce::Colour pixelInKey (const juce::Image& strip, const SampleMapCanvasContent::KeyboardRenderer& renderer, int note, float yFraction)
{
    const auto key = renderer.getRectangleForKey (note);
    return strip.getPixelAt (juce::roundToInt (key.getCentreX()), juce::roundToInt (key.getY() + key.getHeight() * yFraction));
}

void writePng (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("sample-map");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    EXPECT_GT (file.getSize(), 1000);
}
} // namespace

TEST (SampleMapCanvasContent, LayoutGivesTheMapAreaAndAStripOfWhiteKeysFillingItsWidth)
{
    TestMap map;
    map.addLayers (1);
    SampleMapCanvasContent content (map);
    content.setSize (1280, 352);

    EXPECT_FLOAT_EQ (content.getKeyWidth(), 10.0f);
    EXPECT_EQ (content.getMapArea(), juce::Rectangle<int> (0, 0, 1280, 256));
    auto& strip = content.getKeyboardRenderer();
    EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (0, 264, 1280, 88));
    EXPECT_FLOAT_EQ (strip.getKeyWidth(), 1280.0f / 75.0f);
    EXPECT_FLOAT_EQ (strip.getBlackNoteLengthProportion(), 0.62f);
    EXPECT_FLOAT_EQ (strip.getBlackNoteWidthProportion(), 0.7f);
    // The 75 white keys of 0..127 end exactly at the strip's right edge.
    EXPECT_NEAR (strip.getRectangleForKey (127).getRight(), 1280.0f, 0.01f);
    EXPECT_NEAR (strip.getRectangleForKey (0).getX(), 0.0f, 0.01f);
    EXPECT_FALSE (strip.getWantsKeyboardFocus());
    EXPECT_TRUE (content.getWantsKeyboardFocus());

    EXPECT_EQ (strip.getOctaveForMiddleC(), 4);
    EXPECT_EQ (strip.getWhiteNoteText (60), "C4");
    map.middleC = MiddleCStandard::c3;
    content.updateKeyboardRendererLayout (strip.getBounds());
    EXPECT_EQ (strip.getOctaveForMiddleC(), 3);
    EXPECT_EQ (strip.getWhiteNoteText (60), "C3");

    // The velocity window as the panel writes it, clamped when read.
    content.setVisibleVelocityRange (100, 300);
    EXPECT_EQ (content.getVisibleLowVelocity(), 100);
    EXPECT_EQ (content.getVelocityWindow().hi, 127);
}

TEST (SampleMapCanvasContent, HitTestUsesTheControllersRegionsVisibilityAndTheVelocityWindow)
{
    TestMap map;
    map.addLayers (2);
    map.regions.add (makeRegion (60, 71, 0, 127));    // x 600..720
    map.regions.add (makeRegion (10, 20, 0, 40));     // x 100..210, low velocities
    map.regions.add (makeRegion (60, 71, 0, 127, 2)); // on top of 0, layer 2
    SampleMapCanvasContent content (map);
    content.setSize (1280, 352);
    const auto mapArea = content.getMapArea();

    auto hit = content.getRegionHit ({ 650.0f, 20.0f }, mapArea);
    ASSERT_TRUE (hit.has_value());
    EXPECT_EQ (hit->regionIndex, 2);
    map.selectedLayerIds = { 1 }; // layer 2 hidden: the region under it is hit
    hit = content.getRegionHit ({ 650.0f, 20.0f }, mapArea);
    ASSERT_TRUE (hit.has_value());
    EXPECT_EQ (hit->regionIndex, 0);
    EXPECT_EQ (hit->mode, SampleMapDragMode::move);

    // Velocities 0..40 fill y 174..256 over the full window (256 - 256 * 41 / 128 = 174);
    // with the window 100..127 they become a sliver on the bottom edge.
    hit = content.getRegionHit ({ 150.0f, 200.0f }, mapArea);
    ASSERT_TRUE (hit.has_value());
    EXPECT_EQ (hit->regionIndex, 1);
    content.setVisibleVelocityRange (100, 127);
    EXPECT_FALSE (content.getRegionHit ({ 150.0f, 200.0f }, mapArea).has_value());
    hit = content.getRegionHit ({ 150.0f, 254.0f }, mapArea);
    ASSERT_TRUE (hit.has_value());
    EXPECT_EQ (hit->regionIndex, 1);
}

TEST (SampleMapCanvasContent, KeysGoToTheControllerAndTheStripDrawsWithoutALayer)
{
    TestMap map;
    map.addLayers (1);
    map.selectedLayerId = -1;
    SampleMapCanvasContent content (map);
    content.setSize (1280, 352);

    EXPECT_TRUE (content.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    ASSERT_EQ (map.reports.size(), 1u);
    EXPECT_EQ (map.reports[0], "key " + juce::KeyPress (juce::KeyPress::deleteKey).getTextDescription().toStdString());

    const auto image = renderView (content, content.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xff0f0f0fu));
    const auto& strip = content.getKeyboardRenderer();
    const auto key = strip.getRectangleForKey (62); // a white key, below the black keys
    EXPECT_EQ (image.getPixelAt (juce::roundToInt (key.getCentreX()), 264 + 80), juce::Colour (0xffeeeeeeu));
}

TEST (SampleMapCanvasContent, StripMarksTheSelectedRootKeysAndTheHeldKeys)
{
    TestMap map;
    map.addLayers (1);
    map.regions.add (makeRegion (55, 65, 0, 127, 1, 60)); // root C (white)
    map.regions.add (makeRegion (55, 65, 0, 127, 1, 61)); // root C# (black)
    map.regions.add (makeRegion (55, 65, 0, 127, 1, 64)); // root E, not selected
    SampleMapCanvasContent content (map);
    content.setSize (1280, 352);
    const auto& strip = content.getKeyboardRenderer();

    const auto plain = renderStrip (content);
    const auto plainWhite = pixelInKey (plain, strip, 60, 0.85f);
    const auto plainBlack = pixelInKey (plain, strip, 61, 0.5f);
    EXPECT_EQ (plainWhite, juce::Colour (0xffeeeeeeu));
    // The base component lightens the middle of a black key; the marks go over that.
    EXPECT_GT (plainBlack.getRed(), 0x20);

    map.select ({ 1, 0 }); // primary: the C
    auto marked = renderStrip (content);
    const auto primaryWhite = pixelInKey (marked, strip, 60, 0.85f);
    const auto otherBlack = pixelInKey (marked, strip, 61, 0.5f);
    // 0x57e14646 over 0xeeeeee: green 238 - (238 - 70) * 0x57 / 255 = 181.
    EXPECT_NEAR (primaryWhite.getGreen(), 181, 2);
    EXPECT_TRUE (near (otherBlack, plainBlack.overlaidWith (juce::Colour (0x61e14646u))));
    EXPECT_EQ (pixelInKey (marked, strip, 64, 0.85f), juce::Colour (0xffeeeeeeu)); // not selected

    map.select ({ 0, 1 }); // primary now the C#
    marked = renderStrip (content);
    // The C is a plain selected root: 0x33e14646 -> green 238 - 168 * 0x33 / 255 = 204.4.
    EXPECT_NEAR (pixelInKey (marked, strip, 60, 0.85f).getGreen(), 204, 2);
    // The C# as the primary's root, in the stronger fill.
    EXPECT_TRUE (near (pixelInKey (marked, strip, 61, 0.5f), plainBlack.overlaidWith (juce::Colour (0x94e14646u))));

    // A key held on the strip's keyboard state is overlaid with 0xb8c88c46: blue
    // 238 - (238 - 70) * 0xb8 / 255 = 116.8.
    content.getKeyboardState().noteOn (1, 67, 1.0f);
    marked = renderStrip (content);
    EXPECT_NEAR (pixelInKey (marked, strip, 67, 0.85f).getBlue(), 117, 2);
    content.getKeyboardState().noteOff (1, 67, 0.0f);
}

TEST (SampleMapCanvasContent, StripKeysAndRootKeysAreHitWhereTheStripDrawsThem)
{
    TestMap map;
    map.addLayers (1);
    map.regions.add (makeRegion (55, 65, 0, 127, 1, 60)); // root C4 (white)
    map.regions.add (makeRegion (55, 65, 0, 127, 1, 61)); // root C#4 (black)
    map.regions.add (makeRegion (55, 65, 0, 127, 1, 62)); // root D4, not selected
    SampleMapCanvasContent content (map);
    content.setSize (1280, 352); // strip 1280 x 88; white keys 1280 / 75 = 17.0667 wide
    // The strip finds keys only where it is really on screen, as in the page's window.
    content.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    content.setVisible (true);

    // Note 60 is white key 35: x 35 * 17.0667 = 597.33 .. 614.40. C# starts 1 - 0.7 * 0.6
    // = 0.58 of a white key later, at 607.23, and is 0.7 * 17.0667 = 11.95 wide
    // (to 619.18) and 0.62 * 88 = 54.56 long. D (white key 36) runs 614.40 .. 631.47.
    struct Case
    {
        float x, y;
        int note, rootHit;
    };
    const Case cases[] {
        { 600.0f, 10.0f, 60, 60 }, // C, left of the black key
        { 610.0f, 10.0f, 61, 61 }, // on the black key
        { 610.0f, 54.0f, 61, 61 }, // its lower end
        { 610.0f, 55.0f, 60, 60 }, // below it: the white key under it
        { 616.0f, 80.0f, 62, -1 }, // D: a key, but not a selected root
        { 625.0f, 30.0f, 62, -1 },
        { 600.0f, -1.0f, -1, -1 },  // above the strip (on the map)
        { 600.0f, 88.0f, -1, -1 },  // below it
        { 1280.0f, 40.0f, -1, -1 }, // right of it
    };
    map.select ({ 0, 1 });
    for (const auto& c : cases)
    {
        EXPECT_EQ (content.getStripNoteAt ({ c.x, c.y }), c.note) << c.x << ", " << c.y;
        EXPECT_EQ (content.getRootKeyHit ({ c.x, c.y }), c.rootHit) << c.x << ", " << c.y;
    }

    map.select ({}); // no selection: no root-key drag anywhere
    EXPECT_EQ (content.getRootKeyHit ({ 600.0f, 10.0f }), -1);
}

TEST (SampleMapCanvasContentScreenshot, InstrumentMapAtFullRangeAndZoomedToTwelveNotes)
{
    TestMap map;
    canvas_test::fillInstrumentMap (map); // 120 regions over 4 layers
    map.select ({ 44, 45, 74 });          // layers 2 and 3 around notes 63..68
    map.playedNote = 64;
    map.playedVelocity = 80;
    ASSERT_EQ (map.regions.size(), 120);

    SampleMapCanvasContent content (map);

    // Full range: 1500 wide, key width 11.71875; map area 604 high.
    content.setSize (1500, 700);
    const auto full = renderView (content, content.getLocalBounds());
    writePng (full, "instrument-map-full-range.png");
    // Region 0 (notes 21..23, velocities 0..31) spans x 246.1..281.3, y 453..604.
    EXPECT_TRUE (near (full.getPixelAt (250, 600), panelBackground.overlaidWith (juce::Colour (0x594678b4u))));

    // Zoomed to 12 notes as the canvas panel does it: content 1500 * 128 / 12 = 16000
    // wide, key width 125, scrolled so the selection's middle (note 66) is centred:
    // view x = 66 * 125 - 750 = 7500, showing notes 60..71.
    content.setSize (16000, 700);
    const juce::Rectangle<int> view { 7500, 0, 1500, 700 };
    const auto zoomed = renderView (content, view);
    writePng (zoomed, "instrument-map-12-notes.png");

    // Region 44 (layer 2, notes 63..65, velocities 32..63; selected) spans
    // x 7875..8250, i.e. 375..750 in the view; its rows y 302..453.
    const auto selectedFill = panelBackground.overlaidWith (juce::Colour (0x59c88c46u));
    const auto at = zoomed.getPixelAt (400, 445);
    EXPECT_LE (std::abs (at.getRed() - selectedFill.getRed()), 2) << at.toDisplayString (true);
    // Its name is drawn in its box: bright pixels in the middle of the region.
    int bright = 0;
    for (int y = 310; y < 445; ++y)
        for (int x = 390; x < 735; ++x)
            bright += zoomed.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
    EXPECT_GT (bright, 30);
    // The played note 64 at velocity 80: line at y(81) = 604 - 604 * 81 / 128 = 221.8,
    // x 8001..8124 (501..624 in the view).
    EXPECT_GT (zoomed.getPixelAt (560, 222).getRed(), 200);
}

// The content keeps its region labels laid out between paints. A repaint after the
// names, gains and places change shows the map as it now is: the same pixels as a
// content that never painted the old map.
TEST (SampleMapCanvasContent, ARepaintAfterLabelsChangeShowsTheNewLabels)
{
    TestMap map;
    canvas_test::fillInstrumentMap (map);
    SampleMapCanvasContent content (map);
    content.setSize (16000, 700);
    const juce::Rectangle<int> view { 7500, 0, 1500, 700 };
    const auto before = renderView (content, view);

    // Regions 44 and 45 (notes 63..68, layer 2) are in view.
    map.regions.getReference (44).name = "Renamed Sample";
    map.regions.getReference (45).processGainDb = 4.5f;
    map.regions.getReference (74).lowNote += 1;
    const auto after = renderView (content, view);

    SampleMapCanvasContent fresh (map);
    fresh.setSize (16000, 700);
    const auto expected = renderView (fresh, view);

    int differingFromFresh = 0, differingFromBefore = 0;
    for (int y = 0; y < view.getHeight(); ++y)
        for (int x = 0; x < view.getWidth(); ++x)
        {
            differingFromFresh += after.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
            differingFromBefore += after.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;
        }
    EXPECT_EQ (differingFromFresh, 0);
    EXPECT_GT (differingFromBefore, 100);
}
