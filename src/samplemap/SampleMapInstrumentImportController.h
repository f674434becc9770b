#pragma once

#include "model/SampleMapImportedSampleInfo.h"
#include "ui/SampleMapImportExportUI.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The Sample Map page's road for one SFZ or SoundFont 2 file: the chooser of "Import
// SFZ" / "Import SF2" in the page's one chooser slot, the importer run on the chosen
// file on a worker behind a progress window with "Cancel" (the importers read the file
// and, for SF2, write the extracted audio into the imported-audio cache), and the
// report of its outcome on the message thread. The page owns the slot and builds a
// controller over it whenever it needs one; the controller holds nothing else, and an
// import it started runs on after the controller is gone. Message thread only.
class SampleMapInstrumentImportController
{
public:
    // Shows the import's warnings (nothing when there are none); message thread.
    using ShowWarnings = std::function<void()>;
    // Receives (title, samples, imported file, showWarnings) after a successful import.
    // The receiver calls showWarnings once it has placed the samples, after any question
    // it asks about them, so that the warnings never open over that question; it drops
    // it when the samples are not placed.
    using ImportCallback = std::function<void (const juce::String& title,
                                               const juce::Array<SampleMapImportedSampleInfo>& samples,
                                               const juce::File& file, ShowWarnings showWarnings)>;
    // Shows (parent, title, message) to the user with the button "OK".
    using ShowMessage = std::function<void (juce::Component* parent, const juce::String& title, const juce::String& message)>;
    // Hears, after the outcome has been reported, whether samples were handed on.
    using Finished = std::function<void (bool imported)>;

    // The outcome of one import. With samples: onImported (title, samples, file, and
    // what shows the warnings, when not empty, under warningsTitle); without onImported
    // the warnings are shown at once; true. Without: the error, or fallbackError when it
    // is empty, under title; false. An error given beside samples is not shown.
    // Cancelled: nothing is shown or handed on; false.
    struct Outcome
    {
        juce::String title, warningsTitle, fallbackError;
        juce::Array<SampleMapImportedSampleInfo> samples;
        juce::String error, warnings;
        bool cancelled = false;
    };

    // One import's work over values only (the file and the importer's texts): runs on
    // the worker, calls `progress` between items (false: stop) and returns the outcome.
    using Job = std::function<Outcome (const std::function<bool (double fraction)>& progress)>;
    using Completion = std::function<void (const Outcome&)>;
    // Runs a job and hands its outcome to the completion on the message thread.
    using Launcher = std::function<void (const juce::String& title, Job job, Completion completion)>;

    // `showMessage` empty: corvane::ui::showCenteredMessagePrompt. `launcher` empty: the
    // job runs behind the progress window (sample_map_batch_progress_ui::ProgressTask)
    // titled as the import, centred on the parent given to the import.
    SampleMapInstrumentImportController (sample_map_import_export_ui::FileChooserSlot& chooserSlot,
                                         sample_map_import_export_ui::RememberedFolders folders,
                                         ShowMessage showMessage = {},
                                         Launcher launcher = {});

    // The single-file chooser titled "Import SFZ" ("*.sfz") / "Import SF2" ("*.sf2") in
    // the remembered import folder; onChosen runs with the chosen file, never on cancel.
    void promptImportSfz (sample_map_import_export_ui::FileCallback onChosen);
    void promptImportSf2 (sample_map_import_export_ui::FileCallback onChosen);

    // Starts corvane::sfz_import::importFile / corvane::sf2_import::importFile on the
    // file through the launcher and returns at once (a launcher that runs the job
    // inline has finished by then). The outcome is reported through
    // handleImportedProjectResult with the importer's titles, then onFinished hears
    // whether samples were handed to onImported. Nothing of either runs when the parent
    // is gone by then. `parent`: the page; the progress window is centred on it (without
    // one, the default launcher runs the job inline, as there is nothing to centre on).
    void importSfzFile (juce::Component* parent, const juce::File& file, ImportCallback onImported, Finished onFinished = {});
    void importSf2File (juce::Component* parent, const juce::File& file, ImportCallback onImported, Finished onFinished = {});

    // The launcher used when none is given: the job behind the modal progress window
    // (sample_map_batch_progress_ui::ProgressTask) titled as the import, centred on
    // `centreOn`, its worker a thread of its own, "Cancel" asking the job to stop.
    static Launcher progressWindowLauncher (juce::Component& centreOn);

    // The jobs the imports run; any thread.
    static Job sfzJob (const juce::File& file);
    static Job sf2Job (const juce::File& file);

    // The importers' texts.
    static inline const juce::String sfzTitle { "Import SFZ" };
    static inline const juce::String sf2Title { "Import SF2" };
    static inline const juce::String sfzWarningsTitle { "SFZ Import Warnings" };
    static inline const juce::String sf2WarningsTitle { "SF2 Import Warnings" };
    static inline const juce::String sfzFallbackError { "Couldn't import the SFZ file." };
    static inline const juce::String sf2FallbackError { "Couldn't import the SF2 file." };

    // Reports one outcome (see Outcome); true when samples were handed to onImported.
    static bool handleImportedProjectResult (juce::Component* parent, const Outcome& outcome, const juce::File& file,
                                             const ImportCallback& onImported, const ShowMessage& showMessage);

private:
    void promptSingleFile (const juce::String& title, const juce::String& patterns,
                           sample_map_import_export_ui::FileCallback onChosen);
    void runImport (juce::Component* parent, const juce::String& title, Job job, const juce::File& file,
                    ImportCallback onImported, Finished onFinished);

    sample_map_import_export_ui::FileChooserSlot& slot;
    sample_map_import_export_ui::RememberedFolders rememberedFolders;
    ShowMessage show;
    Launcher launch;
};
