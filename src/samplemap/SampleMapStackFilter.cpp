#include "samplemap/SampleMapStackFilter.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "model/SampleMapStackLayout.h"

SampleMapStackFilter::SampleMapStackFilter (SampleMapDocument& documentToFilter) : document (documentToFilter)
{
    document.addObserver (this);
}

SampleMapStackFilter::~SampleMapStackFilter()
{
    document.removeObserver (this);
}

void SampleMapStackFilter::sampleMapDocumentChanged (const SampleMapChange& change)
{
    using Aspect = SampleMapChange::Aspect;
    // Replaced regions never reuse the frozen stack layout, even when the region count
    // and the shown layers are unchanged.
    if (change.has (Aspect::regionSet))
        noteRegionsReplaced();
    else if (change.has (Aspect::layers))
        markStackLayoutDirty();
    else if (change.has (Aspect::regionValues) && ! (change.regionsNamed() && keepsStackPlaces (change)))
        markStackLayoutDirty();
}

bool SampleMapStackFilter::keepsStackPlaces (const SampleMapChange& change) const
{
    // The layout is made of each region's keys, velocities and layer alone; it still
    // holds when it was current before the change and no named region moved in them.
    const auto& regions = document.getState().regions;
    if (stackLayoutDirty || regionStackIndices.size() != regions.size())
        return false;
    return std::all_of (change.changedRegions.begin(), change.changedRegions.end(),
                        [&regions] (const SampleMapChange::RegionPlace& before)
                        {
                            if (! juce::isPositiveAndBelow (before.index, regions.size()))
                                return false;
                            const auto& now = regions.getReference (before.index);
                            return now.lowNote == before.lowNote && now.highNote == before.highNote
                                   && now.lowVelocity == before.lowVelocity && now.highVelocity == before.highVelocity
                                   && now.layerId == before.layerId;
                        });
}

void SampleMapStackFilter::refreshStackFilterState()
{
    if (! stackLayoutDirty)
        return;

    const auto& regions = document.getState().regions;
    const auto& selectedLayerIds = document.getState().selectedLayerIds;

    // While one stack is shown the layout stays frozen, so dragging regions of that
    // stack never moves them into another one. The frozen layout belongs to one
    // generation of the regions: after an undo, a redo or a paste the count may be the
    // same while the regions are not, and their old stack indices would be wrong.
    if (stackCacheValid && cachedRegionsGeneration == regionsGeneration && cachedRegionCount == regions.size()
        && cachedRegionStackIndices.size() == regions.size() && cachedStackLayerIds == selectedLayerIds)
    {
        regionStackIndices = cachedRegionStackIndices;
        stackCount = cachedStackCount;
        stackLayoutDirty = false;
        if (showStackOptions)
            showStackOptions (stackCount, activeStack);
        return;
    }

    stackCacheValid = false;
    ++layoutsComputed;
    auto layout = sample_map_stack_layout::computeLayout (regions, selectedLayerIds);
    regionStackIndices = std::move (layout.regionStackIndices);
    stackCount = layout.stackCount;
    stackLayoutDirty = false;
    if (activeStack > stackCount)
        activeStack = 0;
    if (showStackOptions)
        showStackOptions (stackCount, activeStack);

    if (activeStack > 0)
    {
        cachedRegionStackIndices = regionStackIndices;
        cachedStackLayerIds = selectedLayerIds;
        cachedStackCount = stackCount;
        cachedRegionCount = regions.size();
        cachedRegionsGeneration = regionsGeneration;
        stackCacheValid = true;
    }
}

bool SampleMapStackFilter::isRegionVisibleInActiveStack (int index, const SampleMapRegion& region)
{
    refreshStackFilterState();
    if (! document.getState().selectedLayerIds.contains (region.layerId))
        return false;
    if (activeStack <= 0)
        return true;
    return juce::isPositiveAndBelow (index, regionStackIndices.size()) && regionStackIndices[index] + 1 == activeStack;
}

std::function<bool (int, const SampleMapRegion&)> SampleMapStackFilter::visibilityTest()
{
    refreshStackFilterState();

    struct Shown
    {
        std::unordered_set<int> layers;
        int activeStack = 0;
        juce::Array<int> regionStackIndices; // only while one stack is shown
    };

    auto shown = std::make_shared<Shown>();
    const auto& shownLayerIds = document.getState().selectedLayerIds;
    shown->layers.reserve ((size_t) shownLayerIds.size());
    shown->layers.insert (shownLayerIds.begin(), shownLayerIds.end());
    shown->activeStack = activeStack;
    if (activeStack > 0)
        shown->regionStackIndices = regionStackIndices;

    return [shown] (int index, const SampleMapRegion& region)
    {
        if (shown->layers.count (region.layerId) == 0)
            return false;
        if (shown->activeStack <= 0)
            return true;
        return juce::isPositiveAndBelow (index, shown->regionStackIndices.size())
               && shown->regionStackIndices.getUnchecked (index) + 1 == shown->activeStack;
    };
}

std::vector<bool> SampleMapStackFilter::regionVisibility()
{
    const auto isVisible = visibilityTest();
    const auto& regions = document.getState().regions;
    std::vector<bool> visible ((size_t) regions.size(), false);
    for (int i = 0; i < regions.size(); ++i)
        visible[(size_t) i] = isVisible (i, regions.getReference (i));
    return visible;
}

void SampleMapStackFilter::showStack (int stack)
{
    activeStack = juce::jmax (0, stack);
    stackLayoutDirty = true;
    refreshStackFilterState();
}
