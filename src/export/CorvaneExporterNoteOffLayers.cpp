// Layers that play at note-off, as each export format can hold them.

#include "export/CorvaneExporter.h"

#include <algorithm>
#include <unordered_set>

using Settings = corvane::export_settings::Settings;

namespace
{
// The ids of the map's note-off layers: one pass over the layers, then each region
// asks in constant time.
std::unordered_set<int> noteOffLayerIds (const CorvaneProjectDocument::Data& project)
{
    std::unordered_set<int> ids;

    for (const auto& layer : project.sampleMap.layers)
        if (layer.noteOffTrigger)
            ids.insert (layer.id);

    return ids;
}
} // namespace

// Scans the layers directly and builds no set, which suits a single question; the methods below
// that ask once per region use noteOffLayerIds instead. An id that no layer of the map has gives
// false.
bool CorvaneExporter::isNoteOffLayer (const CorvaneProjectDocument::Data& project, int layerId)
{
    const auto& layers = project.sampleMap.layers;
    return std::any_of (layers.begin(), layers.end(),
                        [layerId] (const SampleMapLayerProjectState& layer)
                        { return layer.id == layerId && layer.noteOffTrigger; });
}

// Keeps the results in their order. A result whose layer id isn't among the map's layers is kept
// too, since only ids found with noteOffTrigger set are dropped.
juce::Array<CorvaneExporter::RenderResult> CorvaneExporter::withoutNoteOffLayers (const CorvaneProjectDocument::Data& project,
                                                                                  const juce::Array<RenderResult>& results)
{
    const auto noteOff = noteOffLayerIds (project);

    juce::Array<RenderResult> kept;
    kept.ensureStorageAllocated (results.size());

    for (const auto& r : results)
        if (noteOff.count (r.layerId) == 0)
            kept.add (r);

    return kept;
}

// Walks the regions rather than the layers, so a note-off layer without an export region is not
// mentioned. One layer gives up to two sentences: with both formats chosen, two such layers make
// four, the SF2 one first for each layer.
juce::String CorvaneExporter::describeLeftOutNoteOffLayers (const CorvaneProjectDocument::Data& project, const Settings& settings)
{
    if (! settings.exportSf2 && ! settings.exportPerrowNative)
        return {};

    const auto noteOff = noteOffLayerIds (project);
    juce::StringArray sentences;
    std::unordered_set<int> described;

    for (const auto& region : buildExportRegions (project))
    {
        // The note-off test comes first, so only ids of note-off layers enter `described`; insert
        // reports false from the layer's second region on.
        if (noteOff.count (region.layerId) == 0 || ! described.insert (region.layerId).second)
            continue;

        const auto name = region.layerName.quoted();

        if (settings.exportSf2)
            sentences.add ("The SF2 file leaves out the release layer " + name + ", which SoundFont 2 cannot trigger at note-off.");

        if (settings.exportPerrowNative)
            sentences.add ("The Perrow sample map leaves out the release layer " + name
                           + ", which the Perrow format cannot trigger at note-off.");
    }

    return sentences.joinIntoString (" ");
}

juce::String CorvaneExporter::describeReleaseLoopsLeftOut (const CorvaneProjectDocument::Data& project, const Settings& settings)
{
    if (! settings.exportSfz)
        return {};

    const auto noteOff = noteOffLayerIds (project);

    if (noteOff.empty())
        return {};

    juce::StringArray sentences;
    std::unordered_set<int> described;

    for (const auto& region : buildExportRegions (project))
    {
        const auto& clip = region.clipPoints;
        // A loop whose end equals its start still counts as one, and a negative start means there
        // is none.
        const bool looped = region.hasClipPoints && clip.loopStart >= 0 && clip.loopEnd >= clip.loopStart;

        // The loop test has to come before the insert: a layer whose first region has no loop and
        // whose second has one must still get its sentence, so the first may not use up the id.
        if (! looped || noteOff.count (region.layerId) == 0 || ! described.insert (region.layerId).second)
            continue;

        sentences.add ("The SFZ file plays the release layer " + region.layerName.quoted()
                       + " once through, without the loop it has in the map: nothing ends a loop of a region the note-off starts.");
    }

    return sentences.joinIntoString (" ");
}

// Refuses only when SF2, Perrow or both are the whole export. Any of the other three formats gives
// the export something to write, so the note-off layers then don't stop it.
juce::String CorvaneExporter::findNoteOffOnlyRefusal (const juce::Array<ExportRegion>& regions,
                                                      const CorvaneProjectDocument::Data& project,
                                                      const Settings& settings)
{
    // The empty check matters because all_of is true for no regions at all, which would otherwise
    // be reported as a map full of note-off layers.
    if (settings.exportSmp || settings.exportSfz || settings.exportSamples || ! (settings.exportSf2 || settings.exportPerrowNative)
        || regions.isEmpty())
        return {};

    const auto noteOff = noteOffLayerIds (project);

    if (! std::all_of (regions.begin(), regions.end(), [&noteOff] (const ExportRegion& r)
                       { return noteOff.count (r.layerId) != 0; }))
        return {};

    // At least one of the two formats is on here, so the last case can only mean Perrow alone.
    const juce::String formats = settings.exportSf2 && settings.exportPerrowNative ? "SoundFont 2 and Perrow sample maps"
                                 : settings.exportSf2                              ? "SoundFont 2"
                                                                                   : "Perrow sample maps";
    return "There is nothing to export: every layer of this map plays at note-off, which " + formats + " cannot trigger.";
}
