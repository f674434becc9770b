// A new plan is held to the project's limits before it is made: a setting that would
// rebuild the plan past one is refused with its sentence, the plan and the settings
// shown stay; within the limits, or growing nothing, the plan is made. And what the page
// will hold once a project's workspace is applied, asked before it is.

#include "creator/CreatorView.h"

#include <gtest/gtest.h>

namespace
{
using NumberControl = corvane::creator::settings_text::NumberControl;

// The default plan: keys 36..95 in blocks of 4 by 4 velocity layers.
constexpr int defaultPlanRegions = 15 * 4;

TEST (CreatorViewPlanLimit, APlanPastTheLimitIsRefusedAndTheSettingsShownGoBack)
{
    CreatorView view;
    ASSERT_EQ (view.getCapturePlan().size(), defaultPlanRegions);

    // At most 70 plan regions; a plan that grows nothing is let through.
    int asked = 0;
    juce::StringArray refused;
    CreatorPageInterface::PageCallbacks callbacks;
    callbacks.planRefusal = [&asked] (const CreatorProjectState& before, const CreatorProjectState& after)
    {
        ++asked;
        return after.regions.size() > 70 && after.regions.size() > before.regions.size() ? juce::String ("Too many.")
                                                                                         : juce::String();
    };
    callbacks.planRefused = [&refused] (const juce::String& sentence)
    { refused.add (sentence); };
    view.setPageCallbacks (std::move (callbacks));

    // Five layers: 75 regions, refused.
    auto& panel = view.getAutosamplingPanel();
    panel.getNumberEditor (NumberControl::layers).setAndNotify (5);
    EXPECT_EQ (refused, juce::StringArray ("Too many."));
    EXPECT_EQ (view.getCapturePlan().size(), defaultPlanRegions);
    EXPECT_EQ (panel.getSettings().velocityLayers, 4);
    EXPECT_EQ (view.captureProjectWorkspace().planSettings.velocityLayers, 4);

    // Three layers: 45 regions, made.
    panel.getNumberEditor (NumberControl::layers).setAndNotify (3);
    EXPECT_EQ (refused.size(), 1);
    EXPECT_EQ (view.getCapturePlan().size(), 15 * 3);
    EXPECT_EQ (panel.getSettings().velocityLayers, 3);
    EXPECT_EQ (asked, 2);
}

TEST (CreatorViewPlanLimit, TheWorkspaceAfterApplyingIsWhatTheApplyLeaves)
{
    CreatorView view;
    CreatorProjectState small;
    small.hasState = true;
    small.planSettings.startMidiNote = 60;
    small.planSettings.endMidiNote = 67;
    small.planSettings.velocityLayers = 1;
    small.rootAnchorNote = 60;

    // No workspace: the page's own. No plan stored: the one its settings make, two
    // zones of one layer. A plan stored: that one.
    EXPECT_EQ (view.workspaceAfterApplying ({}).regions.size(), defaultPlanRegions);
    const auto made = view.workspaceAfterApplying (small);
    EXPECT_EQ (made.regions.size(), 2);
    auto stored = small;
    stored.regions.resize (5);
    EXPECT_EQ (view.workspaceAfterApplying (stored).regions.size(), 5);
    EXPECT_EQ (view.getCapturePlan().size(), defaultPlanRegions) << "asking changes nothing";

    view.applyProjectWorkspace (small);
    const auto applied = view.captureProjectWorkspace();
    EXPECT_EQ (applied.regions.size(), made.regions.size());
    EXPECT_EQ (applied.selectedRegionIndices, made.selectedRegionIndices);
}
} // namespace
