// What opens in the window can be saved from it: the open counts the project as the
// window will hold it, the Creator's plan included (the page's own plan when the file
// has no Creator part, the plan the settings make when it stored none), on the real
// Creator and Sample Map pages.

#include "app/MainComponentFakes.h"
#include "creator/CreatorView.h"
#include "project/ProjectSizeLimits.h"

#include <gtest/gtest.h>

namespace
{
using namespace main_component_test;
using Limits = CorvaneProjectDocument::Limits;

class MainComponentProjectLimitsThreaded : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = settings.getBase().getChildFile ("work");
        ASSERT_TRUE (folder.createDirectory());

        auto made = parts.make();
        auto creator = std::make_unique<CreatorView>();
        creatorPage = creator.get();
        made.creatorPage = std::move (creator);
        auto map = std::make_unique<SampleMapView>();
        mapPage = map.get();
        made.sampleMapPage = std::move (map);

        made.projectActions = {};
        made.projectActions.prompts.showMessage = [this] (const juce::String& title, const juce::String& message)
        { messages.add (title + ": " + message); };
        main = std::make_unique<MainComponent> (std::move (made));
    }

    void TearDown() override
    {
        main.reset();
        EXPECT_TRUE (dialog_test::drainPostedMessages());
    }

    // A project of `mapRegions` bare regions on one layer, with `creator` as its
    // Creator part, written by the program's own writer.
    juce::File write (const juce::String& name, int mapRegions, const CreatorProjectState& creator)
    {
        CorvaneProjectDocument::Data data;
        data.creator = creator;
        SampleMapLayerState layer;
        layer.name = "Keys";
        data.sampleMap.layers.add (layer);
        data.sampleMap.selectedLayerId = 1;
        data.sampleMap.selectedLayerIds.add (1);
        data.sampleMap.regions.resize (mapRegions);
        const auto file = folder.getChildFile (name);
        juce::String error;
        EXPECT_TRUE (CorvaneProjectDocument::save (file, data, error)) << error;
        return file;
    }

    // A Creator workspace holding the plan of the default settings, or none.
    static CreatorProjectState workspace (bool withPlan)
    {
        CreatorProjectState creator;
        creator.hasExtendedState = true;
        creator.hasState = true;
        if (withPlan)
            for (int i = 0; i < defaultPlanRegions; ++i)
                creator.regions.add ({});
        return creator;
    }

    // The plan the default settings make: keys 36..95 in blocks of 4, by 4 layers.
    static constexpr int defaultPlanRegions = 15 * 4;

    corvane::test::SettingsTestFolder settings;
    FakeParts parts;
    juce::File folder;
    juce::StringArray messages;
    CreatorView* creatorPage = nullptr;
    SampleMapView* mapPage = nullptr;
    std::unique_ptr<MainComponent> main;
};

TEST_F (MainComponentProjectLimitsThreaded, AProjectAtTheRegionLimitOpensAndIsSavedFromTheWindow)
{
    ASSERT_EQ (creatorPage->getCapturePlan().size(), defaultPlanRegions);

    // Its plan and its map together hold the most regions a project may hold.
    const auto file = write ("At the limit.SMP", Limits::maximumRegions - defaultPlanRegions, workspace (true));
    ASSERT_TRUE (main->openRecentFile (file));
    // Its bare regions name no sample: that is all the open tells.
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].startsWith ("Missing Samples: ")) << messages[0];
    ASSERT_EQ (mapPage->getRegions().size(), Limits::maximumRegions - defaultPlanRegions);
    EXPECT_FALSE (main->isProjectDirty());

    // Saved from the window, and it opens again.
    messages.clear();
    const auto again = folder.getChildFile ("Again.SMP");
    ASSERT_TRUE (main->saveProjectToFile (again));
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
    CorvaneProjectDocument::Data reread;
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::load (again, reread, error)) << error;
    EXPECT_EQ (reread.sampleMap.regions.size() + reread.creator.regions.size(), Limits::maximumRegions);
}

TEST_F (MainComponentProjectLimitsThreaded, AProjectTheWindowsPlanWouldTakePastTheLimitIsRefusedAtTheOpen)
{
    const juce::String sentence = "Open Project: The project is too large to open: with the Creator's plan it would hold more "
                                  "regions than Corvane can open (at most 300,000).";
    const int mapRegions = Limits::maximumRegions - defaultPlanRegions + 1;
    struct Case
    {
        const char* name;
        CreatorProjectState creator;
    };
    // No Creator part: the page keeps its plan. A workspace without a plan: the page
    // makes one from its settings.
    const Case cases[] = {
        { "no Creator part", {} },
        { "a workspace without a plan", workspace (false) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        messages.clear();
        const auto file = write (juce::String (c.name) + ".SMP", mapRegions, c.creator);
        EXPECT_FALSE (main->openRecentFile (file));
        EXPECT_EQ (messages, juce::StringArray (sentence));
        EXPECT_TRUE (mapPage->getRegions().isEmpty());
        EXPECT_EQ (creatorPage->getCapturePlan().size(), defaultPlanRegions);
        EXPECT_EQ (main->getCurrentProjectFile(), juce::File());
    }
}
} // namespace
