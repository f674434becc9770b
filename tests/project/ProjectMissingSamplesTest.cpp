// Projects whose samples are gone or damaged, written by hand in the test: where the
// open flow sends them, what the map holds once they are applied, and what a save
// writes for the regions without audio. The same text, with the folder written as
// "@ROOT@", seeds the project reader's fuzz target (fuzz/corpus/project_load).

#include "TestScratchFolder.h"
#include "model/SampleMapRegionList.h"

#include "model/ProjectStateApplyTestSupport.h"
#include "model/SampleFileTestSupport.h"
#include "model/SampleMapFileOperations.h"
#include "model/SampleMapMissingAudio.h"
#include "model/SampleMapProjectStateIO.h"
#include "model/SampleMapRegionConversion.h"
#include "project/ProjectOpenStep.h"
#include "project/ProjectSampleLocator.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using Next = main_component_actions::ProjectOpenStep::Next;

// Four regions on one layer: 0 a sample that is there; 1 an audio file moved away
// (absolute path only); 2 a file that is there but no audio, with values the map
// brings into range and an empty name; 3 an SFZ sample whose sample file moved while
// the SFZ stayed.
const char* const projectText = R"(<?xml version="1.0" encoding="UTF-8"?>
<CorvaneProject formatVersion="1" projectName="Kit" selectedTab="sampleMap">
  <SampleMap selectedLayerId="1" selectedRegionIndex="2">
    <SelectedRegionIndices><Index value="1"/><Index value="2"/></SelectedRegionIndices>
    <Layers><Layer id="1" name="Drums"/></Layers>
    <Regions>
      <Region filePath="@ROOT@/Samples/Kick.wav" name="Kick" layerId="1" lowNote="36" highNote="36" rootNote="36">
        <Source kind="1" sourceFilePath="@ROOT@/Samples/Kick.wav" displayName="Kick"/>
      </Region>
      <Region filePath="@ROOT@/Samples/Clap.wav" name="Clap" layerId="1" lowNote="39" highNote="40" rootNote="39"
              lowVelocity="10" highVelocity="90" tune="-3" fineTune="12" volume="-6" pan="20" loopModeId="2"
              normalizeGainDb="-1.25" processGainDb="2.5" sampleRate="48000" sourceNumChannels="2"
              hasSourceClipPoints="1">
        <sourceClipPoints sampleStart="10" sampleEnd="900" loopStart="100" loopEnd="800" crossfadeSamples="5"/>
        <Source kind="1" sourceFilePath="@ROOT@/Samples/Clap.wav" displayName="Clap"/>
        <PendingSplitMarkers><Marker sample="300"/></PendingSplitMarkers>
      </Region>
      <Region filePath="@ROOT@/Samples/Damaged.wav" layerId="1" lowNote="41" highNote="43" rootNote="42"
              crossfadeHiCutCurveMode="2" crossfadeHiCutCurve="-37" sampleRate="0"/>
      <Region filePath="@ROOT@/Samples/Snare.wav" name="Snare" layerId="1" lowNote="38" highNote="38" rootNote="38">
        <Source kind="6" sourceFilePath="@ROOT@/Kit.sfz" sourceId="0" cacheFilePath="@ROOT@/Samples/Snare.wav" displayName="Snare"/>
      </Region>
    </Regions>
  </SampleMap>
</CorvaneProject>
)";

class ProjectMissingSamplesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        samples = root.getChildFile ("Samples");
        test_scratch::expectFolder (samples);
        test_scratch::expectFolder (away);
        for (const juce::String name : { "Kick.wav", "Clap.wav", "Snare.wav" })
            ASSERT_TRUE (sample_file_test::writeBytes (samples.getChildFile (name), sample_file_test::simpleWav (1, 44100, 1000))
                             .existsAsFile());
        ASSERT_TRUE (samples.getChildFile ("Damaged.wav").replaceWithText ("RIFF, but not really"));
        ASSERT_TRUE (root.getChildFile ("Kit.sfz").replaceWithText ("<region> sample=Samples/Snare.wav"));
        ASSERT_TRUE (project.replaceWithText (juce::String (projectText).replace ("@ROOT@", root.getFullPathName())));
    }

    void moveAway (const char* name)
    {
        ASSERT_TRUE (samples.getChildFile (name).moveFileTo (away.getChildFile (name)));
    }

    CorvaneProjectDocument::Data load (const juce::File& file) const
    {
        CorvaneProjectDocument::Data data;
        juce::String error;
        EXPECT_TRUE (CorvaneProjectDocument::load (file, data, error)) << error;
        return data;
    }

    // The map a project's sample-map part becomes.
    static SampleMapRegionList applied (const SampleMapProjectState& state, juce::Array<int>* selection = nullptr)
    {
        return project_state_apply_test::appliedRegions (state, SampleMapDerivedAudioServices {}, selection);
    }

    juce::File root = test_scratch::freshFolder ("project-missing-samples");
    juce::File samples, away = root.getChildFile ("Away");
    juce::File project = root.getChildFile ("Kit.SMP");
};

std::map<juce::String, juce::String> attributesOf (const juce::XmlElement& element)
{
    std::map<juce::String, juce::String> attributes;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        attributes[element.getAttributeName (i)] = element.getAttributeValue (i);
    return attributes;
}

// Every attribute `original` sets, on the element and on each child element, is set
// to the same text in `saved` (the writer adds the attributes a hand-written file
// leaves out, and the relative paths).
void expectHoldsEveryAttributeOf (const juce::XmlElement& saved, const juce::XmlElement& original, const juce::String& where)
{
    const auto savedAttributes = attributesOf (saved);
    for (const auto& [name, value] : attributesOf (original))
    {
        const auto found = savedAttributes.find (name);
        if (found == savedAttributes.end())
            ADD_FAILURE() << where << ": " << name << " is not written";
        else
            EXPECT_EQ (found->second, value) << where << ": " << name;
    }

    for (auto* child : original.getChildIterator())
    {
        auto* savedChild = saved.getChildByName (child->getTagName());
        if (savedChild == nullptr)
            ADD_FAILURE() << where << ": " << child->getTagName() << " is not written";
        else
            expectHoldsEveryAttributeOf (*savedChild, *child, where + "/" + child->getTagName());
    }
}

std::vector<const juce::XmlElement*> regionElements (const juce::XmlElement& root)
{
    std::vector<const juce::XmlElement*> regions;
    if (auto* map = root.getChildByName ("SampleMap"))
        if (auto* list = map->getChildByName ("Regions"))
            for (auto* region : list->getChildWithTagNameIterator ("Region"))
                regions.push_back (region);
    return regions;
}
} // namespace

// A sample moved away sends the open to the search, whether it is a plain audio file
// or the sample file of an SFZ sample whose SFZ stayed; a file that is there but is
// no audio does not (nothing could be found for it), and the project opens.
TEST_F (ProjectMissingSamplesTest, AMovedSampleGoesToTheSearchAndADamagedOneOpens)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> moved;
        Next next;
    };
    const Case cases[] = {
        { "all there (one of them no audio)", {}, Next::open },
        { "audio file moved", { "Clap.wav" }, Next::locateSamples },
        { "SFZ sample's sample file moved", { "Snare.wav" }, Next::locateSamples },
    };

    for (const auto& c : cases)
    {
        for (const char* name : c.moved)
            moveAway (name);

        EXPECT_EQ (main_component_actions::loadProjectForOpen (project).next, c.next) << c.what;

        for (const char* name : c.moved)
            ASSERT_TRUE (away.getChildFile (name).moveFileTo (samples.getChildFile (name))) << c.what;
    }
}

// Opened without the moved Clap and the SFZ sample's moved Snare, every region is in
// the map, in order, with the saved selection; the three without audio keep their
// paths and sources and have none.
TEST_F (ProjectMissingSamplesTest, RegionsWithoutAudioStayInTheMapWithTheirPathsAndSources)
{
    moveAway ("Clap.wav");
    moveAway ("Snare.wav");
    const auto loaded = load (project);

    juce::Array<int> selection;
    const auto regions = applied (loaded.sampleMap, &selection);
    ASSERT_EQ (regions.size(), 4);
    EXPECT_EQ (selection, (juce::Array<int> { 1, 2 }));

    const bool expectMissing[] { false, true, true, true };
    const char* const names[] { "Kick", "Clap", "Damaged.wav", "Snare" };
    for (int i = 0; i < 4; ++i)
    {
        const auto& region = regions.getReference (i);
        EXPECT_EQ (sample_map_missing_audio::isMissing (region), expectMissing[i]) << i;
        EXPECT_EQ (region.name, names[i]) << i;
        EXPECT_EQ (region.filePath, loaded.sampleMap.regions[i].filePath) << i;
        EXPECT_EQ (region.source.kind, loaded.sampleMap.regions[i].source.kind) << i;
        EXPECT_EQ (region.source.cacheFilePath, loaded.sampleMap.regions[i].source.cacheFilePath) << i;
        EXPECT_EQ (region.sampleData, nullptr) << i;
    }

    // Placed like any other region: keys, velocities and hi-cut values as saved.
    EXPECT_EQ (regions[1].lowVelocity, 10);
    EXPECT_EQ (regions[1].highVelocity, 90);
    EXPECT_EQ (regions[2].crossfadeHiCutCurveMode, 2);
    EXPECT_EQ (regions[2].crossfadeHiCutCurve, -37);

    // A region without audio loads nothing, even when its path names an existing file.
    auto damaged = regions[2];
    EXPECT_FALSE (sample_map_file_operations::ensureRegionSampleDataLoaded (damaged));
    EXPECT_EQ (damaged.sampleData, nullptr);

    EXPECT_EQ (sample_map_missing_audio::describeMissingRegions (sample_map_missing_audio::missingRegionNames (regions)),
               "These regions play silence because their sample files are missing or are not audio files: Clap, "
               "Damaged.wav, Snare.");
}

// Open and save: the file written holds every region, and each region without audio
// carries every attribute the hand-written file gave it, with the same text. An
// edited one is written with its edit and its stored path.
TEST_F (ProjectMissingSamplesTest, ASaveWritesTheRegionsWithoutAudioAsTheyWereRead)
{
    moveAway ("Clap.wav");
    moveAway ("Snare.wav");
    const auto loaded = load (project);
    auto regions = applied (loaded.sampleMap);
    ASSERT_EQ (regions.size(), 4);

    auto saved = loaded;
    saved.sampleMap.regions.clearQuick();
    for (const auto& region : regions)
        saved.sampleMap.regions.add (sample_map_region_conversion::toProjectState (region));

    const auto savedFile = root.getChildFile ("Kit Saved.SMP");
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::save (savedFile, saved, error)) << error;

    const auto original = juce::parseXML (project);
    const auto written = juce::parseXML (savedFile);
    ASSERT_NE (original, nullptr);
    ASSERT_NE (written, nullptr);
    const auto originalRegions = regionElements (*original);
    const auto writtenRegions = regionElements (*written);
    ASSERT_EQ (originalRegions.size(), 4u);
    ASSERT_EQ (writtenRegions.size(), 4u);
    for (size_t i = 1; i < 4; ++i)
        expectHoldsEveryAttributeOf (*writtenRegions[i], *originalRegions[i], "region " + juce::String ((int) i));

    // Read again, the three are value for value what the first read gave.
    const auto again = load (savedFile);
    for (int i = 1; i < 4; ++i)
    {
        CorvaneProjectDocument::Data first, second;
        first.sampleMap.regions.add (loaded.sampleMap.regions[i]);
        second.sampleMap.regions.add (again.sampleMap.regions[i]);
        EXPECT_EQ (CorvaneProjectDocument::serialise (second), CorvaneProjectDocument::serialise (first)) << i;
    }

    // An edit wins over the stored record; the stored path and source stay.
    regions.getReference (2).lowNote = 44;
    regions.getReference (2).highNote = 45;
    const auto edited = sample_map_region_conversion::toProjectState (regions[2]);
    EXPECT_EQ (edited.lowNote, 44);
    EXPECT_EQ (edited.filePath, loaded.sampleMap.regions[2].filePath);
    EXPECT_EQ (edited.source.kind, 0);
    EXPECT_EQ (edited.name, "Damaged.wav");
}

// A search that finds only the SFZ sample's Snare opens the project with that region
// playing again and the Clap, which it did not find, still in the map without audio.
// When the Clap is back, the next open plays it too.
TEST_F (ProjectMissingSamplesTest, APartialSearchKeepsTheRegionsItDidNotFindAndTheyComeBackWithTheirFile)
{
    moveAway ("Clap.wav");
    moveAway ("Snare.wav");
    const auto found = root.getChildFile ("Found");
    test_scratch::expectFolder (found);
    ASSERT_TRUE (away.getChildFile ("Snare.wav").moveFileTo (found.getChildFile ("Snare.wav")));

    const auto step = main_component_actions::loadProjectForOpen (project);
    ASSERT_EQ (step.next, Next::locateSamples);
    const auto result = project_sample_locator::locateProjectSamples (step.data, found, [] (double, const juce::String&)
                                                                      { return true; });
    ASSERT_FALSE (result.cancelled);
    EXPECT_EQ (result.relinkedCount, 1);

    const auto regions = applied (result.data.sampleMap);
    ASSERT_EQ (regions.size(), 4);
    EXPECT_FALSE (sample_map_missing_audio::isMissing (regions[3]));
    EXPECT_EQ (regions[3].filePath, found.getChildFile ("Snare.wav").getFullPathName());
    EXPECT_TRUE (sample_map_missing_audio::isMissing (regions[1]));
    EXPECT_EQ (regions[1].filePath, samples.getChildFile ("Clap.wav").getFullPathName());

    ASSERT_TRUE (away.getChildFile ("Clap.wav").moveFileTo (samples.getChildFile ("Clap.wav")));
    const auto reopened = applied (load (project).sampleMap);
    ASSERT_EQ (reopened.size(), 4);
    EXPECT_FALSE (sample_map_missing_audio::isMissing (reopened[1]));
    EXPECT_EQ (reopened[1].filePath, samples.getChildFile ("Clap.wav").getFullPathName());
}
