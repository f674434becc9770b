/*
 * Runs the program's audio device: it opens the device from a saved state, mixes the preview, the
 * hosted instrument and the monitored input in the audio callback, and records timed captures from
 * that same input. Control methods prepare an object, publish it through an atomic for the
 * callback to load, and wait for a block boundary before a replaced object may be freed. Incoming
 * MIDI travels the other way: the MIDI callback pushes events into a ring, and the timer hands
 * them to the owner's callbacks. startAudio has to run before work that needs an open device, and
 * shutdown unregisters the callbacks before it releases what they use.
 */
#include "audio/AudioEngine.h"

#include "model/SampleMapFieldLimits.h"

#include <iostream>
#include <utility>

namespace
{
const char* const deviceSetupTag = "DEVICESETUP";
// The rate and block size to prepare with when there is no device to ask, and the last resort of
// the two resolve methods.
constexpr double fallbackSampleRate = 44100.0;
constexpr int fallbackBlockSize = 512;
// A sample louder than this is signal: the silent-capture test uses the same floor.
constexpr float signalFloor = 0.000001f;
} // namespace

// A missing MIDI sender or diagnostic sink is replaced by a default, so later code uses both
// without a null check. The state file locator may stay empty and is tested where it is used.
AudioEngine::AudioEngine (StateFileLocator stateFileLocator,
                          std::unique_ptr<MidiOutputSender> midiOutputSender,
                          DiagnosticSink diagnosticSink)
    : locateStateFile (std::move (stateFileLocator)),
      midiOutput (std::move (midiOutputSender)),
      diagnostics (std::move (diagnosticSink))
{
    if (midiOutput == nullptr)
        midiOutput = std::make_unique<JuceMidiOutputSender>();
    if (diagnostics == nullptr)
        diagnostics = writeToStandardError;
    // A capture gets a sender of its own from this factory rather than sharing midiOutput, whose
    // open port is tracked by openMidiOutputIdentifier.
    captureMidiOutputFactory = []
    { return std::make_unique<JuceMidiOutputSender>(); };

    const juce::ScopedLock scope (hostedInstrumentLock);
    publishHostedInstrumentRenderState();
}

AudioEngine::~AudioEngine()
{
    // Returns at once on an engine that is not started, so the timer and the plug-ins are dealt
    // with separately below.
    shutdown();
    stopTimer();
    // An engine that was never started may still hold plug-ins.
    shutdownHostedPlugins();
}

void AudioEngine::writeToStandardError (const juce::String& line)
{
    std::cerr << line.toStdString() << '\n';
    std::cerr.flush();
}

//==============================================================================
void AudioEngine::setOwnerCallbacks (OwnerCallbacks newCallbacks)
{
    callbacks = std::move (newCallbacks);
}

void AudioEngine::clearOwnerCallbacks()
{
    // The MIDI thread never reads these (it only fills the ring), so this is safe while
    // the engine is still registered with the MIDI inputs.
    callbacks = {};
}

// A device that fails to open is reported through diagnostics, not returned. The engine still
// counts as started and listens for changes, so a device that opens later is taken up by
// changeListenerCallback.
void AudioEngine::startAudio()
{
    if (started)
        return;

    // 1-2. The saved state, with the input set aside.
    startupState = audio_device_state_file::readStartupState (locateStateFile != nullptr ? locateStateFile() : juce::File());
    if (startupState.savedState != nullptr)
        startupState.savedState->setTagName (deviceSetupTag); // the device manager matches the tag exactly

    // 3. Open for output only; a saved device that fails gives way to the default one.
    auto error = deviceManager.initialise (0, 2, startupState.savedState.get(), true, {}, nullptr);
    // The device manager reports success when there is no device at all to open.
    if (error.isEmpty() && deviceManager.getCurrentAudioDevice() == nullptr)
        error = "No audio output device is available.";

    // 4.
    logAudioDeviceConfiguration ("startup");

    // 5. The preview source follows the device's rate.
    if (auto* device = deviceManager.getCurrentAudioDevice())
        previewSource.prepareToPlay (device->getCurrentBufferSizeSamples(), device->getCurrentSampleRate());
    else
        previewSource.prepareToPlay (fallbackBlockSize, fallbackSampleRate);

    // 6.
    deviceManager.addChangeListener (this);
    // With a device open, JUCE calls audioDeviceAboutToStart from inside this call, so the buffers
    // and plug-ins are prepared before the first block arrives.
    deviceManager.addAudioCallback (this);
    // The empty identifier stands for all enabled MIDI inputs. The removal in shutdown has to pass
    // the same pair.
    deviceManager.addMidiInputDeviceCallback ({}, this);

    // 7.
    currentSampleRate.store (resolveCurrentSampleRate());
    currentBlockSize.store (resolveCurrentBlockSize());
    incomingMidi.clear();
    // Set before the input request below is honoured: while this is false, ensureAudioInputReady
    // only notes the wish and opens nothing.
    started = true;
    startTimer (midiDrainIntervalMs);
    republishCreatorInputRouting();

    // 8.
    if (error.isNotEmpty())
        diagnostics ("Audio device init failed: " + error);

    // The owner asked for the input before the device was open (the Creator page shown
    // with the online source at launch): it is switched on now, on the device just
    // opened, rather than on one opened ahead of the saved state and closed again.
    if (std::exchange (inputWantedAtStartup, false))
        if (const auto inputError = ensureAudioInputReady(); inputError.isNotEmpty())
            diagnostics ("Audio input activation at startup failed: " + inputError);
}

// Does nothing on an engine that was not started, so such an engine leaves the state file
// untouched.
void AudioEngine::shutdown()
{
    if (! started)
        return;

    // Unregistered first: after this no MIDI or audio callback arrives.
    deviceManager.removeAudioCallback (this);
    deviceManager.removeMidiInputDeviceCallback ({}, this);
    deviceManager.removeChangeListener (this);

    // With both flags down, later code treats the hosted instrument as silent before its plug-ins
    // are shut down.
    forwardMidiToHostedInstrument.store (false);
    liveHostedInstrument.store (false);
    stopTimer();
    // The timer has stopped, so events still in the ring are dropped here and do not reach the
    // owner.
    incomingMidi.clear();
    // The audio callback is unregistered, so nothing is inside a plug-in now.
    shutdownHostedPlugins();

    // Written while the device is still open, so the file describes the configuration that was in
    // use.
    writeCurrentState();
    deviceManager.closeAudioDevice();
    closeMidiOutput();

    started = false;
}

//==============================================================================
bool AudioEngine::hasAudioOutput() const
{
    // An open device can have no active output channel, as when only its input is in use, so a
    // non-null device alone does not count.
    auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr && device->getActiveOutputChannels().countNumberOfSetBits() > 0;
}

bool AudioEngine::hasEnabledAudioInput() const
{
    auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr && device->getActiveInputChannels().countNumberOfSetBits() > 0;
}

// Returns an empty string on success, and also before startAudio, where the request is only
// remembered and carried out once the device is open. Any other text is a message for the user.
juce::String AudioEngine::ensureAudioInputReady()
{
    if (! started)
    {
        inputWantedAtStartup = true;
        return {};
    }

    juce::AudioIODeviceType* type = nullptr;
    const auto& types = deviceManager.getAvailableDeviceTypes();
    for (auto* candidate : types)
        if (candidate->getTypeName() == deviceManager.getCurrentAudioDeviceType())
            type = candidate;
    // If no available type bears the current type's name, the first one is used, so an input can
    // still be looked for.
    if (type == nullptr && ! types.isEmpty())
        type = types.getFirst();
    if (type == nullptr)
        return "Audio device type is not available.";

    // JUCE lists the names found by the last scan, so an interface plugged in since then appears
    // only after a new one.
    type->scanForDevices();
    const auto inputNames = type->getDeviceNames (true);
    if (inputNames.isEmpty())
        return "No audio input devices are available.";

    // An input that is already on ends the call here, without reopening the device and
    // interrupting the sound. The empty list is tested earlier, so it is reported even in that
    // case.
    if (hasEnabledAudioInput())
        return {};

    auto setup = deviceManager.getAudioDeviceSetup();
    // The remembered input is considered only when the setup names none. If the list lacks the
    // candidate, an input with the output's name comes next, which keeps both directions on one
    // device, and then the type's default. For example, with no input in the setup, a remembered
    // "Mic" that is unplugged and an output "USB" that also has inputs, "USB" is chosen.
    const auto candidate = setup.inputDeviceName.isNotEmpty() ? setup.inputDeviceName : startupState.inputDeviceName;
    juce::String chosen;
    if (inputNames.contains (candidate))
        chosen = candidate;
    else if (inputNames.contains (setup.outputDeviceName))
        chosen = setup.outputDeviceName;
    else
    {
        // The default index may lie outside the list, for instance -1. The list is known not to be
        // empty here, so its first name is a valid last choice.
        const int index = type->getDefaultDeviceIndex (true);
        chosen = juce::isPositiveAndBelow (index, inputNames.size()) ? inputNames[index] : inputNames[0];
    }

    setup.inputDeviceName = chosen;
    // Remembered channels count only when they name one: a file may say none.
    if (chosen.isNotEmpty() && chosen == startupState.inputDeviceName && startupState.hasInputChannels && ! startupState.inputChannels.isZero())
        setup.inputChannels = startupState.inputChannels;
    else
        setup.inputChannels.setRange (0, 256, true);
    // With this flag on, the device manager would pick the channels by its own default count and
    // overwrite the mask set above.
    setup.useDefaultInputChannels = false;

    // The second argument marks the setup as explicitly chosen, which makes the device manager
    // include it in the XML that writeCurrentState asks for.
    const auto error = deviceManager.setAudioDeviceSetup (setup, true);
    if (error.isNotEmpty())
        return error;

    // Read back from the device manager rather than taken from the local setup: after the open its
    // mask holds the channels that are active, not the 256 that may have been asked for.
    audio_device_state_file::rememberInput (startupState, deviceManager.getAudioDeviceSetup());
    republishCreatorInputRouting();
    logAudioDeviceConfiguration ("audio input activated");
    // An open that reports no error can still leave no input channel active, so the answer rests
    // on the device itself.
    return hasEnabledAudioInput() ? juce::String() : juce::String ("Corvane couldn't enable audio input on the current device.");
}

juce::String AudioEngine::releaseAudioInput()
{
    // Also withdraws a request made before startAudio. Otherwise startup would open an input that
    // has since been released.
    inputWantedAtStartup = false;
    auto setup = deviceManager.getAudioDeviceSetup();
    // Nothing is configured for input, so the device is not reopened.
    if (setup.inputDeviceName.isEmpty() && setup.inputChannels.isZero())
        return {};

    // Must come before the name and the mask are cleared below, since ensureAudioInputReady goes
    // back to this device and these channels later.
    audio_device_state_file::rememberInput (startupState, setup);

    setup.inputDeviceName = {};
    setup.inputChannels.clear();
    setup.useDefaultInputChannels = true;
    const auto error = deviceManager.setAudioDeviceSetup (setup, true);
    republishCreatorInputRouting();
    if (error.isEmpty())
        logAudioDeviceConfiguration ("audio input released");
    return error;
}

// Being live also governs the owner's note callbacks: the MIDI callback stamps each event with the
// forward flag, and drainIncomingMidi passes on notes only from stamped events. Raw MIDI reaches
// the owner either way.
void AudioEngine::setHostedInstrumentLive (bool live)
{
    {
        // The flags and the published render state change under one lock, so another holder of it
        // cannot find them disagreeing.
        const juce::ScopedLock scope (hostedInstrumentLock);
        forwardMidiToHostedInstrument.store (live);
        liveHostedInstrument.store (live);
        publishHostedInstrumentRenderState();
    }
    releaseRetiredHostedInstruments();
}

void AudioEngine::setCreatorInputMonitoring (const CreatorInputMonitoring& monitoring)
{
    // Stored before the routing is rebuilt, because republishCreatorInputRouting takes the
    // selected channels from it. The gain is held between 0 and 4, so a request for 6 becomes 4,
    // about +12 dB.
    creatorInputMonitoring = monitoring;
    // Gain first, then the routes, then the flag, so a block that sees the flag sees
    // the routes and gain that go with it.
    creatorInputGain.store (juce::jlimit (0.0f, 4.0f, monitoring.recordingGainLinear));
    republishCreatorInputRouting();
    creatorInputActive.store (monitoring.active);
    if (! monitoring.active)
    {
        // Zeroed so that the last peak does not stay on the meter after monitoring ends.
        inputPeakMeter.firstPeak.store (0.0f);
        inputPeakMeter.secondPeak.store (0.0f);
    }
}

juce::Array<int> AudioEngine::getEnabledInputChannels() const
{
    return creator_input::enabledInputChannels (deviceManager.getCurrentAudioDevice(), deviceManager.getAudioDeviceSetup());
}

std::vector<AudioEngine::CaptureInputRoute> AudioEngine::buildInputRoutesForSelection (const juce::Array<int>& channels) const
{
    return creator_input::buildInputRoutesForSelection (channels, getEnabledInputChannels());
}

std::vector<AudioEngine::CaptureInputRoute> AudioEngine::getPublishedCreatorInputRoutes() const
{
    // Copied from the owning pointer. The atomic beside it exists for the audio callback.
    return ownedRouting != nullptr ? ownedRouting->routes : std::vector<CaptureInputRoute>();
}

// A published routing is not edited in place: a new one is built from the current selection and
// device, the atomic pointer is switched, and the old one is let go once the callback has left its
// block. This has to run after a change to the selection or to the enabled input channels.
void AudioEngine::republishCreatorInputRouting()
{
    const auto enabled = getEnabledInputChannels();
    auto routing = std::make_unique<creator_input::Routing>();
    routing->routes = creator_input::buildInputRoutesForSelection (parseAudioInputSelection (creatorInputMonitoring.audioInputId), enabled);
    routing->enabledChannelCount = enabled.size();

    const auto routeCount = routing->routes.size();
    // Stored while ownedRouting still holds the old routing, so the callback finds a live object
    // whichever pointer it loads.
    publishedRouting.store (routing.get());
    // After the swap the local variable holds the routing just replaced, or null the first time.
    std::swap (routing, ownedRouting);
    // A block that began before the store may still be reading the old routing. If no boundary
    // comes in time, the object is kept in strandedRoutings rather than freed under the reader.
    if (routing != nullptr && ! waitForAudioThreadToLeaveBlock())
        strandedRoutings.push_back (std::move (routing));
    routing.reset();

    if (routeCount == 0)
    {
        inputPeakMeter.firstPeak.store (0.0f);
        inputPeakMeter.secondPeak.store (0.0f);
        inputPeakMeter.channelCount.store (0);
    }
    else
    {
        // The meter holds two peaks, so a selection of three or more channels still counts as two.
        inputPeakMeter.channelCount.store (routeCount == 1 ? 1 : 2);
    }
}

// Works with the BlockScope at the top of the audio callback. A pointer replaced before this call
// cannot be loaded by a later block, so after the boundary the old object has no reader left
// there. On false no boundary was seen in time, and the caller has to keep the old object alive.
bool AudioEngine::waitForAudioThreadToLeaveBlock() const
{
    return callbackFence.waitForBlockBoundary (1000.0);
}

//==============================================================================
bool AudioEngine::buildRealtimeCaptureRenderPlan (const juce::String& audioInputId, double noteLengthSeconds,
                                                  double releaseThresholdDb, bool captureRelease,
                                                  RealtimeCaptureRenderPlan& plan, juce::String& error)
{
    // The checks go from the selection to the device to its enabled channels, and each failure has
    // its own message. plan is written only after all of them have passed.
    const auto channels = parseAudioInputSelection (audioInputId);
    if (channels.isEmpty())
    {
        error = "No audio input is selected.";
        return false;
    }

    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
    {
        error = "Audio device is not available.";
        return false;
    }
    const int inputNames = device->getInputChannelNames().size();
    if (inputNames == 0)
    {
        error = "The current audio device has no input channels.";
        return false;
    }

    const auto enabled = getEnabledInputChannels();
    for (const int channel : channels)
    {
        // Channel numbers start at 0, so with 4 input names the valid ones are 0 to 3 and channel
        // 4 fails here. Channel 2 of the same device passes, but fails the next test if it is
        // switched off.
        if (channel >= inputNames)
        {
            error = "The selected audio input channel is not available on the current device.";
            return false;
        }
        if (! enabled.contains (channel))
        {
            error = "Enable the selected audio input channel in Settings > Audio Devices first.";
            return false;
        }
    }

    // A device that has just been reopened with the input may not have run a block yet.
    // Waited on the capture clock, as the capture's other waits are.
    auto& clock = getCaptureClock();
    // The callback stores its input count on each block, so a count below the selection means the
    // input has not arrived yet. After 1.5 seconds the plan is built anyway. The calling thread is
    // blocked meanwhile.
    const auto giveUp = clock.nowMs() + 1500.0;
    while (callbackInputChannels.load() < channels.size() && clock.nowMs() < giveUp)
        clock.sleepMs (10);

    plan = realtime_capture::makeRenderPlan (creator_input::buildInputRoutesForSelection (channels, enabled),
                                             currentSampleRate.load(), noteLengthSeconds, releaseThresholdDb, captureRelease);
    error = {};
    return true;
}

// First of three steps: this opens the MIDI port and publishes the state the callback records
// into, performRealtimeCaptureExecution runs the note, and finaliseRealtimeCaptureResult withdraws
// the state and takes the recording. The port comes first so that a failure to open it leaves
// nothing published.
bool AudioEngine::beginRealtimeCaptureExecution (const juce::String& midiOutputIdentifier, const RealtimeCaptureRenderPlan& plan,
                                                 int note, int channel, RealtimeCaptureExecutionContext& context, juce::String& error)
{
    // A reused context still holds the port of its previous run. It is closed before a new sender
    // opens, which may be for the same output.
    if (context.midiOutput != nullptr)
        context.midiOutput->close();
    context.midiOutput = captureMidiOutputFactory != nullptr ? captureMidiOutputFactory() : nullptr;
    if (context.midiOutput == nullptr || ! context.midiOutput->open (midiOutputIdentifier))
    {
        context.midiOutput.reset();
        error = "Couldn't open the selected MIDI output.";
        return false;
    }

    auto state = std::make_shared<RealtimeCaptureState> (plan);
    publishRealtimeCapture (state);

    context.state = state;
    // Note and channel are clamped to their permitted ranges here, so the capture runs with valid
    // values whatever the caller passed.
    context.note = sample_map_limits::note.clamp (note);
    context.channel = sample_map_limits::midiChannel.clamp (channel);
    context.noteOffSent = false;
    context.cancelRequested.store (false);
    auto& clock = context.clock != nullptr ? *context.clock : realtime_capture::systemClock();
    // The length of the recording plus two seconds of grace, in milliseconds. For example, 96000
    // frames at 48000 Hz give (2 + 2) * 1000, so the deadline is 4000 ms from now.
    context.deadlineMs = clock.nowMs() + ((double) plan.totalFrames / (double) state->sampleRate + 2.0) * 1000.0;
    error = {};
    return true;
}

void AudioEngine::performRealtimeCaptureExecution (RealtimeCaptureExecutionContext& context, int noteOffFrame, int velocity, juce::String& error)
{
    realtime_capture::perform (context, noteOffFrame, velocity, error);
    // A cancelled capture is withdrawn at once, but only while it is still the published one, so
    // that a newer capture is left alone. One that was not cancelled stays published for
    // finaliseRealtimeCaptureResult.
    if (context.cancelRequested.load() && context.state != nullptr && publishedCapture.load() == context.state.get())
        unpublishRealtimeCapture();
}

void AudioEngine::publishRealtimeCapture (const std::shared_ptr<RealtimeCaptureState>& state)
{
    // Only one capture is published at a time, so an earlier one is withdrawn first, with the wait
    // for the callback that this involves.
    unpublishRealtimeCapture();
    {
        // Ownership is taken before the raw pointer is stored below: the callback sees only that
        // pointer, so something must already be keeping the state alive.
        const std::lock_guard<std::mutex> lock (captureOwnerLock);
        publishedCaptureOwner = state;
    }
    publishedCapture.store (state.get());
    // Published while the device is stopped: nothing records it until the device runs.
    // (A stop that comes after the store above marks it itself.)
    if (deviceStopped.load())
        markPublishedCaptureInputLost();
}

void AudioEngine::markPublishedCaptureInputLost()
{
    const std::lock_guard<std::mutex> lock (captureOwnerLock);
    // A capture that is already complete stays unmarked, since its frames were recorded before the
    // input went away.
    if (publishedCaptureOwner != nullptr && ! publishedCaptureOwner->complete.load (std::memory_order_acquire))
        publishedCaptureOwner->inputLost.store (true, std::memory_order_release);
}

AudioEngine::CreatorInputListen AudioEngine::listenToCreatorInput (const RealtimeCaptureRenderPlan& plan, int frames,
                                                                   bool endAtQuiet, const std::function<bool()>& shouldCancel)
{
    // Uses the same publishing path as a note capture, but sends no MIDI. The call blocks until
    // the recording completes, the input is lost, the caller cancels or the deadline passes.
    const auto listenPlan = realtime_capture::makeListenPlan (plan, frames, endAtQuiet);
    auto state = std::make_shared<RealtimeCaptureState> (listenPlan);
    // The end test runs from the first frame: there is no note to wait for.
    state->noteReleased.store (endAtQuiet);
    publishRealtimeCapture (state);

    auto& clock = getCaptureClock();
    const double deadline = clock.nowMs() + ((double) listenPlan.totalFrames / (double) state->sampleRate + 2.0) * 1000.0;
    CreatorInputListen heard;
    for (;;)
    {
        // Tested before completion, so a recording that is both complete and marked lost is
        // reported as lost.
        if (state->inputLost.load (std::memory_order_acquire))
        {
            heard.inputLost = true;
            break;
        }
        if (state->complete.load (std::memory_order_acquire))
        {
            heard.complete = true;
            break;
        }
        if (shouldCancel != nullptr && shouldCancel())
        {
            heard.cancelled = true;
            break;
        }
        // Reached when no blocks arrive, for example. The loop then ends without setting any of
        // the three flags, which is how a caller can recognise a timeout.
        if (clock.nowMs() >= deadline)
            break;
        clock.sleepMs (realtime_capture::pollIntervalMs);
    }

    // Withdrawing the state also waits for the callback, so the frame count and samples read below
    // have settled. If another capture has taken its place, that one is left published.
    if (publishedCapture.load() == state.get())
        unpublishRealtimeCapture();
    heard.recordedFrames = state->writeIndex.load (std::memory_order_acquire);
    heard.peak = realtime_capture::recordedPeak (*state, endAtQuiet ? listenPlan.totalFrames : heard.recordedFrames);
    return heard;
}

bool AudioEngine::sendCaptureAllNotesOff (const juce::String& midiOutputIdentifier, int channel)
{
    auto output = captureMidiOutputFactory != nullptr ? captureMidiOutputFactory() : nullptr;
    if (output == nullptr || ! output->open (midiOutputIdentifier))
        return false;
    const int midiChannel = sample_map_limits::midiChannel.clamp (channel);
    // Controller 64 is the sustain pedal. It is lifted first because an instrument may hold its
    // notes through all-notes-off while the pedal is down; all-sound-off then cuts the release
    // tails too.
    output->send (juce::MidiMessage::controllerEvent (midiChannel, 64, 0));
    output->send (juce::MidiMessage::allNotesOff (midiChannel));
    output->send (juce::MidiMessage::allSoundOff (midiChannel));
    output->close();
    return true;
}

std::shared_ptr<AudioEngine::RealtimeCaptureState> AudioEngine::unpublishRealtimeCapture()
{
    std::shared_ptr<RealtimeCaptureState> previous;
    {
        const std::lock_guard<std::mutex> lock (captureOwnerLock);
        // From here a new block finds no capture. The pointer is cleared before the ownership is
        // moved out, so it does not outlive the reference behind it.
        publishedCapture.store (nullptr);
        previous = std::move (publishedCaptureOwner);
        publishedCaptureOwner.reset();
    }
    // The wait runs without the lock, which audioDeviceStopped and the preview reader also need.
    // With nothing published there is nothing to protect, and the wait is skipped.
    if (previous != nullptr && ! waitForAudioThreadToLeaveBlock())
    {
        // The callback is stuck inside a block that may still hold the state: keep it
        // alive rather than free it under the audio thread.
        const std::lock_guard<std::mutex> lock (captureOwnerLock);
        strandedCaptures.push_back (previous);
    }
    return previous;
}

bool AudioEngine::finaliseRealtimeCaptureResult (const std::shared_ptr<RealtimeCaptureState>& state, int totalFrames, double sampleRate,
                                                 juce::AudioBuffer<float>& buffer, double& sampleRateOut, juce::String& error,
                                                 int minimumFrames)
{
    // Unpublished first, whatever follows; after the wait the audio thread no longer
    // writes into the state, so the copy below is whole.
    if (state != nullptr && publishedCapture.load() == state.get())
        unpublishRealtimeCapture();
    else
        waitForAudioThreadToLeaveBlock();

    // An error from an earlier step is passed on unchanged, but only after the capture has been
    // withdrawn above.
    if (error.isNotEmpty())
        return false;
    if (state == nullptr)
    {
        error = "Realtime capture execution could not be started.";
        return false;
    }

    const int recorded = state->writeIndex.load (std::memory_order_acquire);
    if (! realtime_capture::takeRecording (state->channels, recorded, totalFrames, minimumFrames,
                                           callbackInputChannels.load(), state->inputsWithSignal.load(), buffer, error))
        return false;
    // Written only on success, so a failed take leaves the caller's rate as it was.
    sampleRateOut = sampleRate;
    return true;
}

std::shared_ptr<const AudioEngine::RealtimeCaptureState> AudioEngine::getPublishedRealtimeCaptureState() const
{
    const std::lock_guard<std::mutex> lock (captureOwnerLock);
    // The returned reference keeps the state alive even if the capture is withdrawn while the
    // caller is still looking at it.
    return publishedCaptureOwner;
}

AudioEngine::RealtimeCapturePreview AudioEngine::getRealtimeCapturePreview() const
{
    std::shared_ptr<RealtimeCaptureState> state;
    {
        // Held only long enough to copy the pointer. The samples are copied outside the lock, and
        // the extra reference keeps the state alive until that is done.
        const std::lock_guard<std::mutex> lock (captureOwnerLock);
        state = publishedCaptureOwner;
    }

    RealtimeCapturePreview preview;
    if (state == nullptr || state->channels.empty())
        return preview;
    // The callback may go on recording during the copy, so only frames below this index are taken.
    // The jmin below also keeps the end of the copy inside each channel.
    const int frames = state->writeIndex.load (std::memory_order_acquire);
    if (frames < 1)
        return preview;

    for (const auto& channel : state->channels)
        preview.channels.emplace_back (channel.begin(), channel.begin() + juce::jmin ((std::ptrdiff_t) channel.size(), (std::ptrdiff_t) frames));
    preview.numFrames = frames;
    const double rate = currentSampleRate.load() > 0.0 ? currentSampleRate.load() : 44100.0;
    // The capture's own rate comes first, as the device may have changed rate since. The current
    // rate serves only when the state holds none.
    preview.sampleRate = state->sampleRate >= 1 ? state->sampleRate : (int) std::round (rate);
    return preview;
}

// The port stays open between messages and is reopened only when the identifier changes. An empty
// identifier means there is no output to send to: the call succeeds, sends nothing and leaves an
// open port open.
juce::String AudioEngine::sendMidiOutputMessage (const juce::String& outputIdentifier, const juce::MidiMessage& message)
{
    if (outputIdentifier.isEmpty())
        return {};

    if (openMidiOutputIdentifier != outputIdentifier)
    {
        closeMidiOutput();
        if (! midiOutput->open (outputIdentifier))
            return "The MIDI output could not be opened.";
        // Recorded only after a successful open. After a failure the identifier stays empty, so
        // the next message tries to open the port again.
        openMidiOutputIdentifier = outputIdentifier;
    }

    midiOutput->send (message);
    return {};
}

void AudioEngine::closeMidiOutput()
{
    if (openMidiOutputIdentifier.isEmpty())
        return;

    midiOutput->close();
    openMidiOutputIdentifier = {};
}

//==============================================================================
void AudioEngine::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                    float* const* outputs, int numOutputs,
                                                    int numSamples,
                                                    const juce::AudioIODeviceCallbackContext&)
{
    // Denormals flushed for the whole block: the preview, the hosted plug-ins and the
    // Creator input's processing would otherwise slow down on decaying tails.
    const juce::ScopedNoDenormals noDenormals;
    // See waitForAudioThreadToLeaveBlock.
    const CorvaneAudioBlockFence::BlockScope block (callbackFence);

    // buildRealtimeCaptureRenderPlan polls this to learn that the reopened input has arrived.
    callbackInputChannels.store (numInputs);
    // Channels that carry signal in this block, not merely a buffer.
    int withData = 0;
    if (inputs != nullptr && numSamples > 0)
        for (int channel = 0; channel < numInputs; ++channel)
            if (inputs[channel] != nullptr)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (inputs[channel], numSamples);
                // Both ends of the range count, since a signal may lie on one side of zero. A
                // minimum of -0.2 and a maximum of 0 give a peak of 0.2, which is above the floor,
                // so the channel is counted.
                withData += juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd())) > signalFloor ? 1 : 0;
            }
    callbackInputsWithData.store (withData);
    // Keeps the highest count seen in a single block of the capture: blocks with 0, 2 and 1 signal
    // channels leave it at 2.
    if (auto* capture = publishedCapture.load())
        if (capture->inputsWithSignal.load (std::memory_order_relaxed) < withData)
            capture->inputsWithSignal.store (withData, std::memory_order_relaxed);

    // The Creator input, and the capture recording from it.
    const auto* routing = publishedRouting.load();
    // The routing pointer and this flag are each loaded once and used for the whole block, so
    // shaping, processing and monitoring work from the same values even if the control side
    // publishes a change meanwhile.
    const bool inputActive = creatorInputActive.load();
    if (inputActive)
        shapeCreatorInputBuffer (routing, numSamples);
    int deliveredRoutes = 0;
    const bool processed = creator_input::buildProcessedCreatorInputBuffer (routing, inputActive, creatorInputGain.load(),
                                                                            inputs, numInputs, numSamples, creatorInputBuffer, inputPeakMeter,
                                                                            &processingRack, &deliveredRoutes);
    const int processedChannels = processed ? (int) routing->routes.size() : 0;
    // With two routes selected and only one delivered, the block is processed and can be monitored
    // but does not count as whole, so a running capture is marked as having lost its input.
    const bool inputWhole = processed && deliveredRoutes == processedChannels;
    creatorInputArriving.store (inputWhole, std::memory_order_release);
    if (auto* capture = publishedCapture.load())
    {
        // A block without the selected input is time the recording cannot hold: the
        // capture is marked before this block could complete it.
        if (! inputWhole && ! capture->complete.load (std::memory_order_relaxed))
            capture->inputLost.store (true, std::memory_order_release);
        if (processed)
            realtime_capture::recordBlock (*capture, creatorInputBuffer, numSamples, processedChannels);
    }

    // Placed after the recording, so a device without outputs can still be captured from. Only the
    // rendering is skipped.
    if (numOutputs < 1 || numSamples < 1 || outputs == nullptr)
        return;

    // Has to come first, because it overwrites or clears the outputs. The monitored input is added
    // on top further down.
    renderPreview (outputs, numOutputs, numSamples);

    renderLiveHostedInstrument (outputs, numOutputs, numSamples);

    // Monitoring: Creator input channel i sounds on output i.
    for (int i = 0; i < juce::jmin (processedChannels, numOutputs); ++i)
        if (outputs[i] != nullptr)
            juce::FloatVectorOperations::add (outputs[i], creatorInputBuffer.getReadPointer (i), numSamples);
}

void AudioEngine::renderPreview (float* const* outputs, int numOutputs, int numSamples) noexcept
{
    // The preview is stereo: it plays on the first two outputs and only clears the rest,
    // so it gets a view of those two alone. A view of 32 channels or more would allocate
    // its channel list; this one keeps it in the buffer's own storage at every device width.
    const int previewChannels = juce::jmin (numOutputs, previewOutputChannels);
    bool previewable = true;
    for (int channel = 0; channel < previewChannels; ++channel)
        previewable = previewable && outputs[channel] != nullptr;

    // With 8 outputs and a playable preview, the preview fills channels 0 and 1 and this loop
    // clears 2 to 7. If one of the preview's channels is null, clearing starts at 0, so no stale
    // samples are left for the later stages to add to.
    for (int channel = previewable ? previewChannels : 0; channel < numOutputs; ++channel)
        if (outputs[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputs[channel], numSamples);

    if (! previewable)
        return;
    juce::AudioBuffer<float> view (outputs, previewChannels, numSamples);
    previewSource.getNextAudioBlock (juce::AudioSourceChannelInfo (&view, 0, numSamples));
}

// JUCE calls this before a device delivers its first block, so the buffers can be resized and the
// plug-ins prepared without a block in progress.
void AudioEngine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Cleared first, so a capture published from now on is not marked as lost by
    // publishRealtimeCapture.
    deviceStopped.store (false);
    if (device != nullptr)
    {
        previewSource.prepareToPlay (device->getCurrentBufferSizeSamples(), device->getCurrentSampleRate());
        currentSampleRate.store (device->getCurrentSampleRate());
        currentBlockSize.store (device->getCurrentBufferSizeSamples());
    }
    else
    {
        previewSource.prepareToPlay (fallbackBlockSize, fallbackSampleRate);
        currentSampleRate.store (fallbackSampleRate);
        currentBlockSize.store (fallbackBlockSize);
    }

    // Sized here, never in the callback; memory only grows.
    const int block = currentBlockSize.load() >= 1 ? currentBlockSize.load() : fallbackBlockSize;
    creatorInputBuffer.setSize (maxCreatorInputChannels, block, false, false, true);
    creatorInputBuffer.clear();
    sizeHostedBuffersForDeviceStart (block);
    prepareHostedPluginsForDeviceStart (currentSampleRate.load(), block);
}

void AudioEngine::audioDeviceStopped()
{
    // A capture published across a stop misses the frames until the device runs again
    // (a device reopened when its ports come and go).
    deviceStopped.store (true);
    creatorInputArriving.store (false);
    // The stopped flag is set before this call, while publishRealtimeCapture stores its capture
    // before reading the flag. Whichever of the two comes second therefore does the marking, and
    // both orders must stay as they are.
    markPublishedCaptureInputLost();
    releaseHostedPluginsForDeviceStop();
    currentSampleRate.store (resolveCurrentSampleRate());
    currentBlockSize.store (resolveCurrentBlockSize());
}

void AudioEngine::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    // Loaded once, so the ring and the hosted queue agree about this message even if the
    // instrument is switched on or off in between.
    const bool forward = forwardMidiToHostedInstrument.load();
    // Copying the identifier only shares the input's own text; nothing is allocated.
    incomingMidi.push (message, source != nullptr ? source->getIdentifier() : juce::String(), forward);
    if (forward)
        hostedMidiQueue.enqueue (message, 0);
}

void AudioEngine::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &deviceManager)
        return;

    // The input is remembered before writeCurrentState runs below, since that passes startupState
    // on when it prepares the file.
    audio_device_state_file::rememberInput (startupState, deviceManager.getAudioDeviceSetup());
    republishCreatorInputRouting();
    currentSampleRate.store (resolveCurrentSampleRate());
    currentBlockSize.store (resolveCurrentBlockSize());
    writeCurrentState();
    logAudioDeviceConfiguration ("device configuration changed");

    if (callbacks.deviceChanged != nullptr)
    {
        // The queued call may run after the engine is gone or after clearOwnerCallbacks. The weak
        // reference covers the first case and the second test of the callback covers the other.
        juce::WeakReference<AudioEngine> self (this);
        juce::MessageManager::callAsync ([self]
                                         {
                                             if (self != nullptr && self->callbacks.deviceChanged != nullptr)
                                                 self->callbacks.deviceChanged(); });
    }
}

//==============================================================================
int AudioEngine::drainIncomingMidi()
{
    return incomingMidi.drain ([this] (const AudioEngineMidiFifo::Event& event)
                               {
        const auto message = event.toMessage();
        if (callbacks.rawMidiMessage != nullptr)
            callbacks.rawMidiMessage (message, event.getSourceIdentifier());

        // The stamp dates from the event's arrival, so notes already in the ring still reach the
        // owner after the instrument is switched off.
        if (! event.forwardNotes)
            return;

        // A note-on with velocity 0 is a note-off by MIDI convention. The false here rejects it
        // and the true below accepts it, so note 60 at velocity 0 calls noteOff with 60.
        if (message.isNoteOn (false))
        {
            if (callbacks.noteOn != nullptr)
                callbacks.noteOn (sample_map_limits::note.clamp (message.getNoteNumber()),
                                  sample_map_limits::noteOnVelocity.clamp ((int) message.getVelocity()));
        }
        else if (message.isNoteOff (true))
        {
            if (callbacks.noteOff != nullptr)
                callbacks.noteOff (sample_map_limits::note.clamp (message.getNoteNumber()));
        } });
}

void AudioEngine::timerCallback()
{
    drainIncomingMidi();
    // Retired objects are freed from the timer, because releasing memory in the audio callback
    // could hold up a block.
    previewSource.releaseRetiredRequests();
    releaseRetiredHostedInstruments();
    processingRack.releaseRetiredPlugins();
}

//==============================================================================
double AudioEngine::resolveCurrentSampleRate() const
{
    // The open device is asked first, then the configured setup, then the last stored rate. With
    // no device open and a setup of 48000 the result is 48000, and the result is always above
    // zero.
    if (auto* device = deviceManager.getCurrentAudioDevice())
        if (device->getCurrentSampleRate() > 0.0)
            return device->getCurrentSampleRate();

    const auto setup = deviceManager.getAudioDeviceSetup();
    if (setup.sampleRate > 0.0)
        return setup.sampleRate;
    if (currentSampleRate.load() > 0.0)
        return currentSampleRate.load();
    return fallbackSampleRate;
}

int AudioEngine::resolveCurrentBlockSize() const
{
    // Same order as for the sample rate. With no device, a setup of 0 and a stored size of 256,
    // the result is 256.
    if (auto* device = deviceManager.getCurrentAudioDevice())
        if (device->getCurrentBufferSizeSamples() > 0)
            return device->getCurrentBufferSizeSamples();

    const auto setup = deviceManager.getAudioDeviceSetup();
    if (setup.bufferSize >= 1)
        return setup.bufferSize;
    if (currentBlockSize.load() >= 1)
        return currentBlockSize.load();
    return fallbackBlockSize;
}

void AudioEngine::logAudioDeviceConfiguration (const juce::String& reason)
{
    // The configured setup is printed first and the open device's own figures after it, so a
    // driver that runs at another rate or buffer size shows up. The channel masks are binary with
    // channel 0 rightmost: channels 0 and 1 read as 11.
    const auto setup = deviceManager.getAudioDeviceSetup();
    juce::String line;
    line << "[Audio] " << reason
         << " | type=" << deviceManager.getCurrentAudioDeviceType()
         << " | output=\"" << setup.outputDeviceName << "\""
         << " | input=\"" << setup.inputDeviceName << "\""
         << " | rate=" << juce::String (setup.sampleRate)
         << " | buffer=" << juce::String (setup.bufferSize)
         << " | inputChannels=" << setup.inputChannels.toString (2)
         << " | outputChannels=" << setup.outputChannels.toString (2);

    if (auto* device = deviceManager.getCurrentAudioDevice())
        line << " | openDevice=\"" << device->getName() << "\""
             << " | openRate=" << juce::String (device->getCurrentSampleRate())
             << " | openBuffer=" << juce::String (device->getCurrentBufferSizeSamples())
             << " | openInputChannels=" << juce::String (device->getInputChannelNames().size())
             << " | openOutputChannels=" << juce::String (device->getOutputChannelNames().size());

    diagnostics (line);
}

void AudioEngine::writeCurrentState()
{
    // JUCE returns null when no device settings have been chosen explicitly. An existing file is
    // then left as it is.
    auto element = deviceManager.createStateXml();
    if (element == nullptr)
        return;

    audio_device_state_file::fixUpForWriting (*element, startupState, deviceManager.getAudioDeviceSetup());

    const auto file = locateStateFile != nullptr ? locateStateFile() : juce::File();
    juce::String notice;
    const bool written = audio_device_state_file::writeStateFile (*element, file, notice);
    if (notice.isNotEmpty())
        diagnostics (notice);
    // A failure is reported once for the engine's lifetime. Each device change writes the file, so
    // a path that cannot be written would otherwise repeat the message every time.
    if (written || stateWriteFailureReported)
        return;

    stateWriteFailureReported = true;
    diagnostics ("Could not write the audio device settings to \"" + file.getFullPathName() + "\".");
}
