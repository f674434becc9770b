#pragma once

#include "app/CorvaneFileChooserState.h"
#include "export/CorvaneExportSettings.h"
#include "export/CorvaneExporter.h"
#include "project/CorvaneProjectDocument.h"
#include "ui/SampleFileChooserSlot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class CorvaneExportReplacement;

// The File menu's "Export": the export dialog, the stored options, the chooser, the
// replace prompt, the export behind a cancellable progress window and the outcome.
// A chain of asynchronous steps on the message thread; only the export itself runs on
// the progress window's worker thread, over copies taken before it starts.
//
// "Replace" never deletes what the user made: an export that would replace the open
// project or the samples the map plays, that would write through a folder linked out
// of the target, or that would leave out a region whose audio is missing, is refused
// with a message (when the target is chosen, again after the replace prompt, and in
// the pipeline itself); the entries in the way are moved aside and deleted only once
// the export has succeeded (put back otherwise; see CorvaneExportReplacement), and
// entries an earlier export left aside when it was killed are put back, or named, at
// the next export into their folder.
namespace main_component_export
{
using Settings = corvane::export_settings::Settings;

// The result of the export job.
struct ExportOperationResult
{
    bool ok = false;
    bool cancelled = false;
    juce::String error;
    juce::File projectFile; // the ".SMP" copy the export planned to write, if any
    // After a cancel: the sentence naming replaced items that couldn't be put back.
    juce::String keptAside;
};

// The export job as the progress window runs it: reports fractions, returns its result.
using ExportJob = std::function<ExportOperationResult (const std::function<bool (double)>& progress)>;

// What the command reaches of the main component and the desktop. The defaults
// (MainComponent::installExport) are the real dialogs, prompts and progress window;
// tests pass fakes. Message thread.
struct Services
{
    // The whole project as it would be saved now.
    std::function<CorvaneProjectDocument::Data()> captureProject;
    // The main component's project name and current project file.
    std::function<juce::String()> getProjectName;
    std::function<juce::File()> getCurrentProjectFile;
    // The arranger's sample-maps path as loaded (text).
    std::function<juce::String()> getArrangerSampleMapsPath;

    // The current export options, and where confirmed ones go (the main component's
    // record, then the settings section "ExportSettings").
    std::function<Settings()> getSettings;
    std::function<void (const Settings&)> storeSettings;

    // Opens the export dialog; returns its window (may be null).
    std::function<juce::Component* (const Settings& initial, bool hasNativeLayerTemplates, std::function<void (Settings)> onConfirm)>
        showExportDialog;

    // The chooser folders remembered per purpose.
    std::function<juce::File (corvane::file_chooser_state::Purpose)> getDefaultDirectory;
    std::function<void (const juce::File&, corvane::file_chooser_state::Purpose)> rememberSelection;

    // "Replace Existing Export?": onResult gets 0 for "Replace", anything else cancels.
    std::function<void (const juce::String& message, std::function<void (int)> onResult)> showReplacePrompt;
    // The centred message prompt titled "Export" with "OK".
    std::function<void (const juce::String& message)> showMessage;
    // The same prompt, calling `then` once it has been dismissed. Empty: showMessage
    // is used and the command goes on at once.
    std::function<void (const juce::String& message, std::function<void()> then)> showNotice;

    // Runs the job behind the progress window titled "Exporting" and hands its result
    // to the completion on the message thread (also after a cancel).
    std::function<void (ExportJob job, std::function<void (const ExportOperationResult&)> completion)> runWithProgress;

    // The export itself (any thread); default CorvaneExporter::exportProject.
    std::function<bool (const juce::File& target, const juce::String& projectName, const CorvaneProjectDocument::Data& data,
                        const Settings& settings, const juce::File& nativeFolder, std::function<bool (double)> progress,
                        bool* cancelled, juce::String& error)>
        exportProject;

    // Told the written ".SMP" copy after a successful export.
    std::function<void (const juce::File&)> addRecentProject;
};

// The arranger's sample-maps folder from its path text: trimmed, a leading "~"
// standing for the home folder; empty text gives no folder.
juce::File arrangerFolderFromPathText (const juce::String& pathText);

// The command. One per main component; it holds the open dialog and the chooser
// between the steps. Message thread only.
class ExportCommand
{
public:
    // A null chooser slot means the desktop's own chooser (JuceFileChooserSlot).
    ExportCommand (Services services, std::unique_ptr<sample_map_import_export_ui::FileChooserSlot> chooser);
    ~ExportCommand();

    // Step 1: does nothing when the map has no regions; else closes a dialog still
    // open from an earlier call and opens the export dialog.
    void run();

    // The steps after the dialog, for the dialog's callback and for tests.
    void confirm (Settings settings);
    void chooserReturned (const juce::File& result, bool folderMode, const juce::String& baseName,
                          corvane::file_chooser_state::Purpose purpose);

    // Closes the chooser and lets go of the dialog (shutdown).
    void close();

    // The chooser slot (tests put in their own and answer its requests), and the open
    // dialog window.
    sample_map_import_export_ui::FileChooserSlot& getChooser() noexcept { return *chooser; }
    void setChooser (std::unique_ptr<sample_map_import_export_ui::FileChooserSlot> slot);
    juce::Component* getOpenDialog() const noexcept { return openDialog.getComponent(); }
    Services& getServices() noexcept { return services; }

private:
    void start (const juce::File& target, const juce::String& baseName, const juce::File& nativeFolder,
                std::shared_ptr<CorvaneExportReplacement> replacement);
    void checkAndAsk (const juce::File& target, const juce::String& baseName, const juce::File& nativeFolder);
    juce::File openProjectFile() const;
    void showMessage (const juce::String& message) const;

    Services services;
    std::unique_ptr<sample_map_import_export_ui::FileChooserSlot> chooser;
    juce::Component::SafePointer<juce::Component> openDialog;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (ExportCommand)
};
} // namespace main_component_export
