#pragma once

#include "model/SampleMapRegionProjectState.h"
#include "model/WaveformClipPoints.h"
#include "project/CreatorPlanSettings.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// The Creator's share of a project: its source settings, hosted instrument,
// processing slots, plan settings and the workspace of planned regions. A plain
// value: the project file writes and reads it (CorvaneProjectDocument), the Creator
// page fills it and applies it.
struct CreatorProjectState
{
    struct ProcessingSlotState
    {
        int index = 0;         // the slot, 0..7
        juce::String pluginId; // empty for an empty slot
        bool bypassed = false;
        juce::String stateBase64; // the plug-in's state, juce::MemoryBlock::toBase64Encoding form
    };

    // Carried for the file format; the Creator page neither sets nor uses them.
    bool hasLoadedFile = false;
    juce::String filePath;
    WaveformClipPoints clipPoints;
    bool hasTimeSelection = false;
    int64_t timeSelectionStart = 0;
    int64_t timeSelectionEnd = 0;
    int channelModeId = 1;

    // True when the fields below were captured from a live application; when false,
    // applying the project leaves the Creator's source, instrument and slots alone.
    bool hasExtendedState = false;
    int sourceModeId = 0; // 0 offline (hosted instrument), 1 online (MIDI out, audio in)
    juce::String hostedInstrumentPluginId;
    juce::String hostedInstrumentStateBase64;
    juce::String onlineMidiOutputId;
    int onlineMidiChannel = 1;                // 1..16
    juce::String onlineAudioInputId;          // "mono:<i>" or "stereo:<i>,<j>"
    int offlineRenderChannelCount = 2;        // 1 or 2
    float processingMonitorGainLinear = 1.0f; // the recording gain as a linear factor
    juce::Array<ProcessingSlotState> processingSlots;

    // The workspace; hasState says whether the fields below are present.
    bool hasState = false;
    corvane::creator::PlanSettings planSettings;
    int rootAnchorNote = 36;
    int selectedRegionIndex = -1;
    juce::Array<int> selectedRegionIndices;
    juce::Array<SampleMapRegionProjectState> regions; // the plan regions in plan order
    juce::Array<int> capturedRegionIndices;
    // One entry per plan region, indexed by region index: the display name of its
    // captured file, empty when it has none.
    juce::StringArray capturedRegionDisplayNames;
};
