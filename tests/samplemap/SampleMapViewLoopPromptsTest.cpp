/*
 * Works the loop prompts the way a user does: a prompt is opened through the page's loop commands,
 * its row fields are filled, and a button is clicked. The message loop is then pumped until the
 * dialog has gone. The launcher installed on the page stores the confirmed job instead of running
 * it, so a test first checks that a batch was asked for and then runs it by hand. The outcome is
 * read from the regions' clip point overrides and the collected messages. Dialog tracking and the
 * remembered prompt values live outside the page, so they are reset around each test.
 */
#include "samplemap/SampleMapPageTestSupport.h"

#include "MessageLoopTestSupport.h"
#include "app/SettingsTestFolder.h"
#include "loopsearch/LoopTestSignals.h"
#include "sampleeditor/SampleMapAutoLoopPromptComponent.h"
#include "sampleeditor/SampleMapCycleLoopPromptComponent.h"
#include "ui/CorvaneDialogStyle.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

// The page's entry points to the loop prompts: the prompt opens over the page, and its
// confirmation runs the matching batch over the regions it was opened for. The batch
// runs here through the page's launcher seam, on the test's own thread.

using corvane::test::SettingsTestFolder;
using message_loop_test::pumpUntil;
using sample_map_page_test::makePage;

namespace
{
using LoopBatchResult = SampleMapLoopCommands::LoopBatchResult;

// The samples are held in memory, and the path serves no reading here. The sine has a period of
// 100 frames, so 4800 frames hold 48 whole cycles. Index 2 gives a region on key 50 alone, with
// its root there too.
SampleMapRegion sineRegion (int index)
{
    SampleMapRegion region;
    region.filePath = "/no/such/folder/p" + juce::String (index) + ".wav";
    region.name = "p" + juce::String (index);
    region.lowNote = region.highNote = region.rootNote = 48 + index;
    region.sampleRate = 48000;
    region.sampleData = std::make_shared<SampleMapSampleData>();
    region.sampleData->channels.push_back (loop_test_signals::sine (100.0, 4800));
    return region;
}

// Titles pile up, so an unexpected second batch shows as an extra entry, while work and completion
// hold the latest launch only.
struct Launched
{
    juce::StringArray titles;
    SampleMapLoopCommands::LoopBatchWork work;
    std::function<void (const LoopBatchResult&)> completion;

    void install (SampleMapView& page)
    {
        page.getLoopCommands().loopBatchLauncher = [this] (const juce::String& t, SampleMapLoopCommands::LoopBatchWork w, std::function<void (const LoopBatchResult&)> c)
        {
            titles.add (t);
            work = std::move (w);
            completion = std::move (c);
        };
    }

    // The batch's own worker threads are joined inside the work.
    void runAndComplete()
    {
        // A failed assertion leaves only this helper, not the calling test, but it does keep an
        // empty work function from being called.
        ASSERT_TRUE (work != nullptr);
        // Returning true from the progress callback lets the batch go on; false would cancel it.
        // The call blocks until the work is over, so the completion gets a finished result.
        const auto result = work ([] (double)
                                  { return true; });
        completion (result);
    }
};

class SampleMapViewLoopPrompts : public testing::Test
{
protected:
    // Dialogs and prompt values left by an earlier test are cleared before the page exists.
    // Without that, openPrompt could count a foreign dialog, or a prompt could open with values
    // typed elsewhere.
    void SetUp() override
    {
        corvane::ui::dialog_style::setApplicationShuttingDown (false);
        corvane::ui::dialog_style::closeTrackedDialogs();
        corvane::autoloop_prompt_state::values() = {};
        page = makePage();
        page->setBounds (0, 0, 900, 600);
        for (int i = 0; i < 3; ++i)
            sample_map_test::mutableRegions (*page).add (sineRegion (i));
        // The regions were added straight to the document's list, so the stack filter has to be
        // told before a test selects or edits them.
        page->getStackFilter().noteRegionsReplaced();
        launched.install (*page);
        page->showMessage = [this] (const juce::String&, const juce::String& text)
        { messages.add (text); };
    }

    // The page is a fixture member and still alive here, so closing the dialogs and running what
    // they posted comes before its destruction.
    void TearDown() override
    {
        corvane::ui::dialog_style::closeTrackedDialogs();
        corvane::autoloop_prompt_state::values() = {};
        // What closing posted runs before the next test.
        message_loop_test::drainPostedMessages();
    }

    // Gives null unless exactly one dialog is open and its content is of the requested type. The
    // title is left as it was when the count is wrong, but is set even if only the content type
    // does not match.
    template <typename Content>
    Content* openPrompt (juce::String& title)
    {
        const auto open = corvane::ui::dialog_style::getOpenDialogs();

        if (open.size() != 1)
            return nullptr;

        auto* dialog = dynamic_cast<juce::DialogWindow*> (open.front());
        title = dialog != nullptr ? dialog->getName() : juce::String();
        return dialog != nullptr ? dynamic_cast<Content*> (dialog->getContentComponent()) : nullptr;
    }

    // A triggered click is handled through the message loop, so the dialog is still open when
    // triggerClick returns and closing has to be waited for.
    static bool allClosed()
    {
        return pumpUntil ([]
                          { return corvane::ui::dialog_style::getOpenDialogs().empty(); },
                          3000);
    }

    // Declared before the page, so the settings folder is set up first and outlives it.
    SettingsTestFolder folder;
    std::unique_ptr<SampleMapView> page;
    Launched launched;
    juce::StringArray messages;
};
} // namespace

// The selection covers all three regions while the prompt is given only 0 and 2, so region 1
// reveals a batch that follows the selection instead of the list.
TEST_F (SampleMapViewLoopPrompts, QuickSetRunsOverTheRegionsItWasOpenedFor)
{
    page->setSelection ({ 0, 1, 2 }, false);
    page->getLoopCommands().showAutoLoopPrompt ("Quick Set Loop", "Set", true, { 0, 2 });

    juce::String title;
    auto* prompt = openPrompt<SampleMapAutoLoopPromptComponent> (title);
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (title, "Quick Set Loop");
    EXPECT_EQ (prompt->getConfirmButton().getButtonText(), "Set");

    // A selection change while the prompt is open does not change the job.
    page->setSelection ({ 1 }, false);
    // The first two fields are the loop's start and end as percentages of the clip, the third the
    // crossfade as a percentage of the room before the loop: 50 % of 480 frames is 240.
    prompt->getRowField (0).setText ("10", false);
    prompt->getRowField (1).setText ("60", false);
    prompt->getRowField (2).setText ("50", false);
    prompt->getConfirmButton().triggerClick();
    ASSERT_TRUE (allClosed());

    ASSERT_EQ (launched.titles, juce::StringArray ("Quick Set Loop"));
    launched.runAndComplete();
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");

    // 4800 frames, clip 0..4799: loop llround (0.1 × 4799) = 480 .. llround (0.6 × 4799)
    // = 2879, crossfade half of the 480 frames before the loop.
    EXPECT_EQ (page->getRegions()[0].clipPointsOverride, (WaveformClipPoints { 0, 4799, 480, 2879, 240, 0, 0 }));
    // Region 1 was selected both when the prompt opened and when it was confirmed, yet it was not
    // in the list.
    EXPECT_FALSE (page->getRegions()[1].clipPointsOverride.has_value());
    EXPECT_EQ (page->getRegions()[2].clipPointsOverride, (WaveformClipPoints { 0, 4799, 480, 2879, 240, 0, 0 }));
}

// This prompt opens even for an empty list; the complaint comes from the batch's result, once the
// completion runs.
TEST_F (SampleMapViewLoopPrompts, AutoFindLoopWithNoRegionsEndsWithTheBatchsMessage)
{
    page->getLoopCommands().showAutoLoopPrompt ("Auto Find Loop", "Search", false, {});

    juce::String title;
    auto* prompt = openPrompt<SampleMapAutoLoopPromptComponent> (title);
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (title, "Auto Find Loop");
    EXPECT_EQ (prompt->getConfirmButton().getButtonText(), "Search");
    prompt->getConfirmButton().triggerClick();
    ASSERT_TRUE (allClosed());

    ASSERT_EQ (launched.titles, juce::StringArray ("Auto Find Loop"));
    launched.runAndComplete();
    EXPECT_EQ (messages, juce::StringArray ("No regions are selected."));
}

TEST_F (SampleMapViewLoopPrompts, OneCycleLoopOpensOnlyForASelection)
{
    page->setSelection ({}, false);
    page->getLoopCommands().showCycleLoopPrompt();
    EXPECT_TRUE (corvane::ui::dialog_style::getOpenDialogs().empty());

    page->setSelection ({ 1, 2 }, false);
    page->getLoopCommands().showCycleLoopPrompt();
    juce::String title;
    auto* prompt = openPrompt<SampleMapCycleLoopPromptComponent> (title);
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (title, "One Cycle Loop");

    // Region 0 is outside the set the prompt was opened for, so the old and the new selection
    // share no region and the results tell them apart.
    page->setSelection ({ 0 }, false);
    prompt->getRowField (0).setText ("4", false);
    prompt->getConfirmButton().triggerClick();
    ASSERT_TRUE (allClosed());
    // Confirming also stores the typed count in the shared prompt state, which is why the fixture
    // resets it.
    EXPECT_EQ (corvane::autoloop_prompt_state::values().cycleCount, 4);

    ASSERT_EQ (launched.titles, juce::StringArray ("One Cycle Loop"));
    launched.runAndComplete();
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");

    // The regions selected when the prompt opened got a loop of four cycles of the
    // 100-frame sine: 4 × 100 = 400 frames (the loop end is inclusive); the region
    // selected afterwards kept none.
    EXPECT_FALSE (page->getRegions()[0].clipPointsOverride.has_value());
    for (const int index : { 1, 2 })
    {
        SCOPED_TRACE (index);
        const auto& points = page->getRegions()[index].clipPointsOverride;
        ASSERT_TRUE (points.has_value());
        EXPECT_NEAR ((double) (points->loopEnd - points->loopStart + 1), 400.0, 2.0);
    }
}

TEST_F (SampleMapViewLoopPrompts, CancelStartsNoBatch)
{
    page->setSelection ({ 0 }, false);
    page->getLoopCommands().showCycleLoopPrompt();
    juce::String title;
    auto* prompt = openPrompt<SampleMapCycleLoopPromptComponent> (title);
    ASSERT_NE (prompt, nullptr);
    prompt->getCancelButton().triggerClick();
    ASSERT_TRUE (allClosed());

    // The first prompt must have closed by now, since openPrompt accepts only a single open
    // dialog.
    page->getLoopCommands().showAutoLoopPrompt ("Quick Set Loop", "Set", true, { 0 });
    auto* autoPrompt = openPrompt<SampleMapAutoLoopPromptComponent> (title);
    ASSERT_NE (autoPrompt, nullptr);
    autoPrompt->getCancelButton().triggerClick();
    ASSERT_TRUE (allClosed());

    // A batch started by either prompt would have come through what Cancel posted.
    ASSERT_TRUE (message_loop_test::drainPostedMessages());
    EXPECT_TRUE (launched.titles.isEmpty());
    EXPECT_FALSE (page->getRegions()[0].clipPointsOverride.has_value());
}
