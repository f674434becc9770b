#include "TestScratchFolder.h"

#include "model/SampleMapExistingFiles.h"
#include "model/files/RegularFile.h"
#include "project/ProjectOpenStep.h"
#include "project/ProjectSampleLocator.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using main_component_actions::loadProjectForOpen;
using Next = main_component_actions::ProjectOpenStep::Next;

class ProjectOpenStepTest : public testing::Test
{
protected:
    juce::File folder = test_scratch::freshFolder ("open-step");

    juce::File saveProject (const juce::String& name, const juce::String& samplePath)
    {
        CorvaneProjectDocument::Data data;
        data.projectName = name;
        SampleMapRegionProjectState region;
        region.filePath = samplePath;
        data.sampleMap.regions.add (region);

        const auto file = folder.getChildFile (name + ".SMP");
        juce::String error;
        EXPECT_TRUE (CorvaneProjectDocument::save (file, data, error)) << error;
        return file;
    }
};

TEST_F (ProjectOpenStepTest, NothingToOpenIsIgnoredWithoutAMessage)
{
    for (const auto& file : { juce::File(), folder.getChildFile ("missing.SMP"), folder })
    {
        const auto step = loadProjectForOpen (file);
        EXPECT_EQ (step.next, Next::ignore) << file.getFullPathName();
        EXPECT_EQ (step.error, "") << file.getFullPathName();
    }
}

TEST_F (ProjectOpenStepTest, ARefusedFileGivesTheReadersSentence)
{
    const auto notXml = folder.getChildFile ("Broken.SMP");
    ASSERT_TRUE (notXml.replaceWithText ("this is not a project"));

    const auto step = loadProjectForOpen (notXml);
    EXPECT_EQ (step.next, Next::showLoadError);
    EXPECT_EQ (step.error, "Invalid .SMP project file.");
}

TEST_F (ProjectOpenStepTest, AProjectWhoseSamplesAreThereOpensAndOneMissingASampleGoesToTheSearch)
{
    const auto sample = folder.getChildFile ("Samples").getChildFile ("Pad C3.wav");
    test_scratch::expectFolder (sample.getParentDirectory());
    ASSERT_TRUE (sample.replaceWithText ("x"));

    const auto complete = loadProjectForOpen (saveProject ("Complete", sample.getFullPathName()));
    EXPECT_EQ (complete.next, Next::open);
    EXPECT_EQ (complete.data.projectName, "Complete");

    const auto moved = loadProjectForOpen (saveProject ("Moved", "/no/such/folder/Pad C3.wav"));
    EXPECT_EQ (moved.next, Next::locateSamples);
    ASSERT_EQ (moved.data.sampleMap.regions.size(), 1);
    EXPECT_EQ (moved.data.sampleMap.regions[0].filePath, "/no/such/folder/Pad C3.wav");
}

// A sample named in bytes that are not text (the bytes of a lone surrogate, as another
// program can write them): the project it was saved in opens with the region's path
// held in those bytes, naming its file, rather than sending the open to a search that
// can never match the name.
TEST_F (ProjectOpenStepTest, ASampleNamedInBytesThatAreNotTextOpensWithItsRegion)
{
    const auto bytes = folder.getFullPathName().toStdString() + "/s\xed\xa0\x80.wav";
    const juce::File sample (juce::String (juce::CharPointer_UTF8 (bytes.c_str())));
    ASSERT_TRUE (sample.replaceWithText ("x"));
    ASSERT_TRUE (corvane::isRegularFileAt (bytes));

    const auto step = loadProjectForOpen (saveProject ("Raw", sample.getFullPathName()));
    EXPECT_EQ (step.next, Next::open);
    ASSERT_EQ (step.data.sampleMap.regions.size(), 1);
    EXPECT_EQ (std::string (step.data.sampleMap.regions[0].filePath.toRawUTF8()), bytes);

    // Gone from under its bytes, it is missing like any other.
    ASSERT_TRUE (sample.deleteFile());
    EXPECT_EQ (loadProjectForOpen (folder.getChildFile ("Raw.SMP")).next, Next::locateSamples);
}

// The reader looks at every sample file as it resolves the saved paths; the check for
// missing samples that follows it in one scope takes those answers instead of looking
// again (a large map's files are each looked at once). Outside a scope the check looks
// for itself.
TEST_F (ProjectOpenStepTest, TheMissingSamplesCheckTakesWhatTheReaderFoundInItsScope)
{
    const auto sample = folder.getChildFile ("Samples").getChildFile ("Pad C3.wav");
    test_scratch::expectFolder (sample.getParentDirectory());
    ASSERT_TRUE (sample.replaceWithText ("x"));
    const auto project = saveProject ("Looked at once", sample.getFullPathName());

    CorvaneProjectDocument::Data data;
    {
        sample_map_existing_files::Scope scope;
        juce::String error;
        ASSERT_TRUE (CorvaneProjectDocument::load (project, data, error)) << error;
        ASSERT_EQ (data.sampleMap.regions.size(), 1);
        EXPECT_EQ (data.sampleMap.regions.getReference (0).filePath, sample.getFullPathName());

        // Gone after the reader saw it: the check answers from the reader's look.
        ASSERT_TRUE (sample.deleteFile());
        EXPECT_EQ (project_sample_locator::findFirstRegionWithMissingFiles (data), -1);
    }

    EXPECT_EQ (project_sample_locator::findFirstRegionWithMissingFiles (data), 0);
}
} // namespace
