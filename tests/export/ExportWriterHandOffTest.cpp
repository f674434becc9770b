// The hand-off from the render results to the SFZ and SoundFont 2 writers: every field
// reaches its place in each writer's record and in the written file, the layer split
// writes one file per layer, and what the export plans is what it writes with the
// real writers.

#include "export/CorvaneSf2WriterTestSupport.h"
#include "export/ExportTestSupport.h"

#include "export/CorvaneExporter.h"

#include <gtest/gtest.h>

namespace es = corvane::export_settings;
using Data = CorvaneProjectDocument::Data;
using Result = CorvaneExporter::RenderResult;

namespace
{
// SoundFont 2 generator numbers (SoundFont 2.01, section 8.1.2).
constexpr uint16_t genPan = 17, genKeyRange = 43, genVelRange = 44, genInitialAttenuation = 48, genCoarseTune = 51,
                   genFineTune = 52, genOverridingRootKey = 58;

// A result with a different value in every field.
Result distinctResult (const juce::File& renderedFile)
{
    Result r;
    r.renderedFile = renderedFile;
    r.name = "Tone";
    r.layerId = 3;
    r.layerName = "Strings";
    r.lowNote = 40;
    r.highNote = 52;
    r.lowVelocity = 20;
    r.highVelocity = 90;
    r.rootNote = 45;
    r.tune = 2;
    r.fineTune = -17;
    r.volume = -5;
    r.pan = 33;
    r.crossfadeCurveId = 3;
    r.sampleRate = 44100;
    // Loop points are frame numbers, and loopEnd is the last frame inside the loop. The loop needs
    // a file of at least 1500 frames, so tests that write shorter ones set both points to -1.
    r.loopStart = 100;
    r.loopEnd = 1499;
    return r;
}

juce::Array<Result> arrayOf (std::initializer_list<Result> list)
{
    juce::Array<Result> a;
    for (const auto& r : list)
        a.add (r);
    return a;
}

// The lines of an SFZ file, without line ends.
juce::StringArray linesOf (const juce::File& sfz)
{
    // addLines accepts either kind of line end, so the comparisons do not depend on which one the
    // writer uses. Blank lines stay in the array as empty strings, and regionOpcodes relies on
    // them to find the end of a region.
    juce::StringArray lines;
    lines.addLines (sfz.loadFileAsString());
    return lines;
}

// The opcodes of the index-th "<region>" of a normal-layout file (one opcode a line).
juce::StringArray regionOpcodes (const juce::StringArray& lines, int index)
{
    // Starts at -1 so that the first region counts as 0.
    int seen = -1;
    juce::StringArray opcodes;

    for (int i = 0; i < lines.size(); ++i)
    {
        // The counter moves only on "<region>" lines, because the right-hand side is skipped for
        // the others. With index 1, the first region makes seen 0 and is passed over; the second
        // makes it 1 and is taken.
        if (lines[i] != "<region>" || ++seen != index)
            continue;

        // A region ends at the first blank line or at the end of the file.
        for (int j = i + 1; j < lines.size() && lines[j].isNotEmpty(); ++j)
            opcodes.add (lines[j]);
        break;
    }

    // Empty when there are fewer regions than asked for, which the split test uses to show that a
    // file holds no further region.
    return opcodes;
}

// Leaves out instrument zones without a key range, such as a global zone, so the result lists the
// playable regions in file order. Callers can rely on finding genKeyRange in each zone returned.
std::vector<sf2_writer_test::Zone> regionZones (const sf2_writer_test::ParsedBank& bank)
{
    std::vector<sf2_writer_test::Zone> zones;

    for (const auto& z : sf2_writer_test::zonesOf (bank.chunk ("ibag"), bank.chunk ("igen")))
        if (z.find (genKeyRange) != nullptr)
            zones.push_back (z);

    return zones;
}
} // namespace

TEST (ExportWriterHandOff, EveryFieldReachesItsPlaceInEachWritersRecord)
{
    // No audio is written for these paths: the conversion to writer records only has to carry them
    // over.
    auto r = distinctResult (juce::File ("/renders/Tone.wav"));
    r.sourceSfzFile = "/sources/Strings.sfz";
    r.sourceRegionIndex = 7;
    // Differs from the first result in name and layer alone, which is enough to tell the two apart
    // when the order is checked.
    auto second = r;
    second.name = "Second";
    second.layerId = 4;

    const auto sfz = CorvaneExporter::makeSfzWriterRegions (arrayOf ({ r, second }));
    ASSERT_EQ (sfz.size(), 2);
    const auto& s = sfz.getReference (0);
    EXPECT_EQ (s.renderedFile, juce::File ("/renders/Tone.wav"));
    EXPECT_EQ (s.layerId, 3);
    EXPECT_EQ (s.layerName, "Strings");
    EXPECT_EQ (s.lowKey, 40);
    EXPECT_EQ (s.highKey, 52);
    EXPECT_EQ (s.lowVelocity, 20);
    EXPECT_EQ (s.highVelocity, 90);
    EXPECT_EQ (s.rootKey, 45);
    // The names shift between the records: the result's tune becomes transpose here and its
    // fineTune becomes tune. The SoundFont record below keeps tune for semitones, so mixing the
    // two up would detune by the wrong unit.
    EXPECT_EQ (s.transpose, 2); // semitones
    EXPECT_EQ (s.tune, -17);    // cents
    EXPECT_EQ (s.volume, -5);
    EXPECT_EQ (s.pan, 33);
    EXPECT_EQ (s.loopStart, 100);
    EXPECT_EQ (s.loopEnd, 1499);
    EXPECT_EQ (s.sourceSfzFile, "/sources/Strings.sfz");
    EXPECT_EQ (s.sourceRegionIndex, 7);
    EXPECT_EQ (sfz.getReference (1).layerId, 4); // order kept

    const auto sf2 = CorvaneExporter::makeSf2WriterRegions (arrayOf ({ r, second }));
    ASSERT_EQ (sf2.size(), 2);
    const auto& b = sf2.getReference (0);
    EXPECT_EQ (b.renderedFile, juce::File ("/renders/Tone.wav"));
    EXPECT_EQ (b.name, "Tone");
    EXPECT_EQ (b.layerId, 3);
    EXPECT_EQ (b.layerName, "Strings");
    EXPECT_EQ (b.lowKey, 40);
    EXPECT_EQ (b.highKey, 52);
    EXPECT_EQ (b.lowVelocity, 20);
    EXPECT_EQ (b.highVelocity, 90);
    EXPECT_EQ (b.rootKey, 45);
    EXPECT_EQ (b.tune, 2);       // semitones
    EXPECT_EQ (b.fineTune, -17); // cents
    EXPECT_EQ (b.volume, -5);
    EXPECT_EQ (b.pan, 33);
    EXPECT_EQ (b.loopStart, 100);
    EXPECT_EQ (b.loopEnd, 1499);
    EXPECT_EQ (sf2.getReference (1).name, "Second");

    // No loop reaches both writers as -1 and -1.
    auto unlooped = r;
    // -1 is a marker and not a position, so no step may do arithmetic on it. Adding one to get an
    // exclusive end, for example, would turn it into frame 0.
    unlooped.loopStart = unlooped.loopEnd = -1;
    EXPECT_EQ (CorvaneExporter::makeSfzWriterRegions (arrayOf ({ unlooped }))[0].loopStart, -1);
    EXPECT_EQ (CorvaneExporter::makeSfzWriterRegions (arrayOf ({ unlooped }))[0].loopEnd, -1);
    EXPECT_EQ (CorvaneExporter::makeSf2WriterRegions (arrayOf ({ unlooped }))[0].loopStart, -1);
    EXPECT_EQ (CorvaneExporter::makeSf2WriterRegions (arrayOf ({ unlooped }))[0].loopEnd, -1);
}

TEST (ExportWriterHandOff, TheWrittenFilesCarryEveryFieldReadBack)
{
    const auto folder = test_scratch::freshFolder ("hand-off");
    const auto samples = folder.getChildFile ("Song Samples");
    const auto wav = samples.getChildFile ("Tone.wav");
    // 2000 frames leave room for the loop that ends at frame 1499.
    ASSERT_TRUE (export_test::writeWav (wav, export_test::rampChannels (1, 2000), 44100, 16));

    Data project;
    project.projectName = "Song project";
    // Deliberately not 0, so that the checks below show where each format puts the instrument
    // volume.
    project.sampleMap.instrumentVolumeDb = -6;
    es::Settings settings;
    settings.exportSfz = settings.exportSf2 = true;

    juce::String error;
    juce::StringArray notices;
    const auto layout = CorvaneExporter::resolveSfzOutputLayout (folder, "Song", settings);
    ASSERT_TRUE (CorvaneExporter::exportSfzFiles (layout, "Song", project, samples, arrayOf ({ distinctResult (wav) }), settings, false, error)) << error;
    ASSERT_TRUE (CorvaneExporter::exportSf2Files (folder, "Song", project, arrayOf ({ distinctResult (wav) }), settings, error, notices)) << error;

    // SFZ: the instrument volume of -6 dB is in the region's volume (-5 - 6 = -11), since
    // a region's volume replaces the <global> one; <global> says 0.
    const auto lines = linesOf (folder.getChildFile ("Song.sfz"));
    // The trailing slash matters: SFZ players put default_path directly in front of the sample
    // name, giving "Song Samples/Tone.wav".
    EXPECT_TRUE (lines.contains ("default_path=Song Samples/"));
    EXPECT_EQ (lines[lines.indexOf ("<global>") + 1], "volume=0");
    EXPECT_TRUE (lines.contains ("group_label=\"Strings\""));
    // Comparing the whole list also fixes the order of the opcodes and rules out extra ones. The
    // SFZ loop_end is inclusive, so 1499 is written unchanged.
    EXPECT_EQ (regionOpcodes (lines, 0),
               juce::StringArray ({ "sample=Tone.wav", "lokey=40", "hikey=52", "pitch_keycenter=45", "lovel=20", "hivel=90", "transpose=2",
                                    "tune=-17", "volume=-11", "pan=33", "loop_mode=loop_continuous", "loop_type=forward",
                                    "loop_start=100", "loop_end=1499" }));

    // SoundFont 2, read with the format's own layout.
    const auto bankFile = folder.getChildFile ("Song.sf2");
    // Programs other than the test's own parser have to accept the bank too, so a misreading
    // shared by writer and parser would still show.
    sf2_writer_test::expectOutsideReadersAccept (bankFile);
    const auto bank = sf2_writer_test::parseBank (bankFile);
    ASSERT_TRUE (bank.ok) << bank.problem;
    const auto zones = regionZones (bank);
    // One result has to give exactly one playable zone; the lines below read only the first.
    ASSERT_EQ (zones.size(), 1u);
    const auto& z = zones.front();
    EXPECT_EQ (z.find (genKeyRange)->low(), 40);
    EXPECT_EQ (z.find (genKeyRange)->high(), 52);
    EXPECT_EQ (z.find (genVelRange)->low(), 20);
    EXPECT_EQ (z.find (genVelRange)->high(), 90);
    EXPECT_EQ (z.find (genOverridingRootKey)->value(), 45);
    EXPECT_EQ (z.find (genCoarseTune)->value(), 2);
    EXPECT_EQ (z.find (genFineTune)->value(), -17);
    // Only the region's own 5 dB is in this zone: 5 x 25 = 125. Unlike in the SFZ file, the
    // instrument's -6 dB is not added here; 11 dB would give 275.
    EXPECT_EQ (z.find (genInitialAttenuation)->value(), 125); // 5 dB as players read centibels: 25 a dB
    EXPECT_EQ (z.find (genPan)->value(), 165);                // 33 % of the way right: 0.33 x 500 per mille

    const auto headers = sf2_writer_test::sampleHeadersOf (bank);
    ASSERT_GE (headers.size(), 1u);
    EXPECT_EQ (headers[0].name, "Tone");
    // Header positions count from the start of the bank's sample data, so the sample's own start
    // is subtracted to get frames within it.
    EXPECT_EQ (headers[0].startLoop - headers[0].start, 100u);
    // SoundFont 2 wants an exclusive loop end, hence 1499 + 1.
    EXPECT_EQ (headers[0].endLoop - headers[0].start, 1500u); // the first point after the loop
    EXPECT_EQ (headers[0].rate, 44100u);

    // The instrument is named after the layer; the bank after the stem.
    const auto dump = sf2_writer_test::runSf2dump (bankFile);
    ASSERT_EQ (dump.status, 0) << dump.output;
    EXPECT_TRUE (dump.output.contains ("Strings")) << dump.output;
    EXPECT_TRUE (dump.output.contains ("Bank Name: Song")) << dump.output;
}

TEST (ExportWriterHandOff, TheInstrumentVolumeTravelsInEveryRegionOfBothLayouts)
{
    const auto folder = test_scratch::freshFolder ("hand-off-volume");
    const auto samples = folder.getChildFile ("Song");
    const auto wav = samples.getChildFile ("A.wav");
    // These 500 frames are too few for the loop of distinctResult, which is why it is switched off
    // below.
    ASSERT_TRUE (export_test::writeWav (wav, export_test::rampChannels (1, 500), 44100, 16));

    Data project;
    es::Settings settings;
    settings.exportSfz = true;

    struct Case
    {
        // The limit applies to the instrument volume before the sum, not to the sum itself: -75
        // becomes -60, and with a region of 2 gives -58. An instrument volume of 3 becomes 0, so a
        // region of -1 stays at -1.
        int instrument, region;
        const char* normal; // the region's volume line in the normal layout
        // The compact layout leaves out a volume that comes to 0, whereas the normal layout writes
        // it.
        bool compactHasVolume;
    };

    // Worked out: the sum, with the instrument volume limited to -60..0 dB as it plays.
    const Case cases[] = {
        { -6, 0, "volume=-6", true },
        { -6, 6, "volume=0", false }, // the sum is 0: nothing to say, and <global> is 0 too
        { 0, -3, "volume=-3", true },
        { -75, 2, "volume=-58", true },
        { 3, -1, "volume=-1", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.instrument) + " / " + juce::String (c.region));
        project.sampleMap.instrumentVolumeDb = c.instrument;
        auto r = distinctResult (wav);
        r.volume = c.region;
        r.loopStart = r.loopEnd = -1;
        juce::String error;

        // Has to be set again in each round, because the same settings object leaves the previous
        // round with the compact layout on.
        settings.unityGuruCompatibleSfz = false;
        ASSERT_TRUE (CorvaneExporter::exportSfzFiles (CorvaneExporter::resolveSfzOutputLayout (folder, "Song", settings), "Song", project, samples,
                                                      arrayOf ({ r }), settings, false, error))
            << error;
        // Read at once, since the next case exports to this same path.
        const auto normal = linesOf (folder.getChildFile ("Song.sfz"));
        EXPECT_TRUE (regionOpcodes (normal, 0).contains (c.normal));
        EXPECT_EQ (normal[normal.indexOf ("<global>") + 1], "volume=0");

        settings.unityGuruCompatibleSfz = true;
        // The layout is resolved again after the setting changed, and the compact file is then
        // opened through layout.sfzFile instead of an assumed name.
        const auto layout = CorvaneExporter::resolveSfzOutputLayout (folder, "Song", settings);
        ASSERT_TRUE (CorvaneExporter::exportSfzFiles (layout, "Song", project, samples, arrayOf ({ r }), settings, true, error)) << error;
        const auto text = layout.sfzFile.loadFileAsString();
        // The compact file is checked as raw text, so its CR LF line ends count here.
        EXPECT_TRUE (text.contains ("<global>\r\nvolume=0\r\n")) << text;
        // The blanks on both sides limit the match to a complete opcode within a region line. They
        // keep "volume=0" under <global>, which stands between line ends, from counting, and they
        // keep a longer number from matching a shorter one.
        EXPECT_EQ (text.contains (juce::String (" ") + c.normal + " "), c.compactHasVolume) << text;
    }
}

TEST (ExportWriterHandOff, TheLayerSplitWritesOneFilePerLayerWithItsRegionsInOrder)
{
    const auto folder = test_scratch::freshFolder ("hand-off-split");
    const auto samples = folder.getChildFile ("Song Samples");
    juce::Array<Result> results;

    // Layers alternate in the results: 1, 2, 1.
    const int layers[] = { 1, 2, 1 };
    const char* names[] = { "Low", "Mid", "High" };

    for (int i = 0; i < 3; ++i)
    {
        const auto wav = samples.getChildFile (juce::String (names[i]) + ".wav");
        ASSERT_TRUE (export_test::writeWav (wav, export_test::rampChannels (1, 300), 44100, 16));
        auto r = distinctResult (wav);
        r.name = names[i];
        r.layerId = layers[i];
        // The names differ only in letter case. On a file system that ignores case, "Song Pad" and
        // "Song pad" would be one file, so the second layer's files get " 2".
        r.layerName = layers[i] == 1 ? "Pad" : "pad";
        // Keys 40, 41 and 42 identify the regions in the banks, where no sample file name is at
        // hand to compare.
        r.lowNote = r.highNote = r.rootNote = 40 + i;
        r.loopStart = r.loopEnd = -1;
        results.add (r);
    }

    Data project;
    es::Settings settings;
    // One flag splits both formats, and each export call below receives the complete results and
    // divides them by layer itself.
    settings.exportSfz = settings.exportSf2 = settings.exportLayersAsSeparateSfzSf2 = true;
    juce::String error;
    juce::StringArray notices;
    ASSERT_TRUE (CorvaneExporter::exportSfzFiles (CorvaneExporter::resolveSfzOutputLayout (folder, "Song", settings), "Song", project, samples,
                                                  results, settings, false, error))
        << error;
    ASSERT_TRUE (CorvaneExporter::exportSf2Files (folder, "Song", project, results, settings, error, notices)) << error;

    // Worked out by the split rule: "Song Pad" and "Song pad 2".
    EXPECT_EQ (export_test::entriesBelow (folder),
               juce::StringArray ({ "Song Pad.sf2", "Song Pad.sfz", "Song Samples", "Song Samples/High.wav", "Song Samples/Low.wav",
                                    "Song Samples/Mid.wav", "Song pad 2.sf2", "Song pad 2.sfz" }));

    const auto pad = linesOf (folder.getChildFile ("Song Pad.sfz"));
    // Low and High keep their order from the results although Mid stood between them.
    EXPECT_EQ (regionOpcodes (pad, 0)[0], "sample=Low.wav");
    EXPECT_EQ (regionOpcodes (pad, 1)[0], "sample=High.wav");
    EXPECT_TRUE (regionOpcodes (pad, 2).isEmpty());
    const auto pad2 = linesOf (folder.getChildFile ("Song pad 2.sfz"));
    EXPECT_EQ (regionOpcodes (pad2, 0)[0], "sample=Mid.wav");
    EXPECT_TRUE (regionOpcodes (pad2, 1).isEmpty());

    // Reading the low key is enough, because each region here covers a single key.
    const auto keysOf = [] (const juce::File& bankFile)
    {
        std::vector<int> keys;
        for (const auto& z : regionZones (sf2_writer_test::parseBank (bankFile)))
            keys.push_back (z.find (genKeyRange)->low());
        return keys;
    };
    EXPECT_EQ (keysOf (folder.getChildFile ("Song Pad.sf2")), (std::vector<int> { 40, 42 }));
    EXPECT_EQ (keysOf (folder.getChildFile ("Song pad 2.sf2")), (std::vector<int> { 41 }));
    // The bank carries the number as well, so its inner name agrees with the file's stem.
    EXPECT_TRUE (sf2_writer_test::runSf2dump (folder.getChildFile ("Song pad 2.sf2")).output.contains ("Bank Name: Song pad 2"));
}

// Every combination of the options this build writes, exported with the real writers
// into an empty folder: the entries created are exactly the planned ones.
TEST (ExportWriterHandOff, PlanEqualsRealityWithTheRealWritersForEveryOptionCombination)
{
    // The sources go beside the run folders and not into them; otherwise they would appear among
    // the entries of a target without having been planned.
    const auto root = test_scratch::freshFolder ("hand-off-plan");
    const auto data = export_test::songWithPadLayers (root.getChildFile ("sources"));

    int exports = 0;

    // Walks through all patterns of the eight bits that optionsFromBits understands.
    for (int bits = 0; bits < 256; ++bits)
    {
        const auto s = export_test::optionsFromBits (bits);

        // Native maps are not written by this build.
        if (s.exportPerrowNative || ! (s.exportSmp || s.exportSfz || s.exportSf2 || s.exportSamples))
            continue;

        SCOPED_TRACE ("option bits " + juce::String (bits).toStdString());
        // A folder for each pattern, since files left by another combination would look like
        // unplanned output.
        const auto target = root.getChildFile ("run" + juce::String (bits));
        ASSERT_TRUE (target.createDirectory().wasOk());

        // Asked before the export, while the target is still empty, so the plan cannot be derived
        // from files already written.
        const auto planned = CorvaneExporter::getPlannedOutputs (target, "Song", data, s, {});
        juce::String error;
        bool cancelled = false;
        ASSERT_TRUE (CorvaneExporter::exportProject (target, "Song", data, s, {}, {}, &cancelled, error)) << error;
        ++exports;

        juce::StringArray plannedPaths;
        for (const auto& o : planned)
        {
            plannedPaths.add (o.file.getRelativePathFrom (target));
            // Can only be checked after the export, when the folders exist. A planned file that
            // was not written also passes here, as both sides are false; the comparison of the
            // sorted paths catches it.
            EXPECT_EQ (o.isFolder, o.file.isDirectory()) << o.file.getFullPathName();
        }
        // Sorted with regard to case, exactly as entriesBelow does. Otherwise equal sets could
        // compare as different.
        plannedPaths.sort (false);

        // Samples only: the files land in the target itself and are listed one by one.
        EXPECT_EQ (plannedPaths, export_test::entriesBelow (target));
    }

    // Guards the skip at the top of the loop: if it grew too broad, the sweep would still pass
    // while testing fewer combinations or none.
    EXPECT_EQ (exports, 2 * 60); // 64 combinations less the four with no format, twice
}
