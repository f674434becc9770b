#pragma once

#include "document/SampleMapDocument.h"
#include "model/SampleMapImportedSampleInfo.h"
#include "model/SampleMapInstrumentEnvelopeSettings.h"
#include "model/SampleMapLayerState.h"
#include "model/SampleMapRegionList.h"
#include "model/SampleMapUndoState.h"
#include "samplemap/SampleMapCanvasContent.h"
#include "samplemap/SampleMapCanvasPanel.h"
#include "samplemap/SampleMapContextMenuCommands.h"
#include "samplemap/SampleMapPageMenuCommands.h"
#include "samplemap/SampleMapPageInterface.h"
#include "samplemap/SampleMapPageCanvas.h"
#include "samplemap/SampleMapPreview.h"
#include "samplemap/SampleMapPrimarySelectionPayload.h"
#include "samplemap/SampleMapLoopCommands.h"
#include "samplemap/SampleMapPageAnimations.h"
#include "samplemap/SampleMapRegionBoundsAnimation.h"
#include "samplemap/SampleMapRegionClipboard.h"
#include "samplemap/SampleMapRegionPropertiesPanel.h"
#include "samplemap/SampleMapRegionPropertyCommits.h"
#include "samplemap/SampleMapSampleFiles.h"
#include "samplemap/SampleMapStackFilter.h"
#include "samplemap/SampleMapUiSettings.h"
#include "samplemap/SampleMapInstrumentImports.h"
#include "samplemap/SampleMapInstrumentPanel.h"
#include "samplemap/SampleMapInstrumentSettings.h"
#include "transforms/SampleMapPitchOperations.h"
#include "samplemap/SampleMapLayerCommands.h"
#include "samplemap/SampleMapLayerPanel.h"
#include "samplemap/SampleMapMappingCommands.h"
#include "samplemap/SampleMapShellPage.h"
#include "sampleeditor/WaveformComponent.h"
#include "ui/SampleFileChooserSlot.h"
#include "ui/SampleMapImportExportUI.h"
#include "ui/WaveformContextMenuLookAndFeel.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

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
                      public SampleMapDisplayOptions,
                      public SampleMapPreviewHost,
                      private SampleMapDocument::Observer
{
public:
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
    const SampleMapRegionList& getRegions() const override { return document.getState().regions; }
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
    juce::String refusalToAddProjectLayers (const SampleMapProjectState& state) const override;
    void setProjectSizeOutsideMap (std::function<project_size_limits::Size()> size) override { projectSizeOutsideMap = std::move (size); }
    // The sentence refusing an addition to the map that would leave the project past a
    // limit of the project reader's (project_size_limits); empty when it may be made.
    juce::String refusalToAdd (const project_size_limits::Addition& addition) const;
    juce::String refusalToAddMapOfSize (const project_size_limits::Size& mapAfter) const override;
    project_size_limits::Size sizeOfMap() const override { return project_size_limits::sizeOf (document.getState()); }
    void applyProjectStateAsUndoStep (const SampleMapProjectState& state) override;
    juce::Array<juce::File> getFilesOfHistory() const override;

    //==============================================================================
    // Settings: writes "CorvaneUi"; deletes the legacy file once that succeeded.
    bool saveUiSettings();
    sample_map_ui_settings::Values getUiSettings() const;

    // Selection: the owner hears of the primary region (or of none).
    void notifyPrimarySelectionChanged (bool reload);

    // The stack filter of the shown layers, which observes the document itself.
    SampleMapStackFilter& getStackFilter() noexcept { return stackFilter; }
    const SampleMapStackFilter& getStackFilter() const noexcept { return stackFilter; }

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

    // Children, for the owner's wiring and for tests.
    WaveformComponent& getWaveformMirror() noexcept { return preview->getWaveformMirror(); }
    SampleMapLayerPanel& getLayerPanel() noexcept { return layerPanel; }
    SampleMapRegionPropertiesPanel& getRegionPropertiesPanel() noexcept { return regionPropertiesPanel; }
    SampleMapRegionPropertiesPanel& getProcessPropertiesPanel() noexcept { return processPropertiesPanel; }
    SampleMapInstrumentPanel& getInstrumentPanel() noexcept { return instrumentPanel; }
    SampleMapCanvasPanel& getCanvasPanel() noexcept { return canvasPanel; }

    //==============================================================================
    // The page's parts, each a class of its own over the page and its document: what the
    // menu bar and the application commands run, the Samples menu's mapping commands,
    // the layers, the instrument panel, the loop commands and the mirror's loop search,
    // the region-properties panels' commits, saving the selected regions' audio, the
    // instrument and audio-file imports, the region clipboard with the keys and "Select
    // All", the canvas context menu, and the region glide with the loop-length toast.
    SampleMapPageCommands& getMenuCommands() noexcept { return menuCommands; }
    SampleMapMappingCommands& getMappingCommands() noexcept { return mappingCommands; }
    SampleMapLayerCommands& getLayerCommands() noexcept { return layerCommands; }
    SampleMapInstrumentSettings& getInstrumentSettings() noexcept { return instrumentSettings; }
    SampleMapLoopCommands& getLoopCommands() noexcept { return loopCommands; }
    SampleMapRegionPropertyCommits& getRegionPropertyCommits() noexcept { return regionPropertyCommits; }
    SampleMapSampleFiles& getSampleFiles() noexcept { return sampleFiles; }
    SampleMapInstrumentImports& getInstrumentImports() noexcept { return instrumentImports; }
    SampleMapRegionClipboard& getRegionClipboardCommands() noexcept { return regionClipboard; }
    SampleMapContextMenuCommands& getContextMenuCommands() noexcept { return contextMenuCommands; }
    SampleMapPageAnimations& getAnimations() noexcept { return animations; }

    // Shows a user-facing message (title, message) for every page command; the centred
    // message prompt unless replaced (tests replace it).
    std::function<void (const juce::String&, const juce::String&)> showMessage;

    // Undo and redo swap the live state with the newest snapshot of the other stack;
    // false (and nothing changes) when that stack is empty.
    bool undo();
    bool redo();
    bool canUndo() const noexcept { return document.canUndo(); }
    bool canRedo() const noexcept { return document.canRedo(); }
    // Empties both histories (a new or replacing project must not undo into the old one).
    void clearUndoHistory() override;
    std::uint64_t getMapEditCount() const override { return document.getEditCount(); }
    std::uint64_t getNewestUndoStep() const override { return document.getNewestUndoStep(); }
    bool historyHoldsStep (std::uint64_t step) const override { return document.holdsStep (step); }
    void addDocumentObserver (SampleMapDocument::Observer* observer) override { document.addObserver (observer); }
    void removeDocumentObserver (SampleMapDocument::Observer* observer) override { document.removeObserver (observer); }
    std::uint64_t getMapVersion() const override { return document.getMapVersion(); }

    bool isDrumsPercussionMode() const noexcept { return document.getState().drumsPercussionMode; }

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

private:
    // SampleMapDocument::Observer: does, by aspect, what every change needs
    // (SampleMapView.cpp).
    void sampleMapDocumentChanged (const SampleMapChange& change) override;

    void applyUiSettings (const sample_map_ui_settings::Values& values);
    // The whole map replaced by the state (applyProjectState), as one undo step or none.
    void applyProjectStateEdit (const SampleMapProjectState& state, bool undoable);
    // Holds every change of the document to the project reader's limits, what lies
    // outside the map counted in (SampleMapViewProjectState.cpp).
    void holdChangesToProjectLimits();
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
    void wireProcessToggles();
    void requestMenuUpdate() { triggerAsyncUpdate(); }
    void repaintCanvas() { canvasContent.repaintWhole(); }

    //==============================================================================
    // Declaration order is construction order.
    Services services;
    std::function<void()> menuItemsChanged;
    std::function<project_size_limits::Size()> projectSizeOutsideMap;

    // The one editable map: the page reads its state through it, and every change goes
    // through one of its edits.
    SampleMapDocument document;

    // The stack filter of the shown layers; it observes the document before the page.
    SampleMapStackFilter stackFilter { document };

    // What plays the map; made in the constructor once the page observes the document,
    // so that it hears of every change after the page.
    std::unique_ptr<SampleMapPreview> preview;

    // The page's commands, each a part of its own over the page and its document.
    SampleMapLoopCommands loopCommands { *this };
    SampleMapRegionPropertyCommits regionPropertyCommits { *this };
    SampleMapSampleFiles sampleFiles { *this };
    SampleMapPageMenuCommands menuCommands { *this };
    SampleMapMappingCommands mappingCommands { *this, document, services.uiSettings, services.reportRegionCount };
    SampleMapLayerCommands layerCommands { *this, document };
    SampleMapInstrumentSettings instrumentSettings { *this, document };

    MiddleCStandard middleCStandard = MiddleCStandard::c4;

    // The canvas: the controller answers for the page; the panel holds the content (the
    // key-by-velocity grid with its keyboard strip) in its zoomable viewport. The canvas
    // goes before the controller.
    SampleMapRegionBoundsAnimation boundsAnimation;
    SampleMapPageCanvas canvasController { *this };
    SampleMapCanvasPanel canvasPanel { canvasController };
    SampleMapCanvasContent& canvasContent = canvasPanel.getContent();

    bool selectRegionWithMidi = false;
    bool showRegionNames = false;
    bool previewZeroCrossingEnabled = true;
    bool previewWaveformZoomEnabled = false;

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
