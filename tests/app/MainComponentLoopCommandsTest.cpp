/*
 * Drives a real Sample Map page through the main component and checks when the loop items are
 * enabled and what they change. The first test fills the page's region list for each case and asks
 * for the same answer from the main component, the commands and the menu state. The second runs
 * the commands and reads the results back from the regions' clip points and the waveform mirror.
 * Both end by switching to the Creator page, where the loop commands must not act.
 */
#include "app/MainComponentFakes.h"
#include "app/CorvaneMenuBar.h"
#include "app/CorvaneMenuCommands.h"
#include "app/SettingsTestFolder.h"
#include "samplemap/SampleMapView.h"
#include "ui/DialogTestSupport.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

// The loop items of the Samples menu on a real Sample Map page: their enabling follows
// hasValidLoop, and they reach the page's loop commands.

namespace
{
// Fills the two places a loop can come from: the edited points, and the imported ones that count
// only while no edited set exists.
SampleMapRegion regionWith (std::optional<WaveformClipPoints> edited, std::optional<WaveformClipPoints> source = {})
{
    SampleMapRegion r;
    r.clipPointsOverride = edited;
    r.sourceClipPoints = source;
    return r;
}

// Only the loop start and end vary, inside a clip of 0..1000. A start of -1 means no loop.
WaveformClipPoints points (int64_t a, int64_t b)
{
    return { 0, 1000, a, b, 0, 0, 0 };
}

class LoopMenus : public main_component_test::RealSampleMapPageTest
{
protected:
    void SetUp() override
    {
        makeMain (connectPageCommands);
    }
};
} // namespace

TEST_F (LoopMenus, LoopItemsFollowHasValidLoop)
{
    namespace ids = corvane::samples_menu;
    struct Case
    {
        const char* name;
        std::vector<SampleMapRegion> regions;
        juce::Array<int> selection;
        bool loop;
    };
    // A loop counts when its start is not negative and its end is not before its start: 0..0
    // passes, 10..5 does not. One selected region with a loop is enough.
    const Case cases[] = {
        { "no selection", { regionWith (points (0, 10)) }, {}, false },
        // The first has no loop, the second the loop 0..0: true.
        { "second has 0..0", { regionWith (points (-1, -1)), regionWith (points (0, 0)) }, { 0, 1 }, true },
        // An edited set without a loop hides an imported loop.
        { "override hides source", { regionWith (points (-1, -1), points (5, 50)) }, { 0 }, false },
        { "imported loop", { regionWith ({}, points (5, 50)) }, { 0 }, true },
        { "neither", { regionWith ({}) }, { 0 }, false },
        { "index outside", { regionWith (points (0, 10)) }, { 3 }, false },
        { "end before start", { regionWith (points (10, 5)) }, { 0 }, false },
    };

    for (const auto& c : cases)
    {
        // The page is shared by all cases, so the previous regions go first.
        sample_map_test::mutableRegions (*page).clearQuick();
        for (const auto& r : c.regions)
            sample_map_test::mutableRegions (*page).add (r);
        // The list was changed directly, so the stack filter has to be told before the selection
        // is set on the new regions.
        page->getStackFilter().noteRegionsReplaced();
        page->setSelection (c.selection, false);

        EXPECT_EQ (main->hasValidLoop(), c.loop) << c.name;
        // Enabling is asked by command id here and through the menu state below; both must agree
        // with hasValidLoop.
        for (const int id : { (int) ids::doubleLoopLength, (int) ids::halfLoopLength, (int) ids::removeLoop })
            EXPECT_EQ (commandEnabled (id), c.loop) << c.name << " " << id;
        const auto state = corvane::menu_bar::getSamplesMenuState (main.get());
        EXPECT_EQ (state.loopEditEnabled, c.loop) << c.name;
        EXPECT_EQ (state.crossfadeEnabled, c.loop) << c.name;
    }

    // The Creator page: nothing loops.
    main->setSelectedTab (SampleEditorTabBar::creator);
    EXPECT_FALSE (main->hasValidLoop());
    EXPECT_FALSE (commandEnabled (ids::doubleLoopLength));
}

TEST_F (LoopMenus, ItemsReachThePageCommandsWithTheSelection)
{
    // Two equal regions, of which only the first is selected, so the second shows whether an edit
    // leaks beyond the selection.
    sample_map_test::mutableRegions (*page).add (regionWith (points (100, 199)));
    sample_map_test::mutableRegions (*page).add (regionWith (points (100, 199)));
    page->getStackFilter().noteRegionsReplaced();
    page->setSelection ({ 0 }, false);

    const auto menu = page->getMenuCommands().samplesMenuActions();
    ASSERT_TRUE (corvane::menu_commands::perform (corvane::samples_menu::halfLoopLength, main.get()));
    // The loop end is inclusive: 100..199 is 100 frames, half of that is 50, so the loop becomes
    // 100..149.
    EXPECT_EQ (page->getRegions().getReference (0).clipPointsOverride->loopEnd, 149);
    EXPECT_EQ (page->getRegions().getReference (1).clipPointsOverride->loopEnd, 199);

    menu.onSetEndToLoopEnd();
    // The clip end moves from 1000 to the halved loop's end, so this step depends on the one
    // before.
    EXPECT_EQ (page->getRegions().getReference (0).clipPointsOverride->sampleEnd, 149);
    menu.onRemoveLoop();
    EXPECT_EQ (page->getRegions().getReference (0).clipPointsOverride->loopStart, -1);

    // "Loop From Selection" needs a primary region and a time selection in the mirror.
    auto& mirror = page->getWaveformMirror();
    // The regions here have no audio, so the mirror is filled by hand with 2000 frames, enough to
    // hold the selection 300..700.
    mirror.loadFromChannelSamples ({ std::vector<float> (2000, 0.1f) }, 48000, -1);
    const auto loopBefore = mirror.clipPoints.loopStart;
    main->loopFromSelection();
    // With audio but no time selection the command leaves the loop as it was.
    EXPECT_EQ (mirror.clipPoints.loopStart, loopBefore);
    mirror.setTimeSelection (300, 700);
    EXPECT_EQ (main->getCommandTargets().sampleMap->waveformTimeSelection(), (std::pair<std::int64_t, std::int64_t> (300, 700)));
    main->loopFromSelection();
    // The selection's bounds become the loop's start and end unchanged, with nothing taken off the
    // end.
    EXPECT_EQ (mirror.clipPoints.loopStart, 300);
    EXPECT_EQ (mirror.clipPoints.loopEnd, 700);

    // Not while the Creator page is shown.
    mirror.setTimeSelection (100, 200);
    // A usable time selection of 100..200 is in place, so the hidden page is what keeps the loop
    // start at 300.
    main->setSelectedTab (SampleEditorTabBar::creator);
    main->loopFromSelection();
    EXPECT_EQ (mirror.clipPoints.loopStart, 300);
}
