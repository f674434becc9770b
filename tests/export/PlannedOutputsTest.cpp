#include "export/ExportTestSupport.h"

#include "export/CorvaneExporter.h"
#include "export/CorvaneLayerSplitExportPlanner.h"
#include "export/CorvaneSf2Writer.h"

#include <gtest/gtest.h>

#include <map>

namespace es = corvane::export_settings;
namespace lse = corvane::layer_split_export;
using Data = CorvaneProjectDocument::Data;

namespace
{
juce::Array<lse::LayerSource> sourcesOf (std::initializer_list<lse::LayerSource> list)
{
    juce::Array<lse::LayerSource> sources;

    for (const auto& s : list)
        sources.add (s);

    return sources;
}

juce::StringArray stemsOf (const juce::Array<lse::LayerTarget>& targets)
{
    juce::StringArray stems;

    for (const auto& t : targets)
        stems.add (t.fileStem);

    return stems;
}

es::Settings only (std::function<void (es::Settings&)> set)
{
    es::Settings s;
    s.exportSmp = false;
    set (s);
    return s;
}

// A project "Song" with layers "Pad" (id 1, two regions, one source played twice) and
// "pad" (id 2, one region).
struct Fixture
{
    juce::File root = test_scratch::freshFolder ("planned-outputs");
    juce::File sources = root.getChildFile ("sources");
    juce::File target = root.getChildFile ("target");
    juce::File maps = root.getChildFile ("maps").getChildFile ("SampleMaps");
    Data data = export_test::songWithPadLayers (sources);
};

// Paths of the planned entries relative to `root`, sorted.
juce::StringArray relativePaths (const juce::Array<CorvaneExporter::PlannedOutput>& outputs, const juce::File& root)
{
    juce::StringArray paths;

    for (const auto& o : outputs)
        paths.add (o.file.getRelativePathFrom (root));

    paths.sort (false);
    return paths;
}
} // namespace

//==============================================================================
TEST (LayerSplitPlanner, GivesEveryLayerAStemOfItsOwn)
{
    struct Case
    {
        const char* what;
        juce::String stem;
        juce::Array<lse::LayerSource> sources;
        juce::StringArray stems;
        juce::StringArray displayNames;
    };

    const Case cases[] = {
        { "names equal ignoring case: the second gets 2", "Song", sourcesOf ({ { 1, "Pad" }, { 2, "pad" } }), { "Song Pad", "Song pad 2" }, { "Pad", "pad" } },
        // PAD clashes with "Song Pad", then "Song PAD 2" with "Song pad 2": the check
        // starts again from the first target after every change.
        { "a second clash counts on", "Song", sourcesOf ({ { 1, "Pad" }, { 2, "pad" }, { 3, "PAD" } }), { "Song Pad", "Song pad 2", "Song PAD 3" }, { "Pad", "pad", "PAD" } },
        { "blank name: Layer and the id", "Song", sourcesOf ({ { 3, "  " } }), { "Song Layer 3" }, { "Layer 3" } },
        // "..." cleans to "" and so to the planner's fallback "Layer".
        { "dots only: the planner's fallback", "Song", sourcesOf ({ { 4, "..." } }), { "Song Layer" }, { "..." } },
        { "name trimmed, unsafe characters replaced", "A/B", sourcesOf ({ { 1, " Str:ings? " } }), { "A_B Str_ings_" }, { "Str:ings?" } },
        { "a layer id listed twice keeps its first target", "Song", sourcesOf ({ { 1, "Pad" }, { 1, "Other" }, { 2, "Keys" } }), { "Song Pad", "Song Keys" }, { "Pad", "Keys" } },
        // An empty stem cleans to "Layer" (not "Sample").
        { "empty project stem", "", sourcesOf ({ { 1, "Pad" } }), { "Layer Pad" }, { "Pad" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto targets = lse::CorvaneLayerSplitExportPlanner::buildTargets (c.stem, c.sources);
        EXPECT_EQ (stemsOf (targets), c.stems);

        juce::StringArray names;

        for (const auto& t : targets)
            names.add (t.displayName);

        EXPECT_EQ (names, c.displayNames);
    }
}

TEST (LayerSplitPlanner, SplitAppliesOnlyWithTheOptionAnSfzOrSf2AndTwoLayers)
{
    const auto twoLayers = sourcesOf ({ { 1, "Pad" }, { 2, "pad" } });

    struct Case
    {
        const char* what;
        es::Settings settings;
        juce::Array<lse::LayerSource> sources;
        juce::StringArray stems;
    };

    const Case cases[] = {
        { "option off", only ([] (auto& s)
                              { s.exportSfz = s.exportSf2 = true; }),
          twoLayers,
          {} },
        { "SFZ", only ([] (auto& s)
                       { s.exportSfz = s.exportLayersAsSeparateSfzSf2 = true; }),
          twoLayers,
          { "Song Pad", "Song pad 2" } },
        { "SF2 alone", only ([] (auto& s)
                             { s.exportSf2 = s.exportLayersAsSeparateSfzSf2 = true; }),
          twoLayers,
          { "Song Pad", "Song pad 2" } },
        { "neither SFZ nor SF2", only ([] (auto& s)
                                       { s.exportSmp = s.exportPerrowNative = s.exportLayersAsSeparateSfzSf2 = true; }),
          twoLayers,
          {} },
        { "a single layer", only ([] (auto& s)
                                  { s.exportSfz = s.exportLayersAsSeparateSfzSf2 = true; }),
          sourcesOf ({ { 1, "Pad" } }),
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (stemsOf (CorvaneExporter::buildSeparateLayerTargets ("Song", c.sources, c.settings)), c.stems);
    }

    // From render results: layers in order of first appearance, each once.
    juce::Array<CorvaneExporter::RenderResult> results;

    for (auto [id, name] : { std::pair { 2, "pad" }, { 1, "Pad" }, { 2, "pad" } })
    {
        CorvaneExporter::RenderResult r;
        r.layerId = id;
        r.layerName = name;
        results.add (r);
    }

    const auto split = only ([] (auto& s)
                             { s.exportSfz = s.exportLayersAsSeparateSfzSf2 = true; });
    EXPECT_EQ (stemsOf (CorvaneExporter::buildSeparateLayerTargets ("Song", results, split)), (juce::StringArray { "Song pad", "Song Pad 2" }));
}

TEST (LayerSplitPlanner, LayerSfzFileFollowsTheLayout)
{
    const juce::File target ("/tmp/t");
    const auto normal = only ([] (auto& s)
                              { s.exportSfz = true; });
    const auto compact = only ([] (auto& s)
                               { s.exportSfz = s.unityGuruCompatibleSfz = true; });

    EXPECT_EQ (CorvaneExporter::getLayerSfzFile (CorvaneExporter::resolveSfzOutputLayout (target, "Song", normal), normal, "Song Pad").getFullPathName(),
               "/tmp/t/Song Pad.sfz");
    EXPECT_EQ (CorvaneExporter::getLayerSfzFile (CorvaneExporter::resolveSfzOutputLayout (target, "Song", compact), compact, "Song Pad").getFullPathName(),
               "/tmp/t/Song/Song Pad.sfz");
}

//==============================================================================
TEST (PlannedOutputs, ListsWhatTheExportWillCreate)
{
    Fixture f;

    struct Case
    {
        const char* what;
        es::Settings settings;
        juce::StringArray entries; // in list order, relative to the target
    };

    const Case cases[] = {
        // The rendered files are listed although they go straight into the target, so
        // a replace step sees them.
        { "samples only", only ([] (auto& s)
                                { s.exportSamples = true; }),
          { "Piano.wav", "Piano 2.wav", "Bass.wav" } },
        { "SFZ and SF2 split by layer", only ([] (auto& s)
                                              { s.exportSfz = s.exportSf2 = s.exportLayersAsSeparateSfzSf2 = true; }),
          { "Song Samples", "Song Samples/Piano.wav", "Song Samples/Piano 2.wav", "Song Samples/Bass.wav", "Song Pad.sfz", "Song pad 2.sfz", "Song Pad.sf2", "Song pad 2.sf2" } },
        { "compact SFZ: the folder, its samples and the SFZ inside", only ([] (auto& s)
                                                                           { s.exportSfz = s.unityGuruCompatibleSfz = true; }),
          { "Song", "Song/Piano.wav", "Song/Piano 2.wav", "Song/Bass.wav", "Song/Song.sfz" } },
        // The samples render into a temporary folder, which is never listed.
        { "SF2 alone", only ([] (auto& s)
                             { s.exportSf2 = true; }),
          { "Song.sf2" } },
        { "project copy", only ([] (auto& s)
                                { s.exportSmp = true; }),
          { "Song Samples", "Song Samples/Piano.wav", "Song Samples/Piano 2.wav", "Song Samples/Bass.wav", "Song.SMP" } },
        { "nothing chosen", only ([] (auto& s)
                                  { s.exportLayersAsSeparateSfzSf2 = s.unityGuruCompatibleSfz = true; }),
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::StringArray entries;

        for (const auto& o : CorvaneExporter::getPlannedOutputs (f.target, "Song", f.data, c.settings, {}))
        {
            entries.add (o.file.getRelativePathFrom (f.target));
            EXPECT_EQ (o.isFolder, o.file.getFileExtension().isEmpty());
        }

        EXPECT_EQ (entries, c.entries);
    }

    EXPECT_TRUE (CorvaneExporter::getPlannedOutputs ({}, "Song", f.data, only ([] (auto& s)
                                                                               { s.exportSmp = true; }),
                                                     {})
                     .isEmpty());
    EXPECT_FALSE (f.target.exists()); // planning creates nothing
}

TEST (PlannedOutputs, SamePathTwiceIsListedOnceAtItsFirstPlace)
{
    juce::Array<CorvaneExporter::PlannedOutput> outputs;
    CorvaneExporter::addPlannedOutput (outputs, juce::File ("/tmp/a/Song.mspl"), false);
    CorvaneExporter::addPlannedOutput (outputs, juce::File ("/tmp/a/Other"), true);
    CorvaneExporter::addPlannedOutput (outputs, juce::File ("/tmp/a/song.MSPL"), true);
    ASSERT_EQ (outputs.size(), 2);
    EXPECT_EQ (outputs[0].file.getFullPathName(), "/tmp/a/Song.mspl");
    EXPECT_FALSE (outputs[0].isFolder);

    // Two native plans naming one payload: listed once.
    Fixture f;
    const CorvaneExporter::NativeOutputPlanner planner = [] (const juce::File& maps, const juce::String& stem, const Data&,
                                                             const juce::Array<CorvaneExporter::ExportRegion>&, const es::Settings&)
    {
        juce::Array<CorvaneExporter::PlannedOutput> list;
        list.add ({ maps.getChildFile (stem + " A.msamp"), false });
        list.add ({ maps.getSiblingFile ("Samples").getChildFile (stem + ".mspl"), false });
        list.add ({ maps.getChildFile (stem + " B.msamp"), false });
        list.add ({ maps.getSiblingFile ("Samples").getChildFile (stem + ".mspl"), false });
        return list;
    };

    const auto planned = CorvaneExporter::getPlannedOutputs (f.target, "Song", f.data, only ([] (auto& s)
                                                                                             { s.exportPerrowNative = true; }),
                                                             f.maps, planner);
    EXPECT_EQ (relativePaths (planned, f.root), (juce::StringArray { "maps/SampleMaps/Song A.msamp", "maps/SampleMaps/Song B.msamp", "maps/Samples/Song.mspl" }));

    // Without a sample-maps folder, or without a native planner, no native entry.
    EXPECT_TRUE (CorvaneExporter::getPlannedOutputs (f.target, "Song", f.data, only ([] (auto& s)
                                                                                     { s.exportPerrowNative = true; }),
                                                     {}, planner)
                     .isEmpty());
    EXPECT_TRUE (CorvaneExporter::getPlannedOutputs (f.target, "Song", f.data, only ([] (auto& s)
                                                                                     { s.exportPerrowNative = true; }),
                                                     f.maps)
                     .isEmpty());
}

//==============================================================================
// Every combination of the seven format options and both naming schemes, exported
// through the real pipeline into empty folders with writers that create the files
// under the names the format steps use: every created entry is planned, and every
// planned entry is created.
TEST (PlannedOutputs, PlanEqualsRealityForEveryOptionCombination)
{
    Fixture f;

    // One ".msamp" per layer target in the sample-maps folder and one ".mspl" in the
    // Samples folder beside it, planned and written by the same rule.
    const auto nativeFiles = [] (const juce::File& maps, const juce::String& stem, const juce::Array<lse::LayerSource>& sources)
    {
        juce::Array<CorvaneExporter::PlannedOutput> list;

        for (const auto& t : lse::CorvaneLayerSplitExportPlanner::buildTargets (stem, sources))
        {
            list.add ({ maps.getChildFile (t.fileStem + ".msamp"), false });
            list.add ({ maps.getSiblingFile ("Samples").getChildFile (t.fileStem + ".mspl"), false });
        }

        return list;
    };

    const CorvaneExporter::NativeOutputPlanner planner = [&] (const juce::File& maps, const juce::String& stem, const Data&,
                                                              const juce::Array<CorvaneExporter::ExportRegion>& regions, const es::Settings&)
    {
        juce::Array<lse::LayerSource> sources;

        for (const auto& r : regions)
            CorvaneExporter::addLayerSourceIfNeeded (sources, r.layerId, r.layerName);

        return nativeFiles (maps, stem, sources);
    };

    const auto create = [] (const juce::File& file)
    {
        return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText ("x");
    };

    CorvaneExporter::FormatWriters writers;
    writers.sfz = [&] (const CorvaneExporter::SfzOutputLayout& layout, const juce::String& stem, const Data&, const juce::File&,
                       const juce::Array<CorvaneExporter::RenderResult>& results, const es::Settings& settings, bool, juce::String&)
    {
        const auto targets = CorvaneExporter::buildSeparateLayerTargets (stem, results, settings);

        if (targets.isEmpty())
            return create (layout.sfzFile);

        for (const auto& t : targets)
            if (! create (CorvaneExporter::getLayerSfzFile (layout, settings, t.fileStem)))
                return false;

        return true;
    };
    writers.sf2 = [&] (const juce::File& target, const juce::String& stem, const Data&, const juce::Array<CorvaneExporter::RenderResult>& results,
                       const es::Settings& settings, juce::String&, juce::StringArray&)
    {
        const auto targets = CorvaneExporter::buildSeparateLayerTargets (stem, results, settings);

        if (targets.isEmpty())
            return create (target.getChildFile (stem + ".sf2"));

        for (const auto& t : targets)
            if (! create (target.getChildFile (t.fileStem + ".sf2")))
                return false;

        return true;
    };
    writers.perrowNative = [&] (const juce::File& maps, const juce::String& stem, const Data&, const juce::Array<CorvaneExporter::RenderResult>& results,
                                const es::Settings&, bool*, juce::String&)
    {
        juce::Array<lse::LayerSource> sources;

        for (const auto& r : results)
            CorvaneExporter::addLayerSourceIfNeeded (sources, r.layerId, r.layerName);

        for (const auto& o : nativeFiles (maps, stem, sources))
            if (! create (o.file))
                return false;

        return true;
    };

    // A few combinations worked out by hand, so that a name rule that the plan and the
    // writers above share (they name layer files through the code under test) is
    // checked too. Paths relative to the run folder. The fixture: project "Song"; layer
    // 1 "Pad" plays Piano.wav twice, the second time softer, layer 2 "pad" plays
    // Bass.wav twice alike. Source names: the second Piano clashes and becomes
    // "Piano 2"; both Bass regions share "Bass". The layer stems: "Song Pad", then
    // "Song pad" clashes with it ignoring case and becomes "Song pad 2". The native
    // planner of this test makes one map and one payload per layer, split or not.
    const std::map<int, juce::StringArray> handWorked {
        // SMP alone: the samples folder beside it.
        { 1, { "target/Song Samples", "target/Song Samples/Piano.wav", "target/Song Samples/Piano 2.wav", "target/Song Samples/Bass.wav", "target/Song.SMP" } },
        // SFZ and SF2 split by layer, samples kept: one file per layer and format.
        { 2 | 8 | 16 | 64, { "target/Song Samples", "target/Song Samples/Piano.wav", "target/Song Samples/Piano 2.wav", "target/Song Samples/Bass.wav", "target/Song Pad.sfz", "target/Song pad 2.sfz", "target/Song Pad.sf2", "target/Song pad 2.sf2" } },
        // Compact SFZ split by layer, with the native maps: everything SFZ inside
        // target/Song; the maps in the sample-maps folder, the payloads beside it.
        { 2 | 4 | 16 | 32, { "target/Song", "target/Song/Piano.wav", "target/Song/Piano 2.wav", "target/Song/Bass.wav", "target/Song/Song Pad.sfz", "target/Song/Song pad 2.sfz", "arranger/SampleMaps/Song Pad.msamp", "arranger/Samples/Song Pad.mspl", "arranger/SampleMaps/Song pad 2.msamp", "arranger/Samples/Song pad 2.mspl" } },
        // SF2 split with the compact option but no SFZ: the samples render into a
        // temporary folder; only the two banks remain.
        { 4 | 8 | 16, { "target/Song Pad.sf2", "target/Song pad 2.sf2" } },
        // Samples alone go straight into the target.
        { 64, { "target/Piano.wav", "target/Piano 2.wav", "target/Bass.wav" } },
    };

    int exports = 0;
    int handChecked = 0;

    for (int bits = 1; bits < 256; ++bits)
    {
        const auto s = export_test::optionsFromBits (bits);

        if (! (s.exportSmp || s.exportSfz || s.exportSf2 || s.exportPerrowNative || s.exportSamples))
            continue;

        SCOPED_TRACE ("option bits " + juce::String (bits).toStdString());
        const auto run = f.root.getChildFile ("run" + juce::String (bits));
        const auto target = run.getChildFile ("target");
        const auto maps = run.getChildFile ("arranger").getChildFile ("SampleMaps");
        ASSERT_TRUE (target.createDirectory().wasOk());

        const auto planned = CorvaneExporter::getPlannedOutputs (target, "Song", f.data, s, maps, planner);

        juce::String error;
        bool cancelled = false;
        ASSERT_TRUE (CorvaneExporter::exportProject (target, "Song", f.data, s, maps, {}, &cancelled, error, writers)) << error;
        ++exports;

        // Every entry created below the run folder, besides the target folder itself.
        juce::StringArray created;

        for (const auto& entry : juce::RangedDirectoryIterator (run, true, "*", juce::File::findFilesAndDirectories))
        {
            const auto file = entry.getFile();

            if (file == target || file == maps || file == maps.getParentDirectory() || file == maps.getSiblingFile ("Samples"))
                continue; // folders the user chose, or the arranger's own

            created.add (file.getRelativePathFrom (run));
        }

        created.sort (false);
        EXPECT_EQ (relativePaths (planned, run), created);

        if (const auto hand = handWorked.find (bits); hand != handWorked.end())
        {
            auto expected = hand->second;
            expected.sort (false);
            EXPECT_EQ (created, expected);
            ++handChecked;
        }

        for (const auto& o : planned)
            EXPECT_EQ (o.isFolder, o.file.isDirectory()) << o.file.getFullPathName();
    }

    EXPECT_EQ (exports, 2 * 124); // 128 combinations less the four with no format, twice
    EXPECT_EQ (handChecked, (int) handWorked.size());
}

// The same with the real SoundFont 2 writer: the banks it writes are the planned ones.
TEST (PlannedOutputs, PlanEqualsRealityWithTheSoundFontWriter)
{
    Fixture f;
    CorvaneExporter::FormatWriters writers;
    writers.sf2 = [] (const juce::File& target, const juce::String& stem, const Data&, const juce::Array<CorvaneExporter::RenderResult>& results,
                      const es::Settings& settings, juce::String& error, juce::StringArray&)
    {
        const auto write = [&] (const juce::File& file, const juce::String& name, int layerId)
        {
            juce::Array<CorvaneSf2Writer::RenderedRegion> regions;

            for (const auto& r : results)
            {
                if (layerId != 0 && r.layerId != layerId)
                    continue;

                CorvaneSf2Writer::RenderedRegion region;
                region.renderedFile = r.renderedFile;
                region.name = r.name;
                region.layerId = r.layerId;
                region.layerName = r.layerName;
                region.lowKey = r.lowNote;
                region.highKey = r.highNote;
                region.rootKey = r.rootNote;
                regions.add (region);
            }

            return CorvaneSf2Writer::write (file, name, "Song", {}, 0, 0.0f, false, regions, error);
        };

        const auto targets = CorvaneExporter::buildSeparateLayerTargets (stem, results, settings);

        if (targets.isEmpty())
            return write (target.getChildFile (stem + ".sf2"), stem, 0);

        for (const auto& t : targets)
            if (! write (target.getChildFile (t.fileStem + ".sf2"), t.fileStem, t.layerId))
                return false;

        return true;
    };

    const es::Settings cases[] = {
        only ([] (auto& s)
              { s.exportSf2 = true; s.bitDepth = 16; }),
        only ([] (auto& s)
              { s.exportSf2 = s.exportLayersAsSeparateSfzSf2 = true; s.bitDepth = 16; }),
        only ([] (auto& s)
              { s.exportSf2 = s.exportSamples = s.exportSmp = s.exportLayersAsSeparateSfzSf2 = true; s.bitDepth = 16; s.namingScheme = 1; }),
    };

    int n = 0;

    for (const auto& settings : cases)
    {
        const auto target = f.root.getChildFile ("sf2-" + juce::String (++n));
        SCOPED_TRACE (target.getFileName().toStdString());
        ASSERT_TRUE (target.createDirectory().wasOk());
        const auto planned = CorvaneExporter::getPlannedOutputs (target, "Song", f.data, settings, {});

        juce::String error;
        ASSERT_TRUE (CorvaneExporter::exportProject (target, "Song", f.data, settings, {}, {}, nullptr, error, writers)) << error;
        EXPECT_EQ (relativePaths (planned, target), export_test::entriesBelow (target));
    }

    // The split case wrote the two layer banks (worked out by hand: "Song Pad", "Song pad 2").
    EXPECT_TRUE (f.root.getChildFile ("sf2-2/Song Pad.sf2").existsAsFile());
    EXPECT_TRUE (f.root.getChildFile ("sf2-2/Song pad 2.sf2").existsAsFile());
}

// Re-exporting an exported project into the same place: its regions read the samples
// folder the plan would replace.
TEST (PlannedOutputs, FindsSourcesThatAPlannedEntryWouldReplace)
{
    Fixture f;
    const auto smp = only ([] (auto& s)
                           { s.exportSmp = true; });
    const auto samplesOnly = only ([] (auto& s)
                                   { s.exportSamples = true; });

    // Sources outside every planned entry.
    EXPECT_EQ (CorvaneExporter::findSourceInPlannedOutputs (CorvaneExporter::getPlannedOutputs (f.target, "Song", f.data, smp, {}), f.data), juce::File());

    // A project whose sources sit in target/"Song Samples".
    auto exported = f.data;
    const auto inSamples = f.target.getChildFile ("Song Samples").getChildFile ("Piano.wav");
    ASSERT_TRUE (test_scratch::expectFolder (inSamples.getParentDirectory()));
    ASSERT_TRUE (f.sources.getChildFile ("Piano.wav").copyFileTo (inSamples));
    exported.sampleMap.regions.getReference (0).filePath = inSamples.getFullPathName();
    EXPECT_EQ (CorvaneExporter::findSourceInPlannedOutputs (CorvaneExporter::getPlannedOutputs (f.target, "Song", exported, smp, {}), exported), inSamples);

    // Samples only into the sources' own folder: "Piano.wav" would be written over its source.
    EXPECT_EQ (CorvaneExporter::findSourceInPlannedOutputs (CorvaneExporter::getPlannedOutputs (f.sources, "Song", f.data, samplesOnly, {}), f.data),
               f.sources.getChildFile ("Piano.wav"));

    // A folder whose name merely begins like a planned one is not inside it.
    juce::Array<CorvaneExporter::PlannedOutput> outputs;
    CorvaneExporter::addPlannedOutput (outputs, f.root.getChildFile ("sourc"), true);
    EXPECT_EQ (CorvaneExporter::findSourceInPlannedOutputs (outputs, f.data), juce::File());
}
