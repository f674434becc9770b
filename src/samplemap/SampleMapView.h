#pragma once

#include "document/SampleMapDocument.h"
#include "model/SampleMapImportedSampleInfo.h"
#include "model/SampleMapInstrumentEnvelopeSettings.h"
#include "model/SampleMapLayerState.h"
#include "model/SampleMapRegion.h"
#include "model/SampleMapSampleSave.h"
#include "model/SampleMapUndoState.h"
#include "samplemap/SampleMapCanvasContent.h"
#include "samplemap/SampleMapCanvasPanel.h"
#include "samplemap/SampleMapContextMenuCommands.h"
#include "samplemap/SampleMapPageCommands.h"
#include "samplemap/SampleMapPageInterface.h"
#include "samplemap/SampleMapPageCanvas.h"
#include "samplemap/SampleMapPreview.h"
#include "samplemap/SampleMapRegionClipboard.h"
#include "samplemap/SampleMapLoopCommandActions.h"
#include "samplemap/SampleMapPageAnimations.h"
#include "samplemap/SampleMapRegionPropertiesPanel.h"
#include "samplemap/SampleMapStackFilter.h"
#include "samplemap/SampleMapUiSettings.h"
#include "samplemap/SampleMapInstrumentImports.h"
#include "samplemap/SampleMapInstrumentPanel.h"
#include "transforms/SampleMapAutomapOperations.h"
#include "transforms/SampleMapPitchOperations.h"
#include "samplemap/SampleMapLayerPanel.h"
#include "samplemap/SampleMapShellPage.h"
#include "loopsearch/SampleMapAutoLoopOperations.h"
#include "loopsearch/SampleMapLoopPromptValues.h"
#include "sampleeditor/WaveformComponent.h"
#include "transforms/SampleMapVelocityOperations.h"
#include "ui/SampleFileChooserSlot.h"
#include "ui/SampleMapImportExportUI.h"
#include "ui/WaveformContextMenuLookAndFeel.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>

// What the page hands its owner for the primary region.
struct SampleMapPrimarySelectionPayload
{
    juce::String filePath;
    std::shared_ptr<SampleMapSampleData> sampleData;
    int sampleRate = 0;
    std::optional<WaveformClipPoints> clipPoints;
    bool reload = false;
};

// The Sample Map page: owns the document of the editable sample map (regions, layers,
// selection, undo history, region clipboard), the stack filter, what plays the map
// (SampleMapPreview: the sampler of the whole map, the waveform view of the primary
// region and its single-region preview) and everything that shows it: the canvas and
// the side panels.
//
// The page observes its document: every committed change reaches the canvas, the
// panels, the owner and the menus through sampleMapDocumentChanged; the preview
// observes it after the page and keeps the sampler's picture of the map and the mirror
// in step.
//
// Message thread only.
class SampleMapView : public juce::Component,
                      public juce::FileDragAndDropTarget,
                      public juce::AsyncUpdater,
                      public juce::Timer,
                      public SampleMapPageInterface,
                      public SampleMapPageCommands,
                      public SampleMapDisplayOptions,
                      public SampleMapPreviewHost,
                      private SampleMapDocument::Observer
{
public:
    // The menu bar's and the application commands' way in (SampleMapView.cpp).
    bool canUndoStep() const override;
    bool canRedoStep() const override;
    void undoStep() override;
    void redoStep() override;
    bool canPasteClipboard() const override;
    void pasteClipboard() override;
    void copySelectedRegionsToClipboard() override;
    void cutSelectedRegionsToClipboard() override;
    void removeSelectedRegions() override;
    bool canSelectAllRegions() const override;
    void selectAllRegions() override;
    int primarySelectedRegion() const override;
    std::pair<std::int64_t, std::int64_t> waveformTimeSelection() const override;
    corvane::samples_menu::Callbacks samplesMenuActions() override;
    int activeLayer() const override;
    juce::Array<int> selectedLayers() const override;
    bool layerClipboardFilled() const override;
    void addNewLayer() override;
    void renameActiveLayer() override;
    void duplicateActiveLayer() override;
    void copyActiveLayer() override;
    void pasteCopiedLayer() override;
    void deleteSelectedLayers() override;
    void mergeLayerSet (const juce::Array<int>& layerIds) override;

    // What the page reaches outside its own subsystem; every function may be empty.
    struct Services
    {
        // The settings section "CorvaneUi" and the legacy "ui-settings.xml".
        sample_map_ui_settings::Storage uiSettings;
        // The remembered chooser folders of "Load Samples"; empty: the home folder.
        sample_map_import_export_ui::RememberedFolders rememberedFolders;
        // Prints the region count to standard output after every publish, a line at
        // each start and stop of the preview, the map after each mapping command
        // that changed it and each map the velocity curve shows, the primary region
        // and what the property panels show after each selection change, and a
        // velocity message with the keyboard's name for middle C (the process tests
        // read them); off unless the application was started for such a test.
        bool reportRegionCount = false;
    };

    SampleMapView();
    explicit SampleMapView (Services services);
    ~SampleMapView() override;

    //==============================================================================
    // Owner callbacks; each is called only when set.
    std::function<void (const SampleMapPrimarySelectionPayload&)> onPrimarySelectionChanged;
    std::function<void()> onPrimarySelectionCleared;
    std::function<void (const WaveformClipPoints&)> onClipPointsChanged;
    std::function<void (juce::int64)> onPreviewPositionChanged;
    std::function<bool (const juce::KeyPress&)> onUnhandledKeyPress;
    // Something is played: a key of the keyboard strip, a MIDI note or the preview.
    std::function<void()> onPlayed;

    //==============================================================================
    // juce::Component
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;

    // juce::FileDragAndDropTarget: supported audio files are imported.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // juce::AsyncUpdater: tells the menu bar that its items changed.
    void handleAsyncUpdate() override;
    // juce::Timer: the page's one timer (not started until a preview or an animation needs it).
    void timerCallback() override;

    //==============================================================================
    // SampleMapPageInterface
    juce::Component& getComponent() override { return *this; }
    void setPreviewSamplerDeviceManager (juce::AudioDeviceManager* deviceManager) override
    {
        preview->setSamplerDeviceManager (deviceManager);
    }
    void setAudioEngine (AudioEngineInterface* engine) override { preview->setAudioEngine (engine); }
    int getInstrumentVolumeDb() const override { return document.getState().instrumentVolumeDb; }
    bool handleKeyPressed (const juce::KeyPress& key) override { return keyPressed (key); }
    bool handleKeyStateChanged (bool isKeyDown) override { return keyStateChanged (isKeyDown); }
    const juce::Array<SampleMapRegion>& getRegions() const override { return document.getState().regions; }
    juce::Array<int> getSelectedRegionIndices() const override { return document.getState().selectedRegionIndices; }
    EditorSample getEditorSample() const override;
    void applyUiSettingsSection (const juce::XmlElement* section) override;
    void promptLoadSamples() override;
    void importAudioFiles (const juce::Array<juce::File>& files) override;
    void saveSelectedSamples() override;
    void promptSaveSelectedSamplesAs() override;
    void setMenuItemsChangedCallback (std::function<void()> callback) override { menuItemsChanged = std::move (callback); }
    // Projects (SampleMapViewProjectState.cpp).
    SampleMapProjectState captureProjectState() const override;
    void applyProjectState (const SampleMapProjectState& state) override;
    bool importProjectStateLayers (const SampleMapProjectState& state, const juce::File& file) override;

    //==============================================================================
    // Settings: writes "CorvaneUi"; deletes the legacy file once that succeeded.
    bool saveUiSettings();
    sample_map_ui_settings::Values getUiSettings() const;

    // Selection: the owner hears of the primary region (or of none).
    void notifyPrimarySelectionChanged (bool reload);

    // The stack filter of the shown layers, which observes the document itself.
    SampleMapStackFilter& getStackFilter() noexcept { return stackFilter; }
    const SampleMapStackFilter& getStackFilter() const noexcept { return stackFilter; }

    // One undo step per region-property edit gesture (the first commit of the
    // gesture), or one per commit outside a gesture; kept when the gesture ends.
    void takeRegionPropertyEditUndoSnapshot();
    void beginRegionPropertyEditGesture() { document.beginGesture (SampleMapGesture::regionProperty); }
    // Ends a drag on a properties row: runs the work the drag deferred (a trim, a
    // re-normalise, the stack refresh after a tilt), then returns to idle.
    void endRegionPropertyEditGesture();
    // The same rule for clip-point edits reported by the waveform view.
    void takeWaveformClipEditUndoSnapshot();
    // Clip points reported by the waveform view become the primary region's edited
    // points, with the crossfade curve and hi-cut a loop result of the view chose: one
    // document change (one undo step per handle drag); false when there is no primary
    // region or it already holds them.
    bool applyMirrorClipPoints (const WaveformClipPoints& points, const WaveformComponent::CrossfadeChoice& choice = {});

    // What plays the map: the sampler, the waveform mirror and the single-region preview.
    SampleMapPreview& getPreview() noexcept { return *preview; }
    const SampleMapPreview& getPreview() const noexcept { return *preview; }

    // The keyboard state the keyboard strip shows.
    juce::MidiKeyboardState& getKeyboardState() noexcept { return canvasContent.getKeyboardState(); }

    // The page's side of the canvas interface, and the canvas built on it.
    SampleMapPageCanvas& getCanvasController() noexcept { return canvasController; }
    SampleMapCanvasContent& getCanvasContent() noexcept { return canvasContent; }
    SampleMapRegionBoundsAnimation& getBoundsAnimation() noexcept { return boundsAnimation; }
    // The page's parts: the instrument and audio-file imports, the region clipboard with
    // the keys and "Select All", the canvas context menu, the region glide and the toast.
    SampleMapInstrumentImports& getInstrumentImports() noexcept { return instrumentImports; }
    SampleMapRegionClipboard& getRegionClipboardCommands() noexcept { return regionClipboard; }
    SampleMapContextMenuCommands& getContextMenuCommands() noexcept { return contextMenuCommands; }
    SampleMapPageAnimations& getAnimations() noexcept { return animations; }
    void setTiltPreviewActive (bool active) noexcept { refreshStacksAtGestureEnd = active; }

    //==============================================================================
    // The page's document: every edit of the map goes through it.
    SampleMapDocument& getDocument() noexcept { return document; }
    const SampleMapDocument& getDocument() const noexcept { return document; }

    // The page's state, for the operations of the page's other parts and for tests.
    const juce::Array<SampleMapLayerState>& getLayers() const noexcept { return document.getState().layers; }
    int getSelectedLayerId() const noexcept { return document.getState().selectedLayerId; }
    const juce::Array<int>& getSelectedLayerIds() const noexcept { return document.getState().selectedLayerIds; }
    int getPrimaryRegionIndex() const noexcept { return document.getState().primaryRegionIndex; }
    // Shows the stack (0: all) and brings the canvas, the panels, the sampler and the menus in step.
    void setActiveStack (int stack);
    const juce::Array<SampleMapUndoState>& getUndoStack() const noexcept { return document.getUndoStack(); }
    const juce::Array<SampleMapUndoState>& getRedoStack() const noexcept { return document.getRedoStack(); }
    const SampleMapInstrumentEnvelopeSettings& getInstrumentEnvelope() const noexcept { return document.getState().envelope; }
    void setInstrumentEnvelope (const SampleMapInstrumentEnvelopeSettings& envelope);
    float getVelocitySensitivityDb() const noexcept { return document.getState().velocitySensitivityDb; }
    // Whether the map plays velocity as SoundFont's default modulator does (an SF2 import
    // made it and the sensitivity has not been edited since).
    bool hasSoundFontVelocityResponse() const noexcept { return document.getState().soundFontVelocityResponse; }
    bool isWaveformGestureActive() const noexcept { return document.isGestureActive (SampleMapGesture::waveformClip); }

    // Shows the layers with these ids (those that exist, in order, once) with `activeId`
    // as the active one (else the last shown, else -1): resets the stack filter to
    // "All", restores the active layer's remembered region selection and tells the
    // owner. Nothing when neither changes. No undo step.
    void setSelectedLayers (const juce::Array<int>& ids, int activeId);

    // Replaces the selection (indices into the regions, in order; the last is the
    // primary) and tells the owner.
    void setSelection (const juce::Array<int>& indices, bool reload);

    // Region properties: the two panels' commits and trim (SampleMapViewPropertyCommits.cpp).
    void syncRegionPropertiesPanel();
    void commitRegionPropertySelection (SampleMapRegionPropertiesPanel::Property property, int value, bool relative, int delta);
    void togglePitchCorrectionForSelection();
    void removePitchCorrectionForAllRegions();
    // "Scan Pitch": measures each selected region near its start behind a progress window
    // and stores (and enables) the cents that tune it to its nearest note, one undo step
    // (SampleMapViewMappingCommands.cpp). Nothing without a selection.
    void runPitchCorrectionScanForSelection();
    // The scan's completion: writes the corrections in, or shows the failure.
    void applyPitchCorrectionScanResult (const sample_map_process_operations::ApplyPitchCorrectionResult& result);
    // Mode 1 switches normalising off for the selected regions at once; modes 2
    // ("Individual") and 3 ("By Group") measure their peaks behind a progress window
    // (SampleMapNormaliseCommands.cpp). False without a selection.
    bool applyNormalizeToSelection (int normalizeModeId);
    int getTrimInThresholdDb() const noexcept { return trimInThresholdDb; }
    int getTrimOutThresholdDb() const noexcept { return trimOutThresholdDb; }
    int getNormalizeModeSelection() const noexcept { return normalizeModeSelection; }
    int getNormalizeLevelTenthDbfs() const noexcept { return normalizeLevelTenthDbfs; }
    bool isRegionPropertyGestureActive() const noexcept
    {
        return document.isGestureActive (SampleMapGesture::regionProperty);
    }

    // Children, for the owner's wiring and for tests.
    WaveformComponent& getWaveformMirror() noexcept { return preview->getWaveformMirror(); }
    SampleMapLayerPanel& getLayerPanel() noexcept { return layerPanel; }
    SampleMapRegionPropertiesPanel& getRegionPropertiesPanel() noexcept { return regionPropertiesPanel; }
    SampleMapRegionPropertiesPanel& getProcessPropertiesPanel() noexcept { return processPropertiesPanel; }
    SampleMapInstrumentPanel& getInstrumentPanel() noexcept { return instrumentPanel; }
    SampleMapCanvasPanel& getCanvasPanel() noexcept { return canvasPanel; }

    //==============================================================================
    // Loop batches over the selected regions (SampleMapViewLoopCommands.cpp); message thread.
    using LoopBatchResult = sample_map_auto_loop_operations::BatchResult;
    using LoopBatchWork = std::function<LoopBatchResult (std::function<bool (double)> progress)>;
    // Starts a batch's work behind a progress window and hands its result to the
    // completion on the message thread. Tests replace it; empty: the progress task.
    std::function<void (const juce::String& title, LoopBatchWork work, std::function<void (const LoopBatchResult&)> completion)> loopBatchLauncher;

    // "Auto Find Loop" (quickSet false) or "Quick Set Loop" (true) over the given regions.
    void runAutoLoopBatch (const SampleMapAutoLoopPromptValues& values, const juce::Array<int>& selection, bool quickSet);
    // "One Cycle Loop" over the given regions.
    void runCycleLoopBatch (const SampleMapCycleLoopPromptValues& values, const juce::Array<int>& selection);
    // Runs one batch over a copy of the regions taken now; the job gets that copy.
    void runBatchAutoLoopWithProgress (const juce::String& title, const juce::Array<int>& selection,
                                       std::function<sample_map_auto_loop_operations::RegionJob (
                                           std::shared_ptr<const juce::Array<SampleMapRegion>>)>
                                           makeJob);
    // Applies a finished batch as one undo step, unless the map changed meanwhile.
    void handleBatchAutoLoopFinished (const LoopBatchResult& result,
                                      const std::shared_ptr<const juce::Array<SampleMapRegion>>& snapshot,
                                      juce::uint64 generationAtStart);

    // Layers, undo and redo and the instrument panel (SampleMapViewLayers.cpp,
    // SampleMapView.cpp).

    // The layer panel shows the layers, the selected ids and the active layer.
    void syncLayerPanel();
    // Layer commands: each records one undo step before its first change; a command
    // that would change nothing (unknown ids, a flag set to its current value, a blank
    // or unchanged name, a refused merge) records none and keeps the redo history.
    void addLayer();
    void pasteLayer (SampleMapLayerState source);
    void duplicateLayer (int layerId);
    void deleteLayersInternal (const juce::Array<int>& layerIds);
    // Refuses with the "Merge Layers" message when regions of two different given
    // layers overlap in key and velocity.
    void mergeLayers (const juce::Array<int>& layerIds);
    void renameLayer (int layerId, const juce::String& name);
    void setLayerSolo (int layerId, bool value);
    void setLayerMute (int layerId, bool value);
    void setLayerReleaseTrigger (int layerId, bool value);
    // Sample files: saving the selected regions' audio (SampleMapViewSampleFiles.cpp).
    // Writes the region as it sounds, its layer's tilt added to its gain; false with one
    // sentence in `error` otherwise. Changes no region.
    bool saveRegionToFile (const SampleMapRegion& region, const juce::File& target, juce::String& error) const;
    // The gain (dB) the region's layer tilt adds to it on save and in playback.
    float getSaveTiltGainDb (const SampleMapRegion& region) const;
    // Writes each selected region into the folder under its own file name.
    void saveSelectedSamplesToDirectory (const juce::File& folder);

    // Shows a user-facing message (title, message) for every page command; the centred
    // message prompt unless replaced (tests replace it).
    std::function<void (const juce::String&, const juce::String&)> showMessage;

    // Undo and redo swap the live state with the newest snapshot of the other stack;
    // false (and nothing changes) when that stack is empty.
    bool undo();
    bool redo();
    bool canUndo() const noexcept { return document.canUndo(); }
    bool canRedo() const noexcept { return document.canRedo(); }
    // Replaces the live state with a snapshot; records nothing.
    void applyUndoState (const SampleMapUndoState& state);
    // Empties both histories (a new or replacing project must not undo into the old one).
    void clearUndoHistory() override;
    std::uint64_t getMapEditCount() const override { return document.getEditCount(); }

    // The instrument panel's reports; values are clamped and a value equal to the
    // stored one changes nothing.
    void setVelocitySensitivityDb (float db);
    void setInstrumentVolumeDb (int db);
    void setDrumsPercussionMode (bool enabled);
    // Sets hasSoundFontVelocityResponse and hands it to the sampler; records no undo
    // step (its callers do).
    void setSoundFontVelocityResponse (bool enabled);
    void changeInstrumentEnvelope (const SampleMapInstrumentEnvelopeSettings& envelope);
    bool isDrumsPercussionMode() const noexcept { return document.getState().drumsPercussionMode; }

    // Loop prompts (SampleMapViewLoopCommands.cpp); message thread. "Auto Find Loop" with
    // "Search" (setVariant false) or "Quick Set Loop" with "Set" (true) for the given
    // regions; "One Cycle Loop" for the current selection, nothing when it is empty.
    void showAutoLoopPrompt (const juce::String& title, const juce::String& buttonText, bool setVariant,
                             const juce::Array<int>& regionIndices);
    void showCycleLoopPrompt();

    // Loop commands on the selected regions and the loop search in the mirror's time
    // selection (SampleMapViewLoopCommands.cpp); message thread. Each command returns
    // true when a region changed (the optimised crossfade: when its batch started).
    bool setEndToLoopEndForRegions (const juce::Array<int>& indices);
    bool setStartToLoopStartForRegions (const juce::Array<int>& indices);
    bool removeCrossfadeForSelectedRegions();
    bool removeLoopForSelectedRegions();
    bool setLoopEndPlusOneSampleForSelectedRegions();
    bool setLoopEndMinusOneSampleForSelectedRegions();
    bool halfLoopLengthForSelectedRegions();
    bool doubleLoopLengthForSelectedRegions();
    bool addOptimizedCrossfadeForSelectedRegions();
    // Re-shows the primary region in the mirror after its clip points changed.
    void syncPrimarySelectionPreviewAfterClipMutation();
    // Searches the mirror's time selection for a loop behind a progress window; false
    // (nothing started) without a primary region or a time selection.
    bool searchPreviewSelectionForLoop();
    using SelectionLoopSearchWork = std::function<WaveformAutoLoopOperationResult (std::function<bool (double)> progress)>;
    // Runs the search's work and hands its result to the completion on the message
    // thread. Tests replace it; empty: the progress task.
    std::function<void (SelectionLoopSearchWork work, std::function<void (const WaveformAutoLoopOperationResult&)> completion)>
        selectionLoopSearchLauncher;

    // (Re)starts the timer at 30 ms for the preview's steps, unless the animation or the
    // toast already run it faster: their 16 ms frames serve the preview too.
    void restartPreviewTimer()
    {
        if (! isTimerRunning() || getTimerInterval() >= previewTimerIntervalMs)
            startTimer (previewTimerIntervalMs);
    }
    static constexpr int previewTimerIntervalMs = 30;

    // Display options kept in "CorvaneUi" (each saves once when it changes).
    void setSelectRegionsWithMidiEnabled (bool enabled);
    void setShowRegionNamesEnabled (bool enabled);

    // The narrow faces for the main window (SampleMapView.cpp).
    SampleMapDisplayOptions* getDisplayOptions() noexcept override { return this; }
    SampleMapInstrumentImporter* getInstrumentImporter() noexcept override { return &instrumentImports; }
    SampleMapPreviewHost* getPreviewHost() noexcept override { return this; }
    MiddleCStandard getMiddleCStandard() const override;
    bool changeMiddleCStandard (MiddleCStandard standard) override;
    bool changeSelectRegionsWithMidi (bool enabled) override;
    bool changeShowRegionNames (bool enabled) override;
    std::unique_ptr<SampleMapPagePreviewLink> makePreviewLink (AudioEngineInterface& engine,
                                                               std::function<void()> fileInfoChanged) override;
    void setPlayedCallback (std::function<void()> played) override;
    bool isSelectRegionWithMidiEnabled() const noexcept override { return selectRegionWithMidi; }
    bool isShowRegionNamesEnabled() const noexcept override { return showRegionNames; }

    // The mapping command frame (SampleMapViewMappingCommands.cpp); message thread.

    // The frame of every mapping command: nothing for an empty capture list; else the
    // mutation as one document edit, and when it changed a region one undo step and the
    // 220 ms glide of the captured regions; when it changed nothing no step is recorded,
    // `unchanged` runs (when given) and the result is false.
    using MappingMutation = std::function<bool (juce::Array<SampleMapRegion>&)>;
    bool runMappingCommand (const juce::Array<int>& captureList, const MappingMutation& mutate,
                            const std::function<void()>& unchanged);
    // Removes the newest undo step.
    void dropNewestUndoSnapshot();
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
    // stacked by level (SampleMapViewMappingCommands.cpp). Nothing without a selection.
    void automapSelectedRegionsByPitchDetection();
    // "Advanced Synthesis" on the given regions (SampleMapViewMappingCommands.cpp):
    // one region opens the up/down prompt, several run at once with each region's
    // whole room. False when the command ended at once (invalid indices, no room,
    // a source that could not be prepared).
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

    // "Remap Velocities" and "Velocity Curve" (SampleMapViewMappingCommands.cpp).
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
    // SampleMapDocument::Observer: does, by aspect, what every change needs
    // (SampleMapView.cpp).
    void sampleMapDocumentChanged (const SampleMapChange& change) override;

    void applyUiSettings (const sample_map_ui_settings::Values& values);
    void installWaveformCallbacks();
    // Operations of the canvas answers (SampleMapView.cpp); the answers
    // themselves are SampleMapPageCanvas's, which reads and edits the page directly.
    friend class SampleMapPageCanvas;
    const SampleMapLayerState* findActiveLayer() const;
    void selectRegionsInCanvasRectangle (juce::Rectangle<float> rectangle, bool additive, bool toggle,
                                         const juce::Array<int>* baseSelection, bool isFinal);
    void beginCanvasEditGesture (bool duplicateSelection);
    void triggerNoteFromScreen (int note, int velocity);
    void releaseNoteFromScreen (int note);
    // Region properties (SampleMapViewPropertyCommits.cpp).
    void initialiseRegionPropertiesPanel();
    void initialiseRegionPropertiesPanelComponent (SampleMapRegionPropertiesPanel& panel);
    void handleRegionPropertyValue (SampleMapRegionPropertiesPanel::Property property, int value, bool relative, int delta);
    void handleRegionPropertyLevel (int tenthDbfs);
    void handleRegionPropertyBox (int which, int id);
    void syncProcessControlsFromPage();
    void refreshStacksAfterRegionPropertyEdit();
    // The pitch-correction buttons: `edit` on the primary region as one change (one
    // undo step per gesture, none when it changes nothing) that also re-announces the
    // primary region to the owner.
    void editPrimaryRegionPitchCorrection (bool (*edit) (SampleMapRegion&));
    void startTrimJob (int property, int thresholdDb);
    void wireProcessToggles();
    void storeCurrentLayerSelection();
    // Loop commands (SampleMapViewLoopCommands.cpp).
    // One loop command as one document change; `reannouncePrimary`: the owner hears of
    // the primary region again (else the mirror re-shows it). True when a region changed.
    bool commitLoopCommand (sample_map_loop_command_actions::Command command, const juce::Array<int>& indices,
                            bool reannouncePrimary, int64_t amount = 0, int64_t divisor = 1);
    bool runLoopCommand (sample_map_loop_command_actions::Command command, const juce::Array<int>& indices);
    void installMirrorLoopCallbacks();
    // Shows velocity bands while the curve prompt is open (or puts the saved ones back):
    // each region takes the band of the same region in `shown`, told as a live preview,
    // so no undo step and no edit of the map.
    void showVelocityCurvePreview (const juce::Array<SampleMapRegion>& shown);
    void requestMenuUpdate() { triggerAsyncUpdate(); }
    void repaintCanvas() { canvasContent.repaint(); }
    // Layers, undo, instrument panel (see the public block above).
    void initialiseLayerPanelCallbacks();
    void initialiseInstrumentPanel();
    void syncInstrumentPanel();
    void beginInstrumentEditGesture();
    void endInstrumentEditGesture();
    // The full paths of the files that the undo history, a pending undo step and the
    // region clipboard read (SampleMapViewSampleFiles.cpp).
    std::set<juce::String> filesReadOutsideTheMap() const;
    // Points the regions of the undo history, a pending undo step and the clipboard
    // that read a rewritten file at the copy of its earlier bytes.
    void pointHistoryAtKeptVersions (const sample_map_sample_save::KeptVersions& kept);

    //==============================================================================
    // Declaration order is construction order.
    Services services;
    std::function<void()> menuItemsChanged;

    // The one editable map: the page reads its state through it, and every change goes
    // through one of its edits.
    SampleMapDocument document;

    // The stack filter of the shown layers; it observes the document before the page.
    SampleMapStackFilter stackFilter { document };

    // What plays the map; made in the constructor once the page observes the document,
    // so that it hears of every change after the page.
    std::unique_ptr<SampleMapPreview> preview;

    MiddleCStandard middleCStandard = MiddleCStandard::c4;

    // The canvas: the controller answers for the page; the panel holds the content (the
    // key-by-velocity grid with its keyboard strip) in its zoomable viewport. The canvas
    // goes before the controller.
    SampleMapRegionBoundsAnimation boundsAnimation;
    SampleMapPageCanvas canvasController { *this };
    SampleMapCanvasPanel canvasPanel { canvasController };
    SampleMapCanvasContent& canvasContent = canvasPanel.getContent();
    // The sensitivity slider saves "CorvaneUi" once, when its gesture ends.
    bool uiSettingsSavePending = false;
    // The sensitivity the user last chose on the slider (or the stored one): what
    // "CorvaneUi" keeps. A map that brings its own (an opened project, a Creator run)
    // changes the map's value, never this one.
    float userVelocitySensitivityDb = sample_map_ui_settings::defaultVelocitySensitivityDb;

    bool selectRegionWithMidi = false;
    bool showRegionNames = false;
    bool previewZeroCrossingEnabled = true;
    bool previewWaveformZoomEnabled = false;

    // Region-property edits.
    int normalizeModeSelection = 2, normalizeLevelTenthDbfs = -1, trimInThresholdDb = -60, trimOutThresholdDb = -60;
    bool levelEditedInGesture = false, pendingTrimCommit = false, refreshStacksAtGestureEnd = false;
    int pendingTrimProperty = 18, pendingTrimValue = -60, trimBaselineDb = -60;

    SampleMapLayerPanel layerPanel;
    juce::Viewport propertiesViewport;
    SampleMapRegionPropertiesPanel regionPropertiesPanel;
    SampleMapRegionPropertiesPanel processPropertiesPanel;
    SampleMapInstrumentPanel instrumentPanel;
    WaveformContextMenuLookAndFeel contextMenuLookAndFeel;

    // The page's parts; each reaches the page through its public functions and the
    // references given here, which it uses only once the page is built.
    SampleMapInstrumentImports instrumentImports { *this, loadSamplesChooser, services.rememberedFolders };
    SampleMapRegionClipboard regionClipboard { *this, services.reportRegionCount };
    SampleMapContextMenuCommands contextMenuCommands { *this, contextMenuLookAndFeel };
    SampleMapPageAnimations animations { *this };

    sample_map_import_export_ui::JuceFileChooserSlot loadSamplesChooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SampleMapView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleMapView)
};
