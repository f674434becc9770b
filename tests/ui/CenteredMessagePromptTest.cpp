/*
 * Opens message prompts in real windows and checks their size, place, texts and ways of closing,
 * and when the callback arrives. The fixture shows a prompt, keeps a pointer to its window that
 * clears itself, and records what the callback saw. Dismissal is asynchronous, so the tests act
 * first, then run the message loop until the window has gone and the callback has come. Tests that
 * expect nothing to happen drain the posted messages before they look. Others post a prompt from a
 * worker thread, delete its context before delivery, or shut the application down.
 */
#include "DialogTestSupport.h"

#include "ui/CenteredMessagePrompt.h"

#include <atomic>
#include <thread>

namespace
{
using namespace corvane::ui;
using dialog_test::contentOf;
using dialog_test::onlyOpenDialog;
using dialog_test::pumpUntil;

// The callback writes into the fixture through `this`, so a prompt opened by show() must not call
// back after the test has ended.
class CenteredMessagePromptTest : public dialog_test::DialogTest
{
protected:
    // Shows a prompt on the message thread and returns its content.
    CenteredMessagePromptContent* show (juce::Component* context = nullptr, float heightScale = 1.0f)
    {
        showCenteredMessagePrompt (context, "Save Project", "Couldn't save the .SMP project file.", "OK", heightScale,
                                   [this]
                                   {
                                       ++dismissCount;
                                       dismissedOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
                                       // Taken inside the callback: 0 proves that the window had
                                       // already left the list of open dialogs by then.
                                       openWhenDismissed = (int) dialog_style::getOpenDialogs().size();
                                   });
        // When no dialog opened, both this pointer and the returned content are null; the shutdown
        // test relies on that.
        dialog = dynamic_cast<juce::DialogWindow*> (onlyOpenDialog());
        return contentOf<CenteredMessagePromptContent> (dialog);
    }

    // Waits for both the callback and the deletion of the window, as either alone would leave the
    // other unchecked. Returns false if that does not happen in time, so callers assert on it.
    bool waitForDismissal()
    {
        return pumpUntil ([this]
                          { return dismissCount > 0 && dialog == nullptr; });
    }

    // Turns null by itself when the window is deleted, which is how the tests see that it has
    // gone.
    juce::Component::SafePointer<juce::DialogWindow> dialog;
    std::atomic<int> dismissCount { 0 };
    // Atomic, like the counter, because the thread the callback runs on is the very thing being
    // tested.
    std::atomic<bool> dismissedOnMessageThread { false };
    // -1 stands for "no callback yet", which no real count can be.
    int openWhenDismissed = -1;
};

TEST_F (CenteredMessagePromptTest, HeightFollowsTheScaleWithinOneToThree)
{
    // The height is 150 times the scale, with the scale kept within 1 to 3: 1.5 gives 225, 10 is
    // taken as 3 and gives 450, 0.5 is taken as 1. A scale that is not a number also falls back to
    // 150.
    const std::pair<float, int> cases[] = { { 0.5f, 150 }, { 1.0f, 150 }, { 1.5f, 225 }, { 3.0f, 450 }, { 10.0f, 450 }, { std::nanf (""), 150 } };

    for (const auto& [scale, height] : cases)
        EXPECT_EQ (CenteredMessagePromptContent::heightForScale (scale), height) << "scale " << scale;

    auto* content = show (nullptr, 1.5f);
    ASSERT_NE (content, nullptr);
    // The scale changes the height only; the width stays 390.
    EXPECT_EQ (content->getWidth(), 390);
    EXPECT_EQ (content->getHeight(), 225);
    // The window is exactly as large as its content, so no title bar or border is added.
    EXPECT_EQ (dialog->getBounds().getWidth(), 390);
    EXPECT_EQ (dialog->getBounds().getHeight(), 225);
}

// A message longer than the smallest prompt makes the prompt taller, by whole lines of
// its 14-unit text; one taller than the screen fits the screen and scrolls, its label
// as tall as all of its lines.
TEST_F (CenteredMessagePromptTest, ALongMessageGrowsThePromptAndOneLongerThanTheScreenScrolls)
{
    juce::StringArray eight;
    for (int i = 1; i <= 8; ++i)
        eight.add ("Line " + juce::String (i) + " of the warnings.");

    showCenteredMessagePrompt (nullptr, "SF2 Import Warnings", eight.joinIntoString ("\n"), "OK", 1.0f, {});
    auto* content = contentOf<CenteredMessagePromptContent> (onlyOpenDialog());
    ASSERT_NE (content, nullptr);
    // Eight lines of 14-unit text under the title and over the button (96 units).
    EXPECT_GE (content->getHeight(), 96 + 8 * 14);
    // With 14 to 20 units a line, eight lines need 208 to 256 units, well over the 150 of the
    // smallest prompt.
    EXPECT_LE (content->getHeight(), 96 + 8 * 20);
    EXPECT_FALSE (content->messageScrolls());
    EXPECT_GE (content->getMessageLabel().getHeight(), 8 * 14);
    // The first prompt must be gone before the next is shown, because onlyOpenDialog() is meant
    // for a single open dialog. Draining lets the posted part of the closing finish.
    dialog_style::closeTrackedDialogs();
    ASSERT_TRUE (dialog_test::drainPostedMessages());

    juce::StringArray many;
    // 400 lines of at least 14 units make 5600 units or more, so the prompt has to be limited by
    // the screen.
    for (int i = 1; i <= 400; ++i)
        many.add ("Zone " + juce::String (i) + " sets a value the sample map cannot keep.");
    showCenteredMessagePrompt (nullptr, "SF2 Import Warnings", many.joinIntoString ("\n"), "OK", 1.0f, {});
    auto* tall = dynamic_cast<juce::DialogWindow*> (onlyOpenDialog());
    ASSERT_NE (tall, nullptr);
    content = contentOf<CenteredMessagePromptContent> (tall);
    ASSERT_NE (content, nullptr);
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_LE (tall->getHeight(), screen.getHeight());
    EXPECT_TRUE (screen.contains (tall->getScreenBounds())) << tall->getScreenBounds().toString();
    EXPECT_TRUE (content->messageScrolls());
    // The label keeps the full height of the text although the window is cut to the screen; the
    // difference is what scrolls.
    EXPECT_GE (content->getMessageLabel().getHeight(), 400 * 14);
    dialog_test::writeScreenshot (*tall, "message-prompt-scrolling");
}

// A context that is not on the screen (a hidden page, one of no size) centres the
// prompt on its window, not on a point of its own at the screen's corner.
TEST_F (CenteredMessagePromptTest, AContextNotOnTheScreenCentresThePromptOnItsWindow)
{
    dialog_test::HostWindow host ({ 300, 200, 700, 500 });
    auto* page = new dialog_test::PageWithChild<>();
    // The host owns the page from here on and deletes it; false keeps the page from resizing the
    // window.
    host.setContentOwned (page, false);
    // Hidden and of no size at once, so the child has no usable centre of its own.
    page->child.setBounds (0, 0, 0, 0);
    page->child.setVisible (false);

    show (&page->child);
    ASSERT_NE (dialog, nullptr);
    // One unit of slack, since centring with whole numbers can round by half a unit.
    EXPECT_LE ((dialog->getScreenBounds().getCentre() - host.getScreenBounds().getCentre()).getDistanceFromOrigin(), 1)
        << dialog->getScreenBounds().toString() << " over " << host.getScreenBounds().toString();
}

TEST_F (CenteredMessagePromptTest, DefaultLayoutAndTexts)
{
    auto* content = show();
    ASSERT_NE (content, nullptr);

    // The sides follow from the width: 390 - 2 * 18 = 354 for both labels, and (390 - 96) / 2 =
    // 147 for the button.
    EXPECT_EQ (content->getTitleLabel().getBounds(), juce::Rectangle<int> (18, 14, 354, 22));
    EXPECT_EQ (content->getMessageLabel().getBounds(), juce::Rectangle<int> (18, 44, 354, 54));
    EXPECT_EQ (content->getButton().getBounds(), juce::Rectangle<int> (147, 106, 96, 28));
    EXPECT_EQ (content->getTitleLabel().getText(), "Save Project");
    EXPECT_EQ (content->getMessageLabel().getText(), "Couldn't save the .SMP project file.");
    EXPECT_EQ (content->getButton().getButtonText(), "OK");
    EXPECT_TRUE (content->getTitleLabel().getFont().isBold());
    EXPECT_FLOAT_EQ (content->getMessageLabel().getFont().getHeight(), 14.0f);
    EXPECT_TRUE (content->getWantsKeyboardFocus());
    EXPECT_TRUE (dialog->isAlwaysOnTop());
    // Opaque where the desktop cannot show semi-transparent windows (Xvfb).
    EXPECT_EQ (dialog->getBackgroundColour().withAlpha (1.0f), juce::Colour (0xff141414u));

    dialog_test::writeScreenshot (*dialog, "message-prompt");
}

// Goes through the five ways to close the prompt, each on a newly opened one. All must lead to the
// same result: one callback, on the message thread, with no dialog left open.
TEST_F (CenteredMessagePromptTest, ButtonReturnEscapeAndWindowCloseEachDismissOnceAfterTheWindowHasGone)
{
    const std::function<void (CenteredMessagePromptContent&)> ways[] = {
        [] (CenteredMessagePromptContent& c)
        { c.getButton().triggerClick(); },
        [] (CenteredMessagePromptContent& c)
        { EXPECT_TRUE (c.keyPressed (juce::KeyPress (juce::KeyPress::returnKey))); },
        [] (CenteredMessagePromptContent& c)
        { EXPECT_TRUE (c.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); },
        [] (CenteredMessagePromptContent& c)
        { c.findParentComponentOfClass<juce::DialogWindow>()->userTriedToCloseWindow(); },
        [] (CenteredMessagePromptContent& c)
        {
            auto* window = c.findParentComponentOfClass<juce::DialogWindow>();
            // Sends the key to the window and not to its content, as happens when the window
            // itself has the focus. The call is virtual, so going through Component still reaches
            // the window's own handling.
            EXPECT_TRUE (static_cast<juce::Component*> (window)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        },
    };

    int way = 0;

    for (const auto& dismissBy : ways)
    {
        SCOPED_TRACE ("way " + std::to_string (way++));
        // The fixture is shared by all the ways, so the count has to start again; show() replaces
        // the window pointer.
        dismissCount = 0;
        auto* content = show();
        ASSERT_NE (content, nullptr);

        dismissBy (*content);
        EXPECT_EQ (dismissCount, 0); // never during dismiss itself
        ASSERT_TRUE (waitForDismissal());
        // A second call could only come from something already posted.
        ASSERT_TRUE (dialog_test::drainPostedMessages());

        EXPECT_EQ (dismissCount, 1);
        EXPECT_TRUE (dismissedOnMessageThread);
        EXPECT_EQ (openWhenDismissed, 0);
    }
}

// Return and Escape count only when pressed alone. The false result also leaves the key unhandled,
// so others can still use it.
TEST_F (CenteredMessagePromptTest, KeysWithModifiersDoNothing)
{
    auto* content = show();
    ASSERT_NE (content, nullptr);

    for (const auto modifier : { juce::ModifierKeys::commandModifier, juce::ModifierKeys::shiftModifier,
                                 juce::ModifierKeys::altModifier })
    {
        EXPECT_FALSE (content->keyPressed (juce::KeyPress (juce::KeyPress::returnKey, modifier, 0)));
        EXPECT_FALSE (content->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, modifier, 0)));
    }

    EXPECT_FALSE (content->keyPressed (juce::KeyPress ('a')));
    // Dismissal is posted, so one started by mistake would show only after the queue has been
    // emptied.
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_NE (dialog, nullptr);
    EXPECT_EQ (dismissCount, 0);
}

TEST_F (CenteredMessagePromptTest, PostedFromAWorkerThreadItAppearsOnTheMessageThread)
{
    dialog_test::HostWindow host ({ 300, 200, 700, 500 });
    auto* page = new juce::Component();
    host.setContentOwned (page, false);

    std::thread worker ([&]
                        { showCenteredMessagePrompt (page, "Export", "Couldn't replace the existing export item: Piano.sfz", "OK", 1.0f,
                                                     [this]
                                                     {
                                                         dismissedOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
                                                         ++dismissCount;
                                                     }); });
    // Joins without running the message loop. This ends only because the call posts its work and
    // returns; waiting for the message thread would lock both threads.
    worker.join();

    // The request is still in the queue, as this thread has not handled any messages since.
    // Nothing may have opened from the worker itself.
    EXPECT_TRUE (dialog_style::getOpenDialogs().empty());
    ASSERT_TRUE (pumpUntil ([]
                            { return onlyOpenDialog() != nullptr; }));

    dialog = dynamic_cast<juce::DialogWindow*> (onlyOpenDialog());
    auto* content = contentOf<CenteredMessagePromptContent> (dialog);
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getTitleLabel().getText(), "Export");
    // This page is on the screen, so the prompt centres on the page itself and not on the window.
    EXPECT_LE ((dialog->getScreenBounds().getCentre() - page->getScreenBounds().getCentre()).getDistanceFromOrigin(), 1);

    content->getButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([this]
                            { return dismissCount.load() == 1; }));
    EXPECT_TRUE (dismissedOnMessageThread);
    EXPECT_EQ (dialog, nullptr);
}

// The prompt must still appear, with its text, when its context dies between posting and delivery.
TEST_F (CenteredMessagePromptTest, AContextDeletedBeforeDeliveryIsNotUsed)
{
    auto host = std::make_unique<dialog_test::HostWindow> (juce::Rectangle<int> { 10, 10, 300, 200 });
    auto* page = new juce::Component();
    host->setContentOwned (page, false);

    std::thread worker ([page]
                        { showCenteredMessagePrompt (page, "Import", "Some files were skipped.", "OK", 1.0f, {}); });
    worker.join();
    // Comes after the join, so the worker has finished with the raw page pointer, and before any
    // message is handled, so the delivery meets a deleted page.
    host.reset();

    ASSERT_TRUE (pumpUntil ([]
                            { return onlyOpenDialog() != nullptr; }));
    auto* content = contentOf<CenteredMessagePromptContent> (onlyOpenDialog());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getMessageLabel().getText(), "Some files were skipped.");
}

// Covers both paths: a call on the message thread, which must open nothing, and a posted one,
// which must be dropped on delivery.
TEST_F (CenteredMessagePromptTest, NothingIsShownWhileShuttingDown)
{
    dialog_style::setApplicationShuttingDown (true);

    EXPECT_EQ (show(), nullptr);
    std::thread worker ([]
                        { showCenteredMessagePrompt (nullptr, "Late", "Too late.", "OK", 1.0f, []
                                                     { FAIL(); }); });
    worker.join();
    // The worker's prompt was posted before the join.
    ASSERT_TRUE (dialog_test::drainPostedMessages());

    EXPECT_TRUE (dialog_style::getOpenDialogs().empty());
    EXPECT_EQ (dismissCount, 0);
}

// The flag is set before the dialogs are closed, the order in which the window goes but the
// callback stays silent. Draining first makes sure that no late callback is still queued when the
// count is read.
TEST_F (CenteredMessagePromptTest, ClosedByShutdownItNeverCallsBack)
{
    ASSERT_NE (show(), nullptr);

    dialog_style::setApplicationShuttingDown (true);
    dialog_style::closeTrackedDialogs();
    ASSERT_TRUE (dialog_test::drainPostedMessages());

    EXPECT_EQ (dialog, nullptr);
    EXPECT_EQ (dismissCount, 0);
}
} // namespace
