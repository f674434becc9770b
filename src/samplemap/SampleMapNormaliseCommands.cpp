#include "samplemap/SampleMapRegionPropertyCommits.h"
#include "samplemap/SampleMapView.h"

#include "transforms/SampleMapNormaliseOperations.h"
#include "ui/ProgressTask.h"

// Normalising the selected regions: mode 1 switches it off at once, modes 2 and 3
// measure the regions' peaks on the worker of a progress window. The result comes back as the
// normalise fields of the same regions, one undo step (or none inside a property drag
// that already took one). Message thread, except the job.

namespace
{
namespace ops = sample_map_normalize_operations;

const juce::String normalizingTitle { "Normalizing" };
constexpr int normalizeCancelTimeoutMs = 10000;
} // namespace

bool SampleMapRegionPropertyCommits::applyNormalizeToSelection (int normalizeModeId)
{
    if (document.getState().selectedRegionIndices.isEmpty())
        return false;

    const auto selection = document.getState().selectedRegionIndices;
    const int mode = juce::jlimit (1, 3, normalizeModeId);
    const int target = sample_map_limits::normalizeTargetTenthDbfs.clamp (normalizeLevelTenthDbfs);
    auto copy = document.getState().regions;

    juce::WeakReference<SampleMapRegionPropertyCommits> self (this);
    auto completion = [self] (const ops::ApplyResult& result)
    {
        auto* commits = self.get();
        if (commits == nullptr || result.cancelled)
            return;

        if (! result.success)
        {
            if (result.error.isNotEmpty() && commits->page.showMessage)
                commits->page.showMessage (normalizingTitle, result.error);
            commits->syncRegionPropertiesPanel();
            return;
        }

        // Only the normalise fields come back: audio the page loaded meanwhile stays.
        auto edit = commits->document.beginGestureEdit (SampleMapGesture::regionProperty);
        if (! ops::writeBackNormalize (edit.state().regions, result.regions))
        {
            if (commits->page.showMessage)
                commits->page.showMessage (normalizingTitle, "The regions changed while they were measured, so nothing was normalized.");
            return;
        }
        edit.changed (SampleMapChange::regionValues);
        commits->document.commit (edit.finish());
        commits->syncRegionPropertiesPanel();
        commits->page.triggerAsyncUpdate();
    };

    // Switching off reads no audio: it needs no worker and no progress window.
    if (mode == 1)
    {
        completion (ops::runNormalizeJob (std::move (copy), selection, mode, target, {}));
        return true;
    }

    auto job = [copy = std::move (copy), selection, mode, target] (const sample_map_batch_progress_ui::FractionReporter& report) mutable
    {
        return ops::runNormalizeJob (std::move (copy), selection, mode, target, report);
    };

    // The task shows itself and deletes itself after the completion.
    new sample_map_batch_progress_ui::ProgressTask<ops::ApplyResult> (normalizingTitle, page, std::move (job),
                                                                      std::move (completion), normalizeCancelTimeoutMs);
    return true;
}
