#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// The one way out to a MIDI output device, so that tests can record what would be
// sent. Message thread.
class MidiOutputSender
{
public:
    virtual ~MidiOutputSender() = default;

    // Opens the output with that device identifier, closing any other first. False
    // when it does not open.
    virtual bool open (const juce::String& identifier) = 0;
    // Sends at once through the open output; nothing when none is open.
    virtual void send (const juce::MidiMessage& message) = 0;
    virtual void close() = 0;
};

// The machine's MIDI outputs, through juce::MidiOutput.
class JuceMidiOutputSender final : public MidiOutputSender
{
public:
    bool open (const juce::String& identifier) override;
    void send (const juce::MidiMessage& message) override;
    void close() override;

private:
    std::unique_ptr<juce::MidiOutput> output;
};
