#include "import/CorvaneSf2Importer.h"
#include "model/SampleMapRegionList.h"
#include "import/CorvaneSf2Structure.h"
#include "import/CorvaneSf2ZoneWalk.h"
#include "import/SampleMapProjectImport.h"
#include "import/Sf2BankBuilder.h"
#include "model/AtomicFileReplacement.h"
#include "model/SampleFileTestWav.h"
#include "model/SampleMapFileOperations.h"
#include "model/SampleMapModes.h"
#include "model/SampleMapRegionBuilding.h"
#include "project/CacheTestSupport.h"
#include "project/CorvaneImportedAudioCache.h"
#include "support/WriterProcesses.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <functional>
#include <optional>
#include <random>
#include <set>
#include <tuple>

#include <sys/stat.h>

namespace sf2 = corvane::sf2_import;
namespace cache = corvane::imported_audio_cache;
using namespace sf2_test;
using corvane::test::CacheTestSettings;

namespace
{
constexpr int64_t day = 24LL * 60 * 60 * 1000;

// Random 16-bit data that also holds both extremes.
std::vector<int16_t> noise (size_t frames, uint32_t seed)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> value (-32768, 32767);
    std::vector<int16_t> data (frames);
    for (auto& v : data)
        v = (int16_t) value (random);
    if (frames >= 2)
        data[0] = -32768, data[1] = 32767;
    return data;
}

juce::File writeBank (const juce::File& folder, const std::vector<uint8_t>& bytes, const juce::String& name = "Bank.sf2")
{
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    if (bytes.empty())
        file.replaceWithText ({}); // an empty file (replaceWithData would delete it)
    else
        file.replaceWithData (bytes.data(), bytes.size());
    return file;
}

// FluidSynth, an independent reader, accepts the bank.
bool fluidSynthLoads (const juce::File& file)
{
    fluid_set_log_function (FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function (FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function (FLUID_ERR, nullptr, nullptr);
    auto* settings = new_fluid_settings();
    auto* synth = new_fluid_synth (settings);
    const int id = fluid_synth_sfload (synth, file.getFullPathName().toRawUTF8(), 0);
    const bool ok = id != FLUID_FAILED && fluid_synth_get_sfont_by_id (synth, id) != nullptr;
    delete_fluid_synth (synth);
    delete_fluid_settings (settings);
    return ok;
}

// libsndfile's view of a cache file: 16-bit or 24-bit PCM WAV with its values as 32-bit
// integers (a 16-bit value v, and a 24-bit v * 256, both as v * 65536).
sample_file_test_wav::SndfileRead<int> readWithSndfile (const juce::File& file)
{
    return sample_file_test_wav::readWithSndfile<int> (file);
}

struct Expected
{
    const char* fileName;
    const char* sourceId;
    const char* group;
    int groupIndex;
    int keyLow, keyHigh, lowVelocity, highVelocity;
    int root, tune, fineTune, volume, pan;
    std::optional<std::pair<int64_t, int64_t>> loop; // loop start and inclusive end
    std::vector<int> channelSamples;                 // bank samples, left first
    int64_t frames;                                  // of the file: the longer of a pair
    int64_t clipStart = 0;
    int64_t clipEnd = -1; // -1: the last frame
};

// Checks one info against what it should be, and its cache file against the bank's
// sample data, through both our reader and libsndfile.
void checkInfo (const SampleMapImportedSampleInfo& info,
                const Expected& e,
                const Bank& bank,
                const juce::File& sf2File,
                const juce::File& cacheFolder)
{
    SCOPED_TRACE (e.fileName);
    const auto file = cacheFolder.getChildFile (e.fileName);

    EXPECT_EQ (info.file, file);
    EXPECT_EQ (info.fileName, juce::String (e.fileName));
    EXPECT_EQ (info.source.kind, (int) SampleMapSourceKind::sf2Sample);
    EXPECT_EQ (info.source.sourceFilePath, sf2File.getFullPathName());
    EXPECT_EQ (info.source.sourceId, juce::String (e.sourceId));
    EXPECT_EQ (info.source.cacheFilePath, file.getFullPathName());
    EXPECT_EQ (info.source.displayName, file.getFileNameWithoutExtension());
    EXPECT_EQ (info.groupName, juce::String (e.group));
    EXPECT_EQ (info.groupIndex, e.groupIndex);
    EXPECT_EQ (info.keyLow, e.keyLow);
    EXPECT_EQ (info.keyHigh, e.keyHigh);
    EXPECT_EQ (info.lowVelocity, e.lowVelocity);
    EXPECT_EQ (info.highVelocity, e.highVelocity);
    EXPECT_EQ (info.rootNote, e.root);
    EXPECT_EQ (info.tune, e.tune);
    EXPECT_EQ (info.fineTune, e.fineTune);
    EXPECT_EQ (info.volume, e.volume);
    EXPECT_EQ (info.pan, e.pan);
    EXPECT_FALSE (info.crossfadeCurve.has_value());

    const auto& firstSample = bank.samples[(size_t) e.channelSamples.front()];
    EXPECT_EQ (info.sampleRate, (int) firstSample.rate);
    EXPECT_EQ (info.numChannels, (int) e.channelSamples.size());

    ASSERT_TRUE (info.clipPoints.has_value());
    EXPECT_EQ (info.clipPoints->sampleStart, e.clipStart);
    EXPECT_EQ (info.clipPoints->sampleEnd, e.clipEnd >= 0 ? e.clipEnd : e.frames - 1);
    EXPECT_EQ (info.clipPoints->crossfadeLength, 0);
    if (e.loop)
    {
        EXPECT_EQ (info.loopModeId, 1);
        EXPECT_EQ (info.clipPoints->loopStart, e.loop->first);
        EXPECT_EQ (info.clipPoints->loopEnd, e.loop->second);
    }
    else
    {
        EXPECT_FALSE (info.loopModeId.has_value());
        EXPECT_FALSE (info.clipPoints->hasLoop());
    }

    // The info holds no decoded audio: a region made from it reads its file when it
    // first needs the audio. The sample data, exactly: v in the 16-bit file, v * 256 in
    // the 24-bit file of a bank with an "sm24" chunk, v / 32768 in what the region then
    // plays, through our reader and through libsndfile's float reading alike.
    EXPECT_EQ (info.sampleData, nullptr);
    auto region = sample_map_file_operations::makeRegion (info, 1);
    ASSERT_TRUE (sample_map_file_operations::ensureRegionSampleDataLoaded (region));
    ASSERT_NE (region.sampleData, nullptr);
    ASSERT_EQ (region.sampleData->getNumChannels(), (int) e.channelSamples.size());
    ASSERT_EQ (region.sampleData->getNumFrames(), e.frames);

    const auto independent = readWithSndfile (file);
    EXPECT_EQ (independent.info.format, SF_FORMAT_WAV | (bank.withSm24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16));
    const auto independentFloats = sample_file_test_wav::readWithSndfile<float> (file);
    ASSERT_EQ (independentFloats.interleaved.size(), independent.interleaved.size());
    EXPECT_EQ (independent.info.samplerate, (int) firstSample.rate);
    ASSERT_EQ (independent.info.channels, (int) e.channelSamples.size());
    ASSERT_EQ ((int64_t) independent.interleaved.size(), e.frames * independent.info.channels);

    for (size_t c = 0; c < e.channelSamples.size(); ++c)
    {
        const auto& data = bank.samples[(size_t) e.channelSamples[c]].data;
        const auto channel = region.sampleData->floatChannels()[c];
        int mismatches = 0;

        for (int64_t i = 0; i < e.frames; ++i)
        {
            // A channel shorter than its pair is padded with silence.
            const int v = i < (int64_t) data.size() ? data[(size_t) i] : 0;
            mismatches += channel[(size_t) i] != (float) v / 32768.0f;
            mismatches += independent.interleaved[(size_t) (i * independent.info.channels) + c] != v * 65536;
            mismatches += independentFloats.interleaved[(size_t) (i * independent.info.channels) + c] != (float) v / 32768.0f;
        }

        EXPECT_EQ (mismatches, 0) << "channel " << c;
    }
}

Sample monoSampleWith (const std::string& name, size_t frames, uint32_t seed)
{
    Sample s;
    s.name = name;
    s.data = noise (frames, seed);
    return s;
}

// A left/right pair: sample 0 left (linked to 1), sample 1 right (linked to 0); the
// right one is longer, so the pair is as long as the left one.
std::vector<Sample> stereoPair()
{
    auto left = monoSampleWith ("Str L", 64, 11);
    left.type = leftSample;
    left.link = 1;
    auto right = monoSampleWith ("Str R", 70, 12);
    right.type = rightSample;
    right.link = 0;
    return { left, right };
}

Bank oneInstrument (std::vector<Sample> samples, std::vector<Zone> instrumentZones, std::vector<Zone> presetZones = { { instrument (0) } })
{
    Bank bank;
    bank.samples = std::move (samples);
    bank.instruments = { { "Inst", std::move (instrumentZones) } };
    bank.presets = { { "Preset", 0, 0, std::move (presetZones) } };
    return bank;
}

struct Case
{
    const char* name;
    std::function<Bank()> makeBank;
    std::vector<Expected> expected;
    bool fluidSynthAccepts = true; // false for a bank with deliberately broken references
    juce::String warnings = {};
};

std::vector<Case> importCases()
{
    std::vector<Case> cases;

    cases.push_back ({ "mono zone with every generator",
                       []
                       {
                           auto s = monoSampleWith ("Piano C4", 100, 1);
                           s.rate = 48000;
                           s.pitchCorrection = 5;
                           s.loop = std::make_pair (10u, 90u);
                           Bank bank;
                           bank.samples = { s };
                           bank.instruments = { { "Piano",
                                                  { { keyRange (40, 60), velRange (1, 100), coarseTune (2), fineTune (-10),
                                                      attenuation (60), pan (-250), reverbSend (200), sampleModes (1),
                                                      rootKey (50), sampleId (0) } } } };
                           bank.presets = { { "Grand", 0, 0, { { instrument (0) } } } };
                           return bank;
                       },
                       // attenuation 60 cB plays 0.4 of that, 2.4 dB down: volume -2 dB.
                       { { "Piano C4_0.wav", "0", "Piano", 0, 40, 60, 1, 100, 50, 2, -5, -2, -50, std::make_pair (10LL, 89LL), { 0 }, 100 } } });

    // The pair's right sample is 6 frames longer: the file keeps all 70 frames, the
    // left channel padded with silence.
    cases.push_back ({ "linked stereo pair panned hard left and right",
                       []
                       { return oneInstrument (stereoPair(), { { pan (-500), sampleId (0) }, { pan (500), sampleId (1) } }); },
                       { { "Str R_1_st.wav", "1", "Inst", 0, 0, 127, 0, 127, 60, 0, 0, 0, 0, std::nullopt, { 0, 1 }, 70 } } });

    // A player starts one voice for a zone, whatever its sample links: a side reached
    // alone plays alone, as a mono region with its own pan.
    cases.push_back ({ "right zone alone plays alone, with its own pan",
                       []
                       { return oneInstrument (stereoPair(), { { pan (200), sampleId (1) } }); },
                       { { "Str R_1.wav", "1", "Inst", 0, 0, 127, 0, 127, 60, 0, 0, 0, 40, std::nullopt, { 1 }, 70 } } });

    cases.push_back ({ "left zone alone plays alone, with its own pan",
                       []
                       { return oneInstrument (stereoPair(), { { pan (-200), sampleId (0) } }); },
                       { { "Str L_0.wav", "0", "Inst", 0, 0, 127, 0, 127, 60, 0, 0, 0, -40, std::nullopt, { 0 }, 64 } } });

    // Left and right zones on different keys do not pair: each half plays alone, in the
    // byte order of their keys ("0|0|1|0|63|..." before "0|0|1|64|127|...").
    cases.push_back ({ "split stereo on different keys",
                       []
                       {
                           return oneInstrument (stereoPair(),
                                                 { { keyRange (64, 127), pan (300), sampleId (1) }, { keyRange (0, 63), pan (-300), sampleId (0) } });
                       },
                       { { "Str L_0.wav", "0", "Inst", 0, 0, 63, 0, 127, 60, 0, 0, 0, -60, std::nullopt, { 0 }, 64 },
                         { "Str R_1.wav", "1", "Inst", 0, 64, 127, 0, 127, 60, 0, 0, 0, 60, std::nullopt, { 1 }, 70 } } });

    // A pair the bank pans crossed (the left sample hard right) keeps its sides: the
    // file holds the right sample on its left channel.
    cases.push_back ({ "a crossed pair keeps its sides",
                       []
                       { return oneInstrument (stereoPair(), { { pan (500), sampleId (0) }, { pan (-500), sampleId (1) } }); },
                       { { "Str R_1_sx.wav", "1", "Inst", 0, 0, 127, 0, 127, 60, 0, 0, 0, 0, std::nullopt, { 1, 0 }, 70 } } });

    // A crossed pair narrowed on one side: the left sample hard right, the right one
    // halfway to the centre from the left.
    cases.push_back ({ "a narrowed crossed pair keeps its sides and width",
                       []
                       { return oneInstrument (stereoPair(), { { pan (500), sampleId (0) }, { pan (-250), sampleId (1) } }); },
                       { { "Str R_1_sx.wav", "1", "Inst", 0, 0, 127, 0, 127, 60, 0, 0, 0, 50, std::nullopt, { 1, 0 }, 70 } } });

    // A pair both of whose sides the bank plays in the centre: no stereo region places
    // both there, so each side plays alone in the centre.
    cases.push_back ({ "a centred pair plays both sides in the centre",
                       []
                       { return oneInstrument (stereoPair(), { { sampleId (0) }, { sampleId (1) } }); },
                       { { "Str L_0.wav", "0", "Inst", 0, 0, 127, 0, 127, 60, 0, 0, 0, 0, std::nullopt, { 0 }, 64 },
                         { "Str R_1.wav", "1", "Inst", 0, 0, 127, 0, 127, 60, 0, 0, 0, 0, std::nullopt, { 1 }, 70 } } });

    // Tuning the map's tune can't hold moves into the root key at the same pitch: -62
    // semitones and +130 cents (-61 semitones and 30 cents) on root 60 play as -48
    // semitones and 30 cents on root 73.
    cases.push_back ({ "a tune beyond the map's range moves into the root",
                       []
                       { return oneInstrument ({ monoSampleWith ("Deep", 50, 3) }, { { coarseTune (-62), fineTune (130), sampleId (0) } }); },
                       { { "Deep_0.wav", "0", "Inst", 0, 0, 127, 0, 127, 73, -48, 30, 0, 0, std::nullopt, { 0 }, 50 } } });

    // Where the root can't move far enough, what is left is said. (A plain zone on the
    // upper keys gives the FluidSynth check notes whose samples it can place in time.)
    cases.push_back ({ "a tune beyond the root's range is said",
                       []
                       {
                           return oneInstrument ({ monoSampleWith ("High", 50, 3), monoSampleWith ("Plain", 50, 4) },
                                                 { { keyRange (0, 31), coarseTune (-60), rootKey (120), sampleId (0) },
                                                   { keyRange (32, 127), sampleId (1) } });
                       },
                       { { "High_0.wav", "0", "Inst", 0, 0, 31, 0, 127, 127, -48, 0, 0, 0, std::nullopt, { 0 }, 50 },
                         { "Plain_1.wav", "1", "Inst", 0, 32, 127, 0, 127, 60, 0, 0, 0, 0, std::nullopt, { 1 }, 50 } },
                       true,
                       "1 zone is tuned further than a root key in 0..127 and a tune of -48..48 semitones can reach; it plays 5 semitones off its pitch." });

    // Links are paired only when both ends agree. Sample 0 is marked left but links to
    // the mono sample 1; sample 2 is marked right and links to the left sample 3,
    // which links elsewhere (to 1). Both import as mono at their full length.
    cases.push_back ({ "one-sided links import as mono at full length",
                       []
                       {
                           auto left = monoSampleWith ("Lone L", 90, 21);
                           left.type = leftSample, left.link = 1;
                           auto mono = monoSampleWith ("Mono", 12, 22);
                           auto right = monoSampleWith ("Lone R", 33, 23);
                           right.type = rightSample, right.link = 3;
                           auto other = monoSampleWith ("Other L", 8, 24);
                           other.type = leftSample, other.link = 1;
                           return oneInstrument ({ left, mono, right, other },
                                                 { { keyRange (0, 59), sampleId (0) }, { keyRange (60, 127), sampleId (2) } });
                       },
                       { { "Lone L_0.wav", "0", "Inst", 0, 0, 59, 0, 127, 60, 0, 0, 0, 0, std::nullopt, { 0 }, 90 },
                         { "Lone R_2.wav", "2", "Inst", 0, 60, 127, 0, 127, 60, 0, 0, 0, 0, std::nullopt, { 2 }, 33 } } });

    // A pair layered twice, the second layer detuned by 10 cents: both layers stay,
    // each with its pan restored ("...|0|..." sorts before "...|10|..." at fineTune).
    cases.push_back ({ "a layered stereo pair keeps both layers",
                       []
                       {
                           return oneInstrument (stereoPair(),
                                                 { { pan (-500), sampleId (0) },
                                                   { pan (500), sampleId (1) },
                                                   { fineTune (10), pan (-500), sampleId (0) },
                                                   { fineTune (10), pan (500), sampleId (1) } });
                       },
                       { { "Str R_1_st.wav", "1", "Inst", 0, 0, 127, 0, 127, 60, 0, 0, 0, 0, std::nullopt, { 0, 1 }, 70 },
                         { "Str R_1_st.wav", "1", "Inst", 0, 0, 127, 0, 127, 60, 0, 10, 0, 0, std::nullopt, { 0, 1 }, 70 } } });

    // Levels: preset-global, preset zone, instrument-global, instrument zone. Within a
    // level the local zone's generator replaces the global one; the preset level then
    // adds its offsets to the instrument level and its ranges filter it.
    //   preset level:     keyRange 60..70 (replaces 0..100), coarse +1, fine +4
    //                     (replaces +3), attenuation 20 cB, pan +50
    //   zone A:           keyRange 80..90 misses 60..70: never played, left out
    //   zone B:           keys 65..68, velocities 20..30 (replaces 10..120), coarse
    //                     -3 + 1 = -2, fine 0 + 4 plus the pitch correction -2 = 2,
    //                     volume -(0 + 20) x 0.04 = -0.8 -> -1 dB (the level players
    //                     give the centibels), pan (0 + 50) / 5 = 10, loops
    //                     (its sampleModes 1 replaces the global 0): 5..49
    //   zone C:           keys 60..62, sampleModes 0 from the global zone: no loop
    cases.push_back ({ "local generators replace global ones, the preset level adds",
                       []
                       {
                           auto s = monoSampleWith ("Flute", 50, 3);
                           s.pitchCorrection = -2;
                           s.originalPitch = 72;
                           s.loop = std::make_pair (5u, 50u);
                           Bank bank;
                           bank.samples = { s };
                           bank.instruments = { { "Flute",
                                                  { { velRange (10, 120), coarseTune (-3), sampleModes (0) },
                                                    { keyRange (80, 90), fineTune (5), pan (100), sampleId (0) },
                                                    { keyRange (65, 68), velRange (20, 30), sampleModes (1), sampleId (0) },
                                                    { keyRange (60, 62), sampleId (0) } } } };
                           bank.presets = { { "Flute", 0, 0, { { keyRange (0, 100), coarseTune (1), fineTune (3), attenuation (20), pan (50) }, { keyRange (60, 70), fineTune (4), instrument (0) } } } };
                           return bank;
                       },
                       { { "Flute_0.wav", "0", "Flute", 0, 65, 68, 20, 30, 72, -2, 2, -1, 10, std::make_pair (5LL, 49LL), { 0 }, 50 },
                         { "Flute_0.wav", "0", "Flute", 0, 60, 62, 10, 120, 72, -2, 2, -1, 10, std::nullopt, { 0 }, 50 } } });

    // Global pan +500 (hard right) with a local -500 is hard left: -100, not 0.
    cases.push_back ({ "a local pan replaces the global pan",
                       []
                       {
                           return oneInstrument ({ monoSampleWith ("Pan", 20, 25) },
                                                 { { pan (500) }, { keyRange (0, 63), pan (-500), sampleId (0) }, { keyRange (64, 127), sampleId (0) } });
                       },
                       { { "Pan_0.wav", "0", "Inst", 0, 0, 63, 0, 127, 60, 0, 0, 0, -100, std::nullopt, { 0 }, 20 },
                         { "Pan_0.wav", "0", "Inst", 0, 64, 127, 0, 127, 60, 0, 0, 0, 100, std::nullopt, { 0 }, 20 } } });

    // Preset amounts are signed offsets: -214 cB on an instrument's 300 cB gives 86 cB,
    // which players read at 0.4: -round(3.44) = -3 dB; on an instrument's 100 cB it gives -114 cB, a gain above the
    // sample's own level that FluidSynth plays at 0.4 of it: round(4.56) = +5 dB, within
    // the volume's +12 dB, so nothing to warn about.
    cases.push_back ({ "negative preset attenuation",
                       []
                       {
                           Bank bank;
                           bank.samples = { monoSampleWith ("Soft", 20, 26) };
                           bank.instruments = { { "Soft", { { attenuation (300), sampleId (0) } } }, { "Loud", { { attenuation (100), sampleId (0) } } } };
                           bank.presets = { { "Soft", 0, 0, { { attenuation (-214), instrument (0) } } },
                                            { "Loud", 1, 0, { { attenuation (-214), instrument (1) } } } };
                           return bank;
                       },
                       { { "Soft_0.wav", "0", "Soft", 0, 0, 127, 0, 127, 60, 0, 0, -3, 0, std::nullopt, { 0 }, 20 },
                         { "Soft_0.wav", "0", "Loud", 1, 0, 127, 0, 127, 60, 0, 0, 5, 0, std::nullopt, { 0 }, 20 } } });

    // A drum kit split by preset zones: each preset zone reaches the whole kit, and only
    // the instrument zones inside its range play. Without the rule every zone outside
    // would stack up as an extra one-key region.
    cases.push_back ({ "zones outside the preset's ranges are left out",
                       []
                       {
                           Bank bank;
                           bank.samples = { monoSampleWith ("Kick", 20, 27), monoSampleWith ("Snare", 20, 28), monoSampleWith ("Hat", 20, 29) };
                           bank.instruments = { { "Kit",
                                                  { { keyRange (36, 36), sampleId (0) },
                                                    { keyRange (38, 38), sampleId (1) },
                                                    { keyRange (42, 42), velRange (64, 127), sampleId (2) } } } };
                           bank.presets = { { "Kit", 0, 0, { { keyRange (30, 37), instrument (0) }, { keyRange (38, 50), velRange (0, 63), instrument (0) } } } };
                           return bank;
                       },
                       { { "Kick_0.wav", "0", "Kit", 0, 36, 36, 0, 127, 60, 0, 0, 0, 0, std::nullopt, { 0 }, 20 },
                         { "Snare_1.wav", "1", "Kit", 0, 38, 38, 0, 63, 60, 0, 0, 0, 0, std::nullopt, { 1 }, 20 } } });

    // The format's default sampleModes is 0: a valid sample loop does not loop by
    // itself; mode 3 (loop until release) loops, mode 2 (unused) does not.
    cases.push_back ({ "sample modes decide the loop",
                       []
                       {
                           auto s = monoSampleWith ("Pad", 40, 4);
                           s.loop = std::make_pair (0u, 40u);
                           return oneInstrument ({ s },
                                                 { { keyRange (0, 9), sampleId (0) },
                                                   { keyRange (10, 19), sampleModes (3), sampleId (0) },
                                                   { keyRange (20, 29), sampleModes (2), sampleId (0) } });
                       },
                       { { "Pad_0.wav", "0", "Inst", 0, 0, 9, 0, 127, 60, 0, 0, 0, 0, std::nullopt, { 0 }, 40 },
                         { "Pad_0.wav", "0", "Inst", 0, 10, 19, 0, 127, 60, 0, 0, 0, 0, std::make_pair (0LL, 39LL), { 0 }, 40 },
                         { "Pad_0.wav", "0", "Inst", 0, 20, 29, 0, 127, 60, 0, 0, 0, 0, std::nullopt, { 0 }, 40 } } });

    // Address offsets move the points by exact frames. Sample of 100 frames, loop 10..90
    // (end exclusive): start +2 -> 2; end -4 -> last frame 99 - 4 = 95; loop start
    // +3 -> 13; loop end -5 -> 85 exclusive, 84 inclusive. The coarse offsets count
    // 32768 frames: on a 40000-frame sample with loop 100..39000, loop start +1 coarse
    // + 4 fine -> 32872, loop end +500 -> 39500 exclusive, 39499 inclusive; end -1
    // coarse + 32700 fine = -68 -> last frame 39999 - 68 = 39931.
    cases.push_back ({ "address offsets move the sample and loop points",
                       []
                       {
                           auto small = monoSampleWith ("Offsets", 100, 30);
                           small.loop = std::make_pair (10u, 90u);
                           auto large = monoSampleWith ("Long", 40000, 31);
                           large.loop = std::make_pair (100u, 39000u);
                           return oneInstrument ({ small, large },
                                                 { { keyRange (0, 63), startOffset (2), endOffset (-4), loopStartOffset (3), loopEndOffset (-5),
                                                     sampleModes (1), sampleId (0) },
                                                   { keyRange (64, 127), loopStartCoarseOffset (1), loopStartOffset (4), loopEndOffset (500),
                                                     endCoarseOffset (-1), endOffset (32700), sampleModes (1), sampleId (1) } });
                       },
                       { { "Offsets_0.wav", "0", "Inst", 0, 0, 63, 0, 127, 60, 0, 0, 0, 0, std::make_pair (13LL, 84LL), { 0 }, 100, 2, 95 },
                         { "Long_1.wav", "1", "Inst", 0, 64, 127, 0, 127, 60, 0, 0, 0, 0, std::make_pair (32872LL, 39499LL), { 1 }, 40000, 0, 39931 } } });

    // Pitch and mapping the map can't hold are named once per generator with the
    // number of zones; a scaleTuning of 100 (the default) loses nothing. Envelope and
    // filter generators (here a release and a cutoff) are not mentioned.
    cases.push_back ({ "generators the map can't hold are named",
                       []
                       {
                           return oneInstrument ({ monoSampleWith ("Odd", 20, 32) },
                                                 { { keyRange (0, 9), scaleTuning (50), sampleId (0) },
                                                   { keyRange (10, 19), scaleTuning (0), keynum (60), sampleId (0) },
                                                   { keyRange (20, 29), scaleTuning (100), Gen { 38, 1200 }, Gen { 8, 9000 }, sampleId (0) },
                                                   { keyRange (30, 39), velocity (100), sampleId (0) } });
                       },
                       { { "Odd_0.wav", "0", "Inst", 0, 0, 9, 0, 127, 60, 0, 0, 0, 0, std::nullopt, { 0 }, 20 },
                         { "Odd_0.wav", "0", "Inst", 0, 10, 19, 0, 127, 60, 0, 0, 0, 0, std::nullopt, { 0 }, 20 },
                         { "Odd_0.wav", "0", "Inst", 0, 20, 29, 0, 127, 60, 0, 0, 0, 0, std::nullopt, { 0 }, 20 },
                         { "Odd_0.wav", "0", "Inst", 0, 30, 39, 0, 127, 60, 0, 0, 0, 0, std::nullopt, { 0 }, 20 } },
                       true,
                       "2 zones set scaleTuning, which the sample map has no field for; the regions follow the keys in semitones.\n"
                       "1 zone sets keynum, which the sample map has no field for; the regions play at the key that is pressed.\n"
                       "1 zone sets velocity, which the sample map has no field for; the regions play at the velocity that is played." });

    // Blank names, a root key never set (the original pitch; 255, an unpitched sample,
    // stands for 60) and an instrument that two presets play differently: a layer for
    // each (the second with a group index past every instrument's), both from one file
    // written once.
    cases.push_back ({ "blank names, stored pitch and an instrument in two presets",
                       []
                       {
                           auto s = monoSampleWith ("", 30, 5);
                           s.originalPitch = 255;
                           Bank bank;
                           bank.samples = { monoSampleWith ("unused", 10, 6), s };
                           bank.instruments = { { "", { { sampleId (1) } } } };
                           bank.presets = { { "", 0, 0, { { instrument (0) } } }, { "", 1, 0, { { velRange (0, 64), instrument (0) } } } };
                           return bank;
                       },
                       { { "ImportedSample_1.wav", "1", "", 0, 0, 127, 0, 127, 60, 0, 0, 0, 0, std::nullopt, { 1 }, 30 },
                         { "ImportedSample_1.wav", "1", "", 2, 0, 127, 0, 64, 60, 0, 0, 0, 0, std::nullopt, { 1 }, 30 } } });

    // Indices and ranges out of range are skipped without a message: a preset zone
    // naming a missing instrument, an instrument zone naming a missing sample (or the
    // terminal sample header), a crossed range (never played), and a zone without a
    // sample after the first (not a global zone: it sets nothing for the zones after it).
    cases.push_back ({ "out-of-range references are skipped",
                       []
                       {
                           Bank bank;
                           bank.samples = { monoSampleWith ("Keep", 20, 7) };
                           bank.instruments = { { "Second",
                                                  { { sampleId (5) },
                                                    { sampleId (1) },
                                                    { keyRange (90, 10), sampleId (0) },
                                                    { coarseTune (5) },
                                                    { keyRange (10, 20), sampleId (0) } } } };
                           bank.presets = { { "P", 0, 0, { { instrument (7) }, { instrument (1) }, { instrument (0) } } } };
                           return bank;
                       },
                       { { "Keep_0.wav", "0", "Second", 0, 10, 20, 0, 127, 60, 0, 0, 0, 0, std::nullopt, { 0 }, 20 } },
                       false });

    cases.push_back ({ "the sm24 extension: its low bytes left out, a 24-bit cache file",
                       []
                       {
                           auto bank = oneInstrument ({ monoSampleWith ("Deep", 33, 8) }, { { sampleId (0) } });
                           bank.withSm24 = true;
                           return bank;
                       },
                       { { "Deep_0.wav", "0", "Inst", 0, 0, 127, 0, 127, 60, 0, 0, 0, 0, std::nullopt, { 0 }, 33 } } });

    return cases;
}

//==============================================================================
// The outside check: FluidSynth, the reference player of the format, plays every
// preset of the bank at every key and at the velocities where any range starts or
// ends; at each, the number of voices it starts must match the imported regions that
// cover the key and velocity (one voice per mono region, one or two per stereo region),
// and the samples its voices read must be the regions' samples.
//
// FluidSynth does not say which sample a voice reads, so it plays a variant of the
// bank in which sample i is a step: +16000 for its first stepAt (i) frames, -16000
// after (mapping, links and headers otherwise as they were). A voice plays its sample
// at the ratio rate / outputRate * 2^(cents / 1200), cents = (key - root) * scaleTuning
// + tuning + the sample's correction (all read from the voice, the root from the voice
// or else from the sample), so sample i's step reaches the output after
// (stepAt (i) - start offset) / ratio frames, and each downward step names a sample.
// Where a step would come too early (during the attack) or too late to render, which
// is for keys far from the root, only the number of voices is compared.
namespace fluid_check
{
constexpr int outputRate = 44100;
constexpr double firstAudibleFrame = 140.0; // after the attack has settled
constexpr double lastRenderedFrame = 16000.0;

int64_t stepAt (size_t sampleIndex) { return 1024 + 128 * (int64_t) sampleIndex; }

// The partner a player pairs: both links agree and the types are left and right.
std::optional<size_t> partnerOf (const Bank& bank, size_t index)
{
    const auto& s = bank.samples[index];
    if ((s.type != leftSample && s.type != rightSample) || s.link >= bank.samples.size() || s.link == index)
        return std::nullopt;
    const auto& p = bank.samples[s.link];
    const auto wanted = s.type == leftSample ? rightSample : leftSample;
    if (p.type != wanted || p.link != index)
        return std::nullopt;
    return (size_t) s.link;
}

// A stereo pair counts as one sound: a player may read one half or both.
size_t groupOf (const Bank& bank, size_t index)
{
    const auto partner = partnerOf (bank, index);
    return partner ? std::min (index, *partner) : index;
}

// The global zone's key and velocity ranges written into every local zone that does
// not set its own: the same bank to the format, and the same to FluidSynth 2.3.1, which
// reads ranges from local zones only (a fault it has since mended).
void spreadGlobalRanges (std::vector<Zone>& zones, uint16_t terminalOp)
{
    const auto isTerminal = [terminalOp] (const Gen& g)
    { return g.op == terminalOp; };
    if (zones.size() < 2 || std::any_of (zones[0].begin(), zones[0].end(), isTerminal))
        return;

    for (const uint16_t op : { (uint16_t) 44, (uint16_t) 43 }) // velRange after keyRange, both first
    {
        const auto global = std::find_if (zones[0].begin(), zones[0].end(), [op] (const Gen& g)
                                          { return g.op == op; });
        if (global == zones[0].end())
            continue;
        for (size_t z = 1; z < zones.size(); ++z)
        {
            auto& zone = zones[z];
            if (std::none_of (zone.begin(), zone.end(), [op] (const Gen& g)
                              { return g.op == op; }))
            {
                const bool afterKeyRange = op == 44 && ! zone.empty() && zone.front().op == 43;
                zone.insert (zone.begin() + (afterKeyRange ? 1 : 0), *global);
            }
        }
    }
}

Bank stepVariant (const Bank& bank)
{
    auto variant = bank;
    for (auto& preset : variant.presets)
        spreadGlobalRanges (preset.zones, 41);
    for (auto& instrument : variant.instruments)
        spreadGlobalRanges (instrument.zones, 53);
    const auto length = (uint32_t) stepAt (bank.samples.size()) + 8192;
    for (size_t i = 0; i < variant.samples.size(); ++i)
    {
        auto& sample = variant.samples[i];
        sample.data.assign (length, -16000);
        std::fill (sample.data.begin(), sample.data.begin() + stepAt (i), (int16_t) 16000);
        sample.loop = std::make_pair (length - 64, length - 32); // a looping voice stays at -16000
    }
    return variant;
}

struct Heard
{
    std::set<size_t> groups;
    int voices = 0;
    bool identified = true;   // false when some voice's step could not be placed in time
    bool rootUnknown = false; // a voice's sample has no pitch (255): the player picks the root
    std::vector<std::string> problems;
};

class Player
{
public:
    Player (const Bank& bankToPlay, const juce::File& file) : bank (bankToPlay)
    {
        fluid_set_log_function (FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function (FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function (FLUID_ERR, nullptr, nullptr);
        settings = new_fluid_settings();
        fluid_settings_setnum (settings, "synth.sample-rate", outputRate);
        fluid_settings_setint (settings, "synth.polyphony", 256);
        fluid_settings_setint (settings, "synth.reverb.active", 0);
        fluid_settings_setint (settings, "synth.chorus.active", 0);
        fluid_settings_setnum (settings, "synth.gain", 1.0);
        synth = new_fluid_synth (settings);
        fontId = fluid_synth_sfload (synth, file.getFullPathName().toRawUTF8(), 0);
        fluid_synth_set_interp_method (synth, -1, FLUID_INTERP_NONE);
    }

    ~Player()
    {
        delete_fluid_synth (synth);
        delete_fluid_settings (settings);
    }

    bool loaded() const { return fontId != FLUID_FAILED; }

    void play (const Preset& preset, int key, int velocity, Heard& heard)
    {
        fluid_synth_program_select (synth, 0, fontId, preset.bank, preset.program);
        fluid_synth_noteon (synth, 0, key, velocity);

        std::vector<fluid_voice_t*> voices (256, nullptr);
        fluid_synth_get_voicelist (synth, voices.data(), (int) voices.size(), -1);
        candidates.clear();
        int count = 0;
        bool placeable = true;

        for (auto* voice : voices)
        {
            if (voice == nullptr || ! fluid_voice_is_on (voice))
                continue;

            ++count;
            // FluidSynth adds the preset level's offsets into the voice's generators.
            const double keynum = fluid_voice_gen_get (voice, GEN_KEYNUM);
            const double sounding = keynum >= 0 ? keynum : key;
            const double rootGenerator = fluid_voice_gen_get (voice, GEN_OVERRIDEROOTKEY);
            const double tuning = 100.0 * fluid_voice_gen_get (voice, GEN_COARSETUNE) + fluid_voice_gen_get (voice, GEN_FINETUNE);
            const double scale = fluid_voice_gen_get (voice, GEN_SCALETUNE);
            const double startOffset = fluid_voice_gen_get (voice, GEN_STARTADDROFS) + 32768.0 * fluid_voice_gen_get (voice, GEN_STARTADDRCOARSEOFS);

            for (size_t i = 0; i < bank.samples.size(); ++i)
            {
                const auto& sample = bank.samples[i];
                // An original pitch of 255 (unpitched) leaves the root to the player.
                const bool rootKnown = rootGenerator >= 0 || sample.originalPitch <= 127;
                const double root = rootGenerator >= 0 ? rootGenerator : sample.originalPitch;
                const double cents = (sounding - root) * scale + tuning + sample.pitchCorrection;
                const double ratio = sample.rate / (double) outputRate * std::pow (2.0, cents / 1200.0);
                const double time = ((double) stepAt (i) - startOffset) / ratio;
                // FluidSynth's pitch tables and its filter place a step within a frame or
                // two of the exact time.
                candidates.push_back ({ time, i, 4.0 + 0.01 * time });
                placeable = placeable && rootKnown && time >= firstAudibleFrame && time <= lastRenderedFrame;
                heard.rootUnknown = heard.rootUnknown || ! rootKnown;
            }
        }

        heard.voices += count;

        if (count > 0 && placeable)
            listen (heard);
        else if (count > 0)
            heard.identified = false;

        fluid_synth_all_sounds_off (synth, -1);
        std::vector<float> flush (256);
        fluid_synth_write_float (synth, 128, flush.data(), 0, 1, flush.data() + 128, 0, 1);
    }

private:
    struct Candidate
    {
        double time;
        size_t sample;
        double tolerance;
    };

    const Bank& bank;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int fontId = FLUID_FAILED;
    std::vector<Candidate> candidates;

    void listen (Heard& heard)
    {
        double last = 0.0;
        for (const auto& c : candidates)
            last = std::max (last, c.time);

        // Whole blocks of 64 frames, FluidSynth's own, so that every note starts at the
        // start of a block.
        const int frames = ((int) last + 64 + 63) / 64 * 64;
        std::vector<float> left ((size_t) frames), right ((size_t) frames), sum ((size_t) frames);
        fluid_synth_write_float (synth, frames, left.data(), 0, 1, right.data(), 0, 1);

        float level = 0.0f;
        for (int t = 0; t < frames; ++t)
            sum[(size_t) t] = left[(size_t) t] + right[(size_t) t], level = std::max (level, std::abs (sum[(size_t) t]));

        if (level <= 0.0f)
        {
            heard.problems.push_back ("voices but no sound");
            return;
        }

        // Downward steps: the drop over 4 frames, its deepest point in each run.
        constexpr int span = 4;
        const float threshold = level * 0.02f;
        const auto drop = [&sum] (int t)
        { return sum[(size_t) (t - span)] - sum[(size_t) t]; };
        int t = (int) firstAudibleFrame - 12;

        while (t < frames)
        {
            if (drop (t) <= threshold)
            {
                ++t;
                continue;
            }

            int deepest = t;
            for (; t < frames && drop (t) > threshold; ++t)
                if (drop (t) > drop (deepest))
                    deepest = t;

            identify (deepest - span / 2.0, heard);
            t = deepest + 3 * span; // the filter's ringing belongs to the same step
        }
    }

    void identify (double time, Heard& heard)
    {
        const Candidate* nearest = nullptr;
        for (const auto& c : candidates)
            if (std::abs (time - c.time) <= c.tolerance && (nearest == nullptr || std::abs (time - c.time) < std::abs (time - nearest->time)))
                nearest = &c;

        if (nearest != nullptr)
            heard.groups.insert (groupOf (bank, nearest->sample));
        else
            heard.problems.push_back ("a step at frame " + std::to_string ((int) time) + " that names no sample");
    }
};

// Compares what FluidSynth plays of the bank with the imported regions. Returns one
// line per key and velocity where they differ (empty when they agree).
std::vector<std::string> compare (const Bank& bank, const juce::Array<SampleMapImportedSampleInfo>& samples, const juce::File& folder)
{
    const auto variant = stepVariant (bank);
    const auto file = writeBank (folder, build (variant).bytes, "FluidSynthVariant.sf2");
    Player player (variant, file);
    if (! player.loaded())
        return { "FluidSynth does not load the bank" };

    std::set<int> velocities { 1, 64, 127 };
    const auto addEdges = [&velocities] (int low, int high)
    {
        for (const int v : { low - 1, low, high, high + 1 })
            if (v >= 1 && v <= 127)
                velocities.insert (v);
    };
    for (const auto& info : samples)
        addEdges (info.lowVelocity.value_or (0), info.highVelocity.value_or (127));
    for (const auto& preset : bank.presets)
        for (const auto& zone : preset.zones)
            for (const auto& g : zone)
                if (g.op == 44)
                    addEdges (g.amount & 0xff, g.amount >> 8);
    for (const auto& instrument : bank.instruments)
        for (const auto& zone : instrument.zones)
            for (const auto& g : zone)
                if (g.op == 44)
                    addEdges (g.amount & 0xff, g.amount >> 8);

    std::vector<std::string> differences;
    int identifiedNotes = 0;
    int soundingNotes = 0;

    for (int key = 0; key < 128; ++key)
    {
        for (const int velocity : velocities)
        {
            Heard heard;
            for (const auto& preset : bank.presets)
                player.play (preset, key, velocity, heard);

            std::set<size_t> expectedGroups;
            int regions = 0, channels = 0;
            for (const auto& info : samples)
            {
                if (key < *info.keyLow || key > *info.keyHigh || velocity < *info.lowVelocity || velocity > *info.highVelocity)
                    continue;
                expectedGroups.insert (groupOf (bank, (size_t) info.source.sourceId.getIntValue()));
                ++regions;
                channels += info.numChannels;
            }

            soundingNotes += heard.voices > 0 && ! heard.rootUnknown ? 1 : 0;
            identifiedNotes += heard.voices > 0 && heard.identified ? 1 : 0;

            // A lone half of a stereo pair is one voice to the player and one mono
            // region here; a paired zone is two voices and one stereo region, or two
            // mono regions where no stereo region can place its sides.
            const bool countsAgree = heard.voices >= regions && heard.voices <= channels;
            const bool samplesAgree = ! heard.identified || (heard.problems.empty() && heard.groups == expectedGroups);

            if ((! countsAgree || ! samplesAgree) && differences.size() < 8)
            {
                std::string line = "key " + std::to_string (key) + " velocity " + std::to_string (velocity) + ": FluidSynth "
                                   + std::to_string (heard.voices) + " voices, samples";
                for (const auto g : heard.groups)
                    line += " " + std::to_string (g);
                for (const auto& problem : heard.problems)
                    line += " (" + problem + ")";
                line += "; imported " + std::to_string (regions) + " regions, samples";
                for (const auto g : expectedGroups)
                    line += " " + std::to_string (g);
                differences.push_back (line);
            }
        }
    }

    // The samples were compared at a good share of the notes that sound (with a root
    // known to this check).
    if (identifiedNotes * 4 < soundingNotes)
        differences.push_back ("samples identified at only " + std::to_string (identifiedNotes) + " of " + std::to_string (soundingNotes) + " notes");

    return differences;
}
} // namespace fluid_check

//==============================================================================
TEST (Sf2Importer, BanksGiveTheirExpectedSampleInfosAndExactAudio)
{
    for (const auto& c : importCases())
    {
        SCOPED_TRACE (c.name);
        CacheTestSettings settings;
        const auto bank = c.makeBank();
        const auto file = writeBank (settings.folder().getBase().getChildFile ("banks"), build (bank).bytes);
        EXPECT_EQ (fluidSynthLoads (file), c.fluidSynthAccepts);

        const auto result = sf2::importFile (file);
        EXPECT_EQ (result.error, juce::String());
        EXPECT_EQ (result.warnings, c.warnings);

        if (c.fluidSynthAccepts)
            for (const auto& difference : fluid_check::compare (bank, result.samples, file.getParentDirectory()))
                ADD_FAILURE() << difference;

        ASSERT_EQ (result.samples.size(), (int) c.expected.size());

        const auto cacheFolder = cache::getCacheDirectoryForSource (file);
        for (int i = 0; i < result.samples.size(); ++i)
            checkInfo (result.samples.getReference (i), c.expected[(size_t) i], bank, file, cacheFolder);

        // Only the WAV files the infos name are in the cache folder: no temporary files.
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (cacheFolder, true, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        juce::StringArray expectedNames;
        for (const auto& e : c.expected)
            expectedNames.addIfNotAlreadyThere (e.fileName);
        names.sort (false);
        expectedNames.sort (false);
        EXPECT_EQ (names, expectedNames);
    }
}

TEST (Sf2Importer, ErrorsOfTheStructure)
{
    CacheTestSettings settings;
    const auto folder = settings.folder().getBase().getChildFile ("broken");
    const auto good = build (oneInstrument ({ monoSampleWith ("A", 20, 1) }, { { sampleId (0) } }));

    const juce::String notSf2 ("The selected file is not a valid SF2 file.");
    const juce::String missing ("The SF2 file is missing required chunks.");
    const juce::String incomplete ("The SF2 file is incomplete.");
    const juce::String nothingPlayable ("The SF2 file doesn't contain playable content.");
    const juce::String noRegions ("Couldn't import any playable regions from the SF2 file.");

    struct BrokenCase
    {
        const char* name;
        std::function<void (Built&)> breakIt;
        juce::String error;
    };

    const std::vector<BrokenCase> cases = {
        { "intact", [] (Built&) {}, {} },
        { "not RIFF", [] (Built& b)
          { b.bytes[0] = 'X'; },
          notSf2 },
        { "not sfbk", [] (Built& b)
          { b.bytes[11] = 'X'; },
          notSf2 },
        { "15 bytes", [] (Built& b)
          { b.bytes.resize (15); },
          notSf2 },
        { "empty", [] (Built& b)
          { b.bytes.clear(); },
          notSf2 },
        { "only the RIFF header", [] (Built& b)
          { b.bytes.resize (16); },
          missing },
        { "no pdta list", [] (Built& b)
          { b.bytes[b.chunkAt.at ("pdta") + 11] = 'x'; },
          missing },
        { "no sdta list", [] (Built& b)
          { b.bytes[b.chunkAt.at ("sdta") + 11] = 'x'; },
          missing },
        { "a list of 2^31 bytes", [] (Built& b)
          { b.putU32 (b.chunkAt.at ("INFO") + 4, 0x80000000u); },
          missing },
        { "a list of 2^32 - 1 bytes", [] (Built& b)
          { b.putU32 (b.chunkAt.at ("sdta") + 4, 0xffffffffu); },
          missing },
        { "a list past the end of the file", [] (Built& b)
          { b.bytes.resize (b.bytes.size() - 20); },
          missing },
        { "a list too short for its type", [] (Built& b)
          { b.putU32 (b.chunkAt.at ("INFO") + 4, 2); },
          missing },
        { "no shdr", [] (Built& b)
          { b.bytes[b.chunkAt.at ("shdr")] = 'x'; },
          incomplete },
        { "no smpl", [] (Built& b)
          { b.bytes[b.chunkAt.at ("smpl") + 3] = 'x'; },
          incomplete },
        { "a sub-chunk past its list", [] (Built& b)
          { b.putU32 (b.chunkAt.at ("igen") + 4, 100000); },
          incomplete },
        { "a sub-chunk of 2^31 bytes", [] (Built& b)
          { b.putU32 (b.chunkAt.at ("pbag") + 4, 0x80000000u); },
          incomplete },
        { "no preset besides the terminal one", [] (Built& b)
          { b.putU32 (b.chunkAt.at ("phdr") + 4, 38 + 37); },
          nothingPlayable },
        { "no sample besides the terminal one", [] (Built& b)
          { b.putU32 (b.chunkAt.at ("shdr") + 4, 46); },
          nothingPlayable },
        { "a preset whose bags lie past the bag list", [] (Built& b)
          { b.putU16 (b.presetHeaderAt (1) + 24, 60000); },
          noRegions },
        { "a preset without bags", [] (Built& b)
          { b.putU16 (b.presetHeaderAt (1) + 24, 0); },
          noRegions },
        { "an instrument with a reversed bag range", [] (Built& b)
          { b.putU16 (b.instrumentHeaderAt (0) + 20, 5); },
          noRegions },
        { "generator indices past the list", [] (Built& b)
          { b.putU16 (b.presetBagAt (0), 60000), b.putU16 (b.presetBagAt (1), 60001); },
          noRegions },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto broken = good;
        c.breakIt (broken);
        const auto result = sf2::importFile (writeBank (folder, broken.bytes, juce::String (c.name) + ".sf2"));
        EXPECT_EQ (result.error, c.error);
        EXPECT_EQ (result.samples.isEmpty(), c.error.isNotEmpty());
    }

    EXPECT_EQ (sf2::importFile (folder.getChildFile ("missing.sf2")).error, "Couldn't read the SF2 file.");
    EXPECT_EQ (sf2::importFile (folder).error, "Couldn't read the SF2 file.");

    // A FIFO would block the read until a writer appears (and exists as a file to
    // JUCE): it is not opened at all.
    const auto fifo = folder.getChildFile ("pipe.sf2");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (sf2::importFile (fifo).error, "Couldn't read the SF2 file, because it isn't a regular file.");
}

// Broken sample headers fail the emission that reaches them and stop the walk; the
// infos emitted before are kept.
TEST (Sf2Importer, ErrorsOfTheSampleData)
{
    CacheTestSettings settings;
    const auto folder = settings.folder().getBase().getChildFile ("samples");

    Bank bank;
    bank.samples = { monoSampleWith ("Good", 20, 1), monoSampleWith ("Bad", 20, 2), stereoPair()[0], stereoPair()[1] };
    bank.samples[2].link = 3;
    bank.samples[3].link = 2;
    bank.instruments = { { "Good", { { sampleId (0) } } }, { "Bad", { { sampleId (1) } } }, { "Pair", { { sampleId (2) } } } };
    bank.presets = { { "Good", 0, 0, { { instrument (0) } } }, { "Bad", 1, 0, { { instrument (1) } } }, { "Pair", 2, 0, { { instrument (2) } } } };
    const auto good = build (bank);

    const juce::String invalid ("The SF2 sample data is invalid.");

    struct BrokenCase
    {
        const char* name;
        std::function<void (Built&)> breakIt;
        juce::String error;
        int samplesBefore;
    };

    const std::vector<BrokenCase> cases = {
        { "intact", [] (Built&) {}, {}, 3 },
        { "end before start", [] (Built& b)
          { b.putU32 (b.sampleHeaderAt (1) + 24, b.sampleStart[1] - 1); },
          invalid, 1 },
        { "no frames", [] (Built& b)
          { b.putU32 (b.sampleHeaderAt (1) + 24, b.sampleStart[1]); },
          invalid, 1 },
        { "end past the sample data", [] (Built& b)
          { b.putU32 (b.sampleHeaderAt (1) + 24, 0xfffffff0u); },
          invalid, 1 },
        { "start and end past the sample data", [] (Built& b)
          { b.putU32 (b.sampleHeaderAt (1) + 20, 0xfffffff0u), b.putU32 (b.sampleHeaderAt (1) + 24, 0xffffffffu); },
          invalid, 1 },
        { "rate 0", [] (Built& b)
          { b.putU32 (b.sampleHeaderAt (1) + 36, 0); },
          "Imported audio data is invalid.", 1 },
        { "a rate no WAV header holds", [] (Built& b)
          { b.putU32 (b.sampleHeaderAt (1) + 36, 0xffffffffu); },
          "Couldn't create the imported audio writer.", 1 },
        { "partner without frames", [] (Built& b)
          { b.putU32 (b.sampleHeaderAt (3) + 24, b.sampleStart[3]); },
          invalid, 2 },
        { "partner past the sample data", [] (Built& b)
          { b.putU32 (b.sampleHeaderAt (3) + 20, 0x7ffffff0u), b.putU32 (b.sampleHeaderAt (3) + 24, 0x7fffffffu); },
          invalid, 2 },
        { "link to the terminal header is mono", [] (Built& b)
          { b.putU16 (b.sampleHeaderAt (2) + 42, 4); },
          {},
          3 },
        // The partner no longer links back: the left sample imports alone, so its
        // partner's broken frames don't matter.
        { "one-sided link is mono", [] (Built& b)
          { b.putU16 (b.sampleHeaderAt (3) + 42, 0), b.putU32 (b.sampleHeaderAt (3) + 24, b.sampleStart[3]); },
          {},
          3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto broken = good;
        c.breakIt (broken);
        const auto result = sf2::importFile (writeBank (folder, broken.bytes, juce::String (c.name) + ".sf2"));
        EXPECT_EQ (result.error, c.error);
        ASSERT_EQ (result.samples.size(), c.samplesBefore);
        EXPECT_EQ (result.samples[0].fileName, "Good_0.wav");
    }
}

// A file that makes presets reach a large instrument over and over is refused before
// anything is written instead of exhausting time and memory.
TEST (Sf2Importer, TooManyZonesAreRefused)
{
    CacheTestSettings settings;
    Bank bank;
    bank.samples = { monoSampleWith ("S", 4, 1) };
    bank.instruments = { { "Big", std::vector<Zone> (2000, Zone { sampleId (0) }) } };
    for (int p = 0; p < 100; ++p)
        bank.presets.push_back ({ "P", (uint16_t) p, 0, { { instrument (0) } } });

    const auto file = writeBank (settings.folder().getBase(), build (bank).bytes);
    const auto result = sf2::importFile (file);
    EXPECT_EQ (result.error, "The SF2 file has more zones than can be imported.");
    EXPECT_TRUE (result.samples.isEmpty());
    EXPECT_FALSE (settings.cacheRoot().getChildFile (cache::getFolderNameForSource (file)).exists());

    // Generators that overlap from zone to zone cost the walk without emitting anything.
    Bank overlapping;
    overlapping.samples = { monoSampleWith ("S", 4, 1) };
    overlapping.instruments = { { "Wide", std::vector<Zone> (3000, Zone { reverbSend (1) }) } };
    overlapping.presets = { { "P", 0, 0, std::vector<Zone> (3000, Zone { instrument (0) }) } };
    auto built = build (overlapping);
    for (size_t z = 0; z < 3000; z += 2)
        built.putU16 (built.instrumentBagAt (z), 0); // every other zone spans the whole list
    const auto wide = sf2::importFile (writeBank (settings.folder().getBase(), built.bytes, "Wide.sf2"));
    EXPECT_EQ (wide.error, "The SF2 file has more zones than can be imported.");
}

//==============================================================================
TEST (Sf2Importer, CacheFilesAreWrittenWholeOrNotAtAll)
{
    CacheTestSettings settings;
    const auto bank = oneInstrument ({ monoSampleWith ("A", 200, 1) }, { { sampleId (0) } });
    const auto file = writeBank (settings.folder().getBase(), build (bank).bytes);
    const auto target = cache::getCacheDirectoryForSource (file).getChildFile ("A_0.wav");

    {
        AtomicFileReplacement::ScopedCommitFailureForTesting refuse;
        const auto result = sf2::importFile (file);
        EXPECT_EQ (result.error, "Couldn't write the imported audio file.");
        EXPECT_TRUE (result.samples.isEmpty());
        EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), 0)
            << "neither the file nor a temporary file is left";
    }

    // An earlier complete file survives a failed rewrite untouched.
    ASSERT_TRUE (sf2::importFile (file).error.isEmpty());
    juce::MemoryBlock before, after;
    ASSERT_TRUE (target.loadFileAsData (before));
    {
        AtomicFileReplacement::ScopedCommitFailureForTesting refuse;
        EXPECT_EQ (sf2::importFile (file).error, "Couldn't write the imported audio file.");
    }
    ASSERT_TRUE (target.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}

// An import lists its cache folder once, however many files it writes there, and that
// one sweep removes what a writer killed mid-import left for any file, while a file
// still being written by a running process stays.
TEST (Sf2Importer, TheImportSweepsItsCacheFolderOnceForAllItsFiles)
{
    CacheTestSettings settings;
    constexpr int count = 24;
    std::vector<Sample> samples;
    std::vector<Zone> zones;

    for (int i = 0; i < count; ++i)
    {
        samples.push_back (monoSampleWith ("S" + std::to_string (i), 50, (uint32_t) i + 1));
        zones.push_back ({ keyRange (i, i), sampleId (i) });
    }

    const auto file = writeBank (settings.folder().getBase(), build (oneInstrument (samples, zones)).bytes);
    const auto folder = cache::getCacheDirectoryForSource (file);
    ASSERT_TRUE (folder.isDirectory());

    const int ended = test_support::idOfAnEndedProcess();
    test_support::RunningProcess running;
    ASSERT_GT (ended, 0);
    ASSERT_GT (running.pid, 0);

    const auto leftOfAFileWritten = folder.getChildFile (test_support::temporaryName ("S3_3.wav", ended, 1));
    const auto leftOfAnotherFile = folder.getChildFile (test_support::temporaryName ("Gone_77.wav", ended, 2));
    const auto stillBeingWritten = folder.getChildFile (test_support::temporaryName ("S4_4.wav", (int) running.pid, 3));

    for (const auto& f : { leftOfAFileWritten, leftOfAnotherFile, stillBeingWritten })
        ASSERT_TRUE (f.replaceWithText ("partial"));

    const int before = AtomicFileReplacement::getFolderListingCountForTesting();
    const auto result = sf2::importFile (file);
    const int listings = AtomicFileReplacement::getFolderListingCountForTesting() - before;

    ASSERT_TRUE (result.error.isEmpty()) << result.error;
    ASSERT_EQ (result.samples.size(), count);
    EXPECT_EQ (listings, 1) << count << " files written";
    EXPECT_FALSE (leftOfAFileWritten.exists());
    EXPECT_FALSE (leftOfAnotherFile.exists());
    EXPECT_TRUE (stillBeingWritten.existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("S23_23.wav").existsAsFile());
}

// An import holds one sample's 16-bit data at a time, however large the bank, and
// returns no decoded copy of it. The bank: 40 mono samples of 2,000 frames, one mono
// sample of 5,000 frames and a linked stereo pair of 3,000 frames a side, 182,000
// bytes of 16-bit data in all (as floats the infos would hold 364,000 bytes). Worked
// by hand: the read buffers hold at most the longest sample (10,000 bytes) beside the
// longest right channel (6,000 bytes), 16,000 bytes.
TEST (Sf2Importer, AnImportHoldsOneSampleOfAudioAtATimeAndReturnsNoDecodedCopy)
{
    CacheTestSettings settings;
    std::vector<Sample> samples;
    std::vector<Zone> zones;

    for (int i = 0; i < 40; ++i)
    {
        samples.push_back (monoSampleWith ("Short " + std::to_string (i), 2000, (uint32_t) i + 1));
        zones.push_back ({ keyRange (i, i), sampleId (i) });
    }

    samples.push_back (monoSampleWith ("Long", 5000, 41));
    zones.push_back ({ keyRange (60, 60), sampleId (40) });

    auto left = monoSampleWith ("Pair L", 3000, 42);
    left.type = leftSample, left.link = 42;
    auto right = monoSampleWith ("Pair R", 3000, 43);
    right.type = rightSample, right.link = 41;
    samples.push_back (left);
    samples.push_back (right);
    zones.push_back ({ keyRange (70, 70), pan (-500), sampleId (41) });
    zones.push_back ({ keyRange (70, 70), pan (500), sampleId (42) });

    const auto file = writeBank (settings.folder().getBase(), build (oneInstrument (samples, zones)).bytes);
    const auto result = sf2::importFile (file);
    ASSERT_TRUE (result.error.isEmpty()) << result.error;
    ASSERT_EQ (result.samples.size(), 42);

    // The decoded audio the result holds, each shared copy counted once.
    std::set<const SampleMapSampleData*> copies;
    std::size_t decodedBytes = 0;
    for (const auto& info : result.samples)
        if (info.sampleData != nullptr && copies.insert (info.sampleData.get()).second)
            for (const auto& channel : info.sampleData->floatChannels())
                decodedBytes += channel.size() * sizeof (float);

    EXPECT_EQ (decodedBytes, 0u);
    EXPECT_GE (result.peakAudioBytes, 10000u); // the longest sample was read
    EXPECT_LE (result.peakAudioBytes, 16000u);

    // Each region still gets its sample once it asks for it: 41 mono and the pair.
    int mono = 0, stereo = 0;
    for (const auto& info : result.samples)
    {
        auto region = sample_map_file_operations::makeRegion (info, 1);
        ASSERT_TRUE (sample_map_file_operations::ensureRegionSampleDataLoaded (region)) << info.fileName;
        const auto frames = region.sampleData->getNumFrames();
        mono += region.sampleData->getNumChannels() == 1 && (frames == 2000 || frames == 5000) ? 1 : 0;
        stereo += region.sampleData->getNumChannels() == 2 && frames == 3000 ? 1 : 0;
    }
    EXPECT_EQ (mono, 41);
    EXPECT_EQ (stereo, 1);
}

// A bank plays each sample from many zones (FluidR3's 13,191 zones play 1,418 sample
// files): the zones of one sample name one cache file, written once, and share its
// texts instead of holding copies of their own, which a large bank would hold by the
// megabyte beside its audio.
TEST (Sf2Importer, ZonesOfOneSampleShareItsFileAndTexts)
{
    CacheTestSettings settings;
    const auto bank = oneInstrument ({ monoSampleWith ("Piano", 100, 7) },
                                     { { keyRange (0, 40), sampleId (0) },
                                       { keyRange (41, 80), sampleId (0) },
                                       { keyRange (81, 127), sampleId (0) } });
    const auto file = writeBank (settings.folder().getBase(), build (bank).bytes);
    const auto result = sf2::importFile (file);
    ASSERT_TRUE (result.error.isEmpty()) << result.error;
    ASSERT_EQ (result.samples.size(), 3);

    const auto& first = result.samples.getReference (0);
    EXPECT_EQ (first.fileName, "Piano_0.wav");
    EXPECT_EQ (first.source.displayName, "Piano_0");
    EXPECT_EQ (first.source.sourceId, "0");
    EXPECT_EQ (first.source.sourceFilePath, file.getFullPathName());
    EXPECT_EQ (juce::File (first.source.cacheFilePath).getFileName(), "Piano_0.wav");
    EXPECT_EQ (juce::File (first.source.cacheFilePath).getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*.wav"), 1);

    const auto sameText = [] (const juce::String& a, const juce::String& b)
    { return a.getCharPointer().getAddress() == b.getCharPointer().getAddress(); };

    for (int i = 1; i < result.samples.size(); ++i)
    {
        const auto& other = result.samples.getReference (i);
        EXPECT_TRUE (sameText (other.fileName, first.fileName)) << i;
        EXPECT_TRUE (sameText (other.source.displayName, first.source.displayName)) << i;
        EXPECT_TRUE (sameText (other.source.sourceId, first.source.sourceId)) << i;
        EXPECT_TRUE (sameText (other.source.cacheFilePath, first.source.cacheFilePath)) << i;
    }

    // Each zone keeps its own keys.
    std::set<int> lowKeys;
    for (const auto& info : result.samples)
        lowKeys.insert (info.keyLow.value_or (-1));
    EXPECT_EQ (lowKeys, (std::set<int> { 0, 41, 81 }));
}

TEST (Sf2Importer, CacheFolderFailures)
{
    const auto bank = oneInstrument ({ monoSampleWith ("A", 20, 1) }, { { sampleId (0) } });

    {
        // The cache root is taken by a file.
        CacheTestSettings settings;
        const auto file = writeBank (settings.folder().getBase(), build (bank).bytes);
        ASSERT_TRUE (corvane::test::writeText (settings.cacheRoot(), "not a folder"));
        const auto result = sf2::importFile (file);
        EXPECT_EQ (result.error, "Couldn't create the imported audio folder.");
        EXPECT_TRUE (result.samples.isEmpty());
    }

    {
        // No settings folder known at all.
        CacheTestSettings settings;
        const auto file = writeBank (settings.folder().getBase(), build (bank).bytes);
        corvane::project_settings_access::install ({});
        EXPECT_EQ (sf2::importFile (file).error, "Couldn't create the imported audio folder.");
    }
}

// Maintenance runs once after the import: old files of other sources go, the files
// the import wrote stay even when the cache is over its limit and they are its oldest.
TEST (Sf2Importer, MaintenanceRunsAfterTheImportAndSparesItsFiles)
{
    CacheTestSettings settings;
    settings.setCacheSizeGb ("1");
    const auto root = cache::getImportedAudioCacheRootDirectory();
    const int64_t now = corvane::test::nowMs();

    const auto stale = root.getChildFile ("0ld").getChildFile ("stale.wav");
    ASSERT_TRUE (corvane::test::makeFile (stale, 100, now - 40 * day));
    // 1.5 GiB (sparse) stamped in the future: newer than anything the import writes.
    const auto huge = root.getChildFile ("b16").getChildFile ("huge.wav");
    ASSERT_TRUE (corvane::test::makeSparseFile (huge, (int64_t) 3 << 29));
    ASSERT_TRUE (corvane::test::setTimesMs (huge, now + day));

    auto bank = oneInstrument ({ monoSampleWith ("A", 100, 1), monoSampleWith ("B", 100, 2) }, { { keyRange (0, 60), sampleId (0) }, { keyRange (61, 127), sampleId (1) } });
    const auto file = writeBank (settings.folder().getBase(), build (bank).bytes);

    const auto result = sf2::importFile (file);
    ASSERT_EQ (result.samples.size(), 2);
    EXPECT_TRUE (result.samples[0].file.existsAsFile());
    EXPECT_TRUE (result.samples[1].file.existsAsFile());
    EXPECT_FALSE (stale.exists());
    EXPECT_FALSE (huge.exists());
}

// Generator amounts beyond what the map holds (a coarse tune of 30000 semitones, a fine
// tune of -30000 cents, 2000 cB of attenuation, 80 dB as players read it): the region made from the zone has each
// in its field's range (tune -48..48, fine tune -100..100, volume -60..12). The whole
// semitones of the fine tune join the coarse tune (29700 semitones), whose excess
// moves the root down as far as it goes.
TEST (Sf2Importer, GeneratorAmountsBeyondTheirRangesEnterTheMapInRange)
{
    CacheTestSettings settings;
    auto bank = oneInstrument ({ monoSampleWith ("A", 100, 1) }, { { coarseTune (30000), fineTune (-30000), attenuation (2000), sampleId (0) } });
    const auto file = writeBank (settings.folder().getBase(), build (bank).bytes);

    const auto result = sf2::importFile (file);
    ASSERT_EQ (result.samples.size(), 1) << result.error;
    const auto region = sample_map_file_operations::makeRegion (result.samples[0], 1);
    EXPECT_EQ (region.tune, 48);
    EXPECT_EQ (region.fineTune, 0);
    EXPECT_EQ (region.rootNote, 0);
    EXPECT_EQ (region.volume, -60);
}

// "Imported Audio Cache" linked to a folder of the user's old files: the import still
// works, the old files and their sub-folder survive the maintenance after it, and the
// warnings say once (not once a file) that the cache was not cleaned up.
TEST (Sf2Importer, ALinkedCacheRootIsNotCleanedUpAndTheImportSaysSo)
{
    CacheTestSettings settings;
    const int64_t now = corvane::test::nowMs();
    const auto userFolder = settings.folder().getBase().getChildFile ("Old Takes");
    const auto loose = userFolder.getChildFile ("take 1.wav");
    const auto nested = userFolder.getChildFile ("Session").getChildFile ("take 2.wav");
    ASSERT_TRUE (corvane::test::makeFile (loose, 100, now - 400 * day));
    ASSERT_TRUE (corvane::test::makeFile (nested, 100, now - 400 * day));
    ASSERT_TRUE (settings.folder().settingsFolder().createDirectory());
    ASSERT_EQ (::symlink (userFolder.getFullPathName().toRawUTF8(), settings.cacheRoot().getFullPathName().toRawUTF8()), 0);

    auto bank = oneInstrument ({ monoSampleWith ("A", 100, 1), monoSampleWith ("B", 100, 2) }, { { keyRange (0, 60), sampleId (0) }, { keyRange (61, 127), sampleId (1) } });
    const auto file = writeBank (settings.folder().getBase(), build (bank).bytes);

    const auto result = sf2::importFile (file);
    EXPECT_EQ (result.samples.size(), 2);
    EXPECT_TRUE (loose.existsAsFile());
    EXPECT_TRUE (nested.existsAsFile());
    EXPECT_EQ (result.warnings, "The imported audio cache wasn't cleaned up, because its folder is a link: "
                                    + settings.cacheRoot().getFullPathName());
}

// The same file imported again finds the same folder and names; a changed file gets
// a folder of its own.
TEST (Sf2Importer, ReimportReproducesNamesAndSourceIds)
{
    CacheTestSettings settings;
    const auto bank = oneInstrument (stereoPair(), { { pan (-500), sampleId (0) }, { pan (500), sampleId (1) } });
    const auto file = writeBank (settings.folder().getBase(), build (bank).bytes);
    ASSERT_TRUE (corvane::test::setTimesMs (file, 1'700'000'000'000));

    const auto first = sf2::importFile (file);
    const auto second = sf2::importFile (file);
    ASSERT_EQ (first.samples.size(), 1);
    ASSERT_EQ (second.samples.size(), 1);
    EXPECT_EQ (first.samples[0].source.cacheFilePath, second.samples[0].source.cacheFilePath);
    EXPECT_EQ (first.samples[0].source.sourceId, second.samples[0].source.sourceId);

    ASSERT_TRUE (corvane::test::setTimesMs (file, 1'700'000'000'001));
    const auto third = sf2::importFile (file);
    ASSERT_EQ (third.samples.size(), 1);
    EXPECT_NE (third.samples[0].source.cacheFilePath, first.samples[0].source.cacheFilePath);
}

//==============================================================================
// Instruments shared by presets. A layer of the map must play what FluidSynth plays of
// each preset it came from: the same number of voices at every key and velocity, with
// the same tuning, level and pan.
namespace shared_check
{
// What a voice or a region plays besides its sample: coarse tune, fine tune (cents),
// volume (dB) and pan (-100..100).
using Sound = std::tuple<int, int, int, int>;

class VoiceCounter
{
public:
    explicit VoiceCounter (const juce::File& file)
    {
        fluid_set_log_function (FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function (FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function (FLUID_ERR, nullptr, nullptr);
        settings = new_fluid_settings();
        fluid_settings_setint (settings, "synth.polyphony", 256);
        fluid_settings_setint (settings, "synth.reverb.active", 0);
        fluid_settings_setint (settings, "synth.chorus.active", 0);
        synth = new_fluid_synth (settings);
        fontId = fluid_synth_sfload (synth, file.getFullPathName().toRawUTF8(), 0);
    }

    ~VoiceCounter()
    {
        delete_fluid_synth (synth);
        delete_fluid_settings (settings);
    }

    bool loaded() const { return fontId != FLUID_FAILED; }

    // The voices one note of the preset starts, sorted; the preset level's offsets are
    // in the voices' generators. FluidSynth holds attenuation scaled by its EMU factor
    // of 0.4: the level it plays, which a region's volume holds in whole dB.
    std::vector<Sound> play (const Preset& preset, int key, int velocity)
    {
        fluid_synth_program_select (synth, 0, fontId, preset.bank, preset.program);
        fluid_synth_noteon (synth, 0, key, velocity);

        std::vector<fluid_voice_t*> voices (256, nullptr);
        fluid_synth_get_voicelist (synth, voices.data(), (int) voices.size(), -1);
        std::vector<Sound> sounds;

        for (auto* voice : voices)
            if (voice != nullptr && fluid_voice_is_on (voice))
                sounds.emplace_back ((int) fluid_voice_gen_get (voice, GEN_COARSETUNE),
                                     (int) fluid_voice_gen_get (voice, GEN_FINETUNE),
                                     -(int) std::lround (fluid_voice_gen_get (voice, GEN_ATTENUATION) / 10.0),
                                     (int) std::lround (fluid_voice_gen_get (voice, GEN_PAN) / 5.0));

        fluid_synth_all_sounds_off (synth, -1);
        std::vector<float> flush (256);
        fluid_synth_write_float (synth, 128, flush.data(), 0, 1, flush.data() + 128, 0, 1);
        std::sort (sounds.begin(), sounds.end());
        return sounds;
    }

private:
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int fontId = FLUID_FAILED;
};

struct ImportedMap
{
    juce::Array<SampleMapLayerState> layers;
    SampleMapRegionList regions;
};

// The infos as the map takes them: grouped into layers and placed as regions.
ImportedMap intoMap (const juce::Array<SampleMapImportedSampleInfo>& infos)
{
    namespace actions = sample_map_project_import_command_actions;
    ImportedMap map;
    juce::Array<int> selectedLayers, selectedRegions;
    int activeLayer = -1, primaryRegion = -1;
    actions::applyImportedSamples (actions::detail::groupImportedSamples (infos), true,
                                   { map.layers, map.regions, selectedLayers, activeLayer, selectedRegions, primaryRegion });
    return map;
}

// The regions of one layer that a note plays, sorted.
std::vector<Sound> regionsPlaying (const ImportedMap& map, const juce::String& layerName, int key, int velocity)
{
    int layerId = -1;
    for (const auto& layer : map.layers)
        if (layer.name == layerName)
            layerId = layer.id;

    std::vector<Sound> sounds;
    for (const auto& r : map.regions)
        if (r.layerId == layerId && key >= r.lowNote && key <= r.highNote && velocity >= r.lowVelocity && velocity <= r.highVelocity)
            sounds.emplace_back (r.tune, r.fineTune, r.volume, r.pan);

    std::sort (sounds.begin(), sounds.end());
    return sounds;
}
} // namespace shared_check

// A drum kit and a bass, each reached by several presets:
//   Kit (global attenuation 20 cB; kick 36, snare 38 panned -250, hat 42 at velocities
//   1..100), played alike by
//     Standard (one zone), Room (one zone) and Split (two zones, 40..127 then 0..39,
//     which reach the same zones in another order),
//   and otherwise by Power (coarse tune +2) and Quiet (attenuation +60 cB);
//   Bass (one zone, keys 28..52), played by Bass and, with two identical zones (two
//   voices a note), by Doubled.
// Worked by hand: the layers Kit, Power - Kit, Quiet - Kit with 3 regions each, Bass
// with 1 and Doubled - Bass with 2 (the same region twice, as a player starts both).
TEST (Sf2Importer, AnInstrumentSharedByPresetsIsOneLayerForEachWayItIsPlayed)
{
    Bank bank;
    bank.samples = { monoSampleWith ("Kick", 40, 51), monoSampleWith ("Snare", 40, 52), monoSampleWith ("Hat", 40, 53),
                     monoSampleWith ("Bass", 40, 54) };
    bank.instruments = { { "Kit",
                           { { attenuation (20) },
                             { keyRange (36, 36), sampleId (0) },
                             { keyRange (38, 38), pan (-250), sampleId (1) },
                             { keyRange (42, 42), velRange (1, 100), sampleId (2) } } },
                         { "Bass", { { keyRange (28, 52), rootKey (40), sampleId (3) } } } };
    bank.presets = { { "Standard", 0, 0, { { instrument (0) } } },
                     { "Room", 8, 0, { { instrument (0) } } },
                     { "Power", 16, 0, { { coarseTune (2), instrument (0) } } },
                     { "Split", 24, 0, { { keyRange (40, 127), instrument (0) }, { keyRange (0, 39), instrument (0) } } },
                     { "Quiet", 25, 0, { { attenuation (60), instrument (0) } } },
                     { "Bass", 32, 0, { { instrument (1) } } },
                     { "Doubled", 33, 0, { { instrument (1) }, { instrument (1) } } } };

    CacheTestSettings settings;
    const auto file = writeBank (settings.folder().getBase(), build (bank).bytes);
    const auto result = sf2::importFile (file);
    ASSERT_EQ (result.error, juce::String());

    const auto map = shared_check::intoMap (result.samples);
    std::vector<std::pair<juce::String, int>> layers;
    for (const auto& layer : map.layers)
    {
        int regions = 0;
        for (const auto& region : map.regions)
            regions += region.layerId == layer.id ? 1 : 0;
        layers.emplace_back (layer.name, regions);
    }

    const std::vector<std::pair<juce::String, int>> expectedLayers { { "Kit", 3 }, { "Power - Kit", 3 }, { "Quiet - Kit", 3 }, { "Bass", 1 }, { "Doubled - Bass", 2 } };
    EXPECT_EQ (layers, expectedLayers);

    // Every sample's file was written once, and only those files.
    const auto cacheFolder = cache::getCacheDirectoryForSource (file);
    EXPECT_EQ (cacheFolder.getNumberOfChildFiles (juce::File::findFiles), 4);

    // Each preset against the layer it plays into, at every key and at the velocities
    // on either side of every range edge.
    const std::vector<std::pair<size_t, juce::String>> layerOfPreset { { 0, "Kit" }, { 1, "Kit" }, { 2, "Power - Kit" }, { 3, "Kit" }, { 4, "Quiet - Kit" }, { 5, "Bass" }, { 6, "Doubled - Bass" } };
    shared_check::VoiceCounter player (file);
    ASSERT_TRUE (player.loaded());
    int voices = 0;

    for (const auto& [preset, layerName] : layerOfPreset)
        for (int key = 0; key < 128; ++key)
            for (const int velocity : { 1, 64, 100, 101, 127 })
            {
                const auto heard = player.play (bank.presets[preset], key, velocity);
                voices += (int) heard.size();
                EXPECT_EQ (shared_check::regionsPlaying (map, layerName, key, velocity), heard)
                    << bank.presets[preset].name << " in " << layerName << ", key " << key << ", velocity " << velocity;
            }

    // 3 kit presets alike: 3 keys (hat at 3 of the 5 velocities) = 13 voices each,
    // Power and Quiet 13 each, Bass 25 keys x 5, Doubled twice that.
    EXPECT_EQ (voices, 5 * 13 + 125 + 250);
}

// Real General MIDI banks share instruments between presets all the time (drum kits
// above all). No layer may hold the same region twice unless a preset plays it twice;
// TimGM6mb never does. FluidR3_GM does: its Clean Guitar sounds sample 1132 twice at
// key 40, through two zones that differ only in their filter cutoff (FluidSynth starts
// two voices there, at 7935 and 13500 cents), which the map does not hold, so its
// layers rightly hold such regions twice.
TEST (Sf2Importer, NoLayerOfAnInstalledBankHoldsTheSameRegionTwice)
{
    const juce::File banks[] = { juce::File ("/usr/share/sounds/sf2/TimGM6mb.sf2") };
    int imported = 0;

    for (const auto& file : banks)
    {
        if (! file.existsAsFile())
            continue;

        SCOPED_TRACE (file.getFullPathName());
        CacheTestSettings settings;
        const auto result = sf2::importFile (file);
        ASSERT_FALSE (result.samples.isEmpty()) << result.error;
        ++imported;

        using RegionValues = std::tuple<juce::String, int, int, int, int, int, int, int, int, int, int, int, int64_t, int64_t, int64_t, int64_t>;
        int repeated = 0;

        for (const auto& group : sample_map_project_import_command_actions::detail::groupImportedSamples (result.samples))
        {
            std::set<RegionValues> seen;

            for (const auto& info : group.samples)
            {
                const auto clip = info.clipPoints.value_or (WaveformClipPoints {});
                const RegionValues values { info.source.sourceId, info.numChannels, *info.keyLow, *info.keyHigh, *info.lowVelocity,
                                            *info.highVelocity, *info.rootNote, *info.tune, *info.fineTune, *info.volume, *info.pan,
                                            info.loopModeId.value_or (0), clip.sampleStart, clip.sampleEnd, clip.loopStart, clip.loopEnd };

                if (! seen.insert (values).second && ++repeated <= 5)
                    ADD_FAILURE() << "layer " << group.layerName << " holds sample " << info.source.sourceId << " at keys "
                                  << *info.keyLow << ".." << *info.keyHigh << " twice";
            }
        }

        EXPECT_EQ (repeated, 0);
    }

    if (imported == 0)
        GTEST_SKIP() << "TimGM6mb.sf2 is not installed in /usr/share/sounds/sf2.";
}

//==============================================================================
// The pieces of the walk on their own.
TEST (Sf2ZoneWalk, RestoreSplitStereoPan)
{
    struct PanCase
    {
        int left, right, expected;
    };

    const PanCase cases[] = {
        { -100, 100, 0 },
        { -120, 150, 0 },
        { -30, 100, 70 },
        { 20, 100, 100 },
        { -100, 40, -60 },
        { -100, 99, -1 },
        { -100, 0, -100 },
        { -100, 100, 0 },
        { -100, 120, 0 },
        { -150, -20, -100 },
        { -30, 30, 0 },
        { -31, 30, -1 },
        { -30, 31, 1 },
        { 10, 20, 15 },
        { 11, 20, 16 },
        { -11, -20, -16 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sf2::detail::restoreSplitStereoPan (c.left, c.right), c.expected) << c.left << " " << c.right;
}

TEST (Sf2ZoneWalk, GeneratorsAndLevels)
{
    using sf2::detail::Generator;
    using sf2::detail::ZoneGenerators;

    auto zone = [] (std::initializer_list<Gen> gens)
    {
        ZoneGenerators generators;
        for (const auto g : gens)
            generators.apply (Generator { g.op, (int16_t) g.amount, g.amount });
        return generators;
    };

    // Within a zone the last of an operator wins; nothing is summed.
    const auto repeated = zone ({ pan (-2), pan (7), attenuation (15), attenuation (25), coarseTune (-1), coarseTune (-1), Gen { 99, 1 } });
    EXPECT_EQ (repeated.signedAmount (17), 7);
    EXPECT_EQ (repeated.signedAmount (48), 25);
    EXPECT_EQ (repeated.signedAmount (51), -1);
    EXPECT_FALSE (repeated.has (99)) << "operators past the format's list are ignored";
    EXPECT_EQ (repeated.signedAmount (56), 100) << "scaleTuning defaults to 100";
    EXPECT_EQ (repeated.signedAmount (58), -1) << "no overridingRootKey";

    // Preset level: attenuation -214, pan +100, coarse +1, fine -3, scaleTuning -50, and
    // instrument-only generators that the preset level must not carry (loop, root key,
    // address offset, keynum). Instrument level: attenuation 300, pan -500, coarse 2,
    // fine 5, keys 10..20 against the preset's 15..40.
    const auto preset = zone ({ keyRange (15, 40), attenuation (-214), pan (100), coarseTune (1), fineTune (-3), scaleTuning (-50),
                                sampleModes (1), rootKey (40), startOffset (100), keynum (30), instrument (0) });
    const auto instrumentLevel = zone ({ keyRange (10, 20), attenuation (300), pan (-500), coarseTune (2), fineTune (5), sampleId (0) });
    const auto combined = sf2::detail::combineZoneStates (preset, instrumentLevel);
    ASSERT_TRUE (combined.has_value());
    EXPECT_EQ (combined->lowKey, 15);
    EXPECT_EQ (combined->highKey, 20);
    EXPECT_EQ (combined->volume, -3) << "86 cB, played as 3.44 dB";
    EXPECT_EQ (combined->pan, -80) << "-400 / 5";
    EXPECT_EQ (combined->coarseTune, 3);
    EXPECT_EQ (combined->fineTune, 2);
    EXPECT_EQ (combined->scaleTuning, 50);
    EXPECT_FALSE (combined->loop);
    EXPECT_FALSE (combined->rootKey.has_value());
    EXPECT_EQ (combined->startOffset, 0);
    EXPECT_FALSE (combined->keynum.has_value());

    // Touching but not overlapping ranges are never played.
    EXPECT_FALSE (sf2::detail::combineZoneStates (zone ({ keyRange (0, 9) }), zone ({ keyRange (10, 20) })).has_value());
    EXPECT_FALSE (sf2::detail::combineZoneStates (zone ({ velRange (64, 127) }), zone ({ velRange (0, 63) })).has_value());
    EXPECT_TRUE (sf2::detail::combineZoneStates (zone ({ velRange (63, 127) }), zone ({ velRange (0, 63) })).has_value());

    // The local zone's generators replace the global zone's.
    const auto global = zone ({ pan (500), fineTune (7), sampleModes (1) });
    const auto local = zone ({ pan (-500), sampleId (3) });
    const auto overlaid = ZoneGenerators::overlay (&global, local);
    EXPECT_EQ (overlaid.signedAmount (17), -500);
    EXPECT_EQ (overlaid.signedAmount (52), 7);
    EXPECT_EQ (overlaid.signedAmount (54), 1);
    EXPECT_EQ (overlaid.sampleIndex(), 3);

    // The stereo key leaves out pan and the sample, but not tuning or anything else.
    const auto key = [&] (const ZoneGenerators& g, int sample, int link)
    {
        return sf2::detail::makeStereoZoneKey (5, sample, link, *sf2::detail::combineZoneStates (zone ({}), g), g);
    };
    EXPECT_EQ (key (zone ({ pan (-500), sampleId (8) }), 8, 9), key (zone ({ pan (500), sampleId (9) }), 9, 8));
    EXPECT_NE (key (zone ({ pan (-500), sampleId (8) }), 8, 9), key (zone ({ fineTune (10), sampleId (9) }), 9, 8));
    EXPECT_NE (key (zone ({ sampleId (8) }), 8, 9), key (zone ({ Gen { 38, 1200 }, sampleId (9) }), 9, 8));
    EXPECT_EQ (key (zone ({ velRange (0, 127), sampleId (8) }), 8, 9), key (zone ({ sampleId (9) }), 9, 8)) << "a default written out";
    EXPECT_EQ (key (zone ({ keyRange (1, 2), attenuation (70) }), 8, 9).rfind ("5|8|9|1|2|0|127|-3|0|", 0), 0u);
}

TEST (Sf2Structure, NamesAndChunkWalk)
{
    const uint8_t latin[20] = { 'C', 'a', 'f', 0xe9, ' ', ' ', 0 };
    EXPECT_EQ (sf2::detail::readFixedString (sf2::detail::Bytes (latin, 20), 0), juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")));
    const uint8_t full[20] = { 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T' };
    EXPECT_EQ (sf2::detail::readFixedString (sf2::detail::Bytes (full, 20), 0), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_TRUE (sf2::detail::readFixedString (sf2::detail::Bytes (full, 20), 1).isEmpty()) << "a field past the bytes";

    // An odd-sized chunk is followed by a pad byte.
    auto built = build (oneInstrument ({ monoSampleWith ("A", 20, 1) }, { { sampleId (0) } }));
    const sf2::detail::Bytes bytes (built.bytes.data(), built.bytes.size());
    const auto pdta = sf2::detail::findListChunk (bytes, "pdta");
    ASSERT_TRUE (pdta.has_value());
    EXPECT_EQ ((size_t) pdta->offset, built.chunkAt.at ("pdta") + 12);
    const auto sub = sf2::detail::findSubChunks (bytes, *pdta);
    EXPECT_EQ (sub.size(), 9u);
    EXPECT_EQ ((size_t) sub.at ("shdr").offset, built.dataOf ("shdr"));
    EXPECT_EQ (sub.at ("shdr").size, 2 * 46);
}

// The fixtures (also the fuzz target's seeds) import, and FluidSynth reads them.
TEST (Sf2Importer, FixtureBanks)
{
    CacheTestSettings settings;
    const auto folder = juce::File (CORVANE_TEST_FIXTURES_DIR).getChildFile ("sf2");
    const std::pair<const char*, int> fixtures[] = { { "mono.sf2", 1 }, { "stereo.sf2", 1 }, { "layered.sf2", 2 } };

    for (const auto& [name, count] : fixtures)
    {
        SCOPED_TRACE (name);
        const auto file = folder.getChildFile (name);
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_TRUE (fluidSynthLoads (file));
        const auto result = sf2::importFile (file);
        EXPECT_TRUE (result.error.isEmpty()) << result.error;
        EXPECT_EQ (result.samples.size(), count);
    }
}
} // namespace
