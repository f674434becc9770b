#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// The one way out to a MIDI output device, so that tests can record what would be
// sent. open, send and close belong to one thread at a time (the message thread or a
// worker); the audio thread has a path of its own, sendFromAudioThread.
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

    // The real-time path: the audio callback sends a short message (up to three bytes)
    // at once, without allocating, locking or waiting. sampleOffset is the frame of the
    // block being rendered the message belongs to (0..block length, the length meaning
    // the block's end); an output that cannot place a message inside a block sends it
    // as it comes. Only while the output is open, and never while another thread is in
    // send or close.
    virtual void sendFromAudioThread (const juce::MidiMessage& message, int sampleOffset) noexcept = 0;
};

// The machine's MIDI outputs, through juce::MidiOutput.
class JuceMidiOutputSender final : public MidiOutputSender
{
public:
    bool open (const juce::String& identifier) override;
    void send (const juce::MidiMessage& message) override;
    void close() override;
    // ALSA's sequencer, opened non-blocking, takes a short message as one direct event
    // written at once into the kernel; its encoder was sized when the output opened.
    void sendFromAudioThread (const juce::MidiMessage& message, int sampleOffset) noexcept override;

private:
    std::unique_ptr<juce::MidiOutput> output;
};
