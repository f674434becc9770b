/*
 * Turns the raw bytes of a bank file into a Bank of plain record lists, plus the place of the
 * sample data, which is located but not copied. parseBank drives it: the RIFF header is checked,
 * then the two lists are found, then their sub-chunks, and the fixed-size records are decoded
 * last. Each step relies on the bounds the step before it has proved, so the low-level readers do
 * no checks of their own. ZoneGenerators then holds one zone's settings, and the attenuation
 * functions at the end turn centibels into decibels.
 */
#include "import/CorvaneSf2Structure.h"

#include "model/StrictUtf8.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace corvane::sf2_import::detail
{
namespace
{
constexpr int nameLength = 20;
constexpr int64_t maxChunkSize = (int64_t) std::numeric_limits<int>::max(); // sizes of 2^31 or more end a walk

// The end of the bytes that chunk offsets (int) can describe.
int64_t addressableSize (Bytes bytes) noexcept
{
    // Chunk stores offsets as int, so the walks stop at this limit and their narrowing casts can't
    // overflow on a larger file.
    return std::min ((int64_t) bytes.size(), maxChunkSize);
}

uint16_t readU16 (Bytes bytes, size_t offset) noexcept
{
    // No bounds check: the caller must have shown that both bytes exist.
    return (uint16_t) (bytes[offset] | (bytes[offset + 1] << 8));
}

uint32_t readU32 (Bytes bytes, size_t offset) noexcept
{
    // Each byte is widened to unsigned before the shift; a top byte of 0x80 or more would
    // otherwise be shifted into the sign bit of an int.
    return (uint32_t) bytes[offset] | ((uint32_t) bytes[offset + 1] << 8) | ((uint32_t) bytes[offset + 2] << 16)
           | ((uint32_t) bytes[offset + 3] << 24);
}

bool idEquals (Bytes bytes, size_t offset, const char* id) noexcept
{
    return offset + 4 <= bytes.size() && std::memcmp (bytes.data() + offset, id, 4) == 0;
}

std::string readId (Bytes bytes, size_t offset)
{
    return std::string (reinterpret_cast<const char*> (bytes.data() + offset), 4);
}

// The number of whole records of `recordSize` in a chunk that lies inside `bytes`.
size_t recordCount (Bytes bytes, const Chunk& chunk, int recordSize) noexcept
{
    // The sum is made in 64 bits, since offset plus size can exceed an int.
    if (chunk.offset < 0 || chunk.size <= 0 || (int64_t) chunk.offset + chunk.size > (int64_t) bytes.size())
        return 0;

    // A partial record at the end is dropped: 80 bytes of 38-byte records give 2, and the last 4
    // bytes are ignored.
    return (size_t) (chunk.size / recordSize);
}

} // namespace

int16_t generator::defaultAmount (int op) noexcept
{
    switch (op)
    {
        case 8:
            return 13500; // initialFilterFc
        case 21:
        case 23:
        case 25:
        case 26:
        case 27:
        case 28:
        case 30: // LFO delays, modulation envelope
        case 33:
        case 34:
        case 35:
        case 36:
        case 38: // volume envelope
            // In timecents, where -12000 is 2^-10 seconds, about 1 ms.
            return -12000;
        case keyRange:
        case velRange:
            // The low byte is the lower bound and the high byte the upper one.
            return 0x7f00; // 0..127
        case keynum:
        case velocity:
        case overridingRootKey:
            return -1; // not set
        case scaleTuning:
            return 100;
        default:
            return 0;
    }
}

void ZoneGenerators::apply (const Generator& g) noexcept
{
    // Operators come straight from the file, so this also keeps the array index in range.
    if (g.op >= generator::count)
        return;

    amounts[g.op] = g.unsignedAmount;
    present.set (g.op);
}

int16_t ZoneGenerators::signedAmount (int op) const noexcept
{
    if (op < 0 || op >= generator::count)
        return 0;

    // The stored bits are reinterpreted as signed: 0xfff6 reads as -10. unsignedAmount goes
    // through here too and casts back without loss.
    return present.test ((size_t) op) ? (int16_t) amounts[(size_t) op] : generator::defaultAmount (op);
}

std::optional<int> ZoneGenerators::instrumentIndex() const
{
    // Presence has to be tested first, because the default amount 0 would look like a valid index
    // 0.
    return has (generator::instrument) ? std::optional<int> (unsignedAmount (generator::instrument)) : std::nullopt;
}

std::optional<int> ZoneGenerators::sampleIndex() const
{
    return has (generator::sampleID) ? std::optional<int> (unsignedAmount (generator::sampleID)) : std::nullopt;
}

ZoneGenerators ZoneGenerators::overlay (const ZoneGenerators* global, const ZoneGenerators& local)
{
    if (global == nullptr)
        return local;

    ZoneGenerators result = local;

    for (size_t op = 0; op < (size_t) generator::count; ++op)
    {
        // Presence decides, not the value, so a local amount of 0 still overrides the global one.
        // With global pan 100 and attenuation 50, and local pan 0, the result has pan 0 and
        // attenuation 50.
        if (! local.present.test (op) && global->present.test (op))
        {
            result.amounts[op] = global->amounts[op];
            result.present.set (op);
        }
    }

    return result;
}

juce::String readFixedString (Bytes bytes, size_t offset)
{
    // Written as a subtraction so that a huge offset can't wrap round and pass the test.
    if (offset > bytes.size() || bytes.size() - offset < (size_t) nameLength)
        return {};

    // A NUL-terminated copy, so that no decoding step can read past the field.
    char field[nameLength + 1] {};
    std::memcpy (field, bytes.data() + offset, (size_t) nameLength);
    const auto length = (int) std::strlen (field);

    juce::String name;

    if (strict_utf8::isValid (field, (size_t) length))
    {
        name = juce::String::fromUTF8 (field, length);
    }
    else
    {
        // Older banks store names in a single-byte code page; Latin-1 keeps every byte.
        juce::juce_wchar characters[nameLength + 1] {};
        // Going through unsigned char keeps bytes from 0x80 up positive where char is signed. The
        // zero-filled array supplies the terminator, even for a full 20-byte name.
        for (int i = 0; i < length; ++i)
            characters[i] = (juce::juce_wchar) (unsigned char) field[i];
        name = juce::String (juce::CharPointer_UTF32 (characters));
    }

    return name.trim();
}

std::optional<Chunk> findListChunk (Bytes bytes, const char* listType)
{
    const int64_t end = addressableSize (bytes);
    int64_t offset = 12;

    // Twelve bytes cover the id, the size and a list type, so the reads below stay inside.
    while (offset + 12 <= end)
    {
        const int64_t size = readU32 (bytes, (size_t) offset + 4);

        if (size >= maxChunkSize || offset + 8 + size > end)
            return std::nullopt;

        // A list at offset 12 with size 100 gives offset 24 and size 96, as the type counts
        // towards the chunk's size.
        if (idEquals (bytes, (size_t) offset, "LIST") && size >= 4 && idEquals (bytes, (size_t) offset + 8, listType))
            return Chunk { (int) (offset + 12), (int) (size - 4) };

        // Chunks start on even offsets: size 5 advances by 14. Even size 0 advances by 8, so the
        // walk always ends.
        offset += 8 + size + (size & 1);
    }

    return std::nullopt;
}

std::map<std::string, Chunk> findSubChunks (Bytes bytes, const Chunk& list)
{
    std::map<std::string, Chunk> chunks;

    if (list.offset < 0 || list.size < 0 || (int64_t) list.offset + list.size > addressableSize (bytes))
        return chunks;

    const int64_t end = (int64_t) list.offset + list.size;
    int64_t offset = list.offset;

    while (offset + 8 <= end)
    {
        const int64_t size = readU32 (bytes, (size_t) offset + 4);

        // Unlike findListChunk, a bad size here keeps the sub-chunks found so far; parseBank
        // notices if a required one is missing.
        if (size >= maxChunkSize || offset + 8 + size > end)
            break;

        chunks[readId (bytes, (size_t) offset)] = Chunk { (int) (offset + 8), (int) size };
        offset += 8 + size + (size & 1);
    }

    return chunks;
}

namespace
{
// Every whole record of the chunk, each read by readRecord (record, byte offset).
template <typename Record, typename ReadRecord>
std::vector<Record> parseRecords (Bytes bytes, const Chunk& chunk, int recordSize, ReadRecord readRecord)
{
    std::vector<Record> records (recordCount (bytes, chunk, recordSize));

    // recordCount has proved that each record lies inside the bytes, so readRecord may read any
    // field below recordSize unchecked.
    for (size_t i = 0; i < records.size(); ++i)
        readRecord (records[i], (size_t) chunk.offset + i * (size_t) recordSize);

    return records;
}
} // namespace

std::vector<PresetHeader> parsePresetHeaders (Bytes bytes, const Chunk& chunk)
{
    return parseRecords<PresetHeader> (bytes, chunk, presetHeaderSize, [bytes] (PresetHeader& record, size_t at)
                                       {
        record.name = readFixedString (bytes, at);
        // The four bytes between the name and this index are not kept.
        record.bagIndex = readU16 (bytes, at + 24); });
}

std::vector<InstrumentHeader> parseInstrumentHeaders (Bytes bytes, const Chunk& chunk)
{
    return parseRecords<InstrumentHeader> (bytes, chunk, instrumentHeaderSize, [bytes] (InstrumentHeader& record, size_t at)
                                           {
        record.name = readFixedString (bytes, at);
        record.bagIndex = readU16 (bytes, at + 20); });
}

std::vector<Bag> parseBags (Bytes bytes, const Chunk& chunk)
{
    return parseRecords<Bag> (bytes, chunk, bagSize, [bytes] (Bag& record, size_t at)
                              {
        record.generatorIndex = readU16 (bytes, at);
        record.modulatorIndex = readU16 (bytes, at + 2); });
}

std::vector<Generator> parseGenerators (Bytes bytes, const Chunk& chunk)
{
    return parseRecords<Generator> (bytes, chunk, generatorSize, [bytes] (Generator& record, size_t at)
                                    {
        record.op = readU16 (bytes, at);
        record.unsignedAmount = readU16 (bytes, at + 2);
        record.signedAmount = (int16_t) record.unsignedAmount; });
}

std::vector<SampleHeader> parseSampleHeaders (Bytes bytes, const Chunk& chunk)
{
    return parseRecords<SampleHeader> (bytes, chunk, sampleHeaderSize, [bytes] (SampleHeader& record, size_t at)
                                       {
        record.name = readFixedString (bytes, at);
        record.start = readU32 (bytes, at + 20);
        record.end = readU32 (bytes, at + 24);
        record.loopStart = readU32 (bytes, at + 28);
        record.loopEnd = readU32 (bytes, at + 32);
        record.sampleRate = readU32 (bytes, at + 36);
        record.originalPitch = bytes[at + 40];
        record.pitchCorrection = (int8_t) bytes[at + 41];
        record.sampleLink = readU16 (bytes, at + 42);
        record.sampleType = readU16 (bytes, at + 44); });
}

bool parseBank (Bytes bytes, Bank& bank, juce::String& error)
{
    error.clear();
    // Cleared first, so every failure leaves an empty bank and nothing from an earlier call.
    bank = {};

    if (bytes.size() < 16 || ! idEquals (bytes, 0, "RIFF") || ! idEquals (bytes, 8, "sfbk"))
    {
        error = "The selected file is not a valid SF2 file.";
        return false;
    }

    const auto pdta = findListChunk (bytes, "pdta");
    const auto sdta = findListChunk (bytes, "sdta");

    if (! pdta || ! sdta)
    {
        error = "The SF2 file is missing required chunks.";
        return false;
    }

    const auto hydra = findSubChunks (bytes, *pdta);
    const auto samples = findSubChunks (bytes, *sdta);

    // The calls to at() below would throw on a missing id, so this check must come before them.
    for (const auto* id : { "phdr", "pbag", "pgen", "inst", "ibag", "igen", "shdr" })
    {
        if (hydra.count (id) == 0)
        {
            error = "The SF2 file is incomplete.";
            return false;
        }
    }

    if (samples.count ("smpl") == 0)
    {
        error = "The SF2 file is incomplete.";
        return false;
    }

    // Bag and generator indices are stored as read, not compared with the list lengths here; code
    // that follows them must bound them.
    bank.presets = parsePresetHeaders (bytes, hydra.at ("phdr"));
    bank.presetBags = parseBags (bytes, hydra.at ("pbag"));
    bank.presetGenerators = parseGenerators (bytes, hydra.at ("pgen"));
    bank.instruments = parseInstrumentHeaders (bytes, hydra.at ("inst"));
    bank.instrumentBags = parseBags (bytes, hydra.at ("ibag"));
    bank.instrumentGenerators = parseGenerators (bytes, hydra.at ("igen"));
    bank.samples = parseSampleHeaders (bytes, hydra.at ("shdr"));
    bank.sampleData = samples.at ("smpl");
    bank.hasSampleLowBytes = samples.count ("sm24") != 0;

    // The last record of each list is a terminator, so two records are the least that hold one
    // real entry.
    if (bank.presets.size() < 2 || bank.instruments.size() < 2 || bank.samples.size() < 2)
    {
        error = "The SF2 file doesn't contain playable content.";
        bank = {};
        return false;
    }

    return true;
}

double fluidSynthGainOfAttenuation (int centibels) noexcept
{
    // -100 centibels give 4 dB.
    return centibels < 0 ? -fluidSynthAttenuationFactor * centibels / 10.0 : 0.0;
}

double fluidSynthAttenuationDb (int centibels) noexcept
{
    // The cap is reached at 3600 centibels.
    return centibels > 0 ? std::min (fluidSynthAttenuationFactor * centibels / 10.0, 144.0) : 0.0;
}

// The sign flips: positive attenuation gives a negative volume. 38 centibels are 1.52 dB and give
// -2; -100 give +4.
int volumeOfAttenuation (int centibels) noexcept
{
    if (centibels < 0)
        return (int) std::round (fluidSynthGainOfAttenuation (centibels));

    return -(int) std::round (fluidSynthAttenuationDb (centibels));
}
} // namespace corvane::sf2_import::detail
