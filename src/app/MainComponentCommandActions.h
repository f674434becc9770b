#pragma once

#include "ui/CorvaneSamplesMenu.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <utility>

// What the application commands and the menu bar reach through the main component
// beyond its pages' interfaces and its project actions. Each subsystem installs its
// own group when it lands. An empty operation leaves its command or menu item
// disabled (it never pretends to have run); an empty state function reads as
// nothing: false, -1, an empty list.
//
// Message thread only; the functions are called on it.
struct MainComponentCommandActions
{
    // The project document.
    struct Project
    {
        std::function<void()> newProject;
        std::function<void()> updateSourceSfz;
        std::function<bool()> canUpdateSourceSfz;
        std::function<void()> exportProject;
        // The number of regions in the project data as it would be saved.
        std::function<int()> countProjectRegions;
        // The recent projects, newest first: existing files with an accepted extension.
        std::function<juce::Array<juce::File>()> getRecentProjectFiles;
    };

    // The chooser-driven instrument imports of the File menu.
    struct Imports
    {
        std::function<void()> importSfz;
        std::function<void()> importSf2;
        std::function<void()> importPerrowNative;
    };

    // The Sample Map page's editing beyond SampleMapPageInterface.
    struct SampleMap
    {
        std::function<void()> loadSamples;
        std::function<void()> saveSelectedSamples;
        std::function<void()> saveSelectedSamplesAs;

        std::function<bool()> canUndo; // the undo history is not empty
        std::function<bool()> canRedo; // the redo history is not empty
        std::function<void()> undo;
        std::function<void()> redo;
        std::function<bool()> canPaste;
        std::function<void()> pasteRegions;
        std::function<bool()> canSelectAll;
        std::function<void()> selectAll;
        std::function<void()> copySelectedRegions;
        std::function<void()> cutSelectedRegions;
        std::function<void()> deleteSelectedRegion;

        // The primary selected region's index, -1 when none.
        std::function<int()> getPrimaryRegionIndex;
        // The waveform view's time selection (start, end) in frames, each -1 when unset.
        std::function<std::pair<std::int64_t, std::int64_t>()> getWaveformTimeSelection;

        // The 35 items of the Samples menu, as the page carries them out.
        corvane::samples_menu::Callbacks samplesMenu;

        // Layers: the active layer id (-1 when none), the selected layer ids, whether the
        // layer clipboard holds a layer.
        std::function<int()> getActiveLayerId;
        std::function<juce::Array<int>()> getSelectedLayerIds;
        std::function<bool()> hasLayerInClipboard;
        std::function<void()> addLayer;
        std::function<void()> renameLayer;
        std::function<void()> duplicateLayer;
        std::function<void()> copyLayer;
        // Pastes the clipboard's layer through the layer panel's paste action.
        std::function<void()> pasteLayer;
        std::function<void()> deleteLayer;
        std::function<void (const juce::Array<int>& layerIds)> mergeLayers;
    };

    // A page's canvas zoom: keys by a number of semitones of width, velocities by
    // steps; negative values zoom in.
    struct CanvasZoom
    {
        std::function<void (double)> zoomKeysBy;
        std::function<void (int)> zoomVelocitiesBy;
    };

    Project project;
    Imports imports;
    SampleMap sampleMap;
    CanvasZoom sampleMapCanvas;
    CanvasZoom creatorCanvas;
    // The settings dialog.
    std::function<void()> openSettings;
};
