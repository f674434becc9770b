#pragma once

#include "model/SampleMapImportedSampleInfo.h"

#include <juce_core/juce_core.h>

// The samples of an imported instrument (SFZ, SF2, arranger-native map) collected per
// source layer; the editor gives each group a layer and hands its samples to
// sample_map_file_operations::appendRegionsToLayer. Any thread.
namespace sample_map_project_import_command_actions::detail
{
struct ImportedLayerGroup
{
    juce::String groupKey;
    juce::String layerName;
    juce::Array<SampleMapImportedSampleInfo> samples;
    bool noteOffTrigger = false; // the samples play at note-off, and so does their layer
};

// "key:" and the groupIndex in decimal when the importer gave one; else "name:" and the
// trimmed groupName in lower case when that is not empty; else "default". A sample
// that plays at note-off adds "|note-off", so that a source group holding both kinds
// gives two layers: a layer plays either at note-on or at note-off.
juce::String importedLayerGroupKey (const SampleMapImportedSampleInfo& info);

// One group a key, in the order the keys first appear, each with copies of its samples
// in input order; layerName is the trimmed groupName of the group's first sample that
// has a non-empty one; noteOffTrigger is that of its samples (alike within a group).
juce::Array<ImportedLayerGroup> groupImportedSamples (const juce::Array<SampleMapImportedSampleInfo>& infos);
} // namespace sample_map_project_import_command_actions::detail
