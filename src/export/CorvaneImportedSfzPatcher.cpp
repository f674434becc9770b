/*
 * Builds an SFZ file for rendered regions, keeping as much as it can of the text of the SFZ files
 * they were imported from. Each source is read and split once into a template of prefix, group,
 * region and other section texts; the regions are then sorted into output groups, and their source
 * texts are patched with the current keys, velocities, tuning and loop before being joined.
 * Regions without a source get plain text. Editing works on positions found by the lexer, so
 * several edits from one lexing run from the end of the text to its start. The whole text is made
 * in memory before a file is written.
 */
#include "export/CorvaneImportedSfzPatcher.h"

#include "export/CorvaneSfzTextRules.h"
#include "import/CorvaneSfzLexer.h"
#include "model/AtomicFileReplacement.h"
#include "model/files/RegularFile.h"

#include <algorithm>
#include <map>
#include <string>

namespace CorvaneImportedSfzPatcher
{
namespace sfz_parse = corvane::sfz_parse;
namespace sfz_text = corvane::sfz_text;
using namespace corvane::sfz_lexer;

namespace
{
// Strips only spaces, tabs and line breaks, and only at the end, so a section's own indentation
// and leading comments stay. Callers add the line breaks between sections themselves.
juce::String trimEndBlanks (const juce::String& s)
{
    int end = s.length();

    while (end > 0)
    {
        const auto c = s[end - 1];

        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            break;

        --end;
    }

    return s.substring (0, end);
}
} // namespace

// A negative start gives 0 before the cast to size_t, which would turn it into a huge position.
int findSfzOpcodeValueEnd (const juce::String& textIn, int start)
{
    if (start < 0)
        return 0;

    return (int) findValueEnd (toText (textIn), (size_t) start);
}

namespace
{
// Sets one opcode's value; positions after it move.
void replaceValueAt (Text& text, const Opcode& op, const Text& replacement)
{
    auto written = replacement;
    const bool wasQuoted = op.valueEnd > op.valueStart && text[op.valueStart] == '"';
    const bool isQuoted = ! replacement.empty() && replacement.front() == '"';

    // What follows a quoted value ("a"lokey=1, or a stray word) is read apart from it
    // only while the value stays quoted.
    if (wasQuoted && ! isQuoted)
    {
        // Without a quote mark inside, the new value is simply wrapped: in sample="a"lokey=1, the
        // value b becomes "b" and lokey stays a separate opcode. With a quote mark inside,
        // wrapping would end the value early, so a blank sets it apart from what follows.
        if (replacement.find ('"') == npos)
            written = Text (1, '"') + replacement + Text (1, '"');
        else if (op.valueEnd < text.size() && ! isSpace (text[op.valueEnd]))
            written.push_back (' ');
    }

    text.replace (op.valueStart, op.valueEnd - op.valueStart, written);
}

// Removes one opcode with the blanks before it (or after it, when it starts its line),
// and a line it leaves blank with that line's break; positions after it move.
void removeOpcodeAt (Text& text, const Opcode& op)
{
    // Taking the blanks on one side only leaves the neighbours apart: "<region> key=60 lokey=1"
    // without key becomes "<region> lokey=1".
    auto begin = op.nameStart;
    auto end = op.valueEnd;

    while (begin > 0 && (text[begin - 1] == ' ' || text[begin - 1] == '\t'))
        --begin;

    auto lineStart = begin;

    while (lineStart > 0 && ! isLineBreak (text[lineStart - 1]))
        --lineStart;

    auto lineEnd = end;

    while (lineEnd < text.size() && ! isLineBreak (text[lineEnd]))
        ++lineEnd;

    // True when only indentation stood before the opcode. There is then no earlier text to part
    // from, so the blanks after the opcode go instead.
    const bool firstOnLine = begin == lineStart;

    if (firstOnLine)
        while (end < lineEnd && (text[end] == ' ' || text[end] == '\t'))
            ++end;

    // The line is now blank, so the break before it goes and the one after it stays:
    // "a=1\r\nkey=60\r\nb=2" becomes "a=1\r\nb=2". The first line of the text has no break before
    // it and is left empty.
    if (firstOnLine && end == lineEnd && lineStart > 0)
    {
        auto breakStart = lineStart;

        if (text[breakStart - 1] == '\n')
            --breakStart;

        // A CRLF pair has to go as a whole, or a lone CR would be left at the end of the line
        // above.
        if (breakStart > 0 && text[breakStart - 1] == '\r' && text[breakStart] == '\n')
            --breakStart;

        text.erase (breakStart, end - breakStart);
    }
    else
    {
        text.erase (begin, end - begin);
    }
}
} // namespace

// Changes every occurrence of the opcode, whichever header it stands under, and leaves textIn
// untouched when there is none. The value is written as given, so the caller adds any quotes it
// needs.
bool replaceSfzOpcodeValue (juce::String& textIn, const juce::String& opcode, const juce::String& value)
{
    auto text = toText (textIn);
    const auto lexed = lexText (text);
    const auto wanted = toText (opcode.toLowerCase());
    const auto replacement = toText (value);
    bool found = false;

    // Back to front: an edit moves only the positions after it, so those of the opcodes still to
    // come stay valid without lexing again.
    for (auto it = lexed.opcodes.rbegin(); it != lexed.opcodes.rend(); ++it)
    {
        if (it->name != wanted)
            continue;

        replaceValueAt (text, *it, replacement);
        found = true;
    }

    if (found)
        textIn = toString (text);

    return found;
}

namespace
{
using OpcodeValue = std::pair<Text, Text>;

// Adds the opcodes, in order, at the end of the first region header's line. Without a
// region header nothing happens.
void insertOpcodes (Text& text, const std::vector<OpcodeValue>& opcodes)
{
    if (opcodes.empty())
        return;

    const auto lexed = lexText (text);
    const auto region = std::find_if (lexed.headers.begin(), lexed.headers.end(), [] (const Header& h)
                                      { return h.name == "region"; });

    if (region == lexed.headers.end())
        return;

    // Clamped to the text's end, so that a header closing at the very end can't put the start of
    // the search beyond it.
    const auto afterHeader = std::min (region->closePosition + 1, text.size());
    auto lineEnd = afterHeader;

    while (lineEnd < text.size() && ! isLineBreak (text[lineEnd]))
        ++lineEnd;

    // The end of the header line: after its last opcode or word, before a comment that
    // ends the line, its trailing blanks and its CR; and before a header that follows
    // on the line, whose opcodes are its own.
    auto limit = lineEnd;

    // In "<region> a=1 <region> b=2" the limit becomes the second header, so the new opcodes go
    // after a=1 and belong to the first region.
    for (const auto& h : lexed.headers)
        if (h.position > region->position && h.position < limit)
            limit = h.position;

    auto lineContentEnd = afterHeader;

    // The ends come from the lexer, so a value with blanks in it counts to its real end.
    for (const auto& op : lexed.opcodes)
        if (op.nameStart > region->position && op.nameStart < limit)
            lineContentEnd = std::max (lineContentEnd, op.valueEnd);

    {
        // Words that aren't opcodes count too, outside comments.
        size_t k = afterHeader;

        while (k < limit)
        {
            // The scan stops at a comment, as opcodes added after "//" would become part of it.
            if (text[k] == '/' && k + 1 < limit && (text[k + 1] == '/' || text[k + 1] == '*'))
                break;

            if (! isSpace (text[k]))
                lineContentEnd = std::max (lineContentEnd, k + 1);

            ++k;
        }
    }

    Text pairs;

    for (const auto& [name, value] : opcodes)
    {
        if (! pairs.empty())
            pairs.push_back (' ');

        pairs += name;
        pairs.push_back ('=');
        pairs += value;
    }

    // Whether the parser reads each value as its opcode's (the last one written wins).
    const auto allReadBack = [&opcodes] (const Text& candidateText)
    {
        // Lexes the attempt afresh and compares the raw value text, quotes included. This is how a
        // place that looks fine but merges the new opcode into a neighbour's value is found out.
        const auto lexedCandidate = lexText (candidateText);

        return std::all_of (opcodes.begin(), opcodes.end(), [&] (const OpcodeValue& o)
                            {
            for (auto it = lexedCandidate.opcodes.rbegin(); it != lexedCandidate.opcodes.rend(); ++it)
                if (it->name == o.first)
                    return candidateText.compare (it->valueStart, it->valueEnd - it->valueStart, o.second) == 0;

            return false; });
    };

    // The end of the header line first; where a stray word, an empty value or an open
    // quote there would swallow the new opcode, right after the header, or on a line
    // of its own.
    struct Candidate
    {
        size_t point;
        Char before, after; // around the opcodes; 0 for nothing
    };

    // In "<region>sample=a.wav" the text follows the header directly, so opcodes put between them
    // need a blank on both sides; otherwise the last new value would run into "sample".
    const bool headerTouchesText = afterHeader < text.size() && ! isSpace (text[afterHeader]);
    const Candidate candidates[] = {
        { lineContentEnd, ' ', 0 },
        { afterHeader, ' ', headerTouchesText ? Char (' ') : Char (0) },
        { lineEnd, '\n', 0 },
        { afterHeader, '\n', '\n' },
    };

    for (const auto& candidate : candidates)
    {
        // Each attempt starts from the unchanged text, so one that fails leaves nothing behind.
        auto attempt = text;
        Text insertion (1, candidate.before);
        insertion += pairs;

        if (candidate.after != 0)
            insertion.push_back (candidate.after);

        attempt.insert (candidate.point, insertion);

        if (allReadBack (attempt))
        {
            text = std::move (attempt);
            return;
        }
    }

    // One at a time, each where it reads back.
    if (opcodes.size() > 1)
    {
        // Each call lexes the text again and so sees the opcodes added before it. The size check
        // above ends the recursion, as a call with a single opcode never comes here.
        for (const auto& o : opcodes)
            insertOpcodes (text, { o });

        return;
    }

    text.insert (lineContentEnd, Text (1, ' ') + pairs);
}
} // namespace

void insertSfzRegionOpcode (juce::String& textIn, const juce::String& opcode, const juce::String& value)
{
    auto text = toText (textIn);
    const auto before = text.size();
    insertOpcodes (text, { { toText (opcode.toLowerCase()), toText (value) } });

    // An insertion adds at least the "=", so an equal size means there was no region header and
    // textIn can stay as it is.
    if (text.size() != before)
        textIn = toString (text);
}

// Removes every occurrence under all headers, walking backwards as replaceSfzOpcodeValue does.
// Returns whether there was one.
bool removeSfzOpcode (juce::String& textIn, const juce::String& opcode)
{
    auto text = toText (textIn);
    const auto lexed = lexText (text);
    const auto wanted = toText (opcode.toLowerCase());
    bool found = false;

    for (auto it = lexed.opcodes.rbegin(); it != lexed.opcodes.rend(); ++it)
    {
        if (it->name != wanted)
            continue;

        removeOpcodeAt (text, *it);
        found = true;
    }

    if (found)
        textIn = toString (text);

    return found;
}

// The text up to the first group or region, without its trailing blanks; a document that has
// neither is returned whole.
juce::String getDocumentPrefixBeforeGroups (const juce::String& textIn)
{
    const auto text = toText (textIn);
    const auto lexed = lexText (text);

    for (const auto& h : lexed.headers)
        if (h.name == "group" || h.name == "region")
            return trimEndBlanks (toString (text, 0, h.position));

    return trimEndBlanks (textIn);
}

namespace
{
bool isDirectiveLine (const juce::String& line)
{
    const auto t = line.trimStart();
    return t.startsWithIgnoreCase ("#define") || t.startsWithIgnoreCase ("#include");
}

// The start of the line holding `position`.
size_t lineStartOf (const Text& text, size_t position)
{
    while (position > 0 && ! isLineBreak (text[position - 1]))
        --position;

    return position;
}

// Returns the first <global> section that starts before prefixEnd, with the comments directly
// above it, or an empty string when there is none.
juce::String globalSectionOf (const Text& text, const Lexed& lexed, size_t prefixEnd)
{
    for (size_t h = 0; h < lexed.headers.size(); ++h)
    {
        const auto& header = lexed.headers[h];

        if (header.position >= prefixEnd)
            break;

        if (header.name != "global")
            continue;

        auto start = lineStartOf (text, header.position);

        // Comment and blank lines directly above belong to the section.
        while (start > 0)
        {
            // Points at the break that ends the line above; for CRLF the next step moves it back
            // to the CR, so that neither character is taken as part of that line.
            auto previousEnd = start - 1;

            if (previousEnd > 0 && text[previousEnd] == '\n' && text[previousEnd - 1] == '\r')
                --previousEnd;

            const auto previousStart = lineStartOf (text, previousEnd);
            const auto line = toString (text, previousStart, previousEnd).trim();

            if (line.isNotEmpty() && ! line.startsWith ("//"))
                break;

            start = previousStart;
        }

        // The section ends at the next header of whatever kind, but never reaches past the prefix.
        // The blank lines collected above it are dropped again by trimStart.
        const auto end = h + 1 < lexed.headers.size() ? std::min (lexed.headers[h + 1].position, prefixEnd) : prefixEnd;
        return trimEndBlanks (toString (text, start, end)).trimStart();
    }

    return {};
}
} // namespace

// Splits a source text into the pieces buildStructuredSfz puts together again. The lexer's headers
// give the positions and the parser gives the regions, tied together by header index. Only the
// result ok means that all pieces are filled in: the other two return before the sections that
// pass through are collected. The path is left to the caller.
TemplateParse parseSourceTemplate (const juce::String& source, SourceSfzTemplate& result)
{
    const auto text = toText (source);
    const auto lexed = lexText (text);
    const auto& headers = lexed.headers;
    // A header's text runs to the next header or the end of the file, so it takes in the comments
    // standing between the two.
    const auto spanEnd = [&] (size_t h)
    { return h + 1 < headers.size() ? headers[h + 1].position : text.size(); };

    size_t prefixEnd = text.size();

    for (const auto& h : headers)
        if (h.name == "group" || h.name == "region")
        {
            prefixEnd = h.position;
            break;
        }

    result.text = source;
    result.prefix = trimEndBlanks (toString (text, 0, prefixEnd));
    result.globalSection = globalSectionOf (text, lexed, prefixEnd);
    // The lists are emptied so that a result used before doesn't keep pieces of another source.
    result.directiveLines.clear();
    result.prefixSections.clear();
    result.regions.clear();
    result.passThrough.clear();

    // #define and #include lines of the prefix that no kept section holds already: those
    // before the first header and those of <control> sections.
    for (size_t lineStart = 0; lineStart < prefixEnd;)
    {
        auto lineEnd = lineStart;

        while (lineEnd < prefixEnd && ! isLineBreak (text[lineEnd]))
            ++lineEnd;

        const auto line = toString (text, lineStart, lineEnd);

        if (isDirectiveLine (line))
        {
            juce::String governing;

            // Headers come in text order, so the last one that starts before the line is the one
            // whose section holds it. An empty name means the line stands above all headers.
            for (const auto& h : headers)
                if (h.position < lineStart)
                    governing = h.name;

            if (governing.isEmpty() || governing == "control")
                result.directiveLines.add (line.trim());
        }

        // Steps over one break character. After a CR the LF that follows gives an empty line,
        // which is no directive.
        lineStart = lineEnd + 1;
    }

    // The parser reads the same tokens, so each of its regions names its own header.
    const auto plain = sfz_parse::parseText (source);

    if (plain.regions.empty())
        return TemplateParse::noPlayableRegions;

    // A source over the parser's region limit is refused as a whole, so that no output is built
    // from part of its regions.
    if (plain.regionLimitExceeded)
        return TemplateParse::structureMismatch;

    for (const auto& a : plain.regions)
    {
        const auto h = (size_t) a.headerIndex;

        // Checked before any position is used: an index that is out of range or names another kind
        // of header would cut the wrong text out as the region's.
        if (a.headerIndex < 0 || h >= headers.size() || headers[h].name != "region")
            return TemplateParse::structureMismatch;

        SourceRegionTemplate region;
        region.regionIndex = a.index;
        region.groupIndex = a.groupCounter;
        region.headerIndex = (int) h;
        region.regionText = toString (text, headers[h].position, spanEnd (h));
        region.opcodes = a.opcodes;

        // Looks upwards for the nearest group. For a region at header 0 the loop starts at -1 and
        // doesn't run.
        for (auto g = (int) h - 1; g >= 0; --g)
            if (headers[(size_t) g].name == "group")
            {
                region.groupHeaderIndex = g;
                region.groupText = toString (text, headers[(size_t) g].position, spanEnd ((size_t) g));
                break;
            }

        // A region above all groups still needs a group to stand under in the output, so it gets a
        // bare one.
        if (region.groupHeaderIndex < 0)
            region.groupText = "<group>\n";

        result.regions.push_back (std::move (region));
    }

    // Headers this system doesn't write itself keep their text and their place before
    // the next group or region.
    for (size_t h = 0; h < headers.size(); ++h)
    {
        const auto& name = headers[h].name;

        if (name == "group" || name == "region")
            continue;

        // Prefix sections are written at the top of the output, not at an anchor. <control> and
        // <global> are left out here because directiveLines and globalSection cover them.
        if (headers[h].position < prefixEnd)
        {
            if (name != "control" && name != "global")
                result.prefixSections.add (trimEndBlanks (toString (text, headers[h].position, std::min (spanEnd (h), prefixEnd))));

            continue;
        }

        SourcePassThrough section;
        section.text = trimEndBlanks (toString (text, headers[h].position, spanEnd (h)));
        section.header = name;

        // The anchor is the header index of the next group or region; emitSectionsBefore compares
        // it with the header it is about to write. A section after the last region finds no anchor
        // and is written at the end.
        for (auto next = h + 1; next < headers.size(); ++next)
            if (headers[next].name == "group" || headers[next].name == "region")
            {
                section.anchorHeaderIndex = (int) next;
                break;
            }

        result.passThrough.push_back (std::move (section));
    }

    return TemplateParse::ok;
}

namespace
{
// One <group> of the output. The layer id, source file and group index together tell groups apart;
// the -1 defaults stand for regions without a source, which therefore share one group per layer.
struct OutputGroup
{
    int layerId = 0;
    juce::String layerName;
    juce::String sourceSfzFile;
    int groupIndex = -1;
    int templateIndex = -1;
    int groupHeaderIndex = -1;
    juce::String groupText;
    // Indices into the caller's region array, in its order, which is also the order they are
    // written in.
    std::vector<int> regionIndices;
};

// Templates are only appended, so an index into them stays valid for the whole build, whereas a
// reference may not survive the next append.
struct TemplateCache
{
    std::vector<SourceSfzTemplate> templates;
};

// Returns the template's index, reading and parsing the file on first use, or -1 with errorText
// set. The path text itself is the key, so two spellings of one file are read twice. A relative
// path is taken from the current working directory.
int findSourceTemplate (TemplateCache& cache, const juce::String& path, juce::String& errorText)
{
    for (size_t i = 0; i < cache.templates.size(); ++i)
        if (cache.templates[i].path == path)
            return (int) i;

    const juce::File file (juce::File::isAbsolutePath (path) ? path : juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName());

    if (! file.existsAsFile())
    {
        errorText = "A source SFZ file is missing: " + file.getFileName();
        return -1;
    }

    const auto unreadable = [&]
    {
        errorText = "Couldn't read playable regions from source SFZ: " + file.getFileName();
        return -1;
    };

    // Bounded as the import reads it: a huge or growing file is refused, not loaded.
    juce::MemoryBlock bytes;

    // An empty file is refused with the same message as one that can't be read or is over the size
    // limit.
    if (corvane::readRegularFile (file, sfz_parse::maxFileBytes, bytes) != corvane::BoundedReadOutcome::ok || bytes.getSize() == 0)
        return unreadable();

    SourceSfzTemplate source;

    if (parseSourceTemplate (sfz_parse::decodeText (bytes.getData(), bytes.getSize()), source) != TemplateParse::ok)
        return unreadable();

    // The path as the region gives it, not the resolved one, since the lookup at the top compares
    // with that.
    source.path = path;
    cache.templates.push_back (std::move (source));
    return (int) cache.templates.size() - 1;
}

juce::String relativeSamplePath (const juce::File& file, const juce::File& baseFolder)
{
    return file.getRelativePathFrom (baseFolder).replaceCharacter ('\\', '/');
}

// Whether the import reads the region's opcodes in effect as a loop.
bool sourceLoops (const sfz_parse::OpcodeMap& opcodes)
{
    const auto find = [&] (const char* name) -> juce::String
    {
        const auto it = opcodes.find (name);
        return it == opcodes.end() ? juce::String() : it->second;
    };

    const auto mode = find ("loop_mode").toLowerCase();

    // An explicit mode against looping wins over loop points that are also there.
    if (mode == "no_loop" || mode == "one_shot")
        return false;

    // Both points must be given. Equal ones count as a loop, so 0 and 0 do, while 500 and 499
    // don't.
    const bool points = opcodes.count ("loop_start") != 0 && opcodes.count ("loop_end") != 0
                        && find ("loop_end").getLargeIntValue() >= find ("loop_start").getLargeIntValue();
    // The prefix takes in loop_continuous and loop_sustain alike.
    return mode.startsWith ("loop") || points;
}

// Frame positions of the source mean nothing in a rendered file.
void dropSourceFrames (juce::String& text)
{
    removeSfzOpcode (text, "offset");
    removeSfzOpcode (text, "end");
}

// One row of the patch: the opcode, its value, and whether it is added when the
// region text lacks it.
struct PatchRow
{
    const char* opcode;
    juce::String value;
    // When false, the value still replaces an occurrence in the text but isn't added: a pan row of
    // 0 turns pan=20 into pan=0 and leaves a text without pan as it is.
    bool insertWhenMissing;
};

// Patches a region text in one walk: every occurrence of a row's opcode gets the row's
// value and every opcode of `removed` goes, then the missing rows are added in order.
juce::String patchText (const juce::String& regionText, const std::vector<PatchRow>& rows, const std::vector<const char*>& removed)
{
    auto text = toText (regionText);
    std::vector<Text> names, values, removedNames;
    std::vector<bool> found (rows.size(), false);

    for (const auto& row : rows)
    {
        // Names are compared as written here, without the lower-casing replaceSfzOpcodeValue does,
        // so rows and removals have to use lower case.
        names.push_back (toText (row.opcode));
        values.push_back (toText (row.value));
    }

    for (const auto* name : removed)
        removedNames.push_back (toText (name));

    const auto lexed = lexText (text);

    // Removals and replacements share this one backward walk, as the positions all come from a
    // single lexing of the unpatched text.
    for (auto it = lexed.opcodes.rbegin(); it != lexed.opcodes.rend(); ++it)
    {
        if (std::find (removedNames.begin(), removedNames.end(), it->name) != removedNames.end())
        {
            removeOpcodeAt (text, *it);
            continue;
        }

        for (size_t i = 0; i < rows.size(); ++i)
            if (names[i] == it->name)
            {
                replaceValueAt (text, *it, values[i]);
                found[i] = true;
                break;
            }
    }

    std::vector<OpcodeValue> missing;

    for (size_t i = 0; i < rows.size(); ++i)
        if (! found[i] && rows[i].insertWhenMissing)
            missing.emplace_back (names[i], values[i]);

    // Only after the walk: insertOpcodes lexes the patched text itself, and adding earlier would
    // move positions the walk still needs.
    insertOpcodes (text, missing);

    return toString (text);
}

// Turns the source's region text into the text for one rendered region. Opcodes not listed here,
// such as filters or envelopes, stay as the source wrote them, with their comments and line
// layout.
juce::String patchRegion (const SourceRegionTemplate& source, const RenderedRegion& r, const juce::File& baseFolder, SampleFrames frames)
{
    using sfz_text::number;
    std::vector<PatchRow> rows {
        { "sample", sfz_text::sampleValue (relativeSamplePath (r.renderedFile, baseFolder)), true },
        { "lokey", number (r.lowKey), true },
        { "hikey", number (r.highKey), true },
        { "pitch_keycenter", number (r.rootKey), true },
        { "lovel", number (r.lowVelocity), true },
        { "hivel", number (r.highVelocity), true },
        { "transpose", number (r.transpose), r.transpose != 0 },
        { "tune", number (r.tune), r.tune != 0 },
        { "volume", number (r.volume), r.volume != 0 },
        { "pan", number (r.pan), r.pan != 0 },
    };

    // "key" sets all three of lokey, hikey and pitch_keycenter; written after them it
    // would override them in samplers that read opcodes in order, so the explicit three
    // stand alone.
    std::vector<const char*> removed { "key" };

    // Frame positions of the source mean nothing in a rendered file.
    if (frames == SampleFrames::renderedFiles)
    {
        removed.push_back ("offset");
        removed.push_back ("end");
    }

    if (sfz_text::writesLoop (r))
    {
        // Mode and type are written as well as the points, so a different mode or direction in the
        // source text doesn't stay in force beside the new points.
        rows.push_back ({ "loop_mode", "loop_continuous", true });
        rows.push_back ({ "loop_type", "forward", true });
        rows.push_back ({ "loop_start", number (r.loopStart), true });
        rows.push_back ({ "loop_end", number (r.loopEnd), true });
    }
    else
    {
        // Points that count the source's frames would be wrong for a rendered file. Otherwise they
        // stay in the text, and the no_loop mode below is what turns the loop off.
        if (frames == SampleFrames::renderedFiles)
        {
            removed.push_back ("loop_start");
            removed.push_back ("loop_end");
        }

        // The loop was removed (or never there, or the region plays once): neither the
        // source's loop opcodes nor the rendered file's own loop may bring it back.
        if (sourceLoops (source.opcodes) || sfz_text::writesNoLoop (r))
            rows.push_back ({ "loop_mode", "no_loop", true });
    }

    return trimEndBlanks (patchText (source.regionText, rows, removed));
}

void appendPlainRegion (sfz_text::TextBuilder& s, const RenderedRegion& r, const juce::File& baseFolder)
{
    sfz_text::appendPlainRegionOpcodes (s, r, relativeSamplePath (r.renderedFile, baseFolder));
}
} // namespace

// Works in three steps: sort the regions into groups and load their templates, write the start of
// the file, then write groups, regions and the sections between them. Errors can only come from
// the first step, and utf8 is assigned at the very end, so it is unchanged when this returns
// false.
bool buildStructuredSfz (const juce::String& headerText, const juce::File& baseFolder, const juce::Array<RenderedRegion>& regions,
                         std::string& utf8, juce::String& errorText, SampleFrames frames)
{
    TemplateCache cache;
    // Groups are kept in the order their first regions come in, and that is their order in the
    // file.
    std::vector<OutputGroup> groups;
    // Per region: its template and region template, or -1.
    std::vector<std::pair<int, int>> links ((size_t) regions.size(), { -1, -1 });

    for (int i = 0; i < regions.size(); ++i)
    {
        const auto& r = regions.getReference (i);
        const bool hasPath = r.sourceSfzFile.isNotEmpty();
        const bool hasIndex = r.sourceRegionIndex >= 0;

        // Path and index are only useful together: either both are set and the region has a source
        // text, or neither is and it is written plain.
        if (hasPath != hasIndex)
        {
            errorText = "A region has incomplete SFZ source metadata: " + r.renderedFile.getFileName();
            return false;
        }

        OutputGroup key;
        key.layerId = r.layerId;
        key.groupText = "<group>\n";

        if (hasPath)
        {
            const auto t = findSourceTemplate (cache, r.sourceSfzFile, errorText);

            if (t < 0)
                return false;

            const auto& source = cache.templates[(size_t) t];
            // The source may have changed on disk since the region was linked to it, so the index
            // is looked up among the regions parsed now rather than trusted as a position.
            const auto found = std::find_if (source.regions.begin(), source.regions.end(),
                                             [&] (const SourceRegionTemplate& rt)
                                             { return rt.regionIndex == r.sourceRegionIndex; });

            if (found == source.regions.end())
            {
                errorText = "A source SFZ region index is no longer valid: " + juce::String (r.sourceRegionIndex);
                return false;
            }

            // Positions are stored instead of pointers because the template list can still grow in
            // this loop and move its elements.
            links[(size_t) i] = { t, (int) (found - source.regions.begin()) };
            key.sourceSfzFile = r.sourceSfzFile;
            key.groupIndex = found->groupIndex;
            key.templateIndex = t;
            key.groupHeaderIndex = found->groupHeaderIndex;
            key.groupText = found->groupText;
        }

        // The layer is part of the match: a source group whose regions are now spread over two
        // layers is written twice, once for each, with that layer's label.
        auto group = std::find_if (groups.begin(), groups.end(), [&] (const OutputGroup& g)
                                   { return g.layerId == key.layerId && g.sourceSfzFile == key.sourceSfzFile && g.groupIndex == key.groupIndex; });

        if (group == groups.end())
        {
            key.layerName = r.layerName;
            groups.push_back (std::move (key));
            // Taken anew because push_back may have moved the list, leaving the earlier iterator
            // invalid.
            group = groups.end() - 1;
        }

        group->regionIndices.push_back (i);
    }

    // Prepares source text that is copied rather than patched. It works on its own copy, so a
    // group text used for two layers is stripped afresh each time.
    const auto carried = [frames] (juce::String text)
    {
        if (frames == SampleFrames::renderedFiles)
            dropSourceFrames (text);

        return trimEndBlanks (text);
    };

    sfz_text::TextBuilder out;
    out.reserve ((size_t) headerText.getNumBytesAsUTF8() + (size_t) regions.size() * 256);
    auto start = trimEndBlanks (headerText);

    // A header text from the caller takes the place of all source prefixes. Without one, the first
    // group whose source has something to offer supplies the start, and the prefixes of further
    // sources aren't merged in.
    if (start.isEmpty())
    {
        for (const auto& g : groups)
        {
            if (g.templateIndex < 0)
                continue;

            const auto& source = cache.templates[(size_t) g.templateIndex];

            if (source.globalSection.isEmpty() && source.directiveLines.isEmpty() && source.prefixSections.isEmpty())
                continue;

            juce::StringArray parts;

            // Directives go first, so that a #define stands before the sections that may use its
            // variable.
            if (! source.directiveLines.isEmpty())
                parts.add (source.directiveLines.joinIntoString ("\n"));

            if (source.globalSection.isNotEmpty())
                parts.add (carried (source.globalSection));

            for (const auto& section : source.prefixSections)
                parts.add (carried (section));

            start = parts.joinIntoString ("\n\n");
            break;
        }
    }

    if (start.isNotEmpty())
        out << start << "\n\n";

    // One flag per section that passes through, laid out like the templates. The cache no longer
    // grows from here on, so the two stay in step.
    std::vector<std::vector<bool>> emitted;

    for (const auto& source : cache.templates)
        emitted.emplace_back (source.passThrough.size(), false);

    const auto emitSectionsBefore = [&] (int templateIndex, int headerIndex)
    {
        if (templateIndex < 0 || headerIndex < 0)
            return;

        const auto& source = cache.templates[(size_t) templateIndex];

        for (size_t s = 0; s < source.passThrough.size(); ++s)
        {
            const auto& section = source.passThrough[s];

            // A group written for several layers reaches its header index more than once; the flag
            // keeps the section from being repeated.
            if (emitted[(size_t) templateIndex][s] || section.anchorHeaderIndex != headerIndex)
                continue;

            // Set before the <control> check, so a section that is left out counts as dealt with
            // too.
            emitted[(size_t) templateIndex][s] = true;

            if (frames == SampleFrames::renderedFiles && section.header == "control")
                continue; // its default path points at the source's samples

            out << carried (section.text) << "\n\n";
        }
    };

    for (const auto& g : groups)
    {
        // Must come before the group's own text, so that the section keeps its place ahead of that
        // header.
        emitSectionsBefore (g.templateIndex, g.groupHeaderIndex);

        auto groupText = carried (g.groupText);

        if (groupText.isEmpty())
            groupText = "<group>";

        const auto label = sfz_text::quotedLabel (g.layerName);

        // An existing label is replaced where it stands; otherwise one is added on a line of its
        // own, where a comment ending the group's last line can't swallow it.
        if (! replaceSfzOpcodeValue (groupText, "group_label", label))
            groupText << "\n"
                      << "group_label=" << label;

        out << groupText << "\n\n";

        for (const auto index : g.regionIndices)
        {
            const auto& r = regions.getReference (index);
            const auto [t, rt] = links[(size_t) index];

            if (t < 0)
            {
                appendPlainRegion (out, r, baseFolder);
                out << "\n";
                continue;
            }

            const auto& source = cache.templates[(size_t) t].regions[(size_t) rt];
            // A section that stood between two regions, or between the group header and its first
            // region, goes out just before the region it preceded.
            emitSectionsBefore (t, source.headerIndex);
            out << patchRegion (source, r, baseFolder, frames) << "\n\n";
        }
    }

    // What stood after the last region, or before groups and regions that aren't
    // written, closes the file in source order.
    for (size_t t = 0; t < cache.templates.size(); ++t)
        for (size_t s = 0; s < cache.templates[t].passThrough.size(); ++s)
        {
            if (emitted[t][s])
                continue;

            emitted[t][s] = true;
            const auto& section = cache.templates[t].passThrough[s];

            if (frames == SampleFrames::renderedFiles && section.header == "control")
                continue;

            out << carried (section.text) << "\n\n";
        }

    // Text files end with a line feed here, even when there were no regions and no header to
    // write.
    if (! out.endsWithLineFeed())
        out << "\n";

    utf8 = out.text();
    return true;
}

// Builds the complete text first, so a region with a bad source link or an unreadable source
// returns false before outFile is touched.
bool writeStructuredSfz (const juce::File& outFile, const juce::String& headerText, const juce::File& baseFolder,
                         const juce::Array<RenderedRegion>& regions, juce::String& errorText, SampleFrames frames)
{
    std::string utf8;

    if (! buildStructuredSfz (headerText, baseFolder, regions, utf8, errorText, frames))
        return false;

    if (! sfz_text::writeTextFile (outFile, utf8))
    {
        // A reason specific to the target path is preferred; the general sentence is used only
        // when that comes back empty, so errorText is never left blank on failure.
        errorText = AtomicFileReplacement::describeNotAFile (outFile);
        if (errorText.isEmpty())
            errorText = "Couldn't write the SFZ file.";
        return false;
    }

    return true;
}
} // namespace CorvaneImportedSfzPatcher
