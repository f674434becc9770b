/*
 * Drives the unsaved-project prompt through a real JUCE dialog window and checks which answer its
 * callback gets, when and how often. Each test opens the prompt with launch(), acts on its content
 * or window, then pumps the message loop and reads what the callback stored in the fixture.
 * Answers arrive by way of that loop and not inside the call that causes them, so a test that
 * expects silence must drain the posted messages before it looks at `answers`.
 */
#include "DialogTestSupport.h"

#include "ui/ProjectDirtyPrompt.h"

#include <functional>
#include <vector>

namespace
{
using namespace corvane::ui;
using dialog_test::contentOf;
using dialog_test::pumpUntil;

class ProjectDirtyPromptTest : public dialog_test::DialogTest
{
protected:
    // Returns null when no window was made, so callers check the result before using it. The
    // callback reads `dialog` only once an answer arrives, which is after the assignment here has
    // finished.
    ProjectDirtyPromptContent* launch (juce::Component* context = nullptr)
    {
        dialog = launchCenteredProjectDirtyPrompt (context, [this] (ProjectDirtyPromptResult result)
                                                   {
            answers.push_back (result);
            onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
            // A SafePointer turns null when its component is deleted, so this notes whether the
            // window was really destroyed, not just hidden, by the time the answer came.
            windowGoneWhenAnswered = dialog == nullptr; });
        return contentOf<ProjectDirtyPromptContent> (dialog.getComponent());
    }

    // The fixture does not own the window. The safe pointer lets a test ask about it after it has
    // closed without touching freed memory.
    juce::Component::SafePointer<juce::DialogWindow> dialog;
    std::vector<ProjectDirtyPromptResult> answers;
    // This flag and the next are overwritten by each answer and are not reset between launches.
    // They describe the current case only if an answer has come since `answers` was cleared.
    bool onMessageThread = false;
    bool windowGoneWhenAnswered = false;
};

struct AnswerCase
{
    const char* name;
    std::function<void (ProjectDirtyPromptContent&)> act;
    ProjectDirtyPromptResult expected;
};

// keyPressed is virtual, so a call through this reference still runs the window's own override,
// while the access check uses the public declaration in juce::Component.
juce::Component& asComponent (juce::DialogWindow& window)
{
    return window;
}

TEST_F (ProjectDirtyPromptTest, EachButtonKeyAndCloseGivesItsAnswerOnceAfterTheWindowHasClosed)
{
    // Each row acts on a freshly opened prompt, so rows can't affect each other. The act must only
    // start the closing: the loop below checks that no answer has come by the time it returns.
    const AnswerCase cases[] = {
        { "Yes button", [] (auto& c)
          { c.getYesButton().triggerClick(); },
          ProjectDirtyPromptResult::Yes },
        { "No button", [] (auto& c)
          { c.getNoButton().triggerClick(); },
          ProjectDirtyPromptResult::No },
        { "Cancel button", [] (auto& c)
          { c.getCancelButton().triggerClick(); },
          ProjectDirtyPromptResult::Cancel },
        { "Return", [] (auto& c)
          { EXPECT_TRUE (c.keyPressed (juce::KeyPress (juce::KeyPress::returnKey))); },
          ProjectDirtyPromptResult::Yes },
        { "Escape", [] (auto& c)
          { EXPECT_TRUE (c.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); },
          ProjectDirtyPromptResult::Cancel },
        { "Escape at the window",
          [] (auto& c)
          {
              // `c` has a deduced type, so the `template` keyword is needed for the compiler to
              // read the angle bracket as a template argument list.
              auto* window = c.template findParentComponentOfClass<juce::DialogWindow>();
              // The key goes straight to the window and bypasses the content's keyPressed, so this
              // exercises a different path from the Escape row above.
              EXPECT_TRUE (asComponent (*window).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
          },
          ProjectDirtyPromptResult::Cancel },
        { "window close request",
          [] (auto& c)
          { c.template findParentComponentOfClass<juce::DialogWindow>()->userTriedToCloseWindow(); },
          ProjectDirtyPromptResult::Cancel },
        { "Yes twice, then No",
          [] (auto& c)
          {
              // The three calls run before the message loop gets a turn. Only the first may count:
              // one Yes must arrive, with neither a second Yes nor the No behind it.
              c.resolve (ProjectDirtyPromptResult::Yes);
              c.resolve (ProjectDirtyPromptResult::Yes);
              c.resolve (ProjectDirtyPromptResult::No);
          },
          ProjectDirtyPromptResult::Yes },
    };

    for (const auto& answerCase : cases)
    {
        SCOPED_TRACE (answerCase.name);
        // Without this, the wait below would end at once on the previous row's answer and the
        // count would be 2.
        answers.clear();
        auto* content = launch();
        ASSERT_NE (content, nullptr);

        answerCase.act (*content);
        // The caller must never be called back from inside its own click or key handler, not even
        // when resolve() is called directly.
        EXPECT_TRUE (answers.empty());
        ASSERT_TRUE (pumpUntil ([this]
                                { return ! answers.empty(); }));
        // A second answer could only come from something already posted.
        ASSERT_TRUE (dialog_test::drainPostedMessages());

        ASSERT_EQ (answers.size(), 1u);
        EXPECT_EQ (answers.front(), answerCase.expected);
        EXPECT_TRUE (onMessageThread);
        EXPECT_TRUE (windowGoneWhenAnswered);
    }

    // Pins the numeric values, so reordering the enumerators fails here. With Cancel at 0, a
    // value-initialised result reads as Cancel.
    EXPECT_EQ ((int) ProjectDirtyPromptResult::Cancel, 0);
    EXPECT_EQ ((int) ProjectDirtyPromptResult::Yes, 1);
    EXPECT_EQ ((int) ProjectDirtyPromptResult::No, 2);
}

TEST_F (ProjectDirtyPromptTest, ReturnOrEscapeWithAModifierDoNothing)
{
    auto* content = launch();
    ASSERT_NE (content, nullptr);

    // commandModifier is Cmd on macOS and Ctrl elsewhere. Returning false leaves the key
    // unhandled, and JUCE then offers it to the parent components, which is why the window is
    // asked as well as the content.
    for (const auto modifier : { juce::ModifierKeys::commandModifier, juce::ModifierKeys::shiftModifier,
                                 juce::ModifierKeys::altModifier })
    {
        EXPECT_FALSE (content->keyPressed (juce::KeyPress (juce::KeyPress::returnKey, modifier, 0)));
        EXPECT_FALSE (content->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, modifier, 0)));
        EXPECT_FALSE (asComponent (*dialog).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, modifier, 0)));
    }

    // An answer would arrive as a posted message, so an empty list straight after the key presses
    // would prove nothing.
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_TRUE (answers.empty());
    EXPECT_NE (dialog, nullptr);
}

TEST_F (ProjectDirtyPromptTest, LayoutTextsAndCentringOnTheContextsWindow)
{
    dialog_test::HostWindow host ({ 150, 120, 1000, 700 });
    auto* page = new dialog_test::PageWithChild<>();
    // The panel's centre is at (60, 60) in the page, far from the middle of the 1000 by 700
    // window. Centring on the panel instead of its window would therefore fail the distance check
    // below.
    auto* panel = &page->child;
    panel->setBounds (10, 10, 100, 100);
    // The host takes ownership of the page and deletes it. Passing false keeps the window's size
    // instead of shrinking it to fit the content.
    host.setContentOwned (page, false);

    auto* content = launch (panel);
    ASSERT_NE (content, nullptr);

    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 460, 132));
    // The window has the same size as its content, so no title bar or border takes up room.
    EXPECT_EQ (dialog->getWidth(), 460);
    EXPECT_EQ (dialog->getHeight(), 132);
    // The row is centred: three buttons of 96 and two gaps of 8 make 304, and (460 - 304) / 2 =
    // 78. The next ones start at 78 + 104 = 182 and 182 + 104 = 286.
    EXPECT_EQ (content->getYesButton().getBounds(), juce::Rectangle<int> (78, 88, 96, 28));
    EXPECT_EQ (content->getNoButton().getBounds(), juce::Rectangle<int> (182, 88, 96, 28));
    EXPECT_EQ (content->getCancelButton().getBounds(), juce::Rectangle<int> (286, 88, 96, 28));

    // Joining every label into one string checks their number and child order along with their
    // texts and bounds, so an extra label fails too.
    juce::StringArray labels;
    for (auto* child : content->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            labels.add (label->getText() + " @ " + label->getBounds().toString());

    EXPECT_EQ (labels.joinIntoString (" | "),
               "Unsaved Project @ 10 10 440 20 | Do you want to save the existing project? @ 10 36 440 44");
    // One pixel of slack covers the rounding when odd sizes are halved to integers.
    EXPECT_LE ((dialog->getScreenBounds().getCentre() - host.getScreenBounds().getCentre()).getDistanceFromOrigin(), 1);

    dialog_test::writeScreenshot (*dialog, "unsaved-project-prompt");
}

TEST_F (ProjectDirtyPromptTest, WhileShuttingDownNothingIsShownAndNoAnswerComes)
{
    // Must be set before launch(), which then makes no window and returns null.
    dialog_style::setApplicationShuttingDown (true);
    EXPECT_EQ (launch(), nullptr);
    EXPECT_EQ (dialog, nullptr);
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_TRUE (answers.empty());
}

TEST_F (ProjectDirtyPromptTest, ClosedByShutdownItNeverAnswers)
{
    ASSERT_NE (launch(), nullptr);
    // The prompt is already open when the flag is set. A close request from the user would answer
    // Cancel, but a close through shutdown must destroy the window without calling back.
    dialog_style::setApplicationShuttingDown (true);
    dialog_style::closeTrackedDialogs();
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_EQ (dialog, nullptr);
    EXPECT_TRUE (answers.empty());
}

// Keys typed into the real window, through its peer, as the user would.
using ProjectDirtyPromptFocusTest = ProjectDirtyPromptTest;

// The alias gives this test its own suite name, which can be filtered separately, while it shares
// the fixture above.
TEST_F (ProjectDirtyPromptFocusTest, KeysTypedIntoTheWindowAnswerOnce)
{
    const std::pair<int, ProjectDirtyPromptResult> keys[] = { { juce::KeyPress::returnKey, ProjectDirtyPromptResult::Yes },
                                                              { juce::KeyPress::escapeKey, ProjectDirtyPromptResult::Cancel } };

    for (const auto& [keyCode, expected] : keys)
    {
        SCOPED_TRACE (keyCode);
        answers.clear();
        auto* content = launch();
        ASSERT_NE (content, nullptr);
        // Without a window manager nobody hands the new window the input
        // focus once it is mapped; ask for it as a window manager would.
        ASSERT_TRUE (pumpUntil ([content]
                                {
            // A focus request has no effect until the window is showing, so it is repeated each
            // time the predicate runs.
            if (! content->hasKeyboardFocus (false))
                content->grabKeyboardFocus();

            return content->hasKeyboardFocus (false); },
                                3000))
            << "the prompt never got the keyboard focus";

        // Going through the native peer also tests that the key is routed to the focused
        // component, which a direct keyPressed call skips. The raw pointer is good only while the
        // window lives, so don't pump messages between the press and the release.
        auto* peer = dialog->getPeer();
        ASSERT_NE (peer, nullptr);
        EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (keyCode)));
        peer->handleKeyUpOrDown (false);

        ASSERT_TRUE (pumpUntil ([this]
                                { return ! answers.empty(); }));
        ASSERT_TRUE (dialog_test::drainPostedMessages());
        ASSERT_EQ (answers.size(), 1u);
        EXPECT_EQ (answers.front(), expected);
    }
}
} // namespace
