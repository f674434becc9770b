#pragma once

#include "import/CorvaneSfzParser.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The structured re-export of an SFZ file that a sample map was imported from, and the
// opcode text operations it patches with. The output keeps the source's own text: the
// part before its first group or region, every group header, every region's opcodes and
// comments, and the sections this system doesn't understand (<master>, <curve>,
// <effect>, <midi>, #define, #include); only the mapping, tuning, level, loop and sample
// opcodes of each region are set to the current values.
//
// Source regions are found by the index the SFZ import stored with them: the parser of
// the import (corvane::sfz_parse::parseText) numbers them here too, so a region that
// takes its "sample" from its group counts the same on both sides.
//
// The text operations find headers and opcodes with the reading that parser is built on
// (corvane::sfz_lexer): an opcode is a name, optional white space, "=" and a value on one
// line; "//" and "/* */" comments and quoted values are skipped when opcodes are looked
// for. Positions are character (code point) positions.
//
// Any thread: nothing is shared between calls.
namespace CorvaneImportedSfzPatcher
{
// One region to write (the SFZ writer writes the same records).
struct RenderedRegion
{
    juce::File renderedFile;
    int lowKey = 0;
    int highKey = 127;
    int lowVelocity = 0;
    int highVelocity = 127;
    int rootKey = 60;
    int transpose = 0;      // semitones
    int tune = 0;           // cents
    int volume = 0;         // dB
    int pan = 0;            // -100..100
    int64_t loopStart = -1; // frames of renderedFile, end inclusive; -1 for none
    int64_t loopEnd = -1;
    int layerId = 1;
    juce::String layerName;
    juce::String sourceSfzFile; // full path of the source SFZ; empty for none
    int sourceRegionIndex = -1; // the import's region index; -1 for none
    // Started by the note-off: nothing ends a loop of such a region, so it plays
    // through once. Its loop (which the rendered file's own metadata may carry) is
    // written as "loop_mode=no_loop" instead.
    bool playsOnce = false;
};

// What the sample files of the regions are.
enum class SampleFrames
{
    // Files rendered by the export: frame positions written in the source text
    // ("offset", "end", and loop points of a region without a loop) refer to another
    // file and are dropped.
    renderedFiles,
    // The regions' own source files (rewriting the source SFZ in place): frame
    // positions of the source text stay.
    sourceFiles
};

// The position just after the opcode value that begins at `start`. The value ends at
// the end of its line, before a comment, before a header, or at the white space before
// the next "name=" (so "sample=My Piano C4.wav lokey=60" holds one value with blanks);
// trailing blanks are not part of it. A quoted value ends after its closing quote, or
// at the end of the line (before a comment) without one.
int findSfzOpcodeValueEnd (const juce::String& text, int start);

// Sets the value of every occurrence of `opcode` (compared ignoring case) in `text` and
// returns true; false, with `text` untouched, when the opcode is absent. Every
// occurrence, not just the first: the parser takes the last one written.
bool replaceSfzOpcodeValue (juce::String& text, const juce::String& opcode, const juce::String& value);

// Adds " opcode=value" at the end of the header line of the first region in `text`,
// before a comment that ends that line and before its CR; several insertions line up in
// the order they are made. `text` stays as it is without a region header.
void insertSfzRegionOpcode (juce::String& text, const juce::String& opcode, const juce::String& value);

// Removes every occurrence of `opcode` with its value (and a line it leaves blank);
// true when one was removed.
bool removeSfzOpcode (juce::String& text, const juce::String& opcode);

// The text before the first <group> or <region> header (comments don't count), trailing
// spaces, tabs, CRs and LFs removed; the whole text when there is neither.
juce::String getDocumentPrefixBeforeGroups (const juce::String& text);

// One playable region of a source SFZ.
struct SourceRegionTemplate
{
    int regionIndex = 0;                   // the import's index
    int groupIndex = 0;                    // <group> headers before the region; 0 before the first
    int headerIndex = 0;                   // the region's header among all headers of the text
    int groupHeaderIndex = -1;             // the governing <group> header, -1 for none
    juce::String groupText;                // that header's text, "<group>\n" for none
    juce::String regionText;               // from "<region" to the next header
    corvane::sfz_parse::OpcodeMap opcodes; // the understood opcodes in effect
};

// A section of the source kept as it is: a header this system doesn't write itself
// (<master>, <curve>, <effect>, <midi>, and <global> or <control> after the first group),
// written before the group or region header it stood before (or at the end).
struct SourcePassThrough
{
    juce::String text;
    juce::String header;        // the header's name, lower case
    int anchorHeaderIndex = -1; // the next <group> or <region> header; -1 for none
};

struct SourceSfzTemplate
{
    juce::String path;
    juce::String text;
    juce::String prefix;              // getDocumentPrefixBeforeGroups (text)
    juce::String globalSection;       // the first <global> of the prefix with the comments above it
    juce::StringArray directiveLines; // #define and #include lines of the prefix
    juce::StringArray prefixSections; // other headers of the prefix (not control, global)
    std::vector<SourceRegionTemplate> regions;
    std::vector<SourcePassThrough> passThrough;
};

enum class TemplateParse
{
    ok,
    noPlayableRegions,
    // The regions can't all be found again (more than the parser keeps): nothing can
    // be patched safely.
    structureMismatch
};

// Parses one source text into its template (path left empty).
TemplateParse parseSourceTemplate (const juce::String& text, SourceSfzTemplate& result);

// The text writeStructuredSfz writes, with line feeds only (the file gets CR LF), into
// `utf8`. False with one sentence in `errorText` when a region can't be placed; every
// failure of the re-export but the write itself happens here.
bool buildStructuredSfz (const juce::String& headerText, const juce::File& baseFolder, const juce::Array<RenderedRegion>& regions,
                         std::string& utf8, juce::String& errorText, SampleFrames frames);

// Writes `regions` to `outFile` (which already has its ".sfz" extension) in the
// structure of their source SFZ files. `headerText` starts the file when not blank;
// otherwise the first source's global section (with its #define lines) does. Sample
// paths are made relative to `baseFolder`. Returns false with one sentence in
// `errorText` on failure, and then leaves `outFile` as it was; `errorText` is untouched
// on success.
bool writeStructuredSfz (const juce::File& outFile, const juce::String& headerText, const juce::File& baseFolder,
                         const juce::Array<RenderedRegion>& regions, juce::String& errorText,
                         SampleFrames frames = SampleFrames::renderedFiles);
} // namespace CorvaneImportedSfzPatcher
