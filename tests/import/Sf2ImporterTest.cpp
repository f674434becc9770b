#include "import/CorvaneSf2Importer.h"
#include "import/CorvaneSf2Structure.h"
#include "import/CorvaneSf2ZoneWalk.h"
#include "import/Sf2BankBuilder.h"
#include "model/AtomicFileReplacement.h"
#include "model/SampleMapModes.h"
#include "project/CacheTestSupport.h"
#include "project/CorvaneImportedAudioCache.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <functional>
#include <optional>
#include <random>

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

// libsndfile's view of a cache file: 24-bit PCM WAV with its values as 32-bit integers.
struct SndfileRead
{
    int format = 0;
    int channels = 0;
    int rate = 0;
    std::vector<int> interleaved;
};

SndfileRead readWithSndfile (const juce::File& file)
{
    SndfileRead result;
    SF_INFO info {};
    SNDFILE* handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (handle == nullptr)
        return result;
    result.format = info.format;
    result.channels = info.channels;
    result.rate = info.samplerate;
    result.interleaved.resize ((size_t) (info.frames * info.channels));
    sf_readf_int (handle, result.interleaved.data(), info.frames);
    sf_close (handle);
    return result;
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
    int64_t frames;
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
    EXPECT_EQ (info.clipPoints->sampleStart, 0);
    EXPECT_EQ (info.clipPoints->sampleEnd, e.frames - 1);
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

    // The sample data, exactly: v / 32768 in the info, v * 256 in the 24-bit file.
    ASSERT_NE (info.sampleData, nullptr);
    ASSERT_EQ (info.sampleData->getNumChannels(), (int) e.channelSamples.size());
    ASSERT_EQ (info.sampleData->getNumFrames(), e.frames);

    const auto independent = readWithSndfile (file);
    EXPECT_EQ (independent.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    EXPECT_EQ (independent.rate, (int) firstSample.rate);
    ASSERT_EQ (independent.channels, (int) e.channelSamples.size());
    ASSERT_EQ ((int64_t) independent.interleaved.size(), e.frames * independent.channels);

    for (size_t c = 0; c < e.channelSamples.size(); ++c)
    {
        const auto& data = bank.samples[(size_t) e.channelSamples[c]].data;
        const auto& channel = info.sampleData->channels[c];
        int mismatches = 0;

        for (int64_t i = 0; i < e.frames; ++i)
        {
            const int v = data[(size_t) i];
            mismatches += channel[(size_t) i] != (float) v / 32768.0f;
            mismatches += independent.interleaved[(size_t) (i * independent.channels) + c] != v * 65536;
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
};

std::vector<Case> importCases()
{
    std::vector<Case> cases;

    cases.push_back ({ "mono zone with every generator",
                       [] {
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
                       { { "Piano C4_0.wav", "0", "Piano", 0, 40, 60, 1, 100, 50, 2, -5, -6, -50, std::make_pair (10LL, 89LL), { 0 }, 100 } } });

    cases.push_back ({ "linked stereo pair panned hard left and right",
                       [] { return oneInstrument (stereoPair(), { { pan (-500), sampleId (0) }, { pan (500), sampleId (1) } }); },
                       { { "Str R_1_st.wav", "1", "Inst", 0, 0, 127, 0, 127, 60, 0, 0, 0, 0, std::nullopt, { 0, 1 }, 64 } } });

    cases.push_back ({ "right zone alone is still stereo, with its own pan",
                       [] { return oneInstrument (stereoPair(), { { pan (200), sampleId (1) } }); },
                       { { "Str R_1_st.wav", "1", "Inst", 0, 0, 127, 0, 127, 60, 0, 0, 0, 40, std::nullopt, { 0, 1 }, 64 } } });

    cases.push_back ({ "left zone alone takes its partner from the link",
                       [] { return oneInstrument (stereoPair(), { { pan (-200), sampleId (0) } }); },
                       { { "Str L_0_st.wav", "0", "Inst", 0, 0, 127, 0, 127, 60, 0, 0, 0, -40, std::nullopt, { 0, 1 }, 64 } } });

    // Left and right zones on different keys do not pair: each half is emitted on its
    // own, in the byte order of their keys ("0|0|1|0|63|..." before "0|0|1|64|127|...").
    cases.push_back ({ "split stereo on different keys",
                       [] {
                           return oneInstrument (stereoPair(),
                                                 { { keyRange (64, 127), pan (300), sampleId (1) }, { keyRange (0, 63), pan (-300), sampleId (0) } });
                       },
                       { { "Str L_0_st.wav", "0", "Inst", 0, 0, 63, 0, 127, 60, 0, 0, 0, -60, std::nullopt, { 0, 1 }, 64 },
                         { "Str R_1_st.wav", "1", "Inst", 0, 64, 127, 0, 127, 60, 0, 0, 0, 60, std::nullopt, { 0, 1 }, 64 } } });

    // Levels: preset-global, preset zone, instrument-global, instrument zone. Ranges
    // intersect (60..70 at the preset and 80..90 at the instrument give 80..80), tuning,
    // volume and pan add up, loop comes from the most specific level that sets it.
    cases.push_back ({ "preset and instrument generators combine",
                       [] {
                           auto s = monoSampleWith ("Flute", 50, 3);
                           s.pitchCorrection = -2;
                           s.originalPitch = 72;
                           s.loop = std::make_pair (5u, 50u);
                           Bank bank;
                           bank.samples = { s };
                           bank.instruments = { { "Flute",
                                                  { { velRange (10, 120), coarseTune (-3), sampleModes (0) },
                                                    { keyRange (80, 90), fineTune (5), pan (100), sampleId (0) },
                                                    { keyRange (65, 68), velRange (20, 30), sampleModes (1), sampleId (0) } } } };
                           bank.presets = { { "Flute", 0, 0,
                                              { { keyRange (0, 100), coarseTune (1), fineTune (3), attenuation (20), pan (50) },
                                                { keyRange (60, 70), fineTune (4), instrument (0) } } } };
                           return bank;
                       },
                       { { "Flute_0.wav", "0", "Flute", 0, 80, 80, 10, 120, 72, -2, 10, -2, 30, std::nullopt, { 0 }, 50 },
                         { "Flute_0.wav", "0", "Flute", 0, 65, 68, 20, 30, 72, -2, 5, -2, 10, std::make_pair (5LL, 49LL), { 0 }, 50 } } });

    // Without sampleModes anywhere, a valid sample loop loops; one ending at the
    // sample's end becomes the last frame.
    cases.push_back ({ "valid sample loop without sampleModes",
                       [] {
                           auto s = monoSampleWith ("Pad", 40, 4);
                           s.loop = std::make_pair (0u, 40u);
                           return oneInstrument ({ s }, { { sampleId (0) } });
                       },
                       { { "Pad_0.wav", "0", "Inst", 0, 0, 127, 0, 127, 60, 0, 0, 0, 0, std::make_pair (0LL, 39LL), { 0 }, 40 } } });

    // Blank names, a root key never set (the original pitch as stored, even 255) and an
    // instrument reached by two presets (emitted, with its file, twice).
    cases.push_back ({ "blank names, stored pitch and an instrument in two presets",
                       [] {
                           auto s = monoSampleWith ("", 30, 5);
                           s.originalPitch = 255;
                           Bank bank;
                           bank.samples = { monoSampleWith ("unused", 10, 6), s };
                           bank.instruments = { { "", { { sampleId (1) } } } };
                           bank.presets = { { "", 0, 0, { { instrument (0) } } }, { "", 1, 0, { { velRange (0, 64), instrument (0) } } } };
                           return bank;
                       },
                       { { "ImportedSample_1.wav", "1", "", 0, 0, 127, 0, 127, 255, 0, 0, 0, 0, std::nullopt, { 1 }, 30 },
                         { "ImportedSample_1.wav", "1", "", 0, 0, 127, 0, 64, 255, 0, 0, 0, 0, std::nullopt, { 1 }, 30 } } });

    // Indices and ranges out of range are skipped without a message: a preset zone
    // naming a missing instrument, an instrument zone naming a missing sample (or the
    // terminal sample header), and a crossed range becomes one key.
    cases.push_back ({ "out-of-range references are skipped",
                       [] {
                           Bank bank;
                           bank.samples = { monoSampleWith ("Keep", 20, 7) };
                           bank.instruments = { { "Second", { { sampleId (5) }, { sampleId (1) }, { keyRange (90, 10), sampleId (0) } } } };
                           bank.presets = { { "P", 0, 0, { { instrument (7) }, { instrument (1) }, { instrument (0) } } } };
                           return bank;
                       },
                       { { "Keep_0.wav", "0", "Second", 0, 90, 90, 0, 127, 60, 0, 0, 0, 0, std::nullopt, { 0 }, 20 } },
                       false });

    cases.push_back ({ "the sm24 extension is ignored",
                       [] {
                           auto bank = oneInstrument ({ monoSampleWith ("Deep", 33, 8) }, { { sampleId (0) } });
                           bank.withSm24 = true;
                           return bank;
                       },
                       { { "Deep_0.wav", "0", "Inst", 0, 0, 127, 0, 127, 60, 0, 0, 0, 0, std::nullopt, { 0 }, 33 } } });

    return cases;
}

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
        EXPECT_TRUE (result.warnings.isEmpty());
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
        { "not RIFF", [] (Built& b) { b.bytes[0] = 'X'; }, notSf2 },
        { "not sfbk", [] (Built& b) { b.bytes[11] = 'X'; }, notSf2 },
        { "15 bytes", [] (Built& b) { b.bytes.resize (15); }, notSf2 },
        { "empty", [] (Built& b) { b.bytes.clear(); }, notSf2 },
        { "only the RIFF header", [] (Built& b) { b.bytes.resize (16); }, missing },
        { "no pdta list", [] (Built& b) { b.bytes[b.chunkAt.at ("pdta") + 11] = 'x'; }, missing },
        { "no sdta list", [] (Built& b) { b.bytes[b.chunkAt.at ("sdta") + 11] = 'x'; }, missing },
        { "a list of 2^31 bytes", [] (Built& b) { b.putU32 (b.chunkAt.at ("INFO") + 4, 0x80000000u); }, missing },
        { "a list of 2^32 - 1 bytes", [] (Built& b) { b.putU32 (b.chunkAt.at ("sdta") + 4, 0xffffffffu); }, missing },
        { "a list past the end of the file", [] (Built& b) { b.bytes.resize (b.bytes.size() - 20); }, missing },
        { "a list too short for its type", [] (Built& b) { b.putU32 (b.chunkAt.at ("INFO") + 4, 2); }, missing },
        { "no shdr", [] (Built& b) { b.bytes[b.chunkAt.at ("shdr")] = 'x'; }, incomplete },
        { "no smpl", [] (Built& b) { b.bytes[b.chunkAt.at ("smpl") + 3] = 'x'; }, incomplete },
        { "a sub-chunk past its list", [] (Built& b) { b.putU32 (b.chunkAt.at ("igen") + 4, 100000); }, incomplete },
        { "a sub-chunk of 2^31 bytes", [] (Built& b) { b.putU32 (b.chunkAt.at ("pbag") + 4, 0x80000000u); }, incomplete },
        { "no preset besides the terminal one", [] (Built& b) { b.putU32 (b.chunkAt.at ("phdr") + 4, 38 + 37); }, nothingPlayable },
        { "no sample besides the terminal one", [] (Built& b) { b.putU32 (b.chunkAt.at ("shdr") + 4, 46); }, nothingPlayable },
        { "a preset whose bags lie past the bag list", [] (Built& b) { b.putU16 (b.presetHeaderAt (1) + 24, 60000); }, noRegions },
        { "a preset without bags", [] (Built& b) { b.putU16 (b.presetHeaderAt (1) + 24, 0); }, noRegions },
        { "an instrument with a reversed bag range", [] (Built& b) { b.putU16 (b.instrumentHeaderAt (0) + 20, 5); }, noRegions },
        { "generator indices past the list", [] (Built& b) { b.putU16 (b.presetBagAt (0), 60000), b.putU16 (b.presetBagAt (1), 60001); }, noRegions },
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
        { "end before start", [] (Built& b) { b.putU32 (b.sampleHeaderAt (1) + 24, b.sampleStart[1] - 1); }, invalid, 1 },
        { "no frames", [] (Built& b) { b.putU32 (b.sampleHeaderAt (1) + 24, b.sampleStart[1]); }, invalid, 1 },
        { "end past the sample data", [] (Built& b) { b.putU32 (b.sampleHeaderAt (1) + 24, 0xfffffff0u); }, invalid, 1 },
        { "start and end past the sample data", [] (Built& b) { b.putU32 (b.sampleHeaderAt (1) + 20, 0xfffffff0u), b.putU32 (b.sampleHeaderAt (1) + 24, 0xffffffffu); }, invalid, 1 },
        { "rate 0", [] (Built& b) { b.putU32 (b.sampleHeaderAt (1) + 36, 0); }, "Imported audio data is invalid.", 1 },
        { "a rate no WAV header holds", [] (Built& b) { b.putU32 (b.sampleHeaderAt (1) + 36, 0xffffffffu); }, "Couldn't create the imported audio writer.", 1 },
        { "partner without frames", [] (Built& b) { b.putU32 (b.sampleHeaderAt (3) + 24, b.sampleStart[3]); }, invalid, 2 },
        { "partner past the sample data", [] (Built& b) { b.putU32 (b.sampleHeaderAt (3) + 20, 0x7ffffff0u), b.putU32 (b.sampleHeaderAt (3) + 24, 0x7fffffffu); }, invalid, 2 },
        { "link to the terminal header is mono", [] (Built& b) { b.putU16 (b.sampleHeaderAt (2) + 42, 4); }, {}, 3 },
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
// The pieces of the walk on their own.
TEST (Sf2ZoneWalk, RestoreSplitStereoPan)
{
    struct PanCase
    {
        int left, right, expected;
    };

    const PanCase cases[] = {
        { -100, 100, 0 }, { -120, 150, 0 }, { -30, 100, 70 }, { 20, 100, 100 }, { -100, 40, -60 },
        { -100, 99, -1 }, { -100, 0, -100 }, { -100, 100, 0 }, { -100, 120, 0 }, { -150, -20, -100 },
        { -30, 30, 0 }, { -31, 30, -1 }, { -30, 31, 1 }, { 10, 20, 15 }, { 11, 20, 16 }, { -11, -20, -16 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sf2::detail::restoreSplitStereoPan (c.left, c.right), c.expected) << c.left << " " << c.right;
}

TEST (Sf2ZoneWalk, GeneratorsAndStereoKeys)
{
    using sf2::detail::Generator;
    using sf2::detail::ZoneState;

    auto gen = [] (Gen g) { return Generator { g.op, (int16_t) g.amount, g.amount }; };

    ZoneState state;
    for (const auto g : { pan (-2), pan (-2), pan (7), attenuation (15), attenuation (25), coarseTune (-1), coarseTune (-1),
                          fineTune (30), sampleModes (3), keyRange (10, 20), keyRange (30, 40), rootKey (300), Gen { 8, 1 } })
        state.apply (gen (g));

    EXPECT_EQ (state.pan, 1) << "-0.4 and -0.4 round to 0, 1.4 to 1";
    EXPECT_EQ (state.volume, -3) << "2.5 dB rounds away from zero; the last one wins";
    EXPECT_EQ (state.coarseTune, -2);
    EXPECT_EQ (state.fineTune, 30);
    EXPECT_EQ (state.loop, true);
    EXPECT_EQ (state.lowKey, 30);
    EXPECT_EQ (state.highKey, 40);
    EXPECT_EQ (state.rootKey, 300);

    ZoneState a;
    a.lowKey = 1, a.highKey = 2, a.lowVelocity = 3, a.highVelocity = 4, a.volume = -7;
    EXPECT_EQ (sf2::detail::makeStereoZoneKey (5, 9, 8, a), "5|8|9|1|2|3|4|-7|-1");
    a.loop = false;
    EXPECT_EQ (sf2::detail::makeStereoZoneKey (5, 8, 9, a), "5|8|9|1|2|3|4|-7|0");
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
