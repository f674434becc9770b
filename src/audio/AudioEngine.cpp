#include "audio/AudioEngine.h"

#include <iostream>

namespace
{
const char* const deviceSetupTag = "DEVICESETUP";
constexpr double fallbackSampleRate = 44100.0;
constexpr int fallbackBlockSize = 512;
} // namespace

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
}

AudioEngine::~AudioEngine()
{
    shutdown();
    stopTimer();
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
    deviceManager.addAudioCallback (this);
    deviceManager.addMidiInputDeviceCallback ({}, this);

    // 7.
    currentSampleRate.store (resolveCurrentSampleRate());
    currentBlockSize.store (resolveCurrentBlockSize());
    incomingMidi.clear();
    started = true;
    startTimer (midiDrainIntervalMs);

    // 8.
    if (error.isNotEmpty())
        diagnostics ("Audio device init failed: " + error);
}

void AudioEngine::shutdown()
{
    if (! started)
        return;

    // Unregistered first: after this no MIDI or audio callback arrives.
    deviceManager.removeAudioCallback (this);
    deviceManager.removeMidiInputDeviceCallback ({}, this);
    deviceManager.removeChangeListener (this);

    forwardMidiToHostedInstrument.store (false);
    liveHostedInstrument.store (false);
    stopTimer();
    incomingMidi.clear();

    writeCurrentState();
    deviceManager.closeAudioDevice();
    closeMidiOutput();

    started = false;
}

//==============================================================================
bool AudioEngine::hasEnabledAudioInput() const
{
    auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr && device->getActiveInputChannels().countNumberOfSetBits() > 0;
}

juce::String AudioEngine::ensureAudioInputReady()
{
    juce::AudioIODeviceType* type = nullptr;
    const auto& types = deviceManager.getAvailableDeviceTypes();
    for (auto* candidate : types)
        if (candidate->getTypeName() == deviceManager.getCurrentAudioDeviceType())
            type = candidate;
    if (type == nullptr && ! types.isEmpty())
        type = types.getFirst();
    if (type == nullptr)
        return "Audio device type is not available.";

    type->scanForDevices();
    const auto inputNames = type->getDeviceNames (true);
    if (inputNames.isEmpty())
        return "No audio input devices are available.";

    if (hasEnabledAudioInput())
        return {};

    auto setup = deviceManager.getAudioDeviceSetup();
    const auto candidate = setup.inputDeviceName.isNotEmpty() ? setup.inputDeviceName : startupState.inputDeviceName;
    juce::String chosen;
    if (inputNames.contains (candidate))
        chosen = candidate;
    else if (inputNames.contains (setup.outputDeviceName))
        chosen = setup.outputDeviceName;
    else
    {
        const int index = type->getDefaultDeviceIndex (true);
        chosen = juce::isPositiveAndBelow (index, inputNames.size()) ? inputNames[index] : inputNames[0];
    }

    setup.inputDeviceName = chosen;
    if (chosen.isNotEmpty() && chosen == startupState.inputDeviceName && startupState.hasInputChannels)
        setup.inputChannels = startupState.inputChannels;
    else
        setup.inputChannels.setRange (0, 256, true);
    setup.useDefaultInputChannels = false;

    const auto error = deviceManager.setAudioDeviceSetup (setup, true);
    if (error.isNotEmpty())
        return error;

    audio_device_state_file::rememberInput (startupState, deviceManager.getAudioDeviceSetup());
    logAudioDeviceConfiguration ("audio input activated");
    return hasEnabledAudioInput() ? juce::String() : juce::String ("Corvane couldn't enable audio input on the current device.");
}

juce::String AudioEngine::releaseAudioInput()
{
    auto setup = deviceManager.getAudioDeviceSetup();
    if (setup.inputDeviceName.isEmpty() && setup.inputChannels.isZero())
        return {};

    audio_device_state_file::rememberInput (startupState, setup);

    setup.inputDeviceName = {};
    setup.inputChannels.clear();
    setup.useDefaultInputChannels = true;
    const auto error = deviceManager.setAudioDeviceSetup (setup, true);
    if (error.isEmpty())
        logAudioDeviceConfiguration ("audio input released");
    return error;
}

void AudioEngine::setHostedInstrumentLive (bool live)
{
    forwardMidiToHostedInstrument.store (live);
    liveHostedInstrument.store (live);
}

void AudioEngine::setCreatorInputMonitoring (const CreatorInputMonitoring& monitoring)
{
    creatorInputMonitoring = monitoring;
}

juce::String AudioEngine::sendMidiOutputMessage (const juce::String& outputIdentifier, const juce::MidiMessage& message)
{
    if (outputIdentifier.isEmpty())
        return {};

    if (openMidiOutputIdentifier != outputIdentifier)
    {
        closeMidiOutput();
        if (! midiOutput->open (outputIdentifier))
            return "The MIDI output could not be opened.";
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
    callbackInputChannels.store (numInputs);
    int withData = 0;
    if (inputs != nullptr)
        for (int channel = 0; channel < numInputs; ++channel)
            withData += inputs[channel] != nullptr ? 1 : 0;
    callbackInputsWithData.store (withData);

    if (numOutputs < 1 || numSamples < 1 || outputs == nullptr)
        return;

    // Up to 31 channels the buffer keeps its channel pointers in its own storage.
    juce::AudioBuffer<float> buffer (outputs, numOutputs, numSamples);
    previewSource.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, numSamples));
}

void AudioEngine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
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
}

void AudioEngine::audioDeviceStopped()
{
    currentSampleRate.store (resolveCurrentSampleRate());
    currentBlockSize.store (resolveCurrentBlockSize());
}

void AudioEngine::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    // Copying the identifier only shares the input's own text; nothing is allocated.
    incomingMidi.push (message, source != nullptr ? source->getIdentifier() : juce::String(), forwardMidiToHostedInstrument.load());
}

void AudioEngine::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &deviceManager)
        return;

    audio_device_state_file::rememberInput (startupState, deviceManager.getAudioDeviceSetup());
    currentSampleRate.store (resolveCurrentSampleRate());
    currentBlockSize.store (resolveCurrentBlockSize());
    writeCurrentState();
    logAudioDeviceConfiguration ("device configuration changed");

    if (callbacks.deviceChanged != nullptr)
    {
        juce::WeakReference<AudioEngine> self (this);
        juce::MessageManager::callAsync ([self]
                                         {
                                             if (self != nullptr && self->callbacks.deviceChanged != nullptr)
                                                 self->callbacks.deviceChanged();
                                         });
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

        if (! event.forwardNotes)
            return;

        if (message.isNoteOn (false))
        {
            if (callbacks.noteOn != nullptr)
                callbacks.noteOn (juce::jmin (message.getNoteNumber(), 127), juce::jlimit (1, 127, (int) message.getVelocity()));
        }
        else if (message.isNoteOff (true))
        {
            if (callbacks.noteOff != nullptr)
                callbacks.noteOff (juce::jmin (message.getNoteNumber(), 127));
        }
    });
}

void AudioEngine::timerCallback()
{
    drainIncomingMidi();
    previewSource.releaseRetiredRequests();
}

//==============================================================================
double AudioEngine::resolveCurrentSampleRate() const
{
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
    auto element = deviceManager.createStateXml();
    if (element == nullptr)
        return;

    audio_device_state_file::fixUpForWriting (*element, startupState, deviceManager.getAudioDeviceSetup());

    const auto file = locateStateFile != nullptr ? locateStateFile() : juce::File();
    if (audio_device_state_file::writeStateFile (*element, file) || stateWriteFailureReported)
        return;

    stateWriteFailureReported = true;
    diagnostics ("Could not write the audio device settings to \"" + file.getFullPathName() + "\".");
}
