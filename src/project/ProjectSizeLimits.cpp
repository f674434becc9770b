#include "project/ProjectSizeLimits.h"

#include "model/SampleMapRegionConversion.h"

namespace project_size_limits
{
namespace
{
// A list element with one item element per entry.
juce::int64 listOf (juce::int64 items) noexcept
{
    return 1 + items;
}

// Every region's elements, and one for each.
template <typename Regions>
juce::int64 elementsOfRegions (const Regions& regions)
{
    juce::int64 elements = 0;
    for (const auto& region : regions)
        elements += elementsOf (region);
    return elements;
}

juce::int64 elementsOfTemplates (const juce::Array<CorvanePerrowNativeLayerTemplateState>& templates)
{
    if (templates.isEmpty())
        return 0;

    juce::int64 elements = 2; // PerrowNativeTemplate, LayerTemplates
    for (const auto& layerTemplate : templates)
        elements += elementsOf (layerTemplate);
    return elements;
}

// The SampleMap element around its lists: itself, InstrumentEnvelope, the two selection
// lists, Regions and Layers.
template <typename Map>
Size sizeOfMap (const Map& map, juce::int64 regionElements)
{
    Size size;
    size.regions = map.regions.size();
    size.layers = map.layers.size();
    size.elements = 2 + listOf (map.selectedLayerIds.size()) + listOf (map.selectedRegionIndices.size())
                    + listOf (0) + regionElements + listOf (map.layers.size())
                    + elementsOfTemplates (map.perrowNativeLayerTemplates);
    return size;
}

juce::String pastLimit (const Size& size, const juce::String& regionsText, const juce::String& layersText, const juce::String& elementsText)
{
    if (size.regions > Limits::maximumRegions)
        return regionsText + " (at most " + countText (Limits::maximumRegions) + ").";

    if (size.layers > Limits::maximumLayers)
        return layersText + " (at most " + countText (Limits::maximumLayers) + ").";

    if (size.elements > Limits::maximumXmlElements)
        return elementsText;

    return {};
}
} // namespace

juce::int64 elementsOfSource (const SampleMapSourceDescriptor& source)
{
    // As the writer: the chain ends at the first parent of kind 0, or below the deepest
    // level it writes.
    juce::int64 elements = 0;
    const SampleMapSourceDescriptor* level = source.kind != 0 ? &source : nullptr;
    for (int depth = 0; level != nullptr; ++depth)
    {
        elements += 1 + (level->hasRenderClipPoints ? 1 : 0);
        const auto* parent = level->parent.get();
        level = (parent != nullptr && parent->kind != 0 && depth < Limits::maximumParentSourceDepth) ? parent : nullptr;
    }
    return elements;
}

juce::int64 elementsOf (const SampleMapRegionProjectState& region)
{
    return 1 + elementsOfSource (region.source) + (region.hasSourceClipPoints ? 1 : 0) + (region.hasClipPointsOverride ? 1 : 0)
           + (region.pendingSplitMarkers.isEmpty() ? 0 : listOf (region.pendingSplitMarkers.size()));
}

juce::int64 elementsOf (const SampleMapRegion& region)
{
    // A region that stands for missing audio may write the region its project stored.
    if (region.missingAudio != nullptr)
        return elementsOf (sample_map_region_conversion::toProjectState (region));

    return 1 + elementsOfSource (region.source) + (region.sourceClipPoints.has_value() ? 1 : 0)
           + (region.clipPointsOverride.has_value() ? 1 : 0)
           + (region.pendingSplitMarkers.isEmpty() ? 0 : listOf (region.pendingSplitMarkers.size()));
}

juce::int64 elementsOf (const SampleMapImportedSampleInfo& info)
{
    // The region takes the sample's source and, as its source clip points, its points.
    return 1 + elementsOfSource (info.source) + (info.clipPoints.has_value() ? 1 : 0);
}

juce::int64 elementsOf (const CorvanePerrowNativeLayerTemplateState& layerTemplate)
{
    return 1 + (layerTemplate.embeddedWaveNames.isEmpty() ? 0 : listOf (layerTemplate.embeddedWaveNames.size()))
           + (layerTemplate.msplSegments.isEmpty() ? 0 : listOf (layerTemplate.msplSegments.size()));
}

Size sizeOf (const SampleMapProjectState& map)
{
    return sizeOfMap (map, elementsOfRegions (map.regions));
}

Size sizeOf (const SampleMapUndoState& map)
{
    return sizeOfMap (map, elementsOfRegions (map.regions));
}

bool growsNothing (const SampleMapUndoState& before, const SampleMapUndoState& after, const std::vector<int>& changedRegions)
{
    if (before.regions.size() != after.regions.size() || before.layers.size() != after.layers.size()
        || before.selectedLayerIds.size() != after.selectedLayerIds.size()
        || before.selectedRegionIndices.size() != after.selectedRegionIndices.size()
        || elementsOfTemplates (before.perrowNativeLayerTemplates) != elementsOfTemplates (after.perrowNativeLayerTemplates))
        return false;

    juce::int64 grown = 0;
    for (const int index : changedRegions)
    {
        if (! juce::isPositiveAndBelow (index, after.regions.size()))
            return false;
        grown += elementsOf (after.regions.getReference (index)) - elementsOf (before.regions.getReference (index));
    }
    return grown <= 0;
}

Size sizeAfter (const SampleMapUndoState& map, const Addition& addition)
{
    Size size;
    if (addition.replacesMap)
    {
        size.elements = 2 + 4 * listOf (0); // SampleMap, InstrumentEnvelope and its four lists
    }
    else
    {
        size = sizeOf (map);
        size.elements -= map.selectedRegionIndices.size() + map.selectedLayerIds.size();
    }

    size.regions += addition.regionsAdded;
    size.layers += addition.layersAdded;
    // Each added region with its selection entry, each added layer, each selected
    // layer's entry.
    size.elements += addition.regionElementsAdded + addition.regionsAdded + addition.layersAdded + addition.layersSelected
                     + addition.templateElementsAdded;
    return size;
}

Size sizeOf (const CreatorProjectState& creator)
{
    Size size;
    size.regions = creator.regions.size();
    // Creator, clipPoints, PlanSettings, HostedInstrument, ProcessingSlots, Workspace
    // and the workspace's three lists.
    size.elements = 4 + listOf (creator.processingSlots.size()) + 1 + listOf (creator.selectedRegionIndices.size())
                    + listOf (0) + elementsOfRegions (creator.regions) + listOf (creator.capturedRegionIndices.size());
    return size;
}

Size sizeOutsideMap (const CreatorProjectState& creator)
{
    auto size = sizeOf (creator);
    size.elements += 1; // the root
    return size;
}

Size sizeOf (const CorvaneProjectDocument::Data& data)
{
    return sizeOutsideMap (data.creator) + sizeOf (data.sampleMap);
}

juce::String refusalToAdd (const Size& after)
{
    return pastLimit (after, "Adding these would give the project more regions than Corvane can open",
                      "Adding these would give the project more layers than Corvane can open",
                      "Adding these would make the project too large to open: it would hold more than "
                          + countText (Limits::maximumXmlElements) + " XML elements.");
}

juce::String refusalToGrow (const Size& before, const Size& after)
{
    // Only the counts the change made larger can be the ones it passes.
    Size grown;
    grown.regions = after.regions > before.regions ? after.regions : 0;
    grown.layers = after.layers > before.layers ? after.layers : 0;
    grown.elements = after.elements > before.elements ? after.elements : 0;
    return refusalToAdd (grown);
}

juce::String refusalToSave (const Size& size)
{
    return pastLimit (size, "The project is too large to save: it holds more regions than Corvane can open",
                      "The project is too large to save: it holds more layers than Corvane can open",
                      "The project is too large to save: its file would hold more than " + countText (Limits::maximumXmlElements)
                          + " XML elements, more than Corvane can open.");
}

juce::String countText (juce::int64 count)
{
    auto digits = juce::String (count);
    const bool negative = digits.startsWithChar ('-');
    if (negative)
        digits = digits.substring (1);

    for (int i = digits.length() - 3; i > 0; i -= 3)
        digits = digits.substring (0, i) + "," + digits.substring (i);

    return negative ? "-" + digits : digits;
}
} // namespace project_size_limits
