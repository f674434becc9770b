/*
 * Tests that a file chooser slot holds at most one open chooser and gives at most one answer for
 * each request. The tests open a request, wait for the chooser window to become modal, end it with
 * a result code, then wait for the completion to add to `answers`. Result 1 accepts and 0 cancels.
 * A chooser that is replaced or closed by the slot must stay silent, which is checked after
 * draining the posted messages.
 */
#include "DialogTestSupport.h"

#include "ui/SampleFileChooserSlot.h"
#include "ui/SampleMapImportExportUI.h"

#include <vector>

namespace
{
using namespace sample_map_import_export_ui;
using dialog_test::pumpUntil;

// The framework's own chooser window (no outside dialog program), answered through its
// modal state as its buttons do.
juce::FileChooserDialogBox* openChooser()
{
    // Index 0 is the topmost modal component. The cast gives null both when nothing is modal and
    // when something other than this chooser is on top, so callers can poll it.
    return dynamic_cast<juce::FileChooserDialogBox*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
}

class FileChooserSlotTest : public dialog_test::DialogTest
{
protected:
    JuceFileChooserSlot slot { false };
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // One entry for each completion call. A cancel adds an empty array, so the size counts answers
    // and not chosen files.
    std::vector<juce::Array<juce::File>> answers;

    FileChooserSlot::Completion record()
    {
        return [this] (const juce::Array<juce::File>& chosen)
        { answers.push_back (chosen); };
    }

    void TearDown() override
    {
        // Runs even after a failed ASSERT has left a chooser open. `answers` is declared after
        // `slot` and so destroyed before it; closing here keeps a late completion from reaching a
        // dead vector.
        slot.close();
        DialogTest::TearDown();
    }
};

TEST_F (FileChooserSlotTest, AnAnswerEmptiesTheSlotAndCancelGivesNothing)
{
    slot.open ({ "Save selected samples to folder...", folder, {}, chooseFolderFlags }, record());
    // The slot counts as open at once, even if the window only appears after messages have been
    // pumped.
    EXPECT_TRUE (slot.isOpen());
    ASSERT_TRUE (pumpUntil ([]
                            { return openChooser() != nullptr; }));
    EXPECT_EQ (openChooser()->getName(), "Save selected samples to folder...");

    openChooser()->exitModalState (1);
    ASSERT_TRUE (pumpUntil ([this]
                            { return ! answers.empty(); }));
    // Nothing was selected in the chooser, so accepting it gives the folder it was opened on.
    EXPECT_EQ (answers[0], juce::Array<juce::File> { folder });
    EXPECT_FALSE (slot.isOpen());

    slot.open ({ "Load Samples", folder, audioFilePatterns, loadFilesFlags }, record());
    ASSERT_TRUE (pumpUntil ([]
                            { return openChooser() != nullptr; }));
    openChooser()->exitModalState (0);
    // The first answer is still in the list, so a check for "not empty" would pass before the
    // cancel had arrived.
    ASSERT_TRUE (pumpUntil ([this]
                            { return answers.size() == 2; }));
    EXPECT_TRUE (answers[1].isEmpty());
    EXPECT_FALSE (slot.isOpen());
}

TEST_F (FileChooserSlotTest, AChooserOpenedInTheSameSlotReplacesTheOpenOneWhichNeverAnswers)
{
    // This completion adds an empty entry if it is ever called, so an answer from the replaced
    // chooser would show up in the count below.
    slot.open ({ "First", folder, {}, chooseFolderFlags }, [this] (const juce::Array<juce::File>&)
               { answers.push_back ({}); });
    ASSERT_TRUE (pumpUntil ([]
                            { return openChooser() != nullptr; }));
    juce::Component::SafePointer<juce::Component> first (openChooser());

    slot.open ({ "Second", folder, {}, chooseFolderFlags }, record());
    // Waits for the old window to be deleted as well as for a new one. Otherwise openChooser()
    // could still return the first.
    ASSERT_TRUE (pumpUntil ([&]
                            { return first == nullptr && openChooser() != nullptr; }));
    EXPECT_EQ (openChooser()->getName(), "Second");

    openChooser()->exitModalState (1);
    ASSERT_TRUE (pumpUntil ([this]
                            { return ! answers.empty(); }));
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_EQ (answers[0], juce::Array<juce::File> { folder });

    // Closing the slot closes its chooser without an answer.
    slot.open ({ "Third", folder, {}, chooseFolderFlags }, record());
    ASSERT_TRUE (pumpUntil ([]
                            { return openChooser() != nullptr; }));
    slot.close();
    ASSERT_TRUE (pumpUntil ([]
                            { return openChooser() == nullptr; }));
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_EQ (answers.size(), 1u);
}

// The slot has to let go of the finished request before it calls the completion. If it cleared
// itself afterwards, it would drop the "Next" chooser that the completion has just opened.
TEST_F (FileChooserSlotTest, AnAnswerMayOpenTheNextChooserInTheSameSlot)
{
    slot.open ({ "First", folder, {}, chooseFolderFlags }, [this] (const juce::Array<juce::File>&)
               { slot.open ({ "Next", folder, {}, chooseFolderFlags }, record()); });
    ASSERT_TRUE (pumpUntil ([]
                            { return openChooser() != nullptr; }));
    openChooser()->exitModalState (0);

    // The name is part of the condition because the first chooser may still be on top for a moment
    // after its modal state ends.
    ASSERT_TRUE (pumpUntil ([]
                            { return openChooser() != nullptr && openChooser()->getName() == "Next"; }));
    EXPECT_TRUE (slot.isOpen());
    openChooser()->exitModalState (0);
    ASSERT_TRUE (pumpUntil ([this]
                            { return ! answers.empty(); }));
    EXPECT_FALSE (slot.isOpen());
}
} // namespace
