/*
 * Connects the import logic to its windows: a progress task for reading files, a message prompt
 * for results and a choice box for add or replace. importFiles splits its work into a job that
 * only reads and a completion that decides whether the samples are dropped, reported as empty or
 * handed on. importSampleInfos then works directly on the layer, region and selection variables
 * the caller passes by reference. No state is kept here between calls, so whatever a later
 * callback needs is captured by value.
 */
#include "ui/SampleMapImportActions.h"
#include "model/SampleMapRegionList.h"

#include "ui/CenteredMessagePrompt.h"
#include "ui/ProgressTask.h"
#include "ui/SampleMapImportExportUI.h"

namespace sample_map_state_actions
{
// A namespace-scope const has internal linkage by default; the extern declaration in the included
// header is what makes this definition visible to other source files.
const juce::String addOrReplaceImportedLayersQuestion {
    "The sample map already contains layers. Do you want to add the imported layers after the existing ones, "
    "or replace the current sample map?"
};

namespace
{
const juce::String loadSamplesTitle { "Load Samples" };
constexpr int importCancelTimeoutMs = 10000;
} // namespace

void importFiles (const juce::Array<juce::File>& files,
                  juce::Component* context,
                  std::function<void()> beforeImport,
                  ImportedSamplesHandler onImported,
                  sample_map_region_file_actions::ImportFileReader read)
{
    using sample_map_region_file_actions::PreparedImportResult;

    if (files.isEmpty() || context == nullptr)
        return;

    // The component can be deleted while the files are being read, so the completion holds a weak
    // pointer that turns null instead of a raw one that would dangle.
    juce::Component::SafePointer<juce::Component> weakContext (context);

    // The job owns copies of the file list and the reader because importFiles returns before the
    // reading is finished.
    auto job = [files, read = std::move (read)] (const sample_map_batch_progress_ui::FractionReporter& report)
    {
        return sample_map_region_file_actions::prepareImport (files, report, read);
    };

    auto completion = [weakContext, beforeImport = std::move (beforeImport),
                       onImported = std::move (onImported)] (const PreparedImportResult& result)
    {
        // Tested before the empty case, so a cancelled import ends silently even when no sample
        // had been read yet.
        if (weakContext == nullptr || result.cancelled)
            return;

        if (result.samples.isEmpty())
        {
            corvane::ui::showCenteredMessagePrompt (weakContext.getComponent(), loadSamplesTitle,
                                                    "No supported sample files could be imported.", "OK", 1.0f, {});
            return;
        }

        // Runs only once there are samples to hand on, and before onImported, so a cancelled or
        // empty import never triggers the caller's preparation.
        if (beforeImport)
            beforeImport();

        if (onImported)
            onImported (result.samples, loadSamplesTitle);
    };

    // The task shows itself and deletes itself after the completion.
    new sample_map_batch_progress_ui::ProgressTask<PreparedImportResult> ("Importing", *context, std::move (job),
                                                                          std::move (completion), importCancelTimeoutMs);
}

sample_map_import_placement::ImportOutcome importSampleInfos (const juce::Array<SampleMapImportedSampleInfo>& infos,
                                                              juce::Component* context,
                                                              const juce::String& title,
                                                              juce::Array<SampleMapLayerState>& layers,
                                                              int& selectedLayerId,
                                                              juce::Array<int>& selectedLayerIds,
                                                              SampleMapRegionList& regions,
                                                              int& selectedRegionIndex,
                                                              juce::Array<int>& selectedRegionIndices,
                                                              const sample_map_import_placement::ImportCallbacks& callbacks)
{
    juce::Component::SafePointer<juce::Component> weakContext (context);

    return sample_map_import_placement::importSampleInfos (
        infos, title, layers, selectedLayerId, selectedLayerIds, regions, selectedRegionIndex, selectedRegionIndices,
        callbacks,
        [weakContext] (const juce::String& promptTitle, const juce::String& message)
        {
            corvane::ui::showCenteredMessagePrompt (weakContext.getComponent(), promptTitle, message, "OK", 1.0f, {});
        });
}

void promptImportProjectSampleInfos (juce::Component* context,
                                     const juce::String& title,
                                     const juce::Array<SampleMapImportedSampleInfo>&,
                                     bool mapHasContent,
                                     std::function<void (bool replace)> onChoice)
{
    // With nothing to keep there is no question to ask, and the caller gets the replace answer
    // before this function returns.
    if (! mapHasContent)
    {
        if (onChoice)
            onChoice (true);

        return;
    }

    // Both button callbacks need the same onChoice, which can be moved only once; sharing it lets
    // either one call it and keeps it alive until the box has released both.
    auto choice = std::make_shared<std::function<void (bool)>> (std::move (onChoice));

    sample_map_import_export_ui::promptProjectImportMode (
        context, title, addOrReplaceImportedLayersQuestion,
        [choice]
        { if (*choice) (*choice) (false); },
        [choice]
        { if (*choice) (*choice) (true); });
}
} // namespace sample_map_state_actions
