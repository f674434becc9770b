#pragma once

#include "document/SampleMapDocument.h"
#include "loopsearch/SampleMapAutoLoopOperations.h"
#include "loopsearch/SampleMapLoopPromptValues.h"
#include "model/SampleMapRegionList.h"
#include "model/WaveformAutoLoopOperationResult.h"
#include "samplemap/SampleMapLoopCommandActions.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class SampleMapView;

// The Sample Map page's loop commands: the loop prompts, the loop batches over the
// selected regions, the direct loop edits and the loop search in the mirror's time
// selection. Each edit is one change of the page's document. Owned by the page, which
// it reaches for its mirror, its preview and its messages. Message thread only.
class SampleMapLoopCommands
{
public:
    explicit SampleMapLoopCommands (SampleMapView& page);

    //==============================================================================
    // Loop batches over the selected regions; message thread.
    using LoopBatchResult = sample_map_auto_loop_operations::BatchResult;
    using LoopBatchWork = std::function<LoopBatchResult (std::function<bool (double)> progress)>;
    // Starts a batch's work behind a progress window and hands its result to the
    // completion on the message thread. Tests replace it; empty: the progress task.
    std::function<void (const juce::String& title, LoopBatchWork work, std::function<void (const LoopBatchResult&)> completion)> loopBatchLauncher;

    // "Auto Find Loop" (quickSet false) or "Quick Set Loop" (true) over the given regions.
    void runAutoLoopBatch (const SampleMapAutoLoopPromptValues& values, const juce::Array<int>& selection, bool quickSet);
    // "One Cycle Loop" over the given regions.
    void runCycleLoopBatch (const SampleMapCycleLoopPromptValues& values, const juce::Array<int>& selection);
    // Runs one batch over a copy of the regions taken now; the job gets that copy.
    void runBatchAutoLoopWithProgress (const juce::String& title, const juce::Array<int>& selection,
                                       std::function<sample_map_auto_loop_operations::RegionJob (
                                           std::shared_ptr<const SampleMapRegionList>)>
                                           makeJob);
    // Applies a finished batch as one undo step, unless the map changed meanwhile.
    void handleBatchAutoLoopFinished (const LoopBatchResult& result,
                                      const std::shared_ptr<const SampleMapRegionList>& snapshot,
                                      juce::uint64 generationAtStart);

    // Loop prompts; message thread. "Auto Find Loop" with "Search" (setVariant false) or
    // "Quick Set Loop" with "Set" (true) for the given regions; "One Cycle Loop" for the
    // current selection, nothing when it is empty.
    void showAutoLoopPrompt (const juce::String& title, const juce::String& buttonText, bool setVariant,
                             const juce::Array<int>& regionIndices);
    void showCycleLoopPrompt();

    // Loop commands on the selected regions and the loop search in the mirror's time
    // selection; message thread. Each command returns true when a region changed (the
    // optimised crossfade: when its batch started).
    bool setEndToLoopEndForRegions (const juce::Array<int>& indices);
    bool setStartToLoopStartForRegions (const juce::Array<int>& indices);
    bool removeCrossfadeForSelectedRegions();
    bool removeLoopForSelectedRegions();
    bool setLoopEndPlusOneSampleForSelectedRegions();
    bool setLoopEndMinusOneSampleForSelectedRegions();
    bool halfLoopLengthForSelectedRegions();
    bool doubleLoopLengthForSelectedRegions();
    bool addOptimizedCrossfadeForSelectedRegions();
    // Re-shows the primary region in the mirror after its clip points changed.
    void syncPrimarySelectionPreviewAfterClipMutation();
    // Searches the mirror's time selection for a loop behind a progress window; false
    // (nothing started) without a primary region or a time selection.
    bool searchPreviewSelectionForLoop();
    using SelectionLoopSearchWork = std::function<WaveformAutoLoopOperationResult (std::function<bool (double)> progress)>;
    // Runs the search's work and hands its result to the completion on the message
    // thread. Tests replace it; empty: the progress task.
    std::function<void (SelectionLoopSearchWork work, std::function<void (const WaveformAutoLoopOperationResult&)> completion)>
        selectionLoopSearchLauncher;

    // The mirror's context menu reaches the loop prompts and the selection search.
    void installMirrorLoopCallbacks();

private:
    // One loop command as one document change; `reannouncePrimary`: the owner hears of
    // the primary region again (else the mirror re-shows it). True when a region changed.
    bool commitLoopCommand (sample_map_loop_command_actions::Command command, const juce::Array<int>& indices,
                            bool reannouncePrimary, int64_t amount = 0, int64_t divisor = 1);
    bool runLoopCommand (sample_map_loop_command_actions::Command command, const juce::Array<int>& indices);

    SampleMapView& page;
    SampleMapDocument& document;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SampleMapLoopCommands)
    JUCE_DECLARE_NON_COPYABLE (SampleMapLoopCommands)
};
