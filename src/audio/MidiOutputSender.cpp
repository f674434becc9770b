/*
 * Passes messages straight to one owned juce::MidiOutput; a null pointer means closed, and sends
 * then do nothing.
 */
#include "audio/MidiOutputSender.h"

bool JuceMidiOutputSender::open (const juce::String& identifier)
{
    output.reset();
    output = juce::MidiOutput::openDevice (identifier);
    return output != nullptr;
}

void JuceMidiOutputSender::send (const juce::MidiMessage& message)
{
    if (output != nullptr)
        output->sendMessageNow (message);
}

void JuceMidiOutputSender::close()
{
    output.reset();
}

void JuceMidiOutputSender::sendFromAudioThread (const juce::MidiMessage& message, int) noexcept
{
    // A longer message, such as a six-byte SysEx, is dropped without any report.
    if (output != nullptr && message.getRawDataSize() <= 3)
        output->sendMessageNow (message);
}
