#include "samplemap/SampleMapView.h"

#include "ui/LookTestImages.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

// Pictures of the layer panel, the instrument panel and the canvas with its velocity
// scale and octave lines, written to test-output/sample-map/ for a person to look at,
// with the colours that matter checked at their pixels.
namespace
{
using look_test::pixelAt;

SampleMapRegion region (int layerId, int lowNote, int highNote, int lowVelocity, int highVelocity)
{
    SampleMapRegion r;
    r.filePath = "/Samples/l" + juce::String (layerId) + "n" + juce::String (lowNote) + ".wav";
    r.name = "Piano " + juce::String (lowNote);
    r.layerId = layerId;
    r.lowNote = lowNote;
    r.highNote = highNote;
    r.rootNote = lowNote;
    r.lowVelocity = lowVelocity;
    r.highVelocity = highVelocity;
    r.sampleRate = 44100;
    return r;
}
} // namespace

TEST (SampleMapSidePanelsLook, LayerPanelWithSixLayers)
{
    SampleMapLayerPanel panel;
    const char* names[] = { "Sustain pp", "Sustain mf", "Sustain ff", "Staccato", "Pedal Noise", "Release" };
    for (int i = 0; i < 6; ++i)
        panel.items.add ({ i + 1, names[i], i == 1, i == 3, i == 5 });
    panel.selectedLayerIds = { 2, 3 };
    panel.activeLayerId = 3;
    panel.setStackOptions (3, 0);
    // Six rows (6 x 34 - 6 = 198) and the frame, header and stack area around them.
    panel.setSize (260, 300);
    panel.syncRowsToItems();

    const auto image = look_test::renderComponent (panel);
    look_test::Gallery gallery ("layer-panel");
    gallery.add ("6 layers: 2 soloed, 4 muted, 6 note-off, 2 and 3 selected", image);
    gallery.write ("sample-map");

    // Rows start at (8, 40), one every 34 units; the name box outline runs along x 8..9.
    const auto rowLeft = [&] (int row)
    { return pixelAt (image, 8.0f, 40.0f + 34.0f * (float) row + 14.0f, 1, 0); };
    EXPECT_TRUE (look_test::coloursNear (rowLeft (5), juce::Colour (0xff377ddcu), 2)); // note-off: blue
    EXPECT_TRUE (look_test::coloursNear (rowLeft (1), juce::Colour (0xffc88c46u), 2)); // selected: accent
    // The solo toggle of row 2 is lit green; the mute toggle of row 4 red. The list is
    // 234 wide (the scroll bar's 10 kept free): M at 210..234, S at 182..206.
    const auto toggleFill = [&] (float x, int row)
    { return pixelAt (image, x, 40.0f + 34.0f * (float) row + 4.0f); };
    const auto listFill = juce::Colour (0xff181818u).overlaidWith (juce::Colour (0xe6121212u));
    EXPECT_TRUE (look_test::coloursNear (toggleFill (8.0f + 186.0f, 1), listFill.overlaidWith (juce::Colour (0xe655a05au)), 3));
    EXPECT_TRUE (look_test::coloursNear (toggleFill (8.0f + 214.0f, 3), listFill.overlaidWith (juce::Colour (0xe6b94141u)), 3));
    EXPECT_TRUE (look_test::coloursNear (toggleFill (8.0f + 214.0f, 0), listFill.overlaidWith (juce::Colour (0xff181818u)), 3));
}

TEST (SampleMapSidePanelsLook, InstrumentPanel)
{
    SampleMapInstrumentPanel panel;
    panel.envelope = { 40, 250, 3000, 70, 1200 };
    panel.setInstrumentVolumeDb (-6);
    panel.setVelocitySensitivityDb (-24.0f);
    panel.drumsToggle.setToggleState (true, juce::dontSendNotification);
    panel.setSize (260, 274);

    const auto image = look_test::renderComponent (panel);
    look_test::Gallery gallery ("instrument-panel");
    gallery.add ("A 40, H 250, D 3000, S 70 %, R 1200; -6 dB; -24 dB; drums on", image);
    gallery.write ("sample-map");

    // The graph background between y 44 and 138, at its left inside the rounded corner.
    const auto graph = juce::Colour (0xff181818u).overlaidWith (juce::Colour (0xf0121212u));
    EXPECT_TRUE (look_test::coloursNear (pixelAt (image, 20.0f, 130.0f), graph.overlaidWith (juce::Colour (0x24c88c46u)), 3));
    // The release handle sits on the graph bottom at 212.96 + 39.04 x sqrt(0.12) = 226.48.
    EXPECT_TRUE (look_test::coloursNear (pixelAt (image, 226.5f, 136.0f), juce::Colour (0xf2c88c46u), 40));
}

TEST (SampleMapSidePanelsLook, CanvasWithVelocityScaleAndOctaveLines)
{
    SampleMapView page;
    page.setSize (1500, 1006);
    sample_map_test::mutableRegions (page) = { region (1, 36, 47, 0, 63), region (1, 36, 47, 64, 127), region (1, 48, 59, 0, 95),
                                               region (1, 48, 59, 96, 127), region (1, 60, 71, 0, 127), region (1, 72, 83, 32, 127) };
    page.getStackFilter().noteRegionsReplaced();
    page.setSelection ({ 4 }, false);

    auto& canvas = page.getCanvasPanel();
    const auto image = canvas.createComponentSnapshot (canvas.getLocalBounds(), true, 1.0f);
    look_test::Gallery gallery ("canvas-decorations");
    gallery.add ("canvas: velocity scale 0..127, octave lines, one region selected", image);
    gallery.write ("sample-map");

    // The scale's top label "127" is drawn near the strip's top-left: some pixel of its
    // box (2, 2, 28, 16) is light.
    const auto scaleBounds = canvas.getVelocityScale().getBounds();
    const auto labelArea = juce::Rectangle<int> (scaleBounds.getX() + 2, scaleBounds.getY() + 2, 20, 14);
    int lightest = 0;
    for (int y = labelArea.getY(); y < labelArea.getBottom(); ++y)
        for (int x = labelArea.getX(); x < labelArea.getRight(); ++x)
            lightest = juce::jmax (lightest, (int) (image.getPixelAt (x, y).getBrightness() * 100.0f));
    EXPECT_GT (lightest, 30);
}
