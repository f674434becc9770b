#pragma once

#include "audio/CorvaneCreatorProcessingRack.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The engine as the host of the Creator's plug-ins: the hosted instrument, its notes
// from the page's keyboard, and the processing rack. What the plug-in selection and
// the main window use; AudioEngine implements it (AudioEngineHostedInstrument.cpp), and
// AudioEngineInterface::getHostedPluginHost answers it, or null for an engine without
// plug-ins. Message thread unless a member says otherwise.
class HostedPluginHost
{
public:
    virtual ~HostedPluginHost() = default;

    // The device's rate and block size as last known (0 before any).
    virtual double getLastKnownSampleRate() const = 0;
    virtual int getLastKnownBlockSize() const noexcept = 0;

    // Installs an instrument the caller has created, applying its saved state (Base64
    // text, may be empty); null clears the instrument.
    virtual void installHostedInstrument (std::unique_ptr<juce::AudioPluginInstance> instance,
                                          const juce::String& savedStateBase64, const juce::String& pluginName) = 0;
    virtual void clearHostedInstrument() = 0;
    // Guards the installed instrument; taken before the rack's lock, never after it.
    virtual juce::CriticalSection& getHostedInstrumentLock() noexcept = 0;
    // Any thread.
    virtual std::shared_ptr<juce::AudioPluginInstance> getHostedInstrument() const = 0;

    // A note on the live instrument on MIDI channel 1, and its release; nothing without
    // an instrument.
    virtual void triggerHostedInstrumentNote (int note, int velocity) = 0;
    virtual void releaseHostedInstrumentNote (int note) = 0;

    virtual CorvaneCreatorProcessingRack& getProcessingRack() noexcept = 0;
};
