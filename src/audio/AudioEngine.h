#pragma once

#include "audio/AudioEngineInterface.h"
#include "audio/AudioEngineMidiFifo.h"
#include "audio/CorvaneAudioBlockFence.h"
#include "audio/CorvaneAudioDeviceStartupState.h"
#include "audio/CorvaneCreatorProcessingRack.h"
#include "audio/CorvaneFencedRetiredList.h"
#include "audio/CorvaneHostedInstrumentMidiQueue.h"
#include "audio/CorvaneHostedInstrumentOfflineRenderer.h"
#include "audio/CorvaneHostedInstrumentRenderPlan.h"
#include "audio/CreatorCaptureEngine.h"
#include "audio/CreatorInputRouting.h"
#include "audio/HostedPluginHost.h"
#include "audio/MidiOutputSender.h"
#include "audio/RealtimeCapture.h"
#include "audio/SampleAudioSource.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The application's one audio engine. It owns the device manager and is its permanent
// audio callback, MIDI-input callback and change listener: each block the single-region
// preview source writes the outputs; MIDI input goes to the owner (and, while note
// forwarding is on, as note-on and note-off to the hosted-instrument notifications);
// the device state is kept in "audio-settings.xml"; each device change writes one
// "[Audio]" line to the diagnostic sink (standard error).
//
// Threads. Everything but the callbacks below runs on the message thread.
// audioDeviceIOCallbackWithContext runs on the audio thread and neither allocates,
// locks, waits nor frees. handleIncomingMidiMessage runs on the MIDI input thread and
// only copies the message into a preallocated lock-free ring, which a message-thread
// timer drains into the owner's callbacks; so the owner's callbacks are all called on
// the message thread, and clearing them never races the MIDI thread.
class AudioEngine final : public juce::AudioIODeviceCallback,
                          public juce::ChangeListener,
                          public juce::MidiInputCallback,
                          public AudioEngineInterface,
                          public HostedPluginHost,
                          public CreatorCaptureEngine,
                          private juce::Timer
{
public:
    // Where "audio-settings.xml" lives, asked at start-up and at every write.
    using StateFileLocator = std::function<juce::File()>;
    // Takes one diagnostic line without its line feed.
    using DiagnosticSink = std::function<void (const juce::String& line)>;

    // Makes the MIDI output a real-time capture plays its note through.
    using CaptureMidiOutputFactory = std::function<std::unique_ptr<MidiOutputSender>()>;

    using CaptureInputRoute = creator_input::CaptureInputRoute;
    using RealtimeCaptureRenderPlan = realtime_capture::RenderPlan;
    using RealtimeCaptureState = realtime_capture::State;
    using RealtimeCaptureExecutionContext = realtime_capture::ExecutionContext;

    struct RealtimeCapturePreview
    {
        std::vector<std::vector<float>> channels;
        int numFrames = 0;
        int sampleRate = 0;
    };

    using CreatorReleaseCapture = realtime_capture::CreatorReleaseCapture;

    static constexpr const char* stateFileName = "audio-settings.xml";
    static constexpr int midiDrainIntervalMs = 10;
    static constexpr int maxCreatorInputChannels = 256;

    explicit AudioEngine (StateFileLocator stateFileLocator,
                          std::unique_ptr<MidiOutputSender> midiOutputSender = std::make_unique<JuceMidiOutputSender>(),
                          DiagnosticSink diagnosticSink = writeToStandardError);
    ~AudioEngine() override;

    // Writes the line and a line feed to standard error and flushes it.
    static void writeToStandardError (const juce::String& line);

    //==============================================================================
    // AudioEngineInterface (message thread)
    juce::AudioDeviceManager& getDeviceManager() override { return deviceManager; }
    void setOwnerCallbacks (OwnerCallbacks callbacks) override;
    void clearOwnerCallbacks() override;
    // Start-up: reads the state file, opens the device for output only (else the
    // default device), registers the engine, and writes "Audio device init failed: "
    // and the error when no device opens. Does nothing while started. An input asked
    // for before the start-up is switched on once the output is open.
    void startAudio() override;
    void shutdown() override;
    juce::String releaseAudioInput() override;
    // Before the start-up nothing is opened: the input is noted as wanted and the
    // start-up switches it on (success is returned; a failure then is reported on the
    // diagnostic sink).
    juce::String ensureAudioInputReady() override;
    void setHostedInstrumentLive (bool live) override;
    void setCreatorInputMonitoring (const CreatorInputMonitoring& monitoring) override;
    double getLastKnownSampleRate() const override { return currentSampleRate.load(); }
    void setPreviewGain (float linearGain) override { previewSource.setPreviewGain (juce::jmax (0.0f, linearGain)); }
    CorvaneCreatorInputPeakMeter& getCreatorInputPeakMeter() override { return inputPeakMeter; }
    // Keeps the output open for the next message to the same identifier; returns an
    // error sentence when it does not open (the message is dropped).
    juce::String sendMidiOutputMessage (const juce::String& outputIdentifier, const juce::MidiMessage& message) override;
    void closeMidiOutput() override;
    SampleAudioSource* getPreviewSource() noexcept override { return &previewSource; }
    bool hasAudioOutput() const override;
    juce::String getRememberedInputDeviceName() const override { return startupState.inputDeviceName; }
    HostedPluginHost* getHostedPluginHost() noexcept override { return this; }
    CreatorCaptureEngine* getCreatorCaptureEngine() noexcept override { return this; }

    //==============================================================================
    // Device callbacks
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                           float* const* outputs, int numOutputs,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    // Message thread: hands the MIDI that has arrived to the owner's callbacks (the
    // timer does this every midiDrainIntervalMs). Returns how many events it handled.
    int drainIncomingMidi();

    void logAudioDeviceConfiguration (const juce::String& reason);
    // Writes "audio-settings.xml" from the device manager's state; nothing when the
    // manager has none. The first failed write is reported on the diagnostic sink.
    void writeCurrentState();

    // Any thread.
    double resolveCurrentSampleRate() const;
    int resolveCurrentBlockSize() const;
    int getLastKnownBlockSize() const noexcept override { return currentBlockSize.load(); }
    bool isStarted() const noexcept { return started; }
    bool isForwardingMidiToHostedInstrument() const noexcept { return forwardMidiToHostedInstrument.load(); }
    int getCallbackInputChannels() const noexcept { return callbackInputChannels.load(); }
    int getCallbackInputsWithData() const noexcept { return callbackInputsWithData.load(); }
    const CorvaneAudioDeviceStartupState& getStartupState() const noexcept { return startupState; }
    const AudioEngineMidiFifo& getIncomingMidi() const noexcept { return incomingMidi; }
    bool hasEnabledAudioInput() const;

    //==============================================================================
    // Creator input routing (message thread)
    static juce::Array<int> parseAudioInputSelection (const juce::String& id) { return creator_input::parseAudioInputSelection (id); }
    // The device input channels the current setup uses, ascending.
    juce::Array<int> getEnabledInputChannels() const;
    std::vector<CaptureInputRoute> buildInputRoutesForSelection (const juce::Array<int>& channels) const;
    // The Creator input as the audio thread last saw it published: gain, active flag.
    float getCreatorInputGain() const noexcept { return creatorInputGain.load(); }
    bool isCreatorInputActive() const noexcept { return creatorInputActive.load(); }
    // The routes published now (a copy). Message thread.
    std::vector<CaptureInputRoute> getPublishedCreatorInputRoutes() const;

    //==============================================================================
    // Real-time capture
    // Worker thread: checks the input against the open device and fills the plan.
    bool buildRealtimeCaptureRenderPlan (const juce::String& audioInputId, double noteLengthSeconds,
                                         double releaseThresholdDb, bool captureRelease,
                                         RealtimeCaptureRenderPlan& plan, juce::String& error) override;
    // Worker thread: opens the MIDI output and publishes a new capture state, replacing
    // (and unpublishing) any state published before. Recording starts at once.
    bool beginRealtimeCaptureExecution (const juce::String& midiOutputIdentifier, const RealtimeCaptureRenderPlan& plan,
                                        int note, int channel, RealtimeCaptureExecutionContext& context, juce::String& error) override;
    // Capture thread: arms the note, which the audio callback plays on recorded frames
    // through the output's real-time path, and waits for the end (see
    // realtime_capture::perform). A cancel also unpublishes the state.
    void performRealtimeCaptureExecution (RealtimeCaptureExecutionContext& context, int noteOffFrame, int velocity, juce::String& error) override;
    // Worker thread: unpublishes the state (always, first), waits until the audio thread
    // has let go of it, then copies the recording. False with the error text kept when
    // one is already set, or with the silent-capture sentence.
    bool finaliseRealtimeCaptureResult (const std::shared_ptr<RealtimeCaptureState>& state, int totalFrames, double sampleRate,
                                        juce::AudioBuffer<float>& buffer, double& sampleRateOut, juce::String& error,
                                        int minimumFrames) override;
    // What listening to the Creator input heard: CreatorCaptureEngine::CreatorInputListen.
    // Worker thread: records the plan's routes without playing a note, for `frames`
    // frames or, with endAtQuiet, until the first quiet run of the plan (at most
    // `frames`). Waits by the capture clock, at most the frames' duration plus 2 s, and
    // ends at once when the input goes; unpublishes its state before it returns.
    // Replaces any state published before.
    CreatorInputListen listenToCreatorInput (const RealtimeCaptureRenderPlan& plan, int frames, bool endAtQuiet,
                                             const std::function<bool()>& shouldCancel) override;
    // Worker thread: all notes off, all sound off and the sustain pedal up on the channel
    // (1..16), through a capture output opened for it and closed again. False when the
    // output can't be opened.
    bool sendCaptureAllNotesOff (const juce::String& midiOutputIdentifier, int channel) override;
    // Message thread: what the published capture has recorded so far.
    RealtimeCapturePreview getRealtimeCapturePreview() const;
    // Message thread: a hold of its own on the published capture state (null when none),
    // to read the frames below the state's writeIndex while the audio thread appends.
    std::shared_ptr<const RealtimeCaptureState> getPublishedRealtimeCaptureState() const override;
    // Whether a capture state is published now. Any thread.
    bool hasPublishedRealtimeCapture() const noexcept { return publishedCapture.load() != nullptr; }
    // Whether the last audio block brought every channel of the Creator input and the
    // device has not stopped since. Any thread.
    bool isCreatorInputArriving() const noexcept override { return creatorInputArriving.load(); }
    void setCaptureMidiOutputFactory (CaptureMidiOutputFactory factory) { captureMidiOutputFactory = std::move (factory); }
    // The clock a real-time capture's thread polls and sets its deadline by: the system
    // clock unless a test gives its own (null restores the system clock). The clock
    // must outlive every capture that uses it.
    void setCaptureClock (realtime_capture::Clock* clock) noexcept { captureClock = clock; }
    realtime_capture::Clock& getCaptureClock() const noexcept override
    {
        return captureClock != nullptr ? *captureClock : realtime_capture::systemClock();
    }

    static void copyBufferRange (const juce::AudioBuffer<float>& buffer, int start, int count, juce::AudioBuffer<float>& out)
    {
        realtime_capture::copyBufferRange (buffer, start, count, out);
    }
    static void splitCreatorReleaseCapture (const juce::AudioBuffer<float>& buffer, int splitFrame,
                                            juce::AudioBuffer<float>& sustain, juce::AudioBuffer<float>& release)
    {
        realtime_capture::splitCreatorReleaseCapture (buffer, splitFrame, sustain, release);
    }
    static void normaliseRenderedBufferChannelLayout (juce::AudioBuffer<float>& buffer, int channelCount)
    {
        realtime_capture::normaliseRenderedBufferChannelLayout (buffer, channelCount);
    }

    //==============================================================================
    // Hosted instrument and effect rack (AudioEngineHostedInstrument.cpp)
    //
    // The audio thread sees the hosted instrument through an immutable render state and
    // the rack through its chain snapshot, both read as plain atomic pointers once per
    // block: it never touches a reference count, a lock or the heap, so it never holds
    // (let alone drops) the last reference to anything. The engine owns every published
    // state. Whoever replaces one publishes the new state first, then waits (up to
    // hostedReleaseWaitMs) until the audio thread has passed a block boundary, and only
    // then resets, releases and destroys what it took out, on its own thread. What is
    // still waiting after that (a stuck block) stays in a retired list that the message
    // thread empties later (its timer, the next change, shutdown).

    struct HostedInstrumentRenderState
    {
        std::shared_ptr<juce::AudioPluginInstance> instance; // null when none is loaded
        int channels = 2;                                    // max (total inputs, total outputs) clamped to 2..64; 2 without an instance
        bool live = false;                                   // liveHostedInstrument at publication
    };

    static constexpr int maxHostedInstrumentChannels = 64;
    static constexpr double hostedReleaseWaitMs = 250.0;

    // Message thread. Installs an instrument the caller has created (at the engine's
    // current rate and block size): applies its saved state (Base64 text, may be empty;
    // a text that does not decode is reported as "Failed to decode saved plug-in state
    // for hosted instrument "<name>"" on the diagnostic sink), clears the queued MIDI,
    // takes out and unpublishes the previous instrument, prepares and publishes the new
    // one, and releases the previous one once the audio thread has let go. A null
    // instance clears the instrument.
    void installHostedInstrument (std::unique_ptr<juce::AudioPluginInstance> instance,
                                  const juce::String& savedStateBase64, const juce::String& pluginName) override;
    // Message thread: removes the instrument the same way.
    void clearHostedInstrument() override;
    // Callers hold hostedInstrumentLock: publishes the instrument and the live flag.
    void publishHostedInstrumentRenderState();
    // Message thread: plays a note on the live instrument on MIDI channel 1 (note
    // clamped to 0..127, velocity to 1..127) and posts the owner's note notification;
    // nothing without an instrument.
    void triggerHostedInstrumentNote (int note, int velocity) override;
    void releaseHostedInstrumentNote (int note) override;

    // Guards the installed instrument and every publication of its render state; taken
    // before the rack's lock, never after it. The audio thread never takes it.
    juce::CriticalSection& getHostedInstrumentLock() noexcept override { return hostedInstrumentLock; }
    // Any thread (takes hostedInstrumentLock).
    std::shared_ptr<juce::AudioPluginInstance> getHostedInstrument() const override;
    std::shared_ptr<const HostedInstrumentRenderState> getHostedRenderState() const;
    // Any thread, lock-free: whether the published state has an instrument.
    bool hasHostedInstrument() const noexcept { return hostedInstrumentPublished.load(); }
    CorvaneHostedInstrumentMidiQueue& getHostedMidiQueue() noexcept { return hostedMidiQueue; }
    CorvaneCreatorProcessingRack& getProcessingRack() noexcept override { return processingRack; }
    // Message thread: frees the retired render states and instruments the audio thread
    // has let go of. Returns how many are still waiting.
    int releaseRetiredHostedInstruments();
    int getNumRetiredHostedWaiting() const;

    //==============================================================================
    // Offline render of the hosted instrument (AudioEngineOfflineRender.cpp)
    //
    // One capture of the Creator's offline source, on the Creator's worker thread. The
    // capture takes the device manager's audio-callback lock and then
    // hostedInstrumentLock and holds both to its end, so no audio callback (live
    // instrument, Creator input, previews) runs and no other thread changes the
    // instrument meanwhile; the rack's lock is taken only briefly inside. The plug-ins
    // run in non-real-time mode for the capture and are reset before and after it.

    // One capture: CreatorCaptureEngine::HostedInstrumentOfflineCapture.

    static constexpr double offlineRenderTailSeconds = 10.0;
    // How many of the instrument's channels an offline capture keeps (the first ones).
    static constexpr int offlineCaptureKeptChannels = 2;
    static constexpr const char* noHostedInstrumentMessage = "No hosted instrument is loaded.";
    static constexpr const char* offlineRenderOutOfMemoryMessage = "There is not enough memory for the offline render.";

    // Worker thread: the whole capture (locks, plan, guard, onPlanned, reset, render with
    // the rack and the gain into out or the keeper, onRendered, flush, resets, MIDI queue
    // cleared, locks released). False with one sentence: no instrument, the plan's
    // error, onPlanned's, "Capture cancelled." (the plug-ins are still reset and the
    // queue cleared), or too little memory. out is empty then.
    bool renderHostedInstrumentOfflineCapture (const HostedInstrumentOfflineCapture& capture, juce::AudioBuffer<float>& out,
                                               CorvaneHostedInstrumentRenderPlan& plan, juce::String& error) override;

    // The plan input of a capture at the engine's current rate and block size: the tail
    // when captureRelease, the instrument's latency plus the rack's active latency as
    // extra pre-roll, the instrument's width in 2..64 channels of which
    // offlineCaptureKeptChannels are kept. Worker thread, under the locks.
    CorvaneHostedInstrumentRenderPlan::Input makeOfflineRenderPlanInput (const juce::AudioPluginInstance& instrument,
                                                                         double noteLengthSeconds, bool captureRelease) const;

    // Worker thread, under both locks: checks the plan (its kept channels) and sizes out
    // to min (plan.channels, offlineCaptureKeptChannels) x plan.totalFrames (every frame
    // is then rendered), resets the instrument and the rack, renders the note with the
    // rack on every block in the plan's width, and keeps the first channels of each
    // block with the Creator recording gain applied.
    bool renderHostedInstrumentOfflineIntoBuffer (juce::AudioPluginInstance& instrument, const CorvaneHostedInstrumentRenderPlan& plan,
                                                  int note, int velocity, juce::AudioBuffer<float>& out, juce::String& error,
                                                  const CorvaneHostedInstrumentOfflineRenderer::ShouldCancel& shouldCancel = {});

    // Worker thread, under both locks: the flush with the rack, then resets the
    // instrument and the rack and clears the hosted MIDI queue.
    void flushHostedInstrumentResidualStateForOfflineRender (juce::AudioPluginInstance& instrument,
                                                             const CorvaneHostedInstrumentRenderPlan& plan);

private:
    void timerCallback() override;

    // Worker thread, under both locks: resets the instrument and the rack and renders the
    // note through the keeper, the way renderHostedInstrumentOfflineIntoBuffer renders
    // into its buffer.
    bool renderHostedInstrumentOfflineIntoKeeper (juce::AudioPluginInstance& instrument, const CorvaneHostedInstrumentRenderPlan& plan,
                                                  int note, int velocity, CorvaneHostedInstrumentOfflineRenderer::Keeper& keeper,
                                                  juce::String& error,
                                                  const CorvaneHostedInstrumentOfflineRenderer::ShouldCancel& shouldCancel);
    // What runs on every rendered block of a capture: the rack, then the Creator
    // recording gain (read once, here) on the kept channels.
    CorvaneHostedInstrumentOfflineRenderer::PerBlock makeOfflineRenderPerBlock();

    // Audio thread, real-time safe at every output count: the preview on the first two
    // outputs, every other output cleared.
    void renderPreview (float* const* outputs, int numOutputs, int numSamples) noexcept;
    static constexpr int previewOutputChannels = 2;

    // Message thread: rebuilds the routes and the enabled-channel count from the last
    // published Creator input and the current device setup, and publishes them.
    void republishCreatorInputRouting();
    // Takes the capture state off the audio thread and waits until the audio thread has
    // left the block that may still use it. Returns the state unpublished (may be null).
    std::shared_ptr<RealtimeCaptureState> unpublishRealtimeCapture();
    // Replaces any published state with this one, which the audio thread records into
    // from its next block.
    void publishRealtimeCapture (const std::shared_ptr<RealtimeCaptureState>& state);
    // Any thread but the audio thread: marks the published state, unless complete, as
    // having lost its input.
    void markPublishedCaptureInputLost();
    // Waits until no audio block that began before this call is still running; false
    // when that takes longer than a second (the callback is stuck).
    bool waitForAudioThreadToLeaveBlock() const;

    OwnerCallbacks callbacks;
    SampleAudioSource previewSource;
    juce::AudioDeviceManager deviceManager;
    CorvaneAudioDeviceStartupState startupState;
    StateFileLocator locateStateFile;
    std::unique_ptr<MidiOutputSender> midiOutput;
    juce::String openMidiOutputIdentifier; // empty: no output open
    DiagnosticSink diagnostics;
    AudioEngineMidiFifo incomingMidi;

    // Written on the device thread, read anywhere.
    std::atomic<double> currentSampleRate { 44100.0 };
    std::atomic<int> currentBlockSize { 512 };
    bool started = false;
    bool inputWantedAtStartup = false;
    bool stateWriteFailureReported = false;

    std::atomic<bool> forwardMidiToHostedInstrument { false };
    std::atomic<bool> liveHostedInstrument { false };
    CreatorInputMonitoring creatorInputMonitoring;
    CorvaneCreatorInputPeakMeter inputPeakMeter;
    std::atomic<int> callbackInputChannels { 0 };
    std::atomic<int> callbackInputsWithData { 0 };
    // Whether the last block built the Creator input from every routed channel (written
    // by the audio thread; cleared when the device stops), and whether the device is
    // stopped between its stop and its next start.
    std::atomic<bool> creatorInputArriving { false };
    std::atomic<bool> deviceStopped { false };

    // Marks every audio block. Writers that take something away from the audio thread
    // wait for it to pass a block boundary before they free what they took.
    CorvaneAudioBlockFence callbackFence;

    // The Creator input. The audio thread reads the routing through the raw pointer; the
    // message thread owns it and frees a replaced one only after the audio thread has
    // left the block that might read it.
    juce::AudioBuffer<float> creatorInputBuffer; // 256 channels x block size after device start
    std::unique_ptr<creator_input::Routing> ownedRouting;
    std::vector<std::unique_ptr<creator_input::Routing>> strandedRoutings; // freed at destruction
    std::atomic<const creator_input::Routing*> publishedRouting { nullptr };
    std::atomic<bool> creatorInputActive { false };
    std::atomic<float> creatorInputGain { 1.0f };

    // The capture state. The audio thread only sees the raw pointer and never touches a
    // reference count; the shared owner (guarded by captureOwnerLock, never taken on the
    // audio thread) keeps it alive for the preview reader.
    std::atomic<RealtimeCaptureState*> publishedCapture { nullptr };
    mutable std::mutex captureOwnerLock;
    std::shared_ptr<RealtimeCaptureState> publishedCaptureOwner;
    std::vector<std::shared_ptr<RealtimeCaptureState>> strandedCaptures; // freed at destruction
    CaptureMidiOutputFactory captureMidiOutputFactory;
    realtime_capture::Clock* captureClock = nullptr; // null: the system clock

    //==============================================================================
    // Hosted instrument and effect rack (AudioEngineHostedInstrument.cpp)
    struct RetiredHostedObjects
    {
        std::shared_ptr<const HostedInstrumentRenderState> state;
        std::shared_ptr<juce::AudioPluginInstance> removedInstrument; // reset and released when freed
    };

    // Audio thread, callback step 6.
    void renderLiveHostedInstrument (float* const* outputs, int numOutputs, int numSamples) noexcept;
    // Audio thread: shapes the Creator input buffer to the routes (or the rack's widest
    // plug-in) by numSamples without allocating.
    void shapeCreatorInputBuffer (const creator_input::Routing* routing, int numSamples) noexcept;
    // Device start and stop, shutdown.
    void sizeHostedBuffersForDeviceStart (int blockSize);
    void prepareHostedPluginsForDeviceStart (double sampleRate, int blockSize);
    void releaseHostedPluginsForDeviceStop();
    void shutdownHostedPlugins();
    // Callers hold hostedInstrumentLock: takes the instrument out and unpublishes it; it
    // is retired with the state that held it.
    void takeOutHostedInstrument();
    void waitAndReleaseRetiredHosted();
    // Resets and releases a removed instrument before it is freed.
    static void freeRetiredHostedObjects (RetiredHostedObjects& entry);

    juce::CriticalSection hostedInstrumentLock;
    std::shared_ptr<juce::AudioPluginInstance> hostedInstrument; // under hostedInstrumentLock
    // Audio thread only (room for a whole queue reserved at device start).
    juce::MidiBuffer hostedMidiBuffer;
    CorvaneHostedInstrumentMidiQueue hostedMidiQueue;
    // Allocated at device start for maxHostedInstrumentChannels x block size; the audio
    // thread reshapes it within that allocation.
    juce::AudioBuffer<float> hostedScratchBuffer;
    int hostedScratchCapacitySamples = 0;
    int creatorInputCapacityChannels = 0;
    int creatorInputCapacitySamples = 0;
    CorvaneCreatorProcessingRack processingRack;
    std::shared_ptr<const HostedInstrumentRenderState> hostedRenderState; // owner, under hostedInstrumentLock
    std::atomic<const HostedInstrumentRenderState*> publishedHostedRenderState { nullptr };
    std::atomic<bool> hostedInstrumentPublished { false };
    CorvaneFencedRetiredList<RetiredHostedObjects> retiredHosted { callbackFence };

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioEngine)
    JUCE_DECLARE_NON_COPYABLE (AudioEngine)
};
