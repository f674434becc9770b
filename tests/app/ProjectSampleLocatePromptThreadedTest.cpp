#include "ui/DialogTestSupport.h"

#include "app/ProjectSampleLocatePrompt.h"
#include "ui/SampleFilePromptTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using namespace main_component_actions;
using sample_map_import_export_ui::FileChooserRequest;
using sample_map_import_export_ui::FileChooserSlot;

using FakeChooserSlot = sample_prompt_test::RecordingChooserSlot;

class ProjectSampleLocatePromptThreadedTest : public dialog_test::DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        root = test_scratch::freshFolder ("locate-prompt");
        oldFolder = root.getChildFile ("old");
        newFolder = root.getChildFile ("new");
        importFolder = root.getChildFile ("imports");
        test_scratch::expectFolder (importFolder);
        test_scratch::expectFolder (root.getChildFile ("empty"));
        ASSERT_TRUE (newFolder.getChildFile ("pads").getChildFile ("Pad C3.wav").create().wasOk());

        loaded.projectName = "Pads";
        SampleMapRegionProjectState region;
        region.filePath = oldFolder.getChildFile ("Pad C3.wav").getFullPathName();
        loaded.sampleMap.regions.add (region);
        projectFile = root.getChildFile ("project").getChildFile ("Pads.SMP");
    }

    void start (const juce::File& startFolder = {})
    {
        promptLocateProjectSamplesUntilFound (
            host, chooser, projectFile, loaded, startFolder, [this]
            { return importFolder; },
            [this] (const juce::File& f)
            { remembered.push_back (f); },
            [this] (const CorvaneProjectDocument::Data& data)
            { opened.push_back (data); });
    }

    dialog_test::HostWindow host;
    FakeChooserSlot chooser;
    juce::File root, oldFolder, newFolder, importFolder, projectFile;
    CorvaneProjectDocument::Data loaded;
    std::vector<juce::File> remembered;
    std::vector<CorvaneProjectDocument::Data> opened;
};

TEST_F (ProjectSampleLocatePromptThreadedTest, TheChooserAsksForOneFolderAndCancellingItOpensNothing)
{
    start();

    ASSERT_EQ (chooser.requests.size(), 1u);
    const auto& request = chooser.requests.front();
    EXPECT_EQ (request.title, "Locate Samples...");
    EXPECT_EQ (request.patterns, "");
    EXPECT_EQ (request.flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories);
    EXPECT_EQ (request.flags, 9);
    // The project's folder does not exist: the remembered import folder.
    EXPECT_EQ (request.initialLocation, importFolder);

    chooser.answer ({});
    ASSERT_TRUE (dialog_test::drainPostedMessages());

    EXPECT_TRUE (opened.empty());
    EXPECT_TRUE (remembered.empty());
    EXPECT_TRUE (corvane::ui::dialog_style::getOpenDialogs().empty());
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST_F (ProjectSampleLocatePromptThreadedTest, AFolderHoldingTheSamplesOpensTheRelinkedProject)
{
    start();
    chooser.answer ({ newFolder });

    ASSERT_TRUE (dialog_test::pumpUntil ([this]
                                         { return ! opened.empty(); }));
    // The progress task delivers once and goes; nothing it posted opens again.
    ASSERT_TRUE (dialog_test::drainPostedMessages());

    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened.front().projectName, "Pads");
    EXPECT_EQ (opened.front().sampleMap.regions[0].filePath,
               newFolder.getChildFile ("pads").getChildFile ("Pad C3.wav").getFullPathName());
    EXPECT_EQ (remembered, std::vector<juce::File> { newFolder });
    EXPECT_EQ (chooser.requests.size(), 1u);
    EXPECT_TRUE (corvane::ui::dialog_style::getOpenDialogs().empty());
}

namespace
{
// The box that says nothing was found, once it is the modal window.
juce::AlertWindow* nothingFoundBox()
{
    juce::AlertWindow* box = nullptr;
    dialog_test::pumpUntil ([&box]
                            {
        box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        return box != nullptr && box->getName() == "Locate Samples"; });
    return box != nullptr && box->getName() == "Locate Samples" ? box : nullptr;
}
} // namespace

TEST_F (ProjectSampleLocatePromptThreadedTest, NothingFoundSaysSoThenSearchesAgainOrOpensWithoutThem)
{
    const auto empty = root.getChildFile ("empty");
    start();
    chooser.answer ({ empty });

    auto* box = nothingFoundBox();
    ASSERT_NE (box, nullptr);
    dialog_test::writeScreenshot (*box, "locate-samples-nothing-found", "project");
    EXPECT_EQ (chooser.requests.size(), 1u) << "no second chooser before the message is answered";

    // Search Again: the chooser opens in the folder just searched.
    box->triggerButtonClick ("Search Again");
    ASSERT_TRUE (dialog_test::pumpUntil ([this]
                                         { return chooser.requests.size() == 2; }));
    EXPECT_EQ (chooser.requests[1].initialLocation, empty);
    EXPECT_TRUE (opened.empty());

    // Nothing again, and the user goes on without the samples: the project opens as
    // it was loaded, its missing region still naming its old file.
    chooser.answer ({ empty });
    box = nothingFoundBox();
    ASSERT_NE (box, nullptr);
    box->triggerButtonClick ("Open Without Them");
    ASSERT_TRUE (dialog_test::pumpUntil ([this]
                                         { return ! opened.empty(); }));
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened.front().sampleMap.regions[0].filePath, oldFolder.getChildFile ("Pad C3.wav").getFullPathName());
    EXPECT_EQ (chooser.requests.size(), 2u);

    // A second search from the project as loaded finds the samples.
    opened.clear();
    start();
    chooser.answer ({ newFolder });
    ASSERT_TRUE (dialog_test::pumpUntil ([this]
                                         { return ! opened.empty(); }));
    EXPECT_EQ (opened.front().sampleMap.regions[0].filePath,
               newFolder.getChildFile ("pads").getChildFile ("Pad C3.wav").getFullPathName());
    EXPECT_EQ (remembered, (std::vector<juce::File> { empty, empty, newFolder }));
}

TEST_F (ProjectSampleLocatePromptThreadedTest, CancellingTheSearchOpensNothingAndTheWindowWaitsForTheWalk)
{
    // Enough files that the walk is still going when Cancel is pressed; the sample is
    // among them, so an uncancelled search would open the project.
    const auto big = root.getChildFile ("big");
    for (int f = 0; f < 40; ++f)
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE (big.getChildFile ("f" + juce::String (f)).getChildFile ("s" + juce::String (i) + ".wav").create().wasOk());
    ASSERT_TRUE (big.getChildFile ("f39").getChildFile ("Pad C3.wav").create().wasOk());

    start();
    chooser.answer ({ big });

    // The progress window is modal at once; cancel it as the user would.
    auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Locating Samples");

    juce::TextButton* cancel = nullptr;
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            cancel = button;
    ASSERT_NE (cancel, nullptr);
    EXPECT_EQ (cancel->getButtonText(), "Cancel");
    // What a click does, at once: a posted click could come after the walk ended.
    ASSERT_NE (cancel->onClick, nullptr);
    cancel->onClick();
    dialog_test::writeScreenshot (*window, "locating-samples-cancelling", "project");

    // The window goes only once the walk has returned, and its result is handed over
    // at that moment: from then on nothing is left to open the project.
    ASSERT_TRUE (dialog_test::pumpUntil ([]
                                         { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_TRUE (opened.empty());
    EXPECT_EQ (chooser.requests.size(), 1u);
    EXPECT_TRUE (corvane::ui::dialog_style::getOpenDialogs().empty());
}

TEST_F (ProjectSampleLocatePromptThreadedTest, TheFolderChooserOfTheFrameworkShowsAsTheLocatePrompt)
{
    // The framework's own chooser window (no outside dialog program), as a screenshot.
    sample_map_import_export_ui::JuceFileChooserSlot realChooser (false);
    promptLocateProjectSamples (host, realChooser, loaded, newFolder, {});

    juce::Component* shown = nullptr;
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         {
        shown = juce::Component::getCurrentlyModalComponent();
        return shown != nullptr; }));
    EXPECT_EQ (shown->getName(), "Locate Samples...");

    // The listing of the start folder has been read (its one folder is in it) and the
    // list shows it.
    const auto listing = [&]() -> juce::DirectoryContentsDisplayComponent*
    {
        std::function<juce::DirectoryContentsDisplayComponent*(juce::Component&)> find = [&] (juce::Component& c)
        {
            if (auto* display = dynamic_cast<juce::DirectoryContentsDisplayComponent*> (&c))
                return display;
            for (auto* child : c.getChildren())
                if (auto* found = find (*child))
                    return found;
            return static_cast<juce::DirectoryContentsDisplayComponent*> (nullptr);
        };
        return find (*shown);
    };
    ASSERT_NE (listing(), nullptr);
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         {
        const auto& list = listing()->directoryContentsList;
        return ! list.isStillLoading() && list.getNumFiles() == 1 && list.getFile (0).getFileName() == "pads"; }));
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    dialog_test::writeScreenshot (*shown, "locate-samples-chooser", "project");

    realChooser.close();
    ASSERT_TRUE (dialog_test::pumpUntil ([]
                                         { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    EXPECT_TRUE (opened.empty());
}
} // namespace
