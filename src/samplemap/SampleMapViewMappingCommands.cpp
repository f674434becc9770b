#include "samplemap/SampleMapView.h"

#include "document/SampleMapDocumentOperations.h"
#include "transforms/SampleMapRemapOperations.h"

// The frame every mapping command runs through: capture the regions' old places, the
// mutation as one document edit, then, when it changed a region, the captured regions
// glide to their new places for 220 ms. A command that changes nothing leaves no
// trace: no undo step, the redo history kept. Message thread only.

bool SampleMapView::runMappingCommand (const juce::Array<int>& captureList, const MappingMutation& mutate,
                                       const std::function<void()>& unchanged)
{
    if (captureList.isEmpty() || ! mutate)
        return false;

    auto animation = sample_map_region_animation::capture (captureList, regions, 220.0);
    auto change = sample_map_document_operations::runMapping (document, captureList, mutate);
    if (change.empty())
    {
        if (unchanged)
            unchanged();
        return false;
    }

    // The commit's step ends a glide that still runs; the new one starts after it.
    document.commit (std::move (change));
    beginRegionBoundsAnimation (std::move (animation));
    return true;
}

void SampleMapView::dropNewestUndoSnapshot()
{
    document.dropNewestUndoStep();
}

bool SampleMapView::remapSelectedBySemitones (int semitones)
{
    const auto selection = selectedRegionIndices;
    return runMappingCommand (
        selection,
        [selection, semitones] (juce::Array<SampleMapRegion>& live)
        {
            return sample_map_remap_operations::remapSelectionBySemitones (selection, live, semitones);
        },
        {});
}
