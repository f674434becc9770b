/*
 * Splits a bank's bytes into chunks keyed by id, from which a test then decodes the records it
 * needs. parseBank comes first: it walks the RIFF and its lists and stops at the first tag or size
 * that doesn't fit, so check ok before trusting the chunks. zonesOf, sampleHeadersOf and pointsOf
 * then copy records out of those chunks. They stop at the last whole record, so an absent or short
 * chunk gives fewer results and no error.
 */
#pragma once

// A small reader of SoundFont 2 banks, written from the format and not from the
// project's importer or writer: the chunks of the three lists, the zones of the bag
// and generator records, the sample headers and the 16-bit points. Header-only.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace sf2_reading
{
// Neither reader checks bounds: the caller makes sure that the two or four bytes at `at` exist.
// Bytes 34 12 (hex) give 0x1234.
inline uint16_t le16At (const std::vector<uint8_t>& d, size_t at) { return uint16_t (d[at] | (d[at + 1] << 8)); }
inline uint32_t le32At (const std::vector<uint8_t>& d, size_t at) { return uint32_t (le16At (d, at)) | (uint32_t (le16At (d, at + 2)) << 16); }

//==============================================================================
// The bank as the format lays it out: every sub-chunk of the three lists by id.
struct ParsedBank
{
    bool ok = false;
    juce::String problem;
    uint32_t riffSize = 0;
    std::map<std::string, uint32_t> listSizes; // "INFO", "sdta", "pdta": the LIST size fields
    std::map<std::string, std::vector<uint8_t>> chunks;

    // An absent id gives one shared empty vector, so absent and empty chunks look alike here. The
    // reference to a found chunk lasts only as long as the bank.
    const std::vector<uint8_t>& chunk (const char* id) const
    {
        static const std::vector<uint8_t> none;
        const auto found = chunks.find (id);
        return found == chunks.end() ? none : found->second;
    }
};

inline ParsedBank parseBank (const std::vector<uint8_t>& d)
{
    ParsedBank bank;
    // Returns a copy of the bank with ok still false; the chunks gathered before the failure stay
    // in it.
    const auto fail = [&bank] (const char* why)
    { bank.problem = why; return bank; };

    if (d.size() < 12 || std::memcmp (d.data(), "RIFF", 4) != 0 || std::memcmp (d.data() + 8, "sfbk", 4) != 0)
        return fail ("no RIFF sfbk header");

    bank.riffSize = le32At (d, 4);
    // The size field leaves out its own eight-byte header: a file of 108 bytes must say 100.
    if ((size_t) bank.riffSize + 8 != d.size())
        return fail ("RIFF size does not match the file");

    for (size_t at = 12; at < d.size();)
    {
        if (at + 12 > d.size() || std::memcmp (d.data() + at, "LIST", 4) != 0)
            return fail ("a top-level chunk is not a LIST");
        const uint32_t size = le32At (d, at + 4);
        const std::string type (reinterpret_cast<const char*> (d.data() + at + 8), 4);
        bank.listSizes[type] = size;
        // A list's size counts its four-byte type too: a list at 12 with size 30 ends at 50, and
        // its sub-chunks start at 24.
        const size_t end = at + 8 + size;
        if (end > d.size())
            return fail ("a LIST runs past the end");

        for (size_t sub = at + 12; sub < end;)
        {
            if (sub + 8 > end)
                return fail ("a sub-chunk header runs past its list");
            const std::string id (reinterpret_cast<const char*> (d.data() + sub), 4);
            const uint32_t subSize = le32At (d, sub + 4);
            if (sub + 8 + subSize > end)
                return fail ("a sub-chunk runs past its list");
            // Ids are not kept apart by list, and a repeated id replaces the earlier data.
            bank.chunks[id].assign (d.begin() + (long) sub + 8, d.begin() + (long) (sub + 8 + subSize));
            // Chunks start on even offsets, and the pad byte is not in the size: 5 bytes of data
            // advance by 8 + 5 + 1 = 14.
            sub += 8 + subSize + (subSize & 1);
        }

        at = end + (size & 1);
    }

    bank.ok = true;
    return bank;
}

inline std::vector<uint8_t> readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    // A file that doesn't exist leaves the block empty, which parseBank then reports as a missing
    // header.
    file.loadFileAsData (block);
    const auto* p = static_cast<const uint8_t*> (block.getData());
    return std::vector<uint8_t> (p, p + block.getSize());
}

inline ParsedBank parseBank (const juce::File& file) { return parseBank (readBytes (file)); }

// One generator record, its amount read as the operator needs: 0xFFF6 as a signed value is -10,
// while 0x7F3C as a range is 60 to 127.
struct Gen
{
    uint16_t op = 0;
    uint16_t amount = 0;
    int16_t value() const { return (int16_t) amount; }
    int low() const { return amount & 0xff; }
    int high() const { return amount >> 8; }
    bool operator== (const Gen&) const = default;
};

struct Zone
{
    std::vector<Gen> gens;
    uint16_t modulatorIndex = 0;

    // The first match wins, null when there is none. The pointer goes stale once gens changes.
    const Gen* find (uint16_t op) const
    {
        for (const auto& g : gens)
            if (g.op == op)
                return &g;
        return nullptr;
    }
    std::vector<uint16_t> ops() const
    {
        std::vector<uint16_t> result;
        for (const auto& g : gens)
            result.push_back (g.op);
        return result;
    }
};

// The zones of every bag but the terminal one: each from its generator index to the next bag's.
inline std::vector<Zone> zonesOf (const std::vector<uint8_t>& bags, const std::vector<uint8_t>& gens)
{
    std::vector<Zone> zones;
    const size_t numBags = bags.size() / 4;
    // The last bag only marks where the zone before it ends. Adding to b, not subtracting from
    // numBags, keeps an empty chunk from wrapping round.
    for (size_t b = 0; b + 1 < numBags; ++b)
    {
        Zone zone;
        zone.modulatorIndex = le16At (bags, b * 4 + 2);
        // Bags with generator indices 0, 2 and 5 give zones of generators 0 to 1 and 2 to 4.
        // Indices past the generator chunk are dropped.
        for (size_t g = le16At (bags, b * 4); g < le16At (bags, (b + 1) * 4) && (g + 1) * 4 <= gens.size(); ++g)
            zone.gens.push_back ({ le16At (gens, g * 4), le16At (gens, g * 4 + 2) });
        zones.push_back (zone);
    }
    return zones;
}

struct SampleHeader
{
    std::string name;
    uint32_t start = 0, end = 0, startLoop = 0, endLoop = 0, rate = 0;
    int originalPitch = 0, correction = 0;
    uint16_t link = 0, type = 0;
};

inline std::vector<SampleHeader> sampleHeadersOf (const ParsedBank& bank)
{
    std::vector<SampleHeader> headers;
    const auto& d = bank.chunk ("shdr");
    // Takes every whole 46-byte record, so the terminal record comes back as the last header.
    for (size_t at = 0; at + 46 <= d.size(); at += 46)
    {
        SampleHeader h;
        // A name that fills all 20 bytes has no terminating zero, so the length is bounded.
        h.name.assign (reinterpret_cast<const char*> (d.data() + at), strnlen (reinterpret_cast<const char*> (d.data() + at), 20));
        h.start = le32At (d, at + 20);
        h.end = le32At (d, at + 24);
        h.startLoop = le32At (d, at + 28);
        h.endLoop = le32At (d, at + 32);
        h.rate = le32At (d, at + 36);
        h.originalPitch = d[at + 40];
        // The pitch correction is a signed byte: 0xFB is -5.
        h.correction = (int8_t) d[at + 41];
        h.link = le16At (d, at + 42);
        h.type = le16At (d, at + 44);
        headers.push_back (h);
    }
    return headers;
}

// Positions count 16-bit points, not bytes, as a header's start and end do; `to` is exclusive.
inline std::vector<int16_t> pointsOf (const ParsedBank& bank, uint32_t from, uint32_t to)
{
    const auto& d = bank.chunk ("smpl");
    std::vector<int16_t> v;
    for (uint32_t i = from; i < to && (size_t) i * 2 + 1 < d.size(); ++i)
        v.push_back ((int16_t) le16At (d, (size_t) i * 2));
    return v;
}
} // namespace sf2_reading
