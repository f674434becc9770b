// The File menu's "Export": the chooser it opens for the options, the base name the
// chosen file gives, the replace prompt with its refusal, the progress to the end,
// the outcome, and the whole road in a real main component, from WAV files dropped on
// the page to an SFZ, a SoundFont 2 that FluidSynth loads and the rendered samples.

#include "app/MainComponentExport.h"
#include "app/SettingsTestFolder.h"
#include "app/CorvaneExportDialog.h"
#include "export/CorvaneSf2WriterTestSupport.h"
#include "export/ExportTestSupport.h"
#include "ui/CorvaneChoiceBox.h"
#include "ui/DialogTestSupport.h"
#include "ui/ProgressTaskBase.h"
#include "export/CorvaneExportReplacement.h"
#include "ui/SampleFilePromptTestSupport.h"

#include <chrono>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

#include <gtest/gtest.h>

namespace
{
namespace es = corvane::export_settings;
using main_component_export::ExportCommand;
using main_component_export::ExportOperationResult;
using Purpose = corvane::file_chooser_state::Purpose;
using Data = CorvaneProjectDocument::Data;
using sample_map_import_export_ui::FileChooserRequest;

using AnsweringSlot = sample_prompt_test::RecordingChooserSlot;

// The command over a recording host and a project "Song" with two sources.
struct Harness final : public main_component_export::ExportHost
{
    juce::File root = test_scratch::freshFolder ("export-command");
    juce::File sources = root.getChildFile ("sources");
    juce::File exports = root.getChildFile ("exports");
    juce::File remembered = root.getChildFile ("remembered");
    Data data;
    es::Settings settings;
    juce::File openProject;

    std::vector<es::Settings> stored;
    std::function<void (es::Settings)> dialogConfirm;
    int dialogsShown = 0;
    std::vector<std::pair<juce::File, Purpose>> rememberedSelections;
    mutable std::vector<Purpose> defaultDirectoryPurposes;
    juce::StringArray prompts;
    std::function<void (int)> promptAnswer;
    juce::StringArray messages;
    juce::Array<juce::File> recents;
    std::vector<double> fractions;
    double cancelFrom = 2.0; // the reporter returns false from this fraction on
    int exportsRun = 0;
    int finishedShown = 0;
    // The export the job runs; empty: the real exporter.
    main_component_export::Exporter exporter;

    AnsweringSlot* chooser = nullptr;
    std::unique_ptr<ExportCommand> command;

    Harness()
    {
        EXPECT_TRUE (export_test::writeWav (sources.getChildFile ("Piano.wav"), export_test::rampChannels (2, 600), 44100));
        EXPECT_TRUE (export_test::writeWav (sources.getChildFile ("Bass.wav"), export_test::rampChannels (1, 400), 44100));
        EXPECT_TRUE (remembered.createDirectory().wasOk());
        data.projectName = "Song";
        data.sampleMap.layers.add (export_test::layer (1, "Keys"));
        data.sampleMap.regions.add (export_test::regionFor (sources.getChildFile ("Piano.wav"), 60));
        data.sampleMap.regions.add (export_test::regionFor (sources.getChildFile ("Bass.wav"), 36));

        auto slot = std::make_unique<AnsweringSlot>();
        chooser = slot.get();
        command = std::make_unique<ExportCommand> (*this, std::move (slot));
    }

    ~Harness() override { command.reset(); }

    Data captureProjectForExport() const override { return data; }
    juce::String projectNameForExport() const override { return "Song"; }
    juce::File openProjectFileForExport() const override { return openProject; }
    // The arranger's sample-maps folder as the setting holds it: inside the scratch
    // folder, so the default below the home folder is never written.
    juce::File arrangerMaps = root.getChildFile ("Arranger").getChildFile ("SampleMaps");
    juce::String arrangerSampleMapsPathText() const override { return arrangerMaps.getFullPathName(); }
    es::Settings currentExportSettings() const override { return settings; }
    void storeExportSettings (const es::Settings& confirmed) override
    {
        settings = confirmed;
        stored.push_back (confirmed);
    }
    juce::Component* showExportDialog (const es::Settings&, bool, std::function<void (es::Settings)> onConfirm) override
    {
        ++dialogsShown;
        dialogConfirm = std::move (onConfirm);
        return nullptr;
    }
    juce::File defaultExportDirectory (Purpose purpose) const override
    {
        defaultDirectoryPurposes.push_back (purpose);
        return remembered;
    }
    void rememberExportDirectory (const juce::File& f, Purpose purpose) override { rememberedSelections.push_back ({ f, purpose }); }
    void askToReplaceExport (const juce::String& message, std::function<void (int)> onResult) override
    {
        prompts.add (message);
        promptAnswer = std::move (onResult);
    }
    void showExportMessage (const juce::String& message) override { messages.add (message); }
    // The notice is dismissed at once.
    void showExportNotice (const juce::String& message, std::function<void()> then) override
    {
        messages.add (message);
        then();
    }
    void runExportWithProgress (main_component_export::ExportJob job,
                                std::function<void (const ExportOperationResult&)> completion) override
    {
        ++exportsRun;
        const auto result = job ([this] (double fraction)
                                 {
            fractions.push_back (fraction);
            return fraction < cancelFrom; });
        completion (result);
    }
    main_component_export::Exporter makeExporter() const override { return exporter; }
    void exportWroteProjectFile (const juce::File& f) override { recents.add (f); }
    void exportFinished() override { ++finishedShown; }

    // The command up to the chooser, with the dialog confirming `confirmed`.
    void runToChooser (const es::Settings& confirmed)
    {
        command->run();
        ASSERT_NE (dialogConfirm, nullptr);
        dialogConfirm (confirmed);
        ASSERT_TRUE (chooser->isOpen());
    }
};

es::Settings only (std::function<void (es::Settings&)> set)
{
    es::Settings s;
    s.exportSmp = false;
    set (s);
    return s;
}
} // namespace

TEST (MainComponentExport, TheChooserFollowsTheOptionsAndTheChosenNameGivesTheBase)
{
    struct Case
    {
        const char* what;
        es::Settings settings;
        const char* title;
        int flags;
        Purpose purpose;
        juce::String chosen;       // relative to the exports folder
        juce::StringArray written; // below the exports folder afterwards
    };

    const int folderFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;
    const int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
    const Case cases[] = {
        { "samples only: a folder, the project's base name", only ([] (auto& s)
                                                                   { s.exportSamples = true; }),
          "Choose samples export folder...",
          folderFlags,
          Purpose::exportFiles,
          "Out",
          { "Out", "Out/Bass.wav", "Out/Piano.wav" } },
        { "SFZ with samples: a file whose extension goes", only ([] (auto& s)
                                                                 { s.exportSfz = s.exportSamples = true; }),
          "Save project export as...",
          saveFlags,
          Purpose::exportFiles,
          "Piano.sfz",
          { "Piano Samples", "Piano Samples/Bass.wav", "Piano Samples/Piano.wav", "Piano.sfz" } },
        { "one extension only", only ([] (auto& s)
                                      { s.exportSf2 = true; }),
          "Save project export as...",
          saveFlags,
          Purpose::exportFiles,
          "Piano.sfz.wav",
          { "Piano.sfz.sf2" } },
        { "a name of only an extension stays", only ([] (auto& s)
                                                     { s.exportSmp = true; }),
          "Save project export as...",
          saveFlags,
          Purpose::exportFiles,
          ".sfz",
          { ".sfz Samples", ".sfz Samples/Bass.wav", ".sfz Samples/Piano.wav", ".sfz.SMP" } },
        { "the arranger's format: its own remembered folder", only ([] (auto& s)
                                                                    { s.exportPerrowNative = true; }),
          "Save project export as...",
          saveFlags,
          Purpose::perrowNativeSampleMaps,
          "Kit",
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Harness h;
        h.runToChooser (c.settings);
        ASSERT_EQ (h.stored.size(), 1u);
        EXPECT_EQ (h.stored[0], c.settings);
        ASSERT_EQ (h.chooser->requests.size(), 1u);
        const auto& request = h.chooser->requests[0];
        EXPECT_EQ (request.title, c.title);
        EXPECT_EQ (request.flags, c.flags);
        EXPECT_EQ (request.patterns, "");
        EXPECT_EQ (h.defaultDirectoryPurposes, std::vector<Purpose> { c.purpose });
        // A folder chooser starts in the folder; a save chooser at the base name in it.
        EXPECT_EQ (request.initialLocation, c.flags == folderFlags ? h.remembered : h.remembered.getChildFile ("Song"));

        h.chooser->answerFile (h.exports.getChildFile (c.chosen));
        const auto target = c.flags == folderFlags ? h.exports.getChildFile (c.chosen) : h.exports;
        ASSERT_EQ (h.rememberedSelections.size(), 1u);
        EXPECT_EQ (h.rememberedSelections[0].first, target);
        EXPECT_EQ (h.rememberedSelections[0].second, c.purpose);
        EXPECT_EQ (h.exportsRun, 1);

        if (c.purpose == Purpose::perrowNativeSampleMaps)
        {
            // The map goes to the arranger's folder of the settings, its payload to
            // "Samples" beside it, named after the chosen base; the export finishes and
            // the closing message names both folders, outside the chosen one.
            EXPECT_EQ (h.messages, juce::StringArray ({ "Export finished.\nMSAMP files went to " + h.arrangerMaps.getFullPathName()
                                                        + ".\nMSPL files went to " + h.arrangerMaps.getSiblingFile ("Samples").getFullPathName()
                                                        + "." }));
            EXPECT_EQ (h.finishedShown, 1);
            EXPECT_EQ (export_test::entriesBelow (h.arrangerMaps), juce::StringArray ({ "Kit.msamp" }));
            EXPECT_EQ (export_test::entriesBelow (h.arrangerMaps.getSiblingFile ("Samples")), juce::StringArray ({ "Kit.mspl" }));
            h.messages.clear();
        }

        EXPECT_TRUE (h.messages.isEmpty()) << h.messages.joinIntoString ("\n");
        EXPECT_EQ (export_test::entriesBelow (h.exports), c.written);
    }
}

TEST (MainComponentExport, TheClosingMessageNamesTheFoldersOutsideTheChosenOne)
{
    using Planned = CorvaneExporter::PlannedOutput;
    const juce::File target ("/exports/Out");
    const juce::File maps ("/home/u/Perrow/SampleMaps");
    const juce::File payload ("/home/u/Perrow/Samples");

    struct Case
    {
        const char* what;
        std::vector<Planned> planned;
        juce::String expected;
    };

    const Case cases[] = {
        { "all in the chosen folder and its samples folder: nothing to say",
          { { target.getChildFile ("Song Samples"), true }, { target.getChildFile ("Song Samples/A.wav"), false }, { target.getChildFile ("Song.sfz"), false }, { target.getChildFile ("Song.SMP"), false } },
          {} },
        { "nothing planned", {}, {} },
        { "the arranger's maps elsewhere: every folder in order, each kind once",
          { { target.getChildFile ("Song.sfz"), false }, { target.getChildFile ("Song.sf2"), false }, { target.getChildFile ("Song.SMP"), false }, { target.getChildFile ("Song 2.sfz"), false }, { maps.getChildFile ("Song Keys.msamp"), false }, { payload.getChildFile ("Song Keys.mspl"), false }, { maps.getChildFile ("Song Pad.msamp"), false }, { payload.getChildFile ("Song Pad.mspl"), false } },
          "Export finished.\nSFZ, SF2 and SMP files went to /exports/Out.\nMSAMP files went to /home/u/Perrow/SampleMaps.\n"
          "MSPL files went to /home/u/Perrow/Samples." },
        { "only the arranger's maps",
          { { maps.getChildFile ("Song.msamp"), false }, { payload.getChildFile ("Song.mspl"), false } },
          "Export finished.\nMSAMP files went to /home/u/Perrow/SampleMaps.\nMSPL files went to /home/u/Perrow/Samples." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Array<Planned> planned;
        for (const auto& p : c.planned)
            planned.add (p);
        EXPECT_EQ (main_component_export::describeWhereTheExportWent (target, planned), c.expected);
    }
}

TEST (MainComponentExport, NothingHappensWithoutRegionsOrAChosenFile)
{
    Harness h;
    h.data.sampleMap.regions.clear();
    h.command->run();
    EXPECT_EQ (h.dialogsShown, 0);

    // A cancelled chooser: the options are stored all the same, nothing is written.
    Harness c;
    c.runToChooser (only ([] (auto& s)
                          { s.exportSfz = true; }));
    c.chooser->answer ({});
    EXPECT_EQ (c.stored.size(), 1u);
    EXPECT_TRUE (c.rememberedSelections.empty());
    EXPECT_EQ (c.exportsRun, 0);
    EXPECT_FALSE (c.exports.exists());
}

TEST (MainComponentExport, TheReplacePromptNamesTheEntriesAndOnlyReplaceGoesOn)
{
    const auto sfzAndSamples = only ([] (auto& s)
                                     { s.exportSfz = s.exportSamples = true; });

    // One entry.
    {
        Harness h;
        ASSERT_TRUE (h.exports.createDirectory().wasOk());
        ASSERT_TRUE (h.exports.getChildFile ("Song.sfz").replaceWithText ("old"));
        h.runToChooser (sfzAndSamples);
        h.chooser->answerFile (h.exports.getChildFile ("Song.sfz"));
        ASSERT_EQ (h.prompts.size(), 1);
        EXPECT_EQ (h.prompts[0], "There's already an export item called:\nSong.sfz\n\nDo you want to replace it?");
        EXPECT_EQ (h.exportsRun, 0);

        // "Cancel" (and anything but "Replace"): nothing more.
        h.promptAnswer ((int) corvane::ui::ReplaceExistingExportChoice::cancel);
        EXPECT_EQ (h.exportsRun, 0);
        EXPECT_EQ (h.exports.getChildFile ("Song.sfz").loadFileAsString(), "old");
    }

    // Several, after a first export; "Replace" writes the export again and keeps the
    // user's own file in the samples folder.
    Harness h;
    h.runToChooser (sfzAndSamples);
    h.chooser->answerFile (h.exports.getChildFile ("Song"));
    ASSERT_EQ (h.exportsRun, 1);
    const auto notes = h.exports.getChildFile ("Song Samples/notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("mine"));
    ASSERT_TRUE (h.exports.getChildFile ("Song.sfz").replaceWithText ("stale"));

    h.dialogConfirm = nullptr;
    h.runToChooser (sfzAndSamples);
    h.chooser->answerFile (h.exports.getChildFile ("Song"));
    ASSERT_EQ (h.prompts.size(), 1);
    EXPECT_EQ (h.prompts[0], "Some export items already exist and will be replaced:\n- Song Samples\n- Piano.wav\n- Bass.wav\n- Song.sfz\n"
                             "\nDo you want to replace them?");
    h.promptAnswer ((int) corvane::ui::ReplaceExistingExportChoice::replace);
    EXPECT_EQ (h.exportsRun, 2);
    EXPECT_TRUE (h.messages.isEmpty()) << h.messages.joinIntoString ("\n");
    EXPECT_EQ (export_test::entriesBelow (h.exports),
               juce::StringArray ({ "Song Samples", "Song Samples/Bass.wav", "Song Samples/Piano.wav", "Song Samples/notes.txt", "Song.sfz" }));
    EXPECT_NE (h.exports.getChildFile ("Song.sfz").loadFileAsString(), "stale");
    EXPECT_EQ (notes.loadFileAsString(), "mine");
}

TEST (MainComponentExport, ReExportingTheExportedCopyIntoItsPlaceIsRefusedAndNothingIsDeleted)
{
    Harness h;
    const auto everything = only ([] (auto& s)
                                  { s.exportSmp = s.exportSfz = s.exportSamples = true; });
    h.runToChooser (everything);
    h.chooser->answerFile (h.exports.getChildFile ("Song"));
    ASSERT_EQ (h.exportsRun, 1);
    ASSERT_EQ (h.recents.size(), 1);

    // The project is now the exported copy, whose regions play "Song Samples".
    juce::String error;
    Data copy;
    ASSERT_TRUE (CorvaneProjectDocument::load (h.recents[0], copy, error)) << error;
    h.data = copy;
    const auto before = export_test::entriesBelow (h.exports);

    h.dialogConfirm = nullptr;
    h.runToChooser (everything);
    h.chooser->answerFile (h.exports.getChildFile ("Song"));
    EXPECT_TRUE (h.prompts.isEmpty());
    EXPECT_EQ (h.messages, juce::StringArray ({ "The export would replace samples that this map plays: Piano.wav" }));
    EXPECT_EQ (h.exportsRun, 1);
    EXPECT_EQ (export_test::entriesBelow (h.exports), before);

    // Into another place the copy exports as any project does.
    h.messages.clear();
    h.dialogConfirm = nullptr;
    h.runToChooser (everything);
    h.chooser->answerFile (h.root.getChildFile ("again").getChildFile ("Song"));
    EXPECT_TRUE (h.messages.isEmpty()) << h.messages.joinIntoString ("\n");
    EXPECT_TRUE (h.root.getChildFile ("again/Song Samples/Piano.wav").existsAsFile());
}

TEST (MainComponentExport, ProgressEndsWithTheFormatsAndTheOutcomeIsReported)
{
    // All four formats, with a stand-in for the arranger's writer: after rendering's 0.8
    // the formats report 0.85, 0.9, 0.95 and 1.0.
    Harness h;
    h.exporter = [] (const juce::File& t, const juce::String& n, const Data& d, const es::Settings& s,
                     const juce::File& f, std::function<bool (double)> p, bool* c, juce::String& e)
    {
        auto writers = CorvaneExporter::defaultFormatWriters();
        writers.perrowNative = [] (const juce::File&, const juce::String&, const Data&, const juce::Array<CorvaneExporter::RenderResult>&,
                                   const es::Settings&, bool*, juce::String&)
        { return true; };
        return CorvaneExporter::exportProject (t, n, d, s, f, std::move (p), c, e, writers);
    };
    h.runToChooser (only ([] (auto& s)
                          { s.exportSmp = s.exportSfz = s.exportSf2 = s.exportPerrowNative = true; }));
    h.chooser->answerFile (h.exports.getChildFile ("Song"));
    ASSERT_GE (h.fractions.size(), 5u);
    EXPECT_EQ (h.fractions.front(), 0.0);
    const double tail[] = { 0.8, 0.85, 0.9, 0.95, 1.0 };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR (h.fractions[h.fractions.size() - 5 + i], tail[i], 1.0e-12);

    // Success with a project copy: it joins the recent projects; the window says once
    // that the export is done, and the message names every folder written, since the
    // arranger's maps went outside the chosen one.
    const auto path = [] (const juce::File& f)
    { return f.getFullPathName(); };
    EXPECT_EQ (h.messages, juce::StringArray ({ "Export finished.\nWAV files went to " + path (h.exports.getChildFile ("Song Samples"))
                                                + ".\nSMP, SFZ and SF2 files went to " + path (h.exports) + ".\nMSAMP files went to "
                                                + path (h.arrangerMaps) + ".\nMSPL files went to "
                                                + path (h.arrangerMaps.getSiblingFile ("Samples")) + "." }));
    EXPECT_EQ (h.recents, juce::Array<juce::File> { h.exports.getChildFile ("Song.SMP") });
    EXPECT_EQ (h.finishedShown, 1);

    // Success without one: the recent projects stay as they are.
    Harness n;
    n.runToChooser (only ([] (auto& s)
                          { s.exportSf2 = true; }));
    n.chooser->answerFile (n.exports.getChildFile ("Song"));
    EXPECT_TRUE (n.recents.isEmpty());
    EXPECT_TRUE (n.exports.getChildFile ("Song.sf2").existsAsFile());
    EXPECT_EQ (n.finishedShown, 1);
    EXPECT_TRUE (n.messages.isEmpty()) << "everything went where the user chose: " << n.messages.joinIntoString ("\n");

    // A failure without a sentence of its own.
    Harness f;
    f.exporter = [] (const juce::File&, const juce::String&, const Data&, const es::Settings&, const juce::File&,
                     std::function<bool (double)>, bool*, juce::String&)
    { return false; };
    f.runToChooser (only ([] (auto& s)
                          { s.exportSfz = true; }));
    f.chooser->answerFile (f.exports.getChildFile ("Song"));
    EXPECT_EQ (f.messages, juce::StringArray ({ "Couldn't export project." }));
    EXPECT_EQ (f.finishedShown, 0);

    // Cancelled while rendering, over an earlier export: no message, and the entries that
    // "Replace" moved aside are back.
    Harness c;
    ASSERT_TRUE (c.exports.createDirectory().wasOk());
    ASSERT_TRUE (c.exports.getChildFile ("Song.sfz").replaceWithText ("old"));
    c.cancelFrom = 0.3;
    c.runToChooser (only ([] (auto& s)
                          { s.exportSfz = true; }));
    c.chooser->answerFile (c.exports.getChildFile ("Song"));
    ASSERT_EQ (c.prompts.size(), 1);
    c.promptAnswer ((int) corvane::ui::ReplaceExistingExportChoice::replace);
    EXPECT_EQ (c.exportsRun, 1);
    EXPECT_TRUE (c.messages.isEmpty()) << c.messages.joinIntoString ("\n");
    EXPECT_EQ (c.exports.getChildFile ("Song.sfz").loadFileAsString(), "old");
    EXPECT_EQ (c.finishedShown, 0);
}

// An export that fails after writing its SFZ and samples (the SoundFont 2 step fails)
// takes away what it made, with or without "Replace": the folder holds what it held
// before, byte for byte, and the user's other files in it stay.
TEST (MainComponentExport, AFailedExportLeavesNoPartOfItsOutputBehind)
{
    for (const bool overAnEarlierExport : { false, true })
    {
        SCOPED_TRACE (overAnEarlierExport ? "with Replace" : "into a fresh place");
        Harness h;
        ASSERT_TRUE (h.exports.createDirectory().wasOk());
        ASSERT_TRUE (h.exports.getChildFile ("notes.txt").replaceWithText ("the user's notes"));
        if (overAnEarlierExport)
        {
            ASSERT_TRUE (h.exports.getChildFile ("Song.sfz").replaceWithText ("the earlier sfz"));
        }
        const auto before = export_test::entriesBelow (h.exports);

        juce::StringArray writtenBeforeTheFailure;
        h.exporter = [&writtenBeforeTheFailure] (const juce::File& t, const juce::String& n, const Data& d, const es::Settings& s,
                                                 const juce::File& f, std::function<bool (double)> p, bool* c, juce::String& e)
        {
            auto writers = CorvaneExporter::defaultFormatWriters();
            writers.sf2 = [&writtenBeforeTheFailure] (const juce::File& target, const juce::String&, const Data&,
                                                      const juce::Array<CorvaneExporter::RenderResult>&, const es::Settings&,
                                                      juce::String& error, juce::StringArray&)
            {
                writtenBeforeTheFailure = export_test::entriesBelow (target);
                error = "Couldn't write the SoundFont 2 file.";
                return false;
            };
            return CorvaneExporter::exportProject (t, n, d, s, f, std::move (p), c, e, writers);
        };
        h.runToChooser (only ([] (auto& s)
                              { s.exportSfz = s.exportSf2 = s.exportSamples = true; }));
        h.chooser->answerFile (h.exports.getChildFile ("Song"));
        if (overAnEarlierExport)
        {
            ASSERT_EQ (h.prompts.size(), 1);
            h.promptAnswer ((int) corvane::ui::ReplaceExistingExportChoice::replace);
        }

        EXPECT_EQ (h.messages, juce::StringArray ({ "Couldn't write the SoundFont 2 file." }));
        // The SFZ and the rendered samples were there when the last step failed.
        EXPECT_TRUE (writtenBeforeTheFailure.contains ("Song.sfz")) << writtenBeforeTheFailure.joinIntoString (", ");
        EXPECT_TRUE (writtenBeforeTheFailure.contains ("Song Samples/Piano.wav")) << writtenBeforeTheFailure.joinIntoString (", ");
        EXPECT_EQ (export_test::entriesBelow (h.exports), before);
        EXPECT_EQ (h.exports.getChildFile ("notes.txt").loadFileAsString(), "the user's notes");
        if (overAnEarlierExport)
        {
            EXPECT_EQ (h.exports.getChildFile ("Song.sfz").loadFileAsString(), "the earlier sfz");
        }
    }
}

// The open project is never an export product: refused when the target is chosen,
// and again when it became one while the replace prompt was up.
TEST (MainComponentExport, TheOpenProjectIsRefusedBeforeAndAfterTheReplacePrompt)
{
    const auto smpAndSfz = only ([] (auto& s)
                                 { s.exportSmp = s.exportSfz = s.exportSamples = true; });
    const juce::String refusal ("The export would replace the open project: Song.SMP");

    Harness h;
    ASSERT_TRUE (h.exports.createDirectory().wasOk());
    h.openProject = h.exports.getChildFile ("Song.SMP");
    ASSERT_TRUE (h.openProject.replaceWithText ("<the user's project/>"));
    h.runToChooser (smpAndSfz);
    h.chooser->answerFile (h.exports.getChildFile ("Song.sfz"));
    EXPECT_TRUE (h.prompts.isEmpty());
    EXPECT_EQ (h.messages, juce::StringArray ({ refusal }));
    EXPECT_EQ (h.exportsRun, 0);
    EXPECT_EQ (h.openProject.loadFileAsString(), "<the user's project/>");
    EXPECT_EQ (export_test::entriesBelow (h.exports), juce::StringArray ({ "Song.SMP" }));

    // Saved into the target while the prompt about an old SFZ was up.
    Harness a;
    ASSERT_TRUE (a.exports.createDirectory().wasOk());
    ASSERT_TRUE (a.exports.getChildFile ("Song.sfz").replaceWithText ("old"));
    a.runToChooser (smpAndSfz);
    a.chooser->answerFile (a.exports.getChildFile ("Song"));
    ASSERT_EQ (a.prompts.size(), 1);
    a.openProject = a.exports.getChildFile ("Song.SMP");
    ASSERT_TRUE (a.openProject.replaceWithText ("<saved meanwhile/>"));
    a.promptAnswer ((int) corvane::ui::ReplaceExistingExportChoice::replace);
    EXPECT_EQ (a.messages, juce::StringArray ({ refusal }));
    EXPECT_EQ (a.exportsRun, 0);
    EXPECT_EQ (a.openProject.loadFileAsString(), "<saved meanwhile/>");
    EXPECT_EQ (export_test::entriesBelow (a.exports), juce::StringArray ({ "Song.SMP", "Song.sfz" }));
    EXPECT_EQ (a.exports.getChildFile ("Song.sfz").loadFileAsString(), "old");
}

// An item of the plan that is a link to a file elsewhere: "Replace" replaces the link,
// never the file it points to.
TEST (MainComponentExport, ALinkInTheTargetIsReplacedAndWhatItPointsToStays)
{
    Harness h;
    ASSERT_TRUE (h.exports.createDirectory().wasOk());
    const auto outside = h.root.getChildFile ("outside.sfz");
    ASSERT_TRUE (outside.replaceWithText ("the user's sfz elsewhere"));
    const auto link = h.exports.getChildFile ("Song.sfz");
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    h.runToChooser (only ([] (auto& s)
                          { s.exportSfz = s.exportSamples = true; }));
    h.chooser->answerFile (h.exports.getChildFile ("Song"));
    ASSERT_EQ (h.prompts.size(), 1);
    h.promptAnswer ((int) corvane::ui::ReplaceExistingExportChoice::replace);
    EXPECT_TRUE (h.messages.isEmpty()) << h.messages.joinIntoString ("\n");
    EXPECT_EQ (h.exportsRun, 1);
    EXPECT_FALSE (link.isSymbolicLink());
    EXPECT_TRUE (link.loadFileAsString().contains ("<region>"));
    EXPECT_EQ (outside.loadFileAsString(), "the user's sfz elsewhere");
}

// A samples-only export into a link to the folder of the sources: the planned files
// are the sources themselves. Refused without a prompt; no source is hidden or lost.
TEST (MainComponentExport, ASamplesOnlyExportIntoALinkToTheSourcesIsRefused)
{
    Harness h;
    const auto link = h.root.getChildFile ("samples link");
    ASSERT_EQ (::symlink (h.sources.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto piano = test_scratch::bytesOf (h.sources.getChildFile ("Piano.wav"));

    h.runToChooser (only ([] (auto& s)
                          { s.exportSamples = true; }));
    h.chooser->answerFile (link);
    EXPECT_TRUE (h.prompts.isEmpty());
    EXPECT_EQ (h.messages, juce::StringArray ({ "The export would replace samples that this map plays: Piano.wav" }));
    EXPECT_EQ (h.exportsRun, 0);
    EXPECT_EQ (export_test::entriesBelow (h.sources), juce::StringArray ({ "Bass.wav", "Piano.wav" }));
    EXPECT_EQ (test_scratch::bytesOf (h.sources.getChildFile ("Piano.wav")), piano);
}

// Items an export set aside and never put back (the program was killed) go back at the
// next export into their folder when their place is free, and are named when it is
// taken; the command then goes on.
TEST (MainComponentExport, ItemsAnEarlierExportLeftAsideArePutBackOrNamed)
{
    const auto sfzAndSamples = only ([] (auto& s)
                                     { s.exportSfz = s.exportSamples = true; });

    Harness h;
    ASSERT_TRUE (h.exports.createDirectory().wasOk());
    const auto aside = h.exports.getChildFile (".Song.sfz.replaced-0a1b2c3d");
    ASSERT_TRUE (aside.replaceWithText ("the user's sfz"));
    h.runToChooser (sfzAndSamples);
    h.chooser->answerFile (h.exports.getChildFile ("Song"));
    EXPECT_TRUE (h.messages.isEmpty()) << h.messages.joinIntoString ("\n");
    EXPECT_FALSE (aside.exists());
    EXPECT_EQ (h.exports.getChildFile ("Song.sfz").loadFileAsString(), "the user's sfz");
    ASSERT_EQ (h.prompts.size(), 1);
    EXPECT_EQ (h.prompts[0], "There's already an export item called:\nSong.sfz\n\nDo you want to replace it?");

    // Its place taken: it stays, named in one sentence, and the export goes on.
    Harness t;
    ASSERT_TRUE (t.exports.createDirectory().wasOk());
    const auto stuck = t.exports.getChildFile (".Song.sfz.replaced-0a1b2c3d");
    ASSERT_TRUE (stuck.replaceWithText ("the user's sfz"));
    ASSERT_TRUE (t.exports.getChildFile ("Song.sfz").replaceWithText ("newer"));
    // Not an aside name: left alone without a word.
    ASSERT_TRUE (t.exports.getChildFile (".notes.replaced-xyz").replaceWithText ("mine"));
    t.runToChooser (sfzAndSamples);
    t.chooser->answerFile (t.exports.getChildFile ("Song"));
    EXPECT_EQ (t.messages, juce::StringArray ({ "An earlier export that didn't finish set these items aside, and their places are taken now, "
                                                "so they were left as they are: .Song.sfz.replaced-0a1b2c3d." }));
    EXPECT_EQ (stuck.loadFileAsString(), "the user's sfz");
    EXPECT_EQ (t.exports.getChildFile (".notes.replaced-xyz").loadFileAsString(), "mine");
    EXPECT_EQ (t.prompts.size(), 1);
}

namespace
{
// Starts the crash helper and waits, with a deadline, for it to end; its wait status.
std::optional<int> runCrashChild (const juce::File& target, const juce::File& source)
{
    const std::string program = CORVANE_EXPORT_CRASH_CHILD_PATH;
    const std::string targetPath = target.getFullPathName().toStdString(), sourcePath = source.getFullPathName().toStdString();
    std::vector<char*> argv { const_cast<char*> (program.c_str()), const_cast<char*> (targetPath.c_str()), const_cast<char*> (sourcePath.c_str()),
                              nullptr };
    pid_t pid = 0;

    if (::posix_spawn (&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return std::nullopt;

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    while (::waitpid (pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            return std::nullopt;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return status;
}
} // namespace

// A real program killed with SIGKILL in the middle of an export with "Replace": its
// SFZ was set aside and not written again, its sample set aside and rendered anew. The
// next export into the folder puts the SFZ back and names the sample kept aside.
TEST (MainComponentExport, AnExportKilledDuringReplaceIsPutBackByTheNextExport)
{
    Harness h;
    const auto sfz = h.exports.getChildFile ("Song.sfz");
    const auto sample = h.exports.getChildFile ("Song Samples/Piano.wav");
    ASSERT_TRUE (test_scratch::expectFolder (sample.getParentDirectory()));
    ASSERT_TRUE (sfz.replaceWithText ("the user's sfz"));
    ASSERT_TRUE (sample.replaceWithText ("the user's sample"));

    const auto status = runCrashChild (h.exports, h.sources.getChildFile ("Piano.wav"));
    ASSERT_TRUE (status.has_value()) << "the helper didn't start or didn't end in time";
    ASSERT_TRUE (WIFSIGNALED (*status) && WTERMSIG (*status) == SIGKILL) << "status " << *status;

    // What the kill left: the SFZ only aside, the sample aside beside a new rendering.
    const auto sfzAside = h.exports.findChildFiles (juce::File::findFiles, false, ".Song.sfz.replaced-*");
    const auto sampleAside = sample.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".Piano.wav.replaced-*");
    ASSERT_EQ (sfzAside.size(), 1);
    ASSERT_EQ (sampleAside.size(), 1);
    EXPECT_FALSE (sfz.exists());
    EXPECT_NE (sample.loadFileAsString(), "the user's sample");

    h.data.sampleMap.regions.removeLast(); // the helper's project: Piano.wav alone
    h.runToChooser (only ([] (auto& s)
                          { s.exportSfz = s.exportSamples = true; }));
    h.chooser->answerFile (h.exports.getChildFile ("Song"));
    EXPECT_EQ (sfz.loadFileAsString(), "the user's sfz");
    EXPECT_FALSE (sfzAside[0].exists());
    EXPECT_EQ (sampleAside[0].loadFileAsString(), "the user's sample");
    EXPECT_EQ (h.messages, juce::StringArray ({ "An earlier export that didn't finish set these items aside, and their places are taken now, "
                                                "so they were left as they are: "
                                                + sampleAside[0].getFileName() + "." }));
    EXPECT_EQ (h.prompts.size(), 1);
}

// A cancelled export whose put-back fails says so, naming what stayed aside: here the
// cancelled export left a folder with a file in the place of the replaced SFZ.
TEST (MainComponentExport, ACancelWhosePutBackFailsNamesTheItemsKeptAside)
{
    Harness h;
    ASSERT_TRUE (h.exports.createDirectory().wasOk());
    ASSERT_TRUE (h.exports.getChildFile ("Song.sfz").replaceWithText ("old"));
    h.exporter = [] (const juce::File& t, const juce::String&, const Data&, const es::Settings&, const juce::File&,
                     std::function<bool (double)>, bool* cancelled, juce::String&)
    {
        t.getChildFile ("Song.sfz/left by the export.txt").create();
        *cancelled = true;
        return false;
    };
    h.runToChooser (only ([] (auto& s)
                          { s.exportSfz = true; }));
    h.chooser->answerFile (h.exports.getChildFile ("Song"));
    ASSERT_EQ (h.prompts.size(), 1);
    h.promptAnswer ((int) corvane::ui::ReplaceExistingExportChoice::replace);

    const auto kept = h.exports.findChildFiles (juce::File::findFiles, false, ".Song.sfz.replaced-*");
    ASSERT_EQ (kept.size(), 1);
    EXPECT_EQ (kept[0].loadFileAsString(), "old");
    EXPECT_EQ (h.messages, juce::StringArray ({ "The export was cancelled, but some replaced export items couldn't be put back and are kept beside "
                                                "their places as: "
                                                + kept[0].getFileName() + "." }));
}

//==============================================================================
class MainComponentExportWindows : public dialog_test::DialogTest
{
};

TEST_F (MainComponentExportWindows, TheReplacePromptForOneAndSeveralEntries)
{
    dialog_test::HostWindow host;
    juce::Array<CorvaneExporter::PlannedOutput> one, several;
    one.add ({ juce::File ("/exports/Song.sfz"), false });
    several.add ({ juce::File ("/exports/Song Samples"), true });
    for (const char* name : { "Song Samples/Piano.wav", "Song Samples/Bass.wav", "Song.SMP", "Song.sfz", "Song.sf2" })
        several.add ({ juce::File ("/exports").getChildFile (name), false });

    const std::pair<const char*, juce::Array<CorvaneExporter::PlannedOutput>> shots[] = { { "replace-prompt-one", one },
                                                                                          { "replace-prompt-several", several } };

    for (const auto& [name, existing] : shots)
    {
        std::optional<int> answer;
        juce::Component::SafePointer<juce::AlertWindow> box (corvane::ui::ChoiceBox::show (
            corvane::ui::ChoiceBox::replaceExistingExport (CorvaneExportReplacement::promptMessage (existing), &host), [&] (int r)
            { answer = r; }));
        ASSERT_NE (box, nullptr);
        ASSERT_TRUE (dialog_test::drainPostedMessages());
        EXPECT_EQ (box->getName(), "Replace Existing Export?");
        EXPECT_TRUE (dialog_test::writeScreenshot (*box, name, "export").existsAsFile());

        juce::TextButton* cancel = nullptr;
        for (auto* child : box->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Cancel")
                cancel = button;
        ASSERT_NE (cancel, nullptr);
        cancel->triggerClick();
        ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                             { return answer.has_value(); }));
        EXPECT_EQ (*answer, (int) corvane::ui::ReplaceExistingExportChoice::cancel);
    }
}

namespace
{
// The power of `frequency` in `v` from `from` on, through a Hann window (whose side
// lobes fall fast, so a strong tone elsewhere leaks little into it).
double tonePower (const std::vector<float>& v, size_t from, double frequency, double rate)
{
    const size_t n = v.size() - from;
    const double w = 2.0 * juce::MathConstants<double>::pi * frequency / rate;
    double re = 0.0, im = 0.0;

    for (size_t i = 0; i < n; ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (double) (n - 1));
        re += hann * v[from + i] * std::cos (w * (double) i);
        im -= hann * v[from + i] * std::sin (w * (double) i);
    }

    return re * re + im * im;
}

// `frames` frames of a sine with `period` frames a cycle, at half scale.
std::vector<std::vector<float>> sineChannels (int64_t frames, double period)
{
    std::vector<float> v ((size_t) frames);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (double) i / period);
    return { v };
}
} // namespace

// A layer that plays at note-off: the SFZ group is triggered by the note-off and carries
// the envelope the map plays it with; the SoundFont 2 bank, which can't trigger at
// note-off, leaves it out, and the closing message names it.
TEST (MainComponentExport, ANoteOffLayerIsTriggeredAtNoteOffInSfzAndLeftOutOfSf2)
{
    Harness h;
    // Keys plays 441 Hz on key 60; Release plays about 1192 Hz on the same key.
    const double rate = 44100.0, heldPeriod = 100.0, releasePeriod = 37.0;
    ASSERT_TRUE (export_test::writeWav (h.sources.getChildFile ("Held.wav"), sineChannels (44100, heldPeriod), 44100));
    ASSERT_TRUE (export_test::writeWav (h.sources.getChildFile ("Tail.wav"), sineChannels (44100, releasePeriod), 44100));
    h.data.sampleMap.regions.clear();
    h.data.sampleMap.regions.add (export_test::regionFor (h.sources.getChildFile ("Held.wav"), 60, 1));
    h.data.sampleMap.regions.add (export_test::regionFor (h.sources.getChildFile ("Tail.wav"), 60, 2));
    auto release = export_test::layer (2, "Release");
    release.noteOffTrigger = true;
    h.data.sampleMap.layers.add (release);
    h.data.sampleMap.envelope.attackMs = 5;
    h.data.sampleMap.envelope.holdMs = 0;
    h.data.sampleMap.envelope.decayMs = 1500;
    h.data.sampleMap.envelope.sustainPercent = 40;
    h.data.sampleMap.envelope.releaseMs = 350;

    h.runToChooser (only ([] (auto& s)
                          { s.exportSfz = s.exportSf2 = true; }));
    h.chooser->answerFile (h.exports.getChildFile ("Song"));
    EXPECT_EQ (h.finishedShown, 1);
    EXPECT_EQ (h.messages, juce::StringArray ({ "The SF2 file leaves out the release layer \"Release\", which SoundFont 2 cannot trigger at note-off." }));

    // The SFZ read back line by line: the Release group (and only it) is triggered at
    // note-off, with the map's envelope in seconds and percent.
    juce::StringArray lines;
    lines.addLines (h.exports.getChildFile ("Song.sfz").loadFileAsString());
    const auto keysAt = lines.indexOf ("group_label=\"Keys\"");
    const auto releaseAt = lines.indexOf ("group_label=\"Release\"");
    ASSERT_GE (keysAt, 0);
    ASSERT_GT (releaseAt, keysAt);
    EXPECT_EQ (lines.indexOf ("trigger=release"), releaseAt + 1);
    const juce::StringArray envelope { "ampeg_attack=0.005", "ampeg_hold=0", "ampeg_decay=1.5", "ampeg_sustain=40", "ampeg_release=0.35" };
    for (int i = 0; i < envelope.size(); ++i)
        EXPECT_EQ (lines[releaseAt + 2 + i], envelope[i]);
    EXPECT_EQ (lines.joinIntoString ("\n").indexOf ("trigger="), lines.joinIntoString ("\n").lastIndexOf ("trigger="));

    // FluidSynth holding key 60 of the bank: one voice, the held sample's, and no trace
    // of the release tone in what it plays.
    const auto bank = h.exports.getChildFile ("Song.sf2");
    fluidsynth_probe::VoiceProbe probe (bank);
    ASSERT_TRUE (probe.loaded()) << probe.loadProblem();
    const auto voices = probe.voicesOf ({ 0, 0, 60, 100 });
    EXPECT_TRUE (voices.problem.empty()) << voices.problem;
    ASSERT_EQ (voices.voices.size(), 1u);
    EXPECT_EQ (voices.voices[0].frames, 44100u);

    const auto held = fluidsynth_probe::renderWithFluidSynth (bank, { 60, 100, 0, 22050, 0 }, rate);
    ASSERT_TRUE (held.loaded);
    const double heldPower = tonePower (held.left, 2048, rate / heldPeriod, rate);
    const double releasePower = tonePower (held.left, 2048, rate / releasePeriod, rate);
    EXPECT_GT (heldPower, 1.0);
    EXPECT_LT (releasePower, heldPower * 1.0e-6) << "the release tone sounds while the key is held";
}

// An export whose only formats can't trigger at note-off, of a map whose layers all play
// at note-off, is refused before anything is created or rendered.
TEST (MainComponentExport, ANoteOffOnlyMapIsRefusedForSf2AloneBeforeAnythingRenders)
{
    Harness h;
    h.data.sampleMap.layers.clearQuick();
    auto release = export_test::layer (1, "Release");
    release.noteOffTrigger = true;
    h.data.sampleMap.layers.add (release);

    struct Case
    {
        std::function<void (es::Settings&)> set;
        juce::String refusal; // empty: the export runs
    };
    const Case cases[] = {
        { [] (auto& s)
          { s.exportSf2 = true; },
          "There is nothing to export: every layer of this map plays at note-off, which SoundFont 2 cannot trigger." },
        { [] (auto& s)
          { s.exportSf2 = s.exportPerrowNative = true; },
          "There is nothing to export: every layer of this map plays at note-off, which SoundFont 2 and Perrow sample maps cannot trigger." },
        { [] (auto& s)
          { s.exportSf2 = s.exportSfz = true; },
          {} },
    };

    for (const auto& c : cases)
    {
        const auto target = h.exports.getChildFile ("Run" + juce::String (&c - cases));
        const int foldersBefore = CorvaneExporter::getTemporaryFoldersMadeForTesting();
        juce::String error;
        bool cancelled = false;
        const bool ok = CorvaneExporter::exportProject (target, "Song", h.data, only (c.set), h.arrangerMaps, {}, &cancelled, error);

        if (c.refusal.isEmpty())
        {
            EXPECT_TRUE (ok) << error;
            EXPECT_TRUE (target.getChildFile ("Song.sfz").existsAsFile());
            EXPECT_FALSE (target.getChildFile ("Song.sf2").exists());
            continue;
        }

        EXPECT_FALSE (ok);
        EXPECT_EQ (error, c.refusal);
        EXPECT_FALSE (target.exists());
        EXPECT_FALSE (h.arrangerMaps.exists());
        EXPECT_EQ (CorvaneExporter::getTemporaryFoldersMadeForTesting(), foldersBefore);
    }
}
