/*
 * Drives edit, zoom and loop commands through a main component that holds a real page, and checks
 * both their enabled states and their effect on regions, selection and canvas. Regions are put
 * straight into the page's array, the stack filter is told of the change, and then commands run by
 * id against the main component. The steps of a test build on one another, because selection,
 * copied regions and zoom carry over from one command to the next.
 */
#include "app/MainComponentFakes.h"
#include "app/CorvaneMenuCommands.h"
#include "app/SettingsTestFolder.h"
#include "samplemap/SampleMapView.h"
#include "ui/DialogTestSupport.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

// The Edit menu's region commands, Select All and the zoom commands on a real Sample
// Map page: their enabled states and what they do.

namespace
{
namespace commands = corvane::menu_commands;

// The root sits on the lowest key, so region (40, 49) has root 40.
SampleMapRegion region (int lowNote, int highNote)
{
    SampleMapRegion r;
    r.lowNote = lowNote;
    r.highNote = highNote;
    r.rootNote = lowNote;
    return r;
}

class EditCommands : public main_component_test::RealSampleMapPageTest
{
protected:
    void SetUp() override
    {
        makeMain (connectPageCommands);
    }

    bool enabled (int id) { return commandEnabled (id); }
};
} // namespace

TEST_F (EditCommands, EnabledStatesFollowThePageAndTheSelection)
{
    // An empty map: nothing to select, copy or paste.
    EXPECT_FALSE (enabled (commands::selectAll));
    EXPECT_FALSE (enabled (commands::copy));
    EXPECT_FALSE (enabled (commands::paste));
    EXPECT_FALSE (enabled (commands::deleteRegions));

    sample_map_test::mutableRegions (*page).add (region (40, 49));
    sample_map_test::mutableRegions (*page).add (region (60, 69));
    // The regions were added directly to the array, bypassing the page's own editing, so the stack
    // filter has to be told before states are read.
    page->getStackFilter().noteRegionsReplaced();
    EXPECT_TRUE (enabled (commands::selectAll));
    EXPECT_FALSE (enabled (commands::copy));

    ASSERT_TRUE (commands::perform (commands::selectAll, main.get()));
    EXPECT_EQ (page->getSelectedRegionIndices(), juce::Array<int> ({ 0, 1 }));
    EXPECT_TRUE (enabled (commands::copy));
    EXPECT_TRUE (enabled (commands::cut));
    EXPECT_TRUE (enabled (commands::deleteRegions));
    // Selecting fills nothing to paste; Paste stays disabled until Copy has run.
    EXPECT_FALSE (enabled (commands::paste));

    ASSERT_TRUE (commands::perform (commands::copy, main.get()));
    EXPECT_TRUE (enabled (commands::paste));
    ASSERT_TRUE (commands::perform (commands::paste, main.get()));
    EXPECT_EQ (page->getRegions().size(), 4);
    // Pasted regions are appended after the originals and become the selection, so the Cut below
    // removes 2 and 3 and leaves the originals at 0 and 1.
    EXPECT_EQ (page->getSelectedRegionIndices(), juce::Array<int> ({ 2, 3 }));

    ASSERT_TRUE (commands::perform (commands::cut, main.get()));
    EXPECT_EQ (page->getRegions().size(), 2);
    page->setSelection ({ 0 }, false);
    ASSERT_TRUE (commands::perform (corvane::samples_menu::remapUpOctave, main.get()));
    // Region 0 is still the original 40..49, and an octave up moves its low note to 40 + 12 = 52.
    EXPECT_EQ (page->getRegions()[0].lowNote, 52);
    ASSERT_TRUE (commands::perform (commands::deleteRegions, main.get()));
    EXPECT_EQ (page->getRegions().size(), 1);

    // Nothing of it on the Creator page.
    main->setSelectedTab (SampleEditorTabBar::creator);
    // One region and the copied ones still exist here, so Select All and Paste are disabled
    // because of the tab, not for lack of content. The casts give the braced list a single element
    // type.
    for (const int id : { (int) commands::selectAll, (int) commands::copy, (int) commands::paste, (int) commands::cut,
                          (int) commands::deleteRegions })
        EXPECT_FALSE (enabled (id)) << id;
}

TEST_F (EditCommands, ZoomActsOnTheSampleMapCanvas)
{
    auto& panel = page->getCanvasPanel();
    const auto keysBefore = panel.getVisibleNotes();
    const auto velocitiesBefore = panel.getVisibleVelocityCount();

    ASSERT_TRUE (commands::perform (commands::zoomIn, main.get()));
    // A step is 12 keys and stops at a range of 12: 60 would become 48, while 20 would become 12.
    EXPECT_EQ (panel.getVisibleNotes(), juce::jmax (12.0, keysBefore - 12.0));
    EXPECT_EQ (panel.getVisibleVelocityCount(), juce::jmax (12, velocitiesBefore - 12));

    ASSERT_TRUE (commands::perform (commands::zoomOut, main.get()));
    // Zooming out returns to the start only if that lower limit did not shorten the step in.
    EXPECT_EQ (panel.getVisibleNotes(), keysBefore);
    EXPECT_EQ (panel.getVisibleVelocityCount(), velocitiesBefore);
}

TEST_F (EditCommands, TheCanvasMenusLoopItemsFollowHasValidLoop)
{
    // An empty optional means the region has no points of that kind, so a case can set edited
    // points, source points, both or neither.
    const auto withPoints = [] (std::optional<WaveformClipPoints> edited, std::optional<WaveformClipPoints> source)
    {
        auto r = region (40, 49);
        r.clipPointsOverride = edited;
        r.sourceClipPoints = source;
        return r;
    };
    // Only the loop's start and end vary; the clip stays 0..1000.
    const auto loop = [] (int64_t a, int64_t b)
    { return WaveformClipPoints { 0, 1000, a, b, 0, 0, 0 }; };
    struct Case
    {
        const char* name;
        std::vector<SampleMapRegion> regions;
        juce::Array<int> selection;
    };
    const Case cases[] = {
        { "no selection", { withPoints (loop (0, 10), {}) }, {} },
        { "second has 0..0", { withPoints (loop (-1, -1), {}), withPoints (loop (0, 0), {}) }, { 0, 1 } },
        { "override hides source", { withPoints (loop (-1, -1), loop (5, 50)) }, { 0 } },
        { "imported loop", { withPoints ({}, loop (5, 50)) }, { 0 } },
        { "neither", { withPoints ({}, {}) }, { 0 } },
        { "end before start", { withPoints (loop (10, 5), {}) }, { 0 } },
    };

    int loops = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from an empty map, so its selection indices refer to its own regions
        // only.
        sample_map_test::mutableRegions (*page).clearQuick();
        for (const auto& r : c.regions)
            sample_map_test::mutableRegions (*page).add (r);
        page->getStackFilter().noteRegionsReplaced();
        page->setSelection (c.selection, false);

        const auto state = page->getContextMenuCommands().computeContextMenuState (page->getSelectedRegionIndices());
        // The context menu and the menu command must agree with hasValidLoop, whatever it answers;
        // the count after the loop keeps a constant answer from passing.
        EXPECT_EQ (state.loopEditEnabled, main->hasValidLoop());
        EXPECT_EQ (state.crossfadeEnabled, main->hasValidLoop());
        EXPECT_EQ (state.loopEditEnabled, enabled (corvane::samples_menu::removeLoop));
        loops += main->hasValidLoop() ? 1 : 0;
    }
    // Both answers occur in the table.
    EXPECT_EQ (loops, 2);
}
