/*
 * Shows one capture plan through several child panels and keeps the page's own marks beside it:
 * which cells are captured and under what name, which notes are sounding, and whether an audition
 * or a capture is under way. Plan, selection and captured marks all refer to a cell by its region
 * index, so that index ties the state together. The canvas controller is built with a reference to
 * the page and, as a friend, can read the plan and marks directly. User requests go out through
 * the std::function members; the owner answers through the interface overrides, many of which are
 * plain reads of the plan.
 */
#pragma once

#include "creator/CreatorAutosamplingPanel.h"
#include "model/SampleMapRegionList.h"
#include "creator/CreatorCapturePlan.h"
#include "creator/CreatorInstrumentPanel.h"
#include "creator/CreatorPageInterface.h"
#include "creator/CreatorPlanCanvas.h"
#include "creator/CreatorSamplePropertiesPanel.h"
#include "model/SampleMapRegionProjectState.h"
#include "sampleeditor/WaveformComponent.h"
#include "samplemap/SampleMapCanvasPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The Creator page: the capture plan drawn and edited on a sample-map canvas, the
// waveform preview of the capture in progress, the plan settings, the cell
// properties, the source panel and the "Processing" column with the Create button.
// It does no audio, device, plug-in or file work: every such request leaves through
// its callbacks, which the main component fills once, and the results come back
// through its public operations. Message thread only.
class CreatorView final : public juce::Component,
                          public CreatorPageInterface
{
public:
    // The workspace a project gives the page (the like-named fields of a
    // CreatorProjectState).
    struct ProjectState
    {
        // False in a default-constructed state, whose other fields still hold usable-looking
        // defaults such as anchor 36; this flag is what tells such a state from a stored
        // workspace.
        bool hasState = false;
        corvane::creator::PlanSettings planSettings;
        // A MIDI note number: 36 is 60 - 24, so the default anchor is the C two octaves below
        // middle C, whatever octave number the chosen middle C standard prints for it.
        int rootAnchorNote = 36;
        // Region indices count from 0, so -1 stands for no primary region.
        int selectedRegionIndex = -1;
        juce::Array<int> selectedRegionIndices;
        juce::Array<SampleMapRegionProjectState> regions;
        juce::Array<int> capturedRegionIndices;
        // Unlike the view's capturedRegionNames map, a string array holds no region indices, so a
        // name can be found here only by its position.
        juce::StringArray capturedRegionDisplayNames;
    };

    // Requests to the owner; each is called only when set.
    std::function<void()> onPlanStateChanged;
    std::function<void (const juce::String& pluginId)> onInstrumentPluginSelected;
    std::function<void()> onShowInstrumentEditor;
    std::function<void()> onSourceModeChanged;
    std::function<void (const juce::String& midiOutputId)> onMidiOutputChanged;
    std::function<void (int channel)> onMidiChannelChanged;
    std::function<void (const juce::String& audioInputId)> onAudioInputChanged;
    std::function<void (int channelCount)> onRenderChannelCountChanged;
    std::function<void()> onCreateRequested;
    // Carries a linear factor, whereas setRecordingLevelDb and getRecordingLevelDb work in
    // decibels: 0 dB is a gain of 1.0 and -6 dB is about 0.5.
    std::function<void (float linearGain)> onRecordingGainChanged;
    // See PageCallbacks::planRefusal and planRefused.
    std::function<juce::String (const CreatorProjectState& before, const CreatorProjectState& after)> refusalOfPlan;
    std::function<void (const juce::String& sentence)> onPlanRefused;
    std::function<void (int slot, const juce::String& pluginId)> onProcessingSlotPluginSelected;
    std::function<void (int slot, bool bypassed)> onProcessingSlotBypassChanged;
    std::function<void (int slot)> onShowProcessingSlotEditor;
    std::function<void (int note, int velocity)> onTestNoteOn;
    std::function<void (int note)> onTestNoteOff;

    CreatorView();
    ~CreatorView() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void setMiddleCStandard (MiddleCStandard standard) override;
    void resized() override;

    // Rebuilds the plan from the settings and the anchor and selects its first cell.
    void refreshMockPlan();
    juce::Array<corvane::creator::CaptureCell> getCapturePlan() const override { return plan.getCapturePlan(); }
    corvane::creator::PlanSettings getCapturePlanSettings() const override { return plan.getSettings(); }
    // Returns a list object of the caller's own, where getPlanRegions() returns a reference that
    // follows later edits of the plan and must not outlive the page.
    SampleMapRegionList getCapturePlanRegions() const override { return plan.getPlanRegions(); }

    void applyProjectState (const ProjectState& state);
    // The workspace as a project saves it.
    ProjectState captureProjectState() const;

    void syncSamplePropertiesPanel();
    void updatePreviewWaveformEmptyState();

    void setCaptureRunning (bool running) override;
    // The run's status, shown as the Create button's tooltip.
    void setCaptureStatus (const juce::String& text) override;
    juce::String getCaptureStatus() const override;
    bool isCaptureRunning() const noexcept override { return captureRunning; }
    void setCapturePreviewSelection (int regionIndex) override;
    void markCaptureRegionCompleted (int regionIndex, const juce::File& file, const juce::String& displayName,
                                     int channelCount, int sampleRate) override;

    // Notes played into the hosted instrument.
    void handleHostedInstrumentMidiNoteOn (int note, int velocity) override;
    void clearPlayedVelocityIndicator (int note);

    // The plan and its marks.
    const corvane::creator::PlanSettings& getPlanSettings() const noexcept { return plan.getSettings(); }
    int getRootAnchorNote() const noexcept { return plan.getRootAnchorNote(); }
    const SampleMapRegionList& getPlanRegions() const noexcept { return plan.getPlanRegions(); }
    const juce::Array<int>& getCapturedRegionIndices() const noexcept { return capturedRegionIndices; }
    // A missing key makes the HashMap return a default-constructed value, so a region without a
    // recorded name gives an empty string rather than an error.
    juce::String getCapturedRegionName (int regionIndex) const { return capturedRegionNames[regionIndex]; }
    bool isAuditionActive() const noexcept { return auditionActive; }
    // A note from the input wins over an auditioned one, and a velocity above 0 is the test for
    // it. With input 60 at velocity 90 and audition 48 at 100 this gives 60; once the input
    // velocity is 0 it gives 48, and with both idle -1.
    int getActivePlayedNote() const noexcept { return inputPlayedVelocity > 0 ? inputPlayedNote : auditionPlayedNote; }
    // Uses the same test as getActivePlayedNote(), so the note and the velocity come from the same
    // source; change both together, or one source's note could be paired with the other's
    // velocity.
    int getActivePlayedVelocity() const noexcept { return inputPlayedVelocity > 0 ? inputPlayedVelocity : auditionPlayedVelocity; }

    // The children.
    SampleMapCanvasPanel& getPlanCanvas() noexcept { return planCanvas; }
    SampleMapCanvasController& getCanvasController() noexcept { return planCanvasController; }
    WaveformComponent& getCapturePreview() noexcept { return capturePreview; }
    CreatorAutosamplingPanel& getAutosamplingPanel() noexcept { return autosamplingPanel; }
    CreatorSamplePropertiesPanel& getSamplePropertiesPanel() noexcept { return samplePropertiesPanel; }
    CreatorInstrumentPanel& getInstrumentPanel() noexcept { return instrumentPanel; }
    CreatorAutosamplingPanel::CreateButtonPanel& getCreateButtonPanel() noexcept { return createButtonPanel; }

    // What the main component uses of the page.
    juce::Component& getComponent() override { return *this; }
    int getNumPlanCells() const override { return plan.getPlanRegions().size(); }
    PlanCell getPlanCell (int index) const override;
    // The selection is held in the plan and not copied into the page, so the canvas, the panels
    // and the owner cannot read different ones.
    int getPrimarySelectedPlanCell() const override { return plan.selectedRegionIndex; }
    juce::Array<int> getSelectedPlanCells() const override { return plan.selectedRegionIndices; }
    void setSourceMode (int mode, bool notify) override;
    void setRenderChannelChoice (int itemId) override;
    void setDeviceSampleRate (double sampleRate) override;
    void setRecordingLevelDb (double decibels) override;
    double getRecordingLevelDb() const override;
    void updateVolumeValueLabel() override;
    void setRecordingControlsEnabled (bool enabled) override;
    void setInputPeakLevels (int channelCount, float firstLevel, float secondLevel) override;
    void handleHostedInstrumentMidiNoteOff (int note) override;
    void showInstrumentPicker (const std::shared_ptr<const PluginPickerList>& list, const juce::String& selectedId,
                               bool checking) override;
    void showProcessingSlotPicker (int slot, const std::shared_ptr<const PluginPickerList>& list,
                                   const juce::String& selectedId, bool checking, bool bypassed,
                                   int latencySamples) override;
    void setPluginPickerCallbacks (PluginPickerCallbacks callbacks) override;
    void setKeyboardCallbacks (KeyboardCallbacks callbacks) override;
    void setPageCallbacks (PageCallbacks callbacks) override;
    // Does nothing with the device manager: the page receives its source choices ready-made
    // through showSourceChoices().
    void refreshSourceOptions (juce::AudioDeviceManager&) override {}
    CreatorProjectState captureProjectWorkspace() const override;
    void applyProjectWorkspace (const CreatorProjectState& state) override;
    // Takes the loaded state by const reference and is itself const, so the outcome can be worked
    // out and judged before applyProjectWorkspace() changes the page.
    CreatorProjectState workspaceAfterApplying (const CreatorProjectState& loaded) const override;
    // Points at a member, so it is never null, stays owned by the page and is valid only while the
    // page lives.
    WaveformComponent* getCapturePreviewWaveform() override { return &capturePreview; }
    CreatorInstrumentPanel* getSourcePanel() override { return &instrumentPanel; }
    void showSourceChoices (const corvane::creator_source_options::Choices& choices,
                            const corvane::creator_source_options::Selection& selection) override;
    void showLiveCapturePreview (const std::vector<std::vector<float>>& channels, int rate) override;
    void clearLiveCapturePreview() override;

private:
    // The plan canvas answers from the plan and the page's marks.
    friend class CreatorPlanCanvas;

    void connectPanels();
    void applyPanelEdit (const CreatorSamplePropertiesPanel::State& edit);
    void selectOnly (int regionIndex);
    void endAudition();
    void releaseCanvasKey (int note);
    void pressCanvasKey (int note, int velocity);
    void planChanged();
    // Captured marks hold bare indices, so they mean the right cells only while the plan keeps its
    // numbering.
    bool isCaptured (int regionIndex) const { return capturedRegionIndices.contains (regionIndex); }

    corvane::creator::CapturePlan plan;
    MiddleCStandard middleCStandard = MiddleCStandard::c4;
    // Receives the page while it is still being constructed: the plan above already exists, but
    // the panels and marks below do not, so the controller's constructor must not read them.
    CreatorPlanCanvas planCanvasController { *this };
    // Must stay below the controller: members are built in declaration order and destroyed in
    // reverse, so the controller exists for the canvas panel's whole life.
    SampleMapCanvasPanel planCanvas { planCanvasController };
    WaveformComponent capturePreview;
    CreatorAutosamplingPanel autosamplingPanel;
    CreatorSamplePropertiesPanel samplePropertiesPanel;
    CreatorInstrumentPanel instrumentPanel;
    CreatorAutosamplingPanel::CreateButtonPanel createButtonPanel;

    bool captureRunning = false;
    juce::String captureStatus;
    juce::Array<int> capturedRegionIndices;
    // 101 is the starting number of hash slots, not a limit on how many names fit.
    juce::HashMap<int, juce::String> capturedRegionNames { 101 };
    bool auditionActive = false;
    int auditionNote = -1, auditionVelocity = 0;
    // Kept apart from the audition pair below, so that when the input note ends, an audition still
    // sounding shows again without having been stored elsewhere.
    int inputPlayedNote = -1, inputPlayedVelocity = 0;
    int auditionPlayedNote = -1, auditionPlayedVelocity = 0;
    bool updatingPickers = false;

    // The controller is bound to this very object and the preview is handed out by address, so a
    // copy of the page would be wired to the first one.
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CreatorView)
};
