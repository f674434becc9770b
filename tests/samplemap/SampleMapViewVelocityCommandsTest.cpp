#include "samplemap/SampleMapPageTestSupport.h"
#include "model/SampleMapRegionList.h"

#include "MessageLoopTestSupport.h"
#include "app/SettingsTestFolder.h"
#include "document/SampleMapDocumentRegionEdits.h"
#include "model/ImportedSampleTestSupport.h"
#include "samplemap/SampleMapVelocityCurveUI.h"
#include "samplemap/SampleMapVelocityRemapUI.h"
#include "transforms/TransformTestLayouts.h"
#include "ui/CorvaneDialogStyle.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

// "Remap Velocities" and "Velocity Curve" on the page: the prompts open over it with
// the remembered values, the remap's checks keep its prompt open, the curve's preview
// follows every change of the amount, Cancel (or any other close) puts every region
// back as it was with no trace in the histories or the unsaved mark, and OK is one
// undo step.

using corvane::test::SettingsTestFolder;
using message_loop_test::pumpUntil;
using transform_test::describe;
using transform_test::region;

namespace
{
namespace dialogs = corvane::ui::dialog_style;

// Types a text into a field: its change message is posted, as JUCE sends it, and handled.
void typeInto (juce::TextEditor& editor, const juce::String& text)
{
    editor.setText (text, true);
    ASSERT_TRUE (message_loop_test::drainPostedMessages());
}

// Key 60 (C3): four layers with uneven bands, two in layer 1 and two in layer 2; key 64:
// one region of layer 1, unselected; key 62: one region, selected.
SampleMapRegionList velocityLayout()
{
    SampleMapRegionList regions;
    const int bands[][2] = { { 0, 10 }, { 11, 20 }, { 21, 30 }, { 31, 127 } };
    for (int i = 0; i < 4; ++i)
        regions.add (region (60, 60, 60, bands[i][0], bands[i][1], i < 2 ? 1 : 2));
    regions.add (region (64, 64, 64, 5, 90, 1));
    regions.add (region (62, 62, 62, 0, 127, 1));
    for (int i = 0; i < regions.size(); ++i)
    {
        auto& r = regions.getReference (i);
        r.name = "take " + juce::String (i);
        r.filePath = "/no/such/folder/take" + juce::String (i) + ".wav";
        r.fineTune = i * 3 - 7;
        r.sampleData = std::make_shared<SampleMapSampleData>();
        r.sampleData->channels.push_back (std::vector<float> (16, 0.25f * (float) i));
    }
    return regions;
}

class SampleMapViewVelocityCommands : public testing::Test
{
protected:
    void SetUp() override
    {
        dialogs::setApplicationShuttingDown (false);
        dialogs::closeTrackedDialogs();
        page = sample_map_page_test::makePage();
        page->setBounds (0, 0, 900, 600);
        sample_map_test::mutableLayers (*page).add (import_test::layer (2));
        sample_map_test::mutableRegions (*page).addArray (velocityLayout());
        page->getStackFilter().noteRegionsReplaced();
        page->setSelectedLayers ({ 1, 2 }, 1);
        page->setSelection ({ 0, 1, 2, 3, 5 }, false);
        page->showMessage = [this] (const juce::String& title, const juce::String& text)
        { messages.add (title + ": " + text); };
    }

    void TearDown() override
    {
        dialogs::closeTrackedDialogs();
        message_loop_test::drainPostedMessages();
    }

    template <typename Content>
    Content* openPrompt (juce::String& title)
    {
        const auto open = dialogs::getOpenDialogs();
        if (open.size() != 1)
            return nullptr;
        auto* dialog = dynamic_cast<juce::DialogWindow*> (open.front());
        title = dialog != nullptr ? dialog->getName() : juce::String();
        return dialog != nullptr ? dynamic_cast<Content*> (dialog->getContentComponent()) : nullptr;
    }

    static bool allClosed()
    {
        return pumpUntil ([]
                          { return dialogs::getOpenDialogs().empty(); });
    }

    // Every region as it was, field by field and its audio by identity.
    static void expectSameRegions (const SampleMapRegionList& actual, const SampleMapRegionList& expected)
    {
        ASSERT_EQ (actual.size(), expected.size());
        for (int i = 0; i < actual.size(); ++i)
            EXPECT_TRUE (sample_map_region_edits::sameRegionValues (actual.getReference (i), expected.getReference (i)))
                << "region " << i << ": " << describe ({ actual.getReference (i) })[0] << " instead of "
                << describe ({ expected.getReference (i) })[0];
    }

    SettingsTestFolder folder;
    std::unique_ptr<SampleMapView> page;
    juce::StringArray messages;
};
} // namespace

TEST_F (SampleMapViewVelocityCommands, RemapAppliesAsOneUndoStepAndRemembersItsValues)
{
    page->setSelection ({}, false);
    EXPECT_FALSE (page->getMappingCommands().remapSelectedVelocities());
    EXPECT_TRUE (dialogs::getOpenDialogs().empty());

    page->setSelection ({ 0, 1, 2, 3, 5 }, false);
    const auto before = page->getRegions();
    const auto undoDepth = page->getUndoStack().size();
    ASSERT_TRUE (page->getMappingCommands().remapSelectedVelocities());
    juce::String title;
    auto* prompt = openPrompt<SampleMapVelocityRemapPromptComponent> (title);
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (title, "Remap Velocities");
    EXPECT_EQ (prompt->getWidth(), 420);
    EXPECT_EQ (prompt->getHeight(), 178);
    // The first prompt starts from 0, 127 and 8.
    EXPECT_EQ (prompt->getStartEditor().getText(), "0");
    EXPECT_EQ (prompt->getStepEditor().getText(), "8");
    EXPECT_EQ (prompt->getEndEditor().getText(), "127");

    // Auto over 10..109: key 60 gets four bands of 25, key 62 all of it; key 64 is not selected.
    typeInto (prompt->getStartEditor(), "10");
    typeInto (prompt->getStepEditor(), "auto");
    typeInto (prompt->getEndEditor(), "109");
    prompt->getConfirmButton().onClick();
    ASSERT_TRUE (allClosed());
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
    EXPECT_EQ (describe (page->getRegions()),
               juce::StringArray ({ "60-60@60 v10-34", "60-60@60 v35-59", "60-60@60 v60-84", "60-60@60 v85-109",
                                    "64-64@64 v5-90", "62-62@62 v10-109" }));
    ASSERT_EQ (page->getUndoStack().size(), undoDepth + 1);

    // The next prompt starts from the applied values, Auto with its End row usable.
    ASSERT_TRUE (page->getMappingCommands().remapSelectedVelocities());
    prompt = openPrompt<SampleMapVelocityRemapPromptComponent> (title);
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getStartEditor().getText(), "10");
    EXPECT_EQ (prompt->getStepEditor().getText(), "Auto");
    EXPECT_EQ (prompt->getEndEditor().getText(), "109");
    EXPECT_TRUE (prompt->getEndSlider().isEnabled());
    // The same values again change nothing: the prompt closes, no step is added.
    prompt->getConfirmButton().onClick();
    ASSERT_TRUE (allClosed());
    EXPECT_EQ (page->getUndoStack().size(), undoDepth + 1);

    ASSERT_TRUE (page->undo());
    expectSameRegions (page->getRegions(), before);
}

TEST_F (SampleMapViewVelocityCommands, RemapValuesThatDoNotFitKeepThePromptOpen)
{
    const auto before = page->getRegions();
    ASSERT_TRUE (page->getMappingCommands().remapSelectedVelocities());
    juce::String title;
    auto* prompt = openPrompt<SampleMapVelocityRemapPromptComponent> (title);
    ASSERT_NE (prompt, nullptr);

    // Step 8 from 120 fits one band; key 60 holds four layers (two groups: the message
    // names the key).
    typeInto (prompt->getStartEditor(), "120");
    prompt->getConfirmButton().onClick();
    ASSERT_TRUE (message_loop_test::drainPostedMessages());
    // The key is named as the page's keyboard names it: C4 by default, C3 once the
    // settings call middle C so.
    EXPECT_EQ (messages, juce::StringArray ("Remap Velocities: Those settings only fit 1 sample for note C4 into MIDI "
                                            "velocity range 0-127. Lower Start Velocity or Velocity Step."));
    auto values = page->getUiSettings();
    values.middleCStandard = MiddleCStandard::c3;
    page->applyUiSettingsSection (sample_map_ui_settings::makeSection (values).get());
    messages.clear();
    prompt->getConfirmButton().onClick();
    ASSERT_TRUE (message_loop_test::drainPostedMessages());
    EXPECT_EQ (messages, juce::StringArray ("Remap Velocities: Those settings only fit 1 sample for note C3 into MIDI "
                                            "velocity range 0-127. Lower Start Velocity or Velocity Step."));
    ASSERT_EQ (openPrompt<SampleMapVelocityRemapPromptComponent> (title), prompt) << "the prompt stays open";
    EXPECT_EQ (prompt->getStartEditor().getText(), "120");
    expectSameRegions (page->getRegions(), before);
    // The failed values are not remembered.
    EXPECT_EQ (page->getMappingCommands().velocityRemapPromptValues.startVelocity, 0);

    // Cancel applies nothing.
    prompt->getCancelButton().onClick();
    ASSERT_TRUE (allClosed());
    expectSameRegions (page->getRegions(), before);
}

TEST_F (SampleMapViewVelocityCommands, RemapPromptFieldsAndSlidersFollowEachOther)
{
    SampleMapVelocityRemapPromptValues applied;
    int applies = 0;
    SampleMapVelocityRemapPromptComponent prompt ({ 20, 100, 8 }, [&] (SampleMapVelocityRemapPromptValues v)
                                                  {
        applied = v;
        ++applies;
        return false; });

    // The End row is disabled (and drawn faded) unless the step is Auto; the End slider
    // starts at the start.
    EXPECT_FALSE (prompt.getEndSlider().isEnabled());
    EXPECT_FLOAT_EQ (prompt.getEndEditor().getAlpha(), 115.0f / 255.0f);
    EXPECT_EQ (prompt.getEndSlider().getMinimum(), 20.0);

    // Letters only: the Start slider goes to 0; 200 gives 127 while the field keeps 200.
    typeInto (prompt.getStartEditor(), "abc");
    EXPECT_EQ (prompt.getStartSlider().getValue(), 0.0);
    typeInto (prompt.getStartEditor(), "200");
    EXPECT_EQ (prompt.getStartSlider().getValue(), 127.0);
    EXPECT_EQ (prompt.getStartEditor().getText(), "200");
    // The End slider follows the start: its range and value now 127.
    EXPECT_EQ (prompt.getEndSlider().getMinimum(), 127.0);
    EXPECT_EQ (prompt.getEndEditor().getText(), "127");
    typeInto (prompt.getStartEditor(), "40");

    // A letter in the step field is undone at once; "AUTO" makes the step Auto.
    typeInto (prompt.getStepEditor(), "8x");
    EXPECT_EQ (prompt.getStepEditor().getText(), "8");
    typeInto (prompt.getStepEditor(), "AUTO");
    EXPECT_EQ (prompt.getStepEditor().getText(), "Auto");
    EXPECT_EQ (prompt.getStepSlider().getValue(), 0.0);
    EXPECT_TRUE (prompt.getEndSlider().isEnabled());
    EXPECT_FLOAT_EQ (prompt.getEndEditor().getAlpha(), 1.0f);
    prompt.getStepSlider().setValue (16.0, juce::sendNotificationSync);
    EXPECT_EQ (prompt.getStepEditor().getText(), "16");
    EXPECT_FALSE (prompt.getEndSlider().isEnabled());
    prompt.getStartSlider().setValue (30.0, juce::sendNotificationSync);
    EXPECT_EQ (prompt.getStartEditor().getText(), "30");

    // OK reads the sliders; the callback's false leaves the prompt as it is.
    prompt.confirm();
    EXPECT_EQ (applies, 1);
    EXPECT_EQ (applied.startVelocity, 30);
    EXPECT_EQ (applied.velocityStep, 16);
    EXPECT_EQ (applied.endVelocity, 127);

    // The layout of the rows and buttons at 420 x 178.
    EXPECT_EQ (prompt.getStartLabel().getBounds(), juce::Rectangle<int> (16, 16, 110, 28));
    EXPECT_EQ (prompt.getStepSlider().getBounds(), juce::Rectangle<int> (136, 54, 186, 28));
    EXPECT_EQ (prompt.getEndEditor().getBounds(), juce::Rectangle<int> (332, 92, 72, 28));
    EXPECT_EQ (prompt.getConfirmButton().getBounds(), juce::Rectangle<int> (204, 130, 96, 28));
    EXPECT_EQ (prompt.getCancelButton().getBounds(), juce::Rectangle<int> (308, 130, 96, 28));
}

TEST_F (SampleMapViewVelocityCommands, CurveCancelPutsEveryRegionBackAfterManyPreviews)
{
    // A redo step exists before the prompt: it stays, as does the unsaved mark.
    ASSERT_TRUE (page->getMappingCommands().mirrorSelectedVelocities());
    ASSERT_TRUE (page->undo());
    const auto before = page->getRegions();
    const auto undoDepth = page->getUndoStack().size();
    const auto redoDepth = page->getRedoStack().size();
    ASSERT_EQ (redoDepth, 1);
    const auto editCount = page->getMapEditCount();

    ASSERT_TRUE (page->getMappingCommands().curveSelectedVelocities());
    juce::String title;
    auto* prompt = openPrompt<SampleMapVelocityCurvePromptComponent> (title);
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (title, "Velocity Curve");
    EXPECT_EQ (prompt->getWidth(), 420);
    EXPECT_EQ (prompt->getHeight(), 102);
    // An amount of 0 shows the map unchanged.
    expectSameRegions (page->getRegions(), before);

    // The slider previews at once: at 100 the four layers of key 60 take the bands of
    // the worked table; key 62 (one layer) and the unselected key 64 stay.
    prompt->getCurveSlider().setValue (100.0, juce::sendNotificationSync);
    EXPECT_EQ (prompt->getCurveEditor().getText(), "100");
    EXPECT_EQ (describe (page->getRegions()),
               juce::StringArray ({ "60-60@60 v0-87", "60-60@60 v88-119", "60-60@60 v120-126", "60-60@60 v127-127",
                                    "64-64@64 v5-90", "62-62@62 v0-127" }));
    const auto atHundred = page->getRegions();

    // Back and forth, by slider and by typing: each preview starts from the saved map.
    for (const int amount : { -100, 37, 0, -55, 100, 12, -1 })
        prompt->getCurveSlider().setValue (amount, juce::sendNotificationSync);
    typeInto (prompt->getCurveEditor(), "-50");
    EXPECT_EQ (prompt->getCurveSlider().getValue(), -50.0);
    EXPECT_EQ (describe (page->getRegions())[0], "60-60@60 v0-4");
    typeInto (prompt->getCurveEditor(), "100");
    expectSameRegions (page->getRegions(), atHundred);
    // Previews record nothing and are no edit of the map.
    EXPECT_EQ (page->getUndoStack().size(), undoDepth);
    EXPECT_EQ (page->getRedoStack().size(), redoDepth);

    prompt->getCancelButton().onClick();
    ASSERT_TRUE (allClosed());
    expectSameRegions (page->getRegions(), before);
    EXPECT_EQ (page->getUndoStack().size(), undoDepth);
    EXPECT_EQ (page->getRedoStack().size(), redoDepth);
    EXPECT_EQ (page->getMapEditCount(), editCount);
    EXPECT_EQ (page->getMappingCommands().velocityCurvePromptValues.curve, 0) << "Cancel remembers nothing";

    // A prompt closed any other way (Escape, the close button, the application's
    // shutdown all delete the dialog) puts the map back the same way.
    ASSERT_TRUE (page->getMappingCommands().curveSelectedVelocities());
    prompt = openPrompt<SampleMapVelocityCurvePromptComponent> (title);
    ASSERT_NE (prompt, nullptr);
    prompt->getCurveSlider().setValue (-80.0, juce::sendNotificationSync);
    dialogs::closeTrackedDialogs();
    expectSameRegions (page->getRegions(), before);
    EXPECT_EQ (page->getMapEditCount(), editCount);
    ASSERT_TRUE (message_loop_test::drainPostedMessages());
    expectSameRegions (page->getRegions(), before);
}

TEST_F (SampleMapViewVelocityCommands, CurveOkIsOneUndoStepFromTheMapBeforeThePrompt)
{
    const auto before = page->getRegions();
    const auto undoDepth = page->getUndoStack().size();
    const auto editCount = page->getMapEditCount();

    ASSERT_TRUE (page->getMappingCommands().curveSelectedVelocities());
    juce::String title;
    auto* prompt = openPrompt<SampleMapVelocityCurvePromptComponent> (title);
    ASSERT_NE (prompt, nullptr);
    prompt->getCurveSlider().setValue (60.0, juce::sendNotificationSync);
    // The typed amount is the one applied.
    typeInto (prompt->getCurveEditor(), "-100");
    prompt->getConfirmButton().onClick();
    ASSERT_TRUE (allClosed());
    ASSERT_TRUE (message_loop_test::drainPostedMessages());

    EXPECT_EQ (describe (page->getRegions()),
               juce::StringArray ({ "60-60@60 v0-0", "60-60@60 v1-8", "60-60@60 v9-40", "60-60@60 v41-127",
                                    "64-64@64 v5-90", "62-62@62 v0-127" }));
    EXPECT_EQ (page->getUndoStack().size(), undoDepth + 1);
    EXPECT_NE (page->getMapEditCount(), editCount);
    EXPECT_EQ (page->getMappingCommands().velocityCurvePromptValues.curve, -100);
    const auto curved = page->getRegions();

    // The step leads back to the map before the prompt.
    ASSERT_TRUE (page->undo());
    expectSameRegions (page->getRegions(), before);
    ASSERT_TRUE (page->redo());
    expectSameRegions (page->getRegions(), curved);

    // The next prompt previews the remembered amount at once: the map shows it already
    // (the same bands), and Cancel puts it back as it was when that prompt opened.
    ASSERT_TRUE (page->undo());
    ASSERT_TRUE (page->getMappingCommands().curveSelectedVelocities());
    prompt = openPrompt<SampleMapVelocityCurvePromptComponent> (title);
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getCurveEditor().getText(), "-100");
    expectSameRegions (page->getRegions(), curved);
    prompt->getCancelButton().onClick();
    ASSERT_TRUE (allClosed());
    expectSameRegions (page->getRegions(), before);

    // OK with an amount that gives the bands the regions have adds no step.
    ASSERT_TRUE (page->redo());
    const auto undoAfterRedo = page->getUndoStack().size();
    ASSERT_TRUE (page->getMappingCommands().curveSelectedVelocities());
    prompt = openPrompt<SampleMapVelocityCurvePromptComponent> (title);
    ASSERT_NE (prompt, nullptr);
    prompt->getConfirmButton().onClick();
    ASSERT_TRUE (allClosed());
    ASSERT_TRUE (message_loop_test::drainPostedMessages());
    expectSameRegions (page->getRegions(), curved);
    EXPECT_EQ (page->getUndoStack().size(), undoAfterRedo);
}

TEST_F (SampleMapViewVelocityCommands, CurveKeepsAudioThatArrivesWhileThePromptIsOpen)
{
    // Regions 0 and 1 wait for their audio when the prompt opens; it arrives (as the
    // page's background loader installs it) while the prompt previews. Neither the
    // previews, Cancel nor OK may take it away again.
    for (const int index : { 0, 1 })
        sample_map_test::mutableRegions (*page).getReference (index).sampleData = nullptr;
    const auto arrived = std::make_shared<SampleMapSampleData>();
    arrived->channels.push_back (std::vector<float> (32, 0.5f));

    for (const bool confirm : { false, true })
    {
        SCOPED_TRACE (confirm ? "OK" : "Cancel");
        sample_map_test::mutableRegions (*page).getReference (confirm ? 1 : 0).sampleData = nullptr;
        ASSERT_TRUE (page->getMappingCommands().curveSelectedVelocities());
        juce::String title;
        auto* prompt = openPrompt<SampleMapVelocityCurvePromptComponent> (title);
        ASSERT_NE (prompt, nullptr);
        prompt->getCurveSlider().setValue (40.0, juce::sendNotificationSync);
        sample_map_test::mutableRegions (*page).getReference (confirm ? 1 : 0).sampleData = arrived;
        prompt->getCurveSlider().setValue (-40.0, juce::sendNotificationSync);
        EXPECT_EQ (page->getRegions()[confirm ? 1 : 0].sampleData, arrived);

        (confirm ? prompt->getConfirmButton() : prompt->getCancelButton()).onClick();
        ASSERT_TRUE (allClosed());
        ASSERT_TRUE (message_loop_test::drainPostedMessages());
        EXPECT_EQ (page->getRegions()[confirm ? 1 : 0].sampleData, arrived);
    }
    // OK's bands came with it.
    EXPECT_EQ (describe (page->getRegions())[0], "60-60@60 v0-6");
}

TEST_F (SampleMapViewVelocityCommands, CurveRefusesASelectionThatDoesNotFitAndSurvivesThePageGoing)
{
    page->setSelection ({}, false);
    EXPECT_FALSE (page->getMappingCommands().curveSelectedVelocities());

    // Five layers on key 67 over four velocities, beside the other groups: no prompt.
    for (int i = 0; i < 5; ++i)
        sample_map_test::mutableRegions (*page).add (region (67, 67, 67, 10, 13, 1));
    page->getStackFilter().noteRegionsReplaced();
    page->setSelection ({ 0, 1, 6, 7, 8, 9, 10 }, false);
    const auto before = page->getRegions();
    EXPECT_FALSE (page->getMappingCommands().curveSelectedVelocities());
    EXPECT_TRUE (dialogs::getOpenDialogs().empty());
    EXPECT_EQ (messages, juce::StringArray ("Velocity Curve: The selected velocity span for note G4 only fits 4 layers without overlap."));
    expectSameRegions (page->getRegions(), before);

    // The page goes while the prompt is open: its preview, OK and close do nothing.
    page->setSelection ({ 0, 1 }, false);
    ASSERT_TRUE (page->getMappingCommands().curveSelectedVelocities());
    juce::String title;
    auto* prompt = openPrompt<SampleMapVelocityCurvePromptComponent> (title);
    ASSERT_NE (prompt, nullptr);
    page.reset();
    prompt->getCurveSlider().setValue (50.0, juce::sendNotificationSync);
    prompt->getConfirmButton().onClick();
    ASSERT_TRUE (allClosed());
    ASSERT_TRUE (message_loop_test::drainPostedMessages());
}

TEST_F (SampleMapViewVelocityCommands, BothItemsRunFromTheMenus)
{
    for (const auto& [itemId, expectedTitle] : { std::pair<int, const char*> { corvane::samples_menu::remapVelocities, "Remap Velocities" },
                                                 { corvane::samples_menu::velocityCurve, "Velocity Curve" } })
    {
        SCOPED_TRACE (expectedTitle);
        for (const auto& actions : { page->getMenuCommands().samplesMenuActions(), page->getContextMenuCommands().makeContextMenuCallbacks (page->getSelectedRegionIndices()) })
        {
            const auto* action = corvane::samples_menu::findAction (itemId, actions);
            ASSERT_TRUE (action != nullptr && *action);
            (*action)();
            const auto open = dialogs::getOpenDialogs();
            ASSERT_EQ (open.size(), 1u);
            EXPECT_EQ (open.front()->getName(), expectedTitle);
            dialogs::closeTrackedDialogs();
        }
    }
}
