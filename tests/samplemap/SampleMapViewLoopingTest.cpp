#include "samplemap/SampleMapPageTestSupport.h"

#include "MessageLoopTestSupport.h"
#include "app/SettingsTestFolder.h"
#include "loopsearch/LoopTestSignals.h"
#include "ui/CorvaneDialogStyle.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using corvane::test::SettingsTestFolder;
using message_loop_test::pumpUntil;
using sample_map_page_test::makePage;

// The page's loop batches: a copy of the regions goes to the batch, the results come
// back to the message thread and land as one undo step, unless the map changed.

namespace
{
using LoopBatchResult = SampleMapLoopCommands::LoopBatchResult;

SampleMapRegion sineRegion (int index, int frames = 4800)
{
    SampleMapRegion region;
    region.filePath = "/no/such/folder/r" + juce::String (index) + ".wav";
    region.name = "r" + juce::String (index);
    region.lowNote = region.highNote = region.rootNote = 36 + index % 90;
    region.sampleRate = 48000;
    region.sampleData = std::make_shared<SampleMapSampleData>();
    region.sampleData->channels.push_back (loop_test_signals::sine (100.0 + index % 7, frames));
    return region;
}

juce::Array<int> firstN (int n)
{
    juce::Array<int> indices;
    for (int i = 0; i < n; ++i)
        indices.add (i);
    return indices;
}

// Holds a batch's work and completion as the progress task would, so the test decides
// when the work runs (on a thread of its own) and when the completion comes.
struct ManualLauncher
{
    juce::String title;
    SampleMapLoopCommands::LoopBatchWork work;
    std::function<void (const LoopBatchResult&)> completion;
    std::atomic<bool> workDone { false };
    LoopBatchResult result;
    std::thread thread;

    void install (SampleMapView& page)
    {
        page.getLoopCommands().loopBatchLauncher = [this] (const juce::String& t, SampleMapLoopCommands::LoopBatchWork w, std::function<void (const LoopBatchResult&)> c)
        {
            title = t;
            work = std::move (w);
            completion = std::move (c);
        };
    }

    // Runs the work on a worker thread and waits for it; the completion has not run.
    void runWork (std::function<bool (double)> progress = [] (double)
                  { return true; })
    {
        ASSERT_TRUE (work != nullptr);
        thread = std::thread ([this, progress]
                              { result = work (progress); workDone = true; });
        ASSERT_TRUE (pumpUntil ([this]
                                { return workDone.load(); },
                                60000));
        thread.join();
    }

    void complete() { completion (result); }
};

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

TEST (SampleMapViewLooping, OneUndoStepTakesAWholeBatchBackAndNothingIsWrittenBeforeTheCompletion)
{
    SettingsTestFolder folder;
    auto page = makePage();
    for (int i = 0; i < 200; ++i)
        sample_map_test::mutableRegions (*page).add (sineRegion (i));
    page->getStackFilter().noteRegionsReplaced();
    page->setSelection (firstN (200), false);
    const auto before = page->getRegions();
    const int undoDepth = page->getUndoStack().size();

    ManualLauncher launcher;
    launcher.install (*page);
    Messages messages;
    messages.install (*page);

    page->getLoopCommands().runAutoLoopBatch ({ 1, 10.0, 60.0, 0.5 }, firstN (200), true);
    EXPECT_EQ (launcher.title, "Quick Set Loop");
    launcher.runWork();
    ASSERT_TRUE (launcher.result.success);
    EXPECT_EQ (launcher.result.changedCount, 200);

    // The work is over but the completion has not come: the page's regions are untouched.
    for (int i = 0; i < 200; ++i)
        EXPECT_FALSE (page->getRegions().getReference (i).clipPointsOverride.has_value()) << i;
    EXPECT_EQ (page->getUndoStack().size(), undoDepth);

    launcher.complete();
    EXPECT_TRUE (messages.texts.isEmpty());
    // 4800 frames, clip 0..4799: loop llround (0.1 × 4799) = 480 .. llround (0.6 × 4799) = 2879,
    // crossfade half of the 480 frames before the loop.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ (page->getRegions().getReference (i).clipPointsOverride, (WaveformClipPoints { 0, 4799, 480, 2879, 240, 0, 0 })) << i;

    // Exactly one snapshot, holding the map as it was before the batch.
    ASSERT_EQ (page->getUndoStack().size(), undoDepth + 1);
    EXPECT_TRUE (page->getRedoStack().isEmpty());
    const auto& snapshot = page->getUndoStack().getLast();
    ASSERT_EQ (snapshot.regions.size(), before.size());
    for (int i = 0; i < before.size(); ++i)
        EXPECT_EQ (snapshot.regions.getReference (i).clipPointsOverride, before.getReference (i).clipPointsOverride) << i;
}

TEST (SampleMapViewLooping, ResultsForAMapThatChangedMeanwhileAreDropped)
{
    SettingsTestFolder folder;
    auto page = makePage();
    for (int i = 0; i < 4; ++i)
        sample_map_test::mutableRegions (*page).add (sineRegion (i));
    page->getStackFilter().noteRegionsReplaced();

    Messages messages;
    messages.install (*page);
    const int undoDepth = page->getUndoStack().size();

    // Regions replaced (an undo, a paste, a load) while the batch ran: nothing lands.
    {
        ManualLauncher launcher;
        launcher.install (*page);
        page->getLoopCommands().runCycleLoopBatch ({ 5, 50.0, 10.0 }, firstN (4));
        EXPECT_EQ (launcher.title, "One Cycle Loop");
        launcher.runWork();
        ASSERT_TRUE (launcher.result.success);
        sample_map_test::mutableRegions (*page).remove (3);
        page->getStackFilter().noteRegionsReplaced();
        launcher.complete();
        for (const auto& region : page->getRegions())
            EXPECT_FALSE (region.clipPointsOverride.has_value());
        EXPECT_EQ (page->getUndoStack().size(), undoDepth);
        ASSERT_EQ (messages.titles, juce::StringArray ("Autoloop"));
        EXPECT_EQ (messages.texts[0], "The sample map changed while the loops were searched, so no loop was changed.");
    }

    // One region now holds another file: only that one keeps its old points.
    {
        ManualLauncher launcher;
        launcher.install (*page);
        page->getLoopCommands().runCycleLoopBatch ({ 5, 50.0, 10.0 }, firstN (3));
        launcher.runWork();
        sample_map_test::mutableRegions (*page).getReference (1).filePath = "/no/such/folder/other.wav";
        launcher.complete();
        EXPECT_TRUE (page->getRegions().getReference (0).clipPointsOverride.has_value());
        EXPECT_FALSE (page->getRegions().getReference (1).clipPointsOverride.has_value());
        EXPECT_TRUE (page->getRegions().getReference (2).clipPointsOverride.has_value());
        EXPECT_EQ (page->getUndoStack().size(), undoDepth + 1);
    }
}

TEST (SampleMapViewLooping, FailuresArePromptedUnderAutoloopAndCancelsShowNothing)
{
    SettingsTestFolder folder;
    auto page = makePage();
    auto silent = sineRegion (0);
    silent.name = "";
    silent.filePath = "/no/such/folder/Missing Flute.wav";
    silent.sampleData = nullptr;
    sample_map_test::mutableRegions (*page).add (silent);
    sample_map_test::mutableRegions (*page).add (sineRegion (1));
    page->getStackFilter().noteRegionsReplaced();

    Messages messages;
    messages.install (*page);

    struct Case
    {
        juce::Array<int> selection;
        const char* text;
    };
    const Case cases[] = {
        { {}, "No regions are selected." },
        { { 5, -1 }, "No valid regions are selected." },
        { { 0 }, "Couldn't load Missing Flute.wav." },
    };
    for (const auto& c : cases)
    {
        ManualLauncher launcher;
        launcher.install (*page);
        page->getLoopCommands().runAutoLoopBatch ({ 1, 25.0, 90.0, 0.0 }, c.selection, false);
        EXPECT_EQ (launcher.title, "Auto Find Loop");
        launcher.runWork();
        launcher.complete();
        ASSERT_EQ (messages.texts.size(), 1);
        EXPECT_EQ (messages.titles[0], "Autoloop");
        EXPECT_EQ (messages.texts[0], c.text);
        messages.texts.clear();
        messages.titles.clear();
    }

    // A cancel shows nothing and writes nothing, also after a job had finished.
    ManualLauncher launcher;
    launcher.install (*page);
    page->getLoopCommands().runAutoLoopBatch ({ 1, 25.0, 90.0, 0.0 }, { 1, 1, 1 }, true);
    int reports = 0;
    launcher.runWork ([&reports] (double p)
                      { return ! (p > 0.0 && ++reports > 3); });
    EXPECT_TRUE (launcher.result.cancelled);
    launcher.complete();
    EXPECT_TRUE (messages.texts.isEmpty());
    EXPECT_FALSE (page->getRegions().getReference (1).clipPointsOverride.has_value());
    EXPECT_TRUE (page->getUndoStack().isEmpty());
}

TEST (SampleMapViewLooping, CancelInTheProgressWindowClosesItAndChangesNothing)
{
    SettingsTestFolder folder;
    corvane::ui::dialog_style::closeTrackedDialogs();
    auto page = makePage();
    page->setBounds (0, 0, 1200, 800);

    // 200 regions sharing one 10 s held note: several seconds of searching on any machine
    // here, so the cancel lands while jobs run.
    const auto note = loop_test_signals::heldNote (-3.0, 3u);
    auto data = std::make_shared<SampleMapSampleData>();
    std::vector<float> tenSeconds;
    while ((int64_t) tenSeconds.size() < 480000)
        tenSeconds.insert (tenSeconds.end(), note.samples.begin(), note.samples.end());
    tenSeconds.resize (480000);
    data->channels.push_back (std::move (tenSeconds));
    for (int i = 0; i < 200; ++i)
    {
        auto region = sineRegion (i, 10);
        region.sampleData = data;
        sample_map_test::mutableRegions (*page).add (region);
    }
    page->getStackFilter().noteRegionsReplaced();
    Messages messages;
    messages.install (*page);

    page->getLoopCommands().runAutoLoopBatch ({ 1, 0.0, 100.0, 0.0 }, firstN (200), false);
    juce::Component::SafePointer<juce::Component> window;
    ASSERT_TRUE (pumpUntil ([&]
                            {
        window = juce::Component::getCurrentlyModalComponent();
        return window != nullptr; }));
    auto* alert = dynamic_cast<juce::AlertWindow*> (window.getComponent());
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Auto Find Loop");

    juce::TextButton* cancel = nullptr;
    juce::ProgressBar* bar = nullptr;
    for (auto* child : alert->getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            cancel = button;
        if (auto* found = dynamic_cast<juce::ProgressBar*> (child))
            bar = found;
    }
    ASSERT_NE (cancel, nullptr);
    ASSERT_NE (bar, nullptr);

    // The jobs run once the window shows progress (the value the bar is given, as a
    // screen reader reads it).
    const auto progressShown = [bar]
    {
        auto* handler = bar->getAccessibilityHandler();
        auto* value = handler != nullptr ? handler->getValueInterface() : nullptr;
        return value != nullptr && value->getCurrentValue() > 0.0;
    };
    ASSERT_TRUE (pumpUntil (progressShown, 20000)) << "the batch never reported progress";

    const auto clicked = std::chrono::steady_clock::now();
    cancel->triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return window == nullptr || ! window->isVisible(); },
                            10000));
    const auto closedAfterMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - clicked).count();
    std::printf ("[ looping ] the progress window closed %lld ms after Cancel\n", (long long) closedAfterMs);
    // How soon each running job stops (at its next progress check) is held by the batch's
    // own threaded tests, on gates rather than the clock; here the time is only reported.

    // The completion ran before the window went; what it posted runs here.
    ASSERT_TRUE (message_loop_test::drainPostedMessages());
    EXPECT_TRUE (messages.texts.isEmpty());
    for (const auto& region : page->getRegions())
        EXPECT_FALSE (region.clipPointsOverride.has_value());
    EXPECT_TRUE (page->getUndoStack().isEmpty());
}
