#pragma once

#include "document/SampleMapDocument.h"
#include "model/SampleMapRegionList.h"
#include "samplemap/SampleMapUiSettings.h"
#include "transforms/SampleMapAutomapOperations.h"
#include "transforms/SampleMapPitchOperations.h"
#include "transforms/SampleMapVelocityOperations.h"

#include <juce_core/juce_core.h>

#include <functional>

class SampleMapView;

// The Sample Map page's mapping commands of the Samples menu: the remaps, mirrors and
// extends, the automaps, "Advanced Synthesis" and the velocity prompts. Each edits the
// page's document and shows its messages and prompts over the page. The page owns
// this and outlives it. Message thread only.
class SampleMapMappingCommands
{
public:
    // `uiSettings` and `reportRegionCount` are the page's Services' (see
    // SampleMapView::Services); the page keeps them as long as this lives.
    SampleMapMappingCommands (SampleMapView& page, SampleMapDocument& document,
                              const sample_map_ui_settings::Storage& uiSettings, bool reportRegionCount) noexcept;

    // The frame of every mapping command: nothing for an empty capture list; else the
    // mutation as one document edit, and when it changed a region one undo step and the
    // 220 ms glide of the captured regions; when it changed nothing no step is recorded,
    // `unchanged` runs (when given) and the result is false.
    using MappingMutation = std::function<bool (SampleMapRegionList&)>;
    bool runMappingCommand (const juce::Array<int>& captureList, const MappingMutation& mutate,
                            const std::function<void()>& unchanged);
    // The undo step of a confirmed mapping command that changed nothing.
    void recordUnchangedMappingStep();
    // "Remap Up/Down by 1 Semitone/Octave": moves the selected regions' lanes.
    bool remapSelectedBySemitones (int semitones);
    // "Mirror Notes", "Mirror Velocities" and "Pivot On Corner" on the selection.
    bool mirrorSelectedNotes();
    bool mirrorSelectedVelocities();
    bool pivotSelectedRegionsOnCorner();
    // "Extend" (both axes), "Extend Horizontally" (keys) and "Extend Vertically"
    // (velocities): the selected regions of the shown layers grow to their neighbours.
    // False without an axis.
    bool extendSelectedRegionsInternal (bool keys, bool velocities);
    // "Optimize Mapping": every lane that holds a selected region re-split between its
    // roots; the unselected regions of those lanes move (and glide) too.
    bool optimiseSelectedMapping();
    // "Set Root Key to Current Centre Note" and "Root Key Width Only".
    bool setRootKeyToCurrentCentreNote();
    bool collapseSelectedRegionsToRootKeyWidth();
    // "Automap by Metadata": the selected regions laid out from the key, velocity and
    // root values stored in their sample files; a message when no file holds any.
    bool automapSelectedRegionsByMetadata();
    // "Automap by Pitch Detection": detects each selected region's pitch behind a
    // progress window and lays the regions out with it as root, regions of one note
    // stacked by level. Nothing without a selection.
    void automapSelectedRegionsByPitchDetection();
    // "Advanced Synthesis" on the given regions: one region opens the up/down prompt,
    // several run at once with each region's whole room. False when the command ended
    // at once (invalid indices, no room, a source that could not be prepared).
    bool advancedSynthesis (const juce::Array<int>& regionIndices);
    // The automap's completion: one undo step, or a message when nothing was detected.
    void applyPitchDetectionResult (const SampleMapPitchDetectBuildResult& result);
    // "Automap by File Name": opens its prompt for the selection (nothing without one);
    // its "Apply" runs automapSelectedRegionsByNoteName.
    void promptAutomapSelectedRegionsByNoteName();
    // Lays the selected regions out from the notes and velocities in their file names:
    // one undo step, also when the layout was already so; a message and no step when
    // no name yields a note.
    bool automapSelectedRegionsByNoteName (const SampleMapAutomapPromptValues& values);

    // "Remap Velocities" and "Velocity Curve".
    // Each opens its prompt over the page for the current selection: false (nothing
    // opens) without a selection; the curve also when the selection does not pass its
    // checks, whose message then shows under "Velocity Curve".
    bool remapSelectedVelocities();
    bool curveSelectedVelocities();
    // The remap prompt's OK for the selection it was opened with: values that do not
    // fit show their message under "Remap Velocities" and give false (the prompt stays);
    // otherwise they are remembered and applied as one mapping command (one undo step
    // when a region changed), and the answer is true.
    bool applyVelocityRemap (const juce::Array<int>& selection, const SampleMapVelocityRemapPromptValues& values);
    // The values the next prompts start from: those of the last applied remap and of
    // the last confirmed curve. They live as long as the page and are never saved.
    SampleMapVelocityRemapPromptValues velocityRemapPromptValues;
    SampleMapVelocityCurvePromptValues velocityCurvePromptValues;

private:
    // Shows velocity bands while the curve prompt is open (or puts the saved ones back):
    // each region takes the band of the same region in `shown`, told as a live preview,
    // so no undo step and no edit of the map.
    void showVelocityCurvePreview (const SampleMapRegionList& shown);

    SampleMapView& page;
    SampleMapDocument& document;
    const sample_map_ui_settings::Storage& uiSettings;
    const bool reportRegionCount;

    JUCE_DECLARE_NON_COPYABLE (SampleMapMappingCommands)
};
