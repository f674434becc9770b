#pragma once

// Applying a saved sample-map state as opening a project does, for tests that want
// only the regions (and the selection) it makes, and the audio-file source of a file.

#include "model/SampleMapProjectStateIO.h"
#include "model/SampleMapRegionList.h"

#include <juce_core/juce_core.h>

namespace project_state_apply_test
{
// The source descriptor of a plain audio file, named after the file.
inline SampleMapSourceDescriptor audioFileSource (const juce::File& file)
{
    SampleMapSourceDescriptor d;
    d.kind = 1;
    d.sourceFilePath = file.getFullPathName();
    d.displayName = file.getFileNameWithoutExtension();
    return d;
}

// The regions `state` becomes through `services`; the selection it makes when asked.
inline SampleMapRegionList appliedRegions (const SampleMapProjectState& state, const SampleMapDerivedAudioServices& services,
                                           juce::Array<int>* selection = nullptr)
{
    SampleMapUndoState live;
    sample_map_project_state_io::apply (state, services, live);
    if (selection != nullptr)
        *selection = live.selectedRegionIndices;
    return live.regions;
}
} // namespace project_state_apply_test
