#include "model/SampleFileTestSupport.h"
#include "model/SampleFileTestWav.h"

#include "model/AtomicFileReplacement.h"
#include "model/SampleMapFileOperations.h"
#include "model/files/WaveformBufferRendering.h"
#include "model/files/WaveformFileIO.h"
#include "model/files/WaveformFileSave.h"
#include "support/FullDiskTestSupport.h"
#include "support/NonRegularFiles.h"
#include "TestScratchFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace sample_file_test;
using waveform_file_io::SaveFormat;
using waveform_file_io::SaveRequest;

SaveRequest requestFor (const juce::File& target, const std::vector<std::vector<float>>& channels, int rate)
{
    SaveRequest r;
    r.targetFile = target;
    r.channelSamples = &channels;
    r.sourceSampleRate = rate;
    r.totalFrames = (int64_t) channels.front().size();
    r.rangeStart = 0;
    r.rangeEnd = r.totalFrames - 1;
    return r;
}

bool save (const SaveRequest& r)
{
    juce::String error;
    const bool ok = waveform_file_io::saveRangeToFile (r, error);
    EXPECT_TRUE (ok) << error;
    EXPECT_TRUE (ok == error.isEmpty());
    return ok;
}

waveform_file_io::LoadedWaveformData load (const juce::File& file)
{
    waveform_file_io::LoadedWaveformData data;
    juce::String error;
    EXPECT_TRUE (waveform_file_io::loadFromFile (file, data, error)) << error;
    return data;
}

// What libsndfile, an independent reader, finds in a file, its frames as 32-bit integers.
sample_file_test_wav::SndfileRead<int> readWithSndfile (const juce::File& file)
{
    return sample_file_test_wav::readWithSndfile<int> (file);
}

int32_t toFileInt (float v, int bits)
{
    return (int32_t) std::lround (v * (float) (1 << (bits - 1)));
}

//==============================================================================
TEST (WaveformFileSave, FormatFollowsTheExtensionInAnyCase)
{
    struct Case
    {
        const char* name;
        std::optional<SaveFormat> format;
    };

    for (const auto& c : { Case { "take.wav", SaveFormat::wav }, Case { "take.WAV", SaveFormat::wav }, Case { "a.aif", SaveFormat::aiff },
                           Case { "a.AIFF", SaveFormat::aiff }, Case { "a.Flac", SaveFormat::flac }, Case { "take.bwf", std::nullopt },
                           Case { "take", std::nullopt }, Case { "take.wav.mp3", std::nullopt } })
        EXPECT_EQ (waveform_file_io::saveFormatForFile (juce::File ("/tmp").getChildFile (c.name)), c.format) << c.name;
}

TEST (WaveformFileSave, MetadataKeysComeInTheirOrder)
{
    SaveRequest::MappingMetadata mapping;
    mapping.keyLow = 36;
    mapping.keyHigh = 48;
    mapping.lowVelocity = 1;
    mapping.highVelocity = 100;
    mapping.rootNote = 40;
    mapping.tune = -2;
    mapping.fineTune = 15;
    mapping.volume = -6;
    mapping.pan = 25;
    mapping.crossfadeCurve = 3;
    mapping.crossfadeHiCutStartHz = 500;
    mapping.crossfadeHiCutCurveMode = 2;
    mapping.crossfadeHiCutCurve = -40;

    const juce::StringArray mappingKeys { "LowNote", "keyLow", "HighNote", "keyHigh", "LowVelocity", "loVel", "HighVelocity", "hiVel",
                                          "RootNote", "MidiRootNote", "MidiUnityNote", "rootKey", "Tune", "FineTune", "Volume", "Pan",
                                          "CrossfadeCurve", "CrossfadeHiCutStartHz", "CrossfadeHiCutCurveMode", "CrossfadeHiCutCurve",
                                          "FadeIn", "FadeOut" };
    const juce::StringArray mappingValues { "36", "36", "48", "48", "1", "1", "100", "100", "40", "40", "40", "40", "-2", "15", "-6",
                                            "25", "3", "500", "2", "-40", "11", "22" };

    struct Case
    {
        SaveFormat format;
        juce::StringArray loopKeys, loopValues;
    };

    const Case cases[] = {
        { SaveFormat::wav,
          { "Loop0Start", "Loop0End", "MetaDataSource", "NumSampleLoops", "Loop0Identifier", "Loop0Type", "Loop0Fraction",
            "Loop0PlayCount", "SamplerData" },
          { "100", "900", "WAV", "1", "0", "0", "0", "0", "0" } },
        { SaveFormat::aiff,
          { "Loop0Start", "Loop0End", "MetaDataSource", "MidiUnityNote", "NumCuePoints", "NumCueLabels", "Cue0Identifier", "Cue0Offset",
            "CueLabel0Identifier", "CueLabel0Text", "Cue1Identifier", "Cue1Offset", "CueLabel1Identifier", "CueLabel1Text",
            "Loop0Type", "Loop0StartIdentifier", "Loop0EndIdentifier" },
          // The end marker lies between frames, after the last looped frame 900.
          { "100", "900", "AIFF", "40", "2", "2", "1", "100", "1", "Loop Start", "2", "901", "2", "Loop End", "1", "1", "2" } },
        { SaveFormat::flac, { "Loop0Start", "Loop0End" }, { "100", "900" } },
    };

    for (const auto& c : cases)
    {
        const auto metadata = waveform_file_io::buildSaveMetadata (c.format, 100, 900, 11, 22, mapping);
        auto keys = c.loopKeys;
        auto values = c.loopValues;

        for (int i = 0; i < mappingKeys.size(); ++i)
            if (! keys.contains (mappingKeys[i], true))
            {
                keys.add (mappingKeys[i]);
                values.add (mappingValues[i]);
            }

        // Then the instrument chunk's detune and gain (WAV and AIFF) and the sampler
        // chunk's pitch fraction (WAV; 0 for a fine tune above 0).
        if (c.format != SaveFormat::flac)
        {
            keys.addArray ({ "Detune", "Gain" });
            values.addArray ({ "15", "-6" });
        }

        if (c.format == SaveFormat::wav)
        {
            keys.add ("MidiPitchFraction");
            values.add ("0");
        }

        EXPECT_EQ (metadata.getAllKeys(), keys) << (int) c.format << ": " << metadata.getAllKeys().joinIntoString (",");
        EXPECT_EQ (metadata.getAllValues(), values) << (int) c.format << ": " << metadata.getAllValues().joinIntoString (",");
    }

    // Without a loop only the mapping keys; values below 0 leave their keys out.
    const auto plain = waveform_file_io::buildSaveMetadata (SaveFormat::aiff, 5, -1, 0, 0, SaveRequest::MappingMetadata {});
    EXPECT_EQ (plain.getAllKeys(), (juce::StringArray { "Tune", "FineTune", "Volume", "Pan", "CrossfadeCurve", "CrossfadeHiCutStartHz",
                                                        "CrossfadeHiCutCurveMode", "CrossfadeHiCutCurve", "FadeIn", "FadeOut",
                                                        "Detune", "Gain" }));
    EXPECT_EQ (plain.getAllValues(), (juce::StringArray { "0", "0", "0", "0", "2", "20000", "1", "-70", "0", "0", "0", "0" }));

    // A fine tune below 0 is also the WAV sampler chunk's pitch fraction: -25 cents is a
    // sample sounding 0.25 semitone above its root, 0.25 x 2^32 = 1073741824; -99 cents
    // is 0.99 x 2^32 = 4252017623.04, above 2^31, given as the same 32 bits signed.
    SaveRequest::MappingMetadata flat;
    flat.rootNote = 60;
    flat.fineTune = -25;
    EXPECT_EQ (waveform_file_io::buildSaveMetadata (SaveFormat::wav, -1, -1, 0, 0, flat).getValue ("MidiPitchFraction", {}), "1073741824");
    flat.fineTune = -99;
    EXPECT_EQ (waveform_file_io::buildSaveMetadata (SaveFormat::wav, -1, -1, 0, 0, flat).getValue ("MidiPitchFraction", {}),
               juce::String ((int32_t) (uint32_t) 4252017623u));
}

// Every combination the system writes comes back through a fresh read: the audio
// exactly, the loop, root, key and velocity range as written; and libsndfile reads the
// same audio and finds the loop in the sampler chunk.
TEST (WaveformFileSave, RoundTripsThroughAFreshReadAndLibsndfile)
{
    const auto folder = scratchFolder ("round-trip");
    uint32_t seed = 1234;
    std::cout << "seeds from 1234\n";

    for (const char* extension : { ".wav", ".aiff", ".flac" })
        for (int bits : { 16, 24 })
            for (int numChannels : { 1, 2 })
                for (int rate : { 44100, 48000, 96000 })
                {
                    const juce::String name = juce::String ("take-") + juce::String (bits) + "-" + juce::String (numChannels) + "-"
                                              + juce::String (rate) + extension;
                    SCOPED_TRACE (name.toStdString());
                    const auto target = folder.getChildFile (name);
                    const auto channels = gridChannels (numChannels, 3000, bits, seed++);

                    auto request = requestFor (target, channels, rate);
                    request.bitDepth = bits;
                    request.loopStart = 1000;
                    request.loopEnd = 2500;
                    request.mappingMetadata.keyLow = 36;
                    request.mappingMetadata.keyHigh = 47;
                    request.mappingMetadata.lowVelocity = 10;
                    request.mappingMetadata.highVelocity = 99;
                    request.mappingMetadata.rootNote = 41;
                    ASSERT_TRUE (save (request));

                    const auto data = load (target);
                    EXPECT_EQ (data.sampleRate, rate);
                    EXPECT_EQ (data.bitDepth, bits);
                    ASSERT_EQ (data.numChannels, numChannels);
                    ASSERT_EQ (data.totalFrames, 3000);
                    EXPECT_EQ (data.channels, channels);
                    EXPECT_EQ (data.analysisSamples, meanOf (channels));

                    const auto info = sample_map_file_operations::readImportedSampleInfo (target, true, 0);
                    ASSERT_TRUE (info.has_value());
                    ASSERT_NE (info->sampleData, nullptr);
                    EXPECT_EQ (info->sampleData->floatChannels(), channels);
                    EXPECT_EQ (info->sampleRate, rate);
                    EXPECT_EQ (info->numChannels, numChannels);

                    const auto view = readWithSndfile (target);
                    ASSERT_TRUE (view.opened);
                    EXPECT_EQ (view.info.frames, 3000);
                    EXPECT_EQ (view.info.channels, numChannels);
                    EXPECT_EQ (view.info.samplerate, rate);
                    EXPECT_EQ (view.info.format & SF_FORMAT_SUBMASK, bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);

                    for (int j = 0; j < 3000; j += 7)
                        for (int c = 0; c < numChannels; ++c)
                            ASSERT_EQ (view.interleaved[(size_t) (j * numChannels + c)] >> (32 - bits), toFileInt (channels[(size_t) c][(size_t) j], bits))
                                << "frame " << j;

                    if (juce::String (extension) == ".flac")
                    {
                        // The library keeps no metadata in FLAC files.
                        EXPECT_EQ (data.clipPoints, (WaveformClipPoints { 0, 2999, -1, -1, 0, 0, 0 }));
                        continue;
                    }

                    EXPECT_EQ (data.clipPoints, (WaveformClipPoints { 0, 2999, 1000, 2500, 0, 0, 0 }));
                    EXPECT_EQ (info->clipPoints, data.clipPoints);
                    EXPECT_EQ (info->keyLow, 36);
                    EXPECT_EQ (info->keyHigh, 47);
                    EXPECT_EQ (info->lowVelocity, 10);
                    EXPECT_EQ (info->highVelocity, 99);
                    EXPECT_EQ (info->rootNote, 41);

                    ASSERT_TRUE (view.hasInstrument);
                    EXPECT_EQ (view.instrument.basenote, 41);
                    ASSERT_GE (view.instrument.loop_count, 1);
                    EXPECT_EQ (view.instrument.loops[0].mode, SF_LOOP_FORWARD);
                    EXPECT_EQ (view.instrument.loops[0].start, 1000u);
                    // libsndfile reports the loop end one past the last frame: the WAV
                    // sampler chunk's end plus one, the AIFF end marker as it stands.
                    EXPECT_EQ (view.instrument.loops[0].end, 2501u);
                }
}

// A file that is to play through once holds the audio its loop shaped (the crossfade
// baked in) but no loop: libsndfile finds no loop and this system reads none back, in
// WAV and AIFF alike, also where the mapping metadata gives the sampler chunks a reason
// to be written.
TEST (WaveformFileSave, AFileThatPlaysOnceKeepsTheCrossfadeButStoresNoLoop)
{
    const auto folder = scratchFolder ("plays-once");
    const auto channels = gridChannels (1, 12000, 24, 31);

    for (const char* extension : { ".wav", ".aiff" })
    {
        SCOPED_TRACE (extension);
        const auto looped = folder.getChildFile (juce::String ("looped") + extension);
        const auto once = folder.getChildFile (juce::String ("once") + extension);

        auto request = requestFor (looped, channels, 48000);
        request.loopStart = 6000;
        request.loopEnd = 9999;
        request.crossfadeStart = 4000;
        request.crossfadeLength = 2000;
        request.mappingMetadata.rootNote = 60;
        request.mappingMetadata.keyLow = 48;
        request.mappingMetadata.keyHigh = 72;
        ASSERT_TRUE (save (request));

        request.targetFile = once;
        request.storesLoop = false;
        ASSERT_TRUE (save (request));

        const auto withLoop = readWithSndfile (looped);
        const auto without = readWithSndfile (once);
        ASSERT_TRUE (withLoop.opened && without.opened);
        ASSERT_TRUE (withLoop.hasInstrument);
        EXPECT_EQ (withLoop.instrument.loop_count, 1);
        EXPECT_TRUE (! without.hasInstrument || without.instrument.loop_count == 0) << without.instrument.loop_count;
        EXPECT_EQ (without.interleaved, withLoop.interleaved) << "the same audio, crossfade included";

        // The crossfade changed the audio: without a loop there is none to bake.
        const auto plain = folder.getChildFile (juce::String ("plain") + extension);
        request.targetFile = plain;
        request.loopStart = request.loopEnd = request.crossfadeStart = -1;
        ASSERT_TRUE (save (request));
        EXPECT_NE (readWithSndfile (plain).interleaved, withLoop.interleaved);

        const auto data = load (once);
        EXPECT_EQ (data.clipPoints.loopStart, -1);
        EXPECT_EQ (data.clipPoints.loopEnd, -1);
        const auto info = sample_map_file_operations::readImportedSampleInfo (once, false, 0);
        ASSERT_TRUE (info.has_value());
        ASSERT_TRUE (info->clipPoints.has_value());
        EXPECT_FALSE (info->clipPoints->hasLoop());
    }
}

// The AIFF and the WAV written from the same region hold the same loop for every reader.
// libsndfile, an independent reader, reports a loop end one past the last looped frame
// for both formats (the WAV sampler chunk's end plus one, the AIFF end marker as it
// stands), and this system reads both back as the region's loop. At 44100 Hz, 48000 Hz
// data of 12000 frames becomes 11025 frames; a loop keeps its length as nearly as whole
// frames allow: 480..999 (520 frames) starts at llround (480 x 0.91875) = 441 and runs
// llround (520 x 0.91875) = 478 frames, to 918; 1000..11999 (11000 frames) starts at
// 919 and runs 10106 frames, to 11024, the last frame.
TEST (WaveformFileSave, AiffAndWavFromOneRegionHoldTheSameLoop)
{
    const auto folder = scratchFolder ("same-loop");
    const auto channels = gridChannels (1, 12000, 24, 77);

    struct Case
    {
        const char* name;
        int64_t loopStart, loopEnd; // the region's, at 48000 Hz
        int outputRate;
        int64_t frames, fileLoopStart, fileLoopEnd; // the file's, last frame inclusive
    };

    const Case cases[] = {
        { "inside", 1000, 9999, 48000, 12000, 1000, 9999 },
        { "from-frame-0", 0, 9999, 48000, 12000, 0, 9999 },
        { "through-the-last-frame", 1000, 11999, 48000, 12000, 1000, 11999 },
        { "one-frame", 500, 500, 48000, 12000, 500, 500 },
        { "resampled", 480, 999, 44100, 11025, 441, 918 },
        { "resampled-through-the-last-frame", 1000, 11999, 44100, 11025, 919, 11024 },
    };

    for (const auto& c : cases)
        for (const char* extension : { ".wav", ".aiff" })
        {
            const auto target = folder.getChildFile (juce::String (c.name) + extension);
            SCOPED_TRACE (target.getFileName().toStdString());

            auto request = requestFor (target, channels, 48000);
            request.targetSampleRate = c.outputRate;
            request.loopStart = c.loopStart;
            request.loopEnd = c.loopEnd;
            ASSERT_TRUE (save (request));

            const auto view = readWithSndfile (target);
            ASSERT_TRUE (view.opened);
            EXPECT_EQ (view.info.frames, c.frames);
            ASSERT_TRUE (view.hasInstrument);
            ASSERT_EQ (view.instrument.loop_count, 1);
            EXPECT_EQ (view.instrument.loops[0].mode, SF_LOOP_FORWARD);
            EXPECT_EQ (view.instrument.loops[0].start, (unsigned int) c.fileLoopStart);
            EXPECT_EQ (view.instrument.loops[0].end, (unsigned int) c.fileLoopEnd + 1);

            const auto data = load (target);
            EXPECT_EQ (data.totalFrames, c.frames);
            EXPECT_EQ (data.clipPoints.loopStart, c.fileLoopStart);
            EXPECT_EQ (data.clipPoints.loopEnd, c.fileLoopEnd);

            const auto info = sample_map_file_operations::readImportedSampleInfo (target, false, 0);
            ASSERT_TRUE (info.has_value());
            EXPECT_EQ (info->clipPoints, data.clipPoints);
        }
}

// A file the writer saved, read back through the import: which values come back is
// what each format's standard chunks can hold. WAV: the sampler chunk (root, loop, pitch
// fraction) and the instrument chunk (root, detune = fine tune, gain = volume, keys,
// velocities). AIFF: the instrument chunk (the same values, and the loop's markers).
// FLAC: the audio library stores no metadata in FLAC. Neither keeps the whole-semitone
// tune, pan, the crossfade settings or the fades (they are baked into the audio). Where a
// chunk must carry a root but none was given, it carries the formats' default, 60.
TEST (WaveformFileSave, WhatEachFormatKeepsComesBack)
{
    const auto folder = scratchFolder ("kept-values");
    const auto channels = gridChannels (1, 3000, 16, 5);
    std::cout << "seed 5\n";

    using Opt = std::optional<int>;
    constexpr auto none = std::nullopt;

    struct Mapping
    {
        int keyLow, keyHigh, lowVelocity, highVelocity, rootNote, tune, fineTune, volume;
        int64_t loopStart, loopEnd;
    };

    struct Expected
    {
        Opt keyLow, keyHigh, lowVelocity, highVelocity, rootNote, tune, fineTune, volume;
        int64_t loopStart, loopEnd;
    };

    struct Case
    {
        const char* name;
        Mapping written;
        Expected read;
        int sndfileDetune = 0, sndfileGain = 0; // what libsndfile finds in the instrument chunk
    };

    const Mapping full { 36, 47, 10, 99, 41, 3, -25, -6, 1000, 2500 };
    const Mapping sharp { 36, 47, 10, 99, 41, 0, 30, 6, -1, -1 };
    const Mapping loopOnly { -1, -1, -1, -1, -1, 0, 0, 0, 1000, 2500 };
    const Mapping nothing { -1, -1, -1, -1, -1, 0, 0, 0, -1, -1 };
    const Mapping levelOnly { -1, -1, -1, -1, 50, 0, -10, -12, -1, -1 };

    const Case cases[] = {
        { "full.wav", full, { 36, 47, 10, 99, 41, none, -25, -6, 1000, 2500 }, -25, -6 },
        { "full.aiff", full, { 36, 47, 10, 99, 41, none, -25, -6, 1000, 2500 }, -25, -6 },
        { "full.flac", full, { none, none, none, none, none, none, none, none, -1, -1 } },
        { "sharp.wav", sharp, { 36, 47, 10, 99, 41, none, 30, 6, -1, -1 }, 30, 6 },
        { "sharp.aif", sharp, { 36, 47, 10, 99, 41, none, 30, 6, -1, -1 }, 30, 6 },
        // The loop's chunk needs a root: 60. WAV has no instrument chunk then; AIFF's
        // holds its defaults (keys 0..127, velocities 1..127).
        { "loop.wav", loopOnly, { none, none, none, none, 60, none, none, none, 1000, 2500 } },
        { "loop.aiff", loopOnly, { 0, 127, 1, 127, 60, none, 0, 0, 1000, 2500 } },
        // Nothing for the sampler chunks: no root comes back.
        { "nothing.wav", nothing, { none, none, none, none, none, none, none, none, -1, -1 } },
        { "nothing.aiff", nothing, { none, none, none, none, none, none, none, none, -1, -1 } },
        // A WAV instrument chunk for a level without keys gets the full key range; the
        // velocities are the library's defaults.
        { "level.wav", levelOnly, { 0, 127, 1, 127, 50, none, -10, -12, -1, -1 }, -10, -12 },
        { "level.aiff", levelOnly, { 0, 127, 1, 127, 50, none, -10, -12, -1, -1 }, -10, -12 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto request = requestFor (folder.getChildFile (c.name), channels, 44100);
        request.bitDepth = 16;
        request.loopStart = c.written.loopStart;
        request.loopEnd = c.written.loopEnd;
        auto& m = request.mappingMetadata;
        m.keyLow = c.written.keyLow;
        m.keyHigh = c.written.keyHigh;
        m.lowVelocity = c.written.lowVelocity;
        m.highVelocity = c.written.highVelocity;
        m.rootNote = c.written.rootNote;
        m.tune = c.written.tune;
        m.fineTune = c.written.fineTune;
        m.volume = c.written.volume;
        m.pan = 20;
        m.crossfadeCurve = 3;
        m.crossfadeHiCutStartHz = 500;
        request.fadeInLength = 8;
        ASSERT_TRUE (save (request));

        const auto info = sample_map_file_operations::readImportedSampleInfo (request.targetFile, false, 0);
        ASSERT_TRUE (info.has_value());
        const Expected got { info->keyLow, info->keyHigh, info->lowVelocity, info->highVelocity, info->rootNote, info->tune,
                             info->fineTune, info->volume, info->clipPoints->loopStart, info->clipPoints->loopEnd };
        EXPECT_EQ (got.keyLow, c.read.keyLow);
        EXPECT_EQ (got.keyHigh, c.read.keyHigh);
        EXPECT_EQ (got.lowVelocity, c.read.lowVelocity);
        EXPECT_EQ (got.highVelocity, c.read.highVelocity);
        EXPECT_EQ (got.rootNote, c.read.rootNote);
        EXPECT_EQ (got.tune, c.read.tune);
        EXPECT_EQ (got.fineTune, c.read.fineTune);
        EXPECT_EQ (got.volume, c.read.volume);
        EXPECT_EQ (got.loopStart, c.read.loopStart);
        EXPECT_EQ (got.loopEnd, c.read.loopEnd);

        // Never kept: pan, the crossfade settings, the fades.
        EXPECT_FALSE (info->pan.has_value());
        EXPECT_FALSE (info->crossfadeCurve.has_value());
        EXPECT_FALSE (info->crossfadeHiCutStartHz.has_value());
        EXPECT_EQ (info->clipPoints->fadeInLength, 0);

        // libsndfile reads the same root. In AIFF it reads the whole "INST" chunk; in WAV
        // only the "smpl" chunk, reporting its pitch fraction as a detune in cents (a
        // sample 25 cents above its root: 25) and its own defaults for the rest.
        const auto view = readWithSndfile (request.targetFile);
        ASSERT_TRUE (view.opened);

        if (c.read.rootNote.has_value() && c.read.keyLow.has_value())
        {
            const bool wav = request.targetFile.hasFileExtension ("wav");
            ASSERT_TRUE (view.hasInstrument);
            EXPECT_EQ (view.instrument.basenote, *c.read.rootNote);
            EXPECT_EQ (view.instrument.key_lo, wav ? 0 : *c.read.keyLow);
            EXPECT_EQ (view.instrument.key_hi, wav ? 127 : *c.read.keyHigh);
            EXPECT_EQ (view.instrument.detune, wav ? std::max (0, -c.sndfileDetune) : c.sndfileDetune);
            EXPECT_EQ (view.instrument.gain, wav ? 1 : c.sndfileGain);
        }
    }
}

TEST (WaveformFileSave, SamplerChunkByteLayout)
{
    const auto folder = scratchFolder ("smpl-layout");
    const auto channels = gridChannels (2, 2000, 24, 9);

    auto request = requestFor (folder.getChildFile ("loop.wav"), channels, 48000);
    request.loopStart = 100;
    request.loopEnd = 1900;
    request.mappingMetadata.rootNote = 62;
    request.mappingMetadata.keyLow = 60;
    request.mappingMetadata.keyHigh = 64;
    request.mappingMetadata.lowVelocity = 20;
    request.mappingMetadata.highVelocity = 110;
    ASSERT_TRUE (save (request));

    const auto smpl = findChunk (request.targetFile, "smpl");
    ASSERT_EQ (smpl.size(), 60u) << "36 bytes of header, one loop of 24";
    const uint32_t expected[] = { 0, 0, 0, 62, 0, 0, 0, 1, 0, // manufacturer .. sampler data
                                  0, 0, 100, 1900, 0, 0 };    // loop: id, type (forward), start, end, fraction, play count

    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_EQ (readLe32 (smpl, i * 4), expected[i]) << "field " << i;

    const auto inst = findChunk (request.targetFile, "inst");
    ASSERT_EQ (inst.size(), 7u);
    EXPECT_EQ (std::vector<uint8_t> (inst.begin(), inst.end()), (std::vector<uint8_t> { 62, 0, 0, 60, 64, 20, 110 }));
}

// A WAV file's sampler metadata follows its audio data, where samplers look for it:
// after the writer's header ("JUNK", the room the library keeps for a large-file
// header, and "fmt ") comes "data", then "smpl" and "inst". Every chunk starts on an
// even byte (an odd body is followed by a zero pad byte), the last one ends the file
// and the RIFF size covers it all. libsndfile, an independent reader, and a fresh
// read of our own find the same audio, loop, root and key range.
TEST (WaveformFileSave, WavMetadataFollowsTheAudioData)
{
    const auto folder = scratchFolder ("wav-layout");

    struct Case
    {
        const char* name;
        int numChannels, bits, frames;
        bool loop, mapped;
        std::vector<std::string> ids;
    };

    const Case cases[] = {
        // 1001 frames of 24-bit mono: 3003 bytes of audio, then a pad byte.
        { "odd.wav", 1, 24, 1001, true, true, { "JUNK", "fmt ", "data", "smpl", "inst" } },
        { "even.wav", 2, 16, 1000, true, true, { "JUNK", "fmt ", "data", "smpl", "inst" } },
        { "keys-only.wav", 1, 24, 1001, false, true, { "JUNK", "fmt ", "data", "smpl", "inst" } },
        { "loop-only.wav", 1, 16, 1000, true, false, { "JUNK", "fmt ", "data", "smpl" } },
        // Nothing for the sampler chunks: the audio alone.
        { "plain.wav", 1, 24, 1001, false, false, { "JUNK", "fmt ", "data" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto channels = gridChannels (c.numChannels, c.frames, c.bits, 21);
        auto request = requestFor (folder.getChildFile (c.name), channels, 44100);
        request.bitDepth = c.bits;

        if (c.loop)
        {
            request.loopStart = 100;
            request.loopEnd = 899;
        }

        if (c.mapped)
        {
            request.mappingMetadata.rootNote = 62;
            request.mappingMetadata.keyLow = 60;
            request.mappingMetadata.keyHigh = 64;
            request.mappingMetadata.lowVelocity = 20;
            request.mappingMetadata.highVelocity = 110;
        }

        ASSERT_TRUE (save (request));

        juce::MemoryBlock block;
        ASSERT_TRUE (request.targetFile.loadFileAsData (block));
        const std::vector<uint8_t> bytes (static_cast<const uint8_t*> (block.getData()),
                                          static_cast<const uint8_t*> (block.getData()) + block.getSize());
        ASSERT_GE (bytes.size(), 12u);
        EXPECT_EQ (std::string (bytes.begin(), bytes.begin() + 4), "RIFF");
        EXPECT_EQ (std::string (bytes.begin() + 8, bytes.begin() + 12), "WAVE");
        EXPECT_EQ (readLe32 (bytes, 4), bytes.size() - 8) << "the RIFF size covers the whole file";

        const auto chunks = chunkList (request.targetFile);
        std::vector<std::string> ids;

        for (const auto& chunk : chunks)
        {
            ids.push_back (chunk.id);
            EXPECT_EQ (chunk.offset % 2, 0u) << chunk.id;

            if ((chunk.length & 1) != 0)
            {
                ASSERT_LT (chunk.offset + 8 + chunk.length, bytes.size()) << chunk.id << ": no pad byte";
                EXPECT_EQ (bytes[chunk.offset + 8 + chunk.length], 0) << chunk.id << ": its pad byte";
            }
        }

        EXPECT_EQ (ids, c.ids);
        ASSERT_FALSE (chunks.empty());
        const auto& last = chunks.back();
        EXPECT_EQ (last.offset + 8 + last.length + (last.length & 1), bytes.size()) << "the last chunk ends the file";

        const auto data = std::find_if (chunks.begin(), chunks.end(), [] (const ChunkEntry& e)
                                        { return e.id == "data"; });
        ASSERT_NE (data, chunks.end());
        EXPECT_EQ (data->length, (uint32_t) (c.frames * c.numChannels * c.bits / 8));

        const auto inst = std::find_if (chunks.begin(), chunks.end(), [] (const ChunkEntry& e)
                                        { return e.id == "inst"; });

        if (inst != chunks.end())
        {
            EXPECT_EQ (inst->length, 7u) << "root, detune, gain, key range, velocity range";
        }

        const auto view = readWithSndfile (request.targetFile);
        ASSERT_TRUE (view.opened);
        ASSERT_EQ (view.info.frames, c.frames);
        ASSERT_EQ (view.info.channels, c.numChannels);

        for (int j = 0; j < c.frames; ++j)
            for (int ch = 0; ch < c.numChannels; ++ch)
                ASSERT_EQ (view.interleaved[(size_t) (j * c.numChannels + ch)] >> (32 - c.bits), toFileInt (channels[(size_t) ch][(size_t) j], c.bits))
                    << "frame " << j;

        const auto loaded = load (request.targetFile);
        EXPECT_EQ (loaded.channels, channels);
        const auto info = sample_map_file_operations::readImportedSampleInfo (request.targetFile, false, 0);
        ASSERT_TRUE (info.has_value());

        if (c.loop)
        {
            ASSERT_TRUE (view.hasInstrument);
            ASSERT_GE (view.instrument.loop_count, 1);
            EXPECT_EQ (view.instrument.loops[0].start, 100u);
            EXPECT_EQ (view.instrument.loops[0].end, 900u) << "libsndfile gives the WAV loop end one past its last frame";
            EXPECT_EQ (loaded.clipPoints.loopStart, 100);
            EXPECT_EQ (loaded.clipPoints.loopEnd, 899);
        }
        else
        {
            EXPECT_EQ (loaded.clipPoints.loopStart, -1);
        }

        if (c.mapped)
        {
            ASSERT_TRUE (view.hasInstrument);
            EXPECT_EQ (view.instrument.basenote, 62);
            EXPECT_EQ (info->rootNote, 62);
            EXPECT_EQ (info->keyLow, 60);
            EXPECT_EQ (info->keyHigh, 64);
            EXPECT_EQ (info->lowVelocity, 20);
            EXPECT_EQ (info->highVelocity, 110);
        }
        else
        {
            EXPECT_EQ (info->keyLow, std::nullopt);
        }
    }
}

// The AIFF markers lie between frames: the start marker before the first looped frame,
// the end marker after the last one, so a loop through the last of 2000 frames ends at
// marker position 2000. Positions worked by hand: 100 = 0x64, 901 = 3 x 256 + 133,
// 1500 = 5 x 256 + 220, 2000 = 7 x 256 + 208.
TEST (WaveformFileSave, AiffMarkerAndInstrumentByteLayout)
{
    const auto folder = scratchFolder ("aiff-layout");
    const auto channels = gridChannels (1, 2000, 16, 10);

    struct Case
    {
        const char* name;
        int64_t loopStart, loopEnd;
        uint8_t start[4], end[4];
    };

    const Case cases[] = {
        { "inside.aif", 100, 900, { 0, 0, 0, 100 }, { 0, 0, 3, 133 } },
        { "to-the-last-frame.aif", 1500, 1999, { 0, 0, 5, 220 }, { 0, 0, 7, 208 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto request = requestFor (folder.getChildFile (c.name), channels, 44100);
        request.bitDepth = 16;
        request.loopStart = c.loopStart;
        request.loopEnd = c.loopEnd;
        request.mappingMetadata.rootNote = 60;
        request.mappingMetadata.keyLow = 55;
        request.mappingMetadata.keyHigh = 65;
        ASSERT_TRUE (save (request));

        const auto mark = findChunk (request.targetFile, "MARK");
        const std::vector<uint8_t> expectedMark {
            0, 2,                                                 // two markers
            0, 1, c.start[0], c.start[1], c.start[2], c.start[3], // marker 1 at the loop start
            11, 'L', 'o', 'o', 'p', ' ', 'S', 't', 'a', 'r', 't', 0,
            0, 2, c.end[0], c.end[1], c.end[2], c.end[3], // marker 2 after the last looped frame
            9, 'L', 'o', 'o', 'p', ' ', 'E', 'n', 'd', 0
        };
        EXPECT_EQ (mark, expectedMark);

        const auto inst = findChunk (request.targetFile, "INST");
        const std::vector<uint8_t> expectedInst {
            60, 0, 55, 65, 1, 127, // root, detune, key range, velocity range (library defaults)
            0, 0,                  // gain
            0, 1, 0, 1, 0, 2,      // sustain loop: forward, from marker 1 to marker 2
            0, 0, 0, 0, 0, 0       // no release loop
        };
        EXPECT_EQ (inst, expectedInst);
    }
}

TEST (WaveformFileSave, RangeBitDepthAndFlacLevelAreLimited)
{
    const auto folder = scratchFolder ("limits");
    const auto channels = gridChannels (2, 1000, 16, 12);

    auto wide = requestFor (folder.getChildFile ("range.wav"), channels, 44100);
    wide.rangeStart = -10;
    wide.rangeEnd = 5000;
    wide.bitDepth = 32;
    ASSERT_TRUE (save (wide));
    const auto whole = load (wide.targetFile);
    EXPECT_EQ (whole.totalFrames, 1000);
    EXPECT_EQ (whole.bitDepth, 24);
    EXPECT_EQ (whole.channels, channels);

    auto part = requestFor (folder.getChildFile ("part.wav"), channels, 44100);
    part.rangeStart = 100;
    part.rangeEnd = 199;
    part.bitDepth = 8;
    ASSERT_TRUE (save (part));
    const auto cut = load (part.targetFile);
    EXPECT_EQ (cut.bitDepth, 16);
    ASSERT_EQ (cut.totalFrames, 100);
    EXPECT_EQ (cut.channels[1][0], channels[1][100]);

    // Channel data that stops short of the range: the analysis data, as one channel.
    const std::vector<std::vector<float>> shortChannels { std::vector<float> (channels[0].begin(), channels[0].begin() + 500) };
    const auto mean = meanOf (channels);
    auto fallback = requestFor (folder.getChildFile ("mean.wav"), shortChannels, 44100);
    fallback.totalFrames = 1000;
    fallback.rangeEnd = 999;
    fallback.analysisSamples = &mean;
    fallback.bitDepth = 24;
    ASSERT_TRUE (save (fallback));
    const auto mono = load (fallback.targetFile);
    ASSERT_EQ (mono.numChannels, 1);
    EXPECT_EQ (mono.totalFrames, 1000);

    // The fallback vectors serve when the main ones are absent.
    auto viaFallback = requestFor (folder.getChildFile ("fallback.wav"), channels, 44100);
    viaFallback.channelSamples = nullptr;
    viaFallback.fallbackChannelSamples = &channels;
    viaFallback.bitDepth = 16;
    ASSERT_TRUE (save (viaFallback));
    EXPECT_EQ (load (viaFallback.targetFile).channels, channels);

    // FLAC levels above 8 act as 8 and below 0 as 0: the files are byte for byte the same.
    const auto flacWithLevel = [&] (const char* name, int level)
    {
        auto r = requestFor (folder.getChildFile (name), channels, 44100);
        r.flacCompressionLevel = level;
        EXPECT_TRUE (save (r));
        juce::MemoryBlock block;
        r.targetFile.loadFileAsData (block);
        return block;
    };

    EXPECT_EQ (flacWithLevel ("l12.flac", 12), flacWithLevel ("l8.flac", 8));
    EXPECT_EQ (flacWithLevel ("lneg.flac", -1), flacWithLevel ("l0.flac", 0));
}

TEST (WaveformFileSave, RateConversionMovesLengthLoopAndFades)
{
    const auto folder = scratchFolder ("rate");
    const auto channels = gridChannels (2, 4800, 24, 13);

    auto request = requestFor (folder.getChildFile ("down.wav"), channels, 48000);
    request.targetSampleRate = 44100;
    request.loopStart = 480;
    request.loopEnd = 999;
    request.mappingMetadata.rootNote = 60;
    ASSERT_TRUE (save (request));

    const auto data = load (request.targetFile);
    EXPECT_EQ (data.sampleRate, 44100);
    EXPECT_EQ (data.totalFrames, std::llround (4800.0 * 44100.0 / 48000.0));
    EXPECT_EQ (data.clipPoints.loopStart, 441);
    EXPECT_EQ (data.clipPoints.loopEnd, 918) << "520 frames make 477.75, so 478 from 441";

    // The audio is the linear interpolation, within one step of 24 bits.
    juce::AudioBuffer<float> in (2, 4800);

    for (int c = 0; c < 2; ++c)
        std::copy (channels[(size_t) c].begin(), channels[(size_t) c].end(), in.getWritePointer (c));

    const auto expected = waveform_file_io::resampleBuffer (in, 48000, 44100);
    ASSERT_EQ ((int64_t) expected.getNumSamples(), data.totalFrames);

    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < expected.getNumSamples(); ++j)
            ASSERT_NEAR (data.channels[(size_t) c][(size_t) j], expected.getSample (c, j), 1.0f / 8388608.0f) << j;

    // Up-sampling: a loop start of 0 stays 0, and the loop of 101 frames becomes 202.
    auto up = requestFor (folder.getChildFile ("up.aiff"), channels, 22050);
    up.targetSampleRate = 44100;
    up.loopStart = 0;
    up.loopEnd = 100;
    up.mappingMetadata.rootNote = 60;
    ASSERT_TRUE (save (up));
    const auto upData = load (up.targetFile);
    EXPECT_EQ (upData.totalFrames, 9600);
    EXPECT_EQ (upData.clipPoints.loopStart, 0);
    EXPECT_EQ (upData.clipPoints.loopEnd, 201);
}

TEST (WaveformFileSave, CrossfadeAndFadesAreBakedIntoTheFile)
{
    const auto folder = scratchFolder ("baked");
    const auto channels = gridChannels (2, 6000, 24, 14);
    std::cout << "seed 14\n";

    struct Case
    {
        const char* name;
        int rate;
        int hiCutHz;
        int curve;
    };

    // 22.05 kHz with a hi-cut is where the sweep passes Nyquist.
    for (const auto& c : { Case { "plain.wav", 44100, 20000, 2 }, Case { "hicut.wav", 48000, 300, 3 }, Case { "low-rate.wav", 22050, 200, 1 } })
    {
        SCOPED_TRACE (c.name);
        auto request = requestFor (folder.getChildFile (c.name), channels, c.rate);
        request.loopStart = 3000;
        request.loopEnd = 5000;
        request.crossfadeStart = 2000;
        request.crossfadeLength = 1000;
        request.crossfadeCurve = c.curve;
        request.crossfadeHiCutStartHz = c.hiCutHz;
        request.crossfadeHiCutCurveMode = 7; // read as 1
        request.crossfadeHiCutCurve = -70;
        request.fadeInLength = 100;
        request.fadeOutLength = 50;
        ASSERT_TRUE (save (request));

        juce::AudioBuffer<float> expected (2, 6000);

        for (int ch = 0; ch < 2; ++ch)
            std::copy (channels[(size_t) ch].begin(), channels[(size_t) ch].end(), expected.getWritePointer (ch));

        waveform_file_io::renderLoopCrossfadeIntoBuffer (expected, 2000, 3000, 5000, 1000, static_cast<corvane::CrossfadeCurve> (c.curve),
                                                         c.hiCutHz, corvane::crossfade_hicut::CurveMode::powerCurve, -70, c.rate);
        waveform_file_io::renderFadeInOutIntoBuffer (expected, 100, 50);

        const auto data = load (request.targetFile);
        ASSERT_EQ (data.totalFrames, 6000);

        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < 6000; ++j)
            {
                const float v = data.channels[(size_t) ch][(size_t) j];
                ASSERT_TRUE (std::isfinite (v));
                // An equal-power crossfade of unrelated material may pass full scale: the file clips it.
                const float clipped = std::clamp (expected.getSample (ch, j), -1.0f, 8388607.0f / 8388608.0f);
                ASSERT_NEAR (v, clipped, 1.0f / 8388608.0f) << "channel " << ch << " frame " << j;
            }

        // The loop end now continues the (filtered) frame before the loop start, the
        // crossfade's first frames are almost untouched and the fades are baked.
        EXPECT_EQ (data.channels[0][0], 0.0f);
        EXPECT_NEAR (data.channels[0][3999], channels[0][3999], 0.05f);
        EXPECT_NEAR (data.channels[1][5999], channels[1][5999] / 50.0f, 1.0f / 8388608.0f);

        if (c.hiCutHz == 20000)
        {
            EXPECT_NEAR (data.channels[0][5000], channels[0][2999], 1.0f / 8388608.0f);
        }
    }
}

TEST (WaveformFileSave, NoLoopMeansNoLoopKeysAndNoCrossfade)
{
    const auto folder = scratchFolder ("no-loop");
    const auto channels = gridChannels (1, 1000, 16, 15);

    auto request = requestFor (folder.getChildFile ("x.wav"), channels, 44100);
    request.loopStart = 200;
    request.loopEnd = -1;
    request.crossfadeStart = 0;
    request.crossfadeLength = 100;
    request.bitDepth = 16;
    ASSERT_TRUE (save (request));

    const auto data = load (request.targetFile);
    EXPECT_EQ (data.channels, channels);
    EXPECT_EQ (data.clipPoints.loopStart, -1);
    // Nothing else for the sampler chunk either (no root, keys, fine tune or level): none.
    EXPECT_TRUE (findChunk (request.targetFile, "smpl").empty());

    // With a root there is one, without a loop.
    request.mappingMetadata.rootNote = 60;
    ASSERT_TRUE (save (request));
    EXPECT_EQ (findChunk (request.targetFile, "smpl").size(), 60u) << "the library always leaves room for one loop";
    EXPECT_EQ (readLe32 (findChunk (request.targetFile, "smpl"), 28), 0u) << "no sample loop";
}

//==============================================================================
using test_support::ScopedFileSizeLimit;

TEST (WaveformFileSave, EveryFailureHasItsMessageAndLeavesTheTargetAsItWas)
{
    const auto channels = gridChannels (2, 200000, 24, 16);
    const std::vector<std::vector<float>> noChannels;
    const std::vector<float> shortMean (10, 0.0f);

    struct Case
    {
        const char* name;
        const char* target; // inside the case's folder
        bool existingFile;  // an old file sits at the target and must survive
        std::function<void (SaveRequest&)> change;
        const char* message;
    };

    const Case cases[] = {
        { "unsupported extension", "take.bwf", true, [] (SaveRequest&) {}, "Unsupported file type. Use WAV, AIFF, or FLAC." },
        { "no frames", "take.wav", true, [] (SaveRequest& r)
          { r.totalFrames = 0; },
          "No sample is loaded." },
        { "no data", "take.wav", true, [&] (SaveRequest& r)
          { r.channelSamples = &noChannels; },
          "No sample is loaded." },
        { "data shorter than the range", "take.wav", true,
          [&] (SaveRequest& r)
          { r.channelSamples = &noChannels; r.analysisSamples = &shortMean; },
          "No sample is loaded." },
        { "too long at the output rate", "take.wav", true, [] (SaveRequest& r)
          { r.sourceSampleRate = 1; r.targetSampleRate = 192000; },
          "The sample is too long to write." },
        { "a folder at the target", "folder.wav", false, [] (SaveRequest&) {}, "Couldn't open the destination file for writing." },
        { "missing folder", "missing/take.wav", false, [] (SaveRequest&) {}, "Couldn't open the destination file for writing." },
        { "bit depth the WAV writer refuses", "take.wav", true, [] (SaveRequest& r)
          { r.bitDepth = 20; },
          "Couldn't create an audio writer for that format." },
        { "bit depth the FLAC writer refuses", "take.flac", true, [] (SaveRequest& r)
          { r.bitDepth = 18; },
          "Couldn't create an audio writer for that format." },
        { "disk full while writing", "take.wav", true, [] (SaveRequest&) {}, "Failed while writing the sample file." },
        { "disk full while writing FLAC", "take.flac", true, [] (SaveRequest&) {}, "Failed while writing the sample file." },
        { "rename refused", "take.aiff", true, [] (SaveRequest&) {}, "Couldn't replace the existing file." },
        { "read-only target", "take.wav", true, [] (SaveRequest&) {}, "Couldn't open the destination file for writing." },
    };

    int index = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = scratchFolder ("failures-" + juce::String (index++));
        folder.getChildFile ("folder.wav").createDirectory();
        const auto target = folder.getChildFile (c.target);

        if (c.existingFile)
            target.replaceWithText ("the user's original");

        auto request = requestFor (target, channels, 48000);
        c.change (request);

        juce::String error = "stale";
        bool ok = true;
        const juce::String name (c.name);

        if (name.startsWith ("read-only"))
        {
            ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0444), 0);
        }

        if (name.startsWith ("disk full"))
        {
            ScopedFileSizeLimit limit (64 * 1024);
            ok = waveform_file_io::saveRangeToFile (request, error);
        }
        else if (name.startsWith ("rename"))
        {
            AtomicFileReplacement::ScopedCommitFailureForTesting refuse;
            ok = waveform_file_io::saveRangeToFile (request, error);
        }
        else
        {
            ok = waveform_file_io::saveRangeToFile (request, error);
        }

        EXPECT_FALSE (ok);
        EXPECT_EQ (error, c.message);

        if (c.existingFile)
            EXPECT_EQ (target.loadFileAsString(), "the user's original");
        else
            EXPECT_TRUE (! target.existsAsFile());

        EXPECT_TRUE (folder.getChildFile ("folder.wav").isDirectory());
        EXPECT_EQ (otherFiles (folder, { "folder.wav", target.getFileName() }), juce::StringArray()) << "no temporary file is left";
    }

    // The error text is emptied by a call that succeeds.
    const auto folder = scratchFolder ("failures-ok");
    auto request = requestFor (folder.getChildFile ("take.wav"), channels, 48000);
    juce::String error = "stale";
    EXPECT_TRUE (waveform_file_io::saveRangeToFile (request, error));
    EXPECT_TRUE (error.isEmpty());
}

// A sample saved onto a FIFO, onto a link to one or onto a link to a socket is refused
// with a sentence and the thing stays as it was: the save never opens it (a FIFO
// would wait for a reader), nor takes a socket for a folder.
TEST (WaveformFileSave, ASaveOntoAFifoOrASocketIsRefusedWithASentence)
{
    using test_support::NonRegularFile;
    const auto folder = scratchFolder ("fifo");
    const auto fifo = folder.getChildFile ("take.wav");
    ASSERT_EQ (test_support::makeNonRegularFile (NonRegularFile::fifo, fifo), "");
    const auto link = folder.getChildFile ("link.wav");
    ASSERT_EQ (::symlink ("take.wav", link.getFullPathName().toRawUTF8()), 0);

    // A socket's path must be short: it lies in a folder of its own under /tmp.
    const auto socketFolder = test_scratch::uniqueTemporaryFolder ("corvane-socket");
    const auto socket = socketFolder.getChildFile ("s.wav");
    ASSERT_EQ (test_support::makeNonRegularFile (NonRegularFile::socket, socket), "");
    const auto socketLink = folder.getChildFile ("socket.wav");
    ASSERT_EQ (::symlink (socket.getFullPathName().toRawUTF8(), socketLink.getFullPathName().toRawUTF8()), 0);

    const auto fifoBefore = test_support::identityOf (fifo);
    const auto socketBefore = test_support::identityOf (socket);
    const auto channels = gridChannels (1, 100, 16, 17);

    const std::pair<juce::File, const char*> rows[] = {
        { fifo, " is a named pipe" },
        { link, " leads to a named pipe" },
        { socketLink, " leads to a socket" },
    };
    for (const auto& [name, said] : rows)
    {
        SCOPED_TRACE (name.getFileName());
        juce::String error;
        EXPECT_FALSE (waveform_file_io::saveRangeToFile (requestFor (name, channels, 44100), error));
        EXPECT_EQ (error, name.getFullPathName().quoted() + said + ", not a file, so nothing was written there.");
        EXPECT_EQ (test_support::identityOf (fifo), fifoBefore);
        EXPECT_EQ (test_support::identityOf (socket), socketBefore);
        EXPECT_EQ (otherFiles (folder, { "take.wav", "link.wav", "socket.wav" }), juce::StringArray()) << "no temporary file is left";
        EXPECT_EQ (otherFiles (socketFolder, { "s.wav" }), juce::StringArray());
    }
    socketFolder.deleteRecursively();
}

TEST (WaveformFileSave, ReplacesAnExistingFileWhole)
{
    const auto folder = scratchFolder ("replace");
    const auto target = folder.getChildFile ("take.wav");
    target.replaceWithText (juce::String::repeatedString ("old", 100000));

    const auto channels = gridChannels (1, 100, 16, 17);
    auto request = requestFor (target, channels, 44100);
    request.bitDepth = 16;
    ASSERT_TRUE (save (request));

    EXPECT_EQ (load (target).channels, channels);
    EXPECT_LT (target.getSize(), 1000) << "nothing of the old, longer file remains";
    EXPECT_EQ (otherFiles (folder, { "take.wav" }), juce::StringArray());
}
} // namespace

namespace
{
// A sample the user saves is synced to the disk once before it replaces the old file
// and keeps that file's permission bits; a cache file is never synced.
TEST (WaveformFileSave, AUsersFileIsSyncedOnceAndKeepsItsModeACacheFileIsNotSynced)
{
    const auto channels = gridChannels (1, 2000, 24, 16);
    const auto folder = scratchFolder ("sync");

    const auto user = folder.getChildFile ("take.wav");
    ASSERT_TRUE (user.replaceWithText ("old"));
    ASSERT_EQ (::chmod (user.getFullPathName().toRawUTF8(), 0640), 0);
    auto request = requestFor (user, channels, 44100);
    juce::String error;
    int before = AtomicFileReplacement::getSyncCountForTesting();
    ASSERT_TRUE (waveform_file_io::saveRangeToFile (request, error)) << error;
    EXPECT_EQ (AtomicFileReplacement::getSyncCountForTesting() - before, 1);
    struct stat info
    {};
    ASSERT_EQ (::stat (user.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0640u);

    request.targetFile = folder.getChildFile ("slice.wav");
    request.fileKind = AtomicFileReplacement::Kind::cacheFile;
    before = AtomicFileReplacement::getSyncCountForTesting();
    ASSERT_TRUE (waveform_file_io::saveRangeToFile (request, error)) << error;
    EXPECT_EQ (AtomicFileReplacement::getSyncCountForTesting() - before, 0);
    EXPECT_TRUE (request.targetFile.existsAsFile());
}
} // namespace
