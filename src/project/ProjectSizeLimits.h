#pragma once

#include "model/SampleMapImportedSampleInfo.h"
#include "model/SampleMapProjectState.h"
#include "model/SampleMapRegion.h"
#include "model/SampleMapUndoState.h"
#include "project/CorvaneProjectDocument.h"
#include "project/CreatorProjectState.h"

#include <juce_core/juce_core.h>

#include <vector>

// How much of CorvaneProjectDocument::Limits a project takes, counted from its values
// as the writer would write them and the reader would count them, so that a project is
// never made (by an addition to the map) or written (by a save) that the reader would
// refuse. Plain functions over values, any thread.
namespace project_size_limits
{
using Limits = CorvaneProjectDocument::Limits;

// The three counts the reader bounds: the regions of the sample map and of the
// Creator's plan together, the sample map's layers, and the elements of the whole
// document.
struct Size
{
    juce::int64 regions = 0;
    juce::int64 layers = 0;
    juce::int64 elements = 0;

    Size& operator+= (const Size& other) noexcept
    {
        regions += other.regions;
        layers += other.layers;
        elements += other.elements;
        return *this;
    }

    friend Size operator+ (Size a, const Size& b) noexcept { return a += b; }
    friend bool operator== (const Size&, const Size&) = default;
};

// The elements one region is written as: the region, its source chain as deep as the
// writer writes it (each level with its render clip points), its clip-point elements
// and its split-marker list. The live region counts as the region its save writes (a
// region whose audio was missing may write the region its project stored).
juce::int64 elementsOf (const SampleMapRegionProjectState& region);
juce::int64 elementsOf (const SampleMapRegion& region);
// The region an import makes of one imported sample.
juce::int64 elementsOf (const SampleMapImportedSampleInfo& info);
// A source element with its parent chain; 0 for a descriptor of kind 0, which is not
// written.
juce::int64 elementsOfSource (const SampleMapSourceDescriptor& source);
// A template element with its name and segment lists.
juce::int64 elementsOf (const CorvanePerrowNativeLayerTemplateState& layerTemplate);

// The SampleMap element and everything inside it.
Size sizeOf (const SampleMapProjectState& map);
// The same for the page's live map, as its save would write it.
Size sizeOf (const SampleMapUndoState& map);
// The Creator element and everything inside it (its plan regions count as regions).
Size sizeOf (const CreatorProjectState& creator);
// The whole document: the root, the Creator and the sample map.
Size sizeOf (const CorvaneProjectDocument::Data& data);

// What the project holds outside its sample map: the document's root and the Creator
// part. The sample map's own checks add this to the map's size.
Size sizeOutsideMap (const CreatorProjectState& creator);

// Whether the change from `before` to `after`, which changed the values of the regions
// at `changedRegions` alone, leaves every count as it was or smaller: the same number
// of regions, layers and selected items, and the changed regions written in no more
// elements than before. Costs the changed regions, not the map; false when it cannot
// tell (the caller then counts both maps).
bool growsNothing (const SampleMapUndoState& before, const SampleMapUndoState& after, const std::vector<int>& changedRegions);

// An addition to the page's map, as every addition leaves it: the regions and layers
// it appends become the map's whole selection.
struct Addition
{
    bool replacesMap = false; // the map's own regions, layers and templates go first
    juce::int64 layersAdded = 0;
    juce::int64 regionsAdded = 0;
    juce::int64 regionElementsAdded = 0; // the added regions' own elements (elementsOf)
    juce::int64 layersSelected = 0;      // the layers selected afterwards
    juce::int64 templateElementsAdded = 0;
};

// The SampleMap element of `map` once `addition` is made.
Size sizeAfter (const SampleMapUndoState& map, const Addition& addition);

// The sentences that refuse a project past a limit, each naming the first limit it
// passes (regions, then layers, then elements); empty when the size is within all of
// them.
//
// An addition to the map (an opened project, an instrument, native maps, samples, a
// Creator run) that would leave the project at `after`.
juce::String refusalToAdd (const Size& after);
// A save of a project of this size.
juce::String refusalToSave (const Size& size);
// A change of the project from `before` to `after` (an edit of the map, a new Creator
// plan): the sentence of refusalToAdd for the first limit that `after` passes with a
// count the change made larger. A change that grows nothing past a limit (a deletion
// from a project already past one) is let through.
juce::String refusalToGrow (const Size& before, const Size& after);

// A count as the user reads it: 300,000.
juce::String countText (juce::int64 count);
} // namespace project_size_limits
