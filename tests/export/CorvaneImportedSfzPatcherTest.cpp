/*
 * Takes the patcher from single text edits up to whole files. Table tests first call the string
 * helpers that find, replace, insert and remove opcodes, then the template parser that cuts a
 * source into numbered regions. The later tests run the complete writer on small sources in
 * scratch folders. There `linked` ties a rendered region to a source by path and index, and
 * `exportText` writes the output and hands back its text. Expected strings spell out exact text,
 * so opcode order, blank lines and spacing in the writer are part of what is pinned.
 */
#include "TestScratchFolder.h"
#include "export/ExportTestSupport.h"

#include "export/CorvaneImportedSfzPatcher.h"
#include "import/CorvaneSfzParser.h"
#include "model/AtomicFileReplacement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{
namespace patcher = CorvaneImportedSfzPatcher;
using patcher::RenderedRegion;

using export_test::bytesOf;

// Creates a source for the writer to read. The null line-ending argument makes JUCE write the text
// unconverted, so the tests' line feeds reach the file as typed on each platform. Checks are
// EXPECT because gtest's ASSERT macros need a void function.
juce::File writeSource (const juce::File& folder, const char* name, const juce::String& text)
{
    const auto file = folder.getChildFile (name);
    file.deleteFile();

    if (text.isEmpty())
        EXPECT_TRUE (file.create().wasOk());
    else
        EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));

    return file;
}

TEST (CorvaneImportedSfzPatcher, ValueEnds)
{
    struct Case
    {
        const char* text;
        // Index of the first character after "=", which the caller has to have found already.
        int start;
        const char* value; // text[start, end)
    };

    const Case cases[] = {
        { "sample=My Piano C4.wav lokey=60", 7, "My Piano C4.wav" },
        { "group_label=My Old Name lovel=0", 12, "My Old Name" },
        { "lokey=60   ", 6, "60" },
        { "lokey=60\r\nhikey=62", 6, "60" },
        { "lokey=60 <region> x=1", 6, "60" },
        { "lokey=60<region>", 6, "60" },
        { "sample=a.wav // old lokey=3", 7, "a.wav" },
        { "sample=a.wav /* note */", 7, "a.wav" },
        { "group_label=\"A b=c\" lovel=0", 12, "\"A b=c\"" },
        { "sample=a b =c", 7, "a" }, // "b =" is the next opcode, as the parser reads it
        { "sample=a $x 2 lokey=1", 7, "a $x 2" },
        { "lokey=", 6, "" },
        { "x=a<b", 2, "a<b" }, // no ">" on the line: not a header
    };

    for (const auto& c : cases)
    {
        const juce::String text (c.text);
        // The end is exclusive, like the second argument of substring. An empty value gives back
        // its own start: "lokey=" starts and ends at 6.
        const auto end = patcher::findSfzOpcodeValueEnd (text, c.start);
        EXPECT_EQ (text.substring (c.start, end), juce::String (c.value)) << c.text;
    }
}

// Names have to match as a whole, ignoring case: "key" must not hit the tail of "hikey", nor "pan"
// that of "amp_pan". Only the value is swapped, so the source's spelling "LoKey" and the blanks
// around "=" survive.
TEST (CorvaneImportedSfzPatcher, ReplaceFindsTheOpcodeAsTheParserReadsIt)
{
    struct Case
    {
        const char* text;
        const char* opcode;
        const char* value;
        const char* expected; // nullptr: not found, text untouched
    };

    const Case cases[] = {
        { "<group> group_label=My Old Name lovel=0", "group_label", "\"Soft\"", "<group> group_label=\"Soft\" lovel=0" },
        { "<region> lokey=1 hikey=2 key=3", "key", "60", "<region> lokey=1 hikey=2 key=60" },
        { "<region> lokey=1 hikey=2", "key", "60", nullptr },
        { "<region> amp_pan=10 pan=-3", "pan", "5", "<region> amp_pan=10 pan=5" },
        { "<region> LoKey=1", "lokey", "9", "<region> LoKey=9" },
        { "<region> lokey = 60 hikey=62", "lokey", "58", "<region> lokey = 58 hikey=62" },
        // Comments aren't opcodes: the region's own opcode gets the value.
        { "<region> // old lokey=3\r\nlokey=10", "lokey", "58", "<region> // old lokey=3\r\nlokey=58" },
        { "<region> /* lokey=3 */ lokey=10", "lokey", "58", "<region> /* lokey=3 */ lokey=58" },
        // The parser takes the last of several: every one is set.
        { "<region> lokey=1\nlokey=2", "lokey", "7", "<region> lokey=7\nlokey=7" },
        // A quoted value stays quoted: what follows it is read apart from it.
        { "<region> sample=\"My File.wav\" lokey=1", "sample", "b.wav", "<region> sample=\"b.wav\" lokey=1" },
        { "<region> sample=\"My File.wav\"x", "sample", "b.wav", "<region> sample=\"b.wav\"x" },
        { "<region> sample=", "sample", "b.wav", "<region> sample=b.wav" },
        { "<region> sample=a.wav\r\n", "sample", "b c.wav", "<region> sample=b c.wav\r\n" },
    };

    for (const auto& c : cases)
    {
        // The helper edits its argument in place, so each case works on its own copy and c.text
        // stays available for the untouched check below.
        juce::String text (c.text);
        const bool found = patcher::replaceSfzOpcodeValue (text, c.opcode, c.value);
        EXPECT_EQ (found, c.expected != nullptr) << c.text;
        EXPECT_EQ (text, juce::String (c.expected != nullptr ? c.expected : c.text)) << c.text;
    }
}

// The new opcode goes behind the last value on the header's own line, but ahead of trailing blanks
// and of a comment, where it would be dead text. If that spot would be swallowed by an unfinished
// value, it goes directly behind the header instead: "<region> foo=" becomes "<region> lokey=58
// foo=". Text without a region header stays as it is.
TEST (CorvaneImportedSfzPatcher, InsertEndsTheRegionHeaderLine)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };

    const Case cases[] = {
        { "<region> sample=a.wav", "<region> sample=a.wav lokey=58" },
        { "<region> sample=a.wav\r\nhikey=3\r\n", "<region> sample=a.wav lokey=58\r\nhikey=3\r\n" },
        { "<region>\nsample=a.wav\n", "<region> lokey=58\nsample=a.wav\n" },
        { "<region> sample=a.wav // note\r\n", "<region> sample=a.wav lokey=58 // note\r\n" },
        { "<region> sample=a.wav   \r\n", "<region> sample=a.wav lokey=58   \r\n" },
        { "// <region> in a comment\n<region> x=1\n", "// <region> in a comment\n<region> x=1 lokey=58\n" },
        // Where the end of the line would be inside an open quote or after an empty value.
        { "<region>sample=\"x y.wav /* c\n*/", "<region> lokey=58 sample=\"x y.wav /* c\n*/" },
        { "<region> foo=", "<region> lokey=58 foo=" },
        { "<group> a=1", "<group> a=1" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        juce::String text (c.text);
        patcher::insertSfzRegionOpcode (text, "lokey", "58");
        EXPECT_EQ (text, juce::String (c.expected)) << c.text;
    }

    // Several insertions line up in the order they are made.
    juce::String text ("<region> sample=a.wav\r\n");
    patcher::insertSfzRegionOpcode (text, "lokey", "1");
    // The line end is searched for again on each call, so lokey=1 is now the last value and
    // hikey=2 lands behind it. Callers set the order of new opcodes by the order of their calls.
    patcher::insertSfzRegionOpcode (text, "hikey", "2");
    EXPECT_EQ (text, "<region> sample=a.wav lokey=1 hikey=2\r\n");
}

// Removing an opcode also takes the blank that set it apart, so no double or trailing space
// remains. If it stood alone on its line, the line break goes too: the following one in the middle
// of a text, the preceding one when the text ends there. "hikey" and "lokey" must survive the
// removal of "key".
TEST (CorvaneImportedSfzPatcher, RemoveTakesTheOpcodeAndALineItEmpties)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };

    const Case cases[] = {
        { "<region> key=60 sample=x.wav", "<region> sample=x.wav" },
        { "<region> sample=x.wav key=60", "<region> sample=x.wav" },
        { "<region> sample=x.wav\r\nkey=60\r\nlovel=1\r\n", "<region> sample=x.wav\r\nlovel=1\r\n" },
        { "<region> sample=x.wav\nkey=60", "<region> sample=x.wav" },
        { "<region> lokey=1 hikey=2", "<region> lokey=1 hikey=2" },
    };

    for (const auto& c : cases)
    {
        juce::String text (c.text);
        patcher::removeSfzOpcode (text, "key");
        EXPECT_EQ (text, juce::String (c.expected)) << c.text;
    }
}

// The prefix runs up to the first real group or region header, whichever comes first, and loses
// its trailing white space. Header names match in any case, so "<REGION>" ends it, while a header
// inside a comment doesn't. Without a group or region the whole trimmed text is the prefix.
TEST (CorvaneImportedSfzPatcher, DocumentPrefix)
{
    struct Case
    {
        const char* text;
        const char* prefix;
    };

    const Case cases[] = {
        { "// a\r\n<control>\r\ndefault_path=x/\r\n\r\n<global> v=1\r\n\r\n<group>\r\n<region> sample=a.wav",
          "// a\r\n<control>\r\ndefault_path=x/\r\n\r\n<global> v=1" },
        { "<group> a=1\n<region> sample=a.wav", "" },
        { "<global> a=1 \t\n", "<global> a=1" },
        { "// <group> in a comment\n<REGION> sample=a.wav", "// <group> in a comment" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (patcher::getDocumentPrefixBeforeGroups (c.text), juce::String (c.prefix)) << c.text;
}

// A rendered region names its source region by number alone, so the template has to count exactly
// as the import did: regions without a sample get no number. Group numbers start at 1 with the
// first group header, which leaves 0 for regions ahead of any group.
TEST (CorvaneImportedSfzPatcher, TemplatesNumberRegionsAsTheImportDoes)
{
    // Six regions; the second has no sample: the sixth has index 4.
    {
        patcher::SourceSfzTemplate t;
        ASSERT_EQ (patcher::parseSourceTemplate ("<group> lovel=1\n<region> sample=1.wav\n<region> lokey=3\n<region> sample=3.wav\n"
                                                 "<group>\n<region> sample=4.wav\n<region> sample=5.wav\n<region> sample=6.wav key=70\n",
                                                 t),
                   patcher::TemplateParse::ok);
        // ASSERT rather than EXPECT, since the lines below index into the vector and must not run
        // when it is too short.
        ASSERT_EQ (t.regions.size(), 5u);
        EXPECT_EQ (t.regions[4].regionIndex, 4);
        EXPECT_EQ (t.regions[4].regionText, "<region> sample=6.wav key=70\n");
        EXPECT_EQ (t.regions[4].groupIndex, 2);
        EXPECT_EQ (t.regions[4].groupText, "<group>\n");
        // The file's third region gets index 1, because the one between has no sample and is
        // skipped. Its own text starts at its header, so nothing of the skipped region leaks in.
        EXPECT_EQ (t.regions[1].regionIndex, 1);
        EXPECT_EQ (t.regions[1].regionText, "<region> sample=3.wav\n");
        EXPECT_EQ (t.regions[1].groupText, "<group> lovel=1\n");
    }

    // Regions before any group share group index 0 and a bare group header.
    {
        patcher::SourceSfzTemplate t;
        ASSERT_EQ (patcher::parseSourceTemplate ("<global> volume=-3\n<region> sample=a.wav\n<region> sample=b.wav\n<group>\n<region> sample=c.wav\n", t),
                   patcher::TemplateParse::ok);
        ASSERT_EQ (t.regions.size(), 3u);
        EXPECT_EQ (t.regions[0].groupIndex, 0);
        EXPECT_EQ (t.regions[1].groupIndex, 0);
        // This header isn't in the source. The template supplies it so that the writer has a group
        // text to put the layer's label into.
        EXPECT_EQ (t.regions[0].groupText, "<group>\n");
        EXPECT_EQ (t.regions[2].groupIndex, 1);
        EXPECT_EQ (t.globalSection, "<global> volume=-3");
    }

    // A region that takes its sample from its group counts; "<region" in a comment, in
    // a quoted value or without ">" doesn't start one.
    {
        patcher::SourceSfzTemplate t;
        ASSERT_EQ (patcher::parseSourceTemplate ("<group> sample=g.wav\n<region> lokey=1\n// <region> sample=no.wav\n"
                                                 "/* <region> sample=no.wav */\n<region> sample=\"x <region> y.wav\"\n<region sample=no.wav\n"
                                                 "<region> lokey=3\n",
                                                 t),
                   patcher::TemplateParse::ok);
        // The three are the region with lokey=1, the one with the quoted name and the one with
        // lokey=3. The first and last have no sample of their own and count only through the
        // group's g.wav.
        ASSERT_EQ (t.regions.size(), 3u);
        EXPECT_TRUE (t.regions[0].regionText.startsWith ("<region> lokey=1"));
        // The opcode map holds inherited values as well, whereas regionText is just what the
        // region itself says. The sample therefore shows up here but not in the text checked
        // above.
        EXPECT_EQ (t.regions[0].opcodes.at ("sample"), "g.wav");
        EXPECT_TRUE (t.regions[1].regionText.startsWith ("<region> sample=\"x <region> y.wav\""));
        EXPECT_TRUE (t.regions[2].regionText.startsWith ("<region> lokey=3"));

        // The same numbering as the parser of the import.
        const auto parsed = corvane::sfz_parse::parseText (t.text);
        // Both sides read the same text, so a difference in count would mean that a stored region
        // index could select another region than the one imported.
        ASSERT_EQ (parsed.regions.size(), t.regions.size());
    }

    // A header in the middle of a line, right after an empty value, ends the region.
    {
        patcher::SourceSfzTemplate t;
        ASSERT_EQ (patcher::parseSourceTemplate ("<region> sample=a.wav lovel=<curve> x=1\n<region> sample=b.wav", t), patcher::TemplateParse::ok);
        ASSERT_EQ (t.regions.size(), 2u);
        // The region keeps its text up to the "<" and the curve section is stored apart from it.
        // If it stayed inside the region text, opcodes patched into the region could end up under
        // the curve header.
        EXPECT_EQ (t.regions[0].regionText, "<region> sample=a.wav lovel=");
        ASSERT_EQ (t.passThrough.size(), 1u);
        EXPECT_EQ (t.passThrough[0].text, "<curve> x=1");
        EXPECT_EQ (t.passThrough[0].anchorHeaderIndex, 2);
    }

    patcher::SourceSfzTemplate t;
    // A region counts as playable only if it has a sample, its own or an inherited one. A file
    // with headers but no sample gives the same result as an empty text.
    EXPECT_EQ (patcher::parseSourceTemplate ("<group>\n<region> lokey=1\n", t), patcher::TemplateParse::noPlayableRegions);
    EXPECT_EQ (patcher::parseSourceTemplate ("", t), patcher::TemplateParse::noPlayableRegions);
}

// The values match the fixture pair of the golden test: keys 58 to 62 around root 60, velocities 0
// to 90. Changing one means changing the expected file too. The wave file is never created, as the
// test needs only its path.
RenderedRegion softRegion (const juce::File& samplesFolder, const juce::File& source)
{
    RenderedRegion r;
    r.renderedFile = samplesFolder.getChildFile ("C4-90-2H1X.wav");
    r.lowKey = 58;
    r.highKey = 62;
    r.rootKey = 60;
    r.lowVelocity = 0;
    r.highVelocity = 90;
    r.tune = -3;
    r.layerId = 1;
    r.layerName = "Soft";
    r.sourceSfzFile = source.getFullPathName();
    r.sourceRegionIndex = 0;
    return r;
}

TEST (CorvaneImportedSfzPatcher, StructuredWorkedExampleMatchesItsGoldenFile)
{
    const auto folder = test_scratch::freshFolder ("example");
    const auto out = folder.getChildFile ("Piano.sfz");
    const auto source = export_test::sfzFixture ("structured-source-strings.sfz");
    juce::String error;

    ASSERT_TRUE (patcher::writeStructuredSfz (out, {}, folder, { softRegion (folder.getChildFile ("Piano Samples"), source) }, error)) << error;
    EXPECT_TRUE (error.isEmpty());
    // Compares raw bytes, so line endings and the end of the file count as well. The tests that go
    // through `exportText` don't see line endings.
    EXPECT_EQ (bytesOf (out), bytesOf (export_test::sfzFixture ("structured-export-strings.sfz")));
}

// Writes `regions` in export mode and returns the text with line feeds only.
juce::String exportText (const juce::Array<RenderedRegion>& regions, const juce::File& folder,
                         patcher::SampleFrames frames = patcher::SampleFrames::renderedFiles, const juce::String& header = {})
{
    // The name is fixed, so a second call with the same folder replaces the first export. The
    // folder is also handed to the writer as the base for sample paths: a file in its Samples
    // folder is written as "Samples/p.wav".
    const auto out = folder.getChildFile ("out.sfz");
    juce::String error;
    EXPECT_TRUE (patcher::writeStructuredSfz (out, header, folder, regions, error, frames)) << error;
    return out.loadFileAsString().replace ("\r\n", "\n");
}

// Builds a region that differs from the defaults only in its source link, its layer and its file,
// which is placed beside the source. The untouched fields explain the recurring lokey=0 hikey=127
// pitch_keycenter=60 lovel=0 hivel=127 in the expected texts.
RenderedRegion linked (const juce::File& source, int index, const juce::String& rendered, int layer = 1)
{
    RenderedRegion r;
    r.renderedFile = source.getParentDirectory().getChildFile (rendered);
    r.layerId = layer;
    r.layerName = "L" + juce::String (layer);
    r.sourceSfzFile = source.getFullPathName();
    r.sourceRegionIndex = index;
    return r;
}

TEST (CorvaneImportedSfzPatcher, GroupsFollowLayersAndSourceGroups)
{
    const auto folder = test_scratch::freshFolder ("groups");
    const auto source = writeSource (folder, "src.sfz",
                                     "<group> group_label=My Old Name lovel=0\n<region> sample=a.wav\n<region> sample=b.wav\n"
                                     "<group> hivel=99\n<region> sample=c.wav\n");

    // a and b share a source group but sit in two layers; a and c share a layer.
    const auto text = exportText ({ linked (source, 0, "a.wav", 1), linked (source, 1, "b.wav", 2), linked (source, 2, "c.wav", 1) }, folder);

    // Three groups come out, one for each pairing of layer and source group, so L1 appears twice.
    // Each starts from its source group's text: an existing group_label has its value replaced
    // where it stands, and a missing one is added on a line of its own.
    EXPECT_EQ (text,
               "<group> group_label=\"L1\" lovel=0\n\n"
               "<region> sample=a.wav lokey=0 hikey=127 pitch_keycenter=60 lovel=0 hivel=127\n\n"
               "<group> group_label=\"L2\" lovel=0\n\n"
               "<region> sample=b.wav lokey=0 hikey=127 pitch_keycenter=60 lovel=0 hivel=127\n\n"
               "<group> hivel=99\ngroup_label=\"L1\"\n\n"
               "<region> sample=c.wav lokey=0 hikey=127 pitch_keycenter=60 lovel=0 hivel=127\n\n");
}

// Sends single regions through the complete writer. An opcode the source already has is changed
// where it stands, and a missing one is added at the end of the header's line. In "key on a later
// line", lovel therefore stays on its later line as lovel=0, the other four values join the first
// line, and the line with "key" disappears.
TEST (CorvaneImportedSfzPatcher, RegionPatchTable)
{
    struct Case
    {
        const char* name;
        const char* regionText;
        // A tune of 0 is written only when the source region has a tune opcode that would
        // otherwise still apply.
        int tune;
        // Both -1 means no loop. The writer then sets loop_mode=no_loop if the source loops or
        // gives loop points, and leaves loop_mode alone otherwise, so one_shot survives.
        int64_t loopStart, loopEnd;
        // Says which file the source's frame positions belong to. With renderedFiles, offset, end
        // and the source's loop points are dropped; with sourceFiles they stay.
        patcher::SampleFrames frames;
        const char* expected;
    };

    using F = patcher::SampleFrames;
    const Case cases[] = {
        // "key" goes: written after the explicit three it would override them.
        { "key before", "<region> key=60 sample=x.wav", 0, -1, -1, F::renderedFiles,
          "<region> sample=r.wav lokey=0 hikey=127 pitch_keycenter=60 lovel=0 hivel=127" },
        { "key on a later line", "<region> sample=x.wav\nkey=60\nlovel=5", 0, -1, -1, F::renderedFiles,
          "<region> sample=r.wav lokey=0 hikey=127 pitch_keycenter=60 hivel=127\nlovel=0" },
        { "tune back to 0", "<region> sample=x.wav tune=12", 0, -1, -1, F::renderedFiles,
          "<region> sample=r.wav tune=0 lokey=0 hikey=127 pitch_keycenter=60 lovel=0 hivel=127" },
        { "no tune stays without", "<region> sample=x.wav", 0, -1, -1, F::renderedFiles,
          "<region> sample=r.wav lokey=0 hikey=127 pitch_keycenter=60 lovel=0 hivel=127" },
        { "loop set", "<region> sample=x.wav loop_mode=one_shot", 0, 10, 20, F::renderedFiles,
          "<region> sample=r.wav loop_mode=loop_continuous lokey=0 hikey=127 pitch_keycenter=60 lovel=0 hivel=127 loop_type=forward loop_start=10 loop_end=20" },
        // A removed loop doesn't come back from the source's loop opcodes; in an export the
        // source's frame positions mean nothing in the rendered file.
        { "loop removed, export", "<region> sample=x.wav offset=100 end=5000\nloop_mode=loop_continuous loop_start=200 loop_end=900", 0, -1, -1, F::renderedFiles,
          "<region> sample=r.wav lokey=0 hikey=127 pitch_keycenter=60 lovel=0 hivel=127\nloop_mode=no_loop" },
        { "loop removed, source files", "<region> sample=x.wav offset=100 end=5000\nloop_mode=loop_continuous loop_start=200 loop_end=900", 0, -1, -1, F::sourceFiles,
          "<region> sample=r.wav offset=100 end=5000 lokey=0 hikey=127 pitch_keycenter=60 lovel=0 hivel=127\nloop_mode=no_loop loop_start=200 loop_end=900" },
        { "loop points alone", "<region> sample=x.wav loop_start=200 loop_end=900", 0, -1, -1, F::sourceFiles,
          "<region> sample=r.wav loop_start=200 loop_end=900 lokey=0 hikey=127 pitch_keycenter=60 lovel=0 hivel=127 loop_mode=no_loop" },
        { "one shot stays", "<region> sample=x.wav loop_mode=one_shot", 0, -1, -1, F::renderedFiles,
          "<region> sample=r.wav loop_mode=one_shot lokey=0 hikey=127 pitch_keycenter=60 lovel=0 hivel=127" },
        { "comment keeps its text", "<region> sample=x.wav // old lokey=3\nlokey=4", 0, -1, -1, F::renderedFiles,
          "<region> sample=r.wav hikey=127 pitch_keycenter=60 lovel=0 hivel=127 // old lokey=3\nlokey=0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = test_scratch::freshFolder ("patch");
        const auto source = writeSource (folder, "src.sfz", c.regionText);
        // Index 0 fits each case, since each source text holds exactly one region and that region
        // has a sample.
        auto r = linked (source, 0, "r.wav");
        r.tune = c.tune;
        r.loopStart = c.loopStart;
        r.loopEnd = c.loopEnd;
        const auto text = exportText ({ r }, folder, c.frames);
        // The sources have no group header, so the output starts with the bare group and the label
        // on its own line. The region's text then follows, closed by one blank line.
        EXPECT_EQ (text, juce::String ("<group>\ngroup_label=\"L1\"\n\n") + c.expected + "\n\n");
    }
}

TEST (CorvaneImportedSfzPatcher, SectionsItDoesNotWriteItselfAreCarriedThrough)
{
    const auto folder = test_scratch::freshFolder ("carry");
    // Puts sections before the first group, between two groups and behind the last region, because
    // the writer has to place each kind differently. A master section must come out ahead of the
    // group it governs, and the trailing sections at the end in source order.
    const auto source = writeSource (folder, "src.sfz",
                                     "// top\n<control>\ndefault_path=old/\n#define $LO 10\n\n<global> ampeg_release=1 offset=5\n\n"
                                     "<master> master_label=A\n<group> group_label=G1\n<region> sample=a.wav\n"
                                     "<master> master_label=B\n<group> group_label=G2\n<region> sample=b.wav\n"
                                     "<curve> curve_index=7 v127=1\n<effect> type=lpf_2p\n<midi> x=1\n");
    const juce::Array<RenderedRegion> regions { linked (source, 0, "a.wav"), linked (source, 1, "b.wav", 2) };

    // Export: the control section (its default path) goes, #define stays, and frame
    // positions of the source go.
    EXPECT_EQ (exportText (regions, folder),
               "#define $LO 10\n\n<global> ampeg_release=1\n\n"
               "<master> master_label=A\n\n<group> group_label=\"L1\"\n\n<region> sample=a.wav lokey=0 hikey=127 pitch_keycenter=60 lovel=0 hivel=127\n\n"
               "<master> master_label=B\n\n<group> group_label=\"L2\"\n\n<region> sample=b.wav lokey=0 hikey=127 pitch_keycenter=60 lovel=0 hivel=127\n\n"
               "<curve> curve_index=7 v127=1\n\n<effect> type=lpf_2p\n\n<midi> x=1\n\n");

    // Rewriting the source: the whole prefix stays as given.
    const auto prefix = patcher::getDocumentPrefixBeforeGroups (source.loadFileAsString());
    // A header passed in takes the place of the opening the writer would otherwise build from the
    // source. With sourceFiles, the offset in the global section still refers to the right file
    // and may stay.
    const auto rewritten = exportText (regions, folder, patcher::SampleFrames::sourceFiles, prefix);
    EXPECT_TRUE (prefix.endsWith ("<master> master_label=A"));
    // The first master section is already the end of the prefix, so the group has to follow at
    // once. Writing that section again from the source would double it.
    EXPECT_TRUE (rewritten.startsWith (prefix + "\n\n<group> group_label=\"L1\"\n\n<region> sample=a.wav")) << rewritten;
    EXPECT_TRUE (rewritten.endsWith ("<curve> curve_index=7 v127=1\n\n<effect> type=lpf_2p\n\n<midi> x=1\n\n"));
}

// The opening of the output is taken from the sources when no header is passed. A source without a
// global section contributes none, and the text then begins with its group.
TEST (CorvaneImportedSfzPatcher, DocumentStartsWithTheFirstGlobalSectionOrTheFirstGroup)
{
    const auto folder = test_scratch::freshFolder ("start");
    const auto bare = writeSource (folder, "bare.sfz", "<group> a=1\n<region> sample=a.wav\n");
    const auto withGlobal = writeSource (folder, "global.sfz", "// two\n\n<global> volume=-2\n<region> sample=b.wav\n");

    EXPECT_TRUE (exportText ({ linked (bare, 0, "a.wav") }, folder).startsWith ("<group> a=1\ngroup_label="));

    // Two sources in one output: the global section of the first group that has one.
    const auto text = exportText ({ linked (bare, 0, "a.wav"), linked (withGlobal, 0, "b.wav") }, folder);
    // The global section comes from the second source, yet it has to stand above the group of the
    // first. The comment ahead of it moves along.
    EXPECT_TRUE (text.startsWith ("// two\n\n<global> volume=-2\n\n<group> a=1\n")) << text;
    EXPECT_TRUE (text.contains ("<group>\ngroup_label=\"L1\"\n\n<region> sample=b.wav")) << text;

    // Regions without a source are plain, in a group of their own for their layer.
    RenderedRegion plain;
    // Has neither a source path nor an index, which is valid; having just one of the two is an
    // error, as the failure test shows.
    plain.renderedFile = folder.getChildFile ("Samples/p.wav");
    plain.layerId = 1;
    plain.layerName = "L1";
    plain.loopStart = 3;
    plain.loopEnd = 9;
    // Both regions are in layer 1, but the plain one has no source group to share and gets a bare
    // group. With no source text to patch, it is written one opcode to a line, including tune,
    // volume and pan at 0.
    EXPECT_TRUE (exportText ({ linked (bare, 0, "a.wav"), plain }, folder)
                     .endsWith ("<group>\ngroup_label=\"L1\"\n\n<region>\nsample=Samples/p.wav\nlokey=0\nhikey=127\npitch_keycenter=60\n"
                                "lovel=0\nhivel=127\ntranspose=0\ntune=0\nvolume=0\npan=0\nloop_mode=loop_continuous\nloop_type=forward\n"
                                "loop_start=3\nloop_end=9\n\n"));
}

TEST (CorvaneImportedSfzPatcher, SamplePathsReadBackThroughTheParser)
{
    const auto folder = test_scratch::freshFolder ("paths");
    const auto source = writeSource (folder, "src.sfz", "<region> sample=a.wav\n");

    for (const juce::String name : { "Samples/*kick.wav", "Samples/C4 v=100.wav", "Samples/My Piano.wav" })
    {
        auto r = linked (source, 0, name);
        const auto text = exportText ({ r }, folder);
        const auto parsed = corvane::sfz_parse::parseText (text);
        ASSERT_EQ (parsed.regions.size(), 1u) << text;
        // Quotes and the direction of slashes are evened out first, so the test pins the path that
        // is read back and not the way it was written.
        EXPECT_EQ (parsed.regions[0].opcodes.at ("sample").trim().unquoted().replaceCharacter ('\\', '/'), name) << text;
    }
}

// Covers failures from the region's metadata through reading the source to the final commit. In
// each, the writer returns false, gives an exact message and leaves the existing output alone.
TEST (CorvaneImportedSfzPatcher, EveryFailureLeavesTheOutputByteIdentical)
{
    const auto folder = test_scratch::freshFolder ("failures");
    const auto good = writeSource (folder, "good.sfz", "<region> sample=a.wav\n<region> sample=b.wav\n");
    const auto empty = writeSource (folder, "empty.sfz", "");
    const auto silent = writeSource (folder, "silent.sfz", "<group>\n<region> lokey=1\n");

    // One byte over the size bound, as a sparse file: it would parse (it starts with a
    // playable region), but is refused before it is read.
    const auto huge = writeSource (folder, "huge.sfz", "<region> sample=a.wav\n");
    {
        // The inner block closes the stream before the size is checked. Seeking to maxFileBytes
        // and writing one byte there makes the file one byte longer than the bound, while the
        // region at its start remains.
        juce::FileOutputStream stream (huge);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (stream.setPosition (corvane::sfz_parse::maxFileBytes));
        ASSERT_TRUE (stream.writeByte ('\n'));
    }
    // The bound is written out as a number, 33554432 bytes plus one, so a change to the parser's
    // constant shows up here.
    ASSERT_EQ (huge.getSize(), (int64_t { 32 } << 20) + 1);

    auto noIndex = linked (good, 0, "a.wav");
    // -1 means no index. The path is still set, so the pair is incomplete; the next region has the
    // reverse, index 0 without a path.
    noIndex.sourceRegionIndex = -1;
    auto noPath = linked (good, 0, "a.wav");
    noPath.sourceSfzFile.clear();

    struct Case
    {
        const char* name;
        juce::Array<RenderedRegion> regions;
        juce::String error;
        bool refuseCommit = false;
    };

    // A valid region ahead of a bad one doesn't save the export, as the first case shows. good.sfz
    // has regions 0 and 1, so 2 is the first index out of range. The last case uses a valid link,
    // which leaves the refused commit as its sole cause of failure.
    const Case cases[] = {
        { "path without index", { linked (good, 0, "a.wav"), noIndex }, "A region has incomplete SFZ source metadata: a.wav" },
        { "index without path", { noPath }, "A region has incomplete SFZ source metadata: a.wav" },
        { "missing source", { linked (folder.getChildFile ("gone.sfz"), 0, "a.wav") }, "A source SFZ file is missing: gone.sfz" },
        { "source is a folder", { linked (folder.getChildFile ("sub"), 0, "a.wav") }, "A source SFZ file is missing: sub" },
        { "empty source", { linked (empty, 0, "a.wav") }, "Couldn't read playable regions from source SFZ: empty.sfz" },
        { "no sample", { linked (silent, 0, "a.wav") }, "Couldn't read playable regions from source SFZ: silent.sfz" },
        { "source over the size bound", { linked (huge, 0, "a.wav") }, "Couldn't read playable regions from source SFZ: huge.sfz" },
        { "index gone", { linked (good, 2, "a.wav") }, "A source SFZ region index is no longer valid: 2" },
        { "write refused", { linked (good, 1, "b.wav") }, "Couldn't write the SFZ file.", true },
    };

    // Making the folder after the table is early enough, because `linked` only builds paths and
    // the sources are looked at inside the loop.
    folder.getChildFile ("sub").createDirectory();
    const auto out = folder.getChildFile ("out.sfz");
    const std::string before = "// the user's file\r\n<region> sample=keep.wav\r\n";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Restores the file before each case, so damage done by one can't carry over into the
        // next. Writing raw data keeps the line endings exactly as in the string compared below.
        ASSERT_TRUE (out.replaceWithData (before.data(), before.size()));
        juce::String error;
        // Declared inside the loop so that the refusal ends with its own case. It is switched on
        // only after the output has been prepared, just ahead of the call that is meant to fail.
        std::optional<AtomicFileReplacement::ScopedCommitFailureForTesting> refuse;

        if (c.refuseCommit)
            refuse.emplace();

        EXPECT_FALSE (patcher::writeStructuredSfz (out, {}, folder, c.regions, error));
        EXPECT_EQ (error, c.error);
        EXPECT_EQ (bytesOf (out), before);
    }
}
} // namespace
