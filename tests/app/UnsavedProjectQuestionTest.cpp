/*
 * Checks how an unsaved-project question ends when a project is about to be left: go on, stop, or
 * no answer yet. Most tests drive a question with a fake prompt that stores its callbacks and a
 * fake project that records saves, so the test decides when each step happens. Control runs from
 * ask() to the prompt, from the stored answer to a save or save-as if one is needed, and from
 * there to the done callback, whose results are collected in a list. The last test runs the same
 * path through the toolkit dialog, where the results have to be waited for.
 */
#include "ui/DialogTestSupport.h"

#include "app/UnsavedProjectQuestion.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
using namespace main_component_actions;
using Answer = UnsavedProjectPrompt::Answer;

// A prompt answered by the test.
class FakePrompt final : public UnsavedProjectPrompt
{
public:
    bool show (std::function<void (Answer)> onAnswer) override
    {
        // Counted before the refusal below, so shown is the number of attempts, including those
        // that returned false.
        ++shown;
        if (! canShow)
            return false;
        // Callbacks are kept after they are answered or closed, so a test can fire a stale one by
        // its index.
        callbacks.push_back (std::move (onAnswer));
        open = true;
        return true;
    }

    bool isOpen() const override { return open; }

    // Only records the call and runs no callback. A false answer seen after a close therefore
    // comes from the question itself, not from this fake.
    void close() override
    {
        ++closed;
        open = false;
    }

    // Answers the newest question, as its prompt would once closed.
    void answer (Answer a, size_t which = SIZE_MAX)
    {
        // With nothing stored, size() - 1 wraps round to SIZE_MAX and at() throws, so answering
        // before a successful show fails the test.
        const auto index = which == SIZE_MAX ? callbacks.size() - 1 : which;
        // Cleared before the callback runs, so code reached from the answer already sees the
        // prompt as closed.
        open = false;
        callbacks.at (index) (a);
    }

    bool canShow = true;
    bool open = false;
    int shown = 0;
    int closed = 0;
    std::vector<std::function<void (Answer)>> callbacks;
};

// The project side: dirty flag, saves and save-as, with what they were asked.
struct FakeProject
{
    bool dirty = true;
    bool saveSucceeds = true;
    std::vector<juce::File> savedTo;
    std::vector<UnsavedProjectQuestion::Done> saveAsRequests;

    // The lambdas capture this, so the FakeProject must stay in place and outlive every use of the
    // returned Project.
    UnsavedProjectQuestion::Project project()
    {
        UnsavedProjectQuestion::Project p;
        p.isDirty = [this]
        { return dirty; };
        p.saveToFile = [this] (const juce::File& f, UnsavedProjectQuestion::Done done)
        {
            savedTo.push_back (f);
            // Answers before saveToFile returns, so a Yes with a file reaches its outcome within
            // prompt.answer().
            done (saveSucceeds);
        };
        // Unlike saveToFile, this holds done back; the outcome stays open until a test calls the
        // stored request.
        p.saveAs = [this] (UnsavedProjectQuestion::Done done)
        { saveAsRequests.push_back (std::move (done)); };
        return p;
    }
};

// Every answer given to one question's done.
struct Outcome
{
    // A list rather than a flag, so a repeated answer shows up: { true, true } does not equal {
    // true }.
    std::vector<bool> answers;
    UnsavedProjectQuestion::Done done()
    {
        return [this] (bool mayGoOn)
        { answers.push_back (mayGoOn); };
    }
};

const juce::File projectFile ("/projects/Pads.SMP");

TEST (UnsavedProjectQuestionTest, ACleanProjectGoesOnAtOnceWithoutAPrompt)
{
    FakePrompt prompt;
    FakeProject project;
    project.dirty = false;
    UnsavedProjectQuestion question (prompt, project.project());

    Outcome outcome;
    question.ask (projectFile, outcome.done());

    EXPECT_EQ (outcome.answers, std::vector<bool> { true });
    EXPECT_EQ (prompt.shown, 0);
    EXPECT_TRUE (project.savedTo.empty());
}

TEST (UnsavedProjectQuestionTest, EachAnswerEndsTheQuestionOnce)
{
    struct Case
    {
        const char* what;
        juce::File file;
        Answer answer;
        bool saveSucceeds;
        // Empty means the test never answers a save-as. In the last row one is requested but left
        // open, so saveAsRequests is 1 while expected stays empty.
        std::optional<bool> saveAsResult; // the save-as outcome, when it is reached
        std::vector<bool> expected;
        size_t saves;
        size_t saveAsRequests;
    };

    const Case cases[] = {
        { "No goes on without saving", projectFile, Answer::No, true, {}, { true }, 0, 0 },
        { "Cancel stops", projectFile, Answer::Cancel, true, {}, { false }, 0, 0 },
        { "Yes with a file saves in place", projectFile, Answer::Yes, true, {}, { true }, 1, 0 },
        { "Yes with a file whose save fails stops", projectFile, Answer::Yes, false, {}, { false }, 1, 0 },
        { "Yes without a file goes through save-as, which saves", {}, Answer::Yes, true, true, { true }, 0, 1 },
        { "Yes without a file, save-as cancelled or failed", {}, Answer::Yes, true, false, { false }, 0, 1 },
        { "Yes without a file, save-as still open", {}, Answer::Yes, true, {}, {}, 0, 1 },
    };

    for (const auto& c : cases)
    {
        // Built anew for each row, so the counts below belong to that row alone.
        FakePrompt prompt;
        FakeProject project;
        project.saveSucceeds = c.saveSucceeds;
        UnsavedProjectQuestion question (prompt, project.project());

        Outcome outcome;
        question.ask (c.file, outcome.done());
        // Must hold before answer(), which needs a stored callback. A failure here ends the whole
        // test, so later rows do not run.
        ASSERT_EQ (prompt.shown, 1) << c.what;
        EXPECT_TRUE (outcome.answers.empty()) << c.what << ": nothing before the answer";

        prompt.answer (c.answer);

        // The empty check avoids calling front() on an empty vector; a missing request is then
        // reported by the count below.
        if (c.saveAsResult.has_value() && ! project.saveAsRequests.empty())
            project.saveAsRequests.front() (*c.saveAsResult);

        EXPECT_EQ (outcome.answers, c.expected) << c.what;
        EXPECT_EQ (project.savedTo.size(), c.saves) << c.what;
        EXPECT_EQ (project.saveAsRequests.size(), c.saveAsRequests) << c.what;

        if (c.saves > 0)
        {
            EXPECT_EQ (project.savedTo.front(), c.file) << c.what;
        }
    }
}

TEST (UnsavedProjectQuestionTest, YesSavesOntoTheFileCurrentWhenTheQuestionWasAsked)
{
    FakePrompt prompt;
    FakeProject project;
    juce::File current ("/projects/First.SMP");
    UnsavedProjectQuestion question (prompt, project.project());

    Outcome outcome;
    question.ask (current, outcome.done());
    // The question has to keep its own copy of the file. If it followed this variable, the save
    // would go to Second.SMP instead of First.SMP.
    current = juce::File ("/projects/Second.SMP"); // the project moved on meanwhile
    prompt.answer (Answer::Yes);

    ASSERT_EQ (project.savedTo.size(), 1u);
    EXPECT_EQ (project.savedTo.front(), juce::File ("/projects/First.SMP"));
    EXPECT_EQ (outcome.answers, std::vector<bool> { true });
}

TEST (UnsavedProjectQuestionTest, ASecondQuestionClosesTheFirstWhichThenStops)
{
    FakePrompt prompt;
    FakeProject project;
    UnsavedProjectQuestion question (prompt, project.project());

    Outcome first, second;
    question.ask (projectFile, first.done());
    question.ask (projectFile, second.done());

    EXPECT_EQ (prompt.shown, 2);
    EXPECT_EQ (prompt.closed, 1);
    EXPECT_TRUE (prompt.isOpen());
    EXPECT_EQ (first.answers, std::vector<bool> { false });
    EXPECT_TRUE (second.answers.empty());

    // A late answer to the first prompt changes nothing.
    prompt.answer (Answer::No, 0);
    EXPECT_EQ (first.answers, std::vector<bool> { false });
    EXPECT_TRUE (second.answers.empty());

    // The first question gave its false when the second was asked, so this answer may reach only
    // the second, which still waits for it.
    prompt.answer (Answer::No, 1);
    EXPECT_EQ (second.answers, std::vector<bool> { true });
}

// The refused show stores no callback, so no answer could ever arrive; the question has to report
// false within ask() or its caller would wait forever.
TEST (UnsavedProjectQuestionTest, APromptThatCannotBeShownStops)
{
    FakePrompt prompt;
    prompt.canShow = false;
    FakeProject project;
    UnsavedProjectQuestion question (prompt, project.project());

    Outcome outcome;
    question.ask (projectFile, outcome.done());
    EXPECT_EQ (outcome.answers, std::vector<bool> { false });
    EXPECT_TRUE (project.savedTo.empty());
}

TEST (UnsavedProjectQuestionTest, AnAnswerAfterTheOwnerWentAwayDoesNothing)
{
    FakePrompt prompt;
    FakeProject project;
    Outcome outcome;

    {
        UnsavedProjectQuestion question (prompt, project.project());
        question.ask (projectFile, outcome.done());
    }

    // The prompt still holds the callback of the destroyed question, so the callback must notice
    // that its owner is gone before it touches the project or done.
    prompt.answer (Answer::Yes);
    EXPECT_TRUE (outcome.answers.empty());
    EXPECT_TRUE (project.savedTo.empty());
}

// The real prompt behind the seam.
class ProjectDirtyPromptLauncherTest : public dialog_test::DialogTest
{
protected:
    // As a fixture member it is destroyed after the locals of the test body, so it outlives the
    // launcher built on it.
    dialog_test::HostWindow host;
};

TEST_F (ProjectDirtyPromptLauncherTest, TheToolkitPromptAnswersThroughTheQuestionAndOnlyOneStaysOpen)
{
    ProjectDirtyPromptLauncher launcher (host);
    FakeProject project;
    UnsavedProjectQuestion question (launcher, project.project());

    Outcome first, second;
    question.ask (projectFile, first.done());
    ASSERT_TRUE (launcher.isOpen());
    question.ask (projectFile, second.done());
    // Waits until the replaced dialog is gone and the new one is up, since the lookup below
    // expects exactly one open dialog.
    ASSERT_TRUE (dialog_test::pumpUntil ([]
                                         { return corvane::ui::dialog_style::getOpenDialogs().size() == 1; }));
    EXPECT_EQ (first.answers, std::vector<bool> { false });

    auto* content = dialog_test::contentOf<corvane::ui::ProjectDirtyPromptContent> (dialog_test::onlyOpenDialog());
    ASSERT_NE (content, nullptr);
    content->getYesButton().triggerClick();

    // The click's result is waited for, not read straight away; the save and the closed launcher
    // are checked only once the answer is in.
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return ! second.answers.empty(); }));
    EXPECT_EQ (second.answers, std::vector<bool> { true });
    ASSERT_EQ (project.savedTo.size(), 1u);
    EXPECT_EQ (project.savedTo.front(), projectFile);
    EXPECT_FALSE (launcher.isOpen());
}
} // namespace
