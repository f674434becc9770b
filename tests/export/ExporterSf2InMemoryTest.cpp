// An export whose only format is SoundFont 2 renders into memory: a sample that needs
// no processing goes into the bank straight from its source, the others are rendered
// by the sample model as their files would be. Either way the bank is the one the
// export writes when it keeps its rendered files and reads them back, byte for byte,
// as FluidSynth plays it voice by voice and the bank's own records show; and no
// temporary folder is made.

#include "export/CorvaneSf2WriterTestSupport.h"
#include "export/ExportTestSupport.h"

#include "export/CorvaneExporter.h"
#include "export/CorvaneSixteenBitAudio.h"
#include "import/CorvaneSf2Importer.h"
#include "import/SampleMapProjectImport.h"
#include "model/SampleMapRegionConversion.h"
#include "project/CacheTestSupport.h"
#include "support/FluidSynthVoiceProbe.h"
#include "support/ImportedBankProject.h"
#include "support/Sf2BankReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace
{
using namespace sf2_writer_test;
using fluidsynth_probe::VoiceProbe;
namespace es = corvane::export_settings;

//==============================================================================
// The SoundFont 2 point of a sample value written at a bit depth and read back: each
// expected value worked out by hand.
TEST (SixteenBitAudio, APointIsTheValueRoundedAtTheFilesDepthThenAtSixteenBits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        float value;
        int bitDepth;
        int16_t point;
    } cases[] = {
        { "full scale clips to the highest point", 1.0f, 16, 32767 },
        { "minus full scale is the lowest point", -1.0f, 16, -32768 },
        { "far beyond full scale clips", 4.0f, 24, 32767 },
        { "far below full scale clips", -4.0f, 24, -32768 },
        { "half a step rounds away from zero", 0.5f / 32768.0f, 16, 1 },
        { "minus half a step rounds away from zero", -0.5f / 32768.0f, 16, -1 },
        { "just under half a step rounds to zero", 0.49f / 32768.0f, 16, 0 },
        // 127.6 steps of 24 bits round to 128 in the file, half a 16-bit step: 1. At
        // 16 bits the same value is 0.498 of a step: 0.
        { "rounded twice at 24 bits", 127.6f / 8388608.0f, 24, 1 },
        { "rounded once at 16 bits", 127.6f / 8388608.0f, 16, 0 },
        { "a 24-bit value just below full scale", 8388607.0f / 8388608.0f, 24, 32767 },
        { "a 16-bit value comes back as itself", -12345.0f / 32768.0f, 24, -12345 },
        { "not a number is silence", nan, 16, 0 },
        { "not a number is silence at 24 bits", nan, 24, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (corvane::sixteen_bit_audio::pointAtDepth (c.value, c.bitDepth), c.point);

        int16_t converted = 0;
        corvane::sixteen_bit_audio::convert (&c.value, 1, c.bitDepth, &converted);
        EXPECT_EQ (converted, c.point);
    }
}

//==============================================================================
struct Exported
{
    bool ok = false;
    juce::String error;
    juce::File bank;
    int temporaryFolders = 0; // made during the export
};

// Exports `data` into `target` with the SoundFont 2 format, keeping its rendered files
// or not.
Exported exportSf2 (const CorvaneProjectDocument::Data& data, const juce::File& target, es::Settings settings, bool keepSamples)
{
    settings.exportSmp = false;
    settings.exportSfz = false;
    settings.exportPerrowNative = false;
    settings.exportSf2 = true;
    settings.exportSamples = keepSamples;

    Exported result;
    const int before = CorvaneExporter::getTemporaryFoldersMadeForTesting();
    bool cancelled = false;
    result.ok = CorvaneExporter::exportProject (target, "Song", data, settings, {}, {}, &cancelled, result.error);
    result.temporaryFolders = CorvaneExporter::getTemporaryFoldersMadeForTesting() - before;
    result.bank = target.getChildFile ("Song.sf2");
    return result;
}

// Every difference between the voices the two banks start over the notes.
std::vector<std::string> voiceDifferences (const juce::File& original, const juce::File& exported, const std::vector<std::pair<int, int>>& notes)
{
    VoiceProbe before (original), after (exported);
    std::vector<std::string> differences;

    if (! before.loaded() || ! after.loaded())
        return { "FluidSynth did not load both banks: " + before.loadProblem() + " / " + after.loadProblem() };

    for (const auto& [key, velocity] : notes)
    {
        const auto a = before.voicesOfEveryPreset (key, velocity);
        const auto b = after.voicesOfEveryPreset (key, velocity);

        for (const auto* r : { &a, &b })
            if (! r->problem.empty())
                differences.push_back (r->problem);

        for (auto& d : fluidsynth_probe::compareVoices ({ -1, -1, key, velocity }, a.voices, b.voices))
            differences.push_back (std::move (d));
    }

    return differences;
}

std::string joined (const std::vector<std::string>& lines)
{
    std::ostringstream out;
    for (size_t i = 0; i < lines.size() && i < 20; ++i)
        out << "\n  " << lines[i];
    return out.str();
}

// The points of the bank's sample named `name`, without the points the format adds.
std::vector<int16_t> samplePoints (const sf2_reading::ParsedBank& bank, const std::string& name, uint32_t frames)
{
    for (const auto& h : sf2_reading::sampleHeadersOf (bank))
        if (h.name == name)
            return sf2_reading::pointsOf (bank, h.start, h.start + frames);

    return {};
}

// Sources of every kind the memory render meets, each region on a key of its own:
//   key 60  Mono16.wav, 16-bit, clipped to frames 100..2499 with a loop 1000..1999;
//   key 62  Stereo24.wav, 24-bit values between the 16-bit steps, the whole file;
//   key 64  Float.wav, 32-bit float, the whole file;
//   key 65  Mono16.wav again as key 60 plays it, its zone sharing that sample;
//   key 66  Mono16.wav 6 dB softer (processed: gain);
//   key 67  Mono16.wav with the loop crossfaded over 300 frames (processed);
//   key 68  Stereo24.wav with a fade-in of 200 frames (processed);
//   key 69  Stereo24.wav, its left channel only (processed: channel mode).
CorvaneProjectDocument::Data mixedProject (const juce::File& sources, std::vector<int16_t>& mono16)
{
    mono16 = sine16 (3000, 97.0, 20000.0);
    const auto mono = writeWav16 (sources.getChildFile ("Mono16.wav"), { mono16 });

    std::vector<std::vector<float>> stereo (2, std::vector<float> (2500));
    std::vector<std::vector<float>> floats (1, std::vector<float> (1800));
    for (size_t i = 0; i < 2500; ++i)
    {
        stereo[0][i] = (float) (0.6 * std::sin ((double) i / 23.0)) + (float) (i % 7) / 8388608.0f * 37.0f;
        stereo[1][i] = (float) (0.4 * std::cos ((double) i / 31.0));
    }
    for (size_t i = 0; i < 1800; ++i)
        floats[0][i] = (float) (1.3 * std::sin ((double) i / 11.0)) + 127.6f / 8388608.0f; // beyond full scale at the peaks

    const auto stereoFile = sources.getChildFile ("Stereo24.wav");
    EXPECT_TRUE (export_test::writeWav (stereoFile, stereo, 44100, 24));
    const auto floatFile = writeWavFloat (sources.getChildFile ("Float.wav"), floats, 32000);

    CorvaneProjectDocument::Data data;
    data.projectName = "Song";
    data.sampleMap.layers.add (export_test::layer (1, "Keys"));

    const auto clipped = [] (SampleMapRegionProjectState region, int64_t crossfade)
    {
        region.hasSourceClipPoints = true;
        region.sourceClipPoints = { 100, 2499, 1000, 1999, crossfade, 0, 0 };
        return region;
    };

    auto& regions = data.sampleMap.regions;
    regions.add (clipped (export_test::regionFor (mono, 60), 0));
    regions.add (export_test::regionFor (stereoFile, 62));
    regions.add (export_test::regionFor (floatFile, 64));
    regions.add (clipped (export_test::regionFor (mono, 65), 0));
    regions.add (clipped (export_test::regionFor (mono, 66), 0));
    regions.getReference (4).processGainDb = -6.0f;
    regions.add (clipped (export_test::regionFor (mono, 67), 300));

    auto faded = export_test::regionFor (stereoFile, 68);
    faded.hasClipPointsOverride = true;
    faded.clipPointsOverride = { 0, 2499, -1, -1, 0, 200, 0 };
    regions.add (faded);

    auto left = export_test::regionFor (stereoFile, 69);
    left.channelModeId = 2;
    regions.add (left);
    return data;
}

TEST (ExporterSf2InMemory, TheBankIsTheOneTheRenderedFilesGiveWithUnprocessedSamplesStraightFromTheirSources)
{
    const struct
    {
        const char* what;
        int bitDepth;
        int sampleRate; // 0: each source at its own rate
        bool unprocessedAtOwnRate;
    } cases[] = {
        { "16-bit at the sources' rates", 16, 0, true },
        { "24-bit at the sources' rates", 24, 0, true },
        { "16-bit at 48 kHz: every sample resampled", 16, 48000, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = test_scratch::freshFolder ("sf2-in-memory");
        std::vector<int16_t> mono16;
        const auto data = mixedProject (folder.getChildFile ("sources"), mono16);

        es::Settings settings;
        settings.bitDepth = c.bitDepth;
        settings.sampleRate = c.sampleRate;

        const auto inMemory = exportSf2 (data, folder.getChildFile ("memory"), settings, false);
        const auto fromFiles = exportSf2 (data, folder.getChildFile ("files"), settings, true);
        ASSERT_TRUE (inMemory.ok) << inMemory.error;
        ASSERT_TRUE (fromFiles.ok) << fromFiles.error;

        // No temporary folder, and nothing but the bank in the export folder.
        EXPECT_EQ (inMemory.temporaryFolders, 0);
        EXPECT_EQ (export_test::entriesBelow (folder.getChildFile ("memory")), juce::StringArray ("Song.sf2"));

        // The same bank, byte for byte, as the rendered files give.
        const auto memoryBytes = test_scratch::bytesOf (inMemory.bank);
        ASSERT_FALSE (memoryBytes.empty());
        EXPECT_TRUE (memoryBytes == test_scratch::bytesOf (fromFiles.bank)) << "the banks differ";

        const auto bank = sf2_reading::parseBank (inMemory.bank);
        ASSERT_TRUE (bank.problem.isEmpty()) << bank.problem;
        const auto filesBank = sf2_reading::parseBank (fromFiles.bank);
        EXPECT_TRUE (bank.chunk ("smpl") == filesBank.chunk ("smpl")) << "the sample data differs";
        EXPECT_TRUE (bank.chunk ("shdr") == filesBank.chunk ("shdr")) << "the sample headers differ";

        // FluidSynth plays the same voices from both, every key the map plays.
        std::vector<std::pair<int, int>> notes;
        for (int key = 60; key <= 69; ++key)
            notes.emplace_back (key, 100);
        const auto differences = voiceDifferences (fromFiles.bank, inMemory.bank, notes);
        EXPECT_TRUE (differences.empty()) << differences.size() << " differences:" << joined (differences);

        if (! c.unprocessedAtOwnRate)
            continue;

        // The unprocessed 16-bit sample holds the source's own values of its clip; the
        // zone on key 65 plays that sample, not a copy. The 6 dB softer one is
        // processed: about half of each value.
        const std::vector<int16_t> clip (mono16.begin() + 100, mono16.begin() + 2500);
        EXPECT_EQ (samplePoints (bank, "Mono16", 2400), clip);
        // Nine samples (two stereo files) and the terminal record: the zone on key 65
        // has none of its own.
        EXPECT_EQ (sf2_reading::sampleHeadersOf (bank).size(), 9u + 1u);

        // A rendered file's name clashing with an earlier one takes the region's number.
        const auto softer = samplePoints (bank, "Mono16 5", 2400);
        ASSERT_EQ (softer.size(), clip.size());
        int largestStep = 0;
        for (size_t i = 0; i < clip.size(); ++i)
            largestStep = std::max (largestStep, std::abs ((int) softer[i] - (int) std::lround (clip[i] * std::pow (10.0, -6.0 / 20.0))));
        EXPECT_LE (largestStep, 1);
        EXPECT_NE (softer, clip);
    }
}

// A processed sample comes out processed: the crossfaded loop's last frames blend in
// the frames before the loop start, and the faded stereo file starts from silence.
TEST (ExporterSf2InMemory, AProcessedSampleStaysProcessed)
{
    const auto folder = test_scratch::freshFolder ("sf2-in-memory-processed");
    std::vector<int16_t> mono16;
    const auto data = mixedProject (folder.getChildFile ("sources"), mono16);
    es::Settings settings;
    settings.bitDepth = 16;
    settings.sampleRate = 0;

    const auto exported = exportSf2 (data, folder.getChildFile ("memory"), settings, false);
    ASSERT_TRUE (exported.ok) << exported.error;
    const auto bank = sf2_reading::parseBank (exported.bank);
    ASSERT_TRUE (bank.problem.isEmpty()) << bank.problem;

    const std::vector<int16_t> clip (mono16.begin() + 100, mono16.begin() + 2500);
    const auto crossfaded = samplePoints (bank, "Mono16 6", 2400);
    ASSERT_EQ (crossfaded.size(), clip.size());
    // Before the crossfade (the loop ends at frame 1899 of the clip) nothing changes;
    // within its 300 frames the loop's end moves towards the frames before its start.
    EXPECT_TRUE (std::equal (clip.begin(), clip.begin() + 1600, crossfaded.begin()));
    EXPECT_FALSE (std::equal (clip.begin() + 1600, clip.begin() + 1900, crossfaded.begin() + 1600));

    const auto fadedLeft = samplePoints (bank, "Stereo24 7 L", 10);
    ASSERT_EQ (fadedLeft.size(), 10u);
    EXPECT_EQ (fadedLeft[0], 0);
}

// A 16-bit stereo source read straight into the bank from a clip that starts inside
// it: every 16-bit value on the left channel and the same values backwards on the
// right, the bank's points exactly the values the test wrote, at either depth.
TEST (ExporterSf2InMemory, EverySixteenBitValueOfAStereoSourceComesThroughAsItIs)
{
    std::vector<int16_t> ascending (65536 + 300);
    for (size_t i = 0; i < ascending.size(); ++i)
        ascending[i] = (int16_t) ((int) (i % 65536) - 32768);
    auto descending = ascending;
    std::reverse (descending.begin(), descending.end());

    for (const int bitDepth : { 16, 24 })
    {
        SCOPED_TRACE (bitDepth);
        const auto folder = test_scratch::freshFolder ("sf2-in-memory-stereo16");
        const auto source = writeWav16 (folder.getChildFile ("sources").getChildFile ("Both.wav"), { ascending, descending });

        CorvaneProjectDocument::Data data;
        data.projectName = "Song";
        data.sampleMap.layers.add (export_test::layer (1, "Keys"));
        auto region = export_test::regionFor (source, 60);
        region.hasSourceClipPoints = true;
        region.sourceClipPoints = { 300, (int64_t) ascending.size() - 1, -1, -1, 0, 0, 0 };
        data.sampleMap.regions.add (region);

        es::Settings settings;
        settings.bitDepth = bitDepth;
        settings.sampleRate = 0;
        const auto inMemory = exportSf2 (data, folder.getChildFile ("memory"), settings, false);
        ASSERT_TRUE (inMemory.ok) << inMemory.error;
        const auto bank = sf2_reading::parseBank (inMemory.bank);
        ASSERT_TRUE (bank.problem.isEmpty()) << bank.problem;

        const std::vector<int16_t> left (ascending.begin() + 300, ascending.end());
        const std::vector<int16_t> right (descending.begin() + 300, descending.end());
        EXPECT_TRUE (samplePoints (bank, "Both L", 65536) == left) << "the left channel differs";
        EXPECT_TRUE (samplePoints (bank, "Both R", 65536) == right) << "the right channel differs";
    }
}

//==============================================================================
// TimGM6mb, Debian's General MIDI bank, imported as the page imports it and exported
// as one bank: the same bank as through rendered files, with no temporary folder.
TEST (ExporterSf2InMemory, TimGM6mbGivesTheBankItsRenderedFilesGive)
{
    const juce::File bankFile ("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (! bankFile.existsAsFile())
        GTEST_SKIP() << "TimGM6mb is not installed (Debian package timgm6mb-soundfont): " << bankFile.getFullPathName();

    corvane::test::CacheTestSettings cache;
    const auto imported = corvane::sf2_import::importFile (bankFile);
    ASSERT_FALSE (imported.samples.isEmpty()) << imported.error;

    const auto data = corvane::test::projectOfImportedSamples (imported.samples, "Song");

    es::Settings settings;
    settings.bitDepth = 16;
    settings.sampleRate = 0;
    const auto folder = test_scratch::freshFolder ("sf2-in-memory-timgm6mb");
    const auto inMemory = exportSf2 (data, folder.getChildFile ("memory"), settings, false);
    const auto fromFiles = exportSf2 (data, folder.getChildFile ("files"), settings, true);
    ASSERT_TRUE (inMemory.ok) << inMemory.error;
    ASSERT_TRUE (fromFiles.ok) << fromFiles.error;
    EXPECT_EQ (inMemory.temporaryFolders, 0);

    const auto memoryBank = sf2_reading::parseBank (inMemory.bank);
    const auto filesBank = sf2_reading::parseBank (fromFiles.bank);
    ASSERT_TRUE (memoryBank.problem.isEmpty()) << memoryBank.problem;
    EXPECT_TRUE (memoryBank.chunk ("smpl") == filesBank.chunk ("smpl")) << "the sample data differs";
    EXPECT_TRUE (memoryBank.chunk ("shdr") == filesBank.chunk ("shdr")) << "the sample headers differ";
    EXPECT_TRUE (test_scratch::bytesOf (inMemory.bank) == test_scratch::bytesOf (fromFiles.bank)) << "the banks differ";

    std::vector<std::pair<int, int>> notes;
    for (int key = 24; key < 108; key += 12)
        notes.emplace_back (key, 100);
    const auto differences = voiceDifferences (fromFiles.bank, inMemory.bank, notes);
    EXPECT_TRUE (differences.empty()) << differences.size() << " differences:" << joined (differences);
}
} // namespace
