#pragma once

#include "model/SampleMapImportPlacement.h"
#include "model/SampleMapRegionList.h"
#include "model/SampleMapImportPreparation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Importing audio files into the sample map with the progress window and the message
// prompt, and the add-or-replace question for another instrument's samples. The
// decisions are made by the window-free functions of sample_map_region_file_actions
// and sample_map_import_placement. Message thread only.
namespace sample_map_state_actions
{
// Called with the samples that were read and the title "Load Samples".
using ImportedSamplesHandler = std::function<void (const juce::Array<SampleMapImportedSampleInfo>& samples,
                                                   const juce::String& title)>;

// Reads the files on the worker of an "Importing" progress window (centred on
// `context`, cancel time-out 10000 ms) and returns at once. On the message thread
// afterwards: nothing when `context` is gone or the user cancelled (samples read before
// the cancel are dropped); otherwise beforeImport then onImported with the samples, or,
// when no file could be read, "No supported sample files could be imported." under
// "Load Samples". An empty list, or a null context, does nothing. `read` replaces the
// file reader (tests); empty means sample_map_region_file_actions::readFileForImport.
void importFiles (const juce::Array<juce::File>& files,
                  juce::Component* context,
                  std::function<void()> beforeImport,
                  ImportedSamplesHandler onImported,
                  sample_map_region_file_actions::ImportFileReader read = {});

// sample_map_import_placement::importSampleInfos with its messages (the slot check, the
// samples that found no key) shown in the message prompt on `context` under `title`.
sample_map_import_placement::ImportOutcome importSampleInfos (const juce::Array<SampleMapImportedSampleInfo>& infos,
                                                              juce::Component* context,
                                                              const juce::String& title,
                                                              juce::Array<SampleMapLayerState>& layers,
                                                              int& selectedLayerId,
                                                              juce::Array<int>& selectedLayerIds,
                                                              SampleMapRegionList& regions,
                                                              int& selectedRegionIndex,
                                                              juce::Array<int>& selectedRegionIndices,
                                                              const sample_map_import_placement::ImportCallbacks& callbacks);

// The question promptImportProjectSampleInfos asks.
extern const juce::String addOrReplaceImportedLayersQuestion;

// Whether another instrument's samples are added to the map or replace it: when the map
// has content, the add-or-replace question under `title` ("Add" gives onChoice (false),
// "Replace" onChoice (true), "Cancel" nothing); otherwise onChoice (true) at once. The
// page passes as mapHasContent whether the map has a region or more than one layer.
// `infos` doesn't influence the question.
void promptImportProjectSampleInfos (juce::Component* context,
                                     const juce::String& title,
                                     const juce::Array<SampleMapImportedSampleInfo>& infos,
                                     bool mapHasContent,
                                     std::function<void (bool replace)> onChoice);
} // namespace sample_map_state_actions
