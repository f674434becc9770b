#pragma once

#include "audio/CorvaneCreatorInputPeakMeter.h"
#include "audio/CorvaneHostedInstrumentOfflineRenderer.h"
#include "audio/CorvaneHostedInstrumentRenderPlan.h"
#include "audio/RealtimeCapture.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>

// The engine as the Creator's capture sees it: the offline render of the hosted
// instrument, and the real-time capture of the Creator input with its note played
// through a MIDI output. AudioEngine implements it (the members are documented
// there); AudioEngineInterface::getCreatorCaptureEngine answers it, or null for an
// engine that cannot capture. Worker threads unless a member says otherwise.
class CreatorCaptureEngine
{
public:
    using RealtimeCaptureRenderPlan = realtime_capture::RenderPlan;
    using RealtimeCaptureState = realtime_capture::State;
    using RealtimeCaptureExecutionContext = realtime_capture::ExecutionContext;

    // What listening to the Creator input heard.
    struct CreatorInputListen
    {
        bool complete = false;  // the audio thread recorded to the listen's end
        bool cancelled = false; // shouldCancel answered true first
        float peak = 0.0f;      // the loudest sample recorded
        int recordedFrames = 0;
        bool inputLost = false; // the input went while listening (the state's inputLost), which ended it
    };

    // One capture of the hosted instrument offline (renderHostedInstrumentOfflineCapture).
    struct HostedInstrumentOfflineCapture
    {
        int note = 60;
        int velocity = 100; // the caller passes 1..127
        double noteLengthSeconds = 1.0;
        bool captureRelease = false; // render the tail (offlineRenderTailSeconds) after the note-off
        // Asked before each rendered block; true ends the capture with "Capture cancelled.".
        CorvaneHostedInstrumentOfflineRenderer::ShouldCancel shouldCancel;
        // Runs under the locks once the plan is made, before the plug-ins are reset and
        // the first block is rendered: where the caller readies what takes the render.
        // False, with one sentence in error, ends the capture with that sentence.
        std::function<bool (const CorvaneHostedInstrumentRenderPlan& plan, juce::String& error)> onPlanned;
        // Takes every rendered block (after the rack and the recording gain) instead of
        // out, which then stays empty; the caller owns it. Null: out keeps the render.
        CorvaneHostedInstrumentOfflineRenderer::Keeper* keeper = nullptr;
        // Runs under the locks once the note is rendered and before the flush: where the
        // Creator cuts the result and feeds the meter. rendered is out (empty with a keeper).
        std::function<void (const juce::AudioBuffer<float>& rendered, const CorvaneHostedInstrumentRenderPlan& plan)> onRendered;
    };

    virtual ~CreatorCaptureEngine() = default;

    virtual CorvaneCreatorInputPeakMeter& getCreatorInputPeakMeter() = 0;
    virtual realtime_capture::Clock& getCaptureClock() const noexcept = 0;

    virtual bool renderHostedInstrumentOfflineCapture (const HostedInstrumentOfflineCapture& capture, juce::AudioBuffer<float>& out,
                                                       CorvaneHostedInstrumentRenderPlan& plan, juce::String& error) = 0;

    virtual bool buildRealtimeCaptureRenderPlan (const juce::String& audioInputId, double noteLengthSeconds,
                                                 double releaseThresholdDb, bool captureRelease,
                                                 RealtimeCaptureRenderPlan& plan, juce::String& error) = 0;
    virtual bool beginRealtimeCaptureExecution (const juce::String& midiOutputIdentifier, const RealtimeCaptureRenderPlan& plan,
                                                int note, int channel, RealtimeCaptureExecutionContext& context,
                                                juce::String& error) = 0;
    virtual void performRealtimeCaptureExecution (RealtimeCaptureExecutionContext& context, int noteOffFrame, int velocity,
                                                  juce::String& error) = 0;
    virtual bool finaliseRealtimeCaptureResult (const std::shared_ptr<RealtimeCaptureState>& state, int totalFrames,
                                                double sampleRate, juce::AudioBuffer<float>& buffer, double& sampleRateOut,
                                                juce::String& error, int minimumFrames) = 0;
    virtual CreatorInputListen listenToCreatorInput (const RealtimeCaptureRenderPlan& plan, int frames, bool endAtQuiet,
                                                     const std::function<bool()>& shouldCancel) = 0;
    virtual bool sendCaptureAllNotesOff (const juce::String& midiOutputIdentifier, int channel) = 0;
    // Whether the selected input is coming in now: the last audio block brought every
    // routed channel and the device has not stopped since. Any thread.
    virtual bool isCreatorInputArriving() const noexcept = 0;
};
