#pragma once

#include "creator/CreatorCapturePlan.h"
#include "model/SampleMapRegionList.h"
#include "creator/CreatorPlanCellInfo.h"
#include "creator/CreatorSourceOptions.h"
#include "model/SampleMapModes.h"
#include "plugins/PluginPickerList.h"
#include "project/CreatorProjectState.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>
#include <functional>
#include <memory>

class CreatorInstrumentPanel;
class WaveformComponent;

// What the main component uses of the Creator page: the page as a component, its
// keys, the plan selection for the file information, the controls it brings in
// line with the loaded settings, its meter, and its plug-in and source choices.
// `CreatorView` implements it; CreatorPagePlaceholder stands in for it where a test
// needs a page without a plan. Message thread only.
class CreatorPageInterface
{
public:
    using PlanCell = CreatorPlanCellInfo;

    static constexpr int numProcessingSlots = 8;

    virtual ~CreatorPageInterface() = default;

    virtual juce::Component& getComponent() = 0;

    // Return or Space auditions, arrows move the selection, Delete removes cells.
    virtual bool keyPressed (const juce::KeyPress& key) = 0;
    virtual bool keyStateChanged (bool isKeyDown) = 0;

    // How note names give middle C (note 60), as the settings' "Interface" page chose:
    // the plan's keyboard and the cell title follow it.
    virtual void setMiddleCStandard (MiddleCStandard) {}

    virtual int getNumPlanCells() const = 0;
    virtual PlanCell getPlanCell (int index) const = 0;
    // The primary selected cell; negative when there is none.
    virtual int getPrimarySelectedPlanCell() const = 0;
    virtual juce::Array<int> getSelectedPlanCells() const = 0;

    // The source panel shows the offline (0) or online (1) controls; `notify` runs
    // the panel's change callback.
    virtual void setSourceMode (int mode, bool notify) = 0;
    // The render-channel choice: item 1 mono, 2 stereo.
    virtual void setRenderChannelChoice (int itemId) = 0;
    virtual void setDeviceSampleRate (double sampleRate) = 0;
    // The Recording Level slider, dB within -24..12, without notification.
    virtual void setRecordingLevelDb (double decibels) = 0;
    virtual double getRecordingLevelDb() const = 0;
    // Shows the Recording Level value beside the Create button.
    virtual void updateVolumeValueLabel() = 0;
    // Enables or disables the meter and the recording-level controls.
    virtual void setRecordingControlsEnabled (bool enabled) = 0;
    // Levels 0..4; the second is 0 unless there are two channels.
    virtual void setInputPeakLevels (int channelCount, float firstLevel, float secondLevel) = 0;

    // A note played into the hosted instrument or echoed from the MIDI input: shown
    // on the plan and the on-screen keyboard (velocity 1..127).
    virtual void handleHostedInstrumentMidiNoteOn (int note, int velocity) = 0;
    // The release of such a note: ends its audition echo or clears its indicator.
    virtual void handleHostedInstrumentMidiNoteOff (int note) = 0;

    // The plug-in pickers. Each menu is a shared picker list (entry 0 is "None" with an
    // empty identifier), kept as it is, with the identifier to show as chosen and
    // whether that choice is being checked; a slot's picker also shows the slot's
    // bypass state and its plug-in's latency in samples. Nothing is reported back while
    // they are set.
    virtual void showInstrumentPicker (const std::shared_ptr<const PluginPickerList>& /*list*/,
                                       const juce::String& /*selectedId*/, bool /*checking*/) {}
    virtual void showProcessingSlotPicker (int /*slot*/, const std::shared_ptr<const PluginPickerList>& /*list*/,
                                           const juce::String& /*selectedId*/, bool /*checking*/, bool /*bypassed*/,
                                           int /*latencySamples*/) {}

    // What the pickers report: a choice (empty identifier for "None"), a request for
    // the plug-in's editor (the picker's cog), a slot's bypass toggle.
    struct PluginPickerCallbacks
    {
        std::function<void (const juce::String& id)> instrumentChosen;
        std::function<void()> instrumentEditorRequested;
        std::function<void (int slot, const juce::String& id)> slotChosen;
        std::function<void (int slot, bool bypassed)> slotBypassChanged;
        std::function<void (int slot)> slotEditorRequested;
    };
    virtual void setPluginPickerCallbacks (PluginPickerCallbacks) {}

    // What the page's on-screen keyboard plays: a note pressed (velocity 1..127) and
    // its release, reported as the keys go down and up.
    struct KeyboardCallbacks
    {
        std::function<void (int note, int velocity)> noteOn;
        std::function<void (int note)> noteOff;
    };
    virtual void setKeyboardCallbacks (KeyboardCallbacks) {}

    // Rebuilds the MIDI-output and audio-input choices from the machine's devices.
    virtual void refreshSourceOptions (juce::AudioDeviceManager& deviceManager) = 0;

    // Projects: the page's workspace (plan settings, root anchor, plan regions, their
    // selection, captured marks and display names) in those fields of a
    // CreatorProjectState; its other fields are not the page's. Applying one whose
    // hasState is false changes nothing. A page without a workspace of its own keeps
    // the last one applied, so a project's plan survives a save unchanged.
    virtual CreatorProjectState captureProjectWorkspace() const { return {}; }
    virtual void applyProjectWorkspace (const CreatorProjectState&) {}
    // The workspace the page holds once applyProjectWorkspace has applied `loaded`: a
    // project's own plan, the plan its settings make when it stored none, the page's
    // present one when it has no workspace. Changes nothing.
    virtual CreatorProjectState workspaceAfterApplying (const CreatorProjectState& loaded) const
    {
        return loaded.hasState ? loaded : captureProjectWorkspace();
    }

    // The page's other requests: a plan or selection change (for the file
    // information), the source panel's choices, the Create button and the Recording
    // Level. Each is called only when set.
    struct PageCallbacks
    {
        std::function<void()> planStateChanged;
        std::function<void()> sourceModeChanged;
        std::function<void (const juce::String& midiOutputId)> midiOutputChanged;
        std::function<void (int channel)> midiChannelChanged;
        std::function<void (const juce::String& audioInputId)> audioInputChanged;
        std::function<void (int channelCount)> renderChannelCountChanged;
        std::function<void()> createRequested;
        std::function<void (float linearGain)> recordingGainChanged;
        // The sentence refusing a new plan (its workspace `after`, the present one
        // `before`) that would leave the project past a limit, empty when it may be
        // made. A refused plan is not made: the settings shown go back to the plan's
        // and the sentence goes to planRefused.
        std::function<juce::String (const CreatorProjectState& before, const CreatorProjectState& after)> planRefusal;
        std::function<void (const juce::String& sentence)> planRefused;
    };
    virtual void setPageCallbacks (PageCallbacks) {}

    // The waveform view that shows the capture in progress, and the source panel with
    // its MIDI-output and audio-input lists; none on a page without them.
    virtual WaveformComponent* getCapturePreviewWaveform() { return nullptr; }
    virtual CreatorInstrumentPanel* getSourcePanel() { return nullptr; }

    // The online source's choices as the main component rebuilt them from the devices:
    // the MIDI outputs (names and identifiers) with the chosen one and the MIDI channel,
    // and the audio inputs, shown by corvane::creator_source_options::pickerLabel, with
    // the chosen one (audioInputIndex, -1 for none). The MIDI-output box is enabled only
    // with outputs, the audio-input picker only with inputs. Nothing is reported back.
    virtual void showSourceChoices (const corvane::creator_source_options::Choices&,
                                    const corvane::creator_source_options::Selection&) {}

    // The capture preview during an online capture: whether a run is in progress, the
    // outline of what has been recorded so far (short channels at `rate` frames a
    // second), and its clearing when the capture is over; the page updates the
    // preview's empty-state caption with each.
    virtual bool isCaptureRunning() const { return false; }
    virtual void showLiveCapturePreview (const std::vector<std::vector<float>>& /*channels*/, int /*rate*/) {}
    virtual void clearLiveCapturePreview() {}

    // Autosampling: the plan a run captures (cells in capture order, with the settings
    // and the plan regions they were made from), the running state (the Create button
    // reads "Creating..." and the captured marks start afresh), the status shown as the
    // Create button's tooltip, the cell a run is capturing, and a finished capture
    // recorded on its cell. A page without a plan offers none and ignores the rest.
    virtual juce::Array<corvane::creator::CaptureCell> getCapturePlan() const { return {}; }
    virtual corvane::creator::PlanSettings getCapturePlanSettings() const { return {}; }
    virtual SampleMapRegionList getCapturePlanRegions() const { return {}; }
    virtual void setCaptureRunning (bool /*running*/) {}
    virtual void setCaptureStatus (const juce::String& /*text*/) {}
    virtual juce::String getCaptureStatus() const { return {}; }
    virtual void setCapturePreviewSelection (int /*cellIndex*/) {}
    virtual void markCaptureRegionCompleted (int /*cellIndex*/, const juce::File& /*file*/, const juce::String& /*name*/,
                                             int /*channelCount*/, int /*sampleRate*/) {}
};
