// The planned outputs of an export and the layer split: the same names the pipeline
// and the format steps write, worked out without rendering or writing anything.

#include "export/CorvaneExporter.h"

using corvane::layer_split_export::CorvaneLayerSplitExportPlanner;
using corvane::layer_split_export::LayerSource;
using corvane::layer_split_export::LayerTarget;
using Settings = corvane::export_settings::Settings;

void CorvaneExporter::addPlannedOutput (juce::Array<PlannedOutput>& outputs, const juce::File& file, bool isFolder)
{
    const auto path = file.getFullPathName();

    for (const auto& o : outputs)
        if (o.file.getFullPathName().equalsIgnoreCase (path))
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

    for (const auto& r : results)
        addLayerSourceIfNeeded (sources, r.layerId, r.layerName);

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
    juce::Array<PlannedOutput> outputs;

    if (! settings.exportSmp && ! settings.exportSfz && ! settings.exportSf2 && ! settings.exportPerrowNative && ! settings.exportSamples)
        return outputs;

    if (target.getFullPathName().isEmpty())
        return outputs;

    const auto stem = projectStem (projectName, data);
    const auto layout = resolveSfzOutputLayout (target, stem, settings);
    const auto regions = buildExportRegions (data);

    juce::Array<LayerSource> sources;

    for (const auto& r : regions)
        addLayerSourceIfNeeded (sources, r.layerId, r.layerName);

    const auto layerTargets = buildSeparateLayerTargets (stem, sources, settings);

    // The rendered files, under the names the renderer will give them, wherever they
    // outlive the export.
    const auto kind = samplesFolderKindFor (settings);

    if (kind != SamplesFolderKind::temporary)
    {
        const auto samplesFolder = kind == SamplesFolderKind::target ? target : layout.folder;

        if (kind == SamplesFolderKind::layoutFolder)
            addPlannedOutput (outputs, samplesFolder, true);

        for (const auto& name : CorvaneSampleRenderer::fileNamesFor (regions, settings, data.sampleMap.middleCStandard))
            addPlannedOutput (outputs, samplesFolder.getChildFile (name), false);
    }

    if (settings.exportSmp)
        addPlannedOutput (outputs, target.getChildFile (stem + ".SMP"), false);

    if (settings.exportSfz)
    {
        if (layerTargets.isEmpty())
            addPlannedOutput (outputs, layout.sfzFile, false);

        for (const auto& t : layerTargets)
            addPlannedOutput (outputs, getLayerSfzFile (layout, settings, t.fileStem), false);
    }

    if (settings.exportSf2)
    {
        if (layerTargets.isEmpty())
            addPlannedOutput (outputs, target.getChildFile (stem + ".sf2"), false);

        for (const auto& t : layerTargets)
            addPlannedOutput (outputs, target.getChildFile (t.fileStem + ".sf2"), false);
    }

    if (settings.exportPerrowNative && nativeSampleMapsFolder.getFullPathName().isNotEmpty() && ! regions.isEmpty() && nativePlanner)
        for (const auto& o : nativePlanner (nativeSampleMapsFolder, stem, data, regions, settings))
            addPlannedOutput (outputs, o.file, o.isFolder);

    return outputs;
}

juce::File CorvaneExporter::findSourceInPlannedOutputs (const juce::Array<PlannedOutput>& outputs, const CorvaneProjectDocument::Data& data)
{
    for (const auto& region : buildExportRegions (data))
        for (const auto& o : outputs)
            if (region.sourceFile == o.file || region.sourceFile.isAChildOf (o.file))
                return region.sourceFile;

    return {};
}
