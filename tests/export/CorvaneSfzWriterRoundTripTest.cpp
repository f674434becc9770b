// Every SFZ the writer makes reads back through the project's own SFZ import with the
// values it was given.

#include "model/SampleFileTestSupport.h"
#include "export/ExportTestSupport.h"

#include "export/CorvaneImportedSfzPatcher.h"
#include "export/CorvaneSfzWriter.h"
#include "import/CorvaneSfzImporter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
using Region = CorvaneSfzWriter::RenderedRegion;

// Loops written here must end at or before that frame: makeMap reaches 811 at most, and the
// hand-made loops further down end at 950 and 999, so the last one uses the whole file.
constexpr int sampleFrames = 1000; // so the last frame is 999

// The parent folder is made first because callers pass paths in folders that do not exist yet,
// such as "Inst Samples" inside a fresh scratch folder.
void writeWav (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    sample_file_test::writeBytes (file, sample_file_test::simpleWav (1, 44100, sampleFrames));
}

using export_test::bytesOf;

// What the import reads of one region, in the writer's terms.
struct ReadBack
{
    // Bare file name without its folder, so a comparison does not depend on where the scratch
    // folder lies.
    juce::String file;
    int lowKey, highKey, rootKey, lowVelocity, highVelocity, transpose, tune, volume, pan;
    // Both are -1 when the region has no loop; expected() and readBack() must agree on that for
    // the comparison to hold.
    int64_t loopStart, loopEnd;
    juce::String groupName;

    // Compares field by field, so a single EXPECT_EQ covers the whole region, group name included.
    bool operator== (const ReadBack&) const = default;
};

// GoogleTest picks this up to print a ReadBack in a failure message; without it a mismatch would
// show as raw bytes.
std::ostream& operator<< (std::ostream& os, const ReadBack& r)
{
    return os << r.file << " keys " << r.lowKey << ".." << r.highKey << " root " << r.rootKey << " vel " << r.lowVelocity << ".."
              << r.highVelocity << " transpose " << r.transpose << " tune " << r.tune << " volume " << r.volume << " pan " << r.pan
              << " loop " << r.loopStart << ".." << r.loopEnd << " group '" << r.groupName << "'";
}

// The group name is passed in rather than taken from the region, because the compact layout does
// not carry layer names into the file.
ReadBack expected (const Region& r, const juce::String& groupName)
{
    // A start of 0 is a real loop start, and start equal to end still counts. An unusable pair
    // such as 10..5 turns into -1..-1, the same as no loop at all.
    const bool loops = r.loopStart >= 0 && r.loopEnd >= r.loopStart;
    return { r.renderedFile.getFileName(), r.lowKey, r.highKey, r.rootKey, r.lowVelocity, r.highVelocity, r.transpose, r.tune,
             r.volume, r.pan, loops ? r.loopStart : -1, loops ? r.loopEnd : -1, groupName };
}

// Missing keys, root and velocities become -1, a value no region here uses, so a lost opcode shows
// as a mismatch. Missing tuning, volume and pan become 0, because the compact layout leaves zeros
// out on purpose. The import's names are shifted against the writer's: its tune is the writer's
// transpose, and its fineTune is the writer's tune.
ReadBack readBack (const SampleMapImportedSampleInfo& info)
{
    const auto clip = info.clipPoints.value_or (WaveformClipPoints {});
    const bool loops = info.loopModeId.has_value() && clip.loopStart >= 0;
    // Passes for a region without a loop mode. It is an EXPECT because ASSERT_* can only be used
    // in functions that return void.
    EXPECT_TRUE (! info.loopModeId.has_value() || *info.loopModeId == 1) << "forward loops only";
    return { juce::File (info.source.cacheFilePath).getFileName(), info.keyLow.value_or (-1), info.keyHigh.value_or (-1),
             info.rootNote.value_or (-1), info.lowVelocity.value_or (-1), info.highVelocity.value_or (-1), info.tune.value_or (0),
             info.fineTune.value_or (0), info.volume.value_or (0), info.pan.value_or (0), loops ? clip.loopStart : -1,
             loops ? clip.loopEnd : -1, info.groupName };
}

// A map of `layers` layers with three regions each, every value different, with loops
// on every region, on none, or on every other one.
enum class Loops
{
    none,
    all,
    alternate
};

// One running number n, counted over all layers, drives most values, so swapped or shifted fields
// show up. Layer 2, i 1 gives n = 4: keys 40..44, root 42, velocities 30..59, transpose 0, tune
// -12, volume -4, pan -14, and a loop of 104..804 if looped. With four layers n ends at 11, which
// keeps keys (75..79), velocities (90..119) and pan (49) inside their ranges.
juce::Array<Region> makeMap (int layers, Loops loops, const juce::File& samplesFolder)
{
    juce::Array<Region> regions;

    for (int layer = 1; layer <= layers; ++layer)
        for (int i = 0; i < 3; ++i)
        {
            const int n = (layer - 1) * 3 + i;
            Region r;
            r.renderedFile = samplesFolder.getChildFile ("L" + juce::String (layer) + " R" + juce::String (i) + ".wav");
            r.layerId = layer * 10;
            r.layerName = "Layer " + juce::String (layer);
            r.lowKey = 20 + n * 5;
            r.highKey = r.lowKey + 4;
            r.rootKey = r.lowKey + 2;
            r.lowVelocity = (layer - 1) * 30;
            r.highVelocity = r.lowVelocity + 29;
            r.transpose = n % 3 - 1;
            r.tune = n * 7 - 40;
            r.volume = -n;
            r.pan = n * 9 - 50;
            // Alternate loops the even n, so within one file looped and unlooped regions stand
            // side by side and a loop that leaks into the next region would be noticed.
            const bool looped = loops == Loops::all || (loops == Loops::alternate && n % 2 == 0);
            r.loopStart = looped ? 100 + n : -1;
            r.loopEnd = looped ? 800 + n : -1;
            // The region's name and the file on disk are the same, so the sample line points at a
            // real WAV when the import runs.
            writeWav (r.renderedFile);
            regions.add (r);
        }

    return regions;
}

TEST (CorvaneSfzWriterRoundTrip, PlainLayoutsReadBackThroughTheImport)
{
    // Two layouts, four layer counts and three loop settings give 24 files, each in its own fresh
    // folder.
    for (const bool compact : { false, true })
        for (int layers = 1; layers <= 4; ++layers)
            for (const auto loops : { Loops::none, Loops::all, Loops::alternate })
            {
                SCOPED_TRACE (juce::String (compact ? "compact, " : "normal, ") + juce::String (layers) + " layers, loops "
                              + juce::String ((int) loops));
                const auto folder = test_scratch::freshFolder ("plain");
                const auto samples = folder.getChildFile ("Inst Samples");
                const auto regions = makeMap (layers, loops, samples);
                // The compact text has no default_path, so its SFZ must lie beside the samples.
                // The normal one sits a level higher and names the samples folder in default_path.
                const auto sfz = compact ? samples.getChildFile ("Inst.sfz") : folder.getChildFile ("Inst.sfz");

                // A compact region without a volume of its own takes the global one, so
                // the compact rows keep the instrument volume at 0 (see the test below).
                CorvaneProjectDocument::Data project;
                project.sampleMap.instrumentVolumeDb = compact ? 0 : -6;
                juce::String error;
                ASSERT_TRUE (CorvaneSfzWriter::write (sfz, project, samples, regions, compact, error)) << error;

                const auto imported = corvane::sfz_import::importFile (sfz);
                ASSERT_TRUE (imported.error.isEmpty()) << imported.error;
                // Stops the test on a wrong count, since the loop below indexes both arrays with
                // the same i. Matching by position works because makeMap already adds its regions
                // layer by layer, the order in which the writer emits them.
                ASSERT_EQ (imported.samples.size(), regions.size());

                for (int i = 0; i < regions.size(); ++i)
                {
                    const auto& r = regions.getReference (i);
                    // Compact groups carry no label and the import numbers them from 1. Every
                    // region here has its own key range and so its own group: region 0 comes back
                    // as "Group 1".
                    const auto groupName = compact ? "Group " + juce::String (i + 1) : r.layerName;
                    EXPECT_EQ (readBack (imported.samples.getReference (i)), expected (r, groupName));
                    // The id is the region's zero-based position in the file, as text. recordOf()
                    // turns it back into the source region index.
                    EXPECT_EQ (imported.samples.getReference (i).source.sourceId, juce::String (i));
                }
            }
}

// A root outside its region's keys is written as the region holds it and reads back the
// same, in both layouts.
TEST (CorvaneSfzWriterRoundTrip, ARootOutsideItsKeysIsWrittenAsItIs)
{
    for (const bool compact : { false, true })
    {
        SCOPED_TRACE (compact ? "compact" : "normal");
        const auto folder = test_scratch::freshFolder ("roots");
        const auto samples = folder.getChildFile ("Inst Samples");
        auto regions = makeMap (1, Loops::none, samples); // keys 20..24, 25..29, 30..34
        // 96 lies above keys 20..24, while 0 and 127 are the two ends of the MIDI range. The 0
        // also shows that a root of zero is not taken for a missing one.
        regions.getReference (0).rootKey = 96;
        regions.getReference (1).rootKey = 0;
        regions.getReference (2).rootKey = 127;

        const auto sfz = compact ? samples.getChildFile ("Inst.sfz") : folder.getChildFile ("Inst.sfz");
        CorvaneProjectDocument::Data project;
        juce::String error;
        ASSERT_TRUE (CorvaneSfzWriter::write (sfz, project, samples, regions, compact, error)) << error;

        const auto text = sfz.loadFileAsString();
        // Looking at the text itself catches an error that the writer and the import might share
        // and that would cancel out in the round trip.
        for (const char* opcode : { "pitch_keycenter=96", "pitch_keycenter=0", "pitch_keycenter=127" })
            EXPECT_TRUE (text.contains (opcode)) << opcode;

        const auto imported = corvane::sfz_import::importFile (sfz);
        ASSERT_TRUE (imported.error.isEmpty()) << imported.error;
        ASSERT_EQ (imported.samples.size(), 3);
        // These compare the optional itself, so an unread root fails even where 0 is expected;
        // value_or (0) would hide that for the second region.
        EXPECT_EQ (imported.samples.getReference (0).rootNote, 96);
        EXPECT_EQ (imported.samples.getReference (1).rootNote, 0);
        EXPECT_EQ (imported.samples.getReference (2).rootNote, 127);
    }
}

TEST (CorvaneSfzWriterRoundTrip, CompactRegionWithoutVolumeTakesTheInstrumentVolume)
{
    // What a sampler plays: the global volume stands in for a region that has none.
    const auto folder = test_scratch::freshFolder ("compact-volume");
    const auto samples = folder.getChildFile ("S");
    auto regions = makeMap (1, Loops::none, samples);
    // A compact region leaves out a volume of 0, so the file has only the global value for this
    // one.
    regions.getReference (0).volume = 0;
    CorvaneProjectDocument::Data project;
    project.sampleMap.instrumentVolumeDb = -6;
    juce::String error;
    ASSERT_TRUE (CorvaneSfzWriter::write (samples.getChildFile ("a.sfz"), project, samples, regions, true, error));
    const auto imported = corvane::sfz_import::importFile (samples.getChildFile ("a.sfz"));
    ASSERT_EQ (imported.samples.size(), 3);
    // The global volume is replaced, not added to: region 0 reads -6, and region 1 keeps its own
    // -1 instead of becoming -7.
    EXPECT_EQ (imported.samples[0].volume.value_or (0), -6);
    EXPECT_EQ (imported.samples[1].volume.value_or (0), -1);
}

// The writer's record of an imported region, as the export fills it.
Region recordOf (const SampleMapImportedSampleInfo& info, const juce::File& renderedFile)
{
    // Absent values become playable defaults here, full key and velocity range and root 60, unlike
    // the -1 markers of readBack(), since this record is written out again.
    Region r;
    r.renderedFile = renderedFile;
    r.layerId = info.groupIndex.value_or (0);
    r.layerName = info.groupName;
    r.lowKey = info.keyLow.value_or (0);
    r.highKey = info.keyHigh.value_or (127);
    r.rootKey = info.rootNote.value_or (60);
    r.lowVelocity = info.lowVelocity.value_or (0);
    r.highVelocity = info.highVelocity.value_or (127);
    r.transpose = info.tune.value_or (0);
    r.tune = info.fineTune.value_or (0);
    r.volume = info.volume.value_or (0);
    r.pan = info.pan.value_or (0);
    const auto clip = info.clipPoints.value_or (WaveformClipPoints {});
    // Clip points count as a loop only together with a loop mode; otherwise both ends are set to
    // -1, which the writer takes as no loop.
    r.loopStart = info.loopModeId.has_value() ? clip.loopStart : -1;
    r.loopEnd = info.loopModeId.has_value() ? clip.loopEnd : -1;
    // The source path and the index tie the record to its region in the original text. Having them
    // is what sends a normal-layout write down the structured path.
    r.sourceSfzFile = info.source.sourceFilePath;
    r.sourceRegionIndex = info.source.sourceId.getIntValue();
    return r;
}

// Import, turn each result into a writer record, edit it, export, import again and compare. The
// regions keep their link to the source file, so this runs the structured export and not the plain
// layout.
TEST (CorvaneSfzWriterRoundTrip, StructuredExportOfAnImportedMapReadsBack)
{
    // A hand-written source: opcodes inherited from groups, a key opcode on a later
    // line, a region without a sample, loops in several spellings.
    const char* sourceText = "// hand-written\n<control>\ndefault_path=src/\n\n<global> ampeg_release=0.3\n\n"
                             "<group> group_label=Soft lovel=0 hivel=63 loop_mode=loop_continuous\n"
                             "<region> sample=a.wav lokey=30 hikey=34\npitch_keycenter=32 loop_start=10 loop_end=500\n"
                             "<region> lokey=1 // no sample: not counted\n"
                             "<region> sample=b.wav\nkey=40 tune=12 // one key\n"
                             "<group> group_label=\"Loud\" lovel=64 hivel=127\n"
                             "<region> sample=c.wav key=C3 volume=-4 pan=20 offset=10\n"
                             "<region> sample=d.wav lokey=50 hikey=60 pitch_keycenter=55 loop_mode=one_shot\n";

    // Variant 0 exports without edits, 1 changes keys, tuning and levels, 2 also flips every loop,
    // and 3 makes the changes of 1 and moves the first region to the other layer.
    for (int variant = 0; variant < 4; ++variant)
    {
        SCOPED_TRACE (variant);
        const auto folder = test_scratch::freshFolder ("structured");
        const auto sourceFolder = folder.getChildFile ("source");
        const auto source = sourceFolder.getChildFile ("Hand.sfz");

        for (const char* name : { "a.wav", "b.wav", "c.wav", "d.wav" })
            writeWav (sourceFolder.getChildFile ("src").getChildFile (name));

        sourceFolder.createDirectory();
        // The null line ending keeps the bare line feeds of the text; JUCE's default would turn
        // them into CR LF.
        ASSERT_TRUE (source.replaceWithText (sourceText, false, false, nullptr));
        const auto imported = corvane::sfz_import::importFile (source);
        // Five region headers but four samples: the one without a sample is skipped and takes no
        // index, so b.wav is number 1, not 2.
        ASSERT_EQ (imported.samples.size(), 4) << imported.error;

        const auto exportFolder = folder.getChildFile ("export");
        const auto samples = exportFolder.getChildFile ("Hand Samples");
        juce::Array<Region> regions;

        for (const auto& info : imported.samples)
        {
            // The suffix gives names that differ from the source's, so the lookup by file below
            // succeeds only if the sample opcodes were rewritten.
            const auto rendered = samples.getChildFile (info.fileName + "-r.wav");
            writeWav (rendered);
            auto r = recordOf (info, rendered);

            // Edits on the page: keys moved, tunings and levels set, loops added and
            // removed, one region moved into the other layer.
            if (variant >= 1)
            {
                // For a.wav, keys 30..34 become 31..36. The root then takes the low key already
                // moved, 31.
                r.lowKey += 1;
                r.highKey += 2;
                r.rootKey = r.lowKey;
                r.tune = variant * 5 - 11;
                r.transpose = variant - 2;
                r.volume = -variant;
                r.pan = variant * 10;
            }

            if (variant == 2)
            {
                // Read before loopStart is overwritten, since both ends depend on the old state.
                const bool hadLoop = r.loopStart >= 0;
                r.loopStart = hadLoop ? -1 : 50;
                r.loopEnd = hadLoop ? -1 : 950;
            }

            // The array is still empty only for a.wav, so that region alone moves. Its source
            // group is labelled Soft, yet it must read back under Loud.
            if (variant == 3 && regions.isEmpty())
            {
                r.layerId = 2;
                r.layerName = "Loud";
            }

            regions.add (r);
        }

        // And one region added after the import.
        Region added;
        added.renderedFile = samples.getChildFile ("new.wav");
        writeWav (added.renderedFile);
        added.layerId = 1;
        added.layerName = "Soft";
        added.lowKey = 100;
        added.highKey = 101;
        added.rootKey = 100;
        // This region has no source file, so there is no text to patch and its opcodes must be
        // written new. The loop covers the file from frame 0 to the last frame.
        added.loopStart = 0;
        added.loopEnd = 999;
        regions.add (added);

        const auto sfz = exportFolder.getChildFile ("Hand.sfz");
        juce::String error;
        ASSERT_TRUE (CorvaneSfzWriter::write (sfz, {}, samples, regions, false, error)) << error;

        const auto back = corvane::sfz_import::importFile (sfz);
        ASSERT_TRUE (back.error.isEmpty()) << back.error;
        ASSERT_EQ (back.samples.size(), regions.size()) << sfz.loadFileAsString();

        // Read back by file: the output groups regions by layer and source group.
        std::map<juce::String, ReadBack> byFile;

        for (const auto& info : back.samples)
            byFile[juce::File (info.source.cacheFilePath).getFileName()] = readBack (info);

        for (const auto& r : regions)
        {
            auto want = expected (r, r.layerName);
            // Checked before the lookup, because operator[] on a missing name would insert an
            // empty entry and compare against that.
            ASSERT_EQ (byFile.count (want.file), 1u) << want.file;
            EXPECT_EQ (byFile[want.file], want) << sfz.loadFileAsString();
        }
    }
}

TEST (CorvaneSfzWriterRoundTrip, RewritingAnImportedFileChangesOnlyThePatchedOpcodes)
{
    const auto folder = test_scratch::freshFolder ("rewrite");
    const auto source = folder.getChildFile ("strings.sfz");
    // Works on a copy, so the relative sample paths resolve inside the scratch folder and the
    // fixture stays untouched.
    ASSERT_TRUE (juce::File (CORVANE_TEST_FIXTURES_DIR).getChildFile ("export/sfz/imported-strings.sfz").copyFileTo (source));

    for (const char* name : { "violin c3.wav", "violin e3.wav", "cello c2.wav" })
        writeWav (folder.getChildFile ("samples").getChildFile (name));

    const auto imported = corvane::sfz_import::importFile (source);
    ASSERT_EQ (imported.samples.size(), 3) << imported.error;

    juce::Array<CorvaneImportedSfzPatcher::RenderedRegion> regions;

    for (const auto& info : imported.samples)
    {
        // The rendered file is the source's own WAV, so the sample opcode has no reason to change
        // in the output.
        const auto r = recordOf (info, juce::File (info.source.cacheFilePath));
        CorvaneImportedSfzPatcher::RenderedRegion p;
        p.renderedFile = r.renderedFile;
        p.lowKey = r.lowKey;
        p.highKey = r.highKey;
        p.lowVelocity = r.lowVelocity;
        p.highVelocity = r.highVelocity;
        p.rootKey = r.rootKey;
        p.transpose = r.transpose;
        p.tune = r.tune;
        p.volume = r.volume;
        p.pan = r.pan;
        p.loopStart = r.loopStart;
        p.loopEnd = r.loopEnd;
        p.layerId = r.layerId;
        p.layerName = r.layerName;
        p.sourceSfzFile = r.sourceSfzFile;
        p.sourceRegionIndex = r.sourceRegionIndex;
        regions.add (p);
    }

    // Only the first region is edited; the other two must come out exactly as they stood.
    regions.getReference (0).lowKey = 40;
    regions.getReference (0).highKey = 44;
    regions.getReference (0).rootKey = 42;

    const auto sourceBytes = bytesOf (source);
    // The text ahead of the groups is handed over separately, as the regions describe only what
    // comes from the first group on.
    const auto prefix = CorvaneImportedSfzPatcher::getDocumentPrefixBeforeGroups (source.loadFileAsString());
    const auto out = folder.getChildFile ("rewritten.sfz");
    juce::String error;
    ASSERT_TRUE (CorvaneImportedSfzPatcher::writeStructuredSfz (out, prefix, folder.getChildFile ("samples"), regions, error,
                                                                CorvaneImportedSfzPatcher::SampleFrames::sourceFiles))
        << error;

    const auto written = bytesOf (out);
    const std::string oldKeys = "lokey=48 hikey=52 pitch_keycenter=50";
    auto want = sourceBytes;
    // std::string::replace throws when given npos, so a fixture without these keys has to stop the
    // test here.
    ASSERT_NE (want.find (oldKeys), std::string::npos);
    want.replace (want.find (oldKeys), oldKeys.size(), "lokey=40 hikey=44 pitch_keycenter=42");
    EXPECT_EQ (written, want);

    // The prefix, up to the first group, is the source's byte for byte.
    const auto firstGroup = sourceBytes.find ("<group>");
    EXPECT_EQ (written.substr (0, firstGroup), sourceBytes.substr (0, firstGroup));
}
} // namespace
