#include "samplemap/SampleMapLoopCommands.h"
#include "model/SampleMapRegionList.h"

#include "document/SampleMapDocumentRegionEdits.h"
#include "loopsearch/SampleMapAutoLoopModes.h"
#include "loopsearch/WaveformCycleLoop.h"
#include "sampleeditor/SampleMapAutoLoopViewActions.h"
#include "samplemap/SampleMapView.h"
#include "ui/CenteredMessagePrompt.h"
#include "ui/ProgressTask.h"

// The loop commands on the selected regions and the loop search in the mirror's time
// selection. Message thread only; the search itself runs on its progress window's
// thread over a copy of the mirror's state.

namespace
{
constexpr int selectionSearchCancelTimeoutMs = 10000;
using Command = sample_map_loop_command_actions::Command;
} // namespace

SampleMapLoopCommands::SampleMapLoopCommands (SampleMapView& ownerPage) : page (ownerPage), document (ownerPage.getDocument())
{
}

bool SampleMapLoopCommands::commitLoopCommand (Command command, const juce::Array<int>& indices, bool reannouncePrimary,
                                               int64_t amount, int64_t divisor)
{
    // The command edits the document's regions inside one edit: one undo step when a
    // region changed, none (and nobody told) when none did.
    auto edit = document.beginEdit();
    if (! sample_map_loop_command_actions::runCommand (command, indices, document.getState().primaryRegionIndex, edit.state().regions, {}, amount,
                                                       divisor))
        return false;

    edit.changed (SampleMapChange::regionValues);
    // The owner hears of the primary region again and shows its new points.
    if (reannouncePrimary && juce::isPositiveAndBelow (document.getState().primaryRegionIndex, document.getState().regions.size()))
        edit.changed (SampleMapChange::selection);
    document.commit (edit.finish());

    // The nudge and scale commands re-show the primary region in the mirror instead.
    if (! reannouncePrimary && juce::isPositiveAndBelow (document.getState().primaryRegionIndex, document.getState().regions.size()))
        syncPrimarySelectionPreviewAfterClipMutation();
    return true;
}

bool SampleMapLoopCommands::runLoopCommand (Command command, const juce::Array<int>& indices)
{
    return commitLoopCommand (command, indices, true);
}

bool SampleMapLoopCommands::setEndToLoopEndForRegions (const juce::Array<int>& indices)
{
    return runLoopCommand (Command::setEndToLoopEnd, indices);
}

bool SampleMapLoopCommands::setStartToLoopStartForRegions (const juce::Array<int>& indices)
{
    return runLoopCommand (Command::setStartToLoopStart, indices);
}

bool SampleMapLoopCommands::removeCrossfadeForSelectedRegions()
{
    return runLoopCommand (Command::removeCrossfade, juce::Array<int> (document.getState().selectedRegionIndices));
}

bool SampleMapLoopCommands::removeLoopForSelectedRegions()
{
    return runLoopCommand (Command::removeLoop, juce::Array<int> (document.getState().selectedRegionIndices));
}

bool SampleMapLoopCommands::setLoopEndPlusOneSampleForSelectedRegions()
{
    const bool changed = commitLoopCommand (Command::nudgeLoopEnd, juce::Array<int> (document.getState().selectedRegionIndices), false, 1);
    if (changed)
        page.getAnimations().showLoopLengthToast ("Loop End +1 Sample");
    return changed;
}

bool SampleMapLoopCommands::setLoopEndMinusOneSampleForSelectedRegions()
{
    const bool changed = commitLoopCommand (Command::nudgeLoopEnd, juce::Array<int> (document.getState().selectedRegionIndices), false, -1);
    if (changed)
        page.getAnimations().showLoopLengthToast ("Loop End -1 Sample");
    return changed;
}

bool SampleMapLoopCommands::halfLoopLengthForSelectedRegions()
{
    const juce::Array<int> selection (document.getState().selectedRegionIndices);
    const bool changed = commitLoopCommand (Command::scaleLoopLength, selection, false, 1, 2);
    if (changed && selection.size() >= 2)
        page.getAnimations().showLoopLengthToast ("Half Loop Length");
    return changed;
}

bool SampleMapLoopCommands::doubleLoopLengthForSelectedRegions()
{
    const juce::Array<int> selection (document.getState().selectedRegionIndices);
    const bool changed = commitLoopCommand (Command::scaleLoopLength, selection, false, 2, 1);
    if (changed && selection.size() >= 2)
        page.getAnimations().showLoopLengthToast ("Double Loop Length");
    return changed;
}

bool SampleMapLoopCommands::addOptimizedCrossfadeForSelectedRegions()
{
    if (document.getState().selectedRegionIndices.isEmpty())
        return false;

    // The batch records its one undo step when its results are written.
    runBatchAutoLoopWithProgress ("Add Optimized Crossfade", document.getState().selectedRegionIndices,
                                  [] (std::shared_ptr<const SampleMapRegionList> snapshot)
                                  {
                                      return sample_map_loop_command_actions::makeOptimizedCrossfadeJob (std::move (snapshot));
                                  });
    return true;
}

void SampleMapLoopCommands::syncPrimarySelectionPreviewAfterClipMutation()
{
    if (document.getState().selectedRegionIndices.size() != 1 || ! juce::isPositiveAndBelow (document.getState().primaryRegionIndex, document.getState().regions.size()))
    {
        page.getPreview().clearMirroredWaveform();
        return;
    }

    const auto& region = document.getState().regions.getReference (document.getState().primaryRegionIndex);
    const auto points = sample_map_loop_command_actions::effectiveClipPoints (region);

    // The region's own audio and rate go along: a region without a readable file
    // (SoundFont, synthesis or slice audio) would otherwise leave the mirror blank. With
    // a readable file the mirror reloads only when it shows another one.
    const bool fileReadable = region.filePath.isNotEmpty() && juce::File::isAbsolutePath (region.filePath)
                              && juce::File (region.filePath).existsAsFile();
    const bool mirrorShowsIt = fileReadable && page.getWaveformMirror().loadedFilePath.equalsIgnoreCase (region.filePath)
                               && ! page.getWaveformMirror().sourceChannels.empty();
    const juce::File file = region.filePath.isNotEmpty() && juce::File::isAbsolutePath (region.filePath) ? juce::File (region.filePath)
                                                                                                         : juce::File();
    page.getPreview().setMirroredWaveformState (file, mirrorShowsIt ? nullptr : region.sampleData, mirrorShowsIt ? 0 : region.sampleRate,
                                                points, page.getPreview().doesMirrorShowWholeSample());

    page.getWaveformMirror().setOption (&WaveformComponent::crossfadeCurve, region.crossfadeCurveId);
    page.getPreview().setMirroredWaveformCrossfadeHiCut (region.crossfadeHiCutStartHz, region.crossfadeHiCutCurveMode, region.crossfadeHiCutCurve);
    page.getPreview().setMirroredWaveformLoopMode (region.loopModeId);

    if (auto* engine = page.getPreview().getAudioEngine(); engine != nullptr && page.getPreview().getPreviewMode() != 0 && page.getPreview().isPreviewPlaying())
    {
        page.getPreview().syncPreviewPlaybackConfig (*engine, false);
        page.restartPreviewTimer();
    }
    page.getPreview().syncPreviewPlayheadAfterSelectionChange();
}

void SampleMapLoopCommands::installMirrorLoopCallbacks()
{
    // The mirror's context menu reaches the loop prompts and the selection search for
    // the page's selected regions; with no region selected they do nothing.
    page.getWaveformMirror().onAutoFindLoop = [this]
    {
        if (! document.getState().selectedRegionIndices.isEmpty())
            showAutoLoopPrompt ("Auto Find Loop", "Search", false, document.getState().selectedRegionIndices);
    };
    page.getWaveformMirror().onQuickSetLoop = [this]
    {
        if (! document.getState().selectedRegionIndices.isEmpty())
            showAutoLoopPrompt ("Quick Set Loop", "Set", true, document.getState().selectedRegionIndices);
    };
    page.getWaveformMirror().onOneCycleLoop = [this]
    { showCycleLoopPrompt(); };
    page.getWaveformMirror().onSearchSelectionForLoop = [this]
    {
        if (! document.getState().selectedRegionIndices.isEmpty())
            searchPreviewSelectionForLoop();
    };
}

//==============================================================================
bool SampleMapLoopCommands::searchPreviewSelectionForLoop()
{
    if (document.getState().primaryRegionIndex < 0)
        return false;

    auto input = page.getWaveformMirror().makeSelectionLoopSearchInput();
    if (input.selectionA < 0 || input.selectionB < 0 || input.selectionA == input.selectionB)
        return false;

    // The job reads only its copy; the result belongs to the sample the mirror showed
    // when the search started, so it is applied only while the mirror still shows it.
    struct Shown
    {
        int primaryIndex;
        juce::String filePath;
        juce::int64 totalFrames;
        WaveformClipPoints clip;
        std::shared_ptr<const std::vector<float>> samples;
    };
    const Shown shown { document.getState().primaryRegionIndex, page.getWaveformMirror().loadedFilePath, (juce::int64) page.getWaveformMirror().totalFrames,
                        page.getWaveformMirror().clipPoints, input.mono };

    SelectionLoopSearchWork work = [input = std::move (input)] (std::function<bool (double)> progress)
    {
        return waveform_selection_loop_search::search (input, std::move (progress));
    };

    juce::Component::SafePointer<SampleMapView> self (&page);
    auto completion = [self, shown] (const WaveformAutoLoopOperationResult& result)
    {
        auto* view = self.getComponent();
        if (view == nullptr || result.cancelled)
            return;

        auto& mirror = view->getWaveformMirror();
        const bool sameSample = view->getDocument().getState().primaryRegionIndex == shown.primaryIndex && mirror.loadedFilePath == shown.filePath
                                && (juce::int64) mirror.totalFrames == shown.totalFrames && mirror.clipPoints == shown.clip
                                && shown.samples != nullptr && mirror.sourceMono == *shown.samples;

        if (result.success && sameSample)
        {
            mirror.applyAutoLoopResult (result);
            mirror.clearTimeSelection();
            view->triggerAsyncUpdate();
            return;
        }

        if (view->showMessage)
            view->showMessage ("Auto Find Loop", result.success
                                                     ? juce::String ("The sample changed while its selection was searched, so no loop was set.")
                                                     : juce::String ("Couldn't find a valid loop inside the current selection."));
    };

    if (selectionLoopSearchLauncher)
    {
        selectionLoopSearchLauncher (std::move (work), std::move (completion));
        return true;
    }

    // The task deletes itself after its completion.
    new sample_map_batch_progress_ui::ProgressTask<WaveformAutoLoopOperationResult> (
        "Auto Find Loop", page,
        sample_map_batch_progress_ui::ProgressTask<WaveformAutoLoopOperationResult>::FractionJob (
            [work = std::move (work)] (const sample_map_batch_progress_ui::FractionReporter& report) mutable
            {
                return work ([&report] (double fraction)
                             { return report (fraction); });
            }),
        std::move (completion), selectionSearchCancelTimeoutMs);
    return true;
}

//==============================================================================
// Loop batches over the selected regions. The batch works on a copy of the regions
// taken here on the message thread (the page keeps painting and may reload its mirror
// meanwhile); its results come back to the message thread and are committed there to
// the document, as one undo step, only when the map is still the one they were found
// for and they change a region.

namespace
{
constexpr int loopBatchCancelTimeoutMs = 10000;

using RegionsSnapshot = std::shared_ptr<const SampleMapRegionList>;

// Whether a region still is what the batch read: same file, same stored clip points.
bool sameRegionInputs (const SampleMapRegion& now, const SampleMapRegion& then)
{
    return now.filePath == then.filePath && now.clipPointsOverride == then.clipPointsOverride
           && now.sourceClipPoints == then.sourceClipPoints;
}
} // namespace

void SampleMapLoopCommands::runAutoLoopBatch (const SampleMapAutoLoopPromptValues& values, const juce::Array<int>& selection, bool quickSet)
{
    runBatchAutoLoopWithProgress (quickSet ? "Quick Set Loop" : "Auto Find Loop", selection, [values, quickSet] (RegionsSnapshot snapshot)
                                  { return quickSet ? sample_map_auto_loop_modes::makeQuickSetJob (std::move (snapshot), values)
                                                    : sample_map_auto_loop_modes::makeSearchJob (std::move (snapshot), values); });
}

void SampleMapLoopCommands::runCycleLoopBatch (const SampleMapCycleLoopPromptValues& values, const juce::Array<int>& selection)
{
    runBatchAutoLoopWithProgress ("One Cycle Loop", selection, [values] (RegionsSnapshot snapshot)
                                  { return waveform_cycle_loop::makeRegionJob (std::move (snapshot), values); });
}

void SampleMapLoopCommands::runBatchAutoLoopWithProgress (const juce::String& title,
                                                          const juce::Array<int>& selection,
                                                          std::function<sample_map_auto_loop_operations::RegionJob (RegionsSnapshot)> makeJob)
{
    // Everything the jobs read is copied now: the regions (sample data stays shared and
    // is never changed in place), the selection and the generation to compare with.
    RegionsSnapshot snapshot = std::make_shared<const SampleMapRegionList> (document.getState().regions);
    const juce::Array<int> selectionCopy = selection;
    const auto generationAtStart = page.getStackFilter().getRegionsGeneration();
    auto job = makeJob ? makeJob (snapshot) : sample_map_auto_loop_operations::RegionJob {};

    LoopBatchWork work = [snapshot, selectionCopy, job = std::move (job)] (std::function<bool (double)> progress) mutable
    {
        return sample_map_auto_loop_operations::processSelectedFiles (selectionCopy, *snapshot, std::move (progress), std::move (job));
    };

    juce::WeakReference<SampleMapLoopCommands> self (this);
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
        title, page,
        sample_map_batch_progress_ui::ProgressTask<LoopBatchResult>::FractionJob (
            [work = std::move (work)] (const sample_map_batch_progress_ui::FractionReporter& report) mutable
            {
                return work ([&report] (double fraction)
                             { return report (fraction); });
            }),
        std::move (completion), loopBatchCancelTimeoutMs);
}

void SampleMapLoopCommands::handleBatchAutoLoopFinished (const LoopBatchResult& result,
                                                         const RegionsSnapshot& snapshot,
                                                         juce::uint64 generationAtStart)
{
    const auto report = [this] (const juce::String& message)
    {
        if (page.showMessage)
            page.showMessage ("Autoloop", message);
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
    const bool sameMap = snapshot != nullptr && generationAtStart == page.getStackFilter().getRegionsGeneration() && document.getState().regions.size() == snapshot->size();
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

// A prompt may outlive the page: its flow holds the page's loop commands weakly, so a
// prompt confirmed after the page has gone starts nothing.
void SampleMapLoopCommands::showAutoLoopPrompt (const juce::String& title, const juce::String& buttonText, bool setVariant,
                                                const juce::Array<int>& regionIndices)
{
    juce::WeakReference<SampleMapLoopCommands> self (this);
    sample_map_auto_loop_view_actions::showAutoLoopPrompt (
        page, title, buttonText, setVariant, regionIndices,
        [self] (const juce::String& flowTitle, const SampleMapAutoLoopPromptValues& values, const juce::Array<int>& indices, bool quickSet)
        {
            if (self == nullptr)
                return;

            self->runBatchAutoLoopWithProgress (flowTitle, indices, [values, quickSet] (RegionsSnapshot snapshot)
                                                { return quickSet ? sample_map_auto_loop_modes::makeQuickSetJob (std::move (snapshot), values)
                                                                  : sample_map_auto_loop_modes::makeSearchJob (std::move (snapshot), values); });
        });
}

void SampleMapLoopCommands::showCycleLoopPrompt()
{
    if (document.getState().selectedRegionIndices.isEmpty())
        return;

    juce::WeakReference<SampleMapLoopCommands> self (this);
    sample_map_auto_loop_view_actions::showCycleLoopPrompt (
        page, document.getState().selectedRegionIndices,
        [self] (const juce::String& flowTitle, const SampleMapCycleLoopPromptValues& values, const juce::Array<int>& indices)
        {
            if (self == nullptr)
                return;

            self->runBatchAutoLoopWithProgress (flowTitle, indices, [values] (RegionsSnapshot snapshot)
                                                { return waveform_cycle_loop::makeRegionJob (std::move (snapshot), values); });
        });
}
