// The Sample Map page as a component: its children's places at the design size and
// at other sizes, the mirror's loop-mode limit, and screenshots for a person to look at.

#include "samplemap/SampleMapPageTestSupport.h"
#include "samplemap/SampleMapViewShellLayout.h"

#include "app/MainComponent.h"
#include "app/SettingsTestFolder.h"
#include "ui/LookTestImages.h"

#include "MessageLoopTestSupport.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

using corvane::test::SettingsTestFolder;

TEST (SampleMapViewShell, TheDesignSizePlacesEveryChildAtItsRectangle)
{
    SettingsTestFolder settings;
    auto page = sample_map_page_test::makePage();
    page->setSize (1500, 1006);

    // Worked by hand from the layout rules: IW 1484, IH 990, TOP 828, RW 292, RX 1200,
    // LW 1188, WH 176, CH 648, LH 98 + 216 = 314, viewport 326 + 330, IY 660.
    using R = juce::Rectangle<int>;
    EXPECT_EQ (page->getCanvasPanel().getBounds(), R (8, 8, 1188, 648));
    EXPECT_EQ (page->getWaveformMirror().getBounds(), R (8, 660, 1188, 176));
    EXPECT_EQ (page->getAnimations().getLoopLengthToast().getBounds(), R (422, 290, 360, 84));
    EXPECT_EQ (page->getLayerPanel().getBounds(), R (1200, 8, 292, 314));
    EXPECT_EQ (page->getRegionPropertiesPanel().getParentComponent()->getParentComponent()->getBounds(), R (1200, 326, 292, 330));
    EXPECT_EQ (page->getRegionPropertiesPanel().getBounds().withPosition (0, 0), R (0, 0, 292, 330));
    EXPECT_EQ (page->getProcessPropertiesPanel().getBounds(), R (8, 840, 1188, 158));
    EXPECT_EQ (page->getInstrumentPanel().getBounds(), R (1200, 660, 292, 338));
}

TEST (SampleMapViewShell, NarrowAndShortViewsKeepEveryRectangleInside)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> canvas, process, instrument;
    };
    const std::vector<Case> cases {
        // Narrower than 296 + 16: no left column. IW 284 → RW 284, RX 8; IH 990.
        { 300, 1006, { 8, 8, 0, 648 }, { 8, 840, 0, 158 }, { 8, 660, 284, 338 } },
        // Short: IH 484 → TOP 484, CH 304, no room under the top area (IH − TOP = 0).
        { 1000, 500, { 8, 8, 688, 304 }, { 8, 496, 688, 0 }, { 700, 316, 292, 176 } },
        // Tiny: IW 0, IH 0; everything collapses onto the margin.
        { 10, 10, { 8, 8, 0, 0 }, { 8, 12, 0, 0 }, { 8, 8, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.width) + " x " + std::to_string (c.height));
        const auto p = sample_map_view_layout::compute (c.width, c.height);
        EXPECT_EQ (p.canvas, c.canvas);
        EXPECT_EQ (p.processPanel, c.process);
        EXPECT_EQ (p.instrumentPanel, c.instrument);
    }
}

TEST (SampleMapViewShell, BackwardLoopModeLimitsTheCrossfadeToTheRoomAfterTheLoop)
{
    SettingsTestFolder settings;
    auto page = sample_map_page_test::makePage();
    auto& mirror = page->getWaveformMirror();
    std::vector<std::vector<float>> channels (1, std::vector<float> (5000, 0.1f));
    mirror.loadFromChannelSamples (channels, 48000, -1);
    // Loop 1000..3899 ends 100 frames before the sample end (3999).
    mirror.setClipPoints ({ 0, 3999, 1000, 3899, 500, 0, 0 });
    std::vector<WaveformClipPoints> reported;
    mirror.onClipPointsChanged = [&] (const WaveformClipPoints& p)
    { reported.push_back (p); };

    page->getPreview().setMirroredWaveformLoopMode (2);
    EXPECT_EQ (mirror.clipPoints.crossfadeLength, 100);
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_EQ (reported[0].crossfadeLength, 100);

    // Forward leaves 1000 frames before the loop: 100 stays; an unknown mode is forward.
    page->getPreview().setMirroredWaveformLoopMode (7);
    EXPECT_EQ (mirror.loopMode, 1);
    EXPECT_EQ (reported.size(), 1u);
}

TEST (SampleMapViewShell, ScreenshotsAtTwoWindowSizes)
{
    SettingsTestFolder settings;
    MainComponentParts parts;
    auto view = sample_map_page_test::makePage();
    auto* page = view.get();
    parts.sampleMapPage = std::move (view);
    MainComponent main (std::move (parts));

    for (int key = 48; key < 72; key += 3)
    {
        SampleMapRegion r;
        r.name = "Note " + juce::String (key);
        r.layerId = page->getLayers().getFirst().id;
        r.lowNote = key;
        r.highNote = key + 2;
        r.rootNote = key + 1;
        r.sampleRate = 48000;
        auto data = std::make_shared<SampleMapSampleData>();
        data->channels.assign (1, std::vector<float> (4800));
        for (size_t i = 0; i < 4800; ++i)
            data->channels[0][i] = 0.6f * std::sin ((float) i * 0.05f) * (1.0f - (float) i / 4800.0f);
        r.sampleData = data;
        r.sourceClipPoints = WaveformClipPoints { 200, 4599, 1200, 3599, 300, 100, 400 };
        sample_map_test::mutableRegions (*page).add (r);
    }
    page->getStackFilter().noteRegionsReplaced();
    page->getPreview().publishPlayableMap();
    // The selection reaches the mirror through the main component's posted event.
    page->setSelection ({ 2 }, false);
    message_loop_test::drainPostedMessages();
    EXPECT_EQ (page->getWaveformMirror().totalFrames, 4800);

    // The window at its design size and at a smaller one (scaled as a whole).
    for (const auto size : { juce::Point<int> (1500, 1006), juce::Point<int> (1000, 671) })
    {
        main.setSize (size.x, size.y);
        const auto image = main.createComponentSnapshot (main.getLocalBounds(), true, 1.0f);
        look_test::Gallery gallery ("sample-map-window-" + juce::String (size.x) + "x" + juce::String (size.y));
        gallery.add (juce::String (size.x) + " x " + juce::String (size.y), image);
        const auto file = gallery.write ("sample-map");
        EXPECT_TRUE (file.existsAsFile());
    }
    main.prepareForShutdown();
}

TEST (SampleMapViewShell, TheNextSampleIsShownZoomedIntoTheSamePartOfItsClip)
{
    SettingsTestFolder settings;
    auto page = sample_map_page_test::makePage();
    auto& mirror = page->getWaveformMirror();
    auto audio = [] (size_t frames)
    {
        auto data = std::make_shared<SampleMapSampleData>();
        data->channels.assign (1, std::vector<float> (frames, 0.1f));
        return data;
    };

    page->getPreview().setMirroredWaveformState ({}, audio (1000), 48000, WaveformClipPoints { 0, 999, -1, -1, 0, 0, 0 }, true);
    ASSERT_EQ (mirror.totalFrames, 1000);
    EXPECT_EQ (mirror.visibleStart, 0);
    EXPECT_EQ (mirror.visibleEnd, 999);
    EXPECT_TRUE (page->getPreview().doesMirrorShowWholeSample());

    // Zoomed into the first half: 0..499 of 0..999.
    mirror.setVisibleRange (0, 499);
    mirror.onVisibleRangeChanged();
    ASSERT_FALSE (page->getPreview().doesMirrorShowWholeSample());

    // A 2000-frame sample with its clip 1000..1999: the first half of that clip.
    // R1 = 499 / 999; the new end fraction is R1 x (1999/1999 - 1000/1999) + 1000/1999,
    // times 1999 = 499 x 999 / 999 + 1000 = 1499 (to the nearest frame).
    page->getPreview().setMirroredWaveformState ({}, audio (2000), 48000, WaveformClipPoints { 1000, 1999, -1, -1, 0, 0, 0 }, false);
    EXPECT_EQ (mirror.totalFrames, 2000);
    EXPECT_EQ (mirror.visibleStart, 1000);
    EXPECT_EQ (mirror.visibleEnd, 1499);

    // Shown whole: the clip range.
    page->getPreview().setMirroredWaveformState ({}, audio (3000), 48000, WaveformClipPoints { 100, 2899, -1, -1, 0, 0, 0 }, true);
    EXPECT_EQ (mirror.visibleStart, 100);
    EXPECT_EQ (mirror.visibleEnd, 2899);

    // Neither a readable file nor audio: the mirror empties.
    page->getPreview().setMirroredWaveformState (juce::File ("/no/such/file.wav"), nullptr, 0, std::nullopt, true);
    EXPECT_EQ (mirror.totalFrames, 0);
}
