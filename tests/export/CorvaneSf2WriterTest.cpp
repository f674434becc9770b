// The SoundFont 2 writer: the file layout byte for byte, the sample data (conversion,
// padding, loops, stereo links), names and labels, bank names and targets, failures
// and the format's limits. Every bank written here is also read by sf2dump and
// FluidSynth.

#include "export/CorvaneSf2WriterTestSupport.h"
#include "model/AtomicFileReplacement.h"
#include "support/FullDiskTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using namespace sf2_writer_test;
using Writer = CorvaneSf2Writer;

SampleMapInstrumentEnvelopeSettings envelopeOf (int attack, int hold, int decay, int sustain, int release)
{
    SampleMapInstrumentEnvelopeSettings e;
    e.attackMs = attack;
    e.holdMs = hold;
    e.decayMs = decay;
    e.sustainPercent = sustain;
    e.releaseMs = release;
    return e;
}

bool writeBank (const juce::File& target,
                const juce::Array<Writer::RenderedRegion>& regions,
                juce::String& error,
                const juce::String& name = "Pads",
                const juce::String& fallback = "Project",
                bool drums = false)
{
    return Writer::write (target, name, fallback, envelopeOf (0, 0, 5000, 100, 35), 0, -30.0f, drums, regions, error);
}

// 100 frames of distinct values; a 16-bit value v is read as v / 32768 and written
// back as v.
std::vector<int16_t> rampOf100()
{
    std::vector<int16_t> v (100);
    for (int i = 0; i < 100; ++i)
        v[(size_t) i] = (int16_t) (100 * (i - 50)); // -5000 .. 4900
    return v;
}

//==============================================================================
// One mono, unlooped region of 100 frames, one layer, instrument volume 0, bank name
// "Pads": the whole file, worked out by hand from the format.
//
//   RIFF header 12 bytes; size field 4 + 54 + 312 + 430 = 800; file 808 bytes.
//   INFO list 54 = 12 (LIST, size 46, "INFO") + ifil 8+4 + isng 8+8 + INAM 8+6
//     ("Pads" and two zero bytes: 5 bytes with one zero is odd, so a second one).
//   sdta list 312 = 12 + smpl 8 + 146 points x 2 (100 own + 46 zero points).
//   pdta list 430 = 12 + nine headers 72 + phdr 76 + pbag 8 + pmod 10 + pgen 8
//     + inst 44 + ibag 12 + imod 40 + igen 56 + shdr 92.
//   igen: global zone 34..38 (5), sample zone 43 44 58 51 52 17 48 53 (8), terminal: 14 x 4 = 56.
//   Envelope 0 / 0 / 5000 / 100 % / 35 ms: 34 = -12000, 35 = -12000,
//     36 = round (1200 log2 5) = round (2786.3) = 2786, 37 = 0,
//     38 = round (1200 log2 0.035) = round (-5803.8) = -5804.
//   Velocity sensitivity -30 dB: three modulators to 48 (the sample zone's bag starts at
//     modulator 3): 0x0502 amount 0 (SoundFont's default curve off), 0x0102 (linear,
//     falling) 300, 0x0002 (linear, rising) round (-300 / 127) = -2.
TEST (CorvaneSf2Writer, SmallestBankByteForByte)
{
    const auto folder = test_scratch::freshFolder ("bank");
    const auto ramp = rampOf100();
    const auto wav = writeWav16 (folder.getChildFile ("Tone.wav"), { ramp });

    auto region = regionFor (wav, "Tone");
    region.lowKey = 36;
    region.highKey = 72;
    region.lowVelocity = 1;
    region.highVelocity = 127;
    region.rootKey = 60;

    juce::String error;
    const auto target = folder.getChildFile ("Pads.sf2");
    ASSERT_TRUE (writeBank (target, { region }, error)) << error;

    Bytes info;
    info.id ("LIST").le32 (46).id ("INFO");
    info.id ("ifil").le32 (4).le16 (2).le16 (1);
    info.id ("isng").le32 (8).raw ("EMU8000", 7).u8 (0);
    info.id ("INAM").le32 (6).raw ("Pads", 4).u8 (0).u8 (0);
    ASSERT_EQ (info.size(), 54u);

    Bytes sdta;
    sdta.id ("LIST").le32 (304).id ("sdta").id ("smpl").le32 (292);
    for (const auto v : ramp)
        sdta.le16 ((uint16_t) v);
    sdta.zeros (46 * 2);
    ASSERT_EQ (sdta.size(), 312u);

    Bytes pdta;
    pdta.id ("LIST").le32 (422).id ("pdta");
    pdta.id ("phdr").le32 (76);
    pdta.name20 ("Pads").le16 (0).le16 (0).le16 (0).le32 (0).le32 (0).le32 (0);
    pdta.name20 ("EOP").le16 (0).le16 (0).le16 (1).le32 (0).le32 (0).le32 (0);
    pdta.id ("pbag").le32 (8).le16 (0).le16 (0).le16 (1).le16 (0);
    pdta.id ("pmod").le32 (10).zeros (10);
    pdta.id ("pgen").le32 (8).le16 (41).le16 (0).le32 (0);
    pdta.id ("inst").le32 (44).name20 ("Layer 1").le16 (0).name20 ("EOI").le16 (2);
    pdta.id ("ibag").le32 (12).le16 (0).le16 (0).le16 (5).le16 (3).le16 (13).le16 (3);
    pdta.id ("imod").le32 (40).le16 (0x0502).le16 (48).le16 (0).le16 (0).le16 (0);
    pdta.le16 (0x0102).le16 (48).le16 (300).le16 (0).le16 (0);
    pdta.le16 (0x0002).le16 (48).le16 ((uint16_t) -2).le16 (0).le16 (0).zeros (10);
    pdta.id ("igen").le32 (56);
    pdta.le16 (34).le16 ((uint16_t) -12000).le16 (35).le16 ((uint16_t) -12000).le16 (36).le16 (2786);
    pdta.le16 (37).le16 (0).le16 (38).le16 ((uint16_t) -5804);
    pdta.le16 (43).u8 (36).u8 (72).le16 (44).u8 (1).u8 (127);
    pdta.le16 (58).le16 (60).le16 (51).le16 (0).le16 (52).le16 (0);
    pdta.le16 (17).le16 (0).le16 (48).le16 (0).le16 (53).le16 (0);
    pdta.le32 (0);
    pdta.id ("shdr").le32 (92);
    pdta.name20 ("Tone").le32 (0).le32 (100).le32 (0).le32 (0).le32 (44100).u8 (60).u8 (0).le16 (0).le16 (1);
    pdta.name20 ("EOS").zeros (26);
    ASSERT_EQ (pdta.size(), 430u);

    Bytes expected;
    expected.id ("RIFF").le32 (800).id ("sfbk").append (info).append (sdta).append (pdta);
    ASSERT_EQ (expected.size(), 808u);

    const auto written = readBytes (target);
    EXPECT_EQ (written.size(), 808u);
    EXPECT_EQ (written, expected.data);

    expectOutsideReadersAccept (target);
}

//==============================================================================
TEST (CorvaneSf2Writer, ConvertsValuesToPoints)
{
    // The product value x 32768, rounded half away from zero, clamped.
    const std::pair<double, int> products[] = {
        { 0.0, 0 },
        { 0.5, 1 },
        { -0.5, -1 },
        { 2.5, 3 },
        { -2.5, -3 },
        { 0.49999, 0 },
        { 1.5, 2 },
        { 32766.5, 32767 },
        { 32767.4, 32767 },
        { 40000.0, 32767 },
        { -32767.5, -32768 },
        { -40000.0, -32768 },
    };
    for (const auto& [product, expected] : products)
        EXPECT_EQ (Writer::productToPoint (product), expected) << product;

    // Float values: 1.0 x 32768 is clamped to 32767, -1.0 gives -32768; 0.5 gives 16384;
    // a 16-bit file's step 1 / 32768 gives 1, and its extremes 32767 / 32768 and -1.0
    // give 32767 and -32768; half a step (1 / 65536) goes away from zero to 1.
    const std::pair<float, int> values[] = {
        { 1.0f, 32767 },
        { -1.0f, -32768 },
        { 1.5f, 32767 },
        { -1.5f, -32768 },
        { 0.5f, 16384 },
        { -0.5f, -16384 },
        { 1.0f / 32768.0f, 1 },
        { 32767.0f / 32768.0f, 32767 },
        { -32767.0f / 32768.0f, -32767 },
        { 1.0f / 65536.0f, 1 },
        { -1.0f / 65536.0f, -1 },
        { 0.4f / 32768.0f, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
        { std::numeric_limits<float>::infinity(), 32767 },
        { -std::numeric_limits<float>::infinity(), -32768 },
    };
    for (const auto& [value, expected] : values)
        EXPECT_EQ (Writer::toPoint (value), expected) << value;
}

// The same values through a float file and the whole writer.
TEST (CorvaneSf2Writer, ConvertsAFloatFileThroughTheWriter)
{
    const auto folder = test_scratch::freshFolder ("bank");
    const std::vector<float> values { 1.0f, -1.0f, 1.5f, -1.5f, 0.5f, -0.5f, 0.0f, 0.25f };
    const auto wav = writeWavFloat (folder.getChildFile ("F.wav"), { values });
    juce::String error;
    const auto target = folder.getChildFile ("F.sf2");
    ASSERT_TRUE (writeBank (target, { regionFor (wav) }, error)) << error;

    const auto bank = parseBank (target);
    ASSERT_TRUE (bank.ok) << bank.problem;
    // 0.25 x 32768 = 8192; then 40 copies of the last point up to 48.
    std::vector<int16_t> expected { 32767, -32768, 32767, -32768, 16384, -16384, 0, 8192 };
    expected.resize (48, 8192);
    EXPECT_EQ (pointsOf (bank, 0, 48), expected);
    expectOutsideReadersAccept (target);
}

// Padding to 48 points and the 46 trailing zero points, from raw frames.
TEST (CorvaneSf2Writer, PadsShortSamples)
{
    struct Case
    {
        const char* what;
        int frames;
        int expectedOwnPoints;
    };
    const Case cases[] = { { "no frames", 0, 48 }, { "10 frames", 10, 48 }, { "47 frames", 47, 48 }, { "48 frames", 48, 48 }, { "100 frames", 100, 100 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<float> frames ((size_t) c.frames);
        for (int i = 0; i < c.frames; ++i)
            frames[(size_t) i] = (float) (i + 1) / 32768.0f; // points 1, 2, 3, ...

        const auto sample = Writer::makeSample (regionFor ({}), frames.data(), c.frames, 44100.0, {}, Writer::monoSample, 500);

        EXPECT_EQ (sample.start, 500u);
        EXPECT_EQ (sample.end, 500u + (uint32_t) c.expectedOwnPoints);
        EXPECT_EQ (sample.startLoop, 500u);
        EXPECT_EQ (sample.endLoop, 500u);
        EXPECT_FALSE (sample.looped);
        ASSERT_EQ (sample.points.size(), (size_t) c.expectedOwnPoints + 46);

        // The frames' own points, then copies of the last (0 when there is none), then zeros.
        const int last = c.frames > 0 ? c.frames : 0;
        for (int i = 0; i < c.expectedOwnPoints; ++i)
            EXPECT_EQ (sample.points[(size_t) i], i < c.frames ? i + 1 : last) << i;
        for (size_t i = (size_t) c.expectedOwnPoints; i < sample.points.size(); ++i)
            EXPECT_EQ (sample.points[i], 0) << i;
    }
}

// Loops in frames of the file become positions in "smpl" with an exclusive end. A loop
// with fewer than 8 points after its end is followed by guard points: the points its
// playback continues with, from the loop start on (the frames here are the points
// 1, 2, 3, ..., so frame f holds f + 1).
TEST (CorvaneSf2Writer, PlacesLoops)
{
    struct Case
    {
        const char* what;
        int frames;
        int64_t loopStart, loopEnd;
        bool looped;
        uint32_t startLoop, endLoop, end; // relative to the sample's start
        std::vector<int16_t> guard;       // the points between the own points and `end`
    };
    const Case cases[] = {
        { "10 to 20", 100, 10, 20, true, 10, 21, 100, {} },
        { "ending 8 points before the end", 100, 10, 91, true, 10, 92, 100, {} },
        { "ending 7 points before the end", 100, 10, 92, true, 10, 93, 101, { 18 } }, // frame 10 + 7
        { "ending on the last frame", 100, 0, 99, true, 0, 100, 108, { 1, 2, 3, 4, 5, 6, 7, 8 } },
        { "one frame at the end", 100, 99, 99, true, 99, 100, 108, { 100, 100, 100, 100, 100, 100, 100, 100 } },
        { "three frames at the end", 100, 97, 99, true, 97, 100, 108, { 98, 99, 100, 98, 99, 100, 98, 99 } },
        { "one frame", 100, 50, 50, true, 50, 51, 100, {} },
        { "no loop", 100, -1, -1, false, 0, 0, 100, {} },
        { "start -1", 100, -1, 20, false, 0, 0, 100, {} },
        { "end before start", 100, 20, 10, false, 0, 0, 100, {} },
        { "end beyond the last frame", 100, 10, 100, false, 0, 0, 100, {} },
        { "far beyond", 100, 10, std::numeric_limits<int64_t>::max(), false, 0, 0, 100, {} },
        // Padded with copies of the tenth point (10) to 48 points.
        { "padded 10-frame file, loop to frame 47", 10, 0, 47, true, 0, 48, 56, { 1, 2, 3, 4, 5, 6, 7, 8 } },
        { "padded 10-frame file, loop to frame 48", 10, 0, 48, false, 0, 0, 48, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<float> frames ((size_t) c.frames);
        for (int i = 0; i < c.frames; ++i)
            frames[(size_t) i] = (float) (i + 1) / 32768.0f;
        auto region = regionFor ({});
        region.loopStart = c.loopStart;
        region.loopEnd = c.loopEnd;

        const auto sample = Writer::makeSample (region, frames.data(), c.frames, 44100.0, {}, Writer::monoSample, 1000);
        EXPECT_EQ (sample.looped, c.looped);
        EXPECT_EQ (sample.startLoop, 1000u + c.startLoop);
        EXPECT_EQ (sample.endLoop, 1000u + c.endLoop);
        EXPECT_EQ (sample.end, 1000u + c.end);
        ASSERT_EQ (sample.points.size(), (size_t) c.end + 46);

        const auto own = (size_t) std::max (c.frames, 48);
        EXPECT_EQ (std::vector<int16_t> (sample.points.begin() + (long) own, sample.points.begin() + (long) c.end), c.guard);
    }
}

// A mono file gives one sample, a stereo or wider one a linked left and right pair from
// its first two channels; positions run on through the list.
TEST (CorvaneSf2Writer, LaysOutMonoAndStereoSamples)
{
    const auto folder = test_scratch::freshFolder ("bank");
    const auto a = writeWav16 (folder.getChildFile ("A.wav"), { std::vector<int16_t> (60, 100) });
    const auto b = writeWav16 (folder.getChildFile ("B.wav"), { std::vector<int16_t> (50, 200) });
    const auto quad = writeWav16 (folder.getChildFile ("Q.wav"),
                                  { std::vector<int16_t> (70, 1000), std::vector<int16_t> (70, -1000),
                                    std::vector<int16_t> (70, 3000), std::vector<int16_t> (70, 4000) });
    const auto mono = writeWav16 (folder.getChildFile ("M.wav"), { std::vector<int16_t> (10, 7) }, 22050);

    auto looped = regionFor (quad, "Quad");
    looped.loopStart = 5;
    looped.loopEnd = 64;

    juce::String error;
    const auto target = folder.getChildFile ("Mixed.sf2");
    ASSERT_TRUE (writeBank (target, { regionFor (a, "A"), regionFor (b, "B"), looped, regionFor (mono, "M") }, error)) << error;

    const auto bank = parseBank (target);
    ASSERT_TRUE (bank.ok) << bank.problem;
    const auto headers = sampleHeadersOf (bank);
    ASSERT_EQ (headers.size(), 6u); // A, B, Quad L, Quad R, M, EOS

    // Points: A 60 + 46 = 106 (0..106); B 50 + 46 = 96 (106..202); Quad L 70, 3 loop
    // guard points (its loop ends 5 points before the end), 46 (202..321), Quad R
    // (321..440); M 10 padded to 48, + 46 (440..534).
    const uint32_t starts[] = { 0, 106, 202, 321, 440 };
    const uint32_t ends[] = { 60, 156, 275, 394, 488 };
    const uint16_t types[] = { 1, 1, 4, 2, 1 };
    const uint16_t links[] = { 0, 0, 3, 2, 0 };
    const char* names[] = { "A", "B", "Quad L", "Quad R", "M" };
    const uint32_t rates[] = { 44100, 44100, 44100, 44100, 22050 };

    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (headers[i].name, names[i]);
        EXPECT_EQ (headers[i].start, starts[i]);
        EXPECT_EQ (headers[i].end, ends[i]);
        EXPECT_EQ (headers[i].type, types[i]);
        EXPECT_EQ (headers[i].link, links[i]);
        EXPECT_EQ (headers[i].rate, rates[i]);
    }

    // Both halves of the stereo file take its loop.
    EXPECT_EQ (headers[2].startLoop, 207u);
    EXPECT_EQ (headers[2].endLoop, 267u);
    EXPECT_EQ (headers[3].startLoop, 326u);
    EXPECT_EQ (headers[3].endLoop, 386u);
    // Unlooped samples: both loop points at the start.
    EXPECT_EQ (headers[0].startLoop, 0u);
    EXPECT_EQ (headers[0].endLoop, 0u);

    EXPECT_EQ (bank.chunk ("smpl").size(), 534u * 2);
    EXPECT_EQ (pointsOf (bank, 202, 204), (std::vector<int16_t> { 1000, 1000 }));
    EXPECT_EQ (pointsOf (bank, 274, 276), (std::vector<int16_t> { 1000, 0 }));
    EXPECT_EQ (pointsOf (bank, 321, 323), (std::vector<int16_t> { -1000, -1000 }));
    EXPECT_EQ (pointsOf (bank, 487, 489), (std::vector<int16_t> { 7, 0 }));

    expectOutsideReadersAccept (target);
}

//==============================================================================
TEST (CorvaneSf2Writer, MakesSampleNames)
{
    const juce::String twentyFive = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    const juce::String twenty = "ABCDEFGHIJKLMNOPQRST";
    const juce::String accented = juce::String ("Pad") + juce::String::charToString ((juce::juce_wchar) 0xe9);

    const struct
    {
        juce::String name, suffix, expected;
    } cases[] = {
        { twentyFive, " L", "ABCDEFGHIJKLMNOPQR L" },
        { twentyFive, "", twenty },
        { twenty, " R", "ABCDEFGHIJKLMNOPQR R" },
        { "\t\t", "", "Sample" },
        { "\t\t", " L", "Sample L" },
        { "", " R", "Sample R" },
        { accented, "", "Pad_" },
        { "  Pad\tOne\n ", "", "PadOne" },
        { "A\rB\x0b"
          "C\x0c"
          "D",
          "", "ABCD" },
        { "Tab\x01", "", "Tab_" },
        { "~Wave~", "", "~Wave~" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Writer::makeSoundFontSampleName (c.name, c.suffix), c.expected) << c.name.toStdString();
}

TEST (CorvaneSf2Writer, MakesLabels)
{
    const juce::String cafe = juce::String ("Caf") + juce::String::charToString ((juce::juce_wchar) 0xe9);
    const struct
    {
        juce::String text, fallback, expected;
    } cases[] = {
        { " \t ", "Corvane", "Corvane" },
        { "", "Layer", "Layer" },
        { "Pad\tOne", "Corvane", "Pad One" },
        { "\tStrings\n", "Corvane", "Strings" },
        { cafe, "Corvane", "Caf_" },
        { "A Long Layer Name Of Thirty Ch", "Layer", "A Long Layer Name Of Thirty Ch" }, // cut only where written
    };

    for (const auto& c : cases)
        EXPECT_EQ (Writer::makeSoundFontAsciiLabel (c.text, c.fallback), c.expected) << c.text.toStdString();
}

TEST (CorvaneSf2Writer, MakesInfoTextsAndNameFields)
{
    const std::pair<const char*, size_t> infoTexts[] = { { "", 2 }, { "Pads", 6 }, { "Piano", 6 }, { "Organ1", 8 } };
    for (const auto& [text, size] : infoTexts)
    {
        const auto payload = Writer::makeInfoStringPayload (text);
        ASSERT_EQ (payload.getSize(), size) << text;
        EXPECT_EQ (std::memcmp (payload.getData(), text, std::strlen (text)), 0);
        for (size_t i = std::strlen (text); i < size; ++i)
            EXPECT_EQ (static_cast<const char*> (payload.getData())[i], 0);
    }

    const std::pair<const char*, Bytes> fields[] = {
        { "EOP", Bytes().name20 ("EOP") },
        { "ABCDEFGHIJKLMNOPQRST", Bytes().raw ("ABCDEFGHIJKLMNOPQRST", 20) }, // no terminator
        { "ABCDEFGHIJKLMNOPQRSTUVWXY", Bytes().raw ("ABCDEFGHIJKLMNOPQRST", 20) },
        { "", Bytes().zeros (20) },
    };
    for (const auto& [text, expected] : fields)
    {
        juce::MemoryOutputStream out;
        Writer::appendFixedString (out, text, 20);
        const auto* p = static_cast<const uint8_t*> (out.getData());
        EXPECT_EQ (std::vector<uint8_t> (p, p + out.getDataSize()), expected.data) << text;
    }
}

// The bank's name: `name`, else the fallback, else the target's stem; its label in
// INAM (cut to the format's 256 bytes) and in the preset header.
TEST (CorvaneSf2Writer, NamesTheBank)
{
    const auto folder = test_scratch::freshFolder ("bank");
    const auto wav = writeWav16 (folder.getChildFile ("T.wav"), { rampOf100() });
    const juce::String longName = juce::String::repeatedString ("Ab", 150); // 300 characters

    const struct
    {
        juce::String name, fallback, file, inam, preset;
    } cases[] = {
        { "", "Strings", "Pads.sf2", "Strings", "Strings" },
        { "", "", "Pads.sf2", "Pads", "Pads" },
        { " \t ", "Strings", "Pads.sf2", "Corvane", "Corvane" },
        { "Grand\tPiano", "", "Pads.sf2", "Grand Piano", "Grand Piano" },
        { longName, "", "Pads.sf2", longName.substring (0, 255), longName.substring (0, 20) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.inam.toStdString());
        juce::String error;
        const auto target = folder.getChildFile (c.file);
        ASSERT_TRUE (writeBank (target, { regionFor (wav) }, error, c.name, c.fallback)) << error;

        const auto bank = parseBank (target);
        ASSERT_TRUE (bank.ok) << bank.problem;
        const auto expectedInam = Writer::makeInfoStringPayload (c.inam);
        const auto& inam = bank.chunk ("INAM");
        EXPECT_LE (inam.size(), 256u);
        EXPECT_EQ (std::string (inam.begin(), inam.end()),
                   std::string (static_cast<const char*> (expectedInam.getData()), expectedInam.getSize()));

        const auto& phdr = bank.chunk ("phdr");
        ASSERT_GE (phdr.size(), 20u);
        EXPECT_EQ (std::string (reinterpret_cast<const char*> (phdr.data()), strnlen (reinterpret_cast<const char*> (phdr.data()), 20)),
                   c.preset.toStdString());
        expectOutsideReadersAccept (target);
    }
}

TEST (CorvaneSf2Writer, GivesTheTargetTheSf2Extension)
{
    const auto folder = test_scratch::freshFolder ("bank");
    const auto wav = writeWav16 (folder.getChildFile ("T.wav"), { rampOf100() });
    const std::pair<const char*, const char*> cases[] = { { "Bank.SF2", "Bank.SF2" }, { "Bank.sfz", "Bank.sf2" }, { "Bank", "Bank.sf2" } };

    for (const auto& [given, written] : cases)
    {
        SCOPED_TRACE (given);
        folder.getChildFile (written).deleteFile();
        juce::String error = "untouched";
        ASSERT_TRUE (writeBank (folder.getChildFile (given), { regionFor (wav) }, error)) << error;
        EXPECT_EQ (error, "untouched"); // set only on failure
        EXPECT_TRUE (folder.getChildFile (written).existsAsFile());
        expectOutsideReadersAccept (folder.getChildFile (written));
        if (juce::String (given) != written)
        {
            EXPECT_FALSE (folder.getChildFile (given).exists());
        }
    }
}

//==============================================================================
// Failures leave the target as it was and no temporary file beside it.
TEST (CorvaneSf2Writer, FailsWithoutWritingAnything)
{
    const auto folder = test_scratch::freshFolder ("bank");
    const auto wav = writeWav16 (folder.getChildFile ("T.wav"), { rampOf100() });
    const auto notAudio = folder.getChildFile ("Text.wav");
    notAudio.replaceWithText ("not a sample file");
    const auto existing = folder.getChildFile ("Old.sf2");

    const auto countAll = [&folder]
    { return folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(); };

    struct Case
    {
        const char* what;
        juce::Array<Writer::RenderedRegion> regions;
        juce::File target;
        const char* error;
    };
    const Case cases[] = {
        { "no regions", {}, existing, Writer::noSamplesError },
        { "a missing rendered file", { regionFor (wav), regionFor (folder.getChildFile ("Missing.wav")) }, existing, Writer::unreadableSampleError },
        { "a file that is not audio", { regionFor (notAudio) }, existing, Writer::unreadableSampleError },
        { "a folder as rendered file", { regionFor (folder) }, existing, Writer::unreadableSampleError },
        { "a missing target folder", { regionFor (wav) }, folder.getChildFile ("Nowhere").getChildFile ("B.sf2"), Writer::writeFailedError },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        existing.replaceWithText ("old bank");
        const auto before = countAll();
        juce::String error;
        EXPECT_FALSE (Writer::write (c.target, "Pads", {}, {}, 0, 0.0f, false, c.regions, error));
        EXPECT_EQ (error, c.error);
        EXPECT_EQ (existing.loadFileAsString(), "old bank");
        EXPECT_EQ (countAll(), before);
    }

    // A folder where the bank should go.
    const auto folderTarget = folder.getChildFile ("Dir.sf2");
    folderTarget.createDirectory();
    juce::String error;
    EXPECT_FALSE (writeBank (folderTarget, { regionFor (wav) }, error));
    EXPECT_EQ (error, Writer::writeFailedError);
    EXPECT_TRUE (folderTarget.isDirectory());

    // A refused rename keeps the old bank and removes the temporary file.
    {
        AtomicFileReplacement::ScopedCommitFailureForTesting refuse;
        const auto before = countAll();
        error.clear();
        EXPECT_FALSE (writeBank (existing, { regionFor (wav) }, error));
        EXPECT_EQ (error, Writer::writeFailedError);
        EXPECT_EQ (existing.loadFileAsString(), "old bank");
        EXPECT_EQ (countAll(), before);
    }
}

// A disk that fills up while a 44 kB bank is written (8 to 40 kB of room): the old
// bank stays byte for byte, no temporary file is left, and the failure is reported.
TEST (CorvaneSf2Writer, AFullDiskKeepsTheOldBank)
{
    const auto folder = test_scratch::freshFolder ("bank-full");
    const auto wav = writeWav16 (folder.getChildFile ("Long.wav"), { std::vector<int16_t> (22000, 1234) });
    const auto existing = folder.getChildFile ("Old.sf2");
    const std::string old (50000, 'b');

    for (const rlim_t room : { (rlim_t) 8 * 1024, (rlim_t) 40 * 1024 })
    {
        SCOPED_TRACE ((int) room);
        ASSERT_TRUE (existing.replaceWithData (old.data(), old.size()));
        juce::String error;
        {
            test_support::ScopedFileSizeLimit full (room);
            ASSERT_TRUE (full.isActive());
            EXPECT_FALSE (writeBank (existing, { regionFor (wav) }, error));
        }
        EXPECT_EQ (error, Writer::writeFailedError);
        EXPECT_EQ (test_scratch::bytesOf (existing), old);
        EXPECT_EQ (test_support::temporaryFilesIn (folder), juce::StringArray());
    }

    // With room: a bank of more than 44 kB.
    juce::String error;
    ASSERT_TRUE (writeBank (existing, { regionFor (wav) }, error)) << error;
    EXPECT_GT (existing.getSize(), 44000);
}

//==============================================================================
// The format's 16-bit indices and 32-bit sizes, worked out by hand:
//   plain form, one layer of N mono, unlooped samples: igen = 5 + 8N (terminal not
//   counted), ibag = 1 + N; 8191 samples: igen 65533 fits.
//   8192 samples: 65541 does not, so the compact form: the global zone's 5 (every value
//   the zones share is the format's default) and each zone its sample ID alone (root
//   60 is the header's pitch): 5 + N. 65530 samples: 65535 fits; 65531: 65536 does not.
//   one looped mono sample per layer, compact: the global zone 5 + sample mode, the
//   zone its sample ID: 7 a layer, ibag 2: 9362 layers give igen 65534; 9363 give 65541.
//   65536 samples exceed the sample indices.
//   One mono unlooped sample, INFO 54, instrument volume 0 (pdta 430, with the three
//   modulators of a sensitivity in dB): RIFF size =
//   4 + 54 + 20 + 2P + 430 = 508 + 2P <= 4294967295 for P <= 2147483393.
TEST (CorvaneSf2Writer, ChecksTheFormatLimits)
{
    const auto samplesOf = [] (int layers, int perLayer, bool looped)
    {
        std::vector<Writer::SoundFontSampleData> samples;
        for (int l = 0; l < layers; ++l)
            for (int s = 0; s < perLayer; ++s)
            {
                Writer::SoundFontSampleData sample;
                sample.layerId = l + 1;
                sample.looped = looped;
                samples.push_back (sample);
            }
        return samples;
    };

    const struct
    {
        const char* what;
        int layers, perLayer;
        bool looped;
        uint64_t points;
        const char* error; // nullptr: fits
    } cases[] = {
        { "8191 samples in one layer", 1, 8191, false, 1000, nullptr },
        { "8192 samples in one layer, compact", 1, 8192, false, 1000, nullptr },
        { "65530 samples in one layer, compact", 1, 65530, false, 1000, nullptr },
        { "65531 samples in one layer", 1, 65531, false, 1000, Writer::tooManyZonesError },
        { "9362 looped layers, compact", 9362, 1, true, 1000, nullptr },
        { "9363 looped layers", 9363, 1, true, 1000, Writer::tooManyZonesError },
        { "65535 samples", 1, 65535, false, 1000, Writer::tooManyZonesError },
        { "65536 samples", 1, 65536, false, 1000, Writer::tooManySamplesError },
        { "largest sample data", 1, 1, false, 2147483393ull, nullptr },
        { "one point more", 1, 1, false, 2147483394ull, Writer::tooLargeError },
        { "far more", 1, 1, false, std::numeric_limits<uint64_t>::max(), Writer::tooLargeError },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto samples = samplesOf (c.layers, c.perLayer, c.looped);
        const auto result = Writer::checkFormatLimits (0, samples, 54, c.points);
        EXPECT_EQ (result, c.error == nullptr ? juce::String() : juce::String (c.error));
    }
}

// The checks through the writer: regions sharing one small rendered file, so one
// sample that every zone plays. 8191 zones fit the plain form (65533 generators); 8192
// are written in the compact form, 5 + 8192 generators, which FluidSynth reads and plays;
// 65536 zones are more bags than the format can address.
TEST (CorvaneSf2Writer, RefusesBanksBeyondTheFormat)
{
    const auto folder = test_scratch::freshFolder ("bank");
    const auto mono = writeWav16 (folder.getChildFile ("M.wav"), { std::vector<int16_t> (10, 5) });
    const auto stereo = writeWav16 (folder.getChildFile ("S.wav"), { std::vector<int16_t> (10, 5), std::vector<int16_t> (10, 6) });

    const auto regionsOf = [] (const juce::File& file, int count)
    {
        juce::Array<Writer::RenderedRegion> regions;
        for (int i = 0; i < count; ++i)
            regions.add (regionFor (file, "R" + juce::String (i)));
        return regions;
    };

    juce::String error;
    const auto fits = folder.getChildFile ("Fits.sf2");
    ASSERT_TRUE (writeBank (fits, regionsOf (mono, 8191), error)) << error;
    const auto bank = parseBank (fits);
    ASSERT_TRUE (bank.ok) << bank.problem;
    EXPECT_EQ (bank.chunk ("igen").size(), 65534u * 4); // 65533 and the terminal record
    EXPECT_EQ (bank.chunk ("shdr").size(), 2u * 46);    // one sample and the terminal header
    expectOutsideReadersAccept (fits);

    const auto compact = folder.getChildFile ("Compact.sf2");
    ASSERT_TRUE (writeBank (compact, regionsOf (mono, 8192), error)) << error;
    const auto compactBank = parseBank (compact);
    ASSERT_TRUE (compactBank.ok) << compactBank.problem;
    EXPECT_EQ (compactBank.chunk ("igen").size(), (5u + 8192u + 1u) * 4);
    EXPECT_EQ (compactBank.chunk ("ibag").size(), (1u + 8192u + 1u) * 4);
    expectOutsideReadersAccept (compact);
    EXPECT_EQ (sampleHeadersOf (compactBank)[0].originalPitch, 60);
    // Every zone shares the global zone's values and the sample's pitch: its sample ID alone.
    const auto zones = zonesOf (compactBank.chunk ("ibag"), compactBank.chunk ("igen"));
    ASSERT_EQ (zones.size(), 8193u);
    EXPECT_EQ (zones[1].gens, (std::vector<Gen> { { 53, 0 } }));
    EXPECT_EQ (zones[8192].gens, (std::vector<Gen> { { 53, 0 } }));

    const auto tooMany = folder.getChildFile ("TooMany.sf2");
    error.clear();
    EXPECT_FALSE (writeBank (tooMany, regionsOf (stereo, 32768), error));
    EXPECT_EQ (error, Writer::tooManyZonesError);
    EXPECT_FALSE (tooMany.exists());
}

//==============================================================================
// 16-bit audio comes back bit for bit: the readers give a 16-bit value v as v / 32768,
// a 24-bit value w as w / 8388608, and the writer's points are the values the files
// were made from.
namespace bit_exact
{
// Every 16-bit value once, from -32768 up to 32767.
std::vector<int16_t> everyValue()
{
    std::vector<int16_t> v (65536);
    for (int i = 0; i < 65536; ++i)
        v[(size_t) i] = (int16_t) (i - 32768);
    return v;
}

// Full scale and its neighbours, half scale and the smallest steps.
std::vector<int16_t> fullScale()
{
    return { -32768, 32767, -32767, 32766, 0, 1, -1, 16384, -16384, 16383, -16385, 24576, -24577, 32767, -32768 };
}

// A 24-bit PCM WAV holding each 16-bit value v as v * 256, as the SF2 import stores a
// 24-bit bank's samples (and stored every bank's before it kept 16-bit ones at 16 bits).
juce::File writeWav24FromWords (const juce::File& file, const std::vector<std::vector<int16_t>>& channels)
{
    const auto numChannels = (uint16_t) channels.size();
    const auto frames = (uint32_t) channels[0].size();
    const uint32_t dataBytes = frames * numChannels * 3;
    Bytes b;
    b.id ("RIFF").le32 (4 + 24 + 8 + dataBytes).id ("WAVE");
    b.id ("fmt ").le32 (16).le16 (1).le16 (numChannels).le32 (44100).le32 (44100u * numChannels * 3).le16 ((uint16_t) (numChannels * 3)).le16 (24);
    b.id ("data").le32 (dataBytes);
    for (uint32_t i = 0; i < frames; ++i)
        for (const auto& c : channels)
        {
            const auto w = (uint32_t) ((int32_t) c[i] * 256);
            b.u8 (uint8_t (w)).u8 (uint8_t (w >> 8)).u8 (uint8_t (w >> 16));
        }
    file.getParentDirectory().createDirectory();
    file.replaceWithData (b.data.data(), b.data.size());
    return file;
}
} // namespace bit_exact

TEST (CorvaneSf2Writer, KeepsSixteenBitSamplesBitForBit)
{
    using namespace bit_exact;
    const auto folder = test_scratch::freshFolder ("bank");
    auto reversed = everyValue();
    std::reverse (reversed.begin(), reversed.end());

    const struct
    {
        const char* what;
        std::vector<std::vector<int16_t>> channels;
        bool twentyFourBit;
    } cases[] = {
        { "every value, 16-bit mono", { everyValue() }, false },
        { "every value, 24-bit mono", { everyValue() }, true },
        { "full scale, 16-bit stereo", { fullScale(), []
                                         { auto v = fullScale(); for (auto& s : v) s = (int16_t) std::max (-32768, -s - 1); return v; }() },
          false },
        { "every value both ways, 24-bit stereo", { everyValue(), reversed }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto source = folder.getChildFile ("Source.wav");
        if (c.twentyFourBit)
            writeWav24FromWords (source, c.channels);
        else
            writeWav16 (source, c.channels);

        juce::String error;
        const auto target = folder.getChildFile ("Exact.sf2");
        ASSERT_TRUE (writeBank (target, { regionFor (source) }, error)) << error;
        const auto bank = parseBank (target);
        ASSERT_TRUE (bank.ok) << bank.problem;
        const auto headers = sampleHeadersOf (bank);
        ASSERT_EQ (headers.size(), c.channels.size() + 1); // and the terminal header

        for (size_t ch = 0; ch < c.channels.size(); ++ch)
        {
            const auto& expected = c.channels[ch];
            const auto points = pointsOf (bank, headers[ch].start, headers[ch].start + (uint32_t) expected.size());
            ASSERT_EQ (points.size(), expected.size());
            size_t mismatches = 0, first = expected.size();
            for (size_t i = 0; i < expected.size(); ++i)
                if (points[i] != expected[i])
                {
                    first = std::min (first, i);
                    ++mismatches;
                }
            EXPECT_EQ (mismatches, 0u) << "channel " << ch << ", first at " << first
                                       << (first < expected.size() ? ": " + std::to_string (points[first]) + " for " + std::to_string (expected[first]) : std::string());
        }
    }
}

//==============================================================================
// The limits from the plan, before anything is rendered, worked from the counts above:
// in the plain form a mono zone has 8 generators (43 44 58 51 52 17 48 53), a looped
// one 9, and every instrument 5 in its global zone; in the compact form a zone of
// default values has its sample ID alone, and a looped instrument's global zone has the
// sample mode as well. A stereo pair's zones pan apart: the global zone takes the left
// pan, each right zone writes its own (2 generators). The sample data counts at least
// 48 points a channel and 46 zero points after each; the INFO list at its largest
// (ifil, isng and an INAM of 256 bytes) is 12 + 12 + 16 + 264 = 304 bytes, so one mono
// unlooped region fits while 4 + 304 + 20 + 2 (frames + 46) + 430 <= 4294967295:
// frames <= 2147483222.
// Audio whose points stay in their 16-bit source is read from there as the bank is
// written: the bank is byte for byte the one the same points held in memory give, its
// own points the source's values (a short sample padded, a loop near the end followed
// by its guard points, a clip from inside the file); a source gone by then fails the
// bank, which is not written.
TEST (CorvaneSf2Writer, PointsThatStayInTheirSourceGiveTheBankTheirValuesGive)
{
    const struct
    {
        const char* what;
        int numChannels;
        size_t fileFrames;
        int64_t start; // the audio's first frame in the file
        size_t frames;
        int64_t loopStart, loopEnd; // inclusive; -1 for none
    } cases[] = {
        { "a long mono sample, its loop ending three points before its end", 1, 1000, 0, 1000, 500, 996 },
        { "a short stereo sample, padded to the format's least", 2, 20, 0, 20, -1, -1 },
        { "a stereo clip from inside the file, looped to its end", 2, 700, 100, 600, 10, 599 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = test_scratch::freshFolder ("bank-from-sources");
        std::vector<std::vector<int16_t>> values ((size_t) c.numChannels, std::vector<int16_t> (c.fileFrames));
        for (size_t ch = 0; ch < values.size(); ++ch)
            for (size_t i = 0; i < c.fileFrames; ++i)
                values[ch][i] = (int16_t) ((int) ((i * 7919 + ch * 104729) % 65536) - 32768);
        const auto source = writeWav16 (folder.getChildFile ("Source.wav"), values);

        std::vector<std::vector<int16_t>> own;
        for (const auto& channel : values)
            own.emplace_back (channel.begin() + c.start, channel.begin() + c.start + (int64_t) c.frames);

        auto held = std::make_shared<CorvaneSixteenBitAudio>();
        held->sampleRate = 44100;
        held->numChannels = c.numChannels;
        held->numFrames = c.frames;
        for (int ch = 0; ch < c.numChannels; ++ch)
            held->channels[ch] = own[(size_t) ch].data();

        auto inSource = std::make_shared<CorvaneSixteenBitAudio>();
        inSource->sampleRate = 44100;
        inSource->numChannels = c.numChannels;
        inSource->numFrames = c.frames;
        inSource->source = source;
        inSource->sourceStart = c.start;
        ASSERT_TRUE (inSource->staysInSource());

        const auto regionOf = [&c] (std::shared_ptr<const CorvaneSixteenBitAudio> audio)
        {
            auto region = regionFor ({}, "Source");
            region.loopStart = c.loopStart;
            region.loopEnd = c.loopEnd;
            region.audio = std::move (audio);
            return region;
        };

        juce::String error;
        const auto fromMemory = folder.getChildFile ("Memory.sf2");
        const auto fromSource = folder.getChildFile ("Source.sf2");
        ASSERT_TRUE (writeBank (fromMemory, { regionOf (held) }, error)) << error;
        ASSERT_TRUE (writeBank (fromSource, { regionOf (inSource) }, error)) << error;
        EXPECT_TRUE (test_scratch::bytesOf (fromSource) == test_scratch::bytesOf (fromMemory)) << "the banks differ";

        const auto bank = parseBank (fromSource);
        ASSERT_TRUE (bank.ok) << bank.problem;
        const auto headers = sampleHeadersOf (bank);
        ASSERT_EQ (headers.size(), (size_t) c.numChannels + 1);
        for (size_t ch = 0; ch < own.size(); ++ch)
            EXPECT_EQ (pointsOf (bank, headers[ch].start, headers[ch].start + (uint32_t) c.frames), own[ch]) << "channel " << ch;

        // The source gone before the bank is written: no bank, the sentence of an
        // unreadable sample.
        ASSERT_TRUE (source.deleteFile());
        const auto without = folder.getChildFile ("Without.sf2");
        error.clear();
        EXPECT_FALSE (writeBank (without, { regionOf (inSource) }, error));
        EXPECT_EQ (error, juce::String (Writer::unreadableSampleError));
        EXPECT_FALSE (without.exists());
    }
}

TEST (CorvaneSf2Writer, FindsTheLimitsOfAPlannedBank)
{
    using Limit = Writer::Limit;
    const auto plan = [] (int layers, int perLayer, int channels, bool looped, int64_t frames)
    {
        std::vector<Writer::PlannedRegion> regions;
        for (int l = 0; l < layers; ++l)
            for (int r = 0; r < perLayer; ++r)
                regions.push_back ({ l + 1, channels, frames, looped });
        return regions;
    };

    const struct
    {
        const char* what;
        std::vector<Writer::PlannedRegion> regions;
        int instrumentVolumeDb;
        Limit expected;
    } cases[] = {
        { "nothing", {}, 0, Limit::none },
        { "8191 mono regions in one layer", plan (1, 8191, 1, false, 100), 0, Limit::none },
        { "8192 mono regions in one layer, compact", plan (1, 8192, 1, false, 100), 0, Limit::none },
        { "65530 mono regions in one layer, compact", plan (1, 65530, 1, false, 100), 0, Limit::none },
        { "65531 mono regions in one layer", plan (1, 65531, 1, false, 100), 0, Limit::zones },
        { "4096 stereo regions: 8192 zones, compact", plan (1, 4096, 2, false, 100), 0, Limit::none },
        // The global zone 5 + pan, each pair 3: 21843 pairs give 65535 generators; 21844 65538.
        { "21843 stereo regions, compact", plan (1, 21843, 2, false, 100), 0, Limit::none },
        { "21844 stereo regions", plan (1, 21844, 2, false, 100), 0, Limit::zones },
        { "more than two channels count as two", plan (1, 21844, 6, false, 100), 0, Limit::zones },
        { "9362 looped layers, compact", plan (9362, 1, 1, true, 100), 0, Limit::none },
        { "9363 looped layers", plan (9363, 1, 1, true, 100), 0, Limit::zones },
        { "32768 layers of one region, quieter instrument", plan (32768, 1, 1, false, 100), -6, Limit::zones },
        { "32768 stereo regions: 65536 samples", plan (1, 32768, 2, false, 100), 0, Limit::samples },
        { "largest sample data", plan (1, 1, 1, false, 2147483222), 0, Limit::none },
        { "one frame more", plan (1, 1, 1, false, 2147483223), 0, Limit::fileSize },
        { "two channels of half the largest", plan (1, 1, 2, false, 1073741616), 0, Limit::fileSize },
        { "far more", plan (1, 1, 1, false, std::numeric_limits<int64_t>::max() / 4), 0, Limit::fileSize },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (Writer::findPlannedLimit (c.instrumentVolumeDb, c.regions), c.expected);
    }

    // One sentence each, ending in a full stop: a whole bank suggests one file per layer,
    // a layer alone is named.
    EXPECT_TRUE (Writer::describeLimit (Limit::none).isEmpty());
    for (const auto limit : { Limit::samples, Limit::zones, Limit::fileSize })
    {
        const auto whole = Writer::describeLimit (limit);
        EXPECT_TRUE (whole.endsWith (".")) << whole;
        EXPECT_TRUE (whole.contains ("one file per layer")) << whole;
        const auto layer = Writer::describeLimit (limit, "Drums");
        EXPECT_TRUE (layer.startsWith ("The layer \"Drums\" alone would need more than ")) << layer;
        EXPECT_TRUE (layer.endsWith (".")) << layer;
    }
    EXPECT_TRUE (Writer::describeLimit (Limit::samples).contains ("65535 samples"));
    EXPECT_TRUE (Writer::describeLimit (Limit::zones).contains ("65535 zones or generators"));
    EXPECT_TRUE (Writer::describeLimit (Limit::fileSize).contains ("4 GB"));
}
} // namespace
