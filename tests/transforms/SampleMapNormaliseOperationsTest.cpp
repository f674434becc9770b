#include "TestScratchFolder.h"
#include "model/SampleMapRegionList.h"
#include "model/SampleMapFileOperations.h"
#include "transforms/SampleMapLevelingOperations.h"
#include "transforms/SampleMapNormaliseOperations.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <vector>

// Normalise and leveling jobs on regions in memory (gains worked out by hand from the
// peaks and levels the fixtures are built with), and on files: the gains a job sets
// are written into sample files by the save path and measured there by libsndfile.
namespace
{
namespace norm = sample_map_normalize_operations;
namespace level = sample_map_process_operations;

// A region of `frames` frames: the left channel holds `left` at every frame (sign
// alternating), the right channel `right`.
SampleMapRegion constantRegion (const juce::String& name, float left, float right, int frames = 1000)
{
    SampleMapRegion r;
    r.name = name;
    r.filePath = "/Samples/" + name + ".wav";
    r.sampleRate = 44100;
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign (2, std::vector<float> ((size_t) frames));
    for (int i = 0; i < frames; ++i)
    {
        const float sign = (i % 2 == 0) ? 1.0f : -1.0f;
        data->channels[0][(size_t) i] = left * sign;
        data->channels[1][(size_t) i] = right * sign;
    }
    r.sampleData = data;
    return r;
}

SampleMapRegion unloadable (const juce::String& name)
{
    SampleMapRegion r;
    r.name = name;
    r.filePath = "/nowhere/" + name + ".wav";
    return r;
}

juce::Array<int> all (int count)
{
    juce::Array<int> indices;
    for (int i = 0; i < count; ++i)
        indices.add (i);
    return indices;
}

// 20 log10 of the ratio, by hand.
constexpr float sixDb = 6.0206f; // 20 log10 2
constexpr float twelveDb = 12.0412f;

// libsndfile's reading of a file: peak and RMS over all channels.
struct Measured
{
    bool read = false;
    double peak = 0.0, rms = 0.0;
};

Measured measureWithLibsndfile (const juce::File& file)
{
    Measured m;
    SF_INFO info {};
    SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (sf == nullptr)
        return m;
    std::vector<double> samples ((size_t) (info.frames * info.channels));
    sf_readf_double (sf, samples.data(), info.frames);
    sf_close (sf);
    double sum = 0.0;
    for (const auto s : samples)
    {
        m.peak = std::max (m.peak, std::abs (s));
        sum += s * s;
    }
    m.rms = samples.empty() ? 0.0 : std::sqrt (sum / (double) samples.size());
    m.read = true;
    return m;
}

// A stereo 32-bit float WAV written by libsndfile: a sine of `amplitude` at 441 Hz.
bool writeSine (const juce::File& file, double amplitude, int frames = 44100)
{
    SF_INFO info {};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (sf == nullptr)
        return false;
    std::vector<float> samples ((size_t) frames * 2);
    for (int i = 0; i < frames; ++i)
        samples[(size_t) i * 2] = samples[(size_t) i * 2 + 1] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / 44100.0));
    sf_writef_float (sf, samples.data(), frames);
    sf_close (sf);
    return true;
}
} // namespace

TEST (NormaliseOperations, GainsFollowThePeaksInEachMode)
{
    struct Case
    {
        const char* name;
        int mode, target;
        std::vector<float> peaks;
        std::vector<float> gains;
    };
    const Case cases[] = {
        { "individual, -0.1 dBFS, peak 0.5", 2, -1, { 0.5f }, { -0.1f + sixDb } },
        { "by group, -1 dBFS: the loudest sets one gain", 3, -10, { 0.5f, 0.25f }, { -1.0f + sixDb, -1.0f + sixDb } },
        { "individual, -1 dBFS", 2, -10, { 0.5f, 0.25f }, { -1.0f + sixDb, -1.0f + twelveDb } },
        { "a silent region gets 0 and leaves the others", 2, -10, { 0.0f, 0.5f }, { 0.0f, -1.0f + sixDb } },
        { "by group ignores a silent region", 3, -10, { 0.0f, 0.25f }, { -1.0f + twelveDb, -1.0f + twelveDb } },
        { "-100 dB is brought up by 96 dB at most", 2, 0, { 1.0e-5f }, { 96.0f } },
        { "at 1e-6 the region counts as silent", 2, 0, { 1.0e-6f }, { 0.0f } },
    };

    for (const auto& c : cases)
    {
        SampleMapRegionList regions;
        for (size_t i = 0; i < c.peaks.size(); ++i)
            regions.add (constantRegion ("r" + juce::String ((int) i), c.peaks[i], c.peaks[i] * 0.5f));

        const auto result = norm::runNormalizeJob (regions, all (regions.size()), c.mode, c.target, {});
        ASSERT_TRUE (result.success) << c.name;
        for (size_t i = 0; i < c.gains.size(); ++i)
        {
            const auto& r = result.regions.getReference ((int) i);
            EXPECT_NEAR (r.normalizeGainDb, c.gains[i], 0.001f) << c.name << " region " << i;
            EXPECT_EQ (r.normalizeModeId, c.mode) << c.name;
            EXPECT_EQ (r.normalizeTargetTenthDbfs, c.target) << c.name;
        }
    }
}

TEST (NormaliseOperations, OnlyThePlayedChannelsInsideTheActiveRangeCount)
{
    // Left 0.25 throughout, right 0.5; a 0.9 burst at frames 0..9 and 990..999.
    auto region = constantRegion ("range", 0.25f, 0.5f);
    for (int i : { 0, 5, 9, 990, 999 })
        region.sampleData->channels[0][(size_t) i] = 0.9f;

    struct Case
    {
        const char* name;
        int channelMode;
        std::optional<WaveformClipPoints> source, edited;
        float peak;
    };
    const Case cases[] = {
        { "stereo, the whole sample", 1, std::nullopt, std::nullopt, 0.9f },
        { "stereo, inside the imported range", 1, WaveformClipPoints { 10, 989 }, std::nullopt, 0.5f },
        { "the edited range wins", 1, WaveformClipPoints { 10, 989 }, WaveformClipPoints { 0, 500 }, 0.9f },
        { "left only", 2, WaveformClipPoints { 10, 989 }, std::nullopt, 0.25f },
        { "right only", 3, std::nullopt, std::nullopt, 0.5f },
        { "mono mix", 4, WaveformClipPoints { 10, 989 }, std::nullopt, 0.375f },
        { "a range beyond the end is clamped", 1, WaveformClipPoints { 995, 5000 }, std::nullopt, 0.9f },
    };
    for (const auto& c : cases)
    {
        auto r = region;
        r.channelModeId = c.channelMode;
        r.sourceClipPoints = c.source;
        r.clipPointsOverride = c.edited;
        EXPECT_FLOAT_EQ (norm::measurePeak (r), c.peak) << c.name;
    }
}

TEST (NormaliseOperations, FailuresAndSwitchingOff)
{
    // Switching off reads no audio: regions that can't be loaded are fine.
    auto plain = unloadable ("gone");
    plain.normalizeModeId = 2;
    plain.normalizeGainDb = 7.0f;
    auto off = norm::runNormalizeJob ({ plain }, { 0 }, 1, -30, {});
    ASSERT_TRUE (off.success);
    EXPECT_EQ (off.regions[0].normalizeModeId, 1);
    EXPECT_EQ (off.regions[0].normalizeGainDb, 0.0f);
    EXPECT_EQ (off.regions[0].normalizeTargetTenthDbfs, -30);

    // A region that can't be loaded stops the job, named by its name or its file.
    auto nameless = unloadable ("");
    nameless.filePath = "/nowhere/Kick 01.wav";
    for (const auto& [second, message] : { std::pair { unloadable ("Snare"), "Couldn't load sample data for Snare." },
                                           std::pair { nameless, "Couldn't load sample data for Kick 01.wav." } })
    {
        const auto result = norm::runNormalizeJob ({ constantRegion ("a", 0.5f, 0.5f), second }, { 0, 1 }, 2, -1, {});
        EXPECT_FALSE (result.success);
        EXPECT_FALSE (result.cancelled);
        EXPECT_EQ (result.error, message);
    }

    const auto none = norm::runNormalizeJob ({ constantRegion ("a", 0.5f, 0.5f) }, { 3, -1 }, 2, -1, {});
    EXPECT_FALSE (none.success);
    EXPECT_EQ (none.error, "No valid regions are selected.");

    // Cancelling at any report ends the job cancelled.
    SampleMapRegionList many;
    for (int i = 0; i < 20; ++i)
        many.add (constantRegion ("m" + juce::String (i), 0.1f * (float) (i % 5 + 1), 0.1f));
    for (int stopAt : { 0, 1, 10, 25, 39 })
    {
        int reports = 0;
        double lastFraction = -1.0;
        bool ordered = true;
        const auto result = norm::runNormalizeJob (many, all (20), 3, -1,
                                                   [&] (double fraction)
                                                   {
                                                       ordered = ordered && fraction >= lastFraction && fraction <= 1.0;
                                                       lastFraction = fraction;
                                                       return reports++ < stopAt;
                                                   });
        EXPECT_TRUE (result.cancelled) << stopAt;
        EXPECT_FALSE (result.success) << stopAt;
        EXPECT_TRUE (ordered) << stopAt;
    }
}

TEST (LevelingOperations, GainsBringEveryRegionDownToTheQuietest)
{
    struct Case
    {
        const char* name;
        std::vector<float> levels;   // constant amplitude = RMS
        std::vector<float> previous; // processGainDb before
        std::vector<float> gains;
    };
    const Case cases[] = {
        { "-20 dB and -26 dB", { 0.1f, 0.05f }, { 0.0f, 0.0f }, { -sixDb, 0.0f } },
        { "70 dB louder stops at -60 dB", { 1.0f, 0.000316228f }, { 0.0f, 0.0f }, { -60.0f, 0.0f } },
        { "a previous gain is the starting point", { 0.1f, 0.05f }, { -3.0f, 0.0f }, { -3.0f - sixDb, 0.0f } },
        { "the result never rises above 0 dB", { 0.1f, 0.05f }, { 0.0f, -2.0f }, { -sixDb, -2.0f } },
    };
    for (const auto& c : cases)
    {
        SampleMapRegionList regions;
        for (size_t i = 0; i < c.levels.size(); ++i)
        {
            auto r = constantRegion ("r" + juce::String ((int) i), c.levels[i], c.levels[i]);
            r.processGainDb = c.previous[i];
            regions.add (r);
        }
        const auto result = level::runLevelingJob (regions, all (regions.size()), 0.0, 100.0, {});
        ASSERT_TRUE (result.success) << c.name;
        for (size_t i = 0; i < c.gains.size(); ++i)
            EXPECT_NEAR (result.regions[(int) i].processGainDb, c.gains[i], 0.001f) << c.name << " region " << i;
    }
}

TEST (LevelingOperations, TheScanWindowAndItsFailures)
{
    struct Case
    {
        const char* name;
        int64_t start, end;
        double startPercent, endPercent;
        int64_t scanStart, scanEnd;
    };
    const Case cases[] = {
        { "the whole range", 100, 1099, 0.0, 100.0, 100, 1100 },
        { "start 50, end 51 on 1000 frames", 100, 1099, 50.0, 51.0, 599, 610 },
        { "100 frames, 99 to 100", 0, 99, 99.0, 100.0, 98, 100 },
        { "a one-frame range", 40, 40, 0.0, 1.0, 40, 41 },
    };
    for (const auto& c : cases)
    {
        const auto w = level::scanWindow (c.start, c.end, c.startPercent, c.endPercent);
        EXPECT_EQ (w.start, c.scanStart) << c.name;
        EXPECT_EQ (w.end, c.scanEnd) << c.name;
    }

    const auto clamped = level::clampScanPercent (50.0, 50.0);
    EXPECT_EQ (clamped.start, 50.0);
    EXPECT_EQ (clamped.end, 51.0);
    EXPECT_EQ (level::clampScanPercent (120.0, 130.0).start, 99.0);
    EXPECT_EQ (level::clampScanPercent (-5.0, 120.0).end, 100.0);

    // The window decides what is measured: loud only in its second half.
    auto halves = constantRegion ("halves", 0.01f, 0.01f);
    for (size_t i = 500; i < 1000; ++i)
        halves.sampleData->channels[0][i] = halves.sampleData->channels[1][i] = 0.5f;
    int64_t taken = 0;
    EXPECT_NEAR (level::measureRms (halves, { 0.0, 50.0 }, taken), 0.01, 1e-6);
    EXPECT_EQ (taken, 1000);
    // From 50 %: frames 499..999, the first of them still quiet.
    EXPECT_NEAR (level::measureRms (halves, { 50.0, 100.0 }, taken), std::sqrt ((500 * 0.25 + 0.0001) / 501), 1e-6);
    EXPECT_EQ (taken, 1002);

    // One silent region stops the whole run, and so does one that can't be loaded.
    for (const auto& [second, message] :
         { std::pair { constantRegion ("Quiet Pad", 0.0f, 0.0f), "Selected scan range is silent for Quiet Pad." },
           std::pair { unloadable ("Lost"), "Couldn't load sample data for Lost." } })
    {
        const auto result = level::runLevelingJob ({ constantRegion ("a", 0.5f, 0.5f), second }, { 0, 1 }, 0.0, 100.0, {});
        EXPECT_FALSE (result.success);
        EXPECT_EQ (result.error, message);
        EXPECT_EQ (result.regions[0].processGainDb, 0.0f);
    }
}

TEST (NormaliseOperations, WrittenFilesReachTheTargetAsLibsndfileMeasuresThem)
{
    const auto folder = test_scratch::freshFolder ("levels");
    const double amplitudes[] = { 0.5, 0.125, 0.03 };
    SampleMapRegionList regions;
    for (int i = 0; i < 3; ++i)
    {
        const auto file = folder.getChildFile ("tone" + juce::String (i) + ".wav");
        ASSERT_TRUE (writeSine (file, amplitudes[i]));
        SampleMapRegion r; // no audio: the job loads it
        r.name = "tone" + juce::String (i);
        r.filePath = file.getFullPathName();
        r.layerId = 1;
        regions.add (r);
    }

    const auto saveAndMeasure = [&folder] (const SampleMapRegion& region, const juce::String& name)
    {
        const auto out = folder.getChildFile (name + ".wav");
        juce::String error;
        EXPECT_TRUE (sample_map_file_operations::saveRegionToFile (region, out, error)) << error;
        return measureWithLibsndfile (out);
    };

    // Individual at -3.0 dBFS: every written file peaks at -3.0 dBFS.
    const auto individual = norm::runNormalizeJob (regions, all (3), 2, -30, {});
    ASSERT_TRUE (individual.success) << individual.error;
    for (int i = 0; i < 3; ++i)
    {
        const auto m = saveAndMeasure (individual.regions[i], "individual" + juce::String (i));
        ASSERT_TRUE (m.read);
        EXPECT_NEAR (20.0 * std::log10 (m.peak), -3.0, 0.02) << i;
    }

    // By group: the loudest reaches -3.0 dBFS and the others keep their distance to it.
    const auto group = norm::runNormalizeJob (regions, all (3), 3, -30, {});
    ASSERT_TRUE (group.success);
    for (int i = 0; i < 3; ++i)
    {
        const auto m = saveAndMeasure (group.regions[i], "group" + juce::String (i));
        EXPECT_NEAR (20.0 * std::log10 (m.peak), -3.0 + 20.0 * std::log10 (amplitudes[i] / amplitudes[0]), 0.02) << i;
    }

    // Leveling: every written file ends with the RMS of the quietest source (a sine's
    // RMS is its amplitude / sqrt 2).
    const auto leveled = level::runLevelingJob (regions, all (3), 0.0, 100.0, {});
    ASSERT_TRUE (leveled.success) << leveled.error;
    for (int i = 0; i < 3; ++i)
    {
        const auto m = saveAndMeasure (leveled.regions[i], "leveled" + juce::String (i));
        EXPECT_NEAR (20.0 * std::log10 (m.rms), 20.0 * std::log10 (0.03 / std::sqrt (2.0)), 0.05) << i;
    }
}
