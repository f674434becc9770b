// The preset data of a written bank: envelope and modulator values, the generators of
// each zone in their order, pan, volume, tuning and range clamps, layers and the drum
// bank, and the record counts.

#include "export/CorvaneSf2WriterTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace sf2_writer_test;
using Writer = CorvaneSf2Writer;
using Sample = Writer::SoundFontSampleData;

Sample sampleOf (int layerId, const juce::String& layerName, uint16_t type = Writer::monoSample)
{
    Sample s;
    s.name = "S";
    s.layerId = layerId;
    s.layerName = layerName;
    s.sampleType = type;
    s.points.assign (94, 0);
    return s;
}

// The pdta list inside a RIFF form, so that the format reader of the tests takes it.
ParsedBank parsePdta (const juce::MemoryBlock& list)
{
    Bytes form;
    form.id ("RIFF").le32 ((uint32_t) (4 + list.getSize())).id ("sfbk").raw (list.getData(), list.getSize());
    return parseBank (form.data);
}

ParsedBank build (const std::vector<Sample>& samples,
                  int instrumentVolumeDb = 0,
                  float velocityDb = 0.0f,
                  bool drums = false,
                  const juce::String& bankName = "Bank")
{
    SampleMapInstrumentEnvelopeSettings envelope;
    envelope.attackMs = 0;
    envelope.holdMs = 0;
    envelope.decayMs = 5000;
    envelope.sustainPercent = 100;
    envelope.releaseMs = 35;
    return parsePdta (Writer::buildPdtaList (bankName, envelope, instrumentVolumeDb, velocityDb, drums, samples));
}

// Instrument zones: global zones and sample zones alike, in file order.
std::vector<Zone> instrumentZones (const ParsedBank& bank) { return zonesOf (bank.chunk ("ibag"), bank.chunk ("igen")); }
std::vector<Zone> presetZones (const ParsedBank& bank) { return zonesOf (bank.chunk ("pbag"), bank.chunk ("pgen")); }

//==============================================================================
// Timecents 1200 log2 (t / 1000 s), worked out by hand:
//   1 ms: 1200 x -9.965784 = -11958.94 -> -11959;  2 ms: -10758.94 -> -10759
//   35 ms: 1200 x -4.836501 = -5803.80 -> -5804;   500 ms: -1200 exactly
//   1000 ms: 0;  5000 ms: 1200 x 2.321928 = 2786.31 -> 2786;  10000 ms: 3986.31 -> 3986
TEST (CorvaneSf2WriterPdta, EnvelopeTimes)
{
    const std::pair<int, int> cases[] = { { 0, -12000 }, { 1, -11959 }, { 2, -10759 }, { 35, -5804 }, { 500, -1200 }, { 1000, 0 }, { 5000, 2786 }, { 10000, 3986 }, { 20000, 3986 }, { -5, -12000 } };
    for (const auto& [ms, timecents] : cases)
        EXPECT_EQ (Writer::envelopeTimeToTimecents (ms), timecents) << ms;
}

// Sustain -200 log10 (p / 100) centibels: 50 % 60.21 -> 60; 1 % 400; 99 % 0.873 -> 1;
// 10 % 200; 100 % 0; 0 % 1000 (as are values below 0); above 100 as 100.
TEST (CorvaneSf2WriterPdta, SustainLevels)
{
    const std::pair<int, int> cases[] = { { 100, 0 }, { 0, 1000 }, { 50, 60 }, { 1, 400 }, { 99, 1 }, { 10, 200 }, { 150, 0 }, { -5, 1000 } };
    for (const auto& [percent, centibels] : cases)
        EXPECT_EQ (Writer::sustainPercentToCentibels (percent), centibels) << percent;
}

// Modulator amount 10 x min (96, -dB), ties to the even integer: -0.25 dB gives 2.5 -> 2,
// -0.75 gives 7.5 -> 8, -2.25 gives 22.5 -> 22 (all exact in single precision).
TEST (CorvaneSf2WriterPdta, VelocityModulatorAmounts)
{
    const std::pair<float, int> cases[] = { { -30.0f, 300 }, { 0.0f, 0 }, { 5.0f, 0 }, { -100.0f, 960 }, { -96.0f, 960 }, { -0.25f, 2 }, { -0.75f, 8 }, { -2.25f, 22 }, { -2.75f, 28 }, { std::numeric_limits<float>::quiet_NaN(), 0 }, { -std::numeric_limits<float>::infinity(), 960 } };
    for (const auto& [db, amount] : cases)
        EXPECT_EQ (Writer::velocityModulatorAmount (db), amount) << db;
}

// A sensitivity of -30 dB: the default velocity modulator (0x0502, concave, falling) at
// 0 switches SoundFont's own curve off; a linear falling one (0x0102) of 300 cB and a
// linear rising one (0x0002) of -300 / 127 = -2.36 -> -2 cB give 300 (1 - v / 128)
// - 2 v / 128 = 300 - 302 v / 128 cB, within 0.03 dB of 30 (1 - v / 127) dB.
TEST (CorvaneSf2WriterPdta, GlobalZoneAndModulators)
{
    const auto bank = build ({ sampleOf (1, "A") }, 0, -30.0f);
    ASSERT_TRUE (bank.ok) << bank.problem;
    const auto zones = instrumentZones (bank);
    ASSERT_EQ (zones.size(), 2u);

    const std::vector<Gen> global { { 34, (uint16_t) -12000 }, { 35, (uint16_t) -12000 }, { 36, 2786 }, { 37, 0 }, { 38, (uint16_t) -5804 } };
    EXPECT_EQ (zones[0].gens, global);
    EXPECT_EQ (zones[0].modulatorIndex, 0);
    EXPECT_EQ (zones[1].modulatorIndex, 3);

    Bytes imod;
    imod.le16 (0x0502).le16 (48).le16 (0).le16 (0).le16 (0);
    imod.le16 (0x0102).le16 (48).le16 (300).le16 (0).le16 (0);
    imod.le16 (0x0002).le16 (48).le16 ((uint16_t) -2).le16 (0).le16 (0).zeros (10);
    EXPECT_EQ (bank.chunk ("imod"), imod.data);
    EXPECT_EQ (bank.chunk ("pmod"), std::vector<uint8_t> (10, 0));
}

// SoundFont's own velocity response is its default modulator, written once per
// instrument as the format defines it: 0x0502 to 48, 960 cB. Two instruments own
// modulators 0 and 1; the terminal bag names 2.
TEST (CorvaneSf2WriterPdta, SoundFontVelocityResponseIsTheDefaultModulator)
{
    auto second = sampleOf (2, "B");
    second.lowKey = 70; // a zone of its own shape: an instrument of its own
    const auto bank = build ({ sampleOf (1, "A"), second }, 0, Writer::soundFontDefaultVelocityDb);
    ASSERT_TRUE (bank.ok) << bank.problem;
    const auto zones = instrumentZones (bank);
    ASSERT_EQ (zones.size(), 4u);
    EXPECT_EQ (zones[0].modulatorIndex, 0);
    EXPECT_EQ (zones[1].modulatorIndex, 1);
    EXPECT_EQ (zones[2].modulatorIndex, 1);
    EXPECT_EQ (zones[3].modulatorIndex, 2);

    Bytes imod;
    imod.le16 (0x0502).le16 (48).le16 (960).le16 (0).le16 (0);
    imod.le16 (0x0502).le16 (48).le16 (960).le16 (0).le16 (0).zeros (10);
    EXPECT_EQ (bank.chunk ("imod"), imod.data);
    const auto& ibag = bank.chunk ("ibag");
    ASSERT_EQ (ibag.size(), 5u * 4);
    EXPECT_EQ (ibag[4 * 4 + 2] | (ibag[4 * 4 + 3] << 8), 2) << "the terminal bag's modulator index";
}

//==============================================================================
// Pan 5 x pan, clamped to +-500; a right sample min (v, 0) + 500, a left max (v, 0) - 500.
TEST (CorvaneSf2WriterPdta, PanRows)
{
    const struct
    {
        int pan;
        uint16_t type;
        int expected;
    } cases[] = {
        { 40, Writer::monoSample, 200 },
        { 40, Writer::leftSample, -300 },
        { 40, Writer::rightSample, 500 },
        { -40, Writer::leftSample, -500 },
        { -40, Writer::rightSample, 300 },
        { 150, Writer::monoSample, 500 },
        { 0, Writer::leftSample, -500 },
        { 0, Writer::rightSample, 500 },
        { -100, Writer::monoSample, -500 },
        { 100, Writer::leftSample, 0 },
        { -100, Writer::rightSample, 0 },
        { std::numeric_limits<int>::min(), Writer::monoSample, -500 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Writer::zonePan (c.pan, c.type), c.expected) << c.pan << " " << c.type;
}

// One sample zone's generators for clamped values.
TEST (CorvaneSf2WriterPdta, SampleZoneRows)
{
    const struct
    {
        const char* what;
        void (*set) (Sample&);
        uint16_t op;
        int expected; // the signed amount, or for a range low + 256 x high
    } cases[] = {
        { "tune 130", [] (Sample& s)
          { s.tune = 130; },
          51, 120 },
        { "tune -130", [] (Sample& s)
          { s.tune = -130; },
          51, -120 },
        { "fine tune -150", [] (Sample& s)
          { s.fineTune = -150; },
          52, -99 },
        { "fine tune 99", [] (Sample& s)
          { s.fineTune = 99; },
          52, 99 },
        { "volume 3", [] (Sample& s)
          { s.volume = 3; },
          48, 0 },
        // 25 cB a dB, which players read at 0.4 (10 cB a dB as they play them), at
        // most 1500 cB, the map's -60 dB.
        { "volume -1", [] (Sample& s)
          { s.volume = -1; },
          48, 25 },
        { "volume -6", [] (Sample& s)
          { s.volume = -6; },
          48, 150 },
        { "volume -20", [] (Sample& s)
          { s.volume = -20; },
          48, 500 },
        { "volume -57", [] (Sample& s)
          { s.volume = -57; },
          48, 1425 },
        { "volume -60", [] (Sample& s)
          { s.volume = -60; },
          48, 1500 },
        { "volume -200", [] (Sample& s)
          { s.volume = -200; },
          48, 1500 },
        { "volume INT_MIN", [] (Sample& s)
          { s.volume = std::numeric_limits<int>::min(); },
          48, 1500 },
        { "key range 130..140", [] (Sample& s)
          { s.lowKey = 130; s.highKey = 140; },
          43, 127 + 256 * 127 },
        { "key range 36..72", [] (Sample& s)
          { s.lowKey = 36; s.highKey = 72; },
          43, 36 + 256 * 72 },
        { "low velocity -5", [] (Sample& s)
          { s.lowVelocity = -5; s.highVelocity = 100; },
          44, 0 + 256 * 100 },
        { "root 60", [] (Sample& s)
          { s.rootKey = 60; },
          58, 60 },
        { "root 130 clamped", [] (Sample& s)
          { s.rootKey = 130; },
          58, 127 },
        { "root -3 clamped", [] (Sample& s)
          { s.rootKey = -3; },
          58, 0 },
        { "pan 40", [] (Sample& s)
          { s.pan = 40; },
          17, 200 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto sample = sampleOf (1, "L");
        c.set (sample);
        const auto bank = build ({ sample });
        ASSERT_TRUE (bank.ok);
        const auto zones = instrumentZones (bank);
        ASSERT_EQ (zones.size(), 2u);
        const auto* gen = zones[1].find (c.op);
        ASSERT_NE (gen, nullptr);
        const int amount = (c.op == 43 || c.op == 44) ? (int) gen->amount : (int) gen->value();
        EXPECT_EQ (amount, c.expected);
    }
}

// The sample header's root pitch is clamped too.
TEST (CorvaneSf2WriterPdta, SampleHeaderRootPitch)
{
    const std::pair<int, int> cases[] = { { 60, 60 }, { 130, 127 }, { -3, 0 }, { 127, 127 } };
    for (const auto& [root, expected] : cases)
    {
        auto sample = sampleOf (1, "L");
        sample.rootKey = root;
        const auto headers = sampleHeadersOf (build ({ sample }));
        ASSERT_EQ (headers.size(), 2u);
        EXPECT_EQ (headers[0].originalPitch, expected) << root;
        EXPECT_EQ (headers[0].correction, 0);
        EXPECT_EQ (headers[1].name, "EOS");
    }
}

// The order of every sample zone: ranges first, sample ID last, the loop mode just before it.
TEST (CorvaneSf2WriterPdta, GeneratorOrder)
{
    auto mono = sampleOf (1, "L");
    auto looped = sampleOf (1, "L");
    looped.looped = true;
    auto left = sampleOf (1, "L", Writer::leftSample);
    left.sampleLink = 3;
    left.looped = true;
    auto right = sampleOf (1, "L", Writer::rightSample);
    right.sampleLink = 2;
    right.looped = true;

    const auto bank = build ({ mono, looped, left, right });
    ASSERT_TRUE (bank.ok);
    const auto zones = instrumentZones (bank);
    ASSERT_EQ (zones.size(), 5u);

    using Ops = std::vector<uint16_t>;
    EXPECT_EQ (zones[1].ops(), (Ops { 43, 44, 58, 51, 52, 17, 48, 53 }));
    EXPECT_EQ (zones[2].ops(), (Ops { 43, 44, 58, 51, 52, 17, 48, 54, 53 }));
    // Both halves of a pair carry the root key and tuning (the same values), so that a
    // player that plays each zone on its own keeps them in tune.
    EXPECT_EQ (zones[3].ops(), (Ops { 43, 44, 58, 51, 52, 17, 48, 54, 53 }));
    EXPECT_EQ (zones[4].ops(), (Ops { 43, 44, 58, 51, 52, 17, 48, 54, 53 }));

    EXPECT_EQ (zones[2].find (54)->value(), 1);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ (zones[(size_t) j + 1].gens.back().value(), j); // sample ID

    // A sample built without pitch generators gets none.
    auto bare = sampleOf (1, "L");
    bare.writesPitchGenerators = false;
    EXPECT_EQ (instrumentZones (build ({ bare }))[1].ops(), (Ops { 43, 44, 17, 48, 53 }));
}

//==============================================================================
TEST (CorvaneSf2WriterPdta, PresetZonesAndDrumBank)
{
    const struct
    {
        const char* what;
        int volumeDb;
        bool drums;
        std::vector<Gen> zone;
        uint16_t bank;
    } cases[] = {
        { "volume 0", 0, false, { { 41, 0 } }, 0 },
        // 25 cB a dB as players read them, down to -60 dB (where -80 ends).
        { "volume -6", -6, false, { { 48, 150 }, { 41, 0 } }, 0 },
        { "volume -12", -12, false, { { 48, 300 }, { 41, 0 } }, 0 },
        { "volume -80", -80, false, { { 48, 1500 }, { 41, 0 } }, 0 },
        { "volume +6", 6, false, { { 41, 0 } }, 0 },
        { "drums", 0, true, { { 41, 0 } }, 128 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bank = build ({ sampleOf (1, "L") }, c.volumeDb, 0.0f, c.drums);
        ASSERT_TRUE (bank.ok);
        const auto zones = presetZones (bank);
        ASSERT_EQ (zones.size(), 1u);
        EXPECT_EQ (zones[0].gens, c.zone);

        const auto& phdr = bank.chunk ("phdr");
        ASSERT_EQ (phdr.size(), 76u);
        EXPECT_EQ (le16At (phdr, 20), 0);           // preset number
        EXPECT_EQ (le16At (phdr, 22), c.bank);      // bank
        EXPECT_EQ (le16At (phdr, 38 + 22), c.bank); // EOP's bank
        EXPECT_EQ (le16At (phdr, 38 + 24), 1);      // EOP's bag index: one layer
        EXPECT_EQ (std::string (reinterpret_cast<const char*> (phdr.data() + 38)), "EOP");
    }
}

// Layers become instruments in the order their ids first occur; preset zone k selects
// instrument k; instrument names are labels cut to 20 bytes.
TEST (CorvaneSf2WriterPdta, LayersAndInstrumentNames)
{
    const auto thirty = juce::String ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcd");
    const auto bank = build ({ sampleOf (5, "Soft"), sampleOf (2, " \t "), sampleOf (5, "ignored"), sampleOf (7, thirty),
                               sampleOf (9, juce::String ("Caf") + juce::String::charToString ((juce::juce_wchar) 0xe9)) },
                             -6);
    ASSERT_TRUE (bank.ok);

    const auto& inst = bank.chunk ("inst");
    ASSERT_EQ (inst.size(), 22u * 5);
    const auto nameAt = [&inst] (size_t i)
    { return std::string (reinterpret_cast<const char*> (inst.data() + i * 22), strnlen (reinterpret_cast<const char*> (inst.data() + i * 22), 20)); };
    EXPECT_EQ (nameAt (0), "Soft");
    EXPECT_EQ (nameAt (1), "Layer");
    EXPECT_EQ (nameAt (2), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ (nameAt (3), "Caf_");
    EXPECT_EQ (nameAt (4), "EOI");

    // Bags: instrument 0 has its global zone and samples 0 and 2 (bags 0..2), instrument
    // 1 bags 3..4, instrument 2 bags 5..6, instrument 3 bags 7..8; EOI points at 9.
    const uint16_t bagIndices[] = { 0, 3, 5, 7, 9 };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (le16At (inst, i * 22 + 20), bagIndices[i]) << i;

    const auto zones = instrumentZones (bank);
    ASSERT_EQ (zones.size(), 9u);
    EXPECT_EQ (zones[1].gens.back().value(), 0);
    EXPECT_EQ (zones[2].gens.back().value(), 2);
    EXPECT_EQ (zones[4].gens.back().value(), 1);
    // The global zone of instrument k owns modulators 3k..3k + 2 (the velocity response
    // of a sensitivity in dB); the sample zones none.
    const uint16_t modulatorIndices[] = { 0, 3, 3, 3, 6, 6, 9, 9, 12 };
    for (size_t z = 0; z < zones.size(); ++z)
        EXPECT_EQ (zones[z].modulatorIndex, modulatorIndices[z]) << z;
    const auto& ibag = bank.chunk ("ibag");
    EXPECT_EQ (le16At (ibag, ibag.size() - 2), 12); // terminal: three modulators an instrument

    const auto preset = presetZones (bank);
    ASSERT_EQ (preset.size(), 4u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (preset[(size_t) k].gens, (std::vector<Gen> { { 48, 150 }, { 41, (uint16_t) k } })) << k;
}

// Record counts, for L layers and S samples: phdr 2; pbag L + 1; pmod 1; pgen L + 1, or
// 2L + 1 with a negative instrument volume; inst L + 1; ibag L + S + 1; imod 3L + 1 for
// a sensitivity in dB; igen 5L + 1 plus 8 a sample plus 1 a looped one; shdr S + 1.
TEST (CorvaneSf2WriterPdta, RecordCounts)
{
    auto looped = sampleOf (2, "B");
    looped.looped = true;
    const std::vector<Sample> samples { sampleOf (1, "A"), looped, sampleOf (1, "A"), sampleOf (3, "C") };

    for (const int volume : { 0, -12 })
    {
        SCOPED_TRACE (volume);
        const auto bank = build (samples, volume);
        ASSERT_TRUE (bank.ok);
        // L = 3, S = 4: igen 15 + 1 + 4 x 8 + 1 = 49.
        EXPECT_EQ (bank.chunk ("phdr").size(), 2u * 38);
        EXPECT_EQ (bank.chunk ("pbag").size(), 4u * 4);
        EXPECT_EQ (bank.chunk ("pmod").size(), 10u);
        EXPECT_EQ (bank.chunk ("pgen").size(), (volume < 0 ? 7u : 4u) * 4);
        EXPECT_EQ (bank.chunk ("inst").size(), 4u * 22);
        EXPECT_EQ (bank.chunk ("ibag").size(), 8u * 4);
        EXPECT_EQ (bank.chunk ("imod").size(), 10u * 10);
        EXPECT_EQ (bank.chunk ("igen").size(), 49u * 4);
        EXPECT_EQ (bank.chunk ("shdr").size(), 5u * 46);

        const auto counts = Writer::countPdtaRecords (volume, samples);
        EXPECT_EQ (counts.instrumentGenerators, 48);
        EXPECT_EQ (counts.instrumentBags, 7);
        EXPECT_EQ (counts.instrumentModulators, 9);
        EXPECT_EQ (counts.bytes, (int64_t) Writer::buildPdtaList ("B", {}, volume, 0.0f, false, samples).getSize());
        EXPECT_EQ (bank.listSizes.at ("pdta") + 8, (uint32_t) counts.bytes);
    }
}
} // namespace
