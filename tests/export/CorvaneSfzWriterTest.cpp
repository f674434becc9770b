/*
 * Feeds hand-built regions to the SFZ writer and checks the text it produces: byte for byte
 * against golden files, by searching for exact fragments, and by parsing it again with the
 * project's own parser. Most tests go through writeAndRead(), which writes into a fresh folder and
 * returns the file's text; tests that care about the path, the project data or a failure call the
 * writer themselves. Output has CR LF line ends, so fragments that span lines are compared after
 * turning them into plain line feeds. The failure tests also check what is left on disk.
 */
#include "TestScratchFolder.h"
#include "export/ExportTestSupport.h"

#include "export/CorvaneSfzTextRules.h"
#include "export/CorvaneSfzWriter.h"
#include "import/CorvaneSfzParser.h"
#include "model/AtomicFileReplacement.h"
#include "support/FullDiskTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using Region = CorvaneSfzWriter::RenderedRegion;

using export_test::bytesOf;

// Everything else keeps its default, so the volume line is all that this argument changes in the
// output.
CorvaneProjectDocument::Data projectWithVolume (int instrumentVolumeDb)
{
    CorvaneProjectDocument::Data data;
    data.sampleMap.instrumentVolumeDb = instrumentVolumeDb;
    return data;
}

// The region of both worked examples: keys 58..62, root 60, velocities 0..100, tune -3,
// loop 12000..43999, rendered as C4-100-7QK2.wav into "Piano Samples".
Region softRegion (const juce::File& samplesFolder)
{
    // Transpose, volume and pan stay at 0, so the compact text shows only the tuning of -3. No WAV
    // is made for the name: these tests look at text, and the write succeeds without the sample.
    Region r;
    r.renderedFile = samplesFolder.getChildFile ("C4-100-7QK2.wav");
    r.layerId = 1;
    r.layerName = "Soft";
    r.lowKey = 58;
    r.highKey = 62;
    r.rootKey = 60;
    r.lowVelocity = 0;
    r.highVelocity = 100;
    r.tune = -3;
    r.loopStart = 12000;
    r.loopEnd = 43999;
    return r;
}

// Places the SFZ above the samples folder for both layouts, which is enough as only the text is
// examined. It uses EXPECT_* because ASSERT_* cannot stand in a function that returns a value. The
// returned text still has its CR LF line ends.
juce::String writeAndRead (const juce::Array<Region>& regions, bool compact, int instrumentVolumeDb = 0)
{
    const auto folder = test_scratch::freshFolder ("out");
    const auto samples = folder.getChildFile ("Piano Samples");
    const auto sfz = folder.getChildFile ("Piano.sfz");
    juce::String error;
    EXPECT_TRUE (CorvaneSfzWriter::write (sfz, projectWithVolume (instrumentVolumeDb), samples, regions, compact, error)) << error;
    EXPECT_TRUE (error.isEmpty());
    return sfz.loadFileAsString();
}

TEST (CorvaneSfzWriter, WorkedExamplesMatchTheirGoldenFilesByteForByte)
{
    struct Case
    {
        bool compact;
        const char* golden;
    };

    for (const auto& c : { Case { false, "normal-layout-one-looped-region.sfz" }, Case { true, "compact-layout-one-looped-region.sfz" } })
    {
        SCOPED_TRACE (c.golden);
        const auto folder = test_scratch::freshFolder (c.compact ? "compact" : "normal");
        const auto samples = folder.getChildFile ("Piano Samples");
        const auto sfz = c.compact ? samples.getChildFile ("Piano.sfz") : folder.getChildFile ("Piano.sfz");
        // The compact SFZ goes into this folder, and the writer does not create a missing parent
        // folder but reports a failure.
        samples.createDirectory();
        juce::String error;

        ASSERT_TRUE (CorvaneSfzWriter::write (sfz, projectWithVolume (-6), samples, { softRegion (samples) }, c.compact, error)) << error;
        // Comparing bytes rather than loaded text makes line ends and encoding part of the check.
        EXPECT_EQ (bytesOf (sfz), bytesOf (export_test::sfzFixture (c.golden)));

        // The same input again gives the same bytes.
        ASSERT_TRUE (CorvaneSfzWriter::write (sfz, projectWithVolume (-6), samples, { softRegion (samples) }, c.compact, error));
        // The second write also replaces an existing file, where the first one created it.
        EXPECT_EQ (bytesOf (sfz), bytesOf (export_test::sfzFixture (c.golden)));
    }
}

TEST (CorvaneSfzWriter, TargetGetsTheSfzExtension)
{
    struct Case
    {
        const char* given;
        const char* written;
    };

    // An extension that is already sfz in any case is kept as typed. Whatever follows the last dot
    // counts as an extension, so the ".5" of "Grand 1.5" is replaced and not extended.
    for (const auto& c : { Case { "Piano", "Piano.sfz" }, Case { "Piano.SFZ", "Piano.SFZ" }, Case { "Grand 1.5", "Grand 1.sfz" } })
    {
        SCOPED_TRACE (c.given);
        const auto folder = test_scratch::freshFolder ("names");
        juce::String error;
        // An empty region list is valid and still gives a file, holding the header alone.
        ASSERT_TRUE (CorvaneSfzWriter::write (folder.getChildFile (c.given), {}, folder.getChildFile ("S"), {}, false, error));
        EXPECT_TRUE (folder.getChildFile (c.written).existsAsFile());
        // Exactly one file: nothing is left under the name as given, and no temporary file.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
    }
}

TEST (CorvaneSfzWriter, InstrumentVolumeIsClampedIntoMinusSixtyToZero)
{
    // One value above the range, one below and one inside: 3 becomes 0, -75 becomes -60, and -6
    // passes unchanged.
    for (const auto& [given, written] : { std::pair { 3, "volume=0\n" }, { -75, "volume=-60\n" }, { -6, "volume=-6\n" } })
    {
        const auto text = writeAndRead ({}, false, given);
        // Header alone: "<global>" then the volume line, then one empty line.
        EXPECT_TRUE (text.replace ("\r\n", "\n").endsWith (juce::String ("<global>\n") + written + "\n")) << given;
    }
}

TEST (CorvaneSfzWriter, LoopOpcodesOnlyForAValidLoopInBothLayouts)
{
    struct Case
    {
        int64_t start, end;
        bool written;
    };

    // A loop needs a start of at least 0 and an end not before it. So 0..0 is a loop of one frame
    // and is written, while 10..5 and -1..100 lose all three loop opcodes, not just the bad one.
    for (const auto& c : { Case { 0, 0, true }, Case { -1, -1, false }, Case { 10, 5, false }, Case { -1, 100, false } })
        for (const bool compact : { false, true })
        {
            SCOPED_TRACE (juce::String (c.start) + ".." + juce::String (c.end) + (compact ? " compact" : " normal"));
            Region r;
            r.renderedFile = juce::File ("/x/a.wav");
            r.loopStart = c.start;
            r.loopEnd = c.end;
            const auto text = writeAndRead ({ r }, compact);
            EXPECT_EQ (text.contains ("loop_mode=loop_continuous"), c.written);
            EXPECT_EQ (text.contains ("loop_start=" + juce::String (c.start)), c.written);
            EXPECT_EQ (text.contains ("loop_end="), c.written);
        }
}

TEST (CorvaneSfzWriter, ZeroTuningAndLevelAreLeftOutOnlyInTheCompactLayout)
{
    // Velocities are left unset and appear below as 0 and 127, so this also pins the defaults of a
    // region.
    Region r;
    r.renderedFile = juce::File ("/x/a.wav");
    r.lowKey = 1;
    r.highKey = 2;
    r.rootKey = 1;

    const auto compact = writeAndRead ({ r }, true).replace ("\r\n", "\n");
    // In the compact layout the group line holds keys and root, and the indented region line holds
    // velocities and sample. Transpose, tune, volume and pan are all 0 here and none of them
    // appears.
    EXPECT_TRUE (compact.contains ("<group> lokey=1 hikey=2 pitch_keycenter=1\n  <region> lovel=0 hivel=127 sample=a.wav\n\n"));

    const auto normal = writeAndRead ({ r }, false).replace ("\r\n", "\n");
    // The normal layout states all four even at 0, so each region there gives its own volume and
    // does not fall back on the global one.
    EXPECT_TRUE (normal.contains ("transpose=0\ntune=0\nvolume=0\npan=0\n\n"));

    r.transpose = -12;
    r.tune = 7;
    r.volume = -3;
    r.pan = 100;
    // Sample stands last on the line, after the tuning and level opcodes. The CR LF in the
    // fragment shows that nothing follows the name.
    EXPECT_TRUE (writeAndRead ({ r }, true).contains ("hivel=127 transpose=-12 tune=7 volume=-3 pan=100 sample=a.wav\r\n"));
}

TEST (CorvaneSfzWriter, LayersBecomeGroupsInOrderOfTheirFirstRegion)
{
    juce::Array<Region> regions;

    for (int i = 0; i < 4; ++i)
    {
        Region r;
        r.renderedFile = juce::File ("/x/r" + juce::String (i) + ".wav");
        // The ids run 7, 3, 7, 3. Sorting by id would put 3 first, and grouping only neighbours
        // would give four groups, so neither passes for order of first appearance.
        r.layerId = i % 2 == 0 ? 7 : 3;
        r.layerName = r.layerId == 7 ? "Seven" : "Three";
        regions.add (r);
    }

    const auto text = writeAndRead (regions, false);
    // Gives the position of a fragment in the text; the comparisons below chain these positions
    // from the first group to the last region.
    const auto order = [&] (const char* s)
    { return text.indexOf (s); };

    // Layer 7 comes first (its region is first); each group lists its regions in order.
    EXPECT_LT (order ("group_label=\"Seven\""), order ("sample=r0.wav"));
    EXPECT_LT (order ("sample=r0.wav"), order ("sample=r2.wav"));
    EXPECT_LT (order ("sample=r2.wav"), order ("group_label=\"Three\""));
    EXPECT_LT (order ("group_label=\"Three\""), order ("sample=r1.wav"));
    EXPECT_LT (order ("sample=r1.wav"), order ("sample=r3.wav"));
}

TEST (CorvaneSfzWriter, LayerNamesGiveCommentsAndLabelsThatInjectNothing)
{
    struct Case
    {
        // Comment and label hold their line feed, so text trailing after either one would fail the
        // match.
        juce::String name, comment, label;
    };

    // The comment keeps outer blanks and the label trims them, and a label with nothing left
    // becomes "Layer". Double quotes are dropped from both. In the long case the line feed and the
    // carriage return each become a blank and the quote vanishes, leaving one harmless line of
    // text.
    const Case cases[] = {
        { "  ", "//   \n", "group_label=\"Layer\"\n" },
        { "\"Soft\"", "// Soft\n", "group_label=\"Soft\"\n" },
        { " Loud ", "//  Loud \n", "group_label=\"Loud\"\n" },
        // A line break would end the comment and the label and start opcodes.
        { "Soft\nlokey=0\r\"<region> sample=evil.wav", "// Soft lokey=0 <region> sample=evil.wav\n",
          "group_label=\"Soft lokey=0 <region> sample=evil.wav\"\n" },
        // "/*" in a label would open a comment over the rest of the file.
        { "Pads /* soft", "// Pads /* soft\n", "group_label=\"Pads / * soft\"\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Region r;
        r.renderedFile = juce::File ("/x/a.wav");
        r.layerName = c.name;
        r.lowKey = 10;
        r.highKey = 20;
        const auto text = writeAndRead ({ r }, false);
        const auto lf = text.replace ("\r\n", "\n");
        // One joined fragment fixes the order and shows that no line slips in between the comment,
        // the group, its label and the region.
        EXPECT_TRUE (lf.contains (c.comment + "<group>\n" + c.label + "\n<region>\n")) << lf;

        // The project's own parser finds one region with the keys written and the label.
        const auto document = corvane::sfz_parse::parseText (text);
        // A count of one shows that the "<region>" inside a name did not start a header. The lokey
        // of 10 shows that the "lokey=0" in the same name did not become an opcode.
        ASSERT_EQ (document.regions.size(), 1u);
        EXPECT_EQ (document.regions[0].opcodes.at ("sample"), "a.wav");
        EXPECT_EQ (document.regions[0].opcodes.at ("lokey"), "10");
        // The expected value is cut from the label line between its first and last quote, so each
        // name needs to be spelled only once per case.
        EXPECT_EQ (document.regions[0].opcodes.at ("group_label"), c.label.fromFirstOccurrenceOf ("\"", false, false).upToLastOccurrenceOf ("\"", false, false));
    }
}

TEST (CorvaneSfzWriter, SampleNamesReadBackAsTheSameFile)
{
    // What forces quotes is a blank followed by a name and an equals sign. "x=y.wav" has the
    // equals sign but no blank before it, so it cannot split and is written bare.
    struct Case
    {
        const char* fileName;
        const char* written;
    };

    // A name with " name=" would split into two opcodes; one with "<...>" would start a
    // header: both are quoted. Plain names with blanks stay as they are.
    for (const auto& c : { Case { "C4 v=100.wav", "sample=\"C4 v=100.wav\"" }, Case { "My Piano C4.wav", "sample=My Piano C4.wav" },
                           Case { "a<region>b.wav", "sample=\"a<region>b.wav\"" }, Case { "x=y.wav", "sample=x=y.wav" } })
        for (const bool compact : { false, true })
        {
            SCOPED_TRACE (juce::String (c.fileName) + (compact ? " compact" : " normal"));
            Region r;
            r.renderedFile = juce::File ("/x").getChildFile (c.fileName);
            const auto text = writeAndRead ({ r }, compact);
            EXPECT_TRUE (text.contains (c.written)) << text;

            const auto document = corvane::sfz_parse::parseText (text);
            ASSERT_EQ (document.regions.size(), 1u);
            // Trimming and unquoting make the check hold whether or not the parser leaves the
            // quotes on the value.
            EXPECT_EQ (document.regions[0].opcodes.at ("sample").trim().unquoted(), c.fileName);
        }
}

TEST (CorvaneSfzWriter, DefaultPathReadsBackAsTheSamplesFolder)
{
    // The second folder name has " v=", which would read as a new opcode, so the path is quoted,
    // with its closing slash inside the quotes.
    for (const auto& [folderName, written] : { std::pair { "Piano Samples", "default_path=Piano Samples/\n" },
                                               { "Piano v=2 Samples", "default_path=\"Piano v=2 Samples/\"\n" } })
    {
        const auto folder = test_scratch::freshFolder ("default-path");
        Region r;
        r.renderedFile = folder.getChildFile (folderName).getChildFile ("a.wav");
        juce::String error;
        ASSERT_TRUE (CorvaneSfzWriter::write (folder.getChildFile ("a.sfz"), {}, folder.getChildFile (folderName), { r }, false, error));
        const auto text = folder.getChildFile ("a.sfz").loadFileAsString();
        EXPECT_TRUE (text.replace ("\r\n", "\n").contains (written)) << text;

        const auto document = corvane::sfz_parse::parseText (text);
        ASSERT_EQ (document.regions.size(), 1u);
        // The path is read from the region, as the parser hands each region the default_path that
        // applies to it.
        EXPECT_EQ (document.regions[0].defaultPath.trim().unquoted(), juce::String (folderName) + "/");
    }
}

TEST (CorvaneSfzWriter, ImportedRegionsTakeTheStructuredPathOnlyInTheNormalLayout)
{
    Region plain;
    plain.renderedFile = juce::File ("/x/a.wav");
    // Differs from the plain region only in its source reference, so that alone decides the path
    // taken. The source file does not exist, which makes the structured path fail in a
    // recognisable way.
    Region imported = plain;
    imported.sourceSfzFile = "/nowhere/gone.sfz";
    imported.sourceRegionIndex = 0;

    EXPECT_FALSE (CorvaneSfzWriter::usesStructuredExport ({ plain }, false));
    // One imported region among plain ones is enough to switch the whole file to the structured
    // path.
    EXPECT_TRUE (CorvaneSfzWriter::usesStructuredExport ({ plain, imported }, false));
    EXPECT_FALSE (CorvaneSfzWriter::usesStructuredExport ({ plain, imported }, true));

    // The structured path reports its own failure; the compact one writes plain text.
    const auto folder = test_scratch::freshFolder ("choice");
    juce::String error;
    EXPECT_FALSE (CorvaneSfzWriter::write (folder.getChildFile ("a.sfz"), {}, folder.getChildFile ("S"), { plain, imported }, false, error));
    EXPECT_EQ (error, "A source SFZ file is missing: gone.sfz");
    // The missing source stops the export before any output file appears.
    EXPECT_FALSE (folder.getChildFile ("a.sfz").exists());

    error.clear();
    EXPECT_TRUE (CorvaneSfzWriter::write (folder.getChildFile ("a.sfz"), {}, folder.getChildFile ("S"), { plain, imported }, true, error));
    // Compact output does not need the source file, so the same two regions that failed above are
    // both written.
    EXPECT_EQ (corvane::sfz_parse::parseText (folder.getChildFile ("a.sfz").loadFileAsString()).regions.size(), 2u);
}

TEST (CorvaneSfzWriter, AFailedWriteLeavesTheOldFileAsItWas)
{
    const auto folder = test_scratch::freshFolder ("fail");
    const auto sfz = folder.getChildFile ("Piano.sfz");
    ASSERT_TRUE (sfz.replaceWithText ("old contents"));
    Region r;
    r.renderedFile = juce::File ("/x/a.wav");

    {
        // Makes the replacement fail for as long as this object lives. The inner block ends it
        // before the next write, which has to fail for a reason of its own.
        const AtomicFileReplacement::ScopedCommitFailureForTesting refuse;
        juce::String error;
        EXPECT_FALSE (CorvaneSfzWriter::write (sfz, {}, folder.getChildFile ("S"), { r }, false, error));
        EXPECT_EQ (error, "Couldn't write the SFZ file.");
    }

    EXPECT_EQ (bytesOf (sfz), "old contents");

    juce::String error;
    // A second way to fail, with the same message: the folder named in the path is missing and is
    // not created.
    EXPECT_FALSE (CorvaneSfzWriter::write (folder.getChildFile ("missing/Piano.sfz"), {}, folder, { r }, false, error));
    EXPECT_EQ (error, "Couldn't write the SFZ file.");
    // The one file is Piano.sfz with its old contents.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1); // no temporary file left
}

// The text writer on a disk that fills up part way (12 kB of room for a longer text,
// then 4 kB): the old file byte for byte, no temporary file, and false.
TEST (CorvaneSfzWriter, TheTextWriterKeepsTheOldFileOnAFullDisk)
{
    // The old file is 30000 bytes, more than either limit, so a partly written text could not be
    // mistaken for it.
    const auto folder = test_scratch::freshFolder ("full");
    const auto sfz = folder.getChildFile ("Piano.sfz");
    const std::string old (30000, 'o');
    std::string text;
    for (int i = 0; i < 800; ++i)
        text += "<region> sample=a.wav key=" + std::to_string (i % 128) + "\n";
    // Each line is at least 28 bytes, so 800 of them come to 22400 or more. A text that fitted
    // into 12 kB would let the write succeed and test nothing.
    ASSERT_GT (text.size(), (size_t) 12 * 1024);

    for (const rlim_t room : { (rlim_t) 12 * 1024, (rlim_t) 4 * 1024 })
    {
        SCOPED_TRACE ((int) room);
        // Restored in each round while no limit is active, since writing these 30000 bytes would
        // itself exceed it.
        ASSERT_TRUE (sfz.replaceWithData (old.data(), old.size()));
        // Starts as true, so the check below passes only if the call really returned false.
        bool written = true;
        {
            test_support::ScopedFileSizeLimit full (room);
            // Without a working limit the write would simply succeed, so the test stops here
            // rather than blame the writer.
            ASSERT_TRUE (full.isActive());
            written = corvane::sfz_text::writeTextFile (sfz, text);
        }
        EXPECT_FALSE (written);
        EXPECT_EQ (bytesOf (sfz), old);
        EXPECT_EQ (test_support::temporaryFilesIn (folder), juce::StringArray());
    }

    // The same text goes through once the limit is gone, which shows that the lack of room caused
    // the failures above.
    ASSERT_TRUE (corvane::sfz_text::writeTextFile (sfz, text));
    EXPECT_EQ (sfz.getSize(), (int64_t) (text.size() + 800)); // each line feed became CR LF
}
} // namespace

namespace
{
// A layer that plays at note-off: its group starts at the note-off and plays the map's
// envelope; other layers' groups stay as they are. The texts by hand: times in seconds
// without trailing zeros, sustain in percent.
TEST (CorvaneSfzWriter, ANoteOffLayerIsAGroupTriggeredAtNoteOffWithTheMapsEnvelope)
{
    // Two layers with the same keys, velocities and tuning, of which only the second plays at
    // note-off. Any difference between their groups, apart from names and samples, therefore comes
    // from the trigger.
    const auto folder = test_scratch::freshFolder ("note-off");
    const auto samples = folder.getChildFile ("Piano Samples");
    auto project = projectWithVolume (0);
    SampleMapLayerProjectState keys, tail;
    // The ids 1 and 2 match the layerId of the two regions below, which is how a region and the
    // settings of its layer belong together.
    keys.id = 1;
    keys.name = "Soft";
    tail.id = 2;
    tail.name = "Release";
    tail.noteOffTrigger = true;
    project.sampleMap.layers = { keys, tail };
    // Attack, hold, decay, sustain, release, with times in milliseconds: 20 is written as 0.02,
    // 1250 as 1.25 and 3000 as 3, while the sustain of 35 stays as it is.
    project.sampleMap.envelope = { 0, 20, 1250, 35, 3000 };

    auto held = softRegion (samples);
    // Drops the loop of the worked example, so no loop opcodes appear in the expected texts.
    held.loopStart = held.loopEnd = -1;
    auto released = held;
    released.layerId = 2;
    released.layerName = "Release";
    released.renderedFile = samples.getChildFile ("C4-rel.wav");

    // Both layouts go into one folder under different names, so neither call overwrites the
    // other's file.
    const auto write = [&] (bool compact)
    {
        const auto sfz = folder.getChildFile (compact ? "Compact.sfz" : "Normal.sfz");
        juce::String error;
        EXPECT_TRUE (CorvaneSfzWriter::write (sfz, project, samples, { held, released }, compact, error)) << error;
        return sfz.loadFileAsString().replace ("\r\n", "\n");
    };

    // The region text is the same for both layers: trigger and envelope stand on the group, and
    // the region inherits them.
    const auto regionLines = [] (const char* sample)
    {
        return juce::String ("<region>\nsample=") + sample
               + "\nlokey=58\nhikey=62\npitch_keycenter=60\nlovel=0\nhivel=100\ntranspose=0\ntune=-3\nvolume=0\npan=0\n\n";
    };
    const auto header = juce::String ("// Corvane export\n<control>\ndefault_path=Piano Samples/\n\n<global>\nvolume=0\n\n");
    // The whole file is compared, so a trigger or envelope line in the Soft group would fail as
    // surely as a missing one in Release.
    EXPECT_EQ (write (false), header + "// Soft\n<group>\ngroup_label=\"Soft\"\n\n" + regionLines ("C4-100-7QK2.wav")
                                  + "// Release\n<group>\ngroup_label=\"Release\"\ntrigger=release\nampeg_attack=0\nampeg_hold=0.02\n"
                                    "ampeg_decay=1.25\nampeg_sustain=35\nampeg_release=3\n\n"
                                  + regionLines ("C4-rel.wav"));

    // Both regions have the same keys and root, yet each gets a group of its own, because the
    // trigger and envelope on the second group line must not reach the held sample. This header
    // has no default_path.
    EXPECT_EQ (write (true), "// Corvane export\n<control>\n\n<global>\nvolume=0\n\n"
                             "<group> lokey=58 hikey=62 pitch_keycenter=60\n  <region> lovel=0 hivel=100 tune=-3 sample=C4-100-7QK2.wav\n\n"
                             "<group> lokey=58 hikey=62 pitch_keycenter=60 trigger=release ampeg_attack=0 ampeg_hold=0.02 "
                             "ampeg_decay=1.25 ampeg_sustain=35 ampeg_release=3\n  <region> lovel=0 hivel=100 tune=-3 sample=C4-rel.wav\n\n");
}
} // namespace
