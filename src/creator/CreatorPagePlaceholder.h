#pragma once

#include "creator/CreatorPageInterface.h"
#include "model/SampleMapFieldLimits.h"

// Stands in for `CreatorView` until the Creator page lands: an empty page with no
// plan; it keeps the few values it is given. Message thread only.
class CreatorPagePlaceholder final : public juce::Component,
                                     public CreatorPageInterface
{
public:
    CreatorPagePlaceholder();
    ~CreatorPagePlaceholder() override;

    void paint (juce::Graphics&) override;

    juce::Component& getComponent() override { return *this; }
    bool keyPressed (const juce::KeyPress&) override { return false; }
    bool keyStateChanged (bool) override { return false; }
    int getNumPlanCells() const override { return 0; }
    PlanCell getPlanCell (int) const override { return {}; }
    int getPrimarySelectedPlanCell() const override { return -1; }
    juce::Array<int> getSelectedPlanCells() const override { return {}; }
    void setSourceMode (int, bool) override {}
    void setRenderChannelChoice (int) override {}
    void setDeviceSampleRate (double) override {}
    void setRecordingLevelDb (double decibels) override { recordingLevelDb = sample_map_limits::recordingLevelDb.clamp (decibels); }
    double getRecordingLevelDb() const override { return recordingLevelDb; }
    void updateVolumeValueLabel() override {}
    void setRecordingControlsEnabled (bool) override {}
    void setInputPeakLevels (int, float, float) override {}
    void handleHostedInstrumentMidiNoteOn (int, int) override {}
    void handleHostedInstrumentMidiNoteOff (int) override {}
    void setInstrumentPluginChoices (const juce::Array<juce::PluginDescription>&) override {}
    void setProcessingPluginChoices (const juce::Array<juce::PluginDescription>&,
                                     const std::array<bool, numProcessingSlots>&) override {}
    void refreshSourceOptions (juce::AudioDeviceManager&) override {}
    // Projects: the workspace is kept as applied; one without its fields (hasState
    // false) changes nothing.
    CreatorProjectState captureProjectWorkspace() const override { return workspace; }
    void applyProjectWorkspace (const CreatorProjectState& state) override
    {
        if (state.hasState)
            workspace = state;
    }

private:
    double recordingLevelDb = 0.0;
    CreatorProjectState workspace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CreatorPagePlaceholder)
};
