#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// What the audio start-up read from "audio-settings.xml": the device setup to open
// (always with the audio input off) and the input the user had chosen, kept for when
// the Creator switches the input on and for writing the file back. Message thread.
struct CorvaneAudioDeviceStartupState
{
    std::unique_ptr<juce::XmlElement> savedState; // null: open the default device
    juce::String inputDeviceName;
    juce::BigInteger inputChannels; // bit i = device input channel i
    bool useDefaultInputChannels = true;
    bool hasInputChannels = false; // inputChannels holds an explicit choice
};

// The device-state file: the device manager's own "DEVICESETUP" element, kept so that
// it still names the user's audio input while the input is switched off.
namespace audio_device_state_file
{
// Files larger than this are not read: a device state is a few hundred bytes.
constexpr juce::int64 maxFileBytes = 1 << 20;

// The one place the file is parsed. Null for a missing, oversized, unreadable or
// malformed file, or a folder.
std::unique_ptr<juce::XmlElement> parseStateFile (const juce::File& file);

// The start-up state from a parsed file: the remembered input, and a copy of the
// element made to open the output only (the input emptied, "audioDeviceName" folded
// into "audioOutputDeviceName"); no saved setup when no output device is named. A
// null element, or one whose tag is not "DEVICESETUP" in any letter case, gives the
// defaults.
CorvaneAudioDeviceStartupState startupStateFromElement (const juce::XmlElement* root);

CorvaneAudioDeviceStartupState readStartupState (const juce::File& file);

// Remembers the setup's input when it names an input device and, unless it takes the
// device's default channels, at least one channel; otherwise nothing.
void rememberInput (CorvaneAudioDeviceStartupState& state, const juce::AudioDeviceManager::AudioDeviceSetup& setup);

// While the input is switched off (the setup names no input device) and an input is
// remembered, the element keeps naming that input and its explicit channels.
void fixUpForWriting (juce::XmlElement& element,
                      const CorvaneAudioDeviceStartupState& state,
                      const juce::AudioDeviceManager::AudioDeviceSetup& currentSetup);

// Writes the element whole or not at all, in the framework's default XML text format
// (declaration, UTF-8, line width 60, CR LF line ends). The file is one of the
// settings folder's own: anything at its name that is not a regular file is moved
// aside first and said in `notice` (own_files::clearName). False when it could not.
bool writeStateFile (const juce::XmlElement& element, const juce::File& file, juce::String& notice);
} // namespace audio_device_state_file
