// The planned outputs of an export and the layer split: the same names the pipeline
// and the format steps write, worked out without rendering or writing anything.

#include "export/CorvaneExporter.h"

#include <unordered_set>

using corvane::layer_split_export::CorvaneLayerSplitExportPlanner;
using corvane::layer_split_export::LayerSource;
using corvane::layer_split_export::LayerTarget;
using Settings = corvane::export_settings::Settings;

namespace
{
// Two planned paths are the same entry when they are equal ignoring case. Upper-casing
// each character is the comparison juce::String::equalsIgnoreCase makes, so equal keys
// mean exactly such paths.
juce::String plannedOutputKey (const juce::File& file)
{
    return file.getFullPathName().toUpperCase();
}

// The list being planned with the keys it holds: a plan names every rendered sample,
// thousands of entries for a large map, and each addition is checked in constant time.
class PlannedOutputList
{
public:
    void add (const juce::File& file, bool isFolder)
    {
        if (keys.insert (plannedOutputKey (file)).second)
            outputs.add ({ file, isFolder });
    }

    juce::Array<CorvaneExporter::PlannedOutput> outputs;

private:
    std::unordered_set<juce::String> keys;
};
} // namespace

void CorvaneExporter::addPlannedOutput (juce::Array<PlannedOutput>& outputs, const juce::File& file, bool isFolder)
{
    const auto key = plannedOutputKey (file);

    for (const auto& o : outputs)
        if (plannedOutputKey (o.file) == key)
            return;

    outputs.add ({ file, isFolder });
}

void CorvaneExporter::addLayerSourceIfNeeded (juce::Array<LayerSource>& sources, int layerId, const juce::String& name)
{
    for (const auto& s : sources)
        if (s.layerId == layerId)
            return;

    sources.add ({ layerId, name });
}

juce::Array<LayerTarget> CorvaneExporter::buildSeparateLayerTargets (const juce::String& stem, const juce::Array<LayerSource>& sources, const Settings& settings)
{
    if (! settings.exportLayersAsSeparateSfzSf2 || ! (settings.exportSfz || settings.exportSf2))
        return {};

    auto targets = CorvaneLayerSplitExportPlanner::buildTargets (stem, sources);
    return targets.size() > 1 ? targets : juce::Array<LayerTarget> {};
}

juce::Array<LayerTarget> CorvaneExporter::buildSeparateLayerTargets (const juce::String& stem, const juce::Array<RenderResult>& results, const Settings& settings)
{
    juce::Array<LayerSource> sources;
    std::unordered_set<int> listed; // linear in the results, however many layers

    for (const auto& r : results)
        if (listed.insert (r.layerId).second)
            sources.add ({ r.layerId, r.layerName });

    return buildSeparateLayerTargets (stem, sources, settings);
}

juce::File CorvaneExporter::getLayerSfzFile (const SfzOutputLayout& layout, const Settings& settings, const juce::String& fileStem)
{
    if (settings.exportSfz && settings.unityGuruCompatibleSfz)
        return layout.folder.getChildFile (fileStem + ".sfz");

    return layout.sfzFile.getSiblingFile (fileStem + ".sfz");
}

juce::Array<CorvaneExporter::PlannedOutput> CorvaneExporter::getPlannedOutputs (const juce::File& target,
                                                                                const juce::String& projectName,
                                                                                const CorvaneProjectDocument::Data& data,
                                                                                const Settings& settings,
                                                                                const juce::File& nativeSampleMapsFolder,
                                                                                const NativeOutputPlanner& nativePlanner)
{
    PlannedOutputList list;

    if (! settings.exportSmp && ! settings.exportSfz && ! settings.exportSf2 && ! settings.exportPerrowNative && ! settings.exportSamples)
        return list.outputs;

    if (target.getFullPathName().isEmpty())
        return list.outputs;

    const auto stem = projectStem (projectName, data);
    const auto layout = resolveSfzOutputLayout (target, stem, settings);
    const auto regions = buildExportRegions (data);

    juce::Array<LayerSource> sources;
    std::unordered_set<int> listed; // linear in the regions, however many layers

    for (const auto& r : regions)
        if (listed.insert (r.layerId).second)
            sources.add ({ r.layerId, r.layerName });

    const auto layerTargets = buildSeparateLayerTargets (stem, sources, settings);

    // The rendered files, under the names the renderer will give them, wherever they
    // outlive the export.
    const auto kind = samplesFolderKindFor (settings);

    if (kind != SamplesFolderKind::temporary)
    {
        const auto samplesFolder = kind == SamplesFolderKind::target ? target : layout.folder;

        if (kind == SamplesFolderKind::layoutFolder)
            list.add (samplesFolder, true);

        for (const auto& name : CorvaneSampleRenderer::fileNamesFor (regions, settings, data.sampleMap.middleCStandard))
            list.add (samplesFolder.getChildFile (name), false);
    }

    if (settings.exportSmp)
        list.add (target.getChildFile (stem + ".SMP"), false);

    if (settings.exportSfz)
    {
        if (layerTargets.isEmpty())
            list.add (layout.sfzFile, false);

        for (const auto& t : layerTargets)
            list.add (getLayerSfzFile (layout, settings, t.fileStem), false);
    }

    // SoundFont 2 banks and native maps leave note-off layers out (exportSf2Files,
    // exportPerrowNativeFiles): no file is listed for them.
    juce::Array<ExportRegion> playable;
    playable.ensureStorageAllocated (regions.size());
    std::unordered_set<int> playableLayers, noteOffLayers;

    for (const auto& layer : data.sampleMap.layers)
        if (layer.noteOffTrigger)
            noteOffLayers.insert (layer.id);

    for (const auto& r : regions)
        if (noteOffLayers.count (r.layerId) == 0)
        {
            playable.add (r);
            playableLayers.insert (r.layerId);
        }

    if (settings.exportSf2)
    {
        if (layerTargets.isEmpty() && ! playable.isEmpty())
            list.add (target.getChildFile (stem + ".sf2"), false);

        for (const auto& t : layerTargets)
            if (playableLayers.count (t.layerId) != 0)
                list.add (target.getChildFile (t.fileStem + ".sf2"), false);
    }

    if (settings.exportPerrowNative && nativeSampleMapsFolder.getFullPathName().isNotEmpty() && ! playable.isEmpty() && nativePlanner)
        for (const auto& o : nativePlanner (nativeSampleMapsFolder, stem, data, playable, settings))
            list.add (o.file, o.isFolder);

    return list.outputs;
}

CorvaneExporter::NativeOutputPlanner CorvaneExporter::nativeOutputPlanner()
{
    return [] (const juce::File& sampleMapsFolder, const juce::String& stem, const CorvaneProjectDocument::Data& project,
               const juce::Array<ExportRegion>& regions, const Settings& settings)
    {
        // Only the layers matter for the names: the rendered files don't exist yet.
        juce::Array<CorvanePerrowNativeExporter::RenderedRegion> layers;
        layers.ensureStorageAllocated (regions.size());

        for (const auto& r : regions)
        {
            CorvanePerrowNativeExporter::RenderedRegion region;
            region.name = r.name;
            region.layerId = r.layerId;
            region.layerName = r.layerName;
            layers.add (region);
        }

        juce::Array<PlannedOutput> outputs;

        for (const auto& o : CorvanePerrowNativeExporter::getPlannedOutputs (sampleMapsFolder, stem, project, layers, settings))
            outputs.add ({ o.file, o.isFolder });

        return outputs;
    };
}
