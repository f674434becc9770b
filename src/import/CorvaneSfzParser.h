#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

#include <cstddef>
#include <map>
#include <optional>
#include <vector>

// The text side of SFZ import: the tokens of the SFZ reading (corvane::sfz_lexer, which
// the structured re-export patches with too) turned into the list of playable regions,
// each with the opcodes it has in effect. No file is touched, so the parse runs on any
// text (the fuzz target feeds it arbitrary bytes).
//
// What is understood:
// - the headers <control>, <global>, <group> and <region>; every other header (<master>,
//   <curve>, <effect>, ...) ends the region before it, and the opcodes written under it
//   are dropped;
// - "//" line comments and "/* */" block comments (which may span lines);
// - name=value opcodes; a value may hold spaces ("sample=My Piano C4.wav lokey=60") or
//   be written in double quotes;
// - headers anywhere on a line, also after opcodes.
//
// Inheritance: a region has in effect every opcode it sets itself, then every one of
// its <group> that it does not set, then every one of <global> that neither sets. The
// group's opcodes are forgotten at the next <group> header; <global> and <control>
// opcodes are never forgotten (a later header of the same kind adds to and overrides
// the earlier ones). Setting "key" at one level replaces "lokey", "hikey" and
// "pitch_keycenter" inherited from the levels above it, as key stands for all three.
// <control> opcodes are not inherited; only its "default_path" is kept, per region.
//
// Any thread: the functions touch only their arguments.
namespace corvane::sfz_parse
{
// Opcode name (lower case) to value text.
using OpcodeMap = std::map<juce::String, juce::String>;

// The opcodes a region's record keeps; the importer reads no others.
inline constexpr const char* understoodOpcodes[] = {
    "sample", "key", "lokey", "hikey", "pitch_keycenter", "lovel", "hivel",
    "transpose", "tune", "volume", "pan",
    "loop_mode", "loop_start", "loop_end", "loop_type", "group_label", "trigger"
};

// One playable region: a <region> with a "sample" opcode in effect (its own or
// inherited).
struct Region
{
    // The region's place among the playable regions of the file, from 0 in file order.
    // It is stored as the source id of the imported sample, so the structured update of
    // the source SFZ can find the region again; any code that walks the same file for
    // that purpose must count regions with this parser.
    int index = 0;
    // The number of <group> headers before the region (0: before the first group).
    int groupCounter = 0;
    // The place of the region's own header among all headers of the text, from 0, as
    // corvane::sfz_lexer reads them.
    int headerIndex = 0;
    // The raw "default_path" value of <control> in effect at the region; empty if none.
    juce::String defaultPath;
    // The understood opcodes in effect at the region, inherited ones included.
    OpcodeMap opcodes;
};

struct Document
{
    std::vector<Region> regions;
    // True when the text holds more playable regions than the limit; the parse stops at
    // the limit and `regions` holds the first ones.
    bool regionLimitExceeded = false;
};

inline constexpr std::size_t defaultMaxRegions = 100000;

// The largest SFZ file this system reads, far above real instruments: the import, the
// structured re-export and the in-place update all read through this bound.
inline constexpr int64_t maxFileBytes = int64_t { 32 } << 20;

// The text of an SFZ file's bytes: UTF-8 (with or without a byte-order mark), UTF-16
// with a byte-order mark, and anything else read as Windows-1252, as older SFZ files
// often are. Reads exactly `size` bytes; a NUL character reads as a space, so nothing
// after it is lost.
juce::String decodeText (const void* data, std::size_t size);

// Parses a whole SFZ text. Line ends may be LF, CR LF or CR. Linear in the length of the
// text; keeps at most `maxRegions` regions.
Document parseText (const juce::String& text, std::size_t maxRegions = defaultMaxRegions);

// The opcodes of one piece of opcode text (no headers), later values of a name
// overwriting earlier ones. An unquoted value runs up to the white space before the next
// name=; it is trimmed. A quoted value is the text between its double quotes (up to the
// end of the text when the closing quote is missing), not trimmed.
OpcodeMap parseOpcodeText (const juce::String& text);

// A key as a number or a note name, C4 = 60 whatever the display setting: "60", "c4",
// "C#4", "Db4", "bb3", "c-1". Numbers and results are limited to 0..127; nothing for an
// empty text or one that is neither.
std::optional<int> parseIntOrNote (const juce::String& text);
} // namespace corvane::sfz_parse
