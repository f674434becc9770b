#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <vector>

// The choices of the Creator's online source: the MIDI outputs the settings allow and
// the audio inputs of the current device, and which of them is chosen after a rebuild.
// Plain functions over values; readDevices is the one that asks the machine.
// Message thread only.
namespace corvane::creator_source_options
{
// One choice of the audio-input picker. The id is "mono:c" or "stereo:c,c+1" with
// 0-based device input channel indices; the label carries its kind ("Mono: name",
// "Stereo: name + name").
struct AudioInputOption
{
    juce::String id;
    juce::String label;
    int firstChannel = 0;
    int channelCount = 1; // 1 or 2

    bool operator== (const AudioInputOption&) const = default;
};

struct MidiOutputChoice
{
    juce::String name;
    juce::String identifier;

    bool operator== (const MidiOutputChoice&) const = default;
};

struct Choices
{
    juce::Array<MidiOutputChoice> midiOutputs; // in system order
    std::vector<AudioInputOption> audioInputs;
    // The device's input channel names (all of them, enabled or not), which name an
    // input that is remembered but not offered now.
    juce::StringArray inputChannelNames;
};

// What is chosen among Choices. The MIDI output: the remembered one when it is
// offered, else the first offered one, else none. The audio input: the remembered one
// when it is offered; a remembered input that is not offered now (a port disconnected
// for a moment, the input closed) stays the user's choice: nothing is usable
// (audioInputId empty, index -1) and unavailableAudioInputId names it, until the user
// chooses another. Only when none is remembered is the first offered one taken.
struct Selection
{
    juce::String midiOutputId;
    int midiChannel = 1;       // 1..16
    juce::String audioInputId; // the input usable now
    int audioInputIndex = -1;  // into Choices::audioInputs
    juce::String unavailableAudioInputId;

    bool operator== (const Selection&) const = default;
};

// The input the user has chosen after a rebuild: the remembered one whenever one is
// remembered (offered or not), else what the selection took.
juce::String chosenAudioInput (const juce::String& rememberedAudioInputId, const Selection& selection);

// What the picker shows for a remembered input that is not offered now: "Unavailable: "
// and its channels' names (as buildAudioInputOptions names them) joined by " + ". The
// mark comes first, so a narrow picker that cuts the label short still shows it.
// An id that is neither "mono:c" nor "stereo:a,b" is shown as it stands.
juce::String unavailableInputLabel (const juce::String& audioInputId, const juce::StringArray& channelNames);

// A mono option per enabled channel (ascending), each followed by a stereo option
// when the channel is even and the next enabled channel is the one after it. A
// channel's name is channelNames[c], or "Input c+1" when that is empty or missing.
std::vector<AudioInputOption> buildAudioInputOptions (const juce::Array<int>& enabledChannels,
                                                      const juce::StringArray& channelNames);

// What the picker shows for an option's label: without leading blanks and without a
// leading "Mono:", "Stereo:", "Mono " or "Stereo " (any case).
juce::String pickerLabel (const juce::String& label);

// The outputs, in the given order, whose identifier is among the enabled ones (exact
// comparison); with none enabled, only the default output when there is one.
juce::Array<MidiOutputChoice> allowedMidiOutputs (const juce::Array<juce::MidiDeviceInfo>& available,
                                                  const juce::StringArray& enabledIdentifiers,
                                                  const juce::String& defaultOutputIdentifier);

// The choices the machine offers now: the system's MIDI outputs allowed by the given
// enabled identifiers (or the device manager's default output), and the audio-input
// options of the current device's enabled input channels (none without a device or
// without input channels).
Choices readDevices (juce::AudioDeviceManager& deviceManager, const juce::Array<int>& enabledInputChannels,
                     const juce::StringArray& enabledMidiOutputIdentifiers);

// The system's MIDI outputs as readDevices lists them: by default the framework's
// device list; tests install a fixed one. An empty function restores the default.
using MidiOutputsLookup = std::function<juce::Array<juce::MidiDeviceInfo>()>;
void setAvailableMidiOutputsLookup (MidiOutputsLookup lookup);

Selection reselect (const Choices& choices, const juce::String& rememberedMidiOutputId, int rememberedMidiChannel,
                    const juce::String& rememberedAudioInputId);
} // namespace corvane::creator_source_options
