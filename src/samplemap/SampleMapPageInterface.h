#pragma once

#include "document/SampleMapDocument.h"
#include "model/SampleMapProjectState.h"
#include "model/SampleMapRegionList.h"
#include "project/ProjectSizeLimits.h"
#include "samplemap/SampleEditorSampleInfo.h"
#include "samplemap/SampleMapFileInfoLabels.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class AudioEngineInterface;
class SampleMapDisplayOptions;
class SampleMapInstrumentImporter;
class SampleMapPreviewHost;

// What the main component uses of the Sample Map page: the page as a component,
// its preview sampler's device, its single-region preview engine, its key handler,
// the selection and the sample editor's sample for the file information, its
// settings section, and the sample import and save. `SampleMapView`
// implements it; until it exists the main component shows
// SampleMapPagePlaceholder. Message thread only.
class SampleMapPageInterface
{
public:
    using EditorSample = SampleEditorSampleInfo;

    virtual ~SampleMapPageInterface() = default;

    virtual juce::Component& getComponent() = 0;

    // Attaches the preview sampler to the device manager as audio and MIDI-input
    // callback, or detaches it (null). Nothing when it is the current one.
    virtual void setPreviewSamplerDeviceManager (juce::AudioDeviceManager* deviceManager) = 0;

    // The engine the page previews single regions through; null clears it.
    virtual void setAudioEngine (AudioEngineInterface* engine) = 0;

    // The instrument volume in dB, -60..0.
    virtual int getInstrumentVolumeDb() const = 0;

    // The page's key handler for keys without Command or Control (delete, arrows,
    // audition). False when the key is not the page's.
    virtual bool handleKeyPressed (const juce::KeyPress& key) = 0;
    // A key went down or up (juce::Component::keyStateChanged), wherever the focus is.
    // A held key repeats its presses, so the page needs the key-up to tell a new press
    // from a repeat. False when it is not the page's.
    virtual bool handleKeyStateChanged (bool /*isKeyDown*/) { return false; }

    virtual const SampleMapRegionList& getRegions() const = 0;
    // Indices into getRegions(), in selection order; may name no region.
    virtual juce::Array<int> getSelectedRegionIndices() const = 0;
    virtual EditorSample getEditorSample() const = 0;

    // The settings section "CorvaneUi" as stored, or null when there is none.
    virtual void applyUiSettingsSection (const juce::XmlElement* section) = 0;

    // "Load Samples": the chooser for audio files, then their import.
    virtual void promptLoadSamples() = 0;
    // Imports dropped audio files (WAV, AIFF, FLAC) into the map's layers.
    virtual void importAudioFiles (const juce::Array<juce::File>& files) = 0;
    // Writes every selected region back to its sample file; reports the first failure.
    virtual void saveSelectedSamples() = 0;
    // "Save Samples As": one selected region to a chosen file, several into a chosen folder.
    virtual void promptSaveSelectedSamplesAs() {}
    // Whether saveSelectedSamples() can write anything now: a region is selected.
    virtual bool canSaveSelectedSamples() const { return ! getSelectedRegionIndices().isEmpty(); }

    // Called (on the message thread, coalesced) whenever the page's state changed in a
    // way the menus show, so that the menu bar rebuilds its items.
    virtual void setMenuItemsChangedCallback (std::function<void()>) {}

    // Projects: the page's part of a project. A page without a map captures the empty
    // state and ignores the others.
    virtual SampleMapProjectState captureProjectState() const { return {}; }
    // Shows the state (map, layers, selection, instrument, canvas view); records no
    // undo step and keeps the undo history.
    virtual void applyProjectState (const SampleMapProjectState&) {}
    // Appends another project's layers and regions (from `file`) as one undo step and
    // selects them; false when that project had neither.
    virtual bool importProjectStateLayers (const SampleMapProjectState&, const juce::File&) { return false; }
    // The sentence refusing importProjectStateLayers of that state, which would leave the
    // project past a limit of the project reader's; empty when it may be added.
    virtual juce::String refusalToAddProjectLayers (const SampleMapProjectState&) const { return {}; }
    // What the project holds outside the map (the document's root and the Creator
    // part), for the checks of additions to the map; unset: the root and an empty
    // Creator part.
    virtual void setProjectSizeOutsideMap (std::function<project_size_limits::Size()>) {}
    // The sentence refusing an addition to the map (a Creator run) that would leave the
    // SampleMap element at `mapAfter`, held with what the project holds outside the map
    // to the limits of the project reader's; empty when it may be made. Unless
    // overridden, outside the map counts the root and an empty Creator part.
    // The SampleMap element of the page's map as a save writes it (project_size_limits).
    virtual project_size_limits::Size sizeOfMap() const { return {}; }
    virtual juce::String refusalToAddMapOfSize (const project_size_limits::Size& mapAfter) const
    {
        return project_size_limits::refusalToAdd (project_size_limits::sizeOutsideMap ({}) + mapAfter);
    }
    // Shows the state as applyProjectState does, as one undo step: undo gives the map
    // back as it was, redo the state again.
    virtual void applyProjectStateAsUndoStep (const SampleMapProjectState& state) { applyProjectState (state); }
    // Empties undo and redo (a new or replacing project must not undo into the old one),
    // told to the document's observers as a change of the history.
    virtual void clearUndoHistory() {}
    // The number of the step undo would take back now, 0 when there is none: every
    // recorded step has one of its own, which it keeps while undo and redo move it
    // (SampleMapDocument::getNewestUndoStep).
    virtual std::uint64_t getNewestUndoStep() const { return 0; }
    // Whether undo or redo can still reach the step of that number.
    virtual bool historyHoldsStep (std::uint64_t) const { return false; }
    // An observer of the page's document, told of every committed change after the page
    // shows it (an undo or redo with the step's number, the emptied history); removed
    // before it goes. A page without a document tells nothing.
    virtual void addDocumentObserver (SampleMapDocument::Observer*) {}
    virtual void removeDocumentObserver (SampleMapDocument::Observer*) {}
    // The version of the map as it is now (SampleMapDocument::getMapVersion); a page
    // without a map keeps it at 0.
    virtual std::uint64_t getMapVersion() const { return 0; }
    // Every absolute file that the undo and redo histories, a pending step and the region
    // clipboard play or were made from (sample_map_reachable_files::outsideTheMap): what
    // the user can bring back into the map.
    virtual juce::Array<juce::File> getFilesOfHistory() const { return {}; }
    // A count that every edit of the map moves on and a change of the selection alone
    // leaves as it is (SampleMapDocument::getEditCount); the owner's unsaved mark is
    // worked out again when it moved. A page without a map keeps it at 0.
    virtual std::uint64_t getMapEditCount() const { return 0; }

    // The page's narrow faces for the main window (SampleMapShellPage.h); null when the
    // page has none (placeholders, test pages), and the window goes without.
    virtual SampleMapDisplayOptions* getDisplayOptions() noexcept { return nullptr; }
    virtual SampleMapInstrumentImporter* getInstrumentImporter() noexcept { return nullptr; }
    virtual SampleMapPreviewHost* getPreviewHost() noexcept { return nullptr; }

    // The header's texts for a sample (sample_map_file_info_labels).
    static juce::String formatSampleRateLabel (double sampleRate)
    {
        return sample_map_file_info_labels::formatSampleRateLabel (sampleRate);
    }

    static int probeBitDepth (const juce::File& file)
    {
        return sample_map_file_info_labels::probeBitDepth (file);
    }
};
