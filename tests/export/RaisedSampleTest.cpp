// A region above 0 dB plays a copy of its sample with its gain rendered in. The gain
// is applied to the audio's values at their own depth and rounded to 16 bits once:
// a 24-bit source at +12 dB keeps the noise of 16-bit points, not of 14 bits. The
// expected points are worked out here from the source's integers as libsndfile reads
// them, and the bank's points are read from its "smpl" chunk by a reader of the format.
// The export's closing sentence names the regions that lose level, each once.

#include "TestScratchFolder.h"
#include "export/CorvaneExporter.h"
#include "export/ExportTestSupport.h"
#include "project/CacheTestSupport.h"
#include "support/Sf2BankReading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int rate = 44100;
constexpr int frames = 4096;

// A 24-bit ramp from -2,000,000 to about +2,000,000 (of 8,388,608): at +12 dB its
// peak stays below full scale, so no gain is lost, and the steps between its
// integers are no multiples of 256, so the 8 bits below the 16th count.
std::vector<std::vector<float>> ramp()
{
    std::vector<float> values (frames);
    for (int i = 0; i < frames; ++i)
        values[(size_t) i] = (float) (-2000000 + 977 * i) / 8388608.0f;
    return { values };
}

// A value rounded half away from zero and clipped to 16 bits.
int16_t rounded (double product)
{
    const double r = product >= 0.0 ? std::floor (product + 0.5) : std::ceil (product - 0.5);
    return (int16_t) std::clamp (r, -32768.0, 32767.0);
}

corvane::export_settings::Settings sf2Export (bool sfzToo)
{
    corvane::export_settings::Settings settings;
    settings.exportSmp = false;
    settings.exportSfz = sfzToo; // with SFZ the bank is made from the rendered files
    settings.exportSf2 = true;
    settings.sampleRate = rate;
    settings.bitDepth = 24;
    return settings;
}

struct Exported
{
    sf2_reading::ParsedBank bank;
    juce::StringArray notices;
};

Exported exportProject (const CorvaneProjectDocument::Data& data, const juce::File& target, const corvane::export_settings::Settings& settings)
{
    Exported out;
    juce::String error;
    EXPECT_TRUE (CorvaneExporter::exportProject (target, "Raised", data, settings, {}, {}, nullptr, error, &out.notices)) << error;
    out.bank = sf2_reading::parseBank (target.getChildFile ("Raised.sf2"));
    return out;
}
} // namespace

// The +12 dB region's sample holds round(s x g / 256) for each 24-bit integer s of the
// source, g = 10^(12/20): one rounding, whether the bank is made from the rendered
// files (SFZ beside it) or from audio held in memory (SoundFont 2 alone).
TEST (RaisedSample, AGainIsAppliedToTheSourcesOwnDepthAndRoundedOnce)
{
    corvane::test::CacheTestSettings cache;
    const auto folder = test_scratch::freshFolder ("raised-once");
    const auto source = folder.getChildFile ("sources").getChildFile ("Ramp.wav");
    ASSERT_TRUE (export_test::writeWav (source, ramp(), rate, 24));

    const auto read = export_test::readWithSndfile<int> (source);
    ASSERT_TRUE (read.opened);
    ASSERT_EQ (read.info.frames, frames);

    const double gain = std::pow (10.0, 12.0 / 20.0);
    std::vector<int16_t> expected, roundedTwice;
    for (int64_t i = 0; i < frames; ++i)
    {
        const int s = read.sample (i, 0) / 256; // libsndfile left-justifies 24 bits in 32
        expected.push_back (rounded (s * gain / 256.0));
        roundedTwice.push_back (rounded (rounded (s / 256.0) * gain));
    }

    int differ = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        differ += expected[i] != roundedTwice[i] ? 1 : 0;
    ASSERT_GT (differ, frames / 10) << "the ramp tells one rounding from two";

    CorvaneProjectDocument::Data data;
    data.projectName = "Raised";
    data.sampleMap.layers.add (export_test::layer (1, "Ramp"));
    auto region = export_test::regionFor (source, 60);
    region.volume = 12;
    data.sampleMap.regions.add (region);

    for (const bool sfzToo : { true, false })
    {
        SCOPED_TRACE (sfzToo ? "from the rendered file" : "from audio in memory");
        const auto exported = exportProject (data, folder.getChildFile (sfzToo ? "with-sfz" : "alone"), sf2Export (sfzToo));
        ASSERT_TRUE (exported.bank.ok) << exported.bank.problem;
        EXPECT_TRUE (exported.notices.isEmpty()) << exported.notices.joinIntoString ("\n");

        const auto headers = sf2_reading::sampleHeadersOf (exported.bank);
        ASSERT_EQ (headers.size(), 2u) << "the raised sample and the terminal header";
        ASSERT_EQ (headers[0].end - headers[0].start, (uint32_t) frames);
        EXPECT_EQ (sf2_reading::pointsOf (exported.bank, headers[0].start, headers[0].end), expected);
    }
}

// The writer's raised copies of rendered files, padding and loop guard points
// included: every point of a sample is round(s x g) of the file's own integer s (full
// scale 1), a file shorter than 48 frames is padded with copies of its last raised
// point, and a loop ending fewer than 8 points before the end is followed by the
// raised points from its start on.
TEST (RaisedSample, PaddingAndLoopGuardPointsAreTheRaisedPoints)
{
    const auto folder = test_scratch::freshFolder ("raised-layout");

    const struct
    {
        const char* what;
        int numChannels, numFrames, bits;
        int64_t loopStart, loopEnd;
        int volume;
    } cases[] = {
        { "stereo, 24-bit, looped to its last frame", 2, 300, 24, 100, 299, 9 },
        { "mono, 24-bit, 10 frames", 1, 10, 24, -1, -1, 12 },
        { "mono, 16-bit, looped to 3 frames before its end", 1, 200, 16, 50, 196, 6 },
    };

    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.getChildFile ("source-" + juce::String (n++) + ".wav");
        std::vector<std::vector<float>> channels ((size_t) c.numChannels, std::vector<float> ((size_t) c.numFrames));
        for (int ch = 0; ch < c.numChannels; ++ch)
            for (int i = 0; i < c.numFrames; ++i)
                channels[(size_t) ch][(size_t) i] = (float) ((i * 7919 + ch * 104729) % 400000 - 200000) / 8388608.0f;
        ASSERT_TRUE (export_test::writeWav (file, channels, rate, c.bits));

        const auto read = export_test::readWithSndfile<int> (file);
        ASSERT_TRUE (read.opened);
        const double gain = std::pow (10.0, c.volume / 20.0);

        CorvaneSf2Writer::RenderedRegion region;
        region.renderedFile = file;
        region.name = "Raised";
        region.volume = c.volume;
        region.loopStart = c.loopStart;
        region.loopEnd = c.loopEnd;

        const auto bankFile = folder.getChildFile ("bank-" + juce::String (n) + ".sf2");
        juce::String error;
        std::vector<CorvaneSf2Writer::LevelNotKept> levels;
        ASSERT_TRUE (CorvaneSf2Writer::write (bankFile, "Raised", {}, {}, 0, 0.0f, false, { region }, error, &levels)) << error;
        EXPECT_TRUE (levels.empty());

        const auto bank = sf2_reading::parseBank (bankFile);
        ASSERT_TRUE (bank.ok) << bank.problem;
        const auto headers = sf2_reading::sampleHeadersOf (bank);
        ASSERT_EQ (headers.size(), (size_t) c.numChannels + 1);

        for (int ch = 0; ch < c.numChannels; ++ch)
        {
            std::vector<int16_t> expected;
            for (int64_t i = 0; i < c.numFrames; ++i)
                expected.push_back (rounded ((double) read.sample (i, ch) / 65536.0 * gain)); // libsndfile's integer is s x 2^31
            while (expected.size() < 48)
                expected.push_back (expected.back());
            const auto own = (int64_t) expected.size();
            if (c.loopStart >= 0)
                for (int64_t k = own - (c.loopEnd + 1); k < 8; ++k)
                    expected.push_back (expected[(size_t) (c.loopStart + k % (c.loopEnd + 1 - c.loopStart))]);

            const auto& header = headers[(size_t) ch];
            EXPECT_EQ (sf2_reading::pointsOf (bank, header.start, header.end), expected) << "channel " << ch;
            EXPECT_EQ (sf2_reading::pointsOf (bank, header.end, header.end + 46), std::vector<int16_t> (46, 0));
            if (c.loopStart >= 0)
            {
                EXPECT_EQ (header.startLoop, header.start + (uint32_t) c.loopStart);
                EXPECT_EQ (header.endLoop, header.start + (uint32_t) c.loopEnd + 1);
            }
        }
    }
}

// A region that needs processing (a fade-in) is rendered again when its raised copy is
// made from audio held in memory: the bank equals the one made from the rendered file.
TEST (RaisedSample, AProcessedRegionInMemoryIsRaisedAsItsRenderedFileIs)
{
    corvane::test::CacheTestSettings cache;
    const auto folder = test_scratch::freshFolder ("raised-processed");
    const auto source = folder.getChildFile ("sources").getChildFile ("Ramp.wav");
    ASSERT_TRUE (export_test::writeWav (source, ramp(), rate, 24));

    CorvaneProjectDocument::Data data;
    data.projectName = "Raised";
    data.sampleMap.layers.add (export_test::layer (1, "Ramp"));
    auto region = export_test::regionFor (source, 60);
    region.volume = 12;
    region.hasClipPointsOverride = true;
    region.clipPointsOverride = { 0, frames - 1, -1, -1, 0, 1000, 0 };
    data.sampleMap.regions.add (region);

    const auto fromFile = exportProject (data, folder.getChildFile ("with-sfz"), sf2Export (true));
    const auto inMemory = exportProject (data, folder.getChildFile ("alone"), sf2Export (false));
    ASSERT_TRUE (fromFile.bank.ok) << fromFile.bank.problem;
    ASSERT_TRUE (inMemory.bank.ok) << inMemory.bank.problem;

    const auto headers = sf2_reading::sampleHeadersOf (fromFile.bank);
    ASSERT_EQ (headers.size(), 2u);
    const auto points = sf2_reading::pointsOf (fromFile.bank, headers[0].start, headers[0].end);
    ASSERT_EQ (points.size(), (size_t) frames);

    EXPECT_EQ (inMemory.bank.chunk ("smpl"), fromFile.bank.chunk ("smpl"));
    EXPECT_EQ (inMemory.bank.chunk ("shdr"), fromFile.bank.chunk ("shdr"));
}

// A sine peaking at half of full scale has 6 dB of room. Of regions sharing its file
// "half", the closing sentence names those that lose level, by their own names, each
// once: not the file, and not a region that kept its level.
TEST (RaisedSample, TheClosingSentenceNamesEachRegionThatLostLevelOnce)
{
    corvane::test::CacheTestSettings cache;
    const auto folder = test_scratch::freshFolder ("raised-named");
    const auto source = folder.getChildFile ("sources").getChildFile ("half.wav");
    std::vector<float> sine (rate);
    for (int i = 0; i < rate; ++i)
        sine[(size_t) i] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / rate));
    ASSERT_TRUE (export_test::writeWav (source, { sine }, rate, 24));

    const auto regionOf = [&] (const char* name, int key, int volume)
    {
        auto region = export_test::regionFor (source, key);
        region.name = name;
        region.volume = volume;
        return region;
    };

    const struct
    {
        const char* what;
        std::vector<SampleMapRegionProjectState> regions;
        const char* sentence;
    } cases[] = {
        { "one of two loses level",
          { regionOf ("Soft", 60, 0), regionOf ("Loud", 61, 12) },
          "The SF2 file plays the region \"Loud\" 6 dB quieter than the map: its sample has no room below full scale for the whole of its "
          "volume." },
        { "both lose level, one of them less",
          { regionOf ("Loud", 60, 12), regionOf ("Louder", 61, 14), regionOf ("Even", 62, 6) },
          "The SF2 file plays 2 regions quieter than the map, their samples having no room below full scale for the whole of their volume: "
          "\"Loud\" by 6 dB, \"Louder\" by 8 dB." },
        { "two regions of one name share one entry",
          { regionOf ("Pad", 60, 12), regionOf ("Pad", 61, 9), regionOf ("Bell", 62, 12) },
          "The SF2 file plays 3 regions quieter than the map, their samples having no room below full scale for the whole of their volume: "
          "\"Pad\" (2 regions) by 3 to 6 dB, \"Bell\" by 6 dB." },
    };

    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CorvaneProjectDocument::Data data;
        data.projectName = "Raised";
        data.sampleMap.layers.add (export_test::layer (1, "Tone"));
        for (const auto& region : c.regions)
            data.sampleMap.regions.add (region);

        const auto exported = exportProject (data, folder.getChildFile ("export-" + juce::String (n++)), sf2Export (false));
        ASSERT_EQ (exported.notices.size(), 1) << exported.notices.joinIntoString ("\n");
        EXPECT_EQ (exported.notices[0], juce::String (c.sentence));
    }
}

// The sentence names at most five entries, then how many more regions there are.
TEST (RaisedSample, TheClosingSentenceCountsTheRegionsItLeavesUnnamed)
{
    std::vector<CorvaneSf2Writer::LevelNotKept> levels;
    for (const auto* name : { "A", "B", "A", "C", "D", "E", "F", "G" })
        levels.push_back ({ name, 2.0 });

    EXPECT_EQ (CorvaneExporter::describeSf2LevelsNotKept (levels),
               "The SF2 file plays 8 regions quieter than the map, their samples having no room below full scale for the whole of their "
               "volume: \"A\" (2 regions) by 2 dB, \"B\" by 2 dB, \"C\" by 2 dB, \"D\" by 2 dB, \"E\" by 2 dB and 2 more.");
}
