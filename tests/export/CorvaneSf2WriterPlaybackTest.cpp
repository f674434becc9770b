// Banks the writer makes, as others read them: FluidSynth plays them at the pitch the
// map asks for (measured from the rendered audio's period), a stereo region keeps its
// two channels apart, sf2dump reads them without a complaint, and the project's own
// SF2 import gives back the map's keys, velocities, root, tuning, pan, loops and
// 16-bit sample data.

#include "export/CorvaneSf2WriterTestSupport.h"
#include "import/CorvaneSf2Importer.h"
#include "model/SampleMapFileOperations.h"
#include "model/files/SampleFileReader.h"
#include "project/CacheTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>

namespace
{
using namespace sf2_writer_test;
using Writer = CorvaneSf2Writer;

// A sine of period 100 frames: 441 Hz at 44100 Hz. 4400 frames are 44 whole periods,
// so a loop over all of them continues the wave without a step.
constexpr int periodFrames = 100;
constexpr int toneFrames = 4400;

Writer::RenderedRegion loopedTone (const juce::File& file, const juce::String& name = "Tone")
{
    auto region = regionFor (file, name);
    region.loopStart = 0;
    region.loopEnd = toneFrames - 1;
    return region;
}

bool writeBank (const juce::File& target, const juce::Array<Writer::RenderedRegion>& regions, juce::String& error,
                bool drums = false, float velocityDb = 0.0f, int instrumentVolumeDb = 0)
{
    SampleMapInstrumentEnvelopeSettings envelope;
    envelope.attackMs = 0;
    envelope.holdMs = 0;
    envelope.decayMs = 0;
    envelope.sustainPercent = 100;
    envelope.releaseMs = 100;
    return Writer::write (target, "Tones", {}, envelope, instrumentVolumeDb, velocityDb, drums, regions, error);
}

// The rendered note from frame 2205 (50 ms, past the attack) on.
constexpr size_t settled = 2205;

//==============================================================================
// Expected frequencies: 441 Hz x 2^(semitones / 12) with semitones = key - root + tune
// + fine tune / 100; a 48000 Hz file of the same period plays 480 Hz at its root.
TEST (CorvaneSf2WriterPlayback, FluidSynthPlaysThePitchOfTheMap)
{
    const auto folder = test_scratch::freshFolder ("bank");
    const auto tone = writeWav16 (folder.getChildFile ("Tone.wav"), { sine16 (toneFrames, periodFrames, 12000.0) });
    const auto tone48 = writeWav16 (folder.getChildFile ("Tone48.wav"), { sine16 (toneFrames, periodFrames, 12000.0) }, 48000);

    const struct
    {
        const char* what;
        int key, root, tune, fineTune;
        bool at48k;
        double expectedHz;
    } cases[] = {
        { "at the root", 60, 60, 0, 0, false, 441.0 },
        { "an octave up", 72, 60, 0, 0, false, 882.0 },
        { "three keys below the root", 57, 60, 0, 0, false, 441.0 * std::pow (2.0, -3.0 / 12.0) },
        { "tune +2", 60, 60, 2, 0, false, 441.0 * std::pow (2.0, 2.0 / 12.0) },
        { "fine tune +50", 60, 60, 0, 50, false, 441.0 * std::pow (2.0, 0.5 / 12.0) },
        { "tune -1 fine -30", 64, 60, -1, -30, false, 441.0 * std::pow (2.0, 2.7 / 12.0) },
        { "48 kHz file", 69, 69, 0, 0, true, 480.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto region = loopedTone (c.at48k ? tone48 : tone);
        region.lowKey = 0;
        region.highKey = 127;
        region.rootKey = c.root;
        region.tune = c.tune;
        region.fineTune = c.fineTune;

        juce::String error;
        const auto target = folder.getChildFile ("Pitch.sf2");
        ASSERT_TRUE (writeBank (target, { region }, error)) << error;
        expectOutsideReadersAccept (target);

        Note note;
        note.key = c.key;
        const auto rendered = renderWithFluidSynth (target, note);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_GT (rms (rendered.left, settled), 0.01); // not silent
        EXPECT_NEAR (measuredFrequency (rendered.left, settled, 44100.0), c.expectedHz, c.expectedHz * 0.002);
        EXPECT_NEAR (measuredFrequency (rendered.right, settled, 44100.0), c.expectedHz, c.expectedHz * 0.002);
    }
}

// A root outside the region's keys is written as it is: a key of the region plays at
// key - root semitones from the sample's own pitch, however far that is.
TEST (CorvaneSf2WriterPlayback, FluidSynthPlaysARootOutsideTheKeysAtItsOwnPitch)
{
    const auto folder = test_scratch::freshFolder ("bank");
    const auto tone = writeWav16 (folder.getChildFile ("Tone.wav"), { sine16 (toneFrames, periodFrames, 12000.0) });

    const struct
    {
        const char* what;
        int root;
        double expectedHz; // key 62 of a region over keys 60..64
    } cases[] = {
        { "root 72, above the keys", 72, 441.0 * std::pow (2.0, -10.0 / 12.0) },
        { "root 50, below the keys", 50, 882.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto region = loopedTone (tone);
        region.lowKey = 60;
        region.highKey = 64;
        region.rootKey = c.root;

        juce::String error;
        const auto target = folder.getChildFile ("Root.sf2");
        ASSERT_TRUE (writeBank (target, { region }, error)) << error;
        expectOutsideReadersAccept (target);

        Note note;
        note.key = 62;
        const auto rendered = renderWithFluidSynth (target, note);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_GT (rms (rendered.left, settled), 0.01);
        EXPECT_NEAR (measuredFrequency (rendered.left, settled, 44100.0), c.expectedHz, c.expectedHz * 0.002);
    }
}

// Keys and velocities select the region: outside its ranges FluidSynth plays nothing.
TEST (CorvaneSf2WriterPlayback, FluidSynthFollowsKeyAndVelocityRanges)
{
    const auto folder = test_scratch::freshFolder ("bank");
    const auto tone = writeWav16 (folder.getChildFile ("Tone.wav"), { sine16 (toneFrames, periodFrames, 12000.0) });
    auto region = loopedTone (tone);
    region.lowKey = 48;
    region.highKey = 60;
    region.lowVelocity = 64;
    region.highVelocity = 100;

    juce::String error;
    const auto target = folder.getChildFile ("Ranges.sf2");
    ASSERT_TRUE (writeBank (target, { region }, error)) << error;
    expectOutsideReadersAccept (target);

    const struct
    {
        int key, velocity;
    } cases[] = { { 48, 64 }, { 60, 100 }, { 47, 80 }, { 61, 80 }, { 50, 63 }, { 50, 101 } };
    const bool sounds[] = { true, true, false, false, false, false };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        Note note;
        note.key = cases[i].key;
        note.velocity = cases[i].velocity;
        note.frames = 4410;
        const auto rendered = renderWithFluidSynth (target, note);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_EQ (rms (rendered.left, 441) > 0.001, sounds[i]) << cases[i].key << " " << cases[i].velocity;
    }
}

// A stereo region: its left channel (441 Hz) on the left output, its right channel
// (882 Hz, period 50) on the right; both move together with the tuning.
TEST (CorvaneSf2WriterPlayback, FluidSynthKeepsStereoChannelsApart)
{
    const auto folder = test_scratch::freshFolder ("bank");
    const auto stereo = writeWav16 (folder.getChildFile ("Stereo.wav"),
                                    { sine16 (toneFrames, periodFrames, 12000.0), sine16 (toneFrames, periodFrames / 2.0, 9000.0) });

    for (const int tune : { 0, 2 })
    {
        SCOPED_TRACE (tune);
        auto region = loopedTone (stereo, "Stereo");
        region.tune = tune;
        juce::String error;
        const auto target = folder.getChildFile ("Stereo.sf2");
        ASSERT_TRUE (writeBank (target, { region }, error)) << error;
        expectOutsideReadersAccept (target);

        const auto rendered = renderWithFluidSynth (target, {});
        ASSERT_TRUE (rendered.loaded);
        const double ratio = std::pow (2.0, tune / 12.0);
        EXPECT_GT (rms (rendered.left, settled), 0.01);
        EXPECT_GT (rms (rendered.right, settled), 0.01);
        EXPECT_NEAR (measuredFrequency (rendered.left, settled, 44100.0), 441.0 * ratio, 441.0 * ratio * 0.002);
        EXPECT_NEAR (measuredFrequency (rendered.right, settled, 44100.0), 882.0 * ratio, 882.0 * ratio * 0.002);

        double difference = 0.0;
        for (size_t i = settled; i < rendered.left.size(); ++i)
            difference += std::abs (rendered.left[i] - rendered.right[i]);
        EXPECT_GT (difference / (double) (rendered.left.size() - settled), 0.01);
    }
}

// Pan, the drum bank and the velocity modulator as FluidSynth plays them.
TEST (CorvaneSf2WriterPlayback, FluidSynthPansAndFollowsTheDrumBankAndVelocity)
{
    const auto folder = test_scratch::freshFolder ("bank");
    const auto tone = writeWav16 (folder.getChildFile ("Tone.wav"), { sine16 (toneFrames, periodFrames, 12000.0) });
    juce::String error;

    // Pan: hard right leaves the left output silent, hard left the right.
    for (const int pan : { -100, 100 })
    {
        auto region = loopedTone (tone);
        region.pan = pan;
        const auto target = folder.getChildFile ("Pan.sf2");
        ASSERT_TRUE (writeBank (target, { region }, error)) << error;
        expectOutsideReadersAccept (target);
        const auto rendered = renderWithFluidSynth (target, {});
        const auto& loud = pan > 0 ? rendered.right : rendered.left;
        const auto& quiet = pan > 0 ? rendered.left : rendered.right;
        EXPECT_GT (rms (loud, settled), 0.01) << pan;
        EXPECT_LT (rms (quiet, settled), rms (loud, settled) * 0.01) << pan;
    }

    // The drum bank: the preset is in bank 128, not in bank 0.
    const auto drums = folder.getChildFile ("Drums.sf2");
    ASSERT_TRUE (writeBank (drums, { loopedTone (tone) }, error, true)) << error;
    expectOutsideReadersAccept (drums, 128);
    Note drumNote;
    drumNote.bank = 128;
    EXPECT_GT (rms (renderWithFluidSynth (drums, drumNote).left, settled), 0.01);
    EXPECT_FALSE (renderWithFluidSynth (drums, {}).loaded);
    const auto dump = runSf2dump (drums);
    EXPECT_TRUE (dump.output.contains ("Bank: 128")) << dump.output;

    // Velocity: without sensitivity a soft note is as loud as a hard one; with 96 dB
    // of it a soft note is more than 6 dB quieter.
    const auto levelAt = [&] (float velocityDb, int velocity)
    {
        const auto target = folder.getChildFile ("Velocity.sf2");
        EXPECT_TRUE (writeBank (target, { loopedTone (tone) }, error, false, velocityDb)) << error;
        expectOutsideReadersAccept (target);
        Note note;
        note.velocity = velocity;
        return rms (renderWithFluidSynth (target, note).left, settled);
    };
    EXPECT_NEAR (levelAt (0.0f, 40) / levelAt (0.0f, 127), 1.0, 0.01);
    EXPECT_LT (levelAt (-96.0f, 40) / levelAt (-96.0f, 127), 0.5);
}

// sf2dump reads back the names, types, links, loops and ranges the writer put in.
TEST (CorvaneSf2WriterPlayback, Sf2dumpReadsTheSampleHeaders)
{
    const auto folder = test_scratch::freshFolder ("bank");
    const auto stereo = writeWav16 (folder.getChildFile ("S.wav"), { sine16 (200, 50, 1000.0), sine16 (200, 50, 2000.0) });
    auto region = regionFor (stereo, "Pair");
    region.loopStart = 10;
    region.loopEnd = 109;
    region.lowKey = 40;
    region.highKey = 52;
    region.rootKey = 45;

    juce::String error;
    const auto target = folder.getChildFile ("Dump.sf2");
    ASSERT_TRUE (writeBank (target, { region }, error)) << error;
    expectOutsideReadersAccept (target);
    const auto dump = runSf2dump (target);
    ASSERT_EQ (dump.status, 0) << dump.output;

    // Left at 0..200, right at 246..446; loops 10..110 and 256..356.
    for (const char* expected : { "Pair L", "Pair R", "Start: 0, End: 200, Start Loop: 10, End Loop: 110",
                                  "Start: 246, End: 446, Start Loop: 256, End Loop: 356", "Pitch: 45",
                                  "Key range=40-52", "Bank Name: Tones", "Version: 2.1" })
        EXPECT_TRUE (dump.output.contains (expected)) << expected << "\n"
                                                      << dump.output;
}

//==============================================================================
// The map written and imported again through the project's SF2 import.
TEST (CorvaneSf2WriterPlayback, RoundTripThroughTheImport)
{
    corvane::test::CacheTestSettings settings;
    const auto folder = test_scratch::freshFolder ("bank");
    const uint32_t seed = 4501;
    std::mt19937 random (seed);
    std::cout << "seed " << seed << "\n";

    // Values over the whole 16-bit range, both extremes included: a 16-bit file read as
    // v / 32768 is written back as v.
    const auto randomData = [&random] (int frames)
    {
        std::uniform_int_distribution<int> value (-32768, 32767);
        std::vector<int16_t> v ((size_t) frames);
        for (auto& s : v)
            s = (int16_t) value (random);
        v[0] = -32768;
        v[1] = 32767;
        return v;
    };

    struct Made
    {
        Writer::RenderedRegion region;
        std::vector<std::vector<int16_t>> channels;
    };
    std::vector<Made> made;
    const auto add = [&] (const juce::String& name, int numChannels, int frames, auto configure)
    {
        Made m;
        for (int c = 0; c < numChannels; ++c)
            m.channels.push_back (randomData (frames));
        m.region = regionFor (writeWav16 (folder.getChildFile (name + ".wav"), m.channels), name);
        configure (m.region);
        made.push_back (m);
    };

    add ("Low", 1, 3000, [] (Writer::RenderedRegion& r)
         { r.lowKey = 0; r.highKey = 47; r.lowVelocity = 0; r.highVelocity = 63;
                                                            r.rootKey = 40; r.tune = -2; r.fineTune = 15; r.pan = -30; r.volume = -6;
                                                            r.loopStart = 100; r.loopEnd = 2999; });
    add ("High", 1, 2000, [] (Writer::RenderedRegion& r)
         { r.lowKey = 48; r.highKey = 127; r.lowVelocity = 64; r.highVelocity = 127;
                                                             r.rootKey = 72; r.tune = 1; r.fineTune = -40; r.pan = 55; });
    add ("Wide", 2, 2500, [] (Writer::RenderedRegion& r)
         { r.lowKey = 48; r.highKey = 127; r.lowVelocity = 0; r.highVelocity = 63;
                                                             r.rootKey = 66; r.tune = 3; r.fineTune = -7; r.pan = 20; r.volume = -3;
                                                             r.loopStart = 500; r.loopEnd = 1999; r.layerId = 2; r.layerName = "Soft"; });
    add ("Centre", 2, 1800, [] (Writer::RenderedRegion& r)
         { r.lowKey = 0; r.highKey = 47; r.lowVelocity = 64; r.highVelocity = 127;
                                                               r.rootKey = 50; r.pan = 0; r.layerId = 2; r.layerName = "Soft"; });
    add ("Left", 2, 1500, [] (Writer::RenderedRegion& r)
         { r.lowKey = 60; r.highKey = 60; r.lowVelocity = 0; r.highVelocity = 127;
                                                             r.rootKey = 60; r.pan = -70; r.layerId = 3; r.layerName = "Third"; });

    juce::Array<Writer::RenderedRegion> regions;
    for (const auto& m : made)
        regions.add (m.region);

    juce::String error;
    const auto target = folder.getChildFile ("Round.sf2");
    ASSERT_TRUE (writeBank (target, regions, error)) << error;
    expectOutsideReadersAccept (target);

    const auto result = corvane::sf2_import::importFile (target);
    ASSERT_TRUE (result.error.isEmpty()) << result.error;
    ASSERT_EQ ((size_t) result.samples.size(), made.size());

    for (const auto& m : made)
    {
        SCOPED_TRACE (m.region.name.toStdString());
        const auto& r = m.region;
        const auto found = std::find_if (result.samples.begin(), result.samples.end(), [&] (const SampleMapImportedSampleInfo& info)
                                         { return info.keyLow == r.lowKey && info.lowVelocity == r.lowVelocity && info.rootNote == r.rootKey; });
        ASSERT_NE (found, result.samples.end());
        const auto& info = *found;

        EXPECT_EQ (info.keyHigh, r.highKey);
        EXPECT_EQ (info.highVelocity, r.highVelocity);
        EXPECT_EQ (info.tune, r.tune);
        EXPECT_EQ (info.fineTune, r.fineTune);
        EXPECT_EQ (info.pan, r.pan);
        EXPECT_EQ (info.volume, r.volume);
        EXPECT_EQ (info.numChannels, (int) m.channels.size());

        ASSERT_TRUE (info.clipPoints.has_value());
        if (r.loopStart >= 0)
        {
            EXPECT_EQ (info.clipPoints->loopStart, r.loopStart);
            EXPECT_EQ (info.clipPoints->loopEnd, r.loopEnd);
        }
        else
        {
            EXPECT_EQ (info.clipPoints->loopStart, -1);
            EXPECT_EQ (info.clipPoints->loopEnd, -1);
        }

        // 16-bit exact: the imported file reads as the bank's points / 32768. A loop
        // that ends on the last frame comes back followed by its 8 guard points, the
        // first 8 points of the loop.
        const auto read = sample_map_file_operations::readImportedSampleInfo (info.file, true,
                                                                              sample_map_file_operations::ignoreFileMetadata);
        ASSERT_TRUE (read.has_value());
        ASSERT_NE (read->sampleData, nullptr);
        ASSERT_EQ (read->sampleData->channels.size(), m.channels.size());
        const auto frames = (int64_t) m.channels[0].size();
        const bool guarded = r.loopStart >= 0 && r.loopEnd == frames - 1;
        for (size_t c = 0; c < m.channels.size(); ++c)
        {
            auto expected = m.channels[c];
            if (guarded)
                for (int k = 0; k < 8; ++k)
                    expected.push_back (m.channels[c][(size_t) (r.loopStart + k)]);

            const auto& imported = read->sampleData->channels[c];
            ASSERT_EQ (imported.size(), expected.size());
            size_t mismatches = 0;
            for (size_t i = 0; i < imported.size(); ++i)
                mismatches += (imported[i] * 32768.0f != (float) expected[i]) ? 1 : 0;
            EXPECT_EQ (mismatches, 0u) << "channel " << c;
        }
    }
}
} // namespace
