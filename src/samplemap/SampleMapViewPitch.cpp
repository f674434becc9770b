#include "samplemap/SampleMapView.h"

#include "document/SampleMapDocumentRegionEdits.h"
#include "transforms/SampleMapPitchOperations.h"
#include "ui/ProgressTask.h"

// The two commands that listen to the regions' audio for their pitch: "Automap by
// Pitch Detection" and the "Scan Pitch" button of the region properties. Each runs its
// analysis on copies behind a modal progress window and lands as one undo step.
// Message thread only.

namespace
{
constexpr const char* automapTitle = "Automap by Pitch Detection";
constexpr const char* correctionTitle = "Pitch Correction";
constexpr int pitchCancelTimeoutMs = 10000;
} // namespace

void SampleMapView::automapSelectedRegionsByPitchDetection()
{
    if (document.getState().selectedRegionIndices.isEmpty())
        return;

    juce::WeakReference<SampleMapView> self (this);
    auto job = [selection = document.getState().selectedRegionIndices, copies = document.getState().regions] (const sample_map_batch_progress_ui::FractionReporter& report)
    {
        return sample_map_automap_operations::buildPitchDetectionDescriptors (selection, copies,
                                                                              [&report] (double f)
                                                                              { return report (f); });
    };
    auto completion = [self] (const SampleMapPitchDetectBuildResult& result)
    {
        if (auto* page = self.get())
            page->applyPitchDetectionResult (result);
    };

    // The task shows itself and deletes itself after the completion.
    new sample_map_batch_progress_ui::ProgressTask<SampleMapPitchDetectBuildResult> (
        "Detecting Pitch", *this, std::move (job), std::move (completion), pitchCancelTimeoutMs);
}

void SampleMapView::applyPitchDetectionResult (const SampleMapPitchDetectBuildResult& result)
{
    if (result.cancelled)
        return;

    const auto report = [this] (const juce::String& message)
    {
        if (showMessage)
            showMessage (automapTitle, message);
    };

    if (result.descriptors.isEmpty())
    {
        report (result.error.isNotEmpty() ? result.error
                                          : juce::String ("Couldn't detect stable pitches in the selected samples."));
        return;
    }

    // A detection that changes nothing still leaves its undo step, and says so.
    const auto descriptors = result.descriptors;
    runMappingCommand (
        document.getState().selectedRegionIndices,
        [descriptors] (juce::Array<SampleMapRegion>& live)
        {
            return sample_map_automap_operations::applyDescriptors (live, descriptors);
        },
        [this, report]
        {
            recordUnchangedMappingStep();
            report ("Pitch detection completed, but there were no mapping changes to apply.");
        });
}

void SampleMapView::runPitchCorrectionScanForSelection()
{
    if (document.getState().selectedRegionIndices.isEmpty())
        return;

    juce::WeakReference<SampleMapView> self (this);
    auto job = [selection = document.getState().selectedRegionIndices, copies = document.getState().regions] (const sample_map_batch_progress_ui::FractionReporter& report)
    {
        return sample_map_process_operations::runPitchCorrectionScan (selection, copies,
                                                                      [&report] (double f)
                                                                      { return report (f); });
    };
    auto completion = [self] (const sample_map_process_operations::ApplyPitchCorrectionResult& result)
    {
        if (auto* page = self.get())
            page->applyPitchCorrectionScanResult (result);
    };

    new sample_map_batch_progress_ui::ProgressTask<sample_map_process_operations::ApplyPitchCorrectionResult> (
        correctionTitle, *this, std::move (job), std::move (completion), pitchCancelTimeoutMs);
}

void SampleMapView::applyPitchCorrectionScanResult (const sample_map_process_operations::ApplyPitchCorrectionResult& result)
{
    if (result.cancelled)
        return;

    juce::String error = result.error;
    if (result.success)
    {
        // Only the corrections come back: every other value stays as the page holds it.
        auto updated = document.getState().regions;
        if (sample_map_process_operations::writeBackPitchCorrections (updated, result, error))
        {
            auto change = sample_map_region_edits::replaceRegionValues (document, updated, SampleMapGesture::regionProperty);
            // The owner hears of the primary region again (its tuning may have changed).
            if (! change.empty())
                change.add (SampleMapChange::selection);
            document.commit (std::move (change));
            return;
        }
    }

    if (error.isNotEmpty() && showMessage)
        showMessage (correctionTitle, error);
}
