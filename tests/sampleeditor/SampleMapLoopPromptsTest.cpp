/*
 * Drives the three loop prompts through real dialog windows and checks their layout, texts and
 * results. A test opens a prompt through the fixture, which hands the view action a callback that
 * stores its arguments, then picks up the open dialog and watches for its modal result. The test
 * then types, moves sliders or presses buttons, waits for the dialog to close, and compares the
 * stored starts with the values in autoloop_prompt_state. That state is global and carries over
 * from one prompt to the next, so the fixture resets it around each test.
 */
#include "ui/DialogTestSupport.h"

#include "sampleeditor/SampleMapAutoLoopPromptComponent.h"
#include "sampleeditor/SampleMapAutoLoopViewActions.h"
#include "sampleeditor/SampleMapCycleLoopPromptComponent.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

// The "Auto Find Loop", "Quick Set Loop" and "One Cycle Loop" prompts: where they start,
// how their sliders and fields follow each other, and what each button and key does.
// The batch flow they start is a recording fake.

namespace
{
namespace actions = sample_map_auto_loop_view_actions;
using dialog_test::contentOf;
using dialog_test::onlyOpenDialog;
using dialog_test::pumpUntil;

// One call of the callback given to showAutoLoopPrompt, copied so it can be checked after the
// dialog and its content are gone. The search and set variants both land here; setVariant tells
// them apart.
struct AutoLoopStart
{
    juce::String title;
    SampleMapAutoLoopPromptValues values;
    juce::Array<int> indices;
    bool setVariant = false;
};

// The same kind of record for the cycle prompt, whose callback has no variant flag.
struct CycleLoopStart
{
    juce::String title;
    SampleMapCycleLoopPromptValues values;
    juce::Array<int> indices;
};

// Opens prompts on one host window and keeps what they report. The openers return null when no
// dialog window appeared, so a test must check the pointer before using it.
class SampleMapLoopPrompts : public dialog_test::DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // The remembered values outlive a prompt, so without this reset a test would start from
        // whatever an earlier test confirmed.
        corvane::autoloop_prompt_state::values() = {};
    }

    void TearDown() override
    {
        // Reset before the base class tears down, so the next fixture or suite in this process
        // finds the defaults again.
        corvane::autoloop_prompt_state::values() = {};
        DialogTest::TearDown();
    }

    // Opens a prompt and records the modal result of its dialog.
    template <typename Content>
    Content* opened()
    {
        // The cast gives null both when there is no open dialog and when the open one is of
        // another window type. In that case dialog, modalResult and openings keep their former
        // values.
        auto* window = dynamic_cast<juce::DialogWindow*> (onlyOpenDialog());

        if (window == nullptr)
            return nullptr;

        dialog = window;
        // Forgets the previous dialog's result; otherwise closedWith() could succeed at once on an
        // old value.
        modalResult.reset();
        // A dialog closed earlier may report late; only the newest one counts.
        const auto opening = ++openings;
        // The callback holds its own opening number by value but reads the current openings
        // through this. With two dialogs opened in turn, a late report from the first compares 1
        // with 2 and is dropped.
        juce::ModalComponentManager::getInstance()->attachCallback (
            window, juce::ModalCallbackFunction::create ([this, opening] (int result)
                                                         {
                if (opening == openings)
                    modalResult = result; }));
        return contentOf<Content> (window);
    }

    // Shows either variant of the auto-loop prompt, with the title and confirm text that belong to
    // it. The callback runs later, when the prompt is confirmed, and adds to autoStarts; opening
    // alone records nothing.
    SampleMapAutoLoopPromptComponent* openAutoLoop (bool setVariant, juce::Array<int> indices = { 0, 3 })
    {
        actions::showAutoLoopPrompt (host, setVariant ? "Quick Set Loop" : "Auto Find Loop", setVariant ? "Set" : "Search",
                                     setVariant, std::move (indices),
                                     [this] (const juce::String& title, const SampleMapAutoLoopPromptValues& v,
                                             const juce::Array<int>& i, bool set)
                                     {
                                         autoStarts.push_back ({ title, v, i, set });
                                     });
        return opened<SampleMapAutoLoopPromptComponent>();
    }

    // The cycle counterpart of openAutoLoop(). Title and button text are not passed in here, so
    // the tests check the ones that showCycleLoopPrompt supplies.
    SampleMapCycleLoopPromptComponent* openCycleLoop (juce::Array<int> indices = { 1, 2 })
    {
        actions::showCycleLoopPrompt (host, std::move (indices),
                                      [this] (const juce::String& title, const SampleMapCycleLoopPromptValues& v, const juce::Array<int>& i)
                                      {
                                          cycleStarts.push_back ({ title, v, i });
                                      });
        return opened<SampleMapCycleLoopPromptComponent>();
    }

    // Waits for the newest dialog to report its result, then for the list of open dialogs to
    // empty. The second wait matters to tests that open another prompt straight afterwards. Each
    // wait has its own limit, and a wrong result fails without starting the second.
    bool closedWith (int result)
    {
        return pumpUntil ([this]
                          { return modalResult.has_value(); },
                          3000)
               && *modalResult == result
               && pumpUntil ([]
                             { return corvane::ui::dialog_style::getOpenDialogs().empty(); },
                             3000);
    }

    // Types as the user does: the field tells its owner asynchronously.
    static void type (juce::TextEditor& field, const juce::String& newText)
    {
        // The true asks the editor to send its change message, as a user's typing would. The
        // messages are then drained, so the slider has followed by the time type() returns.
        field.setText (newText, true);
        dialog_test::drainPostedMessages();
    }

    static void move (juce::Slider& slider, double value)
    {
        // The synchronous notification runs the listeners before setValue returns, so the field
        // can be checked on the next line without pumping messages.
        slider.setValue (value, juce::sendNotificationSync);
    }

    dialog_test::HostWindow host;
    // Not owned. It points at the window found by the latest successful opened() and must not be
    // used once that dialog has closed.
    juce::DialogWindow* dialog = nullptr;
    // Empty from the opening of a dialog until that dialog reports, which is how closedWith()
    // tells "still open" from a result of 0.
    std::optional<int> modalResult;
    // Counts up over the whole test and is not reset by an opening, so each opening has a number
    // of its own.
    int openings = 0;
    std::vector<AutoLoopStart> autoStarts;
    std::vector<CycleLoopStart> cycleStarts;
};

// Checks one row of either prompt: texts, range, colours and place. Value and fieldText are
// separate because a slider at 0 may show "Auto" in its field.
void expectRow (juce::Label& label, juce::Slider& slider, juce::TextEditor& field, const char* labelText,
                double minimum, double maximum, double value, const char* fieldText)
{
    SCOPED_TRACE (labelText);
    EXPECT_EQ (label.getText(), labelText);
    EXPECT_DOUBLE_EQ (slider.getMinimum(), minimum);
    EXPECT_DOUBLE_EQ (slider.getMaximum(), maximum);
    EXPECT_DOUBLE_EQ (slider.getInterval(), 1.0);
    EXPECT_DOUBLE_EQ (slider.getValue(), value);
    EXPECT_EQ (field.getText(), fieldText);
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (slider.findColour (juce::Slider::thumbColourId), juce::Colour (0xffc88c46u));
    EXPECT_EQ (slider.findColour (juce::Slider::trackColourId), juce::Colour (0xffc88c46u));
    EXPECT_EQ (slider.findColour (juce::Slider::backgroundColourId), juce::Colour (0xff282828u));
    EXPECT_EQ (field.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff181818u));
    EXPECT_EQ (field.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xff1e1e1eu));
    EXPECT_EQ (field.findColour (juce::TextEditor::textColourId), juce::Colours::white.withAlpha ((juce::uint8) 0xd9));
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colours::white.withAlpha ((juce::uint8) 0xd1));
    // Laid out in one 28-unit row: label left, slider between, field 72 wide at the right edge (420 - 16).
    EXPECT_EQ (label.getX(), 16);
    // The horizontal numbers fit together with gaps of 10: the label ends at 16 + 110 = 126 and
    // the slider starts at 136; the field starts at 404 - 72 = 332 and the slider ends at 322.
    EXPECT_EQ (label.getWidth(), 110);
    EXPECT_EQ (field.getRight(), 404);
    EXPECT_EQ (field.getWidth(), 72);
    EXPECT_EQ (slider.getX(), 136);
    EXPECT_EQ (slider.getRight(), 322);
    EXPECT_EQ (label.getHeight(), 28);
    EXPECT_EQ (label.getY(), field.getY());
    EXPECT_EQ (label.getY(), slider.getY());
}

// Writes a picture of the dialog for people to look at; nothing compares it. A failed write marks
// the test as failed but does not stop it, since ADD_FAILURE is not fatal.
void writeLoopScreenshot (juce::Component& window, const juce::String& name)
{
    const auto folder = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("loops");
    test_scratch::expectFolder (folder);
    const auto file = folder.getChildFile (name + ".png");
    // A juce::FileOutputStream opens an existing file at its end, so without the delete a second
    // run would append a new picture behind the old one.
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (dialog_test::snapshotOverBackdrop (window), stream))
        ADD_FAILURE() << "could not write " << file.getFullPathName();
}
} // namespace

// Relies on SetUp() having put the defaults back. The three prompts are opened in turn, and none
// is confirmed, so the later ones still see those defaults.
TEST_F (SampleMapLoopPrompts, FirstOpeningsStartFromTheRememberedDefaults)
{
    // Search variant: mode "Auto", 25, 90, automatic minimum length.
    auto* search = openAutoLoop (false);
    ASSERT_NE (search, nullptr);
    EXPECT_EQ (dialog->getName(), "Auto Find Loop");
    EXPECT_FALSE (dialog->isResizable());
    // Below the dialog's own title bar (28) inside its one-pixel border.
    EXPECT_EQ (search->getBounds(), juce::Rectangle<int> (1, 29, 420, 216));
    EXPECT_TRUE (search->getModeBox().isVisible());
    EXPECT_TRUE (search->getModeLabel().isVisible());
    EXPECT_EQ (search->getModeLabel().getText(), "Mode");
    // Items are indexed from 0 while their ids start at 1: index 5 is the last of the six, and the
    // selected id 1 is the first, "Auto".
    EXPECT_EQ (search->getModeBox().getNumItems(), 6);
    EXPECT_EQ (search->getModeBox().getItemText (5), "Tremolo");
    EXPECT_EQ (search->getModeBox().getSelectedId(), 1);
    EXPECT_EQ (search->getModeBox().getText(), "Auto");
    // The mode box takes the place of slider and field together: it starts at the slider's 136 and
    // ends at 136 + 268 = 404, the field's right edge.
    EXPECT_EQ (search->getModeBox().getBounds(), juce::Rectangle<int> (136, 16, 268, 28));
    // The ranges are offset by one: the start stops at 99 and the end begins at 1.
    expectRow (search->getRowLabel (0), search->getRowSlider (0), search->getRowField (0), "Search Start %", 0, 99, 25, "25");
    expectRow (search->getRowLabel (1), search->getRowSlider (1), search->getRowField (1), "Search End %", 1, 100, 90, "90");
    expectRow (search->getRowLabel (2), search->getRowSlider (2), search->getRowField (2), "Min Length %", 0, 100, 0, "Auto");
    // The mode row pushes the others down by its height and a gap: 16 + 28 + 10 = 54. The same 38
    // units make this variant 216 high where the set variant is 178.
    EXPECT_EQ (search->getRowLabel (0).getY(), 54);
    EXPECT_EQ (search->getConfirmButton().getButtonText(), "Search");
    // The buttons are placed from the right edge: Cancel ends at 308 + 96 = 404, and the confirm
    // button ends at 204 + 96 = 300, leaving 8 between them.
    EXPECT_EQ (search->getConfirmButton().getBounds(), juce::Rectangle<int> (204, 168, 96, 28));
    EXPECT_EQ (search->getCancelButton().getBounds(), juce::Rectangle<int> (308, 168, 96, 28));
    writeLoopScreenshot (*dialog, "Auto Find Loop");
    // Closed without pressing a button, so nothing is confirmed, and opened() finds a single
    // dialog next time.
    corvane::ui::dialog_style::closeTrackedDialogs();

    // Set variant: no mode row, automatic (optimised) crossfade.
    auto* set = openAutoLoop (true);
    ASSERT_NE (set, nullptr);
    EXPECT_EQ (dialog->getName(), "Quick Set Loop");
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_EQ (set->getBounds(), juce::Rectangle<int> (1, 29, 420, 178));
    EXPECT_FALSE (set->getModeBox().isVisible());
    EXPECT_FALSE (set->getModeLabel().isVisible());
    expectRow (set->getRowLabel (0), set->getRowSlider (0), set->getRowField (0), "Set Start %", 0, 99, 25, "25");
    expectRow (set->getRowLabel (1), set->getRowSlider (1), set->getRowField (1), "Set End %", 1, 100, 90, "90");
    expectRow (set->getRowLabel (2), set->getRowSlider (2), set->getRowField (2), "Crossfade %", 0, 100, 0, "Auto");
    // With the mode row hidden its space is given up too, so the first row moves up to 16, where
    // the mode row stood.
    EXPECT_EQ (set->getRowLabel (0).getY(), 16);
    EXPECT_EQ (set->getConfirmButton().getButtonText(), "Set");
    EXPECT_EQ (set->getCancelButton().getButtonText(), "Cancel");
    EXPECT_EQ (set->getCancelButton().getBounds(), juce::Rectangle<int> (308, 130, 96, 28));
    writeLoopScreenshot (*dialog, "Quick Set Loop");
    corvane::ui::dialog_style::closeTrackedDialogs();

    // One cycle: automatic cycles, position 50, optimised crossfade.
    auto* cycle = openCycleLoop();
    ASSERT_NE (cycle, nullptr);
    EXPECT_EQ (dialog->getName(), "One Cycle Loop");
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_EQ (cycle->getBounds(), juce::Rectangle<int> (1, 29, 420, 178));
    // For cycles, 0 is the automatic choice and shows "Auto". In the position row below, 0 is an
    // ordinary position, and the test of the cycle sliders expects it to show "0".
    expectRow (cycle->getRowLabel (0), cycle->getRowSlider (0), cycle->getRowField (0), "Cycles", 0, 50, 0, "Auto");
    expectRow (cycle->getRowLabel (1), cycle->getRowSlider (1), cycle->getRowField (1), "Position %", 0, 100, 50, "50");
    expectRow (cycle->getRowLabel (2), cycle->getRowSlider (2), cycle->getRowField (2), "Crossfade", 0, 100, 0, "Auto");
    EXPECT_EQ (cycle->getConfirmButton().getButtonText(), "OK");
    EXPECT_EQ (cycle->getConfirmButton().getBounds(), juce::Rectangle<int> (204, 130, 96, 28));
    writeLoopScreenshot (*dialog, "One Cycle Loop");
}

// The braces fill the state in the order mode, start, end, minimum length or crossfade, cycle
// position, cycle count, cycle crossfade. The fourth is a fraction of 1, while the other
// percentages, the cycle crossfade included, are stored as percent.
TEST_F (SampleMapLoopPrompts, PromptsStartFromWhatWasConfirmedLast)
{
    // 10.4 % shows as 10 on both; 60.6 % as 61; a fraction of 0.333 as 33 %; a
    // position of 12.6 % as 13; a crossfade of 0.4 % is not exactly 0, so it shows its
    // rounded number, 0, not "Auto".
    corvane::autoloop_prompt_state::values() = { 4, 10.4, 60.6, 0.333, 12.6, 7, 0.4 };

    auto* search = openAutoLoop (false);
    ASSERT_NE (search, nullptr);
    EXPECT_EQ (search->getModeBox().getSelectedId(), 4);
    EXPECT_EQ (search->getModeBox().getText(), "Decay");
    EXPECT_EQ (search->getRowField (0).getText(), "10");
    EXPECT_EQ (search->getRowField (1).getText(), "61");
    EXPECT_EQ (search->getRowField (2).getText(), "33");
    EXPECT_DOUBLE_EQ (search->getRowSlider (0).getValue(), 10.0);
    EXPECT_DOUBLE_EQ (search->getRowSlider (1).getValue(), 61.0);
    EXPECT_DOUBLE_EQ (search->getRowSlider (2).getValue(), 33.0);
    corvane::ui::dialog_style::closeTrackedDialogs();

    auto* cycle = openCycleLoop();
    ASSERT_NE (cycle, nullptr);
    // The rows do not follow the order of the stored values: the count 7 is stored after the
    // position 12.6 but shown in the first row.
    EXPECT_EQ (cycle->getRowField (0).getText(), "7");
    EXPECT_EQ (cycle->getRowField (1).getText(), "13");
    EXPECT_EQ (cycle->getRowField (2).getText(), "0");
    EXPECT_DOUBLE_EQ (cycle->getRowSlider (0).getValue(), 7.0);
}

// Follows one prompt through both directions of the link between slider and field. The steps build
// on each other: the values confirmed at the end come from the last text left in each field.
TEST_F (SampleMapLoopPrompts, AutoLoopSlidersAndFieldsFollowEachOther)
{
    auto* prompt = openAutoLoop (false);
    ASSERT_NE (prompt, nullptr);
    auto& startField = prompt->getRowField (0);
    auto& startSlider = prompt->getRowSlider (0);
    auto& endField = prompt->getRowField (1);
    auto& endSlider = prompt->getRowSlider (1);
    auto& thirdField = prompt->getRowField (2);
    auto& thirdSlider = prompt->getRowSlider (2);

    move (startSlider, 42);
    EXPECT_EQ (startField.getText(), "42");
    move (thirdSlider, 17);
    EXPECT_EQ (thirdField.getText(), "17");
    // Moving the slider down to 0 writes the word "Auto", not "0"; the start row has no such word.
    move (thirdSlider, 0);
    EXPECT_EQ (thirdField.getText(), "Auto");
    move (endSlider, 0); // below its range: the slider stays at 1
    EXPECT_EQ (endField.getText(), "1");

    // Typing moves the slider, kept in range and on whole steps, and the field keeps
    // what was typed.
    type (startField, "12.7");
    EXPECT_DOUBLE_EQ (startSlider.getValue(), 13.0);
    EXPECT_EQ (startField.getText(), "12.7");
    // Text above the range takes the slider to its maximum, while the field goes on holding "250".
    // That text is still there when the prompt is confirmed below.
    type (endField, "250");
    EXPECT_DOUBLE_EQ (endSlider.getValue(), 100.0);
    // Text that holds no number reads as 0, which is also the lowest start.
    type (startField, "none");
    EXPECT_DOUBLE_EQ (startSlider.getValue(), 0.0);
    type (thirdField, "30");
    EXPECT_DOUBLE_EQ (thirdSlider.getValue(), 30.0);
    // The word is recognised whatever its case and with spaces around it, and the field is not
    // rewritten to the usual spelling.
    type (thirdField, " AuTo ");
    EXPECT_DOUBLE_EQ (thirdSlider.getValue(), 0.0);
    EXPECT_EQ (thirdField.getText(), " AuTo ");

    // The values come from the texts: 12.7 confirms as typed, not as the slider's 13.
    type (startField, "12.7");
    // triggerClick() posts the click instead of running it, so the results are there only after
    // closedWith() has pumped messages.
    prompt->getConfirmButton().triggerClick();
    ASSERT_TRUE (closedWith (1));
    ASSERT_EQ (autoStarts.size(), 1u);
    EXPECT_DOUBLE_EQ (autoStarts[0].values.startPercent, 12.7);
    // The field still says "250": a confirmed value is read from the text but kept within the
    // range, here 100.
    EXPECT_DOUBLE_EQ (autoStarts[0].values.endPercent, 100.0);
    EXPECT_DOUBLE_EQ (autoStarts[0].values.minLengthOrCrossfade, 0.0);
}

TEST_F (SampleMapLoopPrompts, CycleSlidersAndFieldsFollowEachOther)
{
    auto* prompt = openCycleLoop();
    ASSERT_NE (prompt, nullptr);
    auto& cyclesField = prompt->getRowField (0);
    auto& cyclesSlider = prompt->getRowSlider (0);
    auto& positionField = prompt->getRowField (1);
    auto& positionSlider = prompt->getRowSlider (1);
    auto& crossfadeField = prompt->getRowField (2);
    auto& crossfadeSlider = prompt->getRowSlider (2);

    move (cyclesSlider, 5);
    EXPECT_EQ (cyclesField.getText(), "5");
    move (cyclesSlider, 0);
    EXPECT_EQ (cyclesField.getText(), "Auto");
    move (positionSlider, 0);
    EXPECT_EQ (positionField.getText(), "0");
    move (crossfadeSlider, 20);
    EXPECT_EQ (crossfadeField.getText(), "20");
    move (crossfadeSlider, 0);
    EXPECT_EQ (crossfadeField.getText(), "Auto");

    // Both ends of the cycles range hold for typed numbers: 75 gives 50, and -3 gives 0, the
    // slider's automatic position.
    type (cyclesField, "75");
    EXPECT_DOUBLE_EQ (cyclesSlider.getValue(), 50.0);
    type (cyclesField, "-3");
    EXPECT_DOUBLE_EQ (cyclesSlider.getValue(), 0.0);
    type (cyclesField, "8");
    EXPECT_DOUBLE_EQ (cyclesSlider.getValue(), 8.0);
    type (positionField, "12.7");
    // Typing here drops the fraction, so 12.7 gives 12, whereas the auto-loop prompt rounds the
    // same text to 13. Opening the cycle prompt with a remembered 12.6 does round, to 13.
    EXPECT_DOUBLE_EQ (positionSlider.getValue(), 12.0);
    EXPECT_EQ (positionField.getText(), "12.7");
    type (crossfadeField, "35");
    EXPECT_DOUBLE_EQ (crossfadeSlider.getValue(), 35.0);
    type (crossfadeField, "aUtO");
    EXPECT_DOUBLE_EQ (crossfadeSlider.getValue(), 0.0);

    // Position 12.7 confirms as typed while its slider shows 12.
    type (crossfadeField, " auto");
    prompt->getConfirmButton().triggerClick();
    ASSERT_TRUE (closedWith (1));
    ASSERT_EQ (cycleStarts.size(), 1u);
    // The confirmed count comes from "8", the last of the three texts typed into the field.
    EXPECT_EQ (cycleStarts[0].values.cycles, 8);
    EXPECT_DOUBLE_EQ (cycleStarts[0].values.positionPercent, 12.7);
    EXPECT_DOUBLE_EQ (cycleStarts[0].values.crossfadePercent, 0.0);
}

// Runs search, set, search and cycle in one sequence, because the point is what each prompt leaves
// behind for the next. The order of the blocks therefore matters.
TEST_F (SampleMapLoopPrompts, ConfirmingRemembersTheValuesAndStartsTheFlow)
{
    // Search: "Waveform", 10..60, minimum length 3 % (raised to 5 %).
    auto* search = openAutoLoop (false, { 4, 2 });
    ASSERT_NE (search, nullptr);
    // Ids count from 1, so 2 is the second mode. The synchronous notification lets the prompt take
    // in the choice before the fields are typed.
    search->getModeBox().setSelectedId (2, juce::sendNotificationSync);
    type (search->getRowField (0), "10");
    type (search->getRowField (1), "60");
    type (search->getRowField (2), "3");
    search->getConfirmButton().triggerClick();
    ASSERT_TRUE (closedWith (1));

    ASSERT_EQ (autoStarts.size(), 1u);
    EXPECT_EQ (autoStarts[0].title, "Auto Find Loop");
    EXPECT_FALSE (autoStarts[0].setVariant);
    EXPECT_EQ (autoStarts[0].indices, (juce::Array<int> { 4, 2 }));
    EXPECT_EQ (autoStarts[0].values.mode, 2);
    EXPECT_DOUBLE_EQ (autoStarts[0].values.startPercent, 10.0);
    EXPECT_DOUBLE_EQ (autoStarts[0].values.endPercent, 60.0);
    // The typed 3 percent would be the fraction 0.03, but a search confirms no less than 0.05
    // here. The raised value is also what is remembered.
    EXPECT_DOUBLE_EQ (autoStarts[0].values.minLengthOrCrossfade, 0.05);
    // A reference to the live state, not a copy. The checks after the later prompts read through
    // it and would see old values if it were a copy.
    const auto& remembered = corvane::autoloop_prompt_state::values();
    EXPECT_EQ (remembered.mode, 2);
    EXPECT_DOUBLE_EQ (remembered.startPercent, 10.0);
    EXPECT_DOUBLE_EQ (remembered.endPercent, 60.0);
    EXPECT_DOUBLE_EQ (remembered.minLengthOrCrossfade, 0.05);

    // "Quick Set Loop" starts where the search ended: the minimum length is its
    // starting crossfade; its confirm passes mode 2 unchanged.
    auto* set = openAutoLoop (true, { 1 });
    ASSERT_NE (set, nullptr);
    EXPECT_EQ (set->getRowField (0).getText(), "10");
    EXPECT_EQ (set->getRowField (1).getText(), "60");
    // The stored fraction 0.05 comes back as 5 percent, the raised value and not the 3 that was
    // typed.
    EXPECT_EQ (set->getRowField (2).getText(), "5");
    type (set->getRowField (2), "2");
    set->getConfirmButton().triggerClick();
    ASSERT_TRUE (closedWith (1));

    ASSERT_EQ (autoStarts.size(), 2u);
    EXPECT_EQ (autoStarts[1].title, "Quick Set Loop");
    EXPECT_TRUE (autoStarts[1].setVariant);
    EXPECT_EQ (autoStarts[1].indices, (juce::Array<int> { 1 }));
    EXPECT_EQ (autoStarts[1].values.mode, 2);
    // The set variant does not raise small values as the search does: 2 percent is confirmed and
    // remembered as 0.02.
    EXPECT_DOUBLE_EQ (autoStarts[1].values.minLengthOrCrossfade, 0.02);
    EXPECT_EQ (remembered.mode, 2);
    EXPECT_DOUBLE_EQ (remembered.minLengthOrCrossfade, 0.02);

    // ...and the reverse: the set variant's 2 % crossfade is the search's starting minimum.
    auto* searchAgain = openAutoLoop (false);
    ASSERT_NE (searchAgain, nullptr);
    // The starting text shows the remembered 2 as it is, though confirming 3 in a search was
    // raised to 5 above.
    EXPECT_EQ (searchAgain->getRowField (2).getText(), "2");
    EXPECT_EQ (searchAgain->getModeBox().getSelectedId(), 2);
    corvane::ui::dialog_style::closeTrackedDialogs();

    // One cycle: OK remembers the three cycle fields and leaves the auto-loop ones.
    auto* cycle = openCycleLoop ({ 3 });
    ASSERT_NE (cycle, nullptr);
    type (cycle->getRowField (0), "75");
    type (cycle->getRowField (1), "33.3");
    type (cycle->getRowField (2), "12");
    cycle->getConfirmButton().triggerClick();
    ASSERT_TRUE (closedWith (1));
    ASSERT_EQ (cycleStarts.size(), 1u);
    EXPECT_EQ (cycleStarts[0].title, "One Cycle Loop");
    EXPECT_EQ (cycleStarts[0].indices, (juce::Array<int> { 3 }));
    // The typed 75 is cut to the largest count, 50, in the values handed on as well as in the
    // remembered ones.
    EXPECT_EQ (cycleStarts[0].values.cycles, 50);
    EXPECT_DOUBLE_EQ (cycleStarts[0].values.positionPercent, 33.3);
    // The cycle crossfade is passed and stored as 12.0 percent, unlike the auto-loop crossfade,
    // which would be 0.12.
    EXPECT_DOUBLE_EQ (cycleStarts[0].values.crossfadePercent, 12.0);
    EXPECT_EQ (remembered.cycleCount, 50);
    EXPECT_DOUBLE_EQ (remembered.cyclePositionPercent, 33.3);
    EXPECT_DOUBLE_EQ (remembered.cycleCrossfadePercent, 12.0);
    EXPECT_DOUBLE_EQ (remembered.startPercent, 10.0);

    auto* cycleAgain = openCycleLoop();
    ASSERT_NE (cycleAgain, nullptr);
    EXPECT_EQ (cycleAgain->getRowField (0).getText(), "50");
    // The remembered position is still 33.3; the new prompt shows it rounded to a whole number.
    EXPECT_EQ (cycleAgain->getRowField (1).getText(), "33");
    EXPECT_EQ (cycleAgain->getRowField (2).getText(), "12");
}

// Goes through six dialogs, three prompts closed in two ways, and checks at the end that no start
// was recorded and that the remembered values checked are as they were.
TEST_F (SampleMapLoopPrompts, CancelAndTheCloseButtonStartNothingAndForgetNothing)
{
    // These values differ from the defaults and from the 77 and 9 typed below, so both a reset and
    // a wrongly stored edit would show.
    corvane::autoloop_prompt_state::values() = { 3, 5.0, 50.0, 0.2, 40.0, 4, 10.0 };

    for (const bool closeButton : { false, true })
    {
        SCOPED_TRACE (closeButton ? "close button" : "Cancel");

        for (int prompt = 0; prompt < 3; ++prompt)
        {
            SCOPED_TRACE (prompt);
            juce::Component* content = nullptr;
            juce::TextButton* cancel = nullptr;

            // Prompt 0 is the search variant, 1 the set variant and 2 the cycle prompt. The two
            // content types share no base with a cancel button here, so both branches fill the
            // same pair of pointers.
            if (prompt < 2)
            {
                auto* autoLoop = openAutoLoop (prompt == 1);
                ASSERT_NE (autoLoop, nullptr);
                type (autoLoop->getRowField (0), "77");
                content = autoLoop;
                cancel = &autoLoop->getCancelButton();
            }
            else
            {
                auto* cycle = openCycleLoop();
                ASSERT_NE (cycle, nullptr);
                type (cycle->getRowField (0), "9");
                content = cycle;
                cancel = &cycle->getCancelButton();
            }

            ASSERT_NE (content, nullptr);
            EXPECT_EQ (cancel->getButtonText(), "Cancel");

            if (closeButton)
                dialog->closeButtonPressed();
            else
                cancel->triggerClick();

            // Cancel and the title bar's close button must report the same result, 0; confirming
            // reports 1.
            ASSERT_TRUE (closedWith (0));
        }
    }

    EXPECT_TRUE (autoStarts.empty());
    EXPECT_TRUE (cycleStarts.empty());
    const auto& remembered = corvane::autoloop_prompt_state::values();
    EXPECT_EQ (remembered.mode, 3);
    EXPECT_DOUBLE_EQ (remembered.startPercent, 5.0);
    EXPECT_EQ (remembered.cycleCount, 4);
}

// While one of a prompt's text fields has the keyboard focus, Escape closes the prompt
// and starts nothing, and Return presses its default button ("Search", "Set", "OK"):
// the prompt closes with 1 and its search starts once.
TEST_F (SampleMapLoopPrompts, InAFocusedFieldEscapeCancelsAndReturnPressesTheDefaultButton)
{
    // Escape goes first on purpose of the counts below: the start lists are not cleared between
    // rounds, so they must still be empty when the Return round begins.
    for (const bool confirm : { false, true })
    {
        for (int prompt = 0; prompt < 3; ++prompt)
        {
            SCOPED_TRACE (juce::String (confirm ? "Return, " : "Escape, ") + juce::String (prompt));
            juce::TextEditor* field = nullptr;

            if (prompt < 2)
            {
                auto* autoLoop = openAutoLoop (prompt == 1);
                ASSERT_NE (autoLoop, nullptr);
                field = &autoLoop->getRowField (1);
            }
            else
            {
                auto* cycle = openCycleLoop();
                ASSERT_NE (cycle, nullptr);
                field = &cycle->getRowField (1);
            }

            // Without a window manager nobody hands the new window the input focus once
            // it is mapped; ask for it as a window manager would.
            ASSERT_TRUE (pumpUntil ([field]
                                    {
                // Run again at each poll until the focus arrives, because a request made before
                // the window is ready may have no effect.
                if (! field->hasKeyboardFocus (false))
                    field->grabKeyboardFocus();

                return field->hasKeyboardFocus (false); },
                                    3000))
                << "the field never got the keyboard focus";

            // The key goes in at the native window's peer, so it takes the usual route through the
            // focused field and its parents rather than calling the prompt directly.
            auto* peer = dialog->getPeer();
            ASSERT_NE (peer, nullptr);
            EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (confirm ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey)));
            ASSERT_TRUE (closedWith (confirm ? 1 : 0));
        }

        // Escape started nothing; Return the search, the set and the cycle loop once each.
        EXPECT_EQ (autoStarts.size(), confirm ? 2u : 0u);
        EXPECT_EQ (cycleStarts.size(), confirm ? 1u : 0u);
    }
    // Fatal, because the two lines after it index into the list. The order is that of the loop:
    // the search first, then the set variant.
    ASSERT_EQ (autoStarts.size(), 2u);
    EXPECT_FALSE (autoStarts[0].setVariant);
    EXPECT_TRUE (autoStarts[1].setVariant);
}

// With the shutdown flag set, the show functions must open no window; opened() then finds no
// dialog and returns null, so the null pointers here are the expected result.
TEST_F (SampleMapLoopPrompts, NothingOpensWhileTheApplicationShutsDown)
{
    corvane::ui::dialog_style::setApplicationShuttingDown (true);
    EXPECT_EQ (openAutoLoop (false), nullptr);
    EXPECT_EQ (openCycleLoop(), nullptr);
    EXPECT_TRUE (corvane::ui::dialog_style::getOpenDialogs().empty());
    EXPECT_TRUE (autoStarts.empty());
}
