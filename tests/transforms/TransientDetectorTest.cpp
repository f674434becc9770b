#include "TestScratchFolder.h"
#include "transforms/TransientDetector.h"
#include "transforms/TransientDetectorMaterial.h"

#include <gtest/gtest.h>

#include <iostream>

// The threshold-gate detector on hand-built hits (where every onset frame is known by
// construction) and on real material: a drum loop and phrases of separate notes that
// FluidSynth renders from a MIDI file, clean and with noise.
namespace
{
namespace ops = sample_map_transient_operations;
constexpr int rate = 44100;

// Silence with a hit at each start: `loud` for `length` frames, then silence. The
// right channel alone sounds when `rightOnly`.
SampleMapSampleDataPtr hits (int frames, const std::vector<int>& starts, float loud = 0.5f, int length = 4410,
                             bool rightOnly = false)
{
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign (2, std::vector<float> ((size_t) frames, 0.0f));
    for (const auto start : starts)
        for (int i = start; i < std::min (frames, start + length); ++i)
            data->channels[rightOnly ? 1 : 0][(size_t) i] = (i % 2 == 0) ? loud : -loud;
    return data;
}

juce::Array<int64_t> detect (const SampleMapSampleDataPtr& data, double thresholdDb = -24.0, double gateMs = 350.0,
                             int64_t start = 0, int64_t end = -1)
{
    if (end < 0)
        end = data->getNumFrames() - 1;
    return ops::detectThresholdGate (data.get(), rate, start, end, thresholdDb, gateMs);
}

juce::Array<int64_t> frames (std::initializer_list<int64_t> list)
{
    return juce::Array<int64_t> (list);
}
} // namespace

TEST (TransientDetector, ThresholdGateOnHandBuiltHits)
{
    // Hits every 500 ms (22050 frames) whose 100 ms bodies fall silent long before the next.
    const std::vector<int> loop { 0, 22050, 44100, 66150, 88200 };
    const auto drumLoop = hits (110250, loop);

    struct Case
    {
        const char* name;
        SampleMapSampleDataPtr data;
        double thresholdDb, gateMs;
        juce::Array<int64_t> markers;
    };
    const Case cases[] = {
        { "one marker a hit; none on the first frame", drumLoop, -24.0, 350.0, frames ({ 22050, 44100, 66150, 88200 }) },
        { "a gate of 600 ms drops every second hit", drumLoop, -24.0, 600.0, frames ({ 22050, 66150 }) },
        { "10 ms of silence re-arms the gate", hits (44100, { 1000, 1000 + 441 + 441 }, 0.5f, 441), -24.0, 10.0,
          frames ({ 1000, 1882 }) },
        // 300 frames of silence would re-arm a 5 ms gate (220 frames), not a 10 ms one.
        { "a gate of 5 ms is taken as 10 ms", hits (44100, { 1000, 1310 }, 0.5f, 10), -24.0, 5.0, frames ({ 1000 }) },
        { "after only 5 ms of silence the gate has not re-armed", hits (44100, { 1000, 1000 + 441 + 220 }, 0.5f, 441),
          -24.0, 10.0, frames ({ 1000 }) },
        { "an onset in the right channel alone counts", hits (44100, { 5000, 30000 }, 0.5f, 441, true), -24.0, 350.0,
          frames ({ 5000, 30000 }) },
        { "silence throughout", hits (44100, {}), -24.0, 350.0, {} },
        { "below the threshold", hits (44100, { 5000 }, 0.05f), -24.0, 350.0, {} },
        { "a threshold above 0 dBFS is taken as 0 dBFS", hits (44100, { 5000 }, 1.0f), 3.0, 350.0, frames ({ 5000 }) },
        { "a signal that never falls quiet never arms", hits (44100, { 0 }, 0.5f, 44100), -24.0, 10.0, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (detect (c.data, c.thresholdDb, c.gateMs), c.markers) << c.name;

    // A signal between half the threshold and the threshold keeps the gate from arming.
    auto murky = hits (44100, { 10000 });
    for (int i = 0; i < 10000; ++i)
        murky->channels[0][(size_t) i] = 0.05f; // -26 dBFS: above half of -24 dBFS, below it
    EXPECT_TRUE (detect (murky).isEmpty());

    // Only the given range is scanned, and a range of 8 frames or fewer finds nothing.
    EXPECT_EQ (detect (drumLoop, -24.0, 350.0, 30000, 70000), frames ({ 44100, 66150 }));
    EXPECT_TRUE (detect (drumLoop, -24.0, 350.0, 22045, 22052).isEmpty());
    EXPECT_TRUE (ops::detectThresholdGate (nullptr, rate, 0, 100, -24.0, 350.0).isEmpty());
}

TEST (TransientDetector, ClipRangeSelectionAndMerging)
{
    SampleMapRegion region;
    region.sampleData = hits (1000, {});
    EXPECT_EQ (ops::clipRange (region).end, 999);
    region.sourceClipPoints = WaveformClipPoints { 100, 800 };
    EXPECT_EQ (ops::clipRange (region).start, 100);
    region.clipPointsOverride = WaveformClipPoints { 200, 700 };
    EXPECT_EQ (ops::clipRange (region).start, 200);
    EXPECT_EQ (ops::clipRange (region).end, 700);
    EXPECT_EQ (ops::clipRange (SampleMapRegion {}).end, 0);

    struct Case
    {
        int64_t from, to;
        int64_t start, end;
    };
    const Case selections[] = {
        { -1, 500, 200, 700 },  // no selection
        { 400, 400, 200, 700 }, // empty selection
        { 500, 300, 300, 500 }, // either order
        { 50, 900, 200, 700 },  // clamped into the range
        { 750, 900, 700, 700 },
    };
    for (const auto& c : selections)
    {
        const auto narrowed = ops::narrowToSelection ({ 200, 700 }, c.from, c.to);
        EXPECT_EQ (narrowed.start, c.start) << c.from << ".." << c.to;
        EXPECT_EQ (narrowed.end, c.end) << c.from << ".." << c.to;
    }

    EXPECT_EQ (ops::mergeMarkers (frames ({ 100, 900 }), frames ({ 500, 100, 50 })), frames ({ 50, 100, 500, 900 }));
    EXPECT_EQ (ops::mergeMarkers ({}, {}), frames ({}));
}

TEST (TransientDetector, FindsTheNoteOnsOfRenderedMaterial)
{
    if (! juce::File (transient_material::bankPath()).existsAsFile())
        GTEST_SKIP() << "FluidR3_GM.sf2 is not installed";

    const auto folder = test_scratch::freshFolder ("material");
    // The figures each case must reach: every note-on within 10 ms of a marker counts
    // as found, every other marker as extra. A threshold gate marks where the level
    // first reaches the threshold, so slow attacks land late and a tail that does not
    // fall to half the threshold before the next hit hides it: at the default -24 dBFS
    // the snare and crash tails of the loop hide 14 of its hits, at -18 dBFS 3 remain.
    struct Case
    {
        transient_material::Phrase phrase;
        double noiseDbfs, thresholdDb, gateMs;
        int minimumFound, maximumExtra;
    };
    const Case cases[] = {
        { transient_material::drumLoop(), -300.0, -24.0, 350.0, 18, 0 },
        { transient_material::drumLoop(), -300.0, -18.0, 350.0, 29, 1 },
        { transient_material::drumLoop(), -50.0, -18.0, 350.0, 29, 1 },
        { transient_material::separateNotes (0), -300.0, -24.0, 350.0, 16, 0 },
        { transient_material::separateNotes (0), -50.0, -24.0, 350.0, 16, 0 },
    };
    for (const auto& c : cases)
    {
        const auto name = c.phrase.name + (c.noiseDbfs > -200.0 ? " with noise" : "");
        const auto data = transient_material::render (c.phrase, folder.getChildFile (name.replace (" ", "-") + ".mid"), c.noiseDbfs);
        ASSERT_NE (data, nullptr) << name;
        const auto markers = ops::detectThresholdGate (data.get(), transient_material::sampleRate, 0, data->getNumFrames() - 1,
                                                       c.thresholdDb, c.gateMs);
        const auto s = transient_material::score (transient_material::onsetFrames (c.phrase), markers);
        std::cout << name << " at " << c.thresholdDb << " dBFS: " << s.expected << " onsets, " << s.found << " found, " << s.missed << " missed, " << s.extra
                  << " extra, mean error " << s.meanErrorMs << " ms, worst " << s.worstErrorMs << " ms" << std::endl;
        EXPECT_GE (s.found, c.minimumFound) << name << " at " << c.thresholdDb << " dBFS";
        EXPECT_LE (s.extra, c.maximumExtra) << name << " at " << c.thresholdDb << " dBFS";
    }
}
