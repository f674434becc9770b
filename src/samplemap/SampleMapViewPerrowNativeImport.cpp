/*
 * Brings chosen .msamp files into the page's map as a chain of callbacks: the chooser hands its
 * files to the import method, whose job reads them and whose completion asks how to apply the
 * samples. Samples and messages travel in the launcher's outcome, while the layer templates go
 * through a shared array that the job fills and the final step reads. The callbacks that touch the
 * page hold it weakly and test it again at each stage, because it may go while a window is open.
 */
#include "samplemap/SampleMapView.h"

#include "import/CorvanePerrowNativeImporter.h"
#include "samplemap/SampleMapInstrumentImportController.h"
#include "ui/CenteredMessagePrompt.h"
#include "ui/SampleMapImportActions.h"

#include <memory>

// The arranger's native sample maps into the map: the "Import MSAMP" chooser, the
// importer behind the progress window, the add-or-replace question, the layers with
// their templates (re-keyed to the new layers' ids in the same undo step), the warnings
// and the project naming of a single imported file. Message thread; only the importer
// runs on the progress window's worker.

namespace
{
const juce::String importTitle { "Import MSAMP" };
const juce::String progressTitle { "Importing MSAMP" };
const juce::String warningsTitle { "MSAMP Import Warnings" };
const juce::String fallbackError { "Couldn't import the Perrow native sample maps." };
} // namespace

void SampleMapView::promptImportPerrowNativeSampleMaps()
{
    juce::WeakReference<SampleMapView> self (this);
    const auto folders = sample_map_import_export_ui::withHomeFolderFallback (services.rememberedFolders);
    sample_map_import_export_ui::promptLoadMultipleFiles (
        loadSamplesChooser, folders, importTitle, {}, "*.msamp", sample_map_import_export_ui::ChooserPurpose::perrowNativeSampleMaps,
        [self] (const juce::Array<juce::File>& files)
        {
            // An empty choice ends here and leaves the map alone.
            if (self != nullptr && ! files.isEmpty())
                self->importPerrowNativeSampleMapFiles (files);
        });
}

// Returns false only for an empty file list, and then onFinished is not called. True means that
// the job was handed to a launcher, not that samples arrived: that is what onFinished tells, and
// it may be left empty.
bool SampleMapView::importPerrowNativeSampleMapFiles (const juce::Array<juce::File>& files,
                                                      std::function<void (bool imported)> onFinished)
{
    if (files.isEmpty())
        return false;

    // A lone layer without regions counts as an empty map: 0 regions and 1 layer give false, 0
    // regions and 2 layers give true. The value is taken before the job starts, and the later
    // steps use this copy.
    const bool hasExistingContent = ! document.getState().regions.isEmpty() || document.getState().layers.size() > 1;
    juce::WeakReference<SampleMapView> self (this);

    // The templates travel beside the launcher's outcome, which carries samples only.
    auto templates = std::make_shared<juce::Array<CorvanePerrowNativeLayerTemplateState>>();

    // The job captures only the file list and the shared array, never the page, so it can run off
    // the message thread. It fills the array before it returns its outcome, and the completion
    // reads it only afterwards.
    SampleMapInstrumentImportController::Job job = [files, templates] (const std::function<bool (double)>& progress)
    {
        auto result = CorvanePerrowNativeImporter::importFiles (files, progress);
        *templates = std::move (result.layerTemplates);
        SampleMapInstrumentImportController::Outcome outcome { importTitle, warningsTitle, fallbackError,
                                                               std::move (result.samples), result.error, result.warnings };
        outcome.cancelled = result.cancelled;
        return outcome;
    };

    auto finish = [onFinished] (bool imported)
    {
        if (onFinished)
            onFinished (imported);
    };

    SampleMapInstrumentImportController::Completion completion =
        [self, files, templates, hasExistingContent, finish] (const SampleMapInstrumentImportController::Outcome& outcome)
    {
        // With the page gone there is nothing to import into, and onFinished is not called either.
        if (self == nullptr)
            return;

        if (outcome.cancelled)
            return finish (false);

        // Later callbacks hold copies of this, hence its own test of the page. The height scale
        // counts only for the built-in prompt; showMessage takes none.
        const auto show = [self] (const juce::String& title, const juce::String& text, float heightScale)
        {
            if (self == nullptr)
                return;

            if (self->showMessage)
                self->showMessage (title, text);
            else
                corvane::ui::showCenteredMessagePrompt (self.get(), title, text, "OK", heightScale, {});
        };

        // No samples means failure even when the importer gave no error text, and its warnings are
        // then not shown.
        if (outcome.samples.isEmpty())
        {
            show (importTitle, outcome.error.isNotEmpty() ? outcome.error : fallbackError, 1.0f);
            return finish (false);
        }

        // Copied because the outcome is only a reference here, while the answer to the question
        // may come after this completion has returned.
        const auto samples = outcome.samples;
        const auto warnings = outcome.warnings;

        sample_map_state_actions::promptImportProjectSampleInfos (
            self.get(), importTitle, samples, hasExistingContent,
            [self, files, templates, hasExistingContent, samples, warnings, show, finish] (bool replace)
            {
                if (self == nullptr)
                    return;

                const auto apply = [self, files, templates, hasExistingContent, samples, warnings, show, finish, replace]
                {
                    if (self == nullptr)
                        return;

                    // Added to a map with content, the map keeps no templates at all.
                    const bool keepTemplates = replace || ! hasExistingContent;
                    // A null pointer stands for no templates. Adding to a map with content passes
                    // null; replacing, or adding to an empty map, passes the imported ones.
                    self->importProjectSampleInfos (samples, replace, keepTemplates ? templates.get() : nullptr);

                    if (warnings.isNotEmpty())
                        show (warningsTitle, warnings, 1.5f);

                    // The page is tested again after the import and the warning. Two or more files
                    // give no single file to name the project after, so the owner is not told. The
                    // flag is true when the map now holds only this import.
                    if (self != nullptr && files.size() == 1 && self->onInstrumentFileImported)
                        self->onInstrumentFileImported (files.getFirst(), replace || ! hasExistingContent);

                    finish (true);
                };

                // Only a replacement that would discard content needs the owner's consent, and
                // only when the owner has set the hook; otherwise the import is applied at once.
                if (replace && hasExistingContent && self->confirmReplaceProject)
                    self->confirmReplaceProject ([apply] (bool mayReplace)
                                                 {
                                                     if (mayReplace)
                                                         apply(); });
                else
                    apply();
            });
    };

    if (instrumentImportLauncher)
        instrumentImportLauncher (progressTitle, std::move (job), std::move (completion));
    else
        SampleMapInstrumentImportController::progressWindowLauncher (*this) (progressTitle, std::move (job), std::move (completion));

    return true;
}
