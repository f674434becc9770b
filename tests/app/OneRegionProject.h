#pragma once

#include "app/ApplicationProcess.h"
#include "model/SampleFileTestSupport.h"
#include "model/SampleMapLayerState.h"
#include "project/CorvaneProjectDocument.h"

#include <gtest/gtest.h>

namespace app_process_test
{
// A saved project "Strings" (Session/Strings.SMP in the scratch home) of one layer and
// one region over the keys lowNote..highNote and every velocity, root middle C, playing
// a short WAV beside it; its Creator part is the default plan.
inline juce::File writeStringsProject (const ScratchHome& scratch, int lowNote, int highNote)
{
    const auto folder = scratch.root().getChildFile ("Session");
    folder.createDirectory();
    const auto sample = sample_file_test::writeBytes (folder.getChildFile ("Strings C3.wav"),
                                                      sample_file_test::simpleWav (1, 44100, 4000));

    CorvaneProjectDocument::Data data;
    data.projectName = "Strings";
    data.sampleMap.layers.add (SampleMapLayerState {});
    data.sampleMap.selectedLayerId = 1;
    data.sampleMap.selectedLayerIds.add (1);
    SampleMapRegionProjectState region;
    region.filePath = sample.getFullPathName();
    region.layerId = 1;
    region.lowNote = lowNote;
    region.highNote = highNote;
    region.rootNote = 60;
    region.lowVelocity = 0;
    region.highVelocity = 127;
    data.sampleMap.regions.add (region);

    const auto project = folder.getChildFile ("Strings.SMP");
    juce::String error;
    EXPECT_TRUE (CorvaneProjectDocument::save (project, data, error)) << error;
    return project;
}
} // namespace app_process_test
