#pragma once

#include "export/CorvaneImportedSfzPatcher.h"
#include "model/SampleMapLayerState.h"
#include "model/SampleMapRegionList.h"
#include "model/SampleMapRegionProjectState.h"

#include <juce_core/juce_core.h>

// The in-place update of the SFZ file a sample map was imported from ("Update SFZ").
// The file is rewritten by the structured re-export with the regions' current mapping,
// tuning, levels, loops and audio files; the part before its first group or region
// stays as it is, so its control section and default path stay in force. No audio is
// rendered. Before the file is replaced, its old bytes are kept beside it as
// "<name>.bak" (an older backup is replaced).
//
// Any thread; in the application it runs on the message thread. Nothing is shared
// between calls.
namespace CorvaneSourceSfzUpdater
{
// Whether a region with this source is linked to a source SFZ: a kind-6 source with a
// source path and a source id made only of the digits 0..9 (the region's index in that
// SFZ).
bool isLinkedToSourceSfz (const SampleMapSourceDescriptor& source);

// The enable rule of the command: the first linked region (array order) names an
// existing file (not a folder) by its source path read as an absolute path. Only the
// regions up to that one are looked at, and only their sources: the live form lets
// the menu ask the page's own regions without copying the map.
bool canUpdate (const juce::Array<SampleMapRegionProjectState>& regions);
bool canUpdate (const SampleMapRegionList& regions);

// The record the re-export writes for one region whose audio file is `audioFile`.
// The layer name is the name of the layer with the region's id when it is not empty,
// else "Layer " and the id.
CorvaneImportedSfzPatcher::RenderedRegion makeRecord (const SampleMapRegionProjectState& region,
                                                      const juce::Array<SampleMapLayerState>& layers,
                                                      const juce::File& audioFile);

// The folder the sample paths are relative to: the SFZ's folder, or the
// "default_path" of its first <control> section taken from there.
juce::File findSampleBaseFolder (const juce::File& sfzFile, const juce::String& sfzText);

// "<name>.bak" beside the file.
juce::File backupFileFor (const juce::File& sfzFile);

struct Result
{
    bool success = false;
    juce::String error;   // one sentence (or lead-in and name) when not successful
    juce::File sourceSfz; // the updated file on success; the read-only file when readOnly
    // The SFZ is read-only for the user (AtomicFileReplacement::isReadOnly) and
    // replaceReadOnly was not given: nothing was written and error is empty. Ask the
    // user, then update again with replaceReadOnly.
    bool readOnly = false;
};

// Rewrites the source SFZ of the first linked region with every region of the map.
// The SFZ is replaced where its links point, keeping its permissions; its backup
// takes the SFZ's permissions. Both are written and checked before either is
// replaced: a failure (a full disk at either file) leaves the SFZ and an older backup
// byte for byte as they were.
Result update (const juce::Array<SampleMapRegionProjectState>& regions, const juce::Array<SampleMapLayerState>& layers,
               bool replaceReadOnly = false);
} // namespace CorvaneSourceSfzUpdater
