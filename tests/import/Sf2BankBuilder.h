/*
 * Turns a plain description of a bank into the bytes of a file and a map of where things landed.
 * The caller fills a Bank whose generators and links refer to instruments and samples by their
 * position in its vectors, and build() appends the chunks in file order. Sample start frames are
 * noted while the audio is pooled, because the sample headers written near the end need them. The
 * resulting Built can then be patched in place through its offset helpers. Those offsets are fixed
 * at build time, so shortening the bytes leaves some pointing past the end.
 */
#pragma once

// Builds SoundFont 2 files in memory for tests and benchmarks: presets, instruments,
// zones with their generators and 16-bit samples, laid out as the format asks (terminal
// records, 46 zero samples after each sample, INFO list), with the offset of every
// chunk recorded so a test can break one field at a time. Header-only; no test framework.

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sf2_test
{
// One generator record: an operator number and its raw 16-bit amount. Signed amounts are kept as
// two's complement, so pan (-500) stores 65036 (0xfe0c).
struct Gen
{
    uint16_t op = 0;
    uint16_t amount = 0;
};

inline Gen pan (int value) { return { 17, (uint16_t) (int16_t) value }; }
inline Gen instrument (int index) { return { 41, (uint16_t) index }; }
// The low end goes in the low byte and the high end in the high byte: keyRange (40, 60) gives 40 +
// 60 * 256 = 15400. The ends aren't put in order, so a crossed range can be written.
inline Gen keyRange (int low, int high) { return { 43, (uint16_t) ((low & 0xff) | ((high & 0xff) << 8)) }; }
inline Gen velRange (int low, int high) { return { 44, (uint16_t) ((low & 0xff) | ((high & 0xff) << 8)) }; }
inline Gen attenuation (int centibels) { return { 48, (uint16_t) (int16_t) centibels }; }
inline Gen coarseTune (int semitones) { return { 51, (uint16_t) (int16_t) semitones }; }
inline Gen fineTune (int cents) { return { 52, (uint16_t) (int16_t) cents }; }
inline Gen sampleId (int index) { return { 53, (uint16_t) index }; }
inline Gen sampleModes (int modes) { return { 54, (uint16_t) modes }; }
inline Gen rootKey (int key) { return { 58, (uint16_t) key }; }
inline Gen reverbSend (int amount) { return { 16, (uint16_t) amount }; } // not read by the importer
inline Gen scaleTuning (int cents) { return { 56, (uint16_t) (int16_t) cents }; }
inline Gen keynum (int key) { return { 46, (uint16_t) (int16_t) key }; }
inline Gen velocity (int value) { return { 47, (uint16_t) (int16_t) value }; }
// Sample address offsets in frames; the coarse ones count 32768 frames each.
inline Gen startOffset (int frames) { return { 0, (uint16_t) (int16_t) frames }; }
inline Gen endOffset (int frames) { return { 1, (uint16_t) (int16_t) frames }; }
inline Gen loopStartOffset (int frames) { return { 2, (uint16_t) (int16_t) frames }; }
inline Gen loopEndOffset (int frames) { return { 3, (uint16_t) (int16_t) frames }; }
inline Gen startCoarseOffset (int blocks) { return { 4, (uint16_t) (int16_t) blocks }; }
inline Gen endCoarseOffset (int blocks) { return { 12, (uint16_t) (int16_t) blocks }; }
inline Gen loopStartCoarseOffset (int blocks) { return { 45, (uint16_t) (int16_t) blocks }; }
inline Gen loopEndCoarseOffset (int blocks) { return { 50, (uint16_t) (int16_t) blocks }; }

using Zone = std::vector<Gen>;

inline constexpr uint16_t monoSample = 1;
inline constexpr uint16_t rightSample = 2;
inline constexpr uint16_t leftSample = 4;

struct Sample
{
    // Written as a 20-byte field: longer names are cut, shorter ones padded with zeros.
    std::string name;
    std::vector<int16_t> data;
    uint32_t rate = 44100;
    uint8_t originalPitch = 60;
    int8_t pitchCorrection = 0;
    // Position of the partner in Bank::samples, written as it stands; both halves of a pair must
    // name each other to count as linked.
    uint16_t link = 0;
    uint16_t type = monoSample;
    // Loop start and end (exclusive) relative to the sample's first frame.
    std::optional<std::pair<uint32_t, uint32_t>> loop;
};

struct Instrument
{
    std::string name;
    // Generators are written in the order given, so the caller puts keyRange first, velRange next
    // and sampleId last, as the format demands. A first zone without a sampleId is the global
    // zone.
    std::vector<Zone> zones;
};

struct Preset
{
    std::string name;
    uint16_t program = 0;
    uint16_t bank = 0;
    std::vector<Zone> zones;
};

// References aren't checked: an index equal to a vector's size names the terminal record that
// build() adds, and a larger one names nothing.
struct Bank
{
    std::vector<Preset> presets;
    std::vector<Instrument> instruments;
    std::vector<Sample> samples;
    bool withSm24 = false; // an "sm24" chunk of low bytes, which the importer ignores
};

struct Built
{
    std::vector<uint8_t> bytes;
    // Offset of each chunk's header ("RIFF", "LIST" lists by their type, sub-chunks
    // by id); the data starts 8 bytes later (12 for lists).
    std::map<std::string, size_t> chunkAt;
    // Absolute start frame of each sample in "smpl".
    std::vector<uint32_t> sampleStart;

    // For sub-chunks only, since a list has its type at this position. Throws std::out_of_range
    // for a chunk that wasn't written, such as "sm24" without withSm24.
    size_t dataOf (const std::string& id) const { return chunkAt.at (id) + 8; }

    // Overwrites two existing bytes, low byte first; both must lie inside bytes, which never grows
    // here.
    void putU16 (size_t at, uint16_t v)
    {
        bytes[at] = (uint8_t) v;
        bytes[at + 1] = (uint8_t) (v >> 8);
    }

    void putU32 (size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + (size_t) i] = (uint8_t) (v >> (8 * i));
    }

    // Field offsets within the records.
    size_t sampleHeaderAt (size_t index) const { return dataOf ("shdr") + index * 46; }
    // The 38-byte record holds the name, then program at 20, bank at 22 and first bag index at 24.
    // An index equal to the number of presets reaches the terminal record.
    size_t presetHeaderAt (size_t index) const { return dataOf ("phdr") + index * 38; }
    // The 22-byte record is the name followed by the first bag index at 20.
    size_t instrumentHeaderAt (size_t index) const { return dataOf ("inst") + index * 22; }
    size_t presetBagAt (size_t index) const { return dataOf ("pbag") + index * 4; }
    size_t instrumentBagAt (size_t index) const { return dataOf ("ibag") + index * 4; }
};

namespace detail
{
class Writer
{
public:
    // Refers to the caller's vector, which must outlive the writer. As build() starts with it
    // empty, its size is also the current file offset.
    std::vector<uint8_t>& out;

    void u8 (uint8_t v) { out.push_back (v); }
    // The comma operator runs left to right, which puts the low byte first; u32 relies on the same
    // order, so 0x12345678 becomes 78 56 34 12.
    void u16 (uint16_t v) { u8 ((uint8_t) v), u8 ((uint8_t) (v >> 8)); }
    void u32 (uint32_t v) { u16 ((uint16_t) v), u16 ((uint16_t) (v >> 16)); }
    void id (const char* text) { out.insert (out.end(), text, text + 4); }

    void name20 (const std::string& text)
    {
        char field[20] {};
        std::memcpy (field, text.data(), std::min<size_t> (text.size(), 20));
        out.insert (out.end(), field, field + 20);
    }

    // Starts a chunk; returns the offset of its size field.
    size_t begin (const char* chunkId)
    {
        id (chunkId);
        const size_t at = out.size();
        u32 (0);
        return at;
    }

    // Fills in the size that begin() left at zero. Chunks must be closed innermost first, because
    // a list's size counts the complete chunks inside it.
    void end (size_t sizeAt)
    {
        const auto size = (uint32_t) (out.size() - sizeAt - 4);
        for (int i = 0; i < 4; ++i)
            out[sizeAt + (size_t) i] = (uint8_t) (size >> (8 * i));
        // The pad byte is left out of this chunk's size but counted by the enclosing list. An
        // "sm24" chunk for 33 frames plus 46 zeros has size 79 and takes 80 bytes.
        if (size & 1)
            u8 (0);
    }
};
} // namespace detail

inline Built build (const Bank& bank)
{
    Built built;
    detail::Writer w { built.bytes };
    auto& chunkAt = built.chunkAt;

    chunkAt["RIFF"] = 0;
    const auto riff = w.begin ("RIFF");
    w.id ("sfbk");

    // Taken before begin(), so it points at the "LIST" id, whereas begin() returns the size field
    // 4 bytes later.
    chunkAt["INFO"] = built.bytes.size();
    const auto info = w.begin ("LIST");
    w.id ("INFO");
    {
        const auto ifil = w.begin ("ifil");
        w.u16 (2), w.u16 (1);
        w.end (ifil);
        const auto isng = w.begin ("isng");
        w.out.insert (w.out.end(), { 'E', 'M', 'U', '8', '0', '0', '0', 0 });
        w.end (isng);
        const auto inam = w.begin ("INAM");
        w.out.insert (w.out.end(), { 'T', 'e', 's', 't', 0, 0 });
        w.end (inam);
    }
    w.end (info);

    // Sample data: each sample followed by 46 zero samples.
    std::vector<int16_t> pool;
    for (const auto& sample : bank.samples)
    {
        // Must come before the frames are added. After a first sample of 100 frames, the second
        // starts at 100 + 46 = 146.
        built.sampleStart.push_back ((uint32_t) pool.size());
        pool.insert (pool.end(), sample.data.begin(), sample.data.end());
        pool.insert (pool.end(), 46, 0);
    }

    chunkAt["sdta"] = built.bytes.size();
    const auto sdta = w.begin ("LIST");
    w.id ("sdta");
    chunkAt["smpl"] = built.bytes.size();
    const auto smpl = w.begin ("smpl");
    for (const auto v : pool)
        w.u16 ((uint16_t) v);
    w.end (smpl);
    if (bank.withSm24)
    {
        chunkAt["sm24"] = built.bytes.size();
        const auto sm24 = w.begin ("sm24");
        // One byte for each pooled frame, the zero frames included, so that it matches "smpl" in
        // length. The value wraps to 0 at frame 171.
        for (size_t i = 0; i < pool.size(); ++i)
            w.u8 ((uint8_t) (0x55 + i));
        w.end (sm24);
    }
    w.end (sdta);

    chunkAt["pdta"] = built.bytes.size();
    const auto pdta = w.begin ("LIST");
    w.id ("pdta");

    // Flattens the zones of all owners in order, so the bag numbers match the running bagIndex in
    // the header records. The same order is walked twice, for bags and then for generators, and
    // the two must stay alike.
    auto writeBagsAndGens = [&w, &chunkAt] (const char* bagId, const char* modId, const char* genId, const std::vector<const std::vector<Zone>*>& owners)
    {
        chunkAt[bagId] = w.out.size();
        const auto bag = w.begin (bagId);
        uint16_t genIndex = 0;
        for (const auto* zones : owners)
            for (const auto& zone : *zones)
            {
                // A bag stores where its generators begin; they end where the next bag begins.
                // Zones of 2 and 1 generators give 0 and 2, then 3 in the terminal bag. The
                // modulator index stays 0 because no zone has modulators.
                w.u16 (genIndex), w.u16 (0);
                genIndex = (uint16_t) (genIndex + zone.size());
            }
        w.u16 (genIndex), w.u16 (0);
        w.end (bag);

        chunkAt[modId] = w.out.size();
        const auto mod = w.begin (modId);
        // A single terminal modulator record of 10 zero bytes.
        for (int i = 0; i < 10; ++i)
            w.u8 (0);
        w.end (mod);

        chunkAt[genId] = w.out.size();
        const auto gen = w.begin (genId);
        for (const auto* zones : owners)
            for (const auto& zone : *zones)
                for (const auto& g : zone)
                    w.u16 (g.op), w.u16 (g.amount);
        w.u32 (0);
        w.end (gen);
    };

    chunkAt["phdr"] = built.bytes.size();
    const auto phdr = w.begin ("phdr");
    // Counts the bags of the presets already written: presets with 1 and 2 zones store 0 and 1,
    // and the terminal record stores 3. Being 16 bits wide, it wraps past 65535 zones.
    uint16_t bagIndex = 0;
    for (const auto& preset : bank.presets)
    {
        w.name20 (preset.name);
        w.u16 (preset.program), w.u16 (preset.bank), w.u16 (bagIndex);
        w.u32 (0), w.u32 (0), w.u32 (0);
        bagIndex = (uint16_t) (bagIndex + preset.zones.size());
    }
    // Without this record the last preset's zones would have no end.
    w.name20 ("EOP");
    w.u16 (0), w.u16 (0), w.u16 (bagIndex);
    w.u32 (0), w.u32 (0), w.u32 (0);
    w.end (phdr);

    std::vector<const std::vector<Zone>*> presetZones;
    for (const auto& preset : bank.presets)
        presetZones.push_back (&preset.zones);
    writeBagsAndGens ("pbag", "pmod", "pgen", presetZones);

    chunkAt["inst"] = built.bytes.size();
    const auto inst = w.begin ("inst");
    // Instrument bags are numbered from 0 again, since they have a list of their own.
    bagIndex = 0;
    for (const auto& instrument : bank.instruments)
    {
        w.name20 (instrument.name);
        w.u16 (bagIndex);
        bagIndex = (uint16_t) (bagIndex + instrument.zones.size());
    }
    w.name20 ("EOI");
    w.u16 (bagIndex);
    w.end (inst);

    std::vector<const std::vector<Zone>*> instrumentZones;
    for (const auto& instrument : bank.instruments)
        instrumentZones.push_back (&instrument.zones);
    writeBagsAndGens ("ibag", "imod", "igen", instrumentZones);

    chunkAt["shdr"] = built.bytes.size();
    const auto shdr = w.begin ("shdr");
    for (size_t i = 0; i < bank.samples.size(); ++i)
    {
        const auto& sample = bank.samples[i];
        const uint32_t start = built.sampleStart[i];
        const uint32_t end = start + (uint32_t) sample.data.size();
        w.name20 (sample.name);
        w.u32 (start), w.u32 (end);
        // Loop points become absolute frames: 10..90 in a sample starting at 146 is written as 156
        // and 236. Without a loop both points equal the start, which leaves it empty.
        if (sample.loop)
            w.u32 (start + sample.loop->first), w.u32 (start + sample.loop->second);
        else
            w.u32 (start), w.u32 (start);
        w.u32 (sample.rate);
        w.u8 (sample.originalPitch), w.u8 ((uint8_t) sample.pitchCorrection);
        w.u16 (sample.link), w.u16 (sample.type);
    }
    w.name20 ("EOS");
    // Start, end, both loop points and rate: 20 bytes, which with the name and the 6 bytes below
    // make up the 46-byte record.
    for (int i = 0; i < 5; ++i)
        w.u32 (0);
    w.u8 (0), w.u8 (0), w.u16 (0), w.u16 (0);
    w.end (shdr);

    w.end (pdta);
    w.end (riff);
    return built;
}
} // namespace sf2_test
