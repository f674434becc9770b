// A SoundFont 2 bank imported into the map and exported again plays as it did. The
// bank goes the user's road: the Sample Map page imports it, its project state is
// exported to SF2 (and SFZ), and FluidSynth plays both banks voice by voice (sample,
// root, ranges, loop, tuning, pan, attenuation) and as audio.

#include "TestScratchFolder.h"
#include "export/CorvaneExporter.h"
#include "import/Sf2BankBuilder.h"
#include "project/CacheTestSupport.h"
#include "samplemap/SampleMapPageTestSupport.h"
#include "support/FluidSynthVoiceProbe.h"
#include "support/Sf2BankReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <sstream>
#include <vector>

namespace
{
using namespace fluidsynth_probe;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool underSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool underSanitizer = true;
#else
constexpr bool underSanitizer = false;
#endif
#else
constexpr bool underSanitizer = false;
#endif

struct Exported
{
    bool ok = false;
    juce::String error;
    juce::StringArray messages; // what the page showed while it imported
    juce::File sf2, sfz;
};

// Imports `bankFile` into an empty Sample Map page and exports the page's map into
// `target` as 16-bit files at `sampleRate` (0: each sample at its own rate).
Exported importAndExport (const juce::File& bankFile, const juce::File& target, int sampleRate, bool withSfz)
{
    Exported result;
    auto page = sample_map_page_test::makePage();
    page->showMessage = [&result] (const juce::String& title, const juce::String& text)
    { result.messages.add (title + ": " + text); };

    if (! sample_map_page_test::importInstrumentNow (*page, bankFile))
    {
        result.error = "the page did not import " + bankFile.getFileName() + ": " + result.messages.joinIntoString (" / ");
        return result;
    }

    CorvaneProjectDocument::Data data;
    data.projectName = "RoundTrip";
    data.sampleMap = page->captureProjectState();
    page.reset();

    corvane::export_settings::Settings settings;
    settings.exportSmp = false;
    settings.exportSf2 = true;
    settings.exportSfz = withSfz;
    settings.bitDepth = 16;
    settings.sampleRate = sampleRate;

    bool cancelled = false;
    result.ok = CorvaneExporter::exportProject (
        target, "RoundTrip", data, settings, {}, [] (double)
        { return true; },
        &cancelled,
        result.error);
    result.sf2 = target.getChildFile ("RoundTrip.sf2");
    result.sfz = target.getChildFile ("RoundTrip.sfz");
    return result;
}

// Every difference between the two banks over the notes, one line each.
std::vector<std::string> differencesOver (VoiceProbe& original, VoiceProbe& exported, const std::vector<std::pair<int, int>>& notes,
                                          std::vector<std::string>& problems, int* voicesCompared = nullptr,
                                          const fluidsynth_probe::CompareOptions& options = {})
{
    std::vector<std::string> differences;
    for (const auto& [key, velocity] : notes)
    {
        const auto a = original.voicesOfEveryPreset (key, velocity);
        const auto b = exported.voicesOfEveryPreset (key, velocity);
        for (const auto* r : { &a, &b })
            if (! r->problem.empty())
                problems.push_back (r->problem);
        if (! a.problem.empty() || ! b.problem.empty())
            continue;
        if (voicesCompared != nullptr)
            *voicesCompared += (int) a.voices.size();
        const Probe probe { -1, -1, key, velocity };
        for (auto& d : compareVoices (probe, a.voices, b.voices, options))
            differences.push_back (std::move (d));
    }
    return differences;
}

std::string joined (const std::vector<std::string>& lines, size_t most = 40)
{
    std::ostringstream out;
    for (size_t i = 0; i < lines.size() && i < most; ++i)
        out << "\n  " << lines[i];
    if (lines.size() > most)
        out << "\n  ... and " << (lines.size() - most) << " more";
    return out.str();
}

// The opcodes of every region of an SFZ file, its group's opcodes included. Written
// for the files the export makes: headers and opcodes separated by white space.
std::vector<std::map<std::string, std::string>> sfzRegions (const juce::File& file)
{
    std::vector<std::map<std::string, std::string>> regions;
    std::map<std::string, std::string> group;
    std::map<std::string, std::string>* current = nullptr;
    std::istringstream in (file.loadFileAsString().toStdString());
    for (std::string token; in >> token;)
    {
        if (token == "<group>")
        {
            group.clear();
            current = &group;
        }
        else if (token == "<region>")
        {
            regions.push_back (group);
            current = &regions.back();
        }
        else if (token.front() == '<')
            current = nullptr;
        else if (const auto eq = token.find ('='); eq != std::string::npos && current != nullptr)
            (*current)[token.substr (0, eq)] = token.substr (eq + 1);
    }
    return regions;
}

//==============================================================================
// The crafted bank:
// - sample 0 "Full", 44.1 kHz, a full-scale sine (both 32767 and -32768 occur), looped,
//   played by instrument "Keys" on keys 60..90 at its original pitch 60;
// - sample 1 "Wide", 44.1 kHz, played by "Keys" on keys 30..40 with the root 84, far
//   outside its keys;
// - sample 2 "Short Loop", 22,050 Hz with a loop of 5 frames, played by instrument
//   "Shared" on keys 91..127 with its own tuning and pan; "Shared" is used by preset
//   0:0 as it is and by preset 0:1 with preset generators of its own (an octave down,
//   6 dB quieter, panned right).
constexpr int fullFrames = 4400;
constexpr int fullPeriod = 100;

std::vector<int16_t> fullScaleSine()
{
    std::vector<int16_t> v ((size_t) fullFrames);
    for (int i = 0; i < fullFrames; ++i)
    {
        const double s = std::sin (2.0 * M_PI * i / fullPeriod);
        v[(size_t) i] = (int16_t) (s >= 0.0 ? std::lround (32767.0 * s) : std::lround (32768.0 * s));
    }
    return v;
}

juce::File writeCraftedBank (const juce::File& file)
{
    using namespace sf2_test;
    Bank bank;

    Sample full;
    full.name = "Full";
    full.data = fullScaleSine();
    full.originalPitch = 60;
    full.loop = std::pair<uint32_t, uint32_t> { 400, 4400 };

    Sample wide;
    wide.name = "Wide";
    for (int i = 0; i < 3000; ++i)
        wide.data.push_back ((int16_t) std::lround (20000.0 * std::sin (2.0 * M_PI * i / 50.0) + 3000.0 * std::sin (2.0 * M_PI * i / 7.0)));
    wide.originalPitch = 60;

    Sample shortLoop;
    shortLoop.name = "Short Loop";
    shortLoop.rate = 22050;
    const int16_t cycle[] = { 0, 19000, 12000, -12000, -19000 };
    for (int i = 0; i < 2205; ++i)
        shortLoop.data.push_back ((int16_t) (cycle[i % 5] + (i < 1000 ? (i % 13) * 100 : 0)));
    shortLoop.originalPitch = 69;
    shortLoop.loop = std::pair<uint32_t, uint32_t> { 1000, 1005 };

    bank.samples = { full, wide, shortLoop };
    bank.instruments = {
        { "Keys", { { keyRange (60, 90), sampleModes (1), sampleId (0) }, { keyRange (30, 40), rootKey (84), sampleId (1) } } },
        { "Shared", { { keyRange (91, 127), coarseTune (1), fineTune (-15), pan (-200), sampleModes (1), sampleId (2) } } },
    };
    bank.presets = {
        { "Piano", 0, 0, { { instrument (0) }, { instrument (1) } } },
        { "Bright", 1, 0, { { coarseTune (-12), attenuation (60), pan (250), instrument (1) } } },
    };

    const auto bytes = build (bank).bytes;
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.data(), bytes.size());
    return file;
}

// Keys 0..127 at the velocities the velocity response is checked at.
std::vector<std::pair<int, int>> everyKeyAt (std::initializer_list<int> velocities)
{
    std::vector<std::pair<int, int>> notes;
    for (int key = 0; key < 128; ++key)
        for (const int velocity : velocities)
            notes.emplace_back (key, velocity);
    return notes;
}

class InstrumentRoundTrip : public testing::Test
{
protected:
    corvane::test::CacheTestSettings cache;
    juce::File folder = test_scratch::freshFolder ("round-trip");
    juce::File original = writeCraftedBank (folder.getChildFile ("Crafted.sf2"));
};

//==============================================================================
// Exported at each sample's own rate: every voice of every key comes back with the same
// sample data, root, ranges, loop, tuning and pan; FluidSynth and the bank reader agree
// on both banks.
TEST_F (InstrumentRoundTrip, EveryVoiceOfTheCraftedBankComesBackAtTheSamplesOwnRate)
{
    const auto exported = importAndExport (original, folder.getChildFile ("own-rate"), 0, true);
    ASSERT_TRUE (exported.ok) << exported.error;

    VoiceProbe before (original), after (exported.sf2);
    ASSERT_TRUE (before.loaded()) << before.loadProblem();
    ASSERT_TRUE (after.loaded()) << after.loadProblem();

    // The reader resolves the crafted bank as FluidSynth plays it: one voice a key, none
    // on the keys no zone covers.
    std::vector<std::string> problems;
    int compared = 0;
    const auto differences = differencesOver (before, after, everyKeyAt ({ 1, 31, 64, 95, 127 }), problems, &compared);
    EXPECT_TRUE (problems.empty()) << joined (problems);
    EXPECT_GT (compared, 0);
    EXPECT_TRUE (differences.empty()) << differences.size() << " differences:" << joined (differences);
}

// Instrument "Shared" is played by two presets, the second with its own tuning, level
// and pan, so the import makes two layers of it. The export writes it as one instrument
// that both preset zones select, the second adding -12 semitones, 50 cB (the bank's
// 60 cB play 2.4 dB down, which the map holds as -2 dB, 25 cB a dB) and pan 250,
// and each sample once: three sample headers and the terminal one. The sample data, by
// hand: "Full" 4400 frames whose loop ends on its last frame, so 8 points repeat the
// loop's start after it (4408), "Wide" 3000, "Short Loop" 2205 (its loop ends 1200
// frames before the end), each followed by 46 zero points: 9751 points, 19502 bytes,
// and the sdta list's size field "sdta" + the smpl header + those bytes = 19514. Every
// key plays the same voices as the original's two presets.
TEST_F (InstrumentRoundTrip, AnInstrumentTwoPresetsPlayIsWrittenOnceWithEachSampleOnce)
{
    const auto exported = importAndExport (original, folder.getChildFile ("shared"), 0, false);
    ASSERT_TRUE (exported.ok) << exported.error;

    const auto bank = sf2_reading::parseBank (exported.sf2);
    ASSERT_TRUE (bank.ok) << bank.problem;
    const auto headers = sf2_reading::sampleHeadersOf (bank);
    ASSERT_EQ (headers.size(), 4u);
    EXPECT_EQ (headers[3].name, "EOS");
    EXPECT_EQ (bank.chunk ("smpl").size(), 19502u);
    EXPECT_EQ (bank.listSizes.at ("sdta"), 19514u);

    // Two instruments (Keys and Shared) and the terminal record.
    EXPECT_EQ (bank.chunk ("inst").size(), 3u * 22);
    const auto presetZones = sf2_reading::zonesOf (bank.chunk ("pbag"), bank.chunk ("pgen"));
    ASSERT_EQ (presetZones.size(), 3u);
    std::vector<int> instruments;
    for (const auto& zone : presetZones)
    {
        ASSERT_NE (zone.find (41), nullptr);
        instruments.push_back (zone.find (41)->value());
    }
    EXPECT_EQ (std::count (instruments.begin(), instruments.end(), instruments.back()), 2);
    const auto& bright = presetZones.back();
    EXPECT_EQ (bright.find (51)->value(), -12);
    EXPECT_EQ (bright.find (48)->value(), 50);
    EXPECT_EQ (bright.find (17)->value(), 250);

    VoiceProbe before (original), after (exported.sf2);
    ASSERT_TRUE (before.loaded()) << before.loadProblem();
    ASSERT_TRUE (after.loaded()) << after.loadProblem();
    std::vector<std::string> problems;
    int compared = 0;
    const auto differences = differencesOver (before, after, everyKeyAt ({ 1, 64, 127 }), problems, &compared);
    EXPECT_TRUE (problems.empty()) << joined (problems);
    EXPECT_GT (compared, 0);
    EXPECT_TRUE (differences.empty()) << differences.size() << " differences:" << joined (differences);
}

// The root far outside its zone's keys comes through SF2 (above) and SFZ alike.
TEST_F (InstrumentRoundTrip, TheSfzExportKeepsARootOutsideItsKeys)
{
    const auto exported = importAndExport (original, folder.getChildFile ("sfz"), 0, true);
    ASSERT_TRUE (exported.ok) << exported.error;
    ASSERT_TRUE (exported.sfz.existsAsFile());

    int found = 0;
    for (const auto& region : sfzRegions (exported.sfz))
        if (region.count ("lokey") != 0 && region.at ("lokey") == "30" && region.count ("hikey") != 0 && region.at ("hikey") == "40")
        {
            ++found;
            EXPECT_EQ (region.count ("pitch_keycenter") != 0 ? region.at ("pitch_keycenter") : "(none)", "84")
                << "the region on keys 30-40 of " << exported.sfz.getFullPathName();
        }
    EXPECT_EQ (found, 1) << exported.sfz.loadFileAsString();
}

// The level of a note at every velocity the response is checked at (within 1 dB of the
// original), and the null of a note on the full-scale sample: identical samples played
// with identical generators and modulators render identical audio.
TEST_F (InstrumentRoundTrip, TheFullScaleNoteNullsAndKeepsItsVelocityResponse)
{
    const auto exported = importAndExport (original, folder.getChildFile ("null"), 0, false);
    ASSERT_TRUE (exported.ok) << exported.error;

    constexpr int frames = 8820;  // 200 ms, no note-off
    constexpr int settled = 2205; // past the attack
    for (const int velocity : { 1, 31, 64, 95, 127 })
    {
        const Probe probe { 0, 0, 75, velocity };
        const auto levelBefore = renderedLevelDb (original, probe, frames, settled);
        const auto levelAfter = renderedLevelDb (exported.sf2, probe, frames, settled);
        if (velocity == 127)
        {
            EXPECT_GT (levelBefore, -20.0) << describe (probe) << ": the original plays too quietly to compare";
        }
        EXPECT_NEAR (levelAfter, levelBefore, 1.0) << describe (probe) << ": level in dBFS, original " << levelBefore
                                                   << ", exported " << levelAfter;
    }

    const Probe probe { 0, 0, 75, 100 };
    const auto null = renderedNull (original, exported.sf2, probe, frames);
    ASSERT_TRUE (null.loaded);
    EXPECT_GT (null.originalPeakDbfs, -20.0);
    EXPECT_LT (null.peakDifferenceDbfs, -120.0) << describe (probe) << ": the exported note differs from the original by a peak of "
                                                << null.peakDifferenceDbfs << " dBFS (the original peaks at "
                                                << null.originalPeakDbfs << " dBFS)";
}

// Exported at 44.1 kHz, the 22,050 Hz sample is resampled: its 5-frame loop becomes 10
// frames from the doubled start, and everything else about its voices stays.
TEST_F (InstrumentRoundTrip, AResampledSampleKeepsItsLoopAsCloseAsWholeFramesAllow)
{
    const auto exported = importAndExport (original, folder.getChildFile ("resampled"), 44100, false);
    ASSERT_TRUE (exported.ok) << exported.error;

    VoiceProbe before (original), after (exported.sf2);
    ASSERT_TRUE (before.loaded()) << before.loadProblem();
    ASSERT_TRUE (after.loaded()) << after.loadProblem();

    std::vector<std::string> problems;
    std::vector<std::pair<int, int>> notes;
    for (const int key : { 91, 100, 127 })
        notes.emplace_back (key, 100);
    const auto differences = differencesOver (before, after, notes, problems);
    EXPECT_TRUE (problems.empty()) << joined (problems);
    EXPECT_TRUE (differences.empty()) << differences.size() << " differences:" << joined (differences);

    const auto voices = after.voicesOfEveryPreset (100, 100).voices;
    ASSERT_FALSE (voices.empty());
    for (const auto& v : voices)
    {
        EXPECT_EQ (v.sampleRate, 44100u) << describe (v);
        EXPECT_EQ (v.loopStart, 2000) << describe (v);
        EXPECT_EQ (v.loopEnd - v.loopStart, 10) << describe (v);
    }
}

//==============================================================================
// A General MIDI bank Debian ships, imported and exported into one bank: every distinct
// voice a grid of notes starts over all its presets (the drum kit at 128 included)
// comes back with the same sample data, root and ranges. The grid is coarser under the
// sanitizers, which run FluidSynth many times slower.
TEST (GeneralMidiBankRoundTrip, TimGM6mbPlaysTheSameVoicesAndRoots)
{
    const juce::File bank ("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (! bank.existsAsFile())
        GTEST_SKIP() << "TimGM6mb is not installed (Debian package timgm6mb-soundfont): " << bank.getFullPathName();

    corvane::test::CacheTestSettings cache;
    const auto folder = test_scratch::freshFolder ("timgm6mb");
    const auto started = std::chrono::steady_clock::now();
    const auto exported = importAndExport (bank, folder.getChildFile ("export"), 0, false);
    ASSERT_TRUE (exported.ok) << exported.error;

    VoiceProbe before (bank), after (exported.sf2);
    ASSERT_TRUE (before.loaded()) << before.loadProblem();
    ASSERT_TRUE (after.loaded()) << after.loadProblem();
    const auto presets = before.presets();
    EXPECT_TRUE (std::find (presets.begin(), presets.end(), std::pair { 128, 0 }) != presets.end()) << "the drum kit at bank 128";

    std::vector<std::pair<int, int>> notes;
    const int keyStep = underSanitizer ? 12 : 6;
    for (int key = 0; key < 128; key += keyStep)
        for (const int velocity : underSanitizer ? std::vector<int> { 100 } : std::vector<int> { 40, 110 })
            notes.emplace_back (key, velocity);

    std::vector<std::string> problems;
    int compared = 0;
    // Levels compare as FluidSynth plays them, within the half dB a whole-dB region
    // volume rounds away; a zone the bank plays deeper than the map's quietest region
    // volume (-60 dB) comes back at that depth.
    const fluidsynth_probe::CompareOptions options;
    const auto differences = differencesOver (before, after, notes, problems, &compared, options);
    EXPECT_TRUE (problems.empty()) << problems.size() << " notes the probe could not resolve:" << joined (problems);
    EXPECT_GT (compared, 0);

    // Differences by field, so a failure shows at once which kinds of faults remain.
    std::map<std::string, int> byField;
    for (const auto& d : differences)
    {
        if (d.find (" has no voice of the same sample data") != std::string::npos)
            byField["a voice of the original missing"]++;
        else if (d.find (": the export starts a voice of ") != std::string::npos)
            byField["a voice the original does not start"]++;
        else
        {
            const auto colon = d.rfind ("): ");
            const auto original = d.rfind (" original ");
            byField[colon != std::string::npos && original > colon ? d.substr (colon + 3, original - colon - 3) : d]++;
        }
    }
    std::ostringstream summary;
    for (const auto& [field, count] : byField)
        summary << "\n  " << field << ": " << count;
    EXPECT_TRUE (differences.empty()) << differences.size() << " differences over " << compared << " voices of " << notes.size()
                                      << " notes, by field:" << summary.str() << "\nfirst ones:" << joined (differences);

    std::cout << "TimGM6mb round trip: " << notes.size() << " notes, " << compared << " voices, "
              << std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started).count() << " ms\n";
}
} // namespace

//==============================================================================
// Stereo pairs and tuning the map holds otherwise than the bank. On keys 0..31 a pair
// the bank pans crossed (the left sample hard right); on 32..63 a pair both of whose
// sides play in the centre; on 64..95 a pair whose sides are reached by zones of their
// own that do not pair (the right one only from key 70); on 96..127 a zone tuned -62
// semitones. After import and export FluidSynth starts the same voices on every key:
// the same samples on the same sides (so the same width), as many of them, at the
// same pitch.
TEST_F (InstrumentRoundTrip, StereoPairsKeepTheirSidesAndVoicesAndADeepTuneKeepsItsPitch)
{
    using namespace sf2_test;
    const auto tone = [] (const std::string& name, double period, uint16_t type, uint16_t link)
    {
        Sample s;
        s.name = name;
        for (int i = 0; i < 2000; ++i)
            s.data.push_back ((int16_t) std::lround (12000.0 * std::sin (2.0 * M_PI * i / period)));
        s.type = type;
        s.link = link;
        return s;
    };

    Bank bank;
    bank.samples = { tone ("Cross L", 40, leftSample, 1), tone ("Cross R", 41, rightSample, 0), tone ("Mid L", 42, leftSample, 3),
                     tone ("Mid R", 43, rightSample, 2), tone ("Both L", 44, leftSample, 5), tone ("Both R", 45, rightSample, 4),
                     tone ("Deep", 46, monoSample, 0) };
    bank.instruments = { { "Pairs",
                           { { keyRange (0, 31), pan (500), sampleId (0) },
                             { keyRange (0, 31), pan (-500), sampleId (1) },
                             { keyRange (32, 63), sampleId (2) },
                             { keyRange (32, 63), sampleId (3) },
                             { keyRange (64, 95), pan (-500), sampleId (4) },
                             { keyRange (70, 95), pan (500), sampleId (5) },
                             { keyRange (96, 127), coarseTune (-62), sampleId (6) } } } };
    bank.presets = { { "Pairs", 0, 0, { { instrument (0) } } } };
    const auto bankFile = folder.getChildFile ("Pairs.sf2");
    const auto bytes = build (bank).bytes;
    ASSERT_TRUE (bankFile.replaceWithData (bytes.data(), bytes.size()));

    const auto exported = importAndExport (bankFile, folder.getChildFile ("pairs"), 0, false);
    ASSERT_TRUE (exported.ok) << exported.error;

    VoiceProbe before (bankFile), after (exported.sf2);
    ASSERT_TRUE (before.loaded()) << before.loadProblem();
    ASSERT_TRUE (after.loaded()) << after.loadProblem();

    // By hand: two voices on a crossed key, left sample right; two centred voices; one
    // voice below key 70 of the third pair, two from there; one deep voice.
    const std::pair<int, std::vector<std::pair<std::string, int>>> expected[] = {
        { 10, { { "Cross L", 500 }, { "Cross R", -500 } } },
        { 40, { { "Mid L", 0 }, { "Mid R", 0 } } },
        { 66, { { "Both L", -500 } } },
        { 80, { { "Both L", -500 }, { "Both R", 500 } } },
        { 110, { { "Deep", 0 } } },
    };
    for (const auto& [key, voices] : expected)
    {
        const auto heard = before.voicesOf ({ 0, 0, key, 100 });
        ASSERT_TRUE (heard.problem.empty()) << heard.problem;
        std::vector<std::pair<std::string, int>> got;
        for (const auto& v : heard.voices)
            got.emplace_back (v.sampleName, v.pan);
        std::sort (got.begin(), got.end());
        EXPECT_EQ (got, voices) << "the original bank on key " << key;
        EXPECT_EQ (after.voicesOf ({ 0, 0, key, 100 }).voices.size(), voices.size()) << "the export on key " << key;
    }

    std::vector<std::string> problems;
    int compared = 0;
    fluidsynth_probe::CompareOptions options;
    options.pitchAsWhole = true; // the deep zone comes back 14 keys higher at tune -48
    const auto differences = differencesOver (before, after, everyKeyAt ({ 100 }), problems, &compared, options);
    EXPECT_TRUE (problems.empty()) << joined (problems);
    EXPECT_EQ (compared, 32 * 2 + 32 * 2 + 6 + 26 * 2 + 32);
    EXPECT_TRUE (differences.empty()) << differences.size() << " differences:" << joined (differences);
}
