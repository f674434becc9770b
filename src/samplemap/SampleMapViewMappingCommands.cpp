#include "samplemap/SampleMapView.h"

#include "document/SampleMapDocumentOperations.h"
#include "transforms/SampleMapFitOperations.h"
#include "transforms/SampleMapMirrorOperations.h"
#include "transforms/SampleMapRemapOperations.h"

#include <iostream>

// The frame every mapping command runs through: capture the regions' old places, the
// mutation as one document edit, then, when it changed a region, the captured regions
// glide to their new places for 220 ms. A command that changes nothing leaves no
// trace: no undo step, the redo history kept. Message thread only.

bool SampleMapView::runMappingCommand (const juce::Array<int>& captureList, const MappingMutation& mutate,
                                       const std::function<void()>& unchanged)
{
    if (captureList.isEmpty() || ! mutate)
        return false;

    auto animation = sample_map_region_animation::capture (captureList, document.getState().regions, 220.0);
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

    // The process tests read the map after each mapping command from this line (see
    // Services::reportRegionCount): "low-high@root vlow-high" a region, in index order.
    if (services.reportRegionCount)
    {
        juce::StringArray layout;
        for (const auto& r : document.getState().regions)
            layout.add (juce::String (r.lowNote) + "-" + juce::String (r.highNote) + "@" + juce::String (r.rootNote) + " v"
                        + juce::String (r.lowVelocity) + "-" + juce::String (r.highVelocity));
        std::cout << "sample-map mapping: " << layout.joinIntoString (", ") << std::endl;
    }
    return true;
}

void SampleMapView::recordUnchangedMappingStep()
{
    auto edit = document.beginEdit();
    edit.recordStep();
    document.commit (edit.finish());
}

void SampleMapView::dropNewestUndoSnapshot()
{
    document.dropNewestUndoStep();
}

bool SampleMapView::remapSelectedBySemitones (int semitones)
{
    const auto selection = document.getState().selectedRegionIndices;
    return runMappingCommand (
        selection,
        [selection, semitones] (juce::Array<SampleMapRegion>& live)
        {
            return sample_map_remap_operations::remapSelectionBySemitones (selection, live, semitones);
        },
        {});
}

namespace
{
// A mutation that runs `operation` on the live regions with the selection as it was
// when the command started.
template <typename Operation>
SampleMapView::MappingMutation onSelection (const juce::Array<int>& selection, Operation operation)
{
    return [selection, operation] (juce::Array<SampleMapRegion>& live)
    { return operation (selection, live); };
}
} // namespace

bool SampleMapView::mirrorSelectedNotes()
{
    const auto selection = document.getState().selectedRegionIndices;
    return runMappingCommand (selection, onSelection (selection, &sample_map_remap_operations::mirrorSelectedNotes), {});
}

bool SampleMapView::mirrorSelectedVelocities()
{
    const auto selection = document.getState().selectedRegionIndices;
    return runMappingCommand (selection, onSelection (selection, &sample_map_remap_operations::mirrorSelectedVelocities), {});
}

bool SampleMapView::pivotSelectedRegionsOnCorner()
{
    const auto selection = document.getState().selectedRegionIndices;
    return runMappingCommand (selection, onSelection (selection, &sample_map_remap_operations::pivotSelectedRegionsOnCorner), {});
}

bool SampleMapView::extendSelectedRegionsInternal (bool keys, bool velocities)
{
    if (! keys && ! velocities)
        return false;
    const auto selection = document.getState().selectedRegionIndices;
    const auto shownLayers = getSelectedLayerIds();
    return runMappingCommand (
        selection,
        [selection, shownLayers, keys, velocities] (juce::Array<SampleMapRegion>& live)
        {
            return sample_map_remap_operations::extendSelection (selection, shownLayers, live, keys, velocities);
        },
        {});
}

bool SampleMapView::optimiseSelectedMapping()
{
    const auto selection = document.getState().selectedRegionIndices;
    // The whole lanes glide, the unselected regions in them as well.
    const auto capture = sample_map_remap_operations::optimiseCaptureList (selection, document.getState().regions);
    return runMappingCommand (capture, onSelection (selection, &sample_map_remap_operations::optimiseSelectedMapping), {});
}

bool SampleMapView::setRootKeyToCurrentCentreNote()
{
    const auto selection = document.getState().selectedRegionIndices;
    return runMappingCommand (selection, onSelection (selection, &sample_map_remap_operations::setRootKeyToCentreNote), {});
}

bool SampleMapView::collapseSelectedRegionsToRootKeyWidth()
{
    const auto selection = document.getState().selectedRegionIndices;
    return runMappingCommand (selection, onSelection (selection, &sample_map_remap_operations::collapseToRootKeyWidth), {});
}
