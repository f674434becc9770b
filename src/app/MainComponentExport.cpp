#include "app/MainComponentExport.h"

#include "app/MainComponent.h"
#include "app/MainComponentSourceSfzUpdate.h"
#include "app/CorvaneExportDialog.h"
#include "export/CorvaneExportNaming.h"
#include "export/CorvaneExportReplacement.h"
#include "export/CorvaneExportSettingsState.h"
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
    auto text = pathText.trim();

    if (text.isEmpty())
        return {};

    if (text == "~" || text.startsWith ("~/"))
        text = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName() + text.substring (1);

    return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
}

ExportCommand::ExportCommand (Services s, std::unique_ptr<sample_map_import_export_ui::FileChooserSlot> slot)
    : services (std::move (s)), chooser (std::move (slot))
{
    if (chooser == nullptr)
        chooser = std::make_unique<sample_map_import_export_ui::JuceFileChooserSlot>();
}

ExportCommand::~ExportCommand()
{
    *alive = false;
    close();
}

void ExportCommand::setChooser (std::unique_ptr<sample_map_import_export_ui::FileChooserSlot> slot)
{
    if (slot == nullptr)
        return;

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
    if (! services.captureProject)
        return;

    const auto data = services.captureProject();

    if (data.sampleMap.regions.isEmpty())
        return;

    // A dialog still open from an earlier call leaves its modal state with result 0.
    if (auto* previous = openDialog.getComponent(); previous != nullptr && previous->isCurrentlyModal (false))
        previous->exitModalState (0);

    openDialog = nullptr;

    if (! services.showExportDialog)
        return;

    const std::weak_ptr<bool> weakAlive = alive;
    const auto initial = services.getSettings ? services.getSettings() : Settings {};
    openDialog = services.showExportDialog (initial, ! data.sampleMap.perrowNativeLayerTemplates.isEmpty(), [this, weakAlive] (Settings confirmed)
    {
        if (const auto stillAlive = weakAlive.lock(); stillAlive != nullptr && *stillAlive)
            confirm (confirmed);
    });
}

void ExportCommand::confirm (Settings settings)
{
    openDialog = nullptr;

    if (services.storeSettings)
        services.storeSettings (settings);

    const auto baseName = corvane::project_name::ofProject (services.getProjectName ? services.getProjectName() : juce::String(),
                                                            services.getCurrentProjectFile ? services.getCurrentProjectFile()
                                                                                           : juce::File());
    const auto purpose = settings.exportPerrowNative ? Purpose::perrowNativeSampleMaps : Purpose::exportFiles;
    const auto folder = services.getDefaultDirectory ? services.getDefaultDirectory (purpose) : juce::File();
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
        request.initialLocation = folder.getFullPathName().isNotEmpty() ? folder.getChildFile (baseName) : juce::File();
        request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
    }

    const std::weak_ptr<bool> weakAlive = alive;
    chooser->open (request, [this, weakAlive, folderMode, baseName, purpose] (const juce::Array<juce::File>& chosen)
    {
        if (const auto stillAlive = weakAlive.lock(); stillAlive != nullptr && *stillAlive)
            chooserReturned (chosen.isEmpty() ? juce::File() : chosen.getFirst(), folderMode, baseName, purpose);
    });
}

void ExportCommand::chooserReturned (const juce::File& result, bool folderMode, const juce::String& baseName, Purpose purpose)
{
    const bool hasResult = result.getFullPathName().isNotEmpty();
    const auto target = folderMode ? result : (hasResult ? result.getParentDirectory() : juce::File());
    const auto base = folderMode ? baseName : corvane::export_naming::stripKnownExportExtension (result.getFileName().trim());
    const auto nativeFolder = arrangerFolderFromPathText (services.getArrangerSampleMapsPath ? services.getArrangerSampleMapsPath() : juce::String());

    if (target.getFullPathName().isNotEmpty() && services.rememberSelection)
        services.rememberSelection (target, purpose);

    if (target.getFullPathName().isEmpty() || base.isEmpty() || ! services.captureProject)
        return;

    // Entries an earlier export set aside and never put back go back first, so that
    // the prompt below lists them as what they are.
    const auto settings = services.getSettings ? services.getSettings() : Settings {};
    const auto leftovers = CorvaneExportReplacement::recoverLeftovers (
        CorvaneExporter::getPlannedOutputs (target, base, services.captureProject(), settings, nativeFolder));

    if (leftovers.isEmpty())
    {
        checkAndAsk (target, base, nativeFolder);
        return;
    }

    if (! services.showNotice)
    {
        showMessage (leftovers);
        checkAndAsk (target, base, nativeFolder);
        return;
    }

    const std::weak_ptr<bool> weakAlive = alive;
    services.showNotice (leftovers, [this, weakAlive, target, base, nativeFolder]
    {
        if (const auto stillAlive = weakAlive.lock(); stillAlive != nullptr && *stillAlive)
            checkAndAsk (target, base, nativeFolder);
    });
}

juce::File ExportCommand::openProjectFile() const
{
    return services.getCurrentProjectFile ? services.getCurrentProjectFile() : juce::File();
}

void ExportCommand::showMessage (const juce::String& message) const
{
    if (services.showMessage)
        services.showMessage (message);
}

void ExportCommand::checkAndAsk (const juce::File& target, const juce::String& base, const juce::File& nativeFolder)
{
    if (! services.captureProject)
        return;

    const auto settings = services.getSettings ? services.getSettings() : Settings {};
    const auto data = services.captureProject();
    const auto planned = CorvaneExporter::getPlannedOutputs (target, base, data, settings, nativeFolder);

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
        start (target, base, nativeFolder, nullptr);
        return;
    }

    if (! services.showReplacePrompt)
        return;

    const std::weak_ptr<bool> weakAlive = alive;
    services.showReplacePrompt (CorvaneExportReplacement::promptMessage (existing), [this, weakAlive, target, base, nativeFolder] (int answer)
    {
        const auto stillAlive = weakAlive.lock();

        if (stillAlive == nullptr || ! *stillAlive || answer != 0 || ! services.captureProject)
            return;

        // The map, the project or the folder may have changed while the prompt was up:
        // list and check again.
        const auto now = services.captureProject();
        const auto current = services.getSettings ? services.getSettings() : Settings {};
        const auto plannedNow = CorvaneExporter::getPlannedOutputs (target, base, now, current, nativeFolder);

        if (const auto refusal = CorvaneExportReplacement::refusalFor (plannedNow, target, now, openProjectFile()); refusal.isNotEmpty())
        {
            showMessage (refusal);
            return;
        }

        auto replacement = std::make_shared<CorvaneExportReplacement>();
        juce::String error;

        if (! replacement->moveAside (CorvaneExportReplacement::existingEntries (plannedNow), error))
        {
            showMessage (error);
            return;
        }

        start (target, base, nativeFolder, std::move (replacement));
    });
}

void ExportCommand::start (const juce::File& target, const juce::String& baseName, const juce::File& nativeFolder,
                           std::shared_ptr<CorvaneExportReplacement> replacement)
{
    if (! services.runWithProgress || ! services.captureProject)
    {
        if (replacement != nullptr)
            replacement->restore();
        return;
    }

    const auto data = services.captureProject();
    const auto settings = services.getSettings ? services.getSettings() : Settings {};
    auto exporter = services.exportProject;

    if (! exporter)
        exporter = [openProject = openProjectFile()] (const juce::File& t, const juce::String& n, const CorvaneProjectDocument::Data& d,
                                                      const Settings& s, const juce::File& f, std::function<bool (double)> p, bool* c,
                                                      juce::String& e)
        {
            return CorvaneExporter::exportProject (t, n, d, s, f, std::move (p), c, e, CorvaneExporter::defaultFormatWriters(), openProject);
        };

    ExportJob job = [target, baseName, nativeFolder, data, settings, exporter, replacement] (const std::function<bool (double)>& progress)
    {
        ExportOperationResult result;

        for (const auto& o : CorvaneExporter::getPlannedOutputs (target, baseName, data, settings, nativeFolder))
        {
            if (! o.isFolder && o.file.hasFileExtension (".SMP;.smp"))
            {
                result.projectFile = o.file;
                break;
            }
        }

        result.ok = exporter (target, baseName, data, settings, nativeFolder, progress, &result.cancelled, result.error);

        if (replacement != nullptr)
        {
            if (result.ok && ! result.cancelled)
            {
                replacement->discard();
            }
            else if (! replacement->restore())
            {
                if (result.cancelled)
                    result.keptAside = replacement->describeKeptAside (true);
                else
                    result.error = (result.error.isNotEmpty() ? result.error + " " : juce::String()) + replacement->describeKeptAside (false);
            }
        }

        return result;
    };

    const std::weak_ptr<bool> weakAlive = alive;
    services.runWithProgress (std::move (job), [this, weakAlive] (const ExportOperationResult& result)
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
            if (result.projectFile.getFullPathName().isNotEmpty() && result.projectFile.existsAsFile() && services.addRecentProject)
                services.addRecentProject (result.projectFile);
            return;
        }

        showMessage (result.error.isNotEmpty() ? result.error : juce::String ("Couldn't export project."));
    });
}
} // namespace main_component_export

void MainComponent::exportProject()
{
    if (exportCommand != nullptr)
        exportCommand->run();
}

void MainComponent::installExport()
{
    if (commandActions.project.exportProject)
        return; // parts that bring their own command keep it

    main_component_export::Services services;

    services.captureProject = [this] { return captureProjectData(); };
    services.getProjectName = [this] { return projectName; };
    services.getCurrentProjectFile = [this] { return currentProjectFile; };
    services.getArrangerSampleMapsPath = [this] { return perrowNativeSampleMapsPath; };
    services.getSettings = [this] { return exportSettings; };
    services.storeSettings = [this] (const corvane::export_settings::Settings& settings)
    {
        exportSettings = settings;
        corvane::export_settings::save (settings);
    };
    services.showExportDialog = [this] (const corvane::export_settings::Settings& initial, bool hasTemplates,
                                        std::function<void (corvane::export_settings::Settings)> onConfirm) -> juce::Component*
    {
        return corvane::ui::launchExportDialog (this, initial, hasTemplates, std::move (onConfirm));
    };
    services.getDefaultDirectory = [] (corvane::file_chooser_state::Purpose purpose)
    {
        return corvane::file_chooser_state::getDefaultDirectory (purpose);
    };
    services.rememberSelection = [] (const juce::File& chosen, corvane::file_chooser_state::Purpose purpose)
    {
        corvane::file_chooser_state::rememberSelection (chosen, purpose);
    };
    services.showReplacePrompt = [this] (const juce::String& message, std::function<void (int)> onResult)
    {
        corvane::ui::ChoiceBox::show (corvane::ui::ChoiceBox::replaceExistingExport (message, this), std::move (onResult));
    };
    services.showMessage = [this] (const juce::String& message)
    {
        corvane::ui::showCenteredMessagePrompt (this, "Export", message, "OK", 1.0f, {});
    };
    services.showNotice = [this] (const juce::String& message, std::function<void()> then)
    {
        corvane::ui::showCenteredMessagePrompt (this, "Export", message, "OK", 1.0f, std::move (then));
    };
    services.runWithProgress = [this] (main_component_export::ExportJob job,
                                       std::function<void (const main_component_export::ExportOperationResult&)> completion)
    {
        using Task = sample_map_batch_progress_ui::ProgressTask<main_component_export::ExportOperationResult>;
        new Task ("Exporting", *this, Task::FractionJob (std::move (job)), std::move (completion), 10000);
    };
    services.addRecentProject = [this] (const juce::File& file)
    {
        rememberRecentFile (file);
    };

    exportCommand = std::make_unique<main_component_export::ExportCommand> (std::move (services), nullptr);
    commandActions.project.exportProject = [this] { exportProject(); };
}
