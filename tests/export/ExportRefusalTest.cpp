// What an export refuses before it writes anything, whatever path text it is given:
// a folder of the plan that is a link out of the target, a target that is a link to
// the sources, a hard link of a source in a planned place, the open project among
// the products, the SFZ a region came from, and regions whose audio is missing. Each
// refusal is checked where the command asks (findExportRefusal) and in the pipeline,
// and nothing of the user's changes.

#include "export/ExportTestSupport.h"

#include "export/CorvaneExporter.h"
#include "model/SampleMapModes.h"

#include <gtest/gtest.h>

#include <tuple>
#include <unistd.h>

namespace es = corvane::export_settings;
using Data = CorvaneProjectDocument::Data;

namespace
{
// A project "Song" playing Piano.wav and Bass.wav from `sources`; an empty target.
struct Fixture
{
    juce::File root = test_scratch::freshFolder ("export-refusal");
    juce::File sources = root.getChildFile ("sources");
    juce::File target = root.getChildFile ("target");
    juce::File outside = root.getChildFile ("outside");
    Data data;

    Fixture()
    {
        EXPECT_TRUE (export_test::writeWav (sources.getChildFile ("Piano.wav"), export_test::rampChannels (1, 500), 44100));
        EXPECT_TRUE (export_test::writeWav (sources.getChildFile ("Bass.wav"), export_test::rampChannels (1, 300), 44100));
        EXPECT_TRUE (test_scratch::expectFolder (target));
        EXPECT_TRUE (test_scratch::expectFolder (outside));
        data.projectName = "Song";
        data.sampleMap.layers.add (export_test::layer (1, "Keys"));
        data.sampleMap.regions.add (export_test::regionFor (sources.getChildFile ("Piano.wav"), 60));
        data.sampleMap.regions.add (export_test::regionFor (sources.getChildFile ("Bass.wav"), 36));
    }

    // The sentence the command would show, and the pipeline's error, for an export of
    // `settings` into `into` with `openProject` open; the pipeline must fail whenever
    // the command refuses.
    std::pair<juce::String, juce::String> refusals (const juce::File& into, const es::Settings& settings, const juce::File& openProject = {}) const
    {
        const auto refusal = CorvaneExporter::findExportRefusal (CorvaneExporter::getPlannedOutputs (into, "Song", data, settings, {}), into, data,
                                                                 openProject);
        juce::String error;
        const bool exported = CorvaneExporter::exportProject (into, "Song", data, settings, {}, {}, nullptr, error,
                                                              CorvaneExporter::defaultFormatWriters(), openProject);
        EXPECT_EQ (exported, refusal.isEmpty()) << error;
        return { refusal, exported ? juce::String() : error };
    }
};

es::Settings settingsWith (std::function<void (es::Settings&)> set)
{
    es::Settings s;
    s.exportSmp = false;
    set (s);
    return s;
}

bool makeLink (const juce::File& linkPath, const juce::File& to)
{
    return ::symlink (to.getFullPathName().toRawUTF8(), linkPath.getFullPathName().toRawUTF8()) == 0;
}

bool makeHardLink (const juce::File& linkPath, const juce::File& to)
{
    return ::link (to.getFullPathName().toRawUTF8(), linkPath.getFullPathName().toRawUTF8()) == 0;
}
} // namespace

// The samples folder, or the compact layout's folder, is a link to a folder elsewhere
// holding a file of a planned name: writing there would replace a file outside the
// export. A link to a folder inside the target is written through as any folder.
TEST (ExportRefusal, AFolderOfThePlanLinkedOutOfTheTargetIsRefused)
{
    struct Case
    {
        const char* what;
        es::Settings settings;
        const char* folder;
        const char* plannedFile; // inside the linked folder
    };
    const Case cases[] = {
        { "samples folder", settingsWith ([] (auto& s)
                                          { s.exportSmp = s.exportSfz = s.exportSamples = true; }),
          "Song Samples", "Piano.wav" },
        { "compact layout", settingsWith ([] (auto& s)
                                          { s.exportSfz = s.unityGuruCompatibleSfz = true; }),
          "Song", "Song.sfz" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture f;
        const auto elsewhere = f.outside.getChildFile (c.plannedFile);
        ASSERT_TRUE (elsewhere.replaceWithText ("the user's file"));
        ASSERT_TRUE (makeLink (f.target.getChildFile (c.folder), f.outside));
        const auto before = export_test::entriesBelow (f.root);

        const auto [refusal, error] = f.refusals (f.target, c.settings);
        const auto expected = juce::String ("The export would write through a link to a folder outside the export folder: ") + c.folder;
        EXPECT_EQ (refusal, expected);
        EXPECT_EQ (error, expected);
        EXPECT_EQ (elsewhere.loadFileAsString(), "the user's file");
        EXPECT_EQ (export_test::entriesBelow (f.root), before);
    }

    // A link to a folder inside the target is an ordinary place for the samples.
    Fixture f;
    const auto kept = f.target.getChildFile ("kept");
    ASSERT_TRUE (test_scratch::expectFolder (kept));
    ASSERT_TRUE (makeLink (f.target.getChildFile ("Song Samples"), kept));
    const auto [refusal, error] = f.refusals (f.target, settingsWith ([] (auto& s)
                                                                      { s.exportSfz = s.exportSamples = true; }));
    EXPECT_EQ (refusal, "");
    EXPECT_TRUE (kept.getChildFile ("Piano.wav").existsAsFile());
    EXPECT_TRUE (kept.getChildFile ("Bass.wav").existsAsFile());
}

// The export reads its sources: no path text may bring one into a planned place,
// neither a target that is a link to the sources' folder nor a hard link of a source.
TEST (ExportRefusal, ASourceReachedThroughALinkOrAHardLinkIsNeverAProduct)
{
    Fixture f;
    const auto piano = test_scratch::bytesOf (f.sources.getChildFile ("Piano.wav"));
    const auto bass = test_scratch::bytesOf (f.sources.getChildFile ("Bass.wav"));
    const auto samplesOnly = settingsWith ([] (auto& s)
                                           { s.exportSamples = true; });
    const juce::String expected ("The export would replace samples that this map plays: Piano.wav");

    // Samples only, into a link to the sources' folder: the planned "Piano.wav" is the source.
    const auto linkedTarget = f.root.getChildFile ("to sources");
    ASSERT_TRUE (makeLink (linkedTarget, f.sources));
    auto [refusal, error] = f.refusals (linkedTarget, samplesOnly);
    EXPECT_EQ (refusal, expected);
    EXPECT_EQ (error, expected);

    // A hard link of the source where the samples folder's "Piano.wav" goes.
    const auto samples = f.target.getChildFile ("Song Samples");
    ASSERT_TRUE (test_scratch::expectFolder (samples));
    ASSERT_TRUE (makeHardLink (samples.getChildFile ("Piano.wav"), f.sources.getChildFile ("Piano.wav")));
    std::tie (refusal, error) = f.refusals (f.target, settingsWith ([] (auto& s)
                                                                    { s.exportSfz = s.exportSamples = true; }));
    EXPECT_EQ (refusal, expected);
    EXPECT_EQ (error, expected);

    EXPECT_EQ (test_scratch::bytesOf (f.sources.getChildFile ("Piano.wav")), piano);
    EXPECT_EQ (test_scratch::bytesOf (f.sources.getChildFile ("Bass.wav")), bass);
    EXPECT_EQ (export_test::entriesBelow (f.sources), juce::StringArray ({ "Bass.wav", "Piano.wav" }));
    EXPECT_FALSE (f.target.getChildFile ("Song.sfz").exists());
}

// The open project is never an export product, by whichever path it is reached.
TEST (ExportRefusal, TheOpenProjectIsNeverReplaced)
{
    Fixture f;
    const auto project = f.target.getChildFile ("Song.SMP");
    ASSERT_TRUE (project.replaceWithText ("<the user's project/>"));
    ASSERT_TRUE (makeLink (f.root.getChildFile ("linked target"), f.target));
    ASSERT_TRUE (makeHardLink (f.root.getChildFile ("Song copy.SMP"), project));
    const auto smpAndSfz = settingsWith ([] (auto& s)
                                         { s.exportSmp = s.exportSfz = s.exportSamples = true; });

    struct Case
    {
        const char* what;
        juce::File into;
        juce::File open;
        const char* name;
    };
    const Case cases[] = {
        { "the project in the target", f.target, project, "Song.SMP" },
        { "the target reached through a link", f.root.getChildFile ("linked target"), project, "Song.SMP" },
        { "the project open through a link", f.target, f.root.getChildFile ("linked target/Song.SMP"), "Song.SMP" },
        { "the project open under a hard link", f.target, f.root.getChildFile ("Song copy.SMP"), "Song copy.SMP" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto [refusal, error] = f.refusals (c.into, smpAndSfz, c.open);
        EXPECT_EQ (refusal, juce::String ("The export would replace the open project: ") + c.name);
        EXPECT_EQ (error, refusal);
        EXPECT_EQ (project.loadFileAsString(), "<the user's project/>");
        EXPECT_EQ (export_test::entriesBelow (f.target), juce::StringArray ({ "Song.SMP" }));
    }

    // A project open elsewhere doesn't stop the export.
    const auto [refusal, error] = f.refusals (f.root.getChildFile ("elsewhere"), smpAndSfz, project);
    EXPECT_EQ (refusal, "");
    EXPECT_EQ (project.loadFileAsString(), "<the user's project/>");
}

// The SFZ a region was imported from is read by the structured re-export.
TEST (ExportRefusal, TheSfzARegionCameFromIsNotReplaced)
{
    Fixture f;
    const auto sfz = f.target.getChildFile ("Song.sfz");
    ASSERT_TRUE (sfz.replaceWithText ("<region> sample=Piano.wav\n", false, false, "\n"));
    auto& region = f.data.sampleMap.regions.getReference (0);
    region.source.kind = (int) SampleMapSourceKind::sfzSample;
    region.source.sourceFilePath = sfz.getFullPathName();
    region.source.sourceId = "0";

    const auto [refusal, error] = f.refusals (f.target, settingsWith ([] (auto& s)
                                                                      { s.exportSfz = s.exportSamples = true; }));
    EXPECT_EQ (refusal, "The export would replace samples that this map plays: Song.sfz");
    EXPECT_EQ (error, refusal);
    EXPECT_EQ (sfz.loadFileAsString(), "<region> sample=Piano.wav\n");
}

// A region whose audio can't be found stops the export with its name, instead of
// leaving the region out of an export that reports success.
TEST (ExportRefusal, RegionsWithoutAudioAreNamedAndNothingIsWritten)
{
    struct Case
    {
        const char* what;
        juce::StringArray missingNames; // a region each; an empty name takes its file's
        juce::String expected;
    };
    const Case cases[] = {
        { "one", { "Strings" }, "The audio of the region Strings can't be found, so it can't be exported." },
        { "one without a name", { "" }, "The audio of the region Gone 1.wav can't be found, so it can't be exported." },
        { "two", { "Strings", "Choir" }, "The audio of 2 regions can't be found, so they can't be exported: Strings, Choir." },
        { "seven", { "A", "B", "C", "D", "E", "F", "G" }, "The audio of 7 regions can't be found, so they can't be exported: A, B, C, D, E and 2 more." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture f;
        int n = 0;
        for (const auto& name : c.missingNames)
        {
            ++n;
            auto region = export_test::regionFor (f.root.getChildFile ("gone/Gone " + juce::String (n) + ".wav"), 70 + n);
            region.name = name;
            f.data.sampleMap.regions.add (region);
        }

        const auto into = f.root.getChildFile ("new target");
        const auto [refusal, error] = f.refusals (into, settingsWith ([] (auto& s)
                                                                      { s.exportSfz = s.exportSamples = true; }));
        EXPECT_EQ (refusal, c.expected);
        EXPECT_EQ (error, c.expected);
        EXPECT_EQ (CorvaneExporter::describeRegionsWithoutAudio (f.data), c.expected);
        EXPECT_FALSE (into.exists());
    }
}
