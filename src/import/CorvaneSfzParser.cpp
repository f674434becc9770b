/*
 * Turns the bytes of an SFZ file into playable regions whose inherited opcodes are already
 * resolved. `decodeText` makes a string of the bytes; `parseText` runs a `DocumentParser` over
 * such a string, which takes the lexer's tokens and fills one opcode map per header level. A
 * region is complete only when the next header or the end of the text arrives, so it is emitted
 * then, from the global, group and region maps laid over each other. `parseOpcodeText` and
 * `parseIntOrNote` work apart from this, on loose opcode text and on single values.
 */
#include "import/CorvaneSfzParser.h"

#include "import/CorvaneSfzLexer.h"

#include "model/MetadataIntegerText.h"
#include "model/SampleMapFieldLimits.h"
#include "model/StrictUtf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace corvane::sfz_parse
{
namespace
{
using sfz_lexer::TextView;

// Whether a name is `wanted` (lower case) ignoring ASCII case, without making a string.
bool isName (TextView name, const char* wanted) noexcept
{
    size_t k = 0;

    for (; wanted[k] != 0; ++k)
        if (k >= name.size() || sfz_lexer::lower (name[k]) != (juce::juce_wchar) wanted[k])
            return false;

    // The whole name must be used up, or "keycenter" would pass for "key".
    return k == name.size();
}

bool isUnderstood (TextView name) noexcept
{
    for (const char* understood : understoodOpcodes)
        if (isName (name, understood))
            return true;

    return false;
}

// Every opcode of a piece of opcode text, later values of a name overwriting earlier ones.
class OpcodeCollector final : public sfz_lexer::TokenReceiver
{
public:
    OpcodeMap map;

    // Required by the interface; `readOpcodeText` reports no headers.
    bool header (const sfz_lexer::HeaderToken&) override { return true; }

    bool opcode (const sfz_lexer::OpcodeToken& token) override
    {
        map[sfz_lexer::lowerCaseName (token.name)] = sfz_lexer::toString (token.value);
        return true;
    }
};

class DocumentParser final : public sfz_lexer::TokenReceiver
{
public:
    explicit DocumentParser (std::size_t maxRegionsToKeep) : maxRegions (maxRegionsToKeep) {}

    Document run (const juce::String& text)
    {
        sfz_lexer::read (text, *this);

        // The last region has no header after it to close it, so it is emitted here.
        if (! stopped && currentHeader == "region")
            emitRegion();

        return std::move (document);
    }

    bool header (const sfz_lexer::HeaderToken& token) override
    {
        // Runs before the counter goes up, so a region's header index counts from zero over all
        // headers, unknown ones included: in "<global><group><region>" the region gets 2.
        beginHeader (sfz_lexer::lowerCaseName (token.name));
        ++headerCounter;
        return ! stopped;
    }

    // Only what is read later is kept, so a header with thousands of other opcodes
    // costs nothing per region.
    bool opcode (const sfz_lexer::OpcodeToken& token) override
    {
        // Opcodes before the first header or under a header without a map are dropped.
        if (currentMap == nullptr)
            return true;

        if (currentMap == &control ? isName (token.name, "default_path") : isUnderstood (token.name))
            (*currentMap)[sfz_lexer::lowerCaseName (token.name)] = sfz_lexer::toString (token.value);

        return true;
    }

private:
    std::size_t maxRegions;
    Document document;
    OpcodeMap control, global, group, region;
    OpcodeMap* currentMap = nullptr;
    juce::String currentHeader;
    int groupCounter = 0;
    int regionCounter = 0;
    int headerCounter = 0;
    int regionHeader = -1;
    bool stopped = false;

    OpcodeMap* mapOfHeader (const juce::String& header) noexcept
    {
        if (header == "control")
            return &control;
        if (header == "global")
            return &global;
        if (header == "group")
            return &group;
        if (header == "region")
            return &region;

        return nullptr;
    }

    void beginHeader (const juce::String& header)
    {
        if (currentHeader == "region")
        {
            // Must come before the maps change: a new group clears `group`, which the finished
            // region still inherits from.
            emitRegion();

            if (stopped)
                return;
        }

        currentHeader = header;
        currentMap = mapOfHeader (header);

        // Only group and region start empty at their header. Opcodes of a repeated global or
        // control header add to the earlier ones or overwrite them.
        if (header == "group")
        {
            group.clear();
            ++groupCounter;
        }
        else if (header == "region")
        {
            region.clear();
            regionHeader = headerCounter;
        }
    }

    static void overlay (OpcodeMap& effective, const OpcodeMap& level)
    {
        // A `key` replaces the whole range set further out. With lokey=36 and hikey=48 in the
        // group and key=60 in the region, only `key` remains. Erasing comes before copying, so a
        // `lokey` beside the `key` on the same level survives.
        if (level.count ("key") != 0)
            for (const char* name : { "lokey", "hikey", "pitch_keycenter" })
                effective.erase (name);

        for (const auto& [name, value] : level)
            effective[name] = value;
    }

    void emitRegion()
    {
        OpcodeMap effective;
        overlay (effective, global);
        overlay (effective, group);
        overlay (effective, region);

        // A region without a sample at any level takes no index and doesn't count towards the
        // limit.
        if (effective.count ("sample") == 0)
            return;

        // Tested only once another playable region turns up, so a text with exactly `maxRegions`
        // of them isn't marked as exceeding. With a limit of 2 the third one sets the flag and
        // ends the reading.
        if (document.regions.size() >= maxRegions)
        {
            document.regionLimitExceeded = true;
            stopped = true;
            return;
        }

        Region r;
        r.index = regionCounter++;
        r.groupCounter = groupCounter;
        r.headerIndex = regionHeader;

        // This is the path in force when the region ends; a later control header affects only the
        // regions after it.
        if (auto it = control.find ("default_path"); it != control.end())
            r.defaultPath = it->second;

        r.opcodes = std::move (effective);
        document.regions.push_back (std::move (r));
    }
};
} // namespace

juce::String decodeText (const void* data, std::size_t size)
{
    // The size is passed on as an int below and one byte is added for the terminator, hence the
    // upper bound.
    if (size == 0 || size > (std::size_t) std::numeric_limits<int>::max() - 1)
        return {};

    // juce::String::createStringFromData looks at the byte after the last one when it
    // decodes UTF-8, so the bytes get a terminator of their own.
    juce::HeapBlock<char> terminated (size + 1);
    std::memcpy (terminated.get(), data, size);
    terminated[size] = 0;

    // The decoder stops at the first NUL character, which would drop every region after
    // it without a word: a NUL counts as white space instead. In UTF-16 (byte-order mark
    // first) a NUL is a zero code unit; elsewhere it is a zero byte.
    auto* bytes = reinterpret_cast<unsigned char*> (terminated.get());
    const bool utf16LittleEndian = size >= 2 && bytes[0] == 0xff && bytes[1] == 0xfe;
    const bool utf16BigEndian = size >= 2 && bytes[0] == 0xfe && bytes[1] == 0xff;

    if (utf16LittleEndian || utf16BigEndian)
    {
        // Both bytes of a unit must be zero, since "A" alone already has one zero byte. The space
        // goes into the low byte, first in little endian and second in big endian, which makes the
        // unit 0x0020.
        for (std::size_t i = 2; i + 1 < size; i += 2)
            if (bytes[i] == 0 && bytes[i + 1] == 0)
                bytes[utf16LittleEndian ? i : i + 1] = ' ';
    }
    else
    {
        std::replace (bytes, bytes + size, (unsigned char) 0, (unsigned char) ' ');
    }

    // The byte-order mark stays in the data, as JUCE recognises UTF-16 by it.
    if (utf16LittleEndian || utf16BigEndian)
        return juce::String::createStringFromData (terminated.get(), (int) size);

    // UTF-8 when it is well-formed (after a byte-order mark), Windows-1252 otherwise.
    const bool byteOrderMark = size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf;
    return strict_utf8::decode (bytes + (byteOrderMark ? 3 : 0), size - (byteOrderMark ? 3 : 0));
}

Document parseText (const juce::String& text, std::size_t maxRegions)
{
    return DocumentParser (maxRegions).run (text);
}

OpcodeMap parseOpcodeText (const juce::String& text)
{
    OpcodeCollector collector;
    sfz_lexer::readOpcodeText (sfz_lexer::toText (text), collector);
    return std::move (collector.map);
}

std::optional<int> parseIntOrNote (const juce::String& text)
{
    const auto t = text.trim();

    if (t.isEmpty())
        return std::nullopt;

    // Numbers and note names outside the limits are moved to the nearest limit, not refused.
    const auto clampNote = [] (int64_t v)
    { return (int) std::clamp<int64_t> (v, sample_map_limits::note.minimum, sample_map_limits::note.maximum); };

    if (metadata_integer_text::hasOnlyDigitsAndMinus (t))
        return clampNote (metadata_integer_text::toInt (t));

    const auto upper = t.toUpperCase();

    if (upper.length() < 2)
        return std::nullopt;

    int pitchClass = 0;

    switch (upper[0])
    {
        case 'A':
            pitchClass = 9;
            break;
        case 'B':
            pitchClass = 11;
            break;
        case 'C':
            pitchClass = 0;
            break;
        case 'D':
            pitchClass = 2;
            break;
        case 'E':
            pitchClass = 4;
            break;
        case 'F':
            pitchClass = 5;
            break;
        case 'G':
            pitchClass = 7;
            break;
        default:
            return std::nullopt;
    }

    int octaveStart = 1;

    // After upper-casing, a flat sign and the note B are the same letter, so position decides:
    // "Bb3" is note B with a flat, while "b3" is plain B. The pitch class may leave 0 to 11 here,
    // which the sum below absorbs.
    if (upper[1] == '#')
    {
        pitchClass += 1;
        octaveStart = 2;
    }
    else if (upper[1] == 'B')
    {
        pitchClass -= 1;
        octaveStart = 2;
    }

    const auto octaveText = upper.substring (octaveStart);

    if (! metadata_integer_text::hasOnlyDigitsAndMinus (octaveText))
        return std::nullopt;

    const int64_t octave = metadata_integer_text::toInt (octaveText);
    // Octave -1 starts at note 0, so C4 gives 0 + 48 + 12 = 60, Cb4 gives -1 + 48 + 12 = 59 and
    // B#3 gives 12 + 36 + 12 = 60.
    return clampNote (pitchClass + 12 * octave + 12);
}
} // namespace corvane::sfz_parse
