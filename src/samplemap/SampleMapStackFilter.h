#pragma once

#include "document/SampleMapDocument.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// The stack filter of the Sample Map page: which stack each region of the shown layers
// belongs to (regions that overlap in key and velocity are stacked), how many stacks
// there are and which one is shown (0: all). It observes the page's document: a change
// of regions or layers marks the layout to be rebuilt lazily, and a change of which
// regions there are also forgets the frozen layout of one shown stack. A change that
// names its regions (SampleMapChange::changedRegions) and moves none of them in keys,
// velocities or layer keeps the layout as it is.
//
// Message thread only.
class SampleMapStackFilter : private SampleMapDocument::Observer
{
public:
    explicit SampleMapStackFilter (SampleMapDocument& document);
    ~SampleMapStackFilter() override;

    // Hears the stack count and the active stack after every refresh (the layer
    // panel's stack menu); may be empty.
    std::function<void (int stackCount, int activeStack)> showStackOptions;

    // The layout is rebuilt at the next refresh. The filter's observer marks it for
    // every change of regions or layers; callers commit their change instead.
    void markStackLayoutDirty() noexcept { stackLayoutDirty = true; }
    // The frozen stack layout is never reused for the regions there are now, even when
    // the region count and the selected layers are unchanged. The filter's observer
    // calls it for every change of the region set (undo, redo, paste, import,
    // duplicate, delete, a project load); moving or resizing regions does not, so a
    // region dragged within the shown stack stays there. Tests that set regions in
    // place call it as that change would.
    void noteRegionsReplaced() noexcept
    {
        ++regionsGeneration;
        stackLayoutDirty = true;
    }
    juce::uint64 getRegionsGeneration() const noexcept { return regionsGeneration; }

    // Rebuilds the layout when it is marked; while one stack is shown the layout of the
    // same regions stays frozen.
    void refreshStackFilterState();
    // One region's answer; it searches the shown layers, so an operation that asks
    // about many regions takes a visibilityTest instead.
    bool isRegionVisibleInActiveStack (int index, const SampleMapRegion& region);
    // The same answer as isRegionVisibleInActiveStack for any number of regions, with
    // the shown layers gathered into a set once. It holds the shown layers and the
    // stack layout as they are when it is made: take a new one for each operation and
    // never keep it across an edit (a quiet edit tells no observer).
    std::function<bool (int index, const SampleMapRegion& region)> visibilityTest();
    // The same answer for every region at once (one lookup of the shown layers).
    std::vector<bool> regionVisibility();

    // How many times the layout has been worked out from the regions (not restored
    // from the frozen one).
    juce::uint64 getLayoutsComputed() const noexcept { return layoutsComputed; }

    int getActiveStack() const noexcept { return activeStack; }
    int getStackCount() const noexcept { return stackCount; }
    // Each region's 0-based stack (-1: none) as of the last refresh.
    const juce::Array<int>& getRegionStackIndices() const noexcept { return regionStackIndices; }
    // Shows the stack (0: all; below 0 counts as 0) and refreshes.
    void showStack (int stack);
    // Back to "All".
    void showAllStacks() noexcept { activeStack = 0; }
    // Back to "All" with the frozen layout forgotten (a new map).
    void reset() noexcept
    {
        stackCacheValid = false;
        activeStack = 0;
    }

private:
    void sampleMapDocumentChanged (const SampleMapChange& change) override;
    // Whether the current layout still holds after a change of named regions.
    bool keepsStackPlaces (const SampleMapChange& change) const;

    SampleMapDocument& document;
    juce::Array<int> regionStackIndices;
    int activeStack = 0;
    int stackCount = 0;
    juce::Array<int> cachedRegionStackIndices;
    juce::Array<int> cachedStackLayerIds;
    int cachedStackCount = 0;
    int cachedRegionCount = 0;
    // Bumped by noteRegionsReplaced; the frozen layout belongs to one generation.
    juce::uint64 regionsGeneration = 0;
    juce::uint64 cachedRegionsGeneration = 0;
    bool stackCacheValid = false;
    bool stackLayoutDirty = true;
    juce::uint64 layoutsComputed = 0;

    JUCE_DECLARE_NON_COPYABLE (SampleMapStackFilter)
};
