/*
 * Runs an export as a chain of callbacks: the dialog, the stored options, a chooser, recovery of
 * leftovers, a refusal or a replace prompt, then a job behind a progress window. Later steps ask
 * the host again for the project and the options instead of being handed them, so edits made while
 * a prompt was up count; start takes the final copies for the worker. Callbacks may arrive after
 * the command has been destroyed, so they test a shared alive flag before touching it. The
 * MainComponent methods at the end implement the host, mostly by forwarding to its fields and to
 * the dialogs.
 */
#include "app/MainComponentExport.h"

#include "app/MainComponent.h"
#include "app/MainComponentSourceSfzUpdate.h"
#include "app/CorvaneExportDialog.h"
#include "export/CorvaneExportNaming.h"
#include "export/CorvaneExportReplacement.h"
#include "export/CorvaneExportSettingsState.h"
#include "export/CorvaneNativeLevels.h"
#include "import/CorvanePerrowNativeSettingsState.h"
#include "project/CorvaneProjectName.h"
#include "project/CorvaneRecentProjects.h"
#include "samplemap/SampleMapView.h"
#include "ui/CenteredMessagePrompt.h"
#include "ui/CorvaneChoiceBox.h"
#include "ui/ProgressTask.h"

namespace main_component_export
{
using Purpose = corvane::file_chooser_state::Purpose;

juce::File arrangerFolderFromPathText (const juce::String& pathText)
{
    return corvane::perrow_native_settings::sampleMapsFolderFor (pathText);
}

namespace
{
// "SFZ", "SFZ and SF2", "SFZ, SF2 and SMP".
juce::String joinedWithAnd (const juce::StringArray& items)
{
    // A single item is returned as it stands and an empty list gives empty text; the code below
    // needs a last item to set apart.
    if (items.size() < 2)
        return items.joinIntoString ({});

    juce::StringArray head (items);
    head.remove (head.size() - 1);
    return head.joinIntoString (", ") + " and " + items[items.size() - 1];
}
} // namespace

juce::String describeWhereTheExportWent (const juce::File& target, const juce::Array<CorvaneExporter::PlannedOutput>& planned)
{
    // The folders in the order of their first file, each with its kinds of file. There
    // are a few folders however many files there are.
    juce::Array<juce::File> folders;
    // Runs parallel to folders: kinds[i] belongs to folders[i], so an entry must be added to both
    // at once.
    juce::Array<juce::StringArray> kinds;
    bool outsideTarget = false;

    for (const auto& o : planned)
    {
        // Folder entries have no kind to name, so a planned folder outside the target doesn't
        // cause a message by itself.
        if (o.isFolder)
            continue;

        const auto folder = o.file.getParentDirectory();
        // The equality test is needed because isAChildOf is false for a folder compared with
        // itself. Once set, the flag stays set.
        outsideTarget = outsideTarget || ! (folder == target || folder.isAChildOf (target));
        auto index = folders.indexOf (folder);

        if (index < 0)
        {
            folders.add (folder);
            kinds.add ({});
            index = folders.size() - 1;
        }

        // For take.wav the dot is dropped and the rest upper-cased to WAV, so .wav and .WAV in one
        // folder are named once.
        kinds.getReference (index).addIfNotAlreadyThere (o.file.getFileExtension().fromFirstOccurrenceOf (".", false, false).toUpperCase());
    }

    if (! outsideTarget)
        return {};

    // One file outside is enough to list every folder, the target included. With target /a, a
    // planned /a/x.wav and /b/x.sfz give "WAV files went to /a." and "SFZ files went to /b."
    juce::StringArray lines { "Export finished." };

    for (int i = 0; i < folders.size(); ++i)
        lines.add (joinedWithAnd (kinds[i]) + " files went to " + folders[i].getFullPathName() + ".");

    return lines.joinIntoString ("\n");
}

Exporter defaultExporter (const juce::File& openProjectFile)
{
    // The project file is captured by value, since the exporter is called later, on the worker
    // thread, when the caller's reference may be gone.
    return [openProjectFile] (const juce::File& t, const juce::String& n, const CorvaneProjectDocument::Data& d, const Settings& s,
                              const juce::File& f, std::function<bool (double)> p, bool* c, juce::String& e)
    {
        return CorvaneExporter::exportProject (t, n, d, s, f, std::move (p), c, e, CorvaneExporter::defaultFormatWriters(), openProjectFile);
    };
}

ExportCommand::ExportCommand (ExportHost& h, std::unique_ptr<sample_map_import_export_ui::FileChooserSlot> slot)
    : host (h), chooser (std::move (slot))
{
    // From here on chooser is never null: setChooser ignores a null slot too. close, confirm and
    // getChooser rely on that and dereference it unchecked.
    if (chooser == nullptr)
        chooser = std::make_unique<sample_map_import_export_ui::JuceFileChooserSlot>();
}

// The flag is cleared before the chooser closes, so a callback that still manages to lock the
// pointer during destruction reads false and leaves the command alone.
ExportCommand::~ExportCommand()
{
    *alive = false;
    close();
}

void ExportCommand::setChooser (std::unique_ptr<sample_map_import_export_ui::FileChooserSlot> slot)
{
    if (slot == nullptr)
        return;

    // The old slot is told to close before the assignment below destroys it.
    chooser->close();
    chooser = std::move (slot);
}

void ExportCommand::close()
{
    // Only the reference goes: the application's shutdown deletes the dialogs.
    openDialog = nullptr;
    chooser->close();
}

void ExportCommand::run()
{
    // This copy only answers two questions, whether there are regions and whether there are layer
    // templates. What gets exported is captured again in start.
    const auto data = host.captureProjectForExport();

    if (data.sampleMap.regions.isEmpty())
        return;

    // A dialog still open from an earlier call leaves its modal state with result 0.
    if (auto* previous = openDialog.getComponent(); previous != nullptr && previous->isCurrentlyModal (false))
        previous->exitModalState (0);

    openDialog = nullptr;

    // The dialog can outlive the command, because close drops the reference without deleting the
    // window. Its callback therefore checks the flag before it uses this.
    const std::weak_ptr<bool> weakAlive = alive;
    const auto initial = host.currentExportSettings();
    openDialog = host.showExportDialog (initial, ! data.sampleMap.perrowNativeLayerTemplates.isEmpty(), [this, weakAlive] (Settings confirmed)
                                        {
        if (const auto stillAlive = weakAlive.lock(); stillAlive != nullptr && *stillAlive)
            confirm (confirmed); });
}

void ExportCommand::confirm (Settings settings)
{
    openDialog = nullptr;

    // Stored before the chooser opens: the later steps read the options back through
    // currentExportSettings, and the choices are kept even if the user then cancels the chooser.
    host.storeExportSettings (settings);

    const auto baseName = corvane::project_name::ofProject (host.projectNameForExport(), host.openProjectFileForExport());
    // The purpose selects which remembered folder the chooser starts in, and chooserReturned
    // stores the new folder under the same one.
    const auto purpose = settings.exportPerrowNative ? Purpose::perrowNativeSampleMaps : Purpose::exportFiles;
    const auto folder = host.defaultExportDirectory (purpose);
    // Samples alone need just a folder. As soon as another format is on, the user names a file
    // instead: samples with SFZ makes this false.
    const bool folderMode = settings.exportSamples && ! (settings.exportSmp || settings.exportSfz || settings.exportSf2 || settings.exportPerrowNative);

    sample_map_import_export_ui::FileChooserRequest request;

    if (folderMode)
    {
        request.title = "Choose samples export folder...";
        request.initialLocation = folder;
        request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;
    }
    else
    {
        request.title = "Save project export as...";
        // Without a remembered folder the location stays empty, and the base name isn't suggested
        // either, rather than building a path from an empty one.
        request.initialLocation = folder.getFullPathName().isNotEmpty() ? folder.getChildFile (baseName) : juce::File();
        // warnAboutOverwriting is left out, so the chooser doesn't ask about the typed name.
        // checkAndAsk asks instead, for all planned entries that exist.
        request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
    }

    const std::weak_ptr<bool> weakAlive = alive;
    // The mode, base name and purpose travel with the callback because they belong to the request
    // that was opened; the options could have changed by the time it answers.
    chooser->open (request, [this, weakAlive, folderMode, baseName, purpose] (const juce::Array<juce::File>& chosen)
                   {
        if (const auto stillAlive = weakAlive.lock(); stillAlive != nullptr && *stillAlive)
            chooserReturned (chosen.isEmpty() ? juce::File() : chosen.getFirst(), folderMode, baseName, purpose); });
}

void ExportCommand::chooserReturned (const juce::File& result, bool folderMode, const juce::String& baseName, Purpose purpose)
{
    const bool hasResult = result.getFullPathName().isNotEmpty();
    // In file mode /out/Kit.sfz gives the target /out, and the base comes from the file name
    // without a known export extension. In folder mode the chosen folder is the target itself and
    // the project's name is the base.
    const auto target = folderMode ? result : (hasResult ? result.getParentDirectory() : juce::File());
    const auto base = folderMode ? baseName : corvane::export_naming::stripKnownExportExtension (result.getFileName().trim());
    const auto nativeFolder = arrangerFolderFromPathText (host.arrangerSampleMapsPathText());

    // Remembered as soon as a folder is known, even if the name turns out empty or the export is
    // later refused or cancelled.
    if (target.getFullPathName().isNotEmpty())
        host.rememberExportDirectory (target, purpose);

    // An empty target means the chooser was cancelled, and an empty base leaves nothing to name
    // the files by. Both end without a message.
    if (target.getFullPathName().isEmpty() || base.isEmpty())
        return;

    // Entries an earlier export set aside and never put back go back first, so that
    // the prompt below lists them as what they are.
    const auto settings = host.currentExportSettings();
    const auto leftovers = CorvaneExportReplacement::recoverLeftovers (
        CorvaneExporter::getPlannedOutputs (target, base, host.captureProjectForExport(), settings, nativeFolder, CorvaneExporter::nativeOutputPlanner()));

    // Any text returned has to be read first, so checkAndAsk then waits until the notice is
    // dismissed. Either way it draws up its own plan after the recovery.
    if (leftovers.isEmpty())
    {
        checkAndAsk (target, base, nativeFolder);
        return;
    }

    const std::weak_ptr<bool> weakAlive = alive;
    host.showExportNotice (leftovers, [this, weakAlive, target, base, nativeFolder]
                           {
        if (const auto stillAlive = weakAlive.lock(); stillAlive != nullptr && *stillAlive)
            checkAndAsk (target, base, nativeFolder); });
}

juce::File ExportCommand::openProjectFile() const
{
    return host.openProjectFileForExport();
}

void ExportCommand::showMessage (const juce::String& message) const
{
    host.showExportMessage (message);
}

void ExportCommand::checkAndAsk (const juce::File& target, const juce::String& base, const juce::File& nativeFolder)
{
    const auto settings = host.currentExportSettings();
    const auto data = host.captureProjectForExport();
    const auto planned = CorvaneExporter::getPlannedOutputs (target, base, data, settings, nativeFolder, CorvaneExporter::nativeOutputPlanner());

    // Never offered: the export would take away the open project, the audio it reads
    // or files outside the target, or leave regions out.
    if (const auto refusal = CorvaneExportReplacement::refusalFor (planned, target, data, openProjectFile()); refusal.isNotEmpty())
    {
        showMessage (refusal);
        return;
    }

    const auto existing = CorvaneExportReplacement::existingEntries (planned);

    if (existing.isEmpty())
    {
        // Nothing to replace; what a failed export made is still taken away.
        auto replacement = std::make_shared<CorvaneExportReplacement>();
        replacement->noteNewEntries (planned);
        start (target, base, nativeFolder, std::move (replacement));
        return;
    }

    const std::weak_ptr<bool> weakAlive = alive;
    host.askToReplaceExport (CorvaneExportReplacement::promptMessage (existing), [this, weakAlive, target, base, nativeFolder] (int answer)
                             {
        // Nothing has been moved aside yet, so any answer but 0 can simply return and the existing
        // entries stay where they are.
        const auto stillAlive = weakAlive.lock();

        if (stillAlive == nullptr || ! *stillAlive || answer != 0)
            return;

        // The map, the project or the folder may have changed while the prompt was up:
        // list and check again.
        const auto now = host.captureProjectForExport();
        const auto current = host.currentExportSettings();
        const auto plannedNow = CorvaneExporter::getPlannedOutputs (target, base, now, current, nativeFolder, CorvaneExporter::nativeOutputPlanner());

        if (const auto refusal = CorvaneExportReplacement::refusalFor (plannedNow, target, now, openProjectFile()); refusal.isNotEmpty())
        {
            showMessage (refusal);
            return;
        }

        auto replacement = std::make_shared<CorvaneExportReplacement>();
        // Comes before moveAside, while the user's items are still in place and can be told from
        // what the export will make.
        replacement->noteNewEntries (plannedNow);
        juce::String error;

        // The existing entries are listed afresh, so one that appeared while the prompt was up is
        // moved aside too. If moving fails, the export never starts.
        if (! replacement->moveAside (CorvaneExportReplacement::existingEntries (plannedNow), error))
        {
            showMessage (error);
            return;
        }

        start (target, base, nativeFolder, std::move (replacement)); });
}

// Takes its copies on the message thread and builds a job that captures values and not this, so
// edits made during the export don't reach the worker. The job exports, then settles the replaced
// items, and only then returns its result. The replacement is a shared pointer because a
// std::function has to be copyable.
void ExportCommand::start (const juce::File& target, const juce::String& baseName, const juce::File& nativeFolder,
                           std::shared_ptr<CorvaneExportReplacement> replacement)
{
    const auto data = host.captureProjectForExport();
    const auto settings = host.currentExportSettings();
    auto exporter = host.makeExporter();
    const auto places = describeWhereTheExportWent (
        target, CorvaneExporter::getPlannedOutputs (target, baseName, data, settings, nativeFolder, CorvaneExporter::nativeOutputPlanner()));

    // A host may return an empty function; calling that would throw, so the default exporter takes
    // its place.
    if (! exporter)
        exporter = defaultExporter (openProjectFile());

    ExportJob job = [target, baseName, nativeFolder, data, settings, exporter, replacement] (const std::function<bool (double)>& progress)
    {
        ExportOperationResult result;

        // Finds the first planned .SMP file, if there is one. This is still only a plan, so the
        // completion checks that the file exists before telling the host.
        for (const auto& o : CorvaneExporter::getPlannedOutputs (target, baseName, data, settings, nativeFolder))
        {
            if (! o.isFolder && o.file.hasFileExtension (".SMP;.smp"))
            {
                result.projectFile = o.file;
                break;
            }
        }

        result.ok = exporter (target, baseName, data, settings, nativeFolder, progress, &result.cancelled, result.error);
        // What the format steps of that export, on this thread, could not keep.
        const auto stepNotices = CorvaneExporter::takeClosingNotices();

        if (result.ok && ! result.cancelled)
        {
            // Each description may be empty. Empty ones are removed before joining, so no stray
            // spaces get into the message.
            juce::StringArray notices { CorvaneExporter::describeLeftOutNoteOffLayers (data, settings),
                                        CorvaneExporter::describeReleaseLoopsLeftOut (data, settings),
                                        CorvaneExporter::describeNativeTuningLost (data, settings),
                                        corvane::native_levels::describeLost (data, settings) };
            notices.addArray (stepNotices);
            notices.removeEmptyStrings();
            result.notice = notices.joinIntoString (" ");
        }

        if (replacement != nullptr)
        {
            // Only a full success gives up the old items. A result that is both ok and cancelled
            // counts as a cancel and goes to restore.
            if (result.ok && ! result.cancelled)
            {
                replacement->discard();
            }
            else if (! replacement->restore())
            {
                // Reached only when restore couldn't put everything back. After a cancel the
                // completion doesn't show error, so the sentence goes into keptAside; after a
                // failure it follows the error text, with a space between if there is one.
                if (result.cancelled)
                    result.keptAside = replacement->describeKeptAside (true);
                else
                    result.error = (result.error.isNotEmpty() ? result.error + " " : juce::String()) + replacement->describeKeptAside (false);
            }
        }

        return result;
    };

    const std::weak_ptr<bool> weakAlive = alive;
    // The job has already settled the files by the time this is called, so if the command is gone
    // only the reporting is lost.
    host.runExportWithProgress (std::move (job), [this, weakAlive, places] (const ExportOperationResult& result)
                                {
        if (const auto stillAlive = weakAlive.lock(); stillAlive == nullptr || ! *stillAlive)
            return;

        // A cancel says nothing, unless the user's own items couldn't be put back.
        if (result.cancelled)
        {
            if (result.keptAside.isNotEmpty())
                showMessage (result.keptAside);
            return;
        }

        if (result.ok)
        {
            if (result.projectFile.getFullPathName().isNotEmpty() && result.projectFile.existsAsFile())
                host.exportWroteProjectFile (result.projectFile);
            host.exportFinished();

            // Files that went outside the chosen folder, and what a format left out, are
            // said where the user must see them, not only in the passing status line.
            const juce::StringArray closing { places, result.notice };

            // With both parts empty only the line breaks remain, trim removes them and no prompt
            // opens. With one part, trim drops the blank line beside it.
            if (const auto message = closing.joinIntoString ("\n\n").trim(); message.isNotEmpty())
                showMessage (message);
            return;
        }

        // An exporter can fail without setting an error; the fixed sentence keeps the prompt from
        // being blank.
        showMessage (result.error.isNotEmpty() ? result.error : juce::String ("Couldn't export project.")); });
}
} // namespace main_component_export

void MainComponent::exportProject()
{
    // The command is null until installExport has run, and the menu item then does nothing.
    if (exportCommand != nullptr)
        exportCommand->run();
}

void MainComponent::installExport()
{
    main_component_export::ExportHost& host = *this;
    // The null slot makes the constructor create the desktop chooser.
    exportCommand = std::make_unique<main_component_export::ExportCommand> (host, nullptr);
}

CorvaneProjectDocument::Data MainComponent::captureProjectForExport() const
{
    return captureProjectData();
}

juce::String MainComponent::projectNameForExport() const
{
    return projectName;
}

juce::File MainComponent::openProjectFileForExport() const
{
    return currentProjectFile;
}

juce::String MainComponent::arrangerSampleMapsPathText() const
{
    return perrowNativeSampleMapsPath;
}

corvane::export_settings::Settings MainComponent::currentExportSettings() const
{
    return exportSettings;
}

void MainComponent::storeExportSettings (const corvane::export_settings::Settings& settings)
{
    // currentExportSettings returns this field, not the saved copy, so the steps after the dialog
    // depend on this assignment.
    exportSettings = settings;
    corvane::export_settings::save (settings);
}

juce::Component* MainComponent::showExportDialog (const corvane::export_settings::Settings& initial, bool hasTemplates,
                                                  std::function<void (corvane::export_settings::Settings)> onConfirm)
{
    // The path text goes through the same function as in chooserReturned, so the dialog and the
    // export resolve it alike.
    return corvane::ui::launchExportDialog (this, initial, hasTemplates, std::move (onConfirm),
                                            main_component_export::arrangerFolderFromPathText (perrowNativeSampleMapsPath));
}

juce::File MainComponent::defaultExportDirectory (corvane::file_chooser_state::Purpose purpose) const
{
    return corvane::file_chooser_state::getDefaultDirectory (purpose);
}

void MainComponent::rememberExportDirectory (const juce::File& chosen, corvane::file_chooser_state::Purpose purpose)
{
    corvane::file_chooser_state::rememberSelection (chosen, purpose);
}

void MainComponent::askToReplaceExport (const juce::String& message, std::function<void (int)> onResult)
{
    // checkAndAsk takes 0 as consent and anything else as a refusal, so the box must report 0 for
    // Replace and for nothing else.
    corvane::ui::ChoiceBox::show (corvane::ui::ChoiceBox::replaceExistingExport (message, this), std::move (onResult));
}

void MainComponent::showExportMessage (const juce::String& message)
{
    // No follow-up is passed, since no step waits for this message. showExportNotice is the
    // variant that continues the chain.
    corvane::ui::showCenteredMessagePrompt (this, "Export", message, "OK", 1.0f, {});
}

void MainComponent::showExportNotice (const juce::String& message, std::function<void()> then)
{
    corvane::ui::showCenteredMessagePrompt (this, "Export", message, "OK", 1.0f, std::move (then));
}

void MainComponent::runExportWithProgress (main_component_export::ExportJob job,
                                           std::function<void (const main_component_export::ExportOperationResult&)> completion)
{
    using Task = sample_map_batch_progress_ui::ProgressTask<main_component_export::ExportOperationResult>;
    // The pointer isn't kept, so the task has to end its own life. The job and the completion are
    // moved into it.
    new Task ("Exporting", *this, Task::FractionJob (std::move (job)), std::move (completion), 10000);
}

main_component_export::Exporter MainComponent::makeExporter() const
{
    // The path is copied into the exporter here, so the worker doesn't read the field.
    return main_component_export::defaultExporter (currentProjectFile);
}

void MainComponent::exportWroteProjectFile (const juce::File& projectFile)
{
    // The written copy only joins the recent files; currentProjectFile is left alone, so the open
    // project stays the same.
    rememberRecentFile (projectFile);
}

void MainComponent::exportFinished()
{
    statusNotice.show ("Export finished.");
}
