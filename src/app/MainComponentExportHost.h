#pragma once

#include "app/CorvaneFileChooserState.h"
#include "export/CorvaneExportSettings.h"
#include "project/CorvaneProjectDocument.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// What the File menu's export command (main_component_export::ExportCommand) reaches of
// the main component and the desktop: the project, the stored options, the dialog,
// the chooser folders, the prompts, the progress window and the exporter.
// MainComponent implements it with the real dialogs and exporter; tests implement it
// with fakes. Message thread, except the exporter, which the progress window's worker
// runs.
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
    // After a finished export: the sentences naming what a format left out, or empty.
    juce::String notice;
};

// The export job as the progress window runs it: reports fractions, returns its result.
using ExportJob = std::function<ExportOperationResult (const std::function<bool (double)>& progress)>;

// The export itself, on the worker thread, over copies taken before it starts.
using Exporter = std::function<bool (const juce::File& target, const juce::String& projectName,
                                     const CorvaneProjectDocument::Data& data, const Settings& settings,
                                     const juce::File& nativeFolder, std::function<bool (double)> progress,
                                     bool* cancelled, juce::String& error)>;

// CorvaneExporter::exportProject with the default format writers, refusing to replace
// the open project file.
Exporter defaultExporter (const juce::File& openProjectFile);

class ExportHost
{
public:
    virtual ~ExportHost() = default;

    // The whole project as it would be saved now.
    virtual CorvaneProjectDocument::Data captureProjectForExport() const = 0;
    // The project name and the current project file.
    virtual juce::String projectNameForExport() const = 0;
    virtual juce::File openProjectFileForExport() const = 0;
    // The arranger's sample-maps path as loaded (text).
    virtual juce::String arrangerSampleMapsPathText() const = 0;

    // The current export options, and where confirmed ones go (the main component's
    // record, then the settings section "ExportSettings").
    virtual Settings currentExportSettings() const = 0;
    virtual void storeExportSettings (const Settings& settings) = 0;

    // Opens the export dialog; returns its window (may be null).
    virtual juce::Component* showExportDialog (const Settings& initial, bool hasNativeLayerTemplates,
                                               std::function<void (Settings)> onConfirm) = 0;

    // The chooser folders remembered per purpose.
    virtual juce::File defaultExportDirectory (corvane::file_chooser_state::Purpose purpose) const = 0;
    virtual void rememberExportDirectory (const juce::File& chosen, corvane::file_chooser_state::Purpose purpose) = 0;

    // "Replace Existing Export?": onResult gets 0 for "Replace", anything else cancels.
    virtual void askToReplaceExport (const juce::String& message, std::function<void (int)> onResult) = 0;
    // The centred message prompt titled "Export" with "OK".
    virtual void showExportMessage (const juce::String& message) = 0;
    // The same prompt, calling `then` once it has been dismissed.
    virtual void showExportNotice (const juce::String& message, std::function<void()> then) = 0;

    // Runs the job behind the progress window titled "Exporting" and hands its result
    // to the completion on the message thread (also after a cancel).
    virtual void runExportWithProgress (ExportJob job, std::function<void (const ExportOperationResult&)> completion) = 0;

    // The export the job runs (any thread); usually defaultExporter.
    virtual Exporter makeExporter() const = 0;

    // Told the written ".SMP" copy after a successful export.
    virtual void exportWroteProjectFile (const juce::File& projectFile) = 0;
    // Told once an export has succeeded, after everything else; shows that it is done.
    virtual void exportFinished() = 0;
};
} // namespace main_component_export
