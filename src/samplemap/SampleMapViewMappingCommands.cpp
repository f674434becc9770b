#include "samplemap/SampleMapView.h"

#include "document/SampleMapDocumentRegionEdits.h"
#include "transforms/SampleMapPitchOperations.h"
#include "ui/ProgressTask.h"

//==============================================================================
// The "Scan Pitch" button of the region properties: it listens to the selected
// regions' audio for their pitch, runs its analysis on copies behind a modal progress
// window and lands as one undo step. Message thread only.

namespace
{
constexpr const char* correctionTitle = "Pitch Correction";
constexpr int pitchCancelTimeoutMs = 10000;
} // namespace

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
