/*
 * Drives both automap commands on a page made anew for each test, working dialogs through their
 * component objects instead of mouse input. A test puts regions straight into the map, selects
 * them and starts a command, then compares the layout as text from describe, the undo stack and
 * the stored prompt choices. Regions added that way must be followed by noteRegionsReplaced and a
 * selection before a command runs. Open dialogs are tracked for the whole application, so the
 * fixture closes them around each test, and a test waits on the message loop until a dialog has
 * gone.
 */
#include "samplemap/SampleMapPageTestSupport.h"

#include "MessageLoopTestSupport.h"
#include "app/CorvaneAppSettingsStore.h"
#include "app/SettingsTestFolder.h"
#include "model/SampleFileTestSupport.h"
#include "model/SampleMapFileOperations.h"
#include "samplemap/SampleMapAutomapUI.h"
#include "transforms/TransformTestLayouts.h"
#include "ui/CenteredMessagePrompt.h"
#include "ui/CorvaneDialogStyle.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

// "Automap by File Name" and "Automap by Metadata" on the page: the prompt opens from
// the menu with what it detected in the example, "Apply" remembers its choices and
// lays the selection out as one undo step, and the metadata automap reads real sample
// files. The layouts are worked out by hand.

using corvane::test::SettingsTestFolder;
using transform_test::describe;
using transform_test::region;

namespace
{
namespace items = corvane::samples_menu;

class SampleMapViewAutomap : public testing::Test
{
protected:
    // The shutdown flag and the list of open dialogs are not part of the page, so state from an
    // earlier test could carry over. They are reset before the page is made.
    void SetUp() override
    {
        corvane::ui::dialog_style::setApplicationShuttingDown (false);
        corvane::ui::dialog_style::closeTrackedDialogs();
        page = sample_map_page_test::makePage();
        page->setBounds (0, 0, 900, 600);
    }

    // Runs before the fixture's members are destroyed, so messages posted while dialogs close are
    // delivered while the page still exists.
    void TearDown() override
    {
        corvane::ui::dialog_style::closeTrackedDialogs();
        message_loop_test::drainPostedMessages();
    }

    // Regions whose files carry the given names (the files need not exist), all selected.
    void placeNamed (const juce::StringArray& names)
    {
        juce::Array<int> selection;
        for (const auto& name : names)
        {
            // Keys 0 to 127, root 60, velocities 5 to 99. The unusual velocity range shows whether
            // a layout set the velocities or left them alone.
            auto r = region (0, 127, 60, 5, 99);
            r.filePath = folder.getBase().getChildFile (name + ".wav").getFullPathName();
            // The size before adding is the index the new region will get, so this has to come
            // before the add.
            selection.add (sample_map_test::mutableRegions (*page).size());
            sample_map_test::mutableRegions (*page).add (r);
        }
        // The regions were added without the page's knowledge, so the stack filter is told before
        // the selection refers to the new indexes.
        page->getStackFilter().noteRegionsReplaced();
        page->setSelection (selection, false);
    }

    // Gives null unless exactly one dialog is open, its window name is the title and its content
    // has the requested type, so a null check on the result covers all three. The content belongs
    // to the dialog, and the pointer must not be used once that has closed.
    template <typename Content>
    Content* openContent (const juce::String& title)
    {
        const auto open = corvane::ui::dialog_style::getOpenDialogs();
        if (open.size() != 1)
            return nullptr;
        auto* dialog = dynamic_cast<juce::DialogWindow*> (open.front());
        if (dialog == nullptr || dialog->getName() != title)
            return nullptr;
        return dynamic_cast<Content*> (dialog->getContentComponent());
    }

    // The message of the one open message prompt titled `title`, or "" when there is none.
    juce::String openMessage (const juce::String& title)
    {
        // The first try accepts a lone dialog with an empty window name; failing that, the open
        // dialogs are searched for message content. The title is then compared with the label
        // inside the prompt, not with the window's name.
        const auto* prompt = openContent<corvane::ui::CenteredMessagePromptContent> ({});
        if (prompt == nullptr)
            for (auto* window : corvane::ui::dialog_style::getOpenDialogs())
                if (auto* dialog = dynamic_cast<juce::DialogWindow*> (window))
                    prompt = dynamic_cast<corvane::ui::CenteredMessagePromptContent*> (dialog->getContentComponent());
        if (prompt == nullptr || prompt->getTitleLabel().getText() != title)
            return {};
        return prompt->getMessageLabel().getText();
    }

    // Waits up to 3000 ms for the list to empty, so that a later check for open dialogs does not
    // see an old one. A failed ASSERT leaves just this helper, not the test that called it.
    void closeDialogs()
    {
        corvane::ui::dialog_style::closeTrackedDialogs();
        ASSERT_TRUE (message_loop_test::pumpUntil ([]
                                                   { return corvane::ui::dialog_style::getOpenDialogs().empty(); },
                                                   3000));
    }

    // Declared before page, so it exists when SetUp makes the page and is destroyed after it.
    SettingsTestFolder folder;
    std::unique_ptr<SampleMapView> page;
};

juce::String comboText (juce::ComboBox& combo)
{
    return combo.getText();
}

juce::StringArray comboItems (juce::ComboBox& combo)
{
    juce::StringArray items;
    for (int i = 0; i < combo.getNumItems(); ++i)
        items.add (combo.getItemText (i));
    return items;
}
} // namespace

TEST_F (SampleMapViewAutomap, ThePromptOpensWithTheExampleAndApplyLaysTheSelectionOut)
{
    placeNamed ({ "Piano_C4_v40", "Piano_C4_v80", "Piano_C4_v127", "Piano_D4_v127" });

    // From the Samples menu's action, as the menu bar and the canvas menu run it.
    const auto actions = page->getMenuCommands().samplesMenuActions();
    // Stops the test here if the menu offers no action, instead of calling an empty callback.
    ASSERT_TRUE (actions.onAutomapByFileName);
    actions.onAutomapByFileName();

    auto* prompt = openContent<SampleMapAutomapPromptComponent> ("Automap by File Name");
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getWidth(), 420);
    EXPECT_EQ (prompt->getHeight(), 344);
    // The primary region is the last one selected.
    EXPECT_EQ (prompt->getExampleField().getText(), "Piano_D4_v127");
    EXPECT_TRUE (prompt->getExampleField().isReadOnly());
    EXPECT_EQ (prompt->getSeparatorField (0).getText(), "_");
    EXPECT_EQ (prompt->getSeparatorField (1).getText(), "");
    // "Piano_D4_v127" split at "_" gives three tokens, numbered from 1 in the lists. The velocity
    // list has "None" in front, so its positions are one further on than the token numbers
    // suggest.
    EXPECT_EQ (comboItems (prompt->getNoteCombo()), (juce::StringArray { "1: Piano", "2: D4", "3: v127" }));
    EXPECT_EQ (comboText (prompt->getNoteCombo()), "2: D4");
    EXPECT_EQ (comboItems (prompt->getVelocityCombo()), (juce::StringArray { "None", "1: Piano", "2: D4", "3: v127" }));
    EXPECT_EQ (comboText (prompt->getVelocityCombo()), "3: v127");
    EXPECT_FALSE (prompt->getRememberToggle().getToggleState());

    // The layout is done when the callback returns and can be checked at once, while the dialog
    // goes away later through the message loop. That is why the wait comes after the layout check.
    prompt->getApplyButton().onClick();
    // On key 60 the names give velocities 40, 80 and 127, and the borders lie midway: (40 + 80) /
    // 2 = 60, and (80 + 127) / 2 = 103.5, cut to 103. The outer zones reach 0 and 127. D4 is alone
    // on key 62 and gets the full range.
    EXPECT_EQ (describe (page->getRegions()),
               (juce::StringArray { "60-60@60 v0-60", "60-60@60 v61-103", "60-60@60 v104-127", "62-62@62 v0-127" }));
    EXPECT_EQ (page->getUndoStack().size(), 1);
    ASSERT_TRUE (message_loop_test::pumpUntil ([]
                                               { return corvane::ui::dialog_style::getOpenDialogs().empty(); },
                                               3000));

    // "Apply" wrote the section, the toggle off.
    const auto section = corvane::app_settings_store::loadSection ("SampleMapAutomapPromptSettings");
    ASSERT_NE (section, nullptr);
    EXPECT_EQ (section->getStringAttribute ("rememberSettings"), "0");
    EXPECT_EQ (section->getStringAttribute ("separators"), "_");
    // Stored token numbers count from 0: "2: D4" is kept as 1 and "3: v127" as 2.
    EXPECT_EQ (section->getIntAttribute ("noteStructureIndex"), 1);
    EXPECT_EQ (section->getIntAttribute ("velocityStructureIndex"), 2);

    // One undo step puts the map back.
    ASSERT_TRUE (page->undo());
    EXPECT_EQ (describe (page->getRegions()), juce::StringArray ({ "0-127@60 v5-99", "0-127@60 v5-99", "0-127@60 v5-99",
                                                                   "0-127@60 v5-99" }));
}

TEST_F (SampleMapViewAutomap, SeparatorEditsRefillTheListsAndRememberedChoicesComeBack)
{
    placeNamed ({ "Bass_C-1_64" });
    page->getMappingCommands().promptAutomapSelectedRegionsByNoteName();
    auto* prompt = openContent<SampleMapAutomapPromptComponent> ("Automap by File Name");
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getCurrentSeparators(), "_");
    EXPECT_EQ (comboText (prompt->getNoteCombo()), "2: C-1");
    EXPECT_EQ (comboText (prompt->getVelocityCombo()), "3: 64");

    // A second separator '-' splits "C-1": no token holds the note any more, so the
    // earlier choice stays (token 2 is now "C"), the velocity moves with its token
    // number kept.
    // A text editor tells of a change through the message loop.
    prompt->getSeparatorField (1).setText ("-", true);
    // The lists are refilled later than the edit, so the fourth item is the sign that the new
    // separator has taken effect.
    ASSERT_TRUE (message_loop_test::pumpUntil ([prompt]
                                               { return prompt->getNoteCombo().getNumItems() == 4; },
                                               3000));
    EXPECT_EQ (prompt->getCurrentSeparators(), "_-");
    EXPECT_EQ (comboItems (prompt->getNoteCombo()), (juce::StringArray { "1: Bass", "2: C", "3: 1", "4: 64" }));
    EXPECT_EQ (comboText (prompt->getNoteCombo()), "2: C");
    EXPECT_EQ (comboText (prompt->getVelocityCombo()), "3: 1");
    // A field takes one character at most.
    prompt->getSeparatorField (2).insertTextAtCaret ("abc");
    EXPECT_EQ (prompt->getSeparatorField (2).getText(), "a");
    // Both extra separators are removed, so the name splits at "_" alone again and the wait below
    // looks for three tokens.
    prompt->getSeparatorField (2).setText ({}, true);
    prompt->getSeparatorField (1).setText ({}, true);
    ASSERT_TRUE (message_loop_test::pumpUntil ([prompt]
                                               { return prompt->getNoteCombo().getNumItems() == 3; },
                                               3000));

    // Item ids start at 1 because JUCE uses 0 for no selection.
    prompt->getVelocityCombo().setSelectedId (1); // "None"
    prompt->getRememberToggle().setToggleState (true, juce::dontSendNotification);
    // With middle C as C4 = 60, C-1 lies five octaves lower: 60 - 5 * 12 = 0, so both the key and
    // the root become 0.
    prompt->apply();
    // Without a velocity token the whole name still gives 64; one region: 0..127.
    EXPECT_EQ (describe (page->getRegions()), juce::StringArray ("0-0@0 v0-127"));
    ASSERT_TRUE (message_loop_test::pumpUntil ([]
                                               { return corvane::ui::dialog_style::getOpenDialogs().empty(); },
                                               3000));

    // Remembered: the next prompt opens with "None" although the example has a velocity.
    page->getMappingCommands().promptAutomapSelectedRegionsByNoteName();
    // Fetched again because the earlier pointer belonged to the dialog that has closed.
    prompt = openContent<SampleMapAutomapPromptComponent> ("Automap by File Name");
    ASSERT_NE (prompt, nullptr);
    EXPECT_TRUE (prompt->getRememberToggle().getToggleState());
    EXPECT_EQ (comboText (prompt->getVelocityCombo()), "None");
    EXPECT_EQ (comboText (prompt->getNoteCombo()), "2: C-1");

    // "Cancel" saves nothing and lays nothing out.
    const auto steps = page->getUndoStack().size();
    prompt->getCancelButton().onClick();
    ASSERT_TRUE (message_loop_test::pumpUntil ([]
                                               { return corvane::ui::dialog_style::getOpenDialogs().empty(); },
                                               3000));
    EXPECT_EQ (page->getUndoStack().size(), steps);
    // Still the value from the earlier "Apply".
    EXPECT_EQ (corvane::app_settings_store::loadSection ("SampleMapAutomapPromptSettings")->getStringAttribute ("rememberSettings"),
               "1");
}

TEST_F (SampleMapViewAutomap, AnEmptyExampleAndAnEmptySelection)
{
    // Nothing selected: no prompt.
    page->getMappingCommands().promptAutomapSelectedRegionsByNoteName();
    EXPECT_TRUE (corvane::ui::dialog_style::getOpenDialogs().empty());
    // The second and third entries are the note and velocity tokens, counted from 0 as in the
    // stored section. With nothing selected both commands return false and stay silent, unlike a
    // selection that cannot be mapped.
    EXPECT_FALSE (page->getMappingCommands().automapSelectedRegionsByNoteName ({ "_", 1, 2, false }));
    EXPECT_FALSE (page->getMappingCommands().automapSelectedRegionsByMetadata());
    EXPECT_TRUE (corvane::ui::dialog_style::getOpenDialogs().empty());

    // A region without a file: the example is empty.
    sample_map_test::mutableRegions (*page).add (region (0, 127, 60));
    page->getStackFilter().noteRegionsReplaced();
    page->setSelection ({ 0 }, false);
    page->getMappingCommands().promptAutomapSelectedRegionsByNoteName();
    auto* prompt = openContent<SampleMapAutomapPromptComponent> ("Automap by File Name");
    ASSERT_NE (prompt, nullptr);
    // The field shows a sample name in place of the empty example. That text is for display: it
    // would split into three tokens, yet the note list stays empty and the velocity list offers
    // just "None".
    EXPECT_EQ (prompt->getExampleField().getText(), "Sample_C#1_127");
    EXPECT_EQ (prompt->getNoteCombo().getNumItems(), 0);
    EXPECT_EQ (comboItems (prompt->getVelocityCombo()), juce::StringArray ("None"));
    // With no example to detect a separator from, the three fields start as underscore, hyphen and
    // space.
    EXPECT_EQ (prompt->getCurrentSeparators(), "_- ");
    closeDialogs();
}

TEST_F (SampleMapViewAutomap, NamesWithoutANoteShowTheMessageAndASameLayoutStillMakesAStep)
{
    placeNamed ({ "Kick_36_127", "Snare_rr2" });
    // Token 1 is "36" in one name and "rr2" in the other. The command fails with a message and
    // leaves no undo step behind.
    EXPECT_FALSE (page->getMappingCommands().automapSelectedRegionsByNoteName ({ "_", 1, 2, false }));
    EXPECT_EQ (openMessage ("Automap by File Name"),
               "Couldn't map the selected note and velocity structures from the filenames with those separators.");
    EXPECT_TRUE (page->getUndoStack().isEmpty());
    closeDialogs();

    // Applying a layout the regions already have: no message, one more undo step.
    sample_map_test::mutableRegions (*page).clear();
    // placeNamed appends, so without the clear above the two drum regions would still be in the
    // map and show up in describe.
    placeNamed ({ "Harp_E4" });
    ASSERT_TRUE (page->getMappingCommands().automapSelectedRegionsByNoteName ({ "_", 1, -1, false }));
    // E4 is four semitones above C4: 60 + 4 = 64. The -1 means no velocity token, and as the name
    // holds no velocity number either, the region keeps its 5 to 99.
    EXPECT_EQ (describe (page->getRegions()), juce::StringArray ("64-64@64 v5-99"));
    EXPECT_EQ (page->getUndoStack().size(), 1);
    // The result tells whether the layout changed, not whether a step was recorded: it is false
    // here although the stack grows to 2.
    EXPECT_FALSE (page->getMappingCommands().automapSelectedRegionsByNoteName ({ "_", 1, -1, false }));
    EXPECT_EQ (page->getUndoStack().size(), 2);
    EXPECT_TRUE (corvane::ui::dialog_style::getOpenDialogs().empty());
    ASSERT_TRUE (page->undo());
    // Undo removed the second step, which had changed nothing, so the region is still on key 64
    // and not back at 0 to 127.
    EXPECT_EQ (describe (page->getRegions()), juce::StringArray ("64-64@64 v5-99"));
}

TEST_F (SampleMapViewAutomap, MiddleCFollowsTheDisplaySetting)
{
    placeNamed ({ "Piano_C3" });
    auto settings = page->getUiSettings();
    // Decides which key "C3" means: 60 under this standard, but 48 under the default, where C4 is
    // 60.
    settings.middleCStandard = MiddleCStandard::c3;
    // The temporary section lives until the end of this statement, so the raw pointer is valid for
    // just this call.
    page->applyUiSettingsSection (sample_map_ui_settings::makeSection (settings).get());
    ASSERT_TRUE (page->getMappingCommands().automapSelectedRegionsByNoteName ({ "_", 1, -1, false }));
    EXPECT_EQ (describe (page->getRegions()), juce::StringArray ("60-60@60 v5-99"));
}

TEST_F (SampleMapViewAutomap, MetadataFromRealSampleFiles)
{
    namespace sf = sample_file_test;
    // "smpl" holds the root; "inst" the keys and velocities (its own base note is not read).
    const auto inst = [] (int low, int high, int lowVelocity, int highVelocity)
    {
        sf::Bytes body;
        // The bytes must stay in this order: base note, two zeros for tuning and gain, the key
        // range, then the velocity range. The base note 60 differs from the root 52 that Range.wav
        // has in "smpl", so reading the wrong one would show.
        for (const int v : { 60, 0, 0, low, high, lowVelocity, highVelocity })
            body.u8 ((uint8_t) v);
        return sf::riffChunk ("inst", body);
    };
    const auto file = [&] (const juce::String& name, const std::vector<sf::Bytes>& chunks)
    {
        return sf::writeBytes (folder.getBase().getChildFile (name), sf::simpleWav (1, 44100, 1000, chunks));
    };

    // The order matters, since later lines refer to positions: 3 is Range.wav with both chunks, 4
    // is Plain.wav with neither, and 5 is Broken.wav, which is just four bytes long.
    const juce::File files[] = {
        file ("Root36.wav", { sf::riffChunk ("smpl", sf::smplBody (36, 100, 200)) }),
        file ("Root48.wav", { sf::riffChunk ("smpl", sf::smplBody (48, 100, 200)) }),
        file ("Root60.wav", { sf::riffChunk ("smpl", sf::smplBody (60, 100, 200)) }),
        file ("Range.wav", { inst (40, 47, 100, 20), sf::riffChunk ("smpl", sf::smplBody (52, 100, 200)) }),
        file ("Plain.wav", {}),
        sf::writeBytes (folder.getBase().getChildFile ("Broken.wav"), sf::Bytes().le32 (0x46464952)),
    };

    juce::Array<int> selection;
    for (const auto& f : files)
    {
        // Keys 10 to 20, root 15 and velocities 30 to 40 match nothing in the files, so a value
        // that was left alone is easy to recognise.
        auto r = region (10, 20, 15, 30, 40);
        r.filePath = f.getFullPathName();
        selection.add (sample_map_test::mutableRegions (*page).size());
        sample_map_test::mutableRegions (*page).add (r);
    }
    page->getStackFilter().noteRegionsReplaced();
    page->setSelection (selection, false);

    const auto actions = page->getMenuCommands().samplesMenuActions();
    ASSERT_TRUE (actions.onAutomapByMetadata);
    actions.onAutomapByMetadata();
    // The root stays as the file states it outside its keys, as the import keeps it.
    const auto imported = sample_map_file_operations::readImportedSampleInfo (files[3], false, sample_map_file_operations::readFileMetadata);
    ASSERT_TRUE (imported.has_value());
    EXPECT_EQ (imported->rootNote, 52);
    // The three files with just a root share the keyboard, split midway: (36 + 48) / 2 = 42 and
    // (48 + 60) / 2 = 54, with the ends stretched to 0 and 127. Range.wav keeps its own keys 40 to
    // 47 even though they overlap those zones, and its velocities, written as 100 and 20, come out
    // in ascending order. The last two regions are unchanged.
    EXPECT_EQ (describe (page->getRegions()), (juce::StringArray { "0-42@36 v30-40", "43-54@48 v30-40", "55-127@60 v30-40",
                                                                   "40-47@52 v20-100", "10-20@15 v30-40", "10-20@15 v30-40" }));
    EXPECT_EQ (page->getUndoStack().size(), 1);
    // Files without usable values are passed over silently as long as others in the selection can
    // be mapped.
    EXPECT_TRUE (corvane::ui::dialog_style::getOpenDialogs().empty());

    // Again: nothing changes, no step.
    EXPECT_FALSE (page->getMappingCommands().automapSelectedRegionsByMetadata());
    // This differs from the automap by file name, which records a step even when the layout stays
    // the same.
    EXPECT_EQ (page->getUndoStack().size(), 1);

    // Only files without mapping values: the message, nothing else.
    page->setSelection ({ 4, 5 }, false);
    // Positions 4 and 5 are Plain.wav and Broken.wav. With no usable file left in the selection,
    // the command now reports it, where the mixed selection showed no message.
    EXPECT_FALSE (page->getMappingCommands().automapSelectedRegionsByMetadata());
    EXPECT_EQ (openMessage ("Automap by Metadata"), "No usable key or velocity metadata was found in the selected files.");
    EXPECT_EQ (page->getUndoStack().size(), 1);
    closeDialogs();
}
