#pragma once

#include "model/CorvanePerrowNativeLayerTemplateState.h"
#include "model/SampleMapInstrumentEnvelopeSettings.h"
#include "model/SampleMapLayerState.h"
#include "model/SampleMapModes.h"
#include "model/SampleMapRegionProjectState.h"

#include <juce_core/juce_core.h>

// The sample-map part of the project document: what a project saves and loads of
// the map. It holds no per-layer remembered selections and no audio. Indices in the
// selection fields refer to the order of `regions`.
//
// The middle-C standard and the two display options travel with the state so the
// page can hand them on, but the project file neither writes nor reads them.
struct SampleMapProjectState
{
    MiddleCStandard middleCStandard = MiddleCStandard::c4;
    bool selectRegionWithMidi = false;
    bool showRegionNames = false;

    SampleMapInstrumentEnvelopeSettings envelope;
    int instrumentVolumeDb = sample_map_limits::instrumentVolumeDb.defaultValue;         // dB, -60..0
    float velocitySensitivityDb = sample_map_limits::velocitySensitivityDb.defaultValue; // dB, -60..0
    // The map plays velocity as SoundFont's default velocity-to-attenuation modulator
    // does (960 cB, concave) in place of `velocitySensitivityDb`: set by an SF2 import
    // that made the map, cleared by an edit of the sensitivity. A bank exported from
    // such a map keeps the velocity response of the bank it came from.
    bool soundFontVelocityResponse = false;
    bool drumsPercussionMode = false;
    int selectedLayerId = -1;
    juce::Array<int> selectedLayerIds;
    int selectedRegionIndex = -1;
    juce::Array<int> selectedRegionIndices;
    juce::Array<SampleMapRegionProjectState> regions;
    juce::Array<SampleMapLayerProjectState> layers;
    juce::Array<CorvanePerrowNativeLayerTemplateState> perrowNativeLayerTemplates;

    // Canvas view.
    double visibleNotes = 128.0; // width of the view in keys
    int viewPositionX = 0;
    int visibleLowVelocity = 0;
    int visibleHighVelocity = 127;
};
