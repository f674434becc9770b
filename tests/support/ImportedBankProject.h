#pragma once

// The project the page makes of an imported bank: the import's regions in new layers,
// with SoundFont's velocity response as the page sets it for a map an SF2 file made.
// Shared by the export tests, the bank export benchmark and the conversion timing tool.

#include "export/CorvaneExportSettings.h"
#include "model/SampleMapRegionList.h"
#include "import/SampleMapProjectImport.h"
#include "model/SampleMapImportedLayerGroup.h"
#include "model/SampleMapRegionConversion.h"
#include "project/CorvaneProjectDocument.h"

namespace corvane::test
{
inline CorvaneProjectDocument::Data projectOfImportedSamples (const juce::Array<SampleMapImportedSampleInfo>& samples,
                                                              const juce::String& projectName)
{
    namespace actions = sample_map_project_import_command_actions;
    juce::Array<SampleMapLayerState> layers;
    SampleMapRegionList regions;
    juce::Array<int> selectedLayerIds, selectedRegionIndices;
    int activeLayerId = -1, primaryRegionIndex = -1;
    actions::applyImportedSamples (actions::detail::groupImportedSamples (samples), true,
                                   { layers, regions, selectedLayerIds, activeLayerId, selectedRegionIndices, primaryRegionIndex });

    CorvaneProjectDocument::Data data;
    data.projectName = projectName;
    data.sampleMap.layers = layers;

    for (const auto& region : regions)
        data.sampleMap.regions.add (sample_map_region_conversion::toProjectState (region));

    data.sampleMap.soundFontVelocityResponse = true;
    return data;
}

// A conversion without processing: each file's own rate, 16-bit, as one SoundFont 2
// file or as SFZ beside its samples.
inline corvane::export_settings::Settings unprocessedExport (bool sfz)
{
    corvane::export_settings::Settings settings;
    settings.exportSmp = false;
    settings.exportSfz = sfz;
    settings.exportSamples = sfz;
    settings.exportSf2 = ! sfz;
    settings.sampleRate = 0; // each file's own rate
    settings.bitDepth = 16;
    return settings;
}
} // namespace corvane::test
