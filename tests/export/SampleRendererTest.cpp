#include "export/ExportTestSupport.h"

#include "export/CorvaneSampleRenderer.h"
#include "import/CorvaneSf2Structure.h"
#include "model/AtomicFileReplacement.h"
#include "support/FullDiskTestSupport.h"
#include "support/WriterProcesses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

using export_test::readWithSndfile;
using export_test::writeWav;
using Region = CorvaneSampleRenderer::Region;
using Result = CorvaneSampleRenderer::Result;
namespace es = corvane::export_settings;

namespace
{
juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (file.loadFileAsData (block));
    return block;
}

Region regionOf (const juce::File& source)
{
    Region r;
    r.sourceFile = source;
    r.name = source.getFileNameWithoutExtension();
    return r;
}

struct Render
{
    bool ok = false;
    juce::Array<Result> results;
    juce::String error;
    bool cancelled = false;
};

Render render (const juce::Array<Region>& regions, const juce::File& folder, const es::Settings& settings, int parallel = 1,
               std::function<bool (double)> progress = {})
{
    Render r;
    r.ok = CorvaneSampleRenderer::renderToFolder (regions, folder, settings, MiddleCStandard::c4, r.results, std::move (progress), &r.cancelled,
                                                  r.error, parallel);
    return r;
}

//==============================================================================
TEST (SampleRenderer, ALoopRenderedAtAnotherRateIsScaledInResultAndFile)
{
    const auto folder = test_scratch::freshFolder ("rate");
    const auto source = folder.getChildFile ("src").getChildFile ("Tone.wav");
    ASSERT_TRUE (writeWav (source, export_test::rampChannels (1, 3000), 44100));

    auto region = regionOf (source);
    region.hasClipPoints = true;
    region.clipPoints = { 0, 2999, 1000, 1999, 0, 0, 0 };
    es::Settings settings;
    settings.sampleRate = 48000;

    for (int parallel : { 1, 2 })
    {
        SCOPED_TRACE (parallel);
        const auto out = folder.getChildFile ("out" + juce::String (parallel));
        const auto r = render ({ region }, out, settings, parallel);
        ASSERT_TRUE (r.ok) << r.error;
        ASSERT_EQ (r.results.size(), 1);

        // Start 1000 * 48000 / 44100 = 1088.43 -> 1088; the loop's 1000 frames make
        // 1088.43 -> 1088 frames, so it ends at 1088 + 1088 - 1 = 2175.
        const auto& result = r.results.getReference (0);
        EXPECT_EQ (result.loopStart, 1088);
        EXPECT_EQ (result.loopEnd, 2175);
        EXPECT_EQ (result.sampleRate, 48000);
        EXPECT_EQ (result.renderedFile, out.getChildFile ("Tone.wav"));
        EXPECT_EQ (result.name, "Tone");

        const auto view = readWithSndfile (result.renderedFile);
        ASSERT_TRUE (view.opened);
        EXPECT_EQ (view.info.samplerate, 48000);
        EXPECT_EQ (view.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24);
        // 3000 frames at 48000 / 44100 make 3265 frames (give or take the resampler's rounding).
        EXPECT_NEAR ((double) view.info.frames, 3265.0, 1.0);
        ASSERT_TRUE (view.hasInstrument);
        ASSERT_GE (view.instrument.loop_count, 1);
        EXPECT_EQ (view.instrument.loops[0].start, 1088u);
        // libsndfile reports the WAV loop end one past its last frame.
        EXPECT_EQ (view.instrument.loops[0].end, 2176u);
        EXPECT_EQ (view.instrument.basenote, 60);
    }
}

// Twice the rate makes twice the frames: a loop of 5 frames at 22050 Hz plays 10 at
// 44100 Hz, at the same pitch, in the result and in the file alike.
TEST (SampleRenderer, AFiveFrameLoopAt22050HzIsTenFramesAt44100Hz)
{
    const auto folder = test_scratch::freshFolder ("double-rate");
    const auto source = folder.getChildFile ("src").getChildFile ("Short.wav");
    ASSERT_TRUE (writeWav (source, export_test::rampChannels (1, 200), 22050));

    auto region = regionOf (source);
    region.hasClipPoints = true;
    region.clipPoints = { 0, 199, 100, 104, 0, 0, 0 };
    es::Settings settings;
    settings.sampleRate = 44100;

    const auto r = render ({ region }, folder.getChildFile ("out"), settings);
    ASSERT_TRUE (r.ok) << r.error;
    ASSERT_EQ (r.results.size(), 1);
    const auto& result = r.results.getReference (0);
    EXPECT_EQ (result.loopStart, 200);
    EXPECT_EQ (result.loopEnd, 209);

    const auto view = readWithSndfile (result.renderedFile);
    ASSERT_TRUE (view.opened);
    EXPECT_EQ (view.info.samplerate, 44100);
    EXPECT_EQ (view.info.frames, 400);
    ASSERT_TRUE (view.hasInstrument);
    ASSERT_GE (view.instrument.loop_count, 1);
    EXPECT_EQ (view.instrument.loops[0].start, 200u);
    EXPECT_EQ (view.instrument.loops[0].end, 210u) << "libsndfile gives the WAV loop end one past its last frame";
}

// The looped samples of the General MIDI banks Debian ships, each rendered from its own
// rate to 44100 Hz: a loop's pitch follows its length, so each written loop must be
// within 5 cents of the length the rates ask for, unless no whole number of frames
// comes closer (then it must be that closest length). Read back by libsndfile.
TEST (SampleRenderer, LoopsOfGeneralMidiBanksKeepTheirPitchAt44100Hz)
{
    namespace sf2 = corvane::sf2_import::detail;
    const char* const bankPaths[] = { "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2" };
    int banksChecked = 0;

    for (const char* path : bankPaths)
    {
        const juce::File bankFile (path);

        if (! bankFile.existsAsFile())
            continue;

        SCOPED_TRACE (path);
        juce::MemoryMappedFile mapped (bankFile, juce::MemoryMappedFile::readOnly);
        ASSERT_NE (mapped.getData(), nullptr);
        sf2::Bank bank;
        juce::String error;
        ASSERT_TRUE (sf2::parseBank ({ static_cast<const uint8_t*> (mapped.getData()), mapped.getSize() }, bank, error)) << error;

        const auto folder = test_scratch::freshFolder (bankFile.getFileNameWithoutExtension());
        juce::Array<Region> regions;
        std::vector<double> wantedLengths; // in frames at 44100 Hz

        for (const auto& header : bank.samples)
        {
            const bool looped = header.start <= header.loopStart && header.loopStart < header.loopEnd && header.loopEnd <= header.end;

            if (! looped || header.sampleRate == 0 || header.sampleRate == 44100)
                continue;

            const int64_t frames = (int64_t) header.end - header.start;
            const auto source = folder.getChildFile ("src").getChildFile ("s" + juce::String (regions.size()) + ".wav");
            ASSERT_TRUE (writeWav (source, export_test::constantChannels ({ 0.0f }, frames), (int) header.sampleRate, 16));

            auto region = regionOf (source);
            region.hasClipPoints = true;
            region.clipPoints = { 0, frames - 1, (int64_t) header.loopStart - header.start, (int64_t) header.loopEnd - 1 - header.start, 0, 0, 0 };
            regions.add (region);
            wantedLengths.push_back ((double) (header.loopEnd - header.loopStart) * 44100.0 / (double) header.sampleRate);
        }

        es::Settings settings;
        settings.sampleRate = 44100;
        settings.bitDepth = 16;
        const auto r = render (regions, folder.getChildFile ("out"), settings, 0);
        ASSERT_TRUE (r.ok) << r.error;
        ASSERT_EQ (r.results.size(), regions.size());

        const auto cents = [] (double length, double wanted)
        { return std::abs (1200.0 * std::log2 (length / wanted)); };
        int beyondFiveCents = 0;
        double worst = 0.0;

        for (int i = 0; i < regions.size(); ++i)
        {
            const double wanted = wantedLengths[(size_t) i];
            const auto view = readWithSndfile (r.results.getReference (i).renderedFile);
            ASSERT_TRUE (view.opened);
            ASSERT_TRUE (view.hasInstrument && view.instrument.loop_count >= 1) << i;
            const double length = (double) view.instrument.loops[0].end - (double) view.instrument.loops[0].start; // end exclusive

            const double closest = std::min (cents (std::max (1.0, std::floor (wanted)), wanted), cents (std::max (1.0, std::ceil (wanted)), wanted));
            const double off = cents (length, wanted);
            EXPECT_LE (off, std::max (5.0, closest) + 1.0e-9) << "loop " << i << ": " << length << " frames for " << wanted;
            beyondFiveCents += off > 5.0 ? 1 : 0;
            worst = std::max (worst, off);
        }

        std::cout << bankFile.getFileName() << ": " << regions.size() << " loops at another rate, " << beyondFiveCents
                  << " more than 5 cents out (no whole number of frames comes closer), the worst " << worst << " cents\n";
        ++banksChecked;
    }

    if (banksChecked == 0)
        GTEST_SKIP() << "Neither FluidR3_GM.sf2 nor TimGM6mb.sf2 is installed in /usr/share/sounds/sf2.";
}

TEST (SampleRenderer, TheClipDecidesTheRangeAndTheLoop)
{
    const auto folder = test_scratch::freshFolder ("clip");
    const auto source = folder.getChildFile ("src").getChildFile ("Ramp.wav");
    ASSERT_TRUE (writeWav (source, export_test::rampChannels (1, 4000), 44100));

    struct Case
    {
        const char* what;
        bool hasClip;
        WaveformClipPoints clip;
        int64_t frames;    // of the written file
        float firstValue;  // its first frame
        int64_t loopStart; // in the result
        int64_t loopEnd;
    };

    // The ramp holds (j % 1000) / 2000 at frame j.
    const Case cases[] = {
        { "no clip: the whole file, no loop", false, {}, 4000, 0.0f, -1, -1 },
        { "a clip with a loop", true, { 500, 2499, 1000, 1999, 0, 0, 0 }, 2000, 0.25f, 500, 1499 },
        { "an end at the start renders to the end of the file", true, { 600, 600, -1, -1, 0, 0, 0 }, 3400, 0.3f, -1, -1 },
        { "an end before the start renders to the end of the file", true, { 700, 100, -1, -1, 0, 0, 0 }, 3300, 0.35f, -1, -1 },
        { "an end past the file stops at its last frame", true, { 3000, 99999, 3500, 3999, 0, 0, 0 }, 1000, 0.0f, 500, 999 },
        { "a loop after the region's clip start", true, { 0, 3999, 3000, 3500, 0, 0, 0 }, 4000, 0.0f, 3000, 3500 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto region = regionOf (source);
        region.hasClipPoints = c.hasClip;
        region.clipPoints = c.clip;
        const auto out = test_scratch::freshFolder ("clip-out");
        const auto r = render ({ region }, out, {});
        ASSERT_TRUE (r.ok) << r.error;

        const auto view = readWithSndfile (r.results[0].renderedFile);
        ASSERT_TRUE (view.opened);
        EXPECT_EQ (view.info.frames, c.frames);
        EXPECT_NEAR (view.sample (0, 0), c.firstValue, 1.0e-6);
        EXPECT_EQ (r.results[0].loopStart, c.loopStart);
        EXPECT_EQ (r.results[0].loopEnd, c.loopEnd);
    }
}

TEST (SampleRenderer, ARegionWithoutALoopDropsTheLoopStoredInItsFile)
{
    const auto folder = test_scratch::freshFolder ("file-loop");
    const auto first = render ({ [&]
                                 {
                                     const auto source = folder.getChildFile ("src").getChildFile ("Looped.wav");
                                     EXPECT_TRUE (writeWav (source, export_test::rampChannels (1, 3000), 44100));
                                     auto r = regionOf (source);
                                     r.hasClipPoints = true;
                                     r.clipPoints = { 0, 2999, 200, 2800, 0, 0, 0 };
                                     return r;
                                 }() },
                               folder.getChildFile ("looped"), {});
    ASSERT_TRUE (first.ok) << first.error;
    const auto looped = first.results[0].renderedFile; // a file that stores the loop 200..2800

    // Without clip points the file's own loop is kept.
    const auto kept = render ({ regionOf (looped) }, folder.getChildFile ("kept"), {});
    ASSERT_TRUE (kept.ok) << kept.error;
    EXPECT_EQ (kept.results[0].loopStart, 200);
    EXPECT_EQ (kept.results[0].loopEnd, 2800);

    // The region's own clip points say no loop: the file's loop does not come back.
    auto noLoop = regionOf (looped);
    noLoop.hasClipPoints = true;
    noLoop.clipPoints = { 0, 2999, -1, -1, 0, 0, 0 };
    const auto dropped = render ({ noLoop }, folder.getChildFile ("dropped"), {});
    ASSERT_TRUE (dropped.ok) << dropped.error;
    EXPECT_EQ (dropped.results[0].loopStart, -1);
    EXPECT_EQ (dropped.results[0].loopEnd, -1);
    const auto view = readWithSndfile (dropped.results[0].renderedFile);
    EXPECT_TRUE (! view.hasInstrument || view.instrument.loop_count == 0);

    // The region's loop lies after the file's loop end (2800): its start is not held
    // back at 2800.
    auto later = regionOf (looped);
    later.hasClipPoints = true;
    later.clipPoints = { 0, 2999, 2900, 2950, 0, 0, 0 };
    const auto moved = render ({ later }, folder.getChildFile ("later"), {});
    ASSERT_TRUE (moved.ok) << moved.error;
    EXPECT_EQ (moved.results[0].loopStart, 2900);
    EXPECT_EQ (moved.results[0].loopEnd, 2950);
}

TEST (SampleRenderer, ChannelModeAndGainAreBakedIn)
{
    const auto folder = test_scratch::freshFolder ("channels");
    const auto stereo = folder.getChildFile ("src").getChildFile ("Stereo.wav");
    const auto mono = folder.getChildFile ("src").getChildFile ("Mono.wav");
    ASSERT_TRUE (writeWav (stereo, export_test::constantChannels ({ 0.5f, -0.25f }, 1000), 44100));
    ASSERT_TRUE (writeWav (mono, export_test::constantChannels ({ 0.001f }, 1000), 44100));

    struct Case
    {
        const char* what;
        juce::File source;
        int channelMode;
        float normalizeGainDb;
        float gainDb;
        int channels;
        float left;
        float right;
    };

    // The cap is checked on a very quiet source, 84 steps of 2^-23 (exact in 24 bits):
    // 84 / 8388608 * 10^(96/20) = 1.0014e-5 * 63095.73 = 0.6318, where 110 dB would clip.
    const float quiet = 84.0f / 8388608.0f;
    const auto tiny = folder.getChildFile ("src").getChildFile ("Tiny.wav");
    ASSERT_TRUE (writeWav (tiny, export_test::constantChannels ({ quiet }, 1000), 44100, 24));

    const Case cases[] = {
        { "stereo as it is", stereo, 1, 0.0f, 0.0f, 2, 0.5f, -0.25f },
        { "left only", stereo, 2, 0.0f, 0.0f, 1, 0.5f, 0.0f },
        { "right only", stereo, 3, 0.0f, 0.0f, 1, -0.25f, 0.0f },
        { "mean of both", stereo, 4, 0.0f, 0.0f, 1, 0.125f, 0.0f },
        { "a mono source always plays mixed", mono, 2, 0.0f, 0.0f, 1, 0.001f, 0.0f },
        // -6.0206 dB halves: 0.5 -> 0.25, -0.25 -> -0.125 (both gains add).
        { "gains add", stereo, 1, -3.0103f, -3.0103f, 2, 0.25f, -0.125f },
        // 60 + 50 = 110 dB is limited to 96 dB.
        { "gains above 96 dB stop there", tiny, 1, 60.0f, 50.0f, 1, quiet * 63095.734f, 0.0f },
        { "a gain that is not a number is no gain", stereo, 1, std::nanf (""), 0.0f, 2, 0.5f, -0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto region = regionOf (c.source);
        region.channelModeId = c.channelMode;
        region.normalizeGainDb = c.normalizeGainDb;
        region.gainDb = c.gainDb;
        const auto out = test_scratch::freshFolder ("channels-out");
        const auto r = render ({ region }, out, {});
        ASSERT_TRUE (r.ok) << r.error;

        const auto view = readWithSndfile (r.results[0].renderedFile);
        ASSERT_TRUE (view.opened);
        ASSERT_EQ (view.info.channels, c.channels);
        EXPECT_NEAR (view.sample (500, 0), c.left, 2.0e-4);

        if (c.channels == 2)
        {
            EXPECT_NEAR (view.sample (500, 1), c.right, 2.0e-4);
        }
    }
}

TEST (SampleRenderer, FadesAreBakedIn)
{
    const auto folder = test_scratch::freshFolder ("fades");
    const auto source = folder.getChildFile ("src").getChildFile ("Flat.wav");
    ASSERT_TRUE (writeWav (source, export_test::constantChannels ({ 0.5f }, 2000), 44100));

    auto region = regionOf (source);
    region.hasClipPoints = true;
    region.clipPoints = { 0, 1999, -1, -1, 0, 100, 100 };
    const auto r = render ({ region }, folder.getChildFile ("out"), {});
    ASSERT_TRUE (r.ok) << r.error;

    const auto view = readWithSndfile (r.results[0].renderedFile);
    ASSERT_TRUE (view.opened);
    EXPECT_NEAR (view.sample (0, 0), 0.0f, 1.0e-3);    // faded in from silence
    EXPECT_NEAR (view.sample (1000, 0), 0.5f, 1.0e-6); // untouched in the middle
    EXPECT_NEAR (view.sample (1999, 0), 0.0f, 1.0e-2); // faded out
    EXPECT_LT (std::abs (view.sample (50, 0)), 0.5f);
}

TEST (SampleRenderer, FileNamesKeepSourceNamesOrAreGenerated)
{
    const juce::File dir ("/samples");
    const auto piano = dir.getChildFile ("Piano.wav");
    const auto other = dir.getChildFile ("Other.wav");

    juce::Array<Region> regions;

    for (const auto& f : { piano, other, other.getSiblingFile ("Third.wav"), piano, dir.getChildFile ("PIANO.aif"), piano })
        regions.add (regionOf (f));

    // The repeats of Piano.wav play at other gains, so each renders a file of its own.
    regions.getReference (3).gainDb = -3.0f;
    regions.getReference (5).gainDb = -6.0f;

    es::Settings settings;
    // Index 3 (the second Piano) gets k = 3 + 1; index 4 clashes ignoring case and gets
    // k = 5; index 5 gets k = 6.
    EXPECT_EQ (CorvaneSampleRenderer::fileNamesFor (regions, settings, MiddleCStandard::c4),
               juce::StringArray ({ "Piano.wav", "Other.wav", "Third.wav", "Piano 4.wav", "PIANO 5.wav", "Piano 6.wav" }));

    // A clash with the numbered name counts k up.
    juce::Array<Region> chain;

    for (const auto& name : { "A.wav", "A 3.wav", "A.wav" })
        chain.add (regionOf (dir.getChildFile (name)));

    chain.getReference (2).gainDb = -3.0f;

    EXPECT_EQ (CorvaneSampleRenderer::fileNamesFor (chain, settings, MiddleCStandard::c4), juce::StringArray ({ "A.wav", "A 3.wav", "A 4.wav" }));

    // Source names are cleaned like stems; the format picks the extension.
    settings.audioFileFormat = 2;
    EXPECT_EQ (CorvaneSampleRenderer::fileNamesFor ({ regionOf (dir.getChildFile ("...wav")) }, settings, MiddleCStandard::c4),
               juce::StringArray ({ "Sample.flac" }));
    settings.audioFileFormat = 1;
    EXPECT_EQ (CorvaneSampleRenderer::fileNamesFor ({ regionOf (piano) }, settings, MiddleCStandard::c4), juce::StringArray ({ "Piano.aiff" }));

    // Generated: the key text of region 0 is "/s/P.wav|60|0|127|0|0|0", whose code is
    // VW0L (worked out in ExportNaming.GeneratedNamesJoinNoteVelocityAndCode).
    settings.audioFileFormat = 0;
    settings.namingScheme = 1;
    auto generated = regionOf (juce::File ("/s/P.wav"));
    generated.rootNote = 60;
    generated.highVelocity = 127;
    EXPECT_EQ (CorvaneSampleRenderer::fileNamesFor ({ generated }, settings, MiddleCStandard::c4), juce::StringArray ({ "C4-127-VW0L.wav" }));
    EXPECT_EQ (CorvaneSampleRenderer::fileNamesFor ({ generated }, settings, MiddleCStandard::c3), juce::StringArray ({ "C3-127-VW0L.wav" }));
}

TEST (SampleRenderer, FailuresStopWithTheirSentence)
{
    const auto folder = test_scratch::freshFolder ("failures");
    const auto good = folder.getChildFile ("src").getChildFile ("Good.wav");
    ASSERT_TRUE (writeWav (good, export_test::constantChannels ({ 0.1f }, 500), 44100));
    const auto empty = folder.getChildFile ("src").getChildFile ("Empty.wav");
    ASSERT_TRUE (empty.replaceWithText (""));

    for (int parallel : { 1, 3 })
    {
        SCOPED_TRACE (parallel);
        // The first failing region in order is reported; the regions before it stay.
        const auto out = test_scratch::freshFolder ("failures-out");
        const auto r = render ({ regionOf (good), regionOf (folder.getChildFile ("Gone.wav")), regionOf (empty) }, out, {}, parallel);
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.error, "Couldn't load Gone.wav.");
        EXPECT_TRUE (out.getChildFile ("Good.wav").existsAsFile());
        EXPECT_FALSE (r.cancelled);
    }

    // A file in the place of the samples folder.
    const auto blocker = folder.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    const auto r = render ({ regionOf (good) }, blocker, {});
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.error, "Couldn't create the rendered samples folder.");

    // No regions: the folder is made and nothing else happens.
    const auto none = folder.getChildFile ("none");
    EXPECT_TRUE (render ({}, none, {}).ok);
    EXPECT_TRUE (none.isDirectory());
}

TEST (SampleRenderer, ARenderNeverWritesOverASource)
{
    const auto folder = test_scratch::freshFolder ("sources");
    const auto piano = folder.getChildFile ("Piano.wav");
    const auto strings = folder.getChildFile ("Strings.wav");
    ASSERT_TRUE (writeWav (piano, export_test::constantChannels ({ 0.1f }, 500), 44100));
    ASSERT_TRUE (writeWav (strings, export_test::constantChannels ({ 0.2f }, 500), 44100));
    const auto pianoBytes = contentsOf (piano);
    const auto stringsBytes = contentsOf (strings);

    // Into the sources' own folder, and into the same folder reached through a link.
    const auto link = test_scratch::testFolder().getChildFile ("link");
    ASSERT_TRUE (folder.createSymbolicLink (link, true));

    for (const auto& out : { folder, link })
    {
        SCOPED_TRACE (out.getFullPathName());
        const auto r = render ({ regionOf (strings), regionOf (piano) }, out, {});
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.error, "Couldn't render over the source audio: Strings.wav");
        EXPECT_EQ (contentsOf (piano), pianoBytes);
        EXPECT_EQ (contentsOf (strings), stringsBytes);
    }

    // A rendered name that only resembles a source is fine: AIFF beside WAV sources.
    es::Settings aiff;
    aiff.audioFileFormat = 1;
    const auto r = render ({ regionOf (strings), regionOf (piano) }, folder, aiff);
    EXPECT_TRUE (r.ok) << r.error;
    EXPECT_TRUE (folder.getChildFile ("Piano.aiff").existsAsFile());
}

// A render lists its folder once, one region after the other or side by side, and that
// sweep removes what a killed render left there. Its files are synced as the caller
// asks: a user's files once each, the files of a folder deleted after the job never.
TEST (SampleRenderer, TheFolderIsSweptOnceAndFilesAreSyncedAsTheCallerAsks)
{
    const auto folder = test_scratch::freshFolder ("sweep");
    const auto source = folder.getChildFile ("src").getChildFile ("Tone.wav");
    ASSERT_TRUE (writeWav (source, export_test::constantChannels ({ 0.25f }, 300), 44100));
    constexpr int regions = 16;
    juce::Array<Region> map;

    // Each region plays at a gain of its own, so that each renders a file of its own.
    for (int i = 0; i < regions; ++i)
    {
        map.add (regionOf (source));
        map.getReference (i).gainDb = -0.5f * (float) i;
    }

    const int ended = test_support::idOfAnEndedProcess();
    ASSERT_GT (ended, 0);

    const struct
    {
        int parallel;
        AtomicFileReplacement::Kind kind;
        int syncs;
    } cases[] = {
        { 1, AtomicFileReplacement::Kind::userFile, regions },
        { 4, AtomicFileReplacement::Kind::userFile, regions },
        { 4, AtomicFileReplacement::Kind::cacheFile, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parallel) + (c.kind == AtomicFileReplacement::Kind::cacheFile ? " cache" : " user"));
        const auto out = test_scratch::freshFolder ("sweep-out");
        const auto leftOfARegion = out.getChildFile (test_support::temporaryName ("Tone 3.wav", ended, 1));
        const auto leftOfAnother = out.getChildFile (test_support::temporaryName ("Other.wav", ended, 2));
        ASSERT_TRUE (leftOfARegion.replaceWithText ("partial"));
        ASSERT_TRUE (leftOfAnother.replaceWithText ("partial"));

        const int syncs = AtomicFileReplacement::getSyncCountForTesting();
        const int listings = AtomicFileReplacement::getFolderListingCountForTesting();
        Render r;
        r.ok = CorvaneSampleRenderer::renderToFolder (map, out, {}, MiddleCStandard::c4, r.results, {}, &r.cancelled, r.error, c.parallel, c.kind);
        ASSERT_TRUE (r.ok) << r.error;
        ASSERT_EQ (r.results.size(), regions);

        EXPECT_EQ (AtomicFileReplacement::getFolderListingCountForTesting() - listings, 1);
        EXPECT_EQ (AtomicFileReplacement::getSyncCountForTesting() - syncs, c.syncs);
        EXPECT_FALSE (leftOfARegion.exists());
        // Another file's leftover is the render's to remove only in a folder of its own.
        EXPECT_EQ (leftOfAnother.exists(), c.kind == AtomicFileReplacement::Kind::userFile);

        for (const auto& result : r.results)
            EXPECT_EQ (readWithSndfile (result.renderedFile).info.frames, 300) << result.renderedFile.getFileName();
    }
}

// Two regions of one stereo source, the second changed in one way: whatever only the
// written maps carry keeps one file, rendered once with the first region's audio (the
// same bytes as that region rendered alone) and named in both results, each result with
// its own region's values; whatever changes the audio gives the second its own file.
TEST (SampleRenderer, RegionsThatRenderTheSameAudioShareOneFile)
{
    const auto folder = test_scratch::freshFolder ("shared");
    const auto source = folder.getChildFile ("src").getChildFile ("Tone.wav");
    const auto copy = folder.getChildFile ("src").getChildFile ("Copy.wav");
    ASSERT_TRUE (writeWav (source, export_test::rampChannels (2, 4000), 44100));
    ASSERT_TRUE (source.copyFileTo (copy));

    using Change = std::function<void (Region&)>;

    struct Case
    {
        const char* what;
        Change both;   // applied to both regions
        Change second; // applied to the second only
        bool shares;
    };

    const Change nothing = [] (Region&) {};
    const Change crossfade = [] (Region& r)
    { r.clipPoints.crossfadeLength = 200; };

    const Case cases[] = {
        { "keys, velocities, root and tuning", nothing,
          [] (Region& r)
          { r.lowNote = r.highNote = r.rootNote = 72; r.lowVelocity = 10; r.highVelocity = 90; r.tune = 1; r.fineTune = -20; },
          true },
        { "volume, pan, name and layer", nothing,
          [] (Region& r)
          { r.volume = -6; r.pan = 50; r.name = "Other"; r.layerId = 2; r.layerName = "Layer 2"; },
          true },
        { "the SFZ source", nothing, [] (Region& r)
          { r.sourceSfzFile = "/somewhere/Kit.sfz"; r.sourceRegionIndex = 4; },
          true },
        { "crossfade settings without a crossfade", nothing,
          [] (Region& r)
          { r.crossfadeCurveId = 1; r.crossfadeHiCutStartHz = 500; r.crossfadeHiCutCurve = 20; },
          true },
        { "gains that add up to the same", nothing, [] (Region& r)
          { r.normalizeGainDb = -3.0f; r.gainDb = 3.0f; },
          true },
        { "the clip start", nothing, [] (Region& r)
          { r.clipPoints.sampleStart = 100; },
          false },
        { "the loop", nothing, [] (Region& r)
          { r.clipPoints.loopStart = 1500; },
          false },
        { "a fade-in", nothing, [] (Region& r)
          { r.clipPoints.fadeInLength = 200; },
          false },
        { "the channel mode", nothing, [] (Region& r)
          { r.channelModeId = 2; },
          false },
        { "the gain", nothing, [] (Region& r)
          { r.gainDb = -6.0f; },
          false },
        { "another file of the same audio", nothing, [&copy] (Region& r)
          { r.sourceFile = copy; },
          false },
        { "the crossfade curve under a crossfade", crossfade, [] (Region& r)
          { r.crossfadeCurveId = 1; },
          false },
        { "the hi-cut start under a crossfade", crossfade, [] (Region& r)
          { r.crossfadeHiCutStartHz = 2000; },
          false },
        { "no clip points against clip points of the whole file", [] (Region& r)
          { r.hasClipPoints = false; },
          [] (Region& r)
          { r.hasClipPoints = true; r.clipPoints = { 0, 3999, -1, -1, 0, 0, 0 }; },
          false },
    };

    for (const int parallel : { 1, 2 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + ", " + juce::String (parallel) + " at once");
            auto first = regionOf (source);
            first.hasClipPoints = true;
            first.clipPoints = { 0, 3999, 1000, 2999, 0, 0, 0 };
            c.both (first);
            auto second = first;
            c.second (second);

            const auto names = CorvaneSampleRenderer::fileNamesFor ({ first, second }, {}, MiddleCStandard::c4);
            const auto out = test_scratch::freshFolder ("shared-out");
            const auto r = render ({ first, second }, out, {}, parallel);
            ASSERT_TRUE (r.ok) << r.error;
            ASSERT_EQ (r.results.size(), 2);
            EXPECT_EQ (r.results[0].renderedFile.getFileName(), names[0]);
            EXPECT_EQ (r.results[1].renderedFile.getFileName(), names[1]);
            EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), c.shares ? 1 : 2);
            EXPECT_EQ (r.results[1].renderedFile == r.results[0].renderedFile, c.shares);
            EXPECT_EQ (names[1] == names[0], c.shares);

            // Each result keeps its own region's values.
            const auto& shared = r.results[1];
            EXPECT_EQ (shared.lowNote, second.lowNote);
            EXPECT_EQ (shared.highNote, second.highNote);
            EXPECT_EQ (shared.lowVelocity, second.lowVelocity);
            EXPECT_EQ (shared.highVelocity, second.highVelocity);
            EXPECT_EQ (shared.rootNote, second.rootNote);
            EXPECT_EQ (shared.tune, second.tune);
            EXPECT_EQ (shared.fineTune, second.fineTune);
            EXPECT_EQ (shared.volume, second.volume);
            EXPECT_EQ (shared.pan, second.pan);
            EXPECT_EQ (shared.layerId, second.layerId);
            EXPECT_EQ (shared.layerName, second.layerName);
            EXPECT_EQ (shared.crossfadeCurveId, second.crossfadeCurveId);
            EXPECT_EQ (shared.sourceSfzFile, second.sourceSfzFile);
            EXPECT_EQ (shared.sourceRegionIndex, second.sourceRegionIndex);

            // Either way each file holds what its region renders alone.
            for (int i = 0; i < 2; ++i)
            {
                const auto alone = render ({ i == 0 ? first : second }, test_scratch::freshFolder ("shared-alone"), {});
                ASSERT_TRUE (alone.ok) << alone.error;
                EXPECT_EQ (readWithSndfile (r.results[i].renderedFile).info.frames, readWithSndfile (alone.results[0].renderedFile).info.frames);
                EXPECT_EQ (r.results[i].loopStart, alone.results[0].loopStart);
                EXPECT_EQ (r.results[i].loopEnd, alone.results[0].loopEnd);

                if (i == 0 || ! c.shares)
                    EXPECT_EQ (contentsOf (r.results[i].renderedFile), contentsOf (alone.results[0].renderedFile)) << i;
                else // the shared file carries the first region's mapping metadata, the audio is the same
                    EXPECT_EQ (readWithSndfile (r.results[i].renderedFile).interleaved, readWithSndfile (alone.results[0].renderedFile).interleaved);
            }
        }
}

// Many regions side by side, a few groups of them sharing files: the results stay in
// region order, each naming its group's file, and every group's file is written once.
TEST (SampleRenderer, SharedFilesKeepTheRegionOrderSideBySide)
{
    const auto folder = test_scratch::freshFolder ("shared-order");
    juce::Array<Region> regions;
    constexpr int sources = 5;

    for (int i = 0; i < sources; ++i)
        ASSERT_TRUE (writeWav (folder.getChildFile ("src").getChildFile ("Take " + juce::String (i) + ".wav"),
                               export_test::constantChannels ({ 0.1f * (float) (i + 1) }, 500 + 100 * i), 44100));

    // Region k plays take k % 5 on key 40 + k: 40 regions, 5 files.
    for (int k = 0; k < 40; ++k)
    {
        auto region = regionOf (folder.getChildFile ("src").getChildFile ("Take " + juce::String (k % sources) + ".wav"));
        region.lowNote = region.highNote = region.rootNote = 40 + k;
        regions.add (region);
    }

    const int syncs = AtomicFileReplacement::getSyncCountForTesting();
    const auto out = folder.getChildFile ("out");
    const auto r = render (regions, out, {}, 4);
    ASSERT_TRUE (r.ok) << r.error;
    ASSERT_EQ (r.results.size(), 40);
    EXPECT_EQ (AtomicFileReplacement::getSyncCountForTesting() - syncs, sources);
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFiles), sources);

    for (int k = 0; k < 40; ++k)
    {
        EXPECT_EQ (r.results[k].renderedFile.getFileName(), "Take " + juce::String (k % sources) + ".wav") << k;
        EXPECT_EQ (r.results[k].lowNote, 40 + k);
        EXPECT_EQ (readWithSndfile (r.results[k].renderedFile).info.frames, 500 + 100 * (k % sources)) << k;
    }
}

// A disk that fills up while regions render side by side: the render fails with the
// writer's sentence of the first region in order that could not be written, the files
// written before it stay whole, and no temporary file is left.
TEST (SampleRenderer, AFullDiskFailsTheRenderSideBySide)
{
    const auto folder = test_scratch::freshFolder ("full-disk");
    juce::Array<Region> regions;

    // Small takes of about 2 KB and, third, one of about 600 KB that can't be written.
    for (int i = 0; i < 6; ++i)
    {
        const auto source = folder.getChildFile ("src").getChildFile ("Take " + juce::String (i) + ".wav");
        ASSERT_TRUE (writeWav (source, export_test::constantChannels ({ 0.2f }, i == 2 ? 200000 : 1000), 44100));
        regions.add (regionOf (source));
    }

    const auto out = folder.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory().wasOk());
    Render r;

    {
        const test_support::ScopedFileSizeLimit fullDisk (64 * 1024);
        r = render (regions, out, {}, 3);
    }

    EXPECT_FALSE (r.ok);
    EXPECT_FALSE (r.cancelled);
    EXPECT_EQ (r.error, "Failed while writing the sample file.");

    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (readWithSndfile (out.getChildFile ("Take " + juce::String (i) + ".wav")).info.frames, 1000) << i;

    EXPECT_FALSE (out.getChildFile ("Take 2.wav").exists());

    for (const auto& entry : juce::RangedDirectoryIterator (out, false, "*", juce::File::findFilesAndDirectories))
        EXPECT_TRUE (entry.getFile().getFileName().startsWith ("Take ")) << entry.getFile().getFileName();
}

TEST (SampleRenderer, ProgressAndCancelling)
{
    const auto folder = test_scratch::freshFolder ("progress");
    juce::Array<Region> regions;

    for (int i = 0; i < 4; ++i)
    {
        const auto source = folder.getChildFile ("src").getChildFile ("Take " + juce::String (i) + ".wav");
        ASSERT_TRUE (writeWav (source, export_test::constantChannels ({ 0.1f * (float) (i + 1) }, 800), 44100));
        regions.add (regionOf (source));
    }

    // One after the other: before and after every region, i / 4 * 0.8 and (i + 1) / 4 * 0.8.
    {
        std::vector<double> seen;
        const auto r = render (regions, folder.getChildFile ("all"), {}, 1, [&] (double p)
                               { seen.push_back (p); return true; });
        ASSERT_TRUE (r.ok) << r.error;
        EXPECT_EQ (r.results.size(), 4);
        const std::vector<double> expected { 0.0, 0.2, 0.2, 0.4, 0.4, 0.6, 0.6, 0.8 };
        ASSERT_EQ (seen.size(), expected.size());

        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_NEAR (seen[i], expected[i], 1.0e-12);
    }

    // Side by side: 0 first, then after every region done in order, ending at 0.8; the
    // files are the same as those written one after the other.
    {
        std::vector<double> seen;
        const auto r = render (regions, folder.getChildFile ("parallel"), {}, 3, [&] (double p)
                               { seen.push_back (p); return true; });
        ASSERT_TRUE (r.ok) << r.error;
        ASSERT_EQ (r.results.size(), 4);
        ASSERT_EQ (seen.size(), 5u);
        EXPECT_EQ (seen.front(), 0.0);
        EXPECT_NEAR (seen.back(), 0.8, 1.0e-12);

        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (r.results[i].name, "Take " + juce::String (i));
            juce::MemoryBlock a, b;
            ASSERT_TRUE (r.results[i].renderedFile.loadFileAsData (a));
            ASSERT_TRUE (folder.getChildFile ("all").getChildFile ("Take " + juce::String (i) + ".wav").loadFileAsData (b));
            EXPECT_EQ (a, b);
        }
    }

    // Cancelling before the first region: the folder is made and stays empty.
    for (int parallel : { 1, 3 })
    {
        SCOPED_TRACE (parallel);
        const auto out = folder.getChildFile ("cancel-first-" + juce::String (parallel));
        Render r;
        r.error = "stale";
        r.ok = CorvaneSampleRenderer::renderToFolder (
            regions, out, {}, MiddleCStandard::c4, r.results, [] (double)
            { return false; },
            &r.cancelled, r.error, parallel);
        EXPECT_FALSE (r.ok);
        EXPECT_TRUE (r.cancelled);
        EXPECT_TRUE (r.error.isEmpty());
        EXPECT_TRUE (out.isDirectory());
        EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }

    // Cancelling after the first region: that file stays, the render stops (one after
    // the other, right there; side by side, once the regions already started are done).
    for (int parallel : { 1, 2 })
    {
        SCOPED_TRACE (parallel);
        const auto out = folder.getChildFile ("cancel-later-" + juce::String (parallel));
        const auto r = render (regions, out, {}, parallel, [] (double p)
                               { return p < 0.1; });
        EXPECT_FALSE (r.ok);
        EXPECT_TRUE (r.cancelled);
        EXPECT_TRUE (r.error.isEmpty());
        EXPECT_TRUE (out.getChildFile ("Take 0.wav").existsAsFile());

        if (parallel == 1)
        {
            EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFiles), 1);
        }
    }
}
} // namespace
