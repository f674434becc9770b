/*
 * Drives the sample file prompts and the questions around importing and saving, and checks what
 * each one asks for and reports back. A recording slot holds each chooser request until the test
 * answers it, and the in-memory folders supply start locations and collect what gets remembered. A
 * file prompt test therefore calls the prompt, inspects the request, answers the slot, then
 * inspects the log, the remembered folders or the recorded saves. Message boxes are JUCE windows,
 * so those tests press a button or key and pump messages until the effect arrives. Fixture state
 * outlives a single loop pass, so the table-driven loops clear what they compare.
 */
#include "DialogTestSupport.h"
#include "model/SampleMapRegionList.h"
#include "SampleFilePromptTestSupport.h"

#include "model/SampleMapImportedSampleInfo.h"
#include "ui/CenteredMessagePrompt.h"
#include "ui/SampleMapFileCommandActions.h"
#include "ui/SampleMapImportActions.h"
#include "ui/SampleMapImportExportUI.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace sample_map_import_export_ui;
using namespace sample_prompt_test;
using dialog_test::pumpUntil;

// The callbacks handed out here capture the fixture itself, so a chooser must not be answered
// after the fixture is gone. They append to the log in the order they run.
class SampleFilePromptTest : public dialog_test::DialogTest
{
public:
    RecordingChooserSlot slot;
    MemoryFolders folders;
    std::vector<std::string> log;

    // Logs only the number of files, so a cancelled load shows up as "files:0" while a callback
    // that never ran leaves no entry at all. The name is kept as a pointer, so pass a string
    // literal or something that lives as long as the callback.
    FilesCallback logFiles (const char* name)
    {
        return [this, name] (const juce::Array<juce::File>& files)
        {
            log.push_back (std::string (name) + ":" + juce::String (files.size()).toStdString());
        };
    }

    // Logs the full path. An empty juce::File has an empty path, so a cancelled single load
    // appears as "file:" with nothing after the colon.
    FileCallback logFile (const char* name)
    {
        return [this, name] (const juce::File& file)
        { log.push_back (std::string (name) + ":" + file.getFullPathName().toStdString()); };
    }
};

// Checks the request alone: no chooser is answered here, which is why every prompt can be given an
// empty callback.
TEST_F (SampleFilePromptTest, EachChooserOpensWithItsTitleFolderPatternsAndMode)
{
    struct Case
    {
        const char* name;
        // The fixture comes in as a parameter, so the table's lambdas need no captures.
        std::function<void (SampleFilePromptTest&)> prompt;
        // Filled in the order title, start location, patterns, flags.
        FileChooserRequest expected;
    };

    const auto samples = [] (SampleFilePromptTest& t)
    { promptLoadSamples (t.slot, t.folders.store(), {}); };

    // The two Load Samples rows reach the chooser by different functions and must produce the same
    // request. The start folder depends on the purpose: imports begin in /Remembered/Import,
    // native maps in /Remembered/Maps and exports in /Out. The flags are written as numbers: 21
    // where several files may be picked, 5 for one file, 9 for a folder and 134 for saving one
    // file.
    const Case cases[] = {
        { "Load Samples", samples, { "Load Samples", juce::File ("/Remembered/Import"), "*.wav;*.aif;*.aiff;*.flac", 21 } },
        { "Load Samples command",
          [] (SampleFilePromptTest& t)
          { sample_map_file_command_actions::promptLoadSamples (t.slot, t.folders.store(), {}); },
          { "Load Samples", juce::File ("/Remembered/Import"), "*.wav;*.aif;*.aiff;*.flac", 21 } },
        { "Import SFZ", [] (SampleFilePromptTest& t)
          { promptLoadSingleFile (t.slot, t.folders.store(), "Import SFZ", "*.sfz", {}); },
          { "Import SFZ", juce::File ("/Remembered/Import"), "*.sfz", 5 } },
        { "Import SF2", [] (SampleFilePromptTest& t)
          { promptLoadSingleFile (t.slot, t.folders.store(), "Import SF2", "*.sf2", {}); },
          { "Import SF2", juce::File ("/Remembered/Import"), "*.sf2", 5 } },
        { "Import MSAMP, remembered folder",
          [] (SampleFilePromptTest& t)
          { promptLoadMultipleFiles (t.slot, t.folders.store(), "Import MSAMP", {}, "*.msamp", ChooserPurpose::perrowNativeSampleMaps, {}); },
          { "Import MSAMP", juce::File ("/Remembered/Maps"), "*.msamp", 21 } },
        { "Import MSAMP, given folder",
          [] (SampleFilePromptTest& t)
          {
              // A folder passed by the caller wins over the remembered one. The row above passes
              // an empty file instead and falls back to /Remembered/Maps.
              promptLoadMultipleFiles (t.slot, t.folders.store(), "Import MSAMP", juce::File ("/Given"), "*.msamp",
                                       ChooserPurpose::perrowNativeSampleMaps, {});
          },
          { "Import MSAMP", juce::File ("/Given"), "*.msamp", 21 } },
        { "save to folder, remembered folder", [] (SampleFilePromptTest& t)
          { promptSaveSamplesDirectory (t.slot, t.folders.store(), {}, {}); },
          { "Save selected samples to folder...", juce::File ("/Out"), "", 9 } },
        { "save to folder, given folder",
          [] (SampleFilePromptTest& t)
          { promptSaveSamplesDirectory (t.slot, t.folders.store(), juce::File ("/Given"), {}); },
          { "Save selected samples to folder...", juce::File ("/Given"), "", 9 } },
        { "save one sample",
          [] (SampleFilePromptTest& t)
          { promptSaveSingleSample (t.slot, t.folders.store(), juce::File ("/Out/kick.wav"), {}); },
          { "Save sample as...", juce::File ("/Out/kick.wav"), "*.wav;*.aif;*.aiff;*.flac", 134 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Without this the count checked below would include the requests of earlier rows.
        slot.requests.clear();
        c.prompt (*this);
        // This has to be an ASSERT, because last() is only meaningful once a request exists. A
        // failure ends the whole test, so later rows are not run.
        ASSERT_EQ (slot.requests.size(), 1u);
        EXPECT_EQ (slot.last().title, c.expected.title);
        EXPECT_EQ (slot.last().initialLocation, c.expected.initialLocation);
        EXPECT_EQ (slot.last().patterns, c.expected.patterns);
        EXPECT_EQ (slot.last().flags, c.expected.flags);
    }

    // Opening a chooser must not change the remembered folders; that happens only once something
    // is chosen.
    EXPECT_TRUE (folders.remembered.empty());
}

// Loads and saves treat a cancel differently. A load still calls back, with no files or an empty
// file, while a save does not call back at all. Neither remembers a folder after a cancel.
TEST_F (SampleFilePromptTest, ChoosingRemembersTheFolderAndCancellingReportsOnlyForLoads)
{
    // The files come from two folders on purpose: only the first one, /Kit/a.wav, is expected to
    // be remembered.
    const juce::Array<juce::File> three { juce::File ("/Kit/a.wav"), juce::File ("/Other/b.wav"), juce::File ("/Kit/c.wav") };

    struct Case
    {
        const char* name;
        std::function<void (SampleFilePromptTest&)> prompt;
        juce::Array<juce::File> chosen;
        // An empty list means the callback must not run, which is different from the "files:0" of
        // a cancelled load.
        std::vector<std::string> expectedLog;
        // Holds the chosen file itself, not its parent folder, together with the purpose it is
        // remembered under.
        std::vector<std::pair<juce::File, ChooserPurpose>> expectedRemembered;
    };

    const Case cases[] = {
        { "three samples", [] (SampleFilePromptTest& t)
          { promptLoadSamples (t.slot, t.folders.store(), t.logFiles ("files")); },
          three,
          { "files:3" },
          { { juce::File ("/Kit/a.wav"), ChooserPurpose::importFiles } } },
        { "samples cancelled", [] (SampleFilePromptTest& t)
          { promptLoadSamples (t.slot, t.folders.store(), t.logFiles ("files")); },
          {},
          { "files:0" },
          {} },
        { "one instrument", [] (SampleFilePromptTest& t)
          { promptLoadSingleFile (t.slot, t.folders.store(), "Import SFZ", "*.sfz", t.logFile ("file")); },
          { juce::File ("/Sfz/piano.sfz") },
          { "file:/Sfz/piano.sfz" },
          { { juce::File ("/Sfz/piano.sfz"), ChooserPurpose::importFiles } } },
        { "instrument cancelled", [] (SampleFilePromptTest& t)
          { promptLoadSingleFile (t.slot, t.folders.store(), "Import SFZ", "*.sfz", t.logFile ("file")); },
          {},
          { "file:" },
          {} },
        { "maps", [] (SampleFilePromptTest& t)
          { promptLoadMultipleFiles (t.slot, t.folders.store(), "Import MSAMP", {}, "*.msamp", ChooserPurpose::perrowNativeSampleMaps, t.logFiles ("maps")); },
          { juce::File ("/Maps/a.msamp"), juce::File ("/Maps/b.msamp") },
          { "maps:2" },
          { { juce::File ("/Maps/a.msamp"), ChooserPurpose::perrowNativeSampleMaps } } },
        { "maps cancelled", [] (SampleFilePromptTest& t)
          { promptLoadMultipleFiles (t.slot, t.folders.store(), "Import MSAMP", {}, "*.msamp", ChooserPurpose::perrowNativeSampleMaps, t.logFiles ("maps")); },
          {},
          { "maps:0" },
          {} },
        { "folder", [] (SampleFilePromptTest& t)
          { promptSaveSamplesDirectory (t.slot, t.folders.store(), {}, t.logFile ("folder")); },
          { juce::File ("/Renders") },
          { "folder:/Renders" },
          { { juce::File ("/Renders"), ChooserPurpose::exportFiles } } },
        { "folder cancelled", [] (SampleFilePromptTest& t)
          { promptSaveSamplesDirectory (t.slot, t.folders.store(), {}, t.logFile ("folder")); },
          {},
          {},
          {} },
        { "sample file", [] (SampleFilePromptTest& t)
          { promptSaveSingleSample (t.slot, t.folders.store(), {}, t.logFile ("save")); },
          { juce::File ("/Renders/k.wav") },
          { "save:/Renders/k.wav" },
          { { juce::File ("/Renders/k.wav"), ChooserPurpose::exportFiles } } },
        { "sample file cancelled", [] (SampleFilePromptTest& t)
          { promptSaveSingleSample (t.slot, t.folders.store(), {}, t.logFile ("save")); },
          {},
          {},
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        log.clear();
        folders.remembered.clear();

        c.prompt (*this);
        EXPECT_TRUE (log.empty()); // nothing before the chooser closes
        // An empty array plays the part of the user cancelling.
        slot.answer (c.chosen);

        EXPECT_EQ (log, c.expectedLog);
        EXPECT_EQ (folders.remembered, c.expectedRemembered);
        // Both a choice and a cancel must leave the slot closed, ready for the next row's prompt.
        EXPECT_FALSE (slot.isOpen());
    }
}

//==============================================================================
struct SaveCall
{
    // Stored by value, so a recorded save can still be checked after the region list has changed.
    juce::String regionName;
    juce::File target;
};

// Adds a region list and a fake writer to the chooser fixture. The fake touches no disk; it
// records each call and returns whatever saveSucceeds and saveError currently say.
class SaveSelectedSamplesTest : public SampleFilePromptTest
{
protected:
    SampleMapRegionList regions;
    std::vector<SaveCall> saves;
    // Read when the save runs, not when the prompt opens, so a test can change the outcome at any
    // time before it answers the chooser.
    bool saveSucceeds = true;
    juce::String saveError;

    // Only the path and the name are set; the remaining fields keep their defaults.
    SampleMapRegion region (const juce::String& path, const juce::String& name)
    {
        SampleMapRegion r;
        r.filePath = path;
        r.name = name;
        return r;
    }

    // Passes the fixture's own region list and captures the fixture in the save function. The
    // chooser is still open when this returns, so saves fills up only after slot.answer.
    void prompt (int primary, const juce::Array<int>& selected)
    {
        sample_map_file_command_actions::promptSaveSelectedSamplesAs (
            slot, folders.store(), primary, selected, regions, logFile ("onFolder"),
            [this] (const SampleMapRegion& r, const juce::File& target, juce::String& error)
            {
                // Recorded before the result is returned, so a failing save is listed too.
                saves.push_back ({ r.name, target });
                error = saveError;
                return saveSucceeds;
            });
    }

    // Gives null when no such prompt is open, which the tests use as their sign that it has
    // closed. Look it up afresh each time rather than keeping the pointer, since dismissing the
    // prompt takes it away.
    corvane::ui::CenteredMessagePromptContent* openPrompt()
    {
        return dialog_test::contentOf<corvane::ui::CenteredMessagePromptContent> (dialog_test::onlyOpenDialog());
    }
};

TEST_F (SaveSelectedSamplesTest, OneRegionOpensOnItsFileNameInTheExportFolder)
{
    // A directory that exists on the machine, so the third region has a path that names a folder
    // instead of a file.
    const auto tempFolder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    regions = { region ("/Samples/kick.wav", "kick.wav"), region ("", "unnamed"), region (tempFolder.getFullPathName(), "folder") };

    // Region 0 contributes its file name, kick.wav, joined to the export folder as /Out/kick.wav.
    // Region 1 has no path and region 2 points at a folder, so neither offers a file name and the
    // chooser starts in /Out itself.
    const std::pair<int, juce::File> cases[] = { { 0, juce::File ("/Out/kick.wav") }, { 1, juce::File ("/Out") }, { 2, juce::File ("/Out") } };

    for (const auto& [primary, initial] : cases)
    {
        SCOPED_TRACE (primary);
        slot.requests.clear();
        prompt (primary, { primary });
        ASSERT_EQ (slot.requests.size(), 1u);
        EXPECT_EQ (slot.last().title, "Save sample as...");
        EXPECT_EQ (slot.last().initialLocation, initial);
        // Cancels, which closes the chooser before the next pass and must leave saves empty.
        slot.answer ({});
    }

    EXPECT_TRUE (saves.empty());
}

TEST_F (SaveSelectedSamplesTest, ChosenFileSavesThePrimaryRegionAndAFailureIsShown)
{
    regions = { region ("/Samples/kick.wav", "kick.wav"), region ("/Samples/snare.wav", "snare.wav") };

    // Uses index 1 so that a prompt which always took the first region would be caught.
    prompt (1, { 1 });
    // The chosen name differs from the region's own, which shows that the target comes from the
    // chooser.
    slot.answer ({ juce::File ("/Renders/snare take.wav") });
    ASSERT_EQ (saves.size(), 1u);
    EXPECT_EQ (saves[0].regionName, "snare.wav");
    EXPECT_EQ (saves[0].target, juce::File ("/Renders/snare take.wav"));
    EXPECT_EQ (folders.remembered.size(), 1u);
    // An error prompt would open through a posted message, so the queue is emptied first;
    // otherwise the null check below could pass merely because it ran too early.
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_EQ (openPrompt(), nullptr);

    // The second half repeats the save with a failing writer, and the writer's error text must
    // reach the prompt unchanged.
    saveSucceeds = false;
    saveError = "Couldn't open the destination file for writing.";
    prompt (0, { 0 });
    slot.answer ({ juce::File ("/Renders/kick.wav") });
    ASSERT_TRUE (pumpUntil ([this]
                            { return openPrompt() != nullptr; }));
    EXPECT_EQ (openPrompt()->getTitleLabel().getText(), "Save Samples As");
    EXPECT_EQ (openPrompt()->getMessageLabel().getText(), "Couldn't open the destination file for writing.");
    EXPECT_EQ (openPrompt()->getButton().getButtonText(), "OK");
    // The prompt has to be gone before the next part, because openPrompt looks for the only open
    // dialog.
    openPrompt()->dismiss();
    ASSERT_TRUE (pumpUntil ([this]
                            { return openPrompt() == nullptr; }));

    // The region array shrank while the chooser was open: nothing is saved.
    saves.clear();
    prompt (1, { 1 });
    // Two regions become one, so the primary index 1 is past the end by the time the chooser is
    // answered. The index must therefore be checked again on the answer, not just when the prompt
    // opens.
    regions.remove (1);
    slot.answer ({ juce::File ("/Renders/x.wav") });
    // The fake still fails at this point but would have recorded the call, so an empty list proves
    // it was never reached.
    EXPECT_TRUE (saves.empty());
}

TEST_F (SaveSelectedSamplesTest, SeveralRegionsAskForAFolderAndNoneOrAnInvalidPrimaryAskNothing)
{
    regions = { region ("/A/kick.wav", "kick.wav"), region ("/B/kick.wav", "kick.wav") };

    // Three ways to ask nothing: an empty selection, a primary beyond the two regions, and a
    // negative primary. In the last one the selection { 0 } is valid, so a good selection does not
    // make up for a bad primary.
    prompt (0, {});
    prompt (5, { 5 });
    prompt (-1, { 0 });
    EXPECT_TRUE (slot.requests.empty());

    // Two selected regions switch the prompt from a single file to a folder.
    prompt (1, { 0, 1 });
    ASSERT_EQ (slot.requests.size(), 1u);
    EXPECT_EQ (slot.last().title, "Save selected samples to folder...");
    EXPECT_EQ (slot.last().initialLocation, juce::File ("/Out"));
    EXPECT_EQ (slot.last().patterns, "");
    EXPECT_EQ (slot.last().flags, chooseFolderFlags);
    slot.answer ({ juce::File ("/Renders") });
    // The chosen folder is only handed to the callback. Writing the files is a separate call,
    // saveSelectedSamplesToFolder, so no save may be recorded here.
    EXPECT_EQ (log, std::vector<std::string> { "onFolder:/Renders" });
    EXPECT_TRUE (saves.empty());
}

TEST_F (SaveSelectedSamplesTest, TheFolderFlowWritesUniqueNamesAndShowsTheFirstFailure)
{
    // A folder on disk is needed because the call behaves differently when its target does not
    // exist.
    const auto folder = test_scratch::freshFolder ("save-selected-samples");

    regions = { region ("/A/kick.wav", "kick.wav"), region ("/B/kick.wav", "kick B"), region ("/C/hat.wav", "hat.wav") };
    // Fails for hat.wav alone, the last of the three, and creates no files, so the folder stays
    // empty throughout.
    const auto save = [this] (const SampleMapRegion& r, const juce::File& target, juce::String& error)
    {
        saves.push_back ({ r.name, target });
        error = r.name == "hat.wav" ? "Failed while writing the sample file." : "";
        return r.name != "hat.wav";
    };
    int asked = 0;
    // Counts the questions and never answers them; a call that did ask would stop there without
    // saving.
    const auto ask = [&asked] (const juce::String&, std::function<void (ReplaceExistingSamplesChoice)>)
    { ++asked; };
    std::vector<sample_map_file_command_actions::FolderSaveResult> results;
    const auto done = [&results] (const sample_map_file_command_actions::FolderSaveResult& r)
    { results.push_back (r); };

    // A missing folder writes nothing.
    sample_map_file_command_actions::saveSelectedSamplesToFolder (folder.getChildFile ("gone"), { 0, 1 }, regions, save, ask, done);
    EXPECT_TRUE (saves.empty());
    // The done callback is skipped as well, so a caller cannot count on it running for a missing
    // folder.
    EXPECT_TRUE (results.empty());

    // Nothing in the folder yet: no question.
    sample_map_file_command_actions::saveSelectedSamplesToFolder (folder, { 0, 1, 2 }, regions, save, ask, done);
    EXPECT_EQ (asked, 0);
    ASSERT_EQ (saves.size(), 3u);
    EXPECT_EQ (saves[0].target, folder.getChildFile ("kick.wav"));
    // Both regions are called kick.wav on disk. Since the fake writes nothing, the second name can
    // only become "kick 2.wav" by comparing names within the batch, not by finding a file in the
    // folder.
    EXPECT_EQ (saves[1].target, folder.getChildFile ("kick 2.wav"));
    EXPECT_EQ (saves[2].target, folder.getChildFile ("hat.wav"));
    ASSERT_EQ (results.size(), 1u);
    // The failure is reported twice: here in the result, and below in a prompt.
    EXPECT_EQ (results[0].error, "Failed while writing the sample file.");

    ASSERT_TRUE (pumpUntil ([this]
                            { return openPrompt() != nullptr; }));
    EXPECT_EQ (openPrompt()->getTitleLabel().getText(), "Save Samples As");
    EXPECT_EQ (openPrompt()->getMessageLabel().getText(), "Failed while writing the sample file.");
    openPrompt()->dismiss();
    ASSERT_TRUE (pumpUntil ([this]
                            { return openPrompt() == nullptr; }));
}

// The question before writing over files already in the folder: its buttons, keys and
// close each give their answer.
TEST_F (SaveSelectedSamplesTest, TheReplaceQuestionGivesEachAnswer)
{
    using Choice = ReplaceExistingSamplesChoice;

    // The options can be inspected without opening a window. The order of the buttons matters, as
    // it is checked by index.
    const auto options = replaceExistingSamplesOptions ("m", nullptr);
    EXPECT_EQ (options.title, "Save Samples As");
    EXPECT_EQ (options.icon, juce::MessageBoxIconType::WarningIcon);
    ASSERT_EQ (options.buttons.size(), 3u);
    EXPECT_EQ (options.buttons[0].text, "Replace");
    EXPECT_EQ (options.buttons[1].text, "Keep Both");
    EXPECT_EQ (options.buttons[2].text, "Cancel");

    struct Case
    {
        const char* name;
        std::function<void (juce::AlertWindow&)> answer;
        Choice expected;
    };

    // Goes through the Component base, where keyPressed is public; the call is virtual, so
    // AlertWindow's own handling still runs. The check on the result makes sure the key was
    // consumed.
    const auto key = [] (int code)
    { return [code] (juce::AlertWindow& w)
      { EXPECT_TRUE (static_cast<juce::Component&> (w).keyPressed (juce::KeyPress (code))); }; };
    const auto button = [] (const char* text)
    { return [text] (juce::AlertWindow& w)
      { w.triggerButtonClick (text); }; };

    // Return gives cancel, not replace, so pressing it by reflex never overwrites files. Closing
    // the window also counts as an answer, so the callback runs in all six rows.
    const Case cases[] = {
        { "Replace", button ("Replace"), Choice::replace },
        { "Keep Both", button ("Keep Both"), Choice::keepBoth },
        { "Cancel", button ("Cancel"), Choice::cancel },
        { "Escape", key (juce::KeyPress::escapeKey), Choice::cancel },
        { "Return", key (juce::KeyPress::returnKey), Choice::cancel },
        { "close", [] (juce::AlertWindow& w)
          { static_cast<juce::Component&> (w).userTriedToCloseWindow(); },
          Choice::cancel },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<Choice> answers;
        promptReplaceExistingSamples (nullptr, "These files already exist in Out:\nkick.wav\n", [&answers] (Choice a)
                                      { answers.push_back (a); });
        auto* window = dynamic_cast<juce::AlertWindow*> (dialog_test::onlyOpenDialog());
        ASSERT_NE (window, nullptr);
        c.answer (*window);
        // The answer arrives through the message loop, not from within the click or key press.
        ASSERT_TRUE (pumpUntil ([&answers]
                                { return ! answers.empty(); }));
        // Lets any late message run before the comparison, so a second answer for the same window
        // would show up in the list.
        ASSERT_TRUE (dialog_test::drainPostedMessages());
        EXPECT_EQ (answers, std::vector<Choice> { c.expected });
        EXPECT_EQ (dialog_test::onlyOpenDialog(), nullptr);
    }
}

//==============================================================================
class AddOrReplaceTest : public dialog_test::DialogTest
{
protected:
    // Names of the branches that ran, in order. It stays empty when the user backs out.
    std::vector<std::string> answers;

    // Null when no dialog is open, and also when the open dialog is not an AlertWindow.
    juce::AlertWindow* openBox()
    {
        return dynamic_cast<juce::AlertWindow*> (dialog_test::onlyOpenDialog());
    }
};

TEST_F (AddOrReplaceTest, EachButtonKeyAndCloseCallsItsBranch)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::AlertWindow&)> answer;
        std::vector<std::string> expected;
    };

    // Gives access to the members that are public in Component but not in AlertWindow. The table's
    // lambdas capture it by reference, so it must be declared before them and live as long.
    const auto asComponent = [] (juce::AlertWindow& w) -> juce::Component&
    { return w; };

    // Unlike the replace question, backing out calls nothing: Cancel, Escape and closing all leave
    // the list empty. Return picks Add, the choice that keeps the existing layers.
    const Case cases[] = {
        { "Add", [] (juce::AlertWindow& w)
          { w.triggerButtonClick ("Add"); },
          { "add" } },
        { "Replace", [] (juce::AlertWindow& w)
          { w.triggerButtonClick ("Replace"); },
          { "replace" } },
        { "Cancel", [] (juce::AlertWindow& w)
          { w.triggerButtonClick ("Cancel"); },
          {} },
        { "Escape", [&] (juce::AlertWindow& w)
          { asComponent (w).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); },
          {} },
        { "Return", [&] (juce::AlertWindow& w)
          { asComponent (w).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); },
          { "add" } },
        { "close", [&] (juce::AlertWindow& w)
          { asComponent (w).userTriedToCloseWindow(); },
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        answers.clear();
        promptProjectImportMode (
            nullptr, "Open Project", "The sample map already contains layers.",
            [this]
            { answers.push_back ("add"); },
            [this]
            { answers.push_back ("replace"); });

        // The window is deleted once it closes. A SafePointer turns null at that moment, which the
        // wait below relies on; a plain pointer would dangle.
        juce::Component::SafePointer<juce::AlertWindow> box (openBox());
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), "Open Project");
        EXPECT_EQ (box->getNumButtons(), 3);

        c.answer (*box);
        // Waits for the window and not for an answer, because three of the rows never produce one.
        ASSERT_TRUE (pumpUntil ([&]
                                { return box == nullptr; }));
        ASSERT_TRUE (dialog_test::drainPostedMessages());
        EXPECT_EQ (answers, c.expected);
    }
}

TEST_F (AddOrReplaceTest, ButtonsStandInTheOrderAddReplaceCancel)
{
    // Both branches are empty, since only the layout is looked at.
    promptProjectImportMode (nullptr, "Import SF2", "m", {}, {});
    auto* box = openBox();
    ASSERT_NE (box, nullptr);

    juce::StringArray texts;
    // Reads the buttons in child order and skips children that are not text buttons, such as
    // labels.
    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            texts.add (button->getButtonText());

    EXPECT_EQ (texts, juce::StringArray ({ "Add", "Replace", "Cancel" }));
    // Closes the box so that it is not left waiting for an answer after the test.
    box->triggerButtonClick ("Cancel");
}

TEST_F (AddOrReplaceTest, InstrumentSamplesReplaceAnEmptyMapWithoutAskingAndOtherwiseAsk)
{
    EXPECT_EQ (sample_map_state_actions::addOrReplaceImportedLayersQuestion,
               "The sample map already contains layers. Do you want to add the imported layers after the existing "
               "ones, or replace the current sample map?");

    std::vector<bool> choices;
    const auto onChoice = [&choices] (bool replace)
    { choices.push_back (replace); };

    // The false argument means the map has no layers. The choice is then true, for replace, and it
    // is made before the call returns, as no messages are pumped before the check.
    sample_map_state_actions::promptImportProjectSampleInfos (nullptr, "Import SFZ", {}, false, onChoice);
    EXPECT_EQ (choices, std::vector<bool> { true });
    EXPECT_EQ (openBox(), nullptr);

    // The flag passed to the callback is true for replace and false for add.
    const std::pair<const char*, bool> buttons[] = { { "Add", false }, { "Replace", true } };

    for (const auto& [button, replace] : buttons)
    {
        choices.clear();
        sample_map_state_actions::promptImportProjectSampleInfos (nullptr, "Import SFZ", {}, true, onChoice);
        juce::Component::SafePointer<juce::AlertWindow> box (openBox());
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), "Import SFZ");
        box->triggerButtonClick (button);
        ASSERT_TRUE (pumpUntil ([&]
                                { return box == nullptr; }));
        EXPECT_EQ (choices, std::vector<bool> { replace });
    }

    // Cancel must not call back at all: a false would be read as Add and import the layers anyway.
    choices.clear();
    sample_map_state_actions::promptImportProjectSampleInfos (nullptr, "Import SFZ", {}, true, onChoice);
    juce::Component::SafePointer<juce::AlertWindow> box (openBox());
    ASSERT_NE (box, nullptr);
    box->triggerButtonClick ("Cancel");
    ASSERT_TRUE (pumpUntil ([&]
                            { return box == nullptr; }));
    // The window is already gone here, but a callback could still be queued, so the queue is
    // emptied before checking that none came.
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_TRUE (choices.empty());
}
} // namespace
