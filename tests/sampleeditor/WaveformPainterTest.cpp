// The waveform painter: flag rectangles and ruler texts worked out by hand, the block
// summary drawing exactly what the plain walk draws, and screenshots of a looped,
// crossfaded stereo sample for a person to look at (build/test-output/waveform/).

#include "sampleeditor/WaveformComponent.h"
#include "sampleeditor/WaveformPainter.h"
#include "sampleeditor/WaveformPainterPeakSummary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>
#include <tuple>
#include <vector>

namespace
{
using juce::Rectangle;
using waveform_renderer::FlagBounds;
using waveform_renderer::PaintState;

juce::Image render (const PaintState& state, int width, int height, FlagBounds& flags)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    waveform_renderer::paint (g, { 0, 0, width, height }, state, flags);
    return image;
}

struct FlagCase
{
    int width;
    WaveformClipPoints clip;
    FlagBounds expected;
};

// Flags of a 1001-frame sample, all visible, in a view 202 pixels high: inner height
// 200, ruler 24, laneTop 25, laneHeight 176.
//   loop flags: top = H - 22 = 180 ("L END" 18 higher: 162);
//   "XFADE" and sample flags: y = 25 + (176 - 16) / 2 = 105, sample flags 22 higher: 83;
//   fade flags: 1 + 24 + 2 = 27.
// A flag's column is round (frame / 1000 * (W - 1)); a start flag's left edge sits on
// it, an end flag's right edge; the hit area is (x - 6, y - 8, 66, 32).
// loopBody: x = 1 + round (frame / 1000 * (w - 1)) with w = W - 2, 20 high.
TEST (WaveformPainterFlags, GoldenBoundsAtTwoWidths)
{
    const WaveformClipPoints looped { 100, 900, 400, 700, 50, 50, 100 };
    const WaveformClipPoints plain { 0, 1000, -1, -1, 0, 0, 0 };

    const std::vector<FlagCase> cases {
        // W 402: columns (x 401) of 100, 900, 400, 700, 650 (= 700 - 50), 150, 800:
        // 40, 361, 160, 281, 261, 60, 321. Loop body columns (x 399): 160 .. 279.
        { 402, looped, { { 161, 25, 119, 20 }, { 34, 75, 66, 32 }, { 301, 75, 66, 32 }, { 154, 172, 66, 32 }, { 221, 154, 66, 32 }, { 201, 97, 66, 32 }, { 54, 19, 66, 32 }, { 261, 19, 66, 32 } } },
        // W 202: columns (x 201): 20, 181, 80, 141, 131, 30, 161. Loop body (x 199): 80 .. 139.
        { 202, looped, { { 81, 25, 59, 20 }, { 14, 75, 66, 32 }, { 121, 75, 66, 32 }, { 74, 172, 66, 32 }, { 81, 154, 66, 32 }, { 71, 97, 66, 32 }, { 24, 19, 66, 32 }, { 101, 19, 66, 32 } } },
        // No loop: no loop rectangles. Sample start at 0 (column 0, x 0); sample end at
        // 1000 (column 401; x 347, the flag ends at 401); zero fades put "F IN" and
        // "F OUT" on the sample start and end.
        { 402, plain, { {}, { -6, 75, 66, 32 }, { 341, 75, 66, 32 }, {}, {}, {}, { -6, 19, 66, 32 }, { 341, 19, 66, 32 } } },
        { 202, plain, { {}, { -6, 75, 66, 32 }, { 141, 75, 66, 32 }, {}, {}, {}, { -6, 19, 66, 32 }, { 141, 19, 66, 32 } } },
    };

    std::vector<float> mono (1001, 0.25f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        PaintState s;
        s.monoSamples = &mono;
        s.totalFrames = 1001;
        s.visibleStart = 0;
        s.visibleEnd = 1000;
        s.clipPoints = c.clip;

        FlagBounds flags;
        flags.loopBody = { 1, 2, 3, 4 }; // paint starts from empty rectangles
        render (s, c.width, 202, flags);

        EXPECT_EQ (flags.loopBody, c.expected.loopBody);
        EXPECT_EQ (flags.sampleStartFlag, c.expected.sampleStartFlag);
        EXPECT_EQ (flags.sampleEndFlag, c.expected.sampleEndFlag);
        EXPECT_EQ (flags.loopStartFlag, c.expected.loopStartFlag);
        EXPECT_EQ (flags.loopEndFlag, c.expected.loopEndFlag);
        EXPECT_EQ (flags.crossfadeFlag, c.expected.crossfadeFlag);
        EXPECT_EQ (flags.fadeInFlag, c.expected.fadeInFlag);
        EXPECT_EQ (flags.fadeOutFlag, c.expected.fadeOutFlag);

        // Without flags nothing is hit-testable but the loop body.
        s.showHandleFlags = false;
        render (s, c.width, 202, flags);
        EXPECT_EQ (flags.loopBody, c.expected.loopBody);
        EXPECT_TRUE (flags.sampleStartFlag.isEmpty() && flags.crossfadeFlag.isEmpty() && flags.fadeOutFlag.isEmpty());
    }
}

TEST (WaveformPainterFlags, CrossfadeFlagOfBackwardLoopsAndFlagsOutOfView)
{
    std::vector<float> mono (1001, 0.25f);
    PaintState s;
    s.monoSamples = &mono;
    s.totalFrames = 1001;
    s.visibleStart = 0;
    s.visibleEnd = 1000;
    s.clipPoints = { 100, 900, 400, 700, 0, 0, 0 };
    FlagBounds flags;

    // Forward with no crossfade: the flag ends at the loop end, column 281 (W 402).
    render (s, 402, 202, flags);
    EXPECT_EQ (flags.crossfadeFlag, (Rectangle<float> (221, 97, 66, 32)));

    // Backward and alternating: at the loop start, column 160, x = 106.
    for (const int mode : { 2, 3 })
    {
        s.loopMode = mode;
        render (s, 402, 202, flags);
        EXPECT_EQ (flags.crossfadeFlag, (Rectangle<float> (100, 97, 66, 32)));
    }

    // Zoomed to 450..650: the loop start and the sample bounds are out of view.
    s.loopMode = 1;
    s.visibleStart = 450;
    s.visibleEnd = 650;
    render (s, 402, 202, flags);
    EXPECT_TRUE (flags.loopStartFlag.isEmpty());
    EXPECT_TRUE (flags.loopEndFlag.isEmpty());
    EXPECT_TRUE (flags.sampleStartFlag.isEmpty());
    EXPECT_TRUE (flags.crossfadeFlag.isEmpty());
    // The body still covers the visible part of the loop: columns 0 .. 399.
    EXPECT_EQ (flags.loopBody, (Rectangle<float> (1, 25, 399, 20)));

    // No sample: everything empty.
    s.monoSamples = nullptr;
    s.emptyMessage = "No Sample Selected";
    render (s, 402, 202, flags);
    EXPECT_TRUE (flags.loopBody.isEmpty() && flags.sampleEndFlag.isEmpty() && flags.fadeInFlag.isEmpty());
}

TEST (WaveformPainterRuler, LabelTexts)
{
    struct Case
    {
        int64_t frame;
        int rate;
        bool inSamples;
        const char* text;
    };
    const std::vector<Case> cases {
        { -12000, 48000, false, "-250 ms" },
        { 120000, 48000, false, "2.50 s" },
        { 480000, 48000, false, "10.0 s" },
        { 48000, 48000, false, "1.00 s" },
        { 0, 48000, false, "0 ms" },
        { 500, 48000, false, "10 ms" }, // 10.42 ms
        { -96000, 48000, false, "-2.00 s" },
        { -12000, 48000, true, "-12000" },
        { 123456789012, 48000, true, "123456789012" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (waveform_renderer::rulerLabelText (c.frame, c.rate, c.inSamples), juce::String (c.text)) << c.frame;
}

TEST (WaveformPainterRuler, GoldenMarksAtTwoWidths)
{
    std::vector<float> mono (480001, 0.0f);
    PaintState s;
    s.monoSamples = &mono;
    s.totalFrames = 480001;
    s.sampleRate = 48000;
    s.visibleStart = 0;
    s.visibleEnd = 480000;
    s.rulerOriginFrame = 12000;

    // Label i is frame 60000 i - 12000: -250 ms, then 1.00 s + 1.25 s per tick.
    const char* timeTexts[] { "-250 ms", "1.00 s", "2.25 s", "3.50 s", "4.75 s", "6.00 s", "7.25 s", "8.50 s", "9.75 s" };
    const char* sampleTexts[] { "-12000", "48000", "108000", "168000", "228000", "288000", "348000", "408000", "468000" };
    // x = round (w i / 8): w 400 gives steps of 50; w 199 gives 24.875 i rounded half away.
    const int x400[] { 0, 50, 100, 150, 200, 250, 300, 350, 400 };
    const int x199[] { 0, 25, 50, 75, 100, 124, 149, 174, 199 };

    for (const bool inSamples : { false, true })
    {
        s.showRulerInSamples = inSamples;
        const auto wide = waveform_renderer::rulerMarks (s, 400);
        const auto narrow = waveform_renderer::rulerMarks (s, 199);

        for (size_t i = 0; i < 9; ++i)
        {
            const juce::String expected (inSamples ? sampleTexts[i] : timeTexts[i]);
            EXPECT_EQ (wide[i].text, expected) << i;
            EXPECT_EQ (narrow[i].text, expected) << i;
            EXPECT_EQ (wide[i].x, x400[i]) << i;
            EXPECT_EQ (narrow[i].x, x199[i]) << i;
        }
    }

    // No frames: ticks without labels.
    s.totalFrames = 0;
    EXPECT_TRUE (waveform_renderer::rulerMarks (s, 400)[3].text.isEmpty());
}

TEST (WaveformPainterScale, AutoZoomOfTheFadedVisiblePeak)
{
    std::vector<float> mono (1000, 0.0f);
    mono[500] = 0.25f;
    mono[10] = -0.5f; // inside a 100-frame fade-in from 0: gain 0.1, so 0.05
    PaintState s;
    s.monoSamples = &mono;
    s.totalFrames = 1000;
    s.visibleStart = 0;
    s.visibleEnd = 999;
    s.clipPoints = { 0, 999, -1, -1, 0, 100, 0 };

    EXPECT_EQ (waveform_renderer::getVisibleAmplitudeScale (s, mono), 1.0f); // auto-zoom off
    s.autoZoomAmplitude = true;
    EXPECT_FLOAT_EQ (waveform_renderer::getVisibleAmplitudeScale (s, mono), 4.0f);
    s.visibleEnd = 400; // only the faded -0.5: peak 0.05
    EXPECT_FLOAT_EQ (waveform_renderer::getVisibleAmplitudeScale (s, mono), 20.0f);
    s.visibleStart = 600;
    s.visibleEnd = 999; // silence
    EXPECT_EQ (waveform_renderer::getVisibleAmplitudeScale (s, mono), 1.0f);
}

TEST (WaveformPainterSummary, BlockExtremesMatchTheSamples)
{
    const unsigned seed = 20261212;
    std::cout << "seed " << seed << std::endl;
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<float> x (300000);
    for (auto& v : x)
        v = value (random);

    const WaveformPainterPeakSummary summary (x);
    EXPECT_TRUE (summary.describes (x));
    std::vector<float> copy = x;
    EXPECT_FALSE (summary.describes (copy));

    std::uniform_int_distribution<int64_t> index (0, (int64_t) x.size() - 1);
    for (int trial = 0; trial < 2000; ++trial)
    {
        int64_t lo = index (random), hi = index (random);
        if (trial % 3 == 0)
            hi = std::min<int64_t> (lo + trial % 700, (int64_t) x.size() - 1);
        if (hi < lo)
            std::swap (lo, hi);
        const auto [mn, mx] = summary.minMax (x, lo, hi);
        const auto range = std::minmax_element (x.begin() + lo, x.begin() + hi + 1);
        ASSERT_EQ (mn, *range.first) << lo << ".." << hi;
        ASSERT_EQ (mx, *range.second) << lo << ".." << hi;
    }
}

// A stereo sample: a decaying tone plus noise, with a loop, crossfade and fades.
void loadFixture (WaveformComponent& view, int64_t frames, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<float> noise (0.0f, 0.02f);
    std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) frames));
    for (int64_t i = 0; i < frames; ++i)
    {
        const float envelope = 0.9f * std::exp (-2.0f * (float) i / (float) frames);
        const float phase = 2.0f * juce::MathConstants<float>::pi * 220.0f * (float) i / 48000.0f;
        channels[0][(size_t) i] = envelope * std::sin (phase) + noise (random);
        channels[1][(size_t) i] = 0.7f * envelope * std::sin (phase * 1.5f + 0.3f) + noise (random);
    }
    view.loadFromChannelSamples (channels, 48000, -1);
    const int64_t last = frames - 1;
    view.setClipPoints ({ frames / 50, last - frames / 40, frames / 2, frames * 3 / 4, frames / 10, frames / 20, frames / 8 });
    view.setOption (&WaveformComponent::crossfadeCurve, 3);
    view.setOption (&WaveformComponent::hiCutStartHz, 3000);
}

juce::Image renderView (const WaveformComponent& view, bool withSummaries, FlagBounds& flags)
{
    auto state = view.makePaintState();
    if (! withSummaries)
        state.peakSummaries = nullptr;
    return render (state, view.getWidth(), view.getHeight(), flags);
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;
    return count;
}

TEST (WaveformPainterSummary, SummaryDrawsExactlyWhatThePlainWalkDraws)
{
    const unsigned seed = 4242;
    std::cout << "seed " << seed << std::endl;
    WaveformComponent view;
    view.setSize (700, 200);
    const int64_t frames = 1 << 20;
    loadFixture (view, frames, seed);

    struct Zoom
    {
        int64_t start, end;
    };
    const std::vector<Zoom> zooms { { 0, frames - 1 }, { 1000, 700000 }, { 4097, 40000 }, { 523000, 530000 }, { frames - 5000, frames + 3000 }, { 600000, 601200 } };

    // The fixture's short fades, then long overlapping ones that cover most columns.
    const auto shortFades = view.clipPoints;
    const WaveformClipPoints longFades { 1000, frames - 2000, frames / 2, frames * 3 / 4, 5000, frames / 2, frames - 10000 };

    for (const auto& clip : { shortFades, longFades })
        for (const bool autoZoom : { false, true })
        {
            for (const int mode : { 1, 2 }) // stereo lanes; one left lane
            {
                view.setClipPoints (clip);
                view.channelMode = mode;
                view.updateProcessedChannels();
                view.autoZoomAmplitude = autoZoom;

                for (const auto& z : zooms)
                {
                    SCOPED_TRACE (testing::Message() << "zoom " << z.start << ".." << z.end << " auto " << autoZoom << " mode " << mode
                                                     << " fade-in " << clip.fadeInLength);
                    view.setVisibleRange (z.start, z.end);
                    FlagBounds a, b;
                    const auto fast = renderView (view, true, a);
                    const auto plain = renderView (view, false, b);
                    EXPECT_EQ (differingPixels (fast, plain), 0);
                }
            }
        }
}

// Columns thousands of frames wide inside fades that span most of the sample, where the
// summary settles a column's rows from block extremes and walks only the doubtful parts:
// every pixel as the plain frame-by-frame walk draws it, with and without auto-zoom.
TEST (WaveformPainterSummary, LongFadesUnderWideColumnsDrawWhatThePlainWalkDraws)
{
    const unsigned seed = 5151;
    std::cout << "seed " << seed << std::endl;
    WaveformComponent view;
    view.setSize (302, 160);
    const int64_t frames = 1 << 22;
    loadFixture (view, frames, seed);

    struct Case
    {
        WaveformClipPoints clip;
        int64_t start, end;
    };
    const Case cases[] {
        // A fade-out over the whole sample, at the whole view and at a quarter of it.
        { { 0, frames - 1, -1, -1, 0, 0, frames - 1 }, 0, frames - 1 },
        { { 0, frames - 1, -1, -1, 0, 0, frames - 1 }, frames / 3, frames / 3 + frames / 4 },
        // Overlapping fades, each most of the sample, with the loop and crossfade drawn over them.
        { { 100, frames - 100, frames / 2, frames * 3 / 4, 20000, frames * 2 / 3, frames * 3 / 4 }, 0, frames - 1 },
        // A fade short against a column: the gain changes by whole rows inside one column.
        { { 5000, frames - 5000, -1, -1, 0, 30000, 20000 }, 0, frames - 1 },
    };

    for (const auto& c : cases)
        for (const bool autoZoom : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "view " << c.start << ".." << c.end << " fade-in " << c.clip.fadeInLength
                                             << " fade-out " << c.clip.fadeOutLength << " auto " << autoZoom);
            view.setClipPoints (c.clip);
            view.autoZoomAmplitude = autoZoom;
            view.setVisibleRange (c.start, c.end);
            FlagBounds a, b;
            EXPECT_EQ (differingPixels (renderView (view, true, a), renderView (view, false, b)), 0);
        }
}

// A view 102 x 202: inner width 100, laneTop 25, laneHeight 176, centre 113, half 86,
// so a sample of 0.5 lies at y = 113 - 43 = 70 and its stem covers rows 70..112.
struct SmallView
{
    std::vector<float> mono = std::vector<float> (1001, 0.5f);
    PaintState s;

    SmallView()
    {
        s.monoSamples = &mono;
        s.totalFrames = 1001;
        s.clipPoints = { 0, 1000, -1, -1, 0, 0, 0 };
        s.showHandleFlags = false;
    }

    juce::Image draw()
    {
        FlagBounds flags;
        return render (s, 102, 202, flags);
    }
};

const juce::Colour traceBlue { 0xff5688c6u };

TEST (WaveformPainterTrace, FrameAccurateUpToOneFramePerColumn)
{
    SmallView v;

    // 100 frames in 100 columns: frame j's stem is pixel column 1 + j.
    v.s.visibleStart = 0;
    v.s.visibleEnd = 99;
    auto image = v.draw();
    EXPECT_EQ (image.getPixelAt (51, 90), traceBlue);
    EXPECT_EQ (image.getPixelAt (1, 90), traceBlue);

    // 101 frames: columns, whose extremes of a constant signal are one row, so no line.
    v.s.visibleEnd = 100;
    image = v.draw();
    EXPECT_NE (image.getPixelAt (51, 90), traceBlue);

    // One frame: drawn at the middle column (100 - 1) / 2 = 49, pixel 50.
    v.s.visibleStart = v.s.visibleEnd = 10;
    image = v.draw();
    EXPECT_EQ (image.getPixelAt (50, 90), traceBlue);
    EXPECT_NE (image.getPixelAt (49, 90), traceBlue);
    EXPECT_NE (image.getPixelAt (51, 90), traceBlue);
}

TEST (WaveformPainterTrace, ColumnsShowTheExtremesOfTheirFrames)
{
    SmallView v;
    std::fill (v.mono.begin(), v.mono.end(), 0.0f);
    // Column k covers frames round (k / 99 * 1000) .. round ((k + 1) / 99 * 1000):
    // column 49 is 495 .. 505 (494.9 and 505.05 rounded), drawn at pixel 50.
    v.mono[500] = 1.0f;
    v.mono[501] = -1.0f;
    v.s.visibleStart = 0;
    v.s.visibleEnd = 1000;
    const auto image = v.draw();
    // From y (1) = 113 - 86 = 27 to y (-1) = 199.
    EXPECT_EQ (image.getPixelAt (50, 30), traceBlue);
    EXPECT_EQ (image.getPixelAt (50, 190), traceBlue);
    EXPECT_NE (image.getPixelAt (51, 190), traceBlue);
    EXPECT_NE (image.getPixelAt (49, 190), traceBlue);
}

TEST (WaveformPainterOverlays, WhatIsNotDrawnLeavesTheImageAlone)
{
    SmallView v;
    v.s.visibleStart = 0;
    v.s.visibleEnd = 1000;
    v.s.clipPoints = { 0, 1000, 200, 800, 300, 0, 0 };
    const auto reference = v.draw();

    // A selection with equal ends or a negative end is not drawn; a real one is.
    for (const auto& [a, b, drawn] : { std::tuple { 5, 5, false }, { -1, 50, false }, { 50, -1, false }, { 10, 50, true } })
    {
        v.s.timeSelectionStart = a;
        v.s.timeSelectionEnd = b;
        EXPECT_EQ (differingPixels (v.draw(), reference) > 0, drawn) << a << " " << b;
    }
    v.s.timeSelectionStart = v.s.timeSelectionEnd = -1;

    // The crossfade low-pass: 20000 Hz and above is off, 19999 draws the sweep.
    v.s.hiCutStartHz = 30000;
    EXPECT_EQ (differingPixels (v.draw(), reference), 0);
    v.s.hiCutStartHz = 19999;
    EXPECT_GT (differingPixels (v.draw(), reference), 0);

    // Markers outside the view are skipped.
    v.s.hiCutStartHz = 20000;
    juce::Array<juce::int64> markers { -5, 2000 };
    v.s.splitMarkers = &markers;
    v.s.transientMarkers = &markers;
    EXPECT_EQ (differingPixels (v.draw(), reference), 0);
    markers.add (400);
    EXPECT_GT (differingPixels (v.draw(), reference), 0);
}

TEST (WaveformPainterScreenshot, LoopedCrossfadedStereoWithFades)
{
    const auto folder = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("waveform");
    ASSERT_TRUE (folder.createDirectory());

    WaveformComponent view;
    view.setSize (1400, 300);
    const int64_t frames = 48000 * 4;
    loadFixture (view, frames, 7);
    view.splitMarkers.add (frames / 3);
    view.setTimeSelection (frames / 5, frames / 4);
    view.setOption (&WaveformComponent::playheadFraction, 0.6);
    view.setOption (&WaveformComponent::showPlayhead, true);

    // Painted through the view, so its hit areas follow the frame.
    auto save = [&] (const juce::String& name)
    {
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            view.paint (g);
        }
        const auto file = folder.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        return image;
    };

    const auto whole = save ("looped-stereo-whole.png");

    // The trace inside the sample range is blue somewhere in the upper lane.
    bool blue = false;
    for (int y = 25; y < 160 && ! blue; ++y)
        blue = whole.getPixelAt (400, y) == juce::Colour (0xff5688c6u);
    EXPECT_TRUE (blue);

    // Zoomed to 60 frames around the loop end: single samples with stems and dots.
    const int64_t loopEnd = view.clipPoints.loopEnd;
    view.setTimeSelection (-1, -1);
    view.setVisibleRange (loopEnd - 30, loopEnd + 29);
    save ("looped-stereo-single-samples.png");
    EXPECT_FALSE (view.interaction.flagBounds.loopEndFlag.isEmpty());

    // The crossfade start, zoomed so the curve and low-pass sweep fill the view.
    view.setVisibleRange (view.clipPoints.loopEnd - view.clipPoints.crossfadeLength - 2000, loopEnd + 2000);
    save ("looped-stereo-crossfade.png");

    // Empty view with its message.
    view.clearLoadedSample();
    view.emptyMessage = "No Sample Selected";
    save ("empty.png");
}
} // namespace
