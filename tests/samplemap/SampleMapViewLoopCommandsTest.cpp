/*
 * Drives a sample map page's loop commands and reads the outcome back from its regions, undo and
 * redo stacks, toast, mirror and messages. Pages are built from regions whose audio is generated
 * in memory, and the selection is set once the regions are in. The commands that edit points
 * directly have done so by the time they return. The optimised crossfade and the selection search
 * instead go through a launcher, which the tests replace with one that stores the work and the
 * completion. The test then runs the work itself and passes its result to the completion, so it
 * can change the page or the mirror in between.
 */
#include "samplemap/SampleMapPageTestSupport.h"

#include "app/SettingsTestFolder.h"
#include "loopsearch/LoopTestSignals.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

// The page's loop commands on the selected regions (undo, toast, refreshes, the
// optimised crossfade batch) and its loop search in the mirror's time selection.

using corvane::test::SettingsTestFolder;
using sample_map_page_test::makePage;

namespace
{
using LoopBatchResult = SampleMapLoopCommands::LoopBatchResult;

// Builds a region that plays from memory: the path leads nowhere, so the sine in sampleData is its
// only audio. Index 1 gives the name r1 and the single key 41, so regions with different indices
// don't share a key.
SampleMapRegion region (int index, std::optional<WaveformClipPoints> points, int frames = 4800)
{
    SampleMapRegion r;
    r.filePath = "/no/such/folder/r" + juce::String (index) + ".wav";
    r.name = "r" + juce::String (index);
    r.lowNote = r.highNote = r.rootNote = 40 + index;
    r.sampleRate = 48000;
    r.sampleData = std::make_shared<SampleMapSampleData>();
    // One channel, with a period of 100 frames: the default 4800 frames hold 48 whole periods.
    r.sampleData->channels.push_back (loop_test_signals::sine (100.0, frames));
    r.clipPointsOverride = points;
    return r;
}

// The arguments are loop start, loop end and crossfade, then the clip end. A loop of -1, -1 means
// no loop. The default clip end of 250 lies close behind the loops used here, so that lengthening
// one can run into it.
WaveformClipPoints loop (int64_t a, int64_t b, int64_t x = 0, int64_t end = 250)
{
    // The order is that of the aggregate's fields: clip start and end, loop start and end,
    // crossfade length, then two values left at zero.
    return { 0, end, a, b, x, 0, 0 };
}

// The position in the list becomes the region's index, so selection { 0, 1 } means the first two
// entries.
std::unique_ptr<SampleMapView> pageWith (std::initializer_list<std::optional<WaveformClipPoints>> points, juce::Array<int> selection)
{
    auto page = makePage();
    int i = 0;
    for (const auto& p : points)
        sample_map_test::mutableRegions (*page).add (region (i++, p));
    // The regions were added straight to the page's list, so the stack filter is told here, before
    // anything is selected.
    page->getStackFilter().noteRegionsReplaced();
    page->setSelection (selection, false);
    return page;
}

// Collects what the page would show in message boxes, with titles and texts at matching indices.
// The installed callback holds a pointer to this object, so it must stay where it is for as long
// as the page may show a message.
struct Messages
{
    juce::StringArray titles, texts;
    void install (SampleMapView& page)
    {
        page.showMessage = [this] (const juce::String& title, const juce::String& text)
        {
            titles.add (title);
            texts.add (text);
        };
    }
};
} // namespace

TEST (SampleMapViewLoopCommands, EveryCommandIsOneUndoStepThatUndoTakesBack)
{
    // Declared before the page, so it is destroyed after it: locals go in reverse order.
    SettingsTestFolder folder;
    // One command with the points expected in both regions afterwards. Loop ends are inclusive, so
    // 100..199 is 100 samples long: half keeps 50 and ends at 149, while double would end at 299
    // and stops at the clip end, 250. Removing the loop sets its end to -1 and takes the crossfade
    // with it.
    struct Case
    {
        const char* name;
        std::function<bool (SampleMapView&)> run;
        int64_t loopEndAfter, sampleStartAfter, sampleEndAfter, crossfadeAfter;
    };
    // Both regions: loop 100..199, crossfade 30, clip 0..250.
    const Case cases[] = {
        { "plus one", [] (SampleMapView& p)
          { return p.getLoopCommands().setLoopEndPlusOneSampleForSelectedRegions(); },
          200, 0, 250, 30 },
        { "minus one", [] (SampleMapView& p)
          { return p.getLoopCommands().setLoopEndMinusOneSampleForSelectedRegions(); },
          198, 0, 250, 30 },
        { "half", [] (SampleMapView& p)
          { return p.getLoopCommands().halfLoopLengthForSelectedRegions(); },
          149, 0, 250, 30 },
        { "double", [] (SampleMapView& p)
          { return p.getLoopCommands().doubleLoopLengthForSelectedRegions(); },
          250, 0, 250, 30 },
        { "remove crossfade", [] (SampleMapView& p)
          { return p.getLoopCommands().removeCrossfadeForSelectedRegions(); },
          199, 0, 250, 0 },
        { "remove loop", [] (SampleMapView& p)
          { return p.getLoopCommands().removeLoopForSelectedRegions(); },
          -1, 0, 250, 0 },
        { "start to loop start", [] (SampleMapView& p)
          { return p.getLoopCommands().setStartToLoopStartForRegions (p.getSelectedRegionIndices()); },
          199, 100, 250, 30 },
        { "end to loop end", [] (SampleMapView& p)
          { return p.getLoopCommands().setEndToLoopEndForRegions (p.getSelectedRegionIndices()); },
          199, 0, 199, 30 },
    };

    for (const auto& c : cases)
    {
        // A fresh page for each case, so no command works on points or an undo stack left by the
        // one before.
        auto page = pageWith ({ loop (100, 199, 30), loop (100, 199, 30) }, { 0, 1 });
        // This must be a copy, not a reference, as the command is about to change the page's
        // regions.
        const auto before = page->getRegions();
        const int depth = page->getUndoStack().size();

        ASSERT_TRUE (c.run (*page)) << c.name;
        // Two regions change, yet the stack grows by one: a single undo has to bring both back.
        EXPECT_EQ (page->getUndoStack().size(), depth + 1) << c.name;
        for (int i = 0; i < 2; ++i)
        {
            // The dereference needs the override to hold a value after every command. Removing the
            // loop therefore keeps the points and marks the loop as -1 instead of dropping them.
            const auto& p = *page->getRegions().getReference (i).clipPointsOverride;
            EXPECT_EQ (p.loopEnd, c.loopEndAfter) << c.name;
            EXPECT_EQ (p.sampleStart, c.sampleStartAfter) << c.name;
            EXPECT_EQ (p.sampleEnd, c.sampleEndAfter) << c.name;
            EXPECT_EQ (p.crossfadeLength, c.crossfadeAfter) << c.name;
        }

        ASSERT_TRUE (page->undo()) << c.name;
        // Compares the whole set of points, so the two trailing values that the checks above leave
        // out are covered too.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ (page->getRegions().getReference (i).clipPointsOverride, before.getReference (i).clipPointsOverride) << c.name;
        ASSERT_TRUE (page->redo()) << c.name;
        EXPECT_EQ (page->getRegions().getReference (0).clipPointsOverride->loopEnd, c.loopEndAfter) << c.name;
    }
}

TEST (SampleMapViewLoopCommands, CommandsThatChangeNothingLeaveNoUndoStepAndKeepTheRedoHistory)
{
    SettingsTestFolder folder;
    auto page = pageWith ({ loop (-1, -1), loop (-1, -1) }, { 0, 1 });
    // One step undone, so that a stray step would empty the redo history.
    sample_map_test::mutableRegions (*page).getReference (0).volume = -3;
    // The edit comes first and is then recorded as a step; undoing it moves that step to the redo
    // stack.
    sample_map_test::recordUndoStep (*page);
    ASSERT_TRUE (page->undo());
    // Taken after the undo, so the commands below are measured against a stack that already has
    // its redo step waiting.
    const int depth = page->getUndoStack().size();
    ASSERT_EQ (page->getRedoStack().size(), 1);

    // The return value tells whether anything changed, so with no loop in either region these
    // commands answer false.
    EXPECT_FALSE (page->getLoopCommands().removeLoopForSelectedRegions());
    EXPECT_FALSE (page->getLoopCommands().halfLoopLengthForSelectedRegions());
    EXPECT_FALSE (page->getLoopCommands().setLoopEndPlusOneSampleForSelectedRegions());
    EXPECT_FALSE (page->getLoopCommands().setEndToLoopEndForRegions ({ 0, 1 }));
    // A refused command must not announce itself either: plus one shows its toast when it changes
    // a region, and here it changed none.
    EXPECT_FALSE (page->getAnimations().isLoopLengthToastActive());
    // No region has a crossfade: removing it is no step either.
    EXPECT_FALSE (page->getLoopCommands().removeCrossfadeForSelectedRegions());
    EXPECT_EQ (page->getUndoStack().size(), depth);
    EXPECT_EQ (page->getRedoStack().size(), 1);

    // An empty selection: nothing.
    page->setSelection ({}, false);
    EXPECT_FALSE (page->getLoopCommands().removeCrossfadeForSelectedRegions());
    EXPECT_FALSE (page->getLoopCommands().addOptimizedCrossfadeForSelectedRegions());
    EXPECT_EQ (page->getUndoStack().size(), depth);
    EXPECT_EQ (page->getRedoStack().size(), 1);
}

// Plus one and minus one show a toast even for a single region. Double and half show theirs when
// more than one region is selected, counted by the selection and not by the regions changed.
// Removing a loop shows none.
TEST (SampleMapViewLoopCommands, TheToastNamesTheCommandAndRestartsFromZero)
{
    SettingsTestFolder folder;
    struct Case
    {
        const char* name;
        std::function<bool (SampleMapView&)> run;
        juce::Array<int> selection;
        bool toast;
        // Left empty where no toast is expected, as it is compared only when the toast flag is
        // set.
        const char* text;
    };
    const Case cases[] = {
        { "plus one, one region", [] (SampleMapView& p)
          { return p.getLoopCommands().setLoopEndPlusOneSampleForSelectedRegions(); },
          { 0 },
          true,
          "Loop End +1 Sample" },
        { "minus one, one region", [] (SampleMapView& p)
          { return p.getLoopCommands().setLoopEndMinusOneSampleForSelectedRegions(); },
          { 0 },
          true,
          "Loop End -1 Sample" },
        { "double, one region", [] (SampleMapView& p)
          { return p.getLoopCommands().doubleLoopLengthForSelectedRegions(); },
          { 0 },
          false,
          "" },
        { "half, one region", [] (SampleMapView& p)
          { return p.getLoopCommands().halfLoopLengthForSelectedRegions(); },
          { 0 },
          false,
          "" },
        // Region 1 has no loop: only region 0 changes, but two are selected.
        { "double, two regions", [] (SampleMapView& p)
          { return p.getLoopCommands().doubleLoopLengthForSelectedRegions(); },
          { 0, 1 },
          true,
          "Double Loop Length" },
        { "half, two regions", [] (SampleMapView& p)
          { return p.getLoopCommands().halfLoopLengthForSelectedRegions(); },
          { 0, 1 },
          true,
          "Half Loop Length" },
        { "remove loop", [] (SampleMapView& p)
          { return p.getLoopCommands().removeLoopForSelectedRegions(); },
          { 0, 1 },
          false,
          "" },
    };

    for (const auto& c : cases)
    {
        auto page = pageWith ({ loop (100, 199), loop (-1, -1) }, c.selection);
        ASSERT_TRUE (c.run (*page)) << c.name;
        EXPECT_EQ (page->getAnimations().isLoopLengthToastActive(), c.toast) << c.name;
        if (c.toast)
        {
            EXPECT_EQ (page->getAnimations().getLoopLengthToast().text, juce::String (c.text)) << c.name;
            EXPECT_TRUE (page->getAnimations().getLoopLengthToast().isVisible()) << c.name;
            // The toast counts as visible while still fully transparent, and it needs the running
            // timer to fade in from there.
            EXPECT_EQ (page->getAnimations().getLoopLengthToast().getAlpha(), 0.0f) << c.name;
            EXPECT_TRUE (page->isTimerRunning()) << c.name;
        }
    }

    // Issued again while visible, the toast starts over from alpha 0.
    auto page = pageWith ({ loop (100, 199) }, { 0 });
    ASSERT_TRUE (page->getLoopCommands().setLoopEndPlusOneSampleForSelectedRegions());
    // Moves the animation on by hand to 150 ms from now, so the fade is under way without waiting
    // for the timer.
    page->getAnimations().stepAnimations (juce::Time::getMillisecondCounterHiRes() + 150.0);
    EXPECT_GT (page->getAnimations().getLoopLengthToast().getAlpha(), 0.0f);
    ASSERT_TRUE (page->getLoopCommands().setLoopEndPlusOneSampleForSelectedRegions());
    EXPECT_EQ (page->getAnimations().getLoopLengthToast().getAlpha(), 0.0f);
    // Both commands took effect, 199 to 200 to 201: restarting the toast doesn't swallow the
    // second edit.
    EXPECT_EQ (page->getRegions().getReference (0).clipPointsOverride->loopEnd, 201);
}

TEST (SampleMapViewLoopCommands, AChangeEndsARunningRegionMoveAnimationAndReshowsThePrimaryRegion)
{
    SettingsTestFolder folder;
    auto page = pageWith ({ loop (100, 199), loop (100, 199) }, { 0 });
    // The animation starts from the bounds of both regions, though only region 0 is selected, so
    // the command further down has to end it for the whole page.
    page->getAnimations().beginRegionBoundsAnimation (sample_map_region_animation::capture ({ 0, 1 }, page->getRegions()));
    ASSERT_TRUE (page->getBoundsAnimation().active);

    // A command that changes nothing leaves the animation running and the mirror as it is.
    page->setSelection ({ 0 }, false);
    const auto& mirror = page->getWaveformMirror();
    // The mirror is held by reference and follows later changes, while this copy keeps the old
    // points for comparison.
    const auto before = mirror.clipPoints;
    // The page has regions 0 and 1, so index 5 matches nothing: it is passed over and the command
    // reports no change.
    EXPECT_FALSE (page->getLoopCommands().setEndToLoopEndForRegions ({ 5 }));
    EXPECT_TRUE (page->getBoundsAnimation().active);
    EXPECT_EQ (mirror.clipPoints, before);

    // A change re-shows the primary region in the mirror with its new points, from the
    // region's own audio (its file does not exist).
    ASSERT_TRUE (page->getLoopCommands().setLoopEndMinusOneSampleForSelectedRegions());
    EXPECT_FALSE (page->getBoundsAnimation().active);
    EXPECT_GT (mirror.totalFrames, 0);
    EXPECT_EQ (mirror.clipPoints.loopEnd, 198);

    // The menus hear of the change on a later turn of the message loop.
    page->cancelPendingUpdate();
    ASSERT_TRUE (page->getLoopCommands().removeLoopForSelectedRegions());
    EXPECT_TRUE (page->isUpdatePending());
}

TEST (SampleMapViewLoopCommands, OptimizedCrossfadeRunsAsABatchAndReportsARegionWithoutALoop)
{
    SettingsTestFolder folder;
    // Region 0: a loop of 20 whole periods of a 100-frame sine; region 1: no loop at all
    // (neither points nor file metadata, the file does not exist).
    auto page = pageWith ({ WaveformClipPoints { 0, 4799, 1000, 2999, 0, 0, 0 }, WaveformClipPoints { 0, 4799, -1, -1, 0, 0, 0 } }, { 0, 1 });
    Messages messages;
    messages.install (*page);

    juce::String title;
    SampleMapLoopCommands::LoopBatchWork work;
    std::function<void (const LoopBatchResult&)> completion;
    // Stands in for the progress task: it returns at once and runs nothing. A second launch
    // overwrites the stored work and completion.
    page->getLoopCommands().loopBatchLauncher = [&] (const juce::String& t, SampleMapLoopCommands::LoopBatchWork w, std::function<void (const LoopBatchResult&)> c)
    {
        title = t;
        work = std::move (w);
        completion = std::move (c);
    };

    const int depth = page->getUndoStack().size();
    // True comes back before any work has run, so it means that the batch was launched and not
    // that a region was changed.
    ASSERT_TRUE (page->getLoopCommands().addOptimizedCrossfadeForSelectedRegions());
    EXPECT_EQ (title, "Add Optimized Crossfade");
    ASSERT_TRUE (work != nullptr);
    // The callback receives the progress, and returning true lets the work go on.
    const auto result = work ([] (double)
                              { return true; });
    ASSERT_TRUE (result.success);
    // Two regions were selected and one had a loop to work on. That is still a success, and the
    // region passed over raises no message.
    EXPECT_EQ (result.changedCount, 1);
    completion (result);

    EXPECT_EQ (page->getUndoStack().size(), depth + 1);
    // Fetched after the completion, so it refers to the points as the batch left them. The loop
    // stays where it was and gains a crossfade.
    const auto& points = *page->getRegions().getReference (0).clipPointsOverride;
    EXPECT_EQ (points.loopStart, 1000);
    EXPECT_EQ (points.loopEnd, 2999);
    EXPECT_GT (points.crossfadeLength, 0);
    EXPECT_TRUE (messages.texts.isEmpty());

    // Only the loopless region: the batch fails with that region's message.
    page->setSelection ({ 1 }, false);
    ASSERT_TRUE (page->getLoopCommands().addOptimizedCrossfadeForSelectedRegions());
    const auto failed = work ([] (double)
                              { return true; });
    EXPECT_FALSE (failed.success);
    completion (failed);
    ASSERT_EQ (messages.texts.size(), 1);
    EXPECT_EQ (messages.texts[0], "No valid loop is set for r1.");
    // Still the one step of the first batch: a failed batch adds none.
    EXPECT_EQ (page->getUndoStack().size(), depth + 1);
}

//==============================================================================
namespace
{
// Holds the selection search's work and completion as the progress task would.
struct SearchLauncher
{
    SampleMapLoopCommands::SelectionLoopSearchWork work;
    std::function<void (const WaveformAutoLoopOperationResult&)> completion;
    // Lets a test tell a search that was never launched from one whose work has simply not been
    // run yet.
    int launches = 0;

    void install (SampleMapView& page)
    {
        // The callback holds a pointer to this object, so it must not move while the page can
        // launch. A new launch replaces the stored pair, so a test finishes one search before it
        // starts the next.
        page.getLoopCommands().selectionLoopSearchLauncher = [this] (SampleMapLoopCommands::SelectionLoopSearchWork w,
                                                                     std::function<void (const WaveformAutoLoopOperationResult&)> c)
        {
            ++launches;
            work = std::move (w);
            completion = std::move (c);
        };
    }
};

// A page whose mirror shows region 0: a 100-frame sine, 20000 frames.
std::unique_ptr<SampleMapView> pageWithMirror()
{
    auto page = makePage();
    // The region has no points of its own, so no loop comes with it.
    sample_map_test::mutableRegions (*page).add (region (0, std::nullopt, 20000));
    page->getStackFilter().noteRegionsReplaced();
    page->setSelection ({ 0 }, false);
    auto& mirror = page->getWaveformMirror();
    // Loaded after the region is selected, so that this audio is what the mirror holds when the
    // test begins.
    mirror.loadFromChannelSamples ({ loop_test_signals::sine (100.0, 20000) }, 48000, -1);
    return page;
}
} // namespace

TEST (SampleMapViewLoopCommands, SelectionSearchFindsALoopInsideTheSelectionAndClearsIt)
{
    SettingsTestFolder folder;
    auto page = pageWithMirror();
    auto& mirror = page->getWaveformMirror();
    Messages messages;
    messages.install (*page);
    SearchLauncher launcher;
    launcher.install (*page);

    std::vector<WaveformClipPoints> reported;
    // Hooked up after the page is ready, so the list holds no reports from building it.
    page->onClipPointsChanged = [&] (const WaveformClipPoints& p)
    { reported.push_back (p); };

    // No time selection: nothing starts.
    EXPECT_FALSE (page->getLoopCommands().searchPreviewSelectionForLoop());
    EXPECT_EQ (launcher.launches, 0);

    // A selection given back to front searches as 4000..12000.
    mirror.setTimeSelection (12000, 4000);
    ASSERT_TRUE (page->getLoopCommands().searchPreviewSelectionForLoop());
    // The work delivers a result and the completion applies it to the mirror, so both have to run
    // before the points are checked.
    const auto result = launcher.work ([] (double)
                                       { return true; });
    ASSERT_TRUE (result.success);
    launcher.completion (result);

    EXPECT_TRUE (messages.texts.isEmpty());
    // The exact loop isn't fixed: 8000 frames hold 80 periods of the sine, so many loops fit
    // equally well. What must hold is that it stays inside the selection.
    EXPECT_GE (mirror.clipPoints.loopStart, 4000);
    EXPECT_LE (mirror.clipPoints.loopEnd, 12000);
    EXPECT_GT (mirror.clipPoints.loopEnd, mirror.clipPoints.loopStart);
    // -1 at both ends means no time selection: a loop that was found clears it.
    EXPECT_EQ (mirror.interaction.timeSelectionStart, -1);
    EXPECT_EQ (mirror.interaction.timeSelectionEnd, -1);
    // One search gives one report, carrying the points that the mirror ends up with.
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_EQ (reported[0], mirror.clipPoints);
}

TEST (SampleMapViewLoopCommands, SelectionSearchFailureCancelAndAChangedSample)
{
    SettingsTestFolder folder;
    auto page = pageWithMirror();
    auto& mirror = page->getWaveformMirror();
    Messages messages;
    messages.install (*page);
    SearchLauncher launcher;
    launcher.install (*page);
    // The clip ends at 10000 while the audio runs to 20000, so a selection can lie within the
    // audio and still be outside the clip.
    mirror.setClipPoints ({ 0, 10000, -1, -1, 0, 0, 0 });

    // Wholly beyond the clip's end: the failure message, without searching.
    mirror.setTimeSelection (12000, 19000);
    // The command still answers true and launches: it is the work that finds the selection outside
    // the clip.
    ASSERT_TRUE (page->getLoopCommands().searchPreviewSelectionForLoop());
    int progressCalls = 0;
    const auto failed = launcher.work ([&] (double)
                                       { ++progressCalls; return true; });
    EXPECT_FALSE (failed.success);
    // The progress callback was not called once, which shows that the work gave up before
    // searching.
    EXPECT_EQ (progressCalls, 0);
    launcher.completion (failed);
    ASSERT_EQ (messages.texts.size(), 1);
    EXPECT_EQ (messages.titles[0], "Auto Find Loop");
    EXPECT_EQ (messages.texts[0], "Couldn't find a valid loop inside the current selection.");
    EXPECT_EQ (mirror.clipPoints.loopStart, -1);
    // A failed search leaves the time selection standing, unlike a successful one.
    EXPECT_EQ (mirror.interaction.timeSelectionStart, 12000);

    // Cancelled: no message, nothing changes.
    mirror.setTimeSelection (2000, 8000);
    ASSERT_TRUE (page->getLoopCommands().searchPreviewSelectionForLoop());
    // Returning false from the progress callback cancels the work. The result is then marked as
    // cancelled, which the completion treats differently from a failure by staying silent.
    const auto cancelled = launcher.work ([] (double)
                                          { return false; });
    EXPECT_TRUE (cancelled.cancelled);
    launcher.completion (cancelled);
    EXPECT_EQ (messages.texts.size(), 1);
    EXPECT_EQ (mirror.clipPoints.loopStart, -1);
    EXPECT_EQ (mirror.interaction.timeSelectionStart, 2000);

    // The mirror shows other audio by the time the result arrives: it is not applied.
    ASSERT_TRUE (page->getLoopCommands().searchPreviewSelectionForLoop());
    const auto found = launcher.work ([] (double)
                                      { return true; });
    ASSERT_TRUE (found.success);
    // The new audio has the same length and sample rate and differs only in its period, 80 frames
    // instead of 100. Comparing lengths would therefore not reveal the change.
    mirror.loadFromChannelSamples ({ loop_test_signals::sine (80.0, 20000) }, 48000, -1);
    launcher.completion (found);
    EXPECT_EQ (mirror.clipPoints.loopStart, -1);
    ASSERT_EQ (messages.texts.size(), 2);
    EXPECT_EQ (messages.texts[1], "The sample changed while its selection was searched, so no loop was set.");

    // The search works on its copy: clearing the mirror before the work runs changes nothing for it.
    mirror.setClipPoints ({ 0, 10000, -1, -1, 0, 0, 0 });
    mirror.setTimeSelection (2000, 8000);
    ASSERT_TRUE (page->getLoopCommands().searchPreviewSelectionForLoop());
    // Ten silent frames replace the audio between launch and work. The selection 2000..8000
    // doesn't exist in them, so the work can succeed only with samples, points and selection taken
    // at launch.
    mirror.loadFromChannelSamples ({ std::vector<float> (10, 0.0f) }, 48000, -1);
    EXPECT_TRUE (launcher.work ([] (double)
                                { return true; })
                     .success);
}

TEST (SampleMapViewLoopCommands, TheMirrorsMenuReachesThePromptsAndTheSearchOnlyWithASelection)
{
    SettingsTestFolder folder;
    auto page = pageWithMirror();
    auto& mirror = page->getWaveformMirror();
    SearchLauncher launcher;
    launcher.install (*page);
    // The test sets none of these callbacks itself, so they must have been connected when the page
    // was made.
    ASSERT_TRUE (mirror.onAutoFindLoop != nullptr);
    ASSERT_TRUE (mirror.onQuickSetLoop != nullptr);
    ASSERT_TRUE (mirror.onOneCycleLoop != nullptr);

    mirror.setTimeSelection (2000, 8000);
    page->setSelection ({}, false);
    // There is a time selection but no selected region, so the menu entry has to do nothing.
    mirror.onSearchSelectionForLoop();
    EXPECT_EQ (launcher.launches, 0);
    page->setSelection ({ 0 }, false);
    // One launch also shows that the time selection outlived the change of regions, since without
    // it no search starts.
    mirror.onSearchSelectionForLoop();
    EXPECT_EQ (launcher.launches, 1);
}
