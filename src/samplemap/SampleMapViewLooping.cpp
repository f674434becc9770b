#include "samplemap/SampleMapView.h"

#include "document/SampleMapDocumentRegionEdits.h"
#include "loopsearch/SampleMapAutoLoopModes.h"
#include "sampleeditor/SampleMapAutoLoopViewActions.h"
#include "loopsearch/WaveformCycleLoop.h"
#include "ui/ProgressTask.h"

// Loop batches over the selected regions. The batch works on a copy of the regions
// taken here on the message thread (the page keeps painting and may reload its mirror
// meanwhile); its results come back to the message thread and are committed there to
// the document, as one undo step, only when the map is still the one they were found
// for and they change a region.

namespace
{
constexpr int loopBatchCancelTimeoutMs = 10000;

using RegionsSnapshot = std::shared_ptr<const juce::Array<SampleMapRegion>>;

// Whether a region still is what the batch read: same file, same stored clip points.
bool sameRegionInputs (const SampleMapRegion& now, const SampleMapRegion& then)
{
    return now.filePath == then.filePath && now.clipPointsOverride == then.clipPointsOverride
           && now.sourceClipPoints == then.sourceClipPoints;
}
} // namespace

void SampleMapView::runAutoLoopBatch (const SampleMapAutoLoopPromptValues& values, const juce::Array<int>& selection, bool quickSet)
{
    runBatchAutoLoopWithProgress (quickSet ? "Quick Set Loop" : "Auto Find Loop", selection, [values, quickSet] (RegionsSnapshot snapshot)
                                  { return quickSet ? sample_map_auto_loop_modes::makeQuickSetJob (std::move (snapshot), values)
                                                    : sample_map_auto_loop_modes::makeSearchJob (std::move (snapshot), values); });
}

void SampleMapView::runCycleLoopBatch (const SampleMapCycleLoopPromptValues& values, const juce::Array<int>& selection)
{
    runBatchAutoLoopWithProgress ("One Cycle Loop", selection, [values] (RegionsSnapshot snapshot)
                                  { return waveform_cycle_loop::makeRegionJob (std::move (snapshot), values); });
}

void SampleMapView::runBatchAutoLoopWithProgress (const juce::String& title,
                                                  const juce::Array<int>& selection,
                                                  std::function<sample_map_auto_loop_operations::RegionJob (RegionsSnapshot)> makeJob)
{
    // Everything the jobs read is copied now: the regions (sample data stays shared and
    // is never changed in place), the selection and the generation to compare with.
    RegionsSnapshot snapshot = std::make_shared<const juce::Array<SampleMapRegion>> (document.getState().regions);
    const juce::Array<int> selectionCopy = selection;
    const auto generationAtStart = stackFilter.getRegionsGeneration();
    auto job = makeJob ? makeJob (snapshot) : sample_map_auto_loop_operations::RegionJob {};

    LoopBatchWork work = [snapshot, selectionCopy, job = std::move (job)] (std::function<bool (double)> progress) mutable
    {
        return sample_map_auto_loop_operations::processSelectedFiles (selectionCopy, *snapshot, std::move (progress), std::move (job));
    };

    juce::WeakReference<SampleMapView> self (this);
    auto completion = [self, snapshot, generationAtStart] (const LoopBatchResult& result)
    {
        if (self != nullptr)
            self->handleBatchAutoLoopFinished (result, snapshot, generationAtStart);
    };

    if (loopBatchLauncher)
    {
        loopBatchLauncher (title, std::move (work), std::move (completion));
        return;
    }

    // The task deletes itself after its completion.
    new sample_map_batch_progress_ui::ProgressTask<LoopBatchResult> (
        title, *this,
        sample_map_batch_progress_ui::ProgressTask<LoopBatchResult>::FractionJob (
            [work = std::move (work)] (const sample_map_batch_progress_ui::FractionReporter& report) mutable
            {
                return work ([&report] (double fraction)
                             { return report (fraction); });
            }),
        std::move (completion), loopBatchCancelTimeoutMs);
}

void SampleMapView::handleBatchAutoLoopFinished (const LoopBatchResult& result,
                                                 const RegionsSnapshot& snapshot,
                                                 juce::uint64 generationAtStart)
{
    const auto report = [this] (const juce::String& message)
    {
        if (showMessage)
            showMessage ("Autoloop", message);
    };

    if (result.cancelled)
        return;

    if (! result.success)
    {
        report (result.message.isNotEmpty() ? result.message : juce::String ("Couldn't find a valid loop with those settings."));
        return;
    }

    // Results belong to the map they were found for: when regions were replaced, added
    // or removed meanwhile, or a region no longer holds the file and points the job
    // read, its result would land on the wrong sample.
    const bool sameMap = snapshot != nullptr && generationAtStart == stackFilter.getRegionsGeneration() && document.getState().regions.size() == snapshot->size();
    LoopBatchResult applicable;
    if (sameMap)
        for (const auto& write : result.writes)
            if (juce::isPositiveAndBelow (write.regionIndex, document.getState().regions.size())
                && sameRegionInputs (document.getState().regions.getReference (write.regionIndex), snapshot->getReference (write.regionIndex)))
                applicable.writes.push_back (write);

    if (applicable.writes.empty())
    {
        report ("The sample map changed while the loops were searched, so no loop was changed.");
        return;
    }

    // One change, one undo step, takes the whole batch back; results equal to what the
    // regions hold change nothing and record no step.
    auto edited = document.getState().regions;
    sample_map_auto_loop_operations::applyBatchResult (edited, applicable);
    auto change = sample_map_region_edits::replaceRegionValues (document, edited);
    // The owner hears of the primary region again and shows its new loop.
    if (! change.empty() && juce::isPositiveAndBelow (document.getState().primaryRegionIndex, document.getState().regions.size()))
        change.add (SampleMapChange::selection);
    document.commit (std::move (change));
}

// A prompt may outlive the page: its flow holds the page weakly, so a prompt
// confirmed after the page has gone starts nothing.
void SampleMapView::showAutoLoopPrompt (const juce::String& title, const juce::String& buttonText, bool setVariant,
                                        const juce::Array<int>& regionIndices)
{
    juce::WeakReference<SampleMapView> self (this);
    sample_map_auto_loop_view_actions::showAutoLoopPrompt (
        *this, title, buttonText, setVariant, regionIndices,
        [self] (const juce::String& flowTitle, const SampleMapAutoLoopPromptValues& values, const juce::Array<int>& indices, bool quickSet)
        {
            if (self == nullptr)
                return;

            self->runBatchAutoLoopWithProgress (flowTitle, indices, [values, quickSet] (RegionsSnapshot snapshot)
                                                { return quickSet ? sample_map_auto_loop_modes::makeQuickSetJob (std::move (snapshot), values)
                                                                  : sample_map_auto_loop_modes::makeSearchJob (std::move (snapshot), values); });
        });
}

void SampleMapView::showCycleLoopPrompt()
{
    if (document.getState().selectedRegionIndices.isEmpty())
        return;

    juce::WeakReference<SampleMapView> self (this);
    sample_map_auto_loop_view_actions::showCycleLoopPrompt (
        *this, document.getState().selectedRegionIndices,
        [self] (const juce::String& flowTitle, const SampleMapCycleLoopPromptValues& values, const juce::Array<int>& indices)
        {
            if (self == nullptr)
                return;

            self->runBatchAutoLoopWithProgress (flowTitle, indices, [values] (RegionsSnapshot snapshot)
                                                { return waveform_cycle_loop::makeRegionJob (std::move (snapshot), values); });
        });
}
