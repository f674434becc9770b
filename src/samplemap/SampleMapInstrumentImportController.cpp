/*
 * Carries an import from the chosen file to a reported outcome. Choosing and importing are
 * separate calls: the chooser only passes a file to its callback, and the caller then starts the
 * import with it. An import pairs a job, which turns the file into an Outcome, with a completion
 * that reports it, and a launcher decides where the job runs. Both closures capture values rather
 * than the controller, so a controller may be a temporary.
 */
#include "samplemap/SampleMapInstrumentImportController.h"

#include "import/CorvaneSf2Importer.h"
#include "import/CorvaneSfzImporter.h"
#include "ui/CenteredMessagePrompt.h"
#include "ui/ProgressTask.h"

namespace
{
// How long the progress window waits after "Cancel" before it says it is still waiting.
constexpr int importCancelTimeoutMs = 10000;

using Outcome = SampleMapInstrumentImportController::Outcome;

// Brings both importers' results into the one Outcome form. The samples are moved out, so the
// result passed in must be one the caller no longer needs, as the temporaries from the two
// importFile calls are.
template <typename Result>
Outcome outcomeOf (Result&& result, const juce::String& title, const juce::String& warningsTitle,
                   const juce::String& fallbackError)
{
    // The values follow the declaration order of Outcome's members; reordering those would
    // silently swap texts, as most of them are strings.
    Outcome outcome { title, warningsTitle, fallbackError, std::move (result.samples), result.error, result.warnings };
    outcome.cancelled = result.cancelled;
    return outcome;
}
} // namespace

SampleMapInstrumentImportController::SampleMapInstrumentImportController (sample_map_import_export_ui::FileChooserSlot& chooserSlot,
                                                                          sample_map_import_export_ui::RememberedFolders folders,
                                                                          ShowMessage showMessage, Launcher launcher)
    : slot (chooserSlot), rememberedFolders (std::move (folders)), show (std::move (showMessage)), launch (std::move (launcher))
{
    // Filled in here so that the copy of `show` each import takes is callable.
    if (! show)
        show = [] (juce::Component* parent, const juce::String& title, const juce::String& message)
        {
            corvane::ui::showCenteredMessagePrompt (parent, title, message, "OK", 1.0f, {});
        };
}

void SampleMapInstrumentImportController::promptSingleFile (const juce::String& title, const juce::String& patterns,
                                                            sample_map_import_export_ui::FileCallback onChosen)
{
    sample_map_import_export_ui::promptLoadSingleFile (slot, rememberedFolders, title, patterns,
                                                       [onChosen = std::move (onChosen)] (const juce::File& file)
                                                       {
                                                           // An empty file: the chooser was cancelled.
                                                           if (file != juce::File() && onChosen)
                                                               onChosen (file);
                                                       });
}

void SampleMapInstrumentImportController::promptImportSfz (sample_map_import_export_ui::FileCallback onChosen)
{
    promptSingleFile (sfzTitle, "*.sfz", std::move (onChosen));
}

void SampleMapInstrumentImportController::promptImportSf2 (sample_map_import_export_ui::FileCallback onChosen)
{
    promptSingleFile (sf2Title, "*.sf2", std::move (onChosen));
}

SampleMapInstrumentImportController::Job SampleMapInstrumentImportController::sfzJob (const juce::File& file)
{
    // The file is captured by value because the job may run on another thread after the caller's
    // reference has ended.
    return [file] (const std::function<bool (double)>& progress)
    {
        return outcomeOf (corvane::sfz_import::importFile (file, corvane::sfz_import::Limits {}, progress), sfzTitle,
                          sfzWarningsTitle, sfzFallbackError);
    };
}

SampleMapInstrumentImportController::Job SampleMapInstrumentImportController::sf2Job (const juce::File& file)
{
    return [file] (const std::function<bool (double)>& progress)
    {
        return outcomeOf (corvane::sf2_import::importFile (file, progress), sf2Title, sf2WarningsTitle, sf2FallbackError);
    };
}

void SampleMapInstrumentImportController::importSfzFile (juce::Component* parent, const juce::File& file,
                                                         ImportCallback onImported, Finished onFinished)
{
    runImport (parent, sfzTitle, sfzJob (file), file, std::move (onImported), std::move (onFinished));
}

void SampleMapInstrumentImportController::importSf2File (juce::Component* parent, const juce::File& file,
                                                         ImportCallback onImported, Finished onFinished)
{
    runImport (parent, sf2Title, sf2Job (file), file, std::move (onImported), std::move (onFinished));
}

// Builds the completion first, so that each way of running the job reports through the same code:
// the given launcher, inline without a parent, or the progress window.
void SampleMapInstrumentImportController::runImport (juce::Component* parent, const juce::String& title, Job job,
                                                     const juce::File& file, ImportCallback onImported, Finished onFinished)
{
    // The completion may run after the page is gone: it reaches the parent only
    // through a safe pointer, and keeps copies of everything else.
    const bool hasParent = parent != nullptr;
    // A null pointer here can mean that no parent was given or that it has since been deleted;
    // hasParent tells the two apart, and only the second suppresses the report.
    juce::Component::SafePointer<juce::Component> weakParent (parent);

    Completion completion = [hasParent, weakParent, file, showMessage = show, onImported = std::move (onImported),
                             onFinished = std::move (onFinished)] (const Outcome& outcome)
    {
        if (hasParent && weakParent == nullptr)
            return;

        const bool imported = handleImportedProjectResult (weakParent.getComponent(), outcome, file, onImported, showMessage);

        // The parent is tested again because the message or onImported, run just above, may have
        // deleted it.
        if (onFinished && (! hasParent || weakParent != nullptr))
            onFinished (imported);
    };

    if (launch)
    {
        // Both closures are moved away here, so nothing below may use them.
        launch (title, std::move (job), std::move (completion));
        return;
    }

    if (parent == nullptr)
    {
        // Without a window nobody can cancel, so the progress callback always answers true and the
        // job is never told to stop.
        completion (job ([] (double)
                         { return true; }));
        return;
    }

    // The launcher is a temporary, gone after this statement; the task keeps the job and
    // completion it was given.
    progressWindowLauncher (*parent) (title, std::move (job), std::move (completion));
}

SampleMapInstrumentImportController::Launcher SampleMapInstrumentImportController::progressWindowLauncher (juce::Component& centreOn)
{
    juce::Component::SafePointer<juce::Component> weakCentre (&centreOn);

    return [weakCentre] (const juce::String& title, Job job, Completion completion)
    {
        // Nothing to centre on: the caller is gone, and so is whoever the outcome was for.
        if (weakCentre == nullptr)
            return;

        // The task shows itself and deletes itself after its completion.
        using Task = sample_map_batch_progress_ui::ProgressTask<Outcome>;
        // The wrapper adapts the task's reporter to the plain function a job expects. Capturing
        // `report` by reference is sound because the job calls it only while the wrapper is still
        // running.
        new Task (title, *weakCentre.getComponent(),
                  Task::FractionJob ([job = std::move (job)] (const sample_map_batch_progress_ui::FractionReporter& report)
                                     { return job ([&report] (double fraction)
                                                   { return report (fraction); }); }),
                  std::move (completion), importCancelTimeoutMs);
    };
}

// True means that an uncancelled outcome had samples, even if onImported is empty. It does not
// mean they were placed, since the receiver may still be asking the user about them.
bool SampleMapInstrumentImportController::handleImportedProjectResult (juce::Component* parent, const Outcome& outcome,
                                                                       const juce::File& file, const ImportCallback& onImported,
                                                                       const ShowMessage& showMessage)
{
    // Tested before the samples, so a cancelled import that had already gathered some hands on
    // none of them.
    if (outcome.cancelled)
        return false;

    if (outcome.samples.isEmpty())
    {
        // An importer that fails without a text of its own still gives a message: for SFZ, an
        // empty error shows "Couldn't import the SFZ file."
        if (showMessage)
            showMessage (parent, outcome.title, outcome.error.isNotEmpty() ? outcome.error : outcome.fallbackError);
        return false;
    }

    // The warnings may be shown after a question about the samples has been answered:
    // they reach the parent only through a safe pointer.
    const bool hasParent = parent != nullptr;
    juce::Component::SafePointer<juce::Component> weakParent (parent);
    // Title and warnings are copied because the receiver may keep this closure after `outcome`,
    // only a reference here, has gone.
    ShowWarnings showWarnings = [hasParent, weakParent, title = outcome.warningsTitle, warnings = outcome.warnings, showMessage]
    {
        if (warnings.isEmpty() || ! showMessage || (hasParent && weakParent == nullptr))
            return;

        showMessage (weakParent.getComponent(), title, warnings);
    };

    // The receiver takes over the warnings closure and decides when it runs; with no receiver
    // there is nothing to wait for.
    if (onImported)
        onImported (outcome.title, outcome.samples, file, std::move (showWarnings));
    else
        showWarnings();

    return true;
}
