/*
 * Builds the lists of MIDI outputs and audio inputs a user may pick from, and decides which
 * entries are chosen when the lists change. readDevices gathers the devices, filters them through
 * allowedMidiOutputs and buildAudioInputOptions and returns Choices; reselect then matches
 * remembered ids against those. The audio ids tie the steps together: reselect compares them as
 * whole strings, and unavailableInputLabel takes them apart again. The replaceable MIDI lookup is
 * the one piece of shared state, and it affects readDevices calls made after it is set.
 */
#include "creator/CreatorSourceOptions.h"

namespace corvane::creator_source_options
{
namespace
{
juce::String channelName (const juce::StringArray& names, int channel)
{
    // Indexing a StringArray out of range gives an empty string, so a missing name takes the same
    // fallback as an empty one: channel 2 becomes "Input 3".
    const auto name = names[channel];
    return name.isNotEmpty() ? name : "Input " + juce::String (channel + 1);
}

MidiOutputsLookup& midiOutputsLookup()
{
    static MidiOutputsLookup lookup;
    return lookup;
}
} // namespace

std::vector<AudioInputOption> buildAudioInputOptions (const juce::Array<int>& enabledChannels,
                                                      const juce::StringArray& channelNames)
{
    std::vector<AudioInputOption> options;
    // Channels 0, 1, 2 give mono:0, stereo:0,1, mono:1 and mono:2; the even test keeps 1 and 2
    // from pairing. The partner is looked for at the next position, so the list has to be
    // ascending.
    for (int i = 0; i < enabledChannels.size(); ++i)
    {
        const int channel = enabledChannels[i];
        if (channel < 0)
            continue;

        options.push_back ({ "mono:" + juce::String (channel), "Mono: " + channelName (channelNames, channel), channel, 1 });
        if (channel % 2 == 0 && i + 1 < enabledChannels.size() && enabledChannels[i + 1] == channel + 1)
            options.push_back ({ "stereo:" + juce::String (channel) + "," + juce::String (channel + 1),
                                 "Stereo: " + channelName (channelNames, channel) + " + " + channelName (channelNames, channel + 1),
                                 channel, 2 });
    }
    return options;
}

juce::String pickerLabel (const juce::String& label)
{
    auto text = label.trimStart();
    for (const auto* prefix : { "Mono:", "Stereo:", "Mono ", "Stereo " })
    {
        if (text.startsWithIgnoreCase (prefix))
        {
            text = text.substring (juce::String (prefix).length());
            // Stopping after one prefix protects the channel's own name: "Mono: Mono Mic" is shown
            // as "Mono Mic".
            break;
        }
    }
    return text.trimStart();
}

juce::Array<MidiOutputChoice> allowedMidiOutputs (const juce::Array<juce::MidiDeviceInfo>& available,
                                                  const juce::StringArray& enabledIdentifiers,
                                                  const juce::String& defaultOutputIdentifier)
{
    juce::StringArray allowed (enabledIdentifiers);
    // Empty entries go first, so a list holding nothing else counts as none enabled and falls back
    // to the default output.
    allowed.removeEmptyStrings();
    if (allowed.isEmpty() && defaultOutputIdentifier.isNotEmpty())
        allowed.add (defaultOutputIdentifier);

    juce::Array<MidiOutputChoice> outputs;
    // Walking the available devices rather than the enabled identifiers keeps the system's order,
    // and an identifier whose device is absent adds nothing.
    for (const auto& device : available)
        if (allowed.contains (device.identifier, false) && device.identifier.isNotEmpty())
            outputs.add ({ device.name, device.identifier });
    return outputs;
}

Choices readDevices (juce::AudioDeviceManager& deviceManager, const juce::Array<int>& enabledInputChannels,
                     const juce::StringArray& enabledMidiOutputIdentifiers)
{
    Choices choices;
    const auto& lookup = midiOutputsLookup();
    choices.midiOutputs = allowedMidiOutputs (lookup ? lookup() : juce::MidiOutput::getAvailableDevices(), enabledMidiOutputIdentifiers,
                                              deviceManager.getDefaultMidiOutputIdentifier());

    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        const auto names = device->getInputChannelNames();
        choices.inputChannelNames = names;
        if (! names.isEmpty())
        {
            // Channels the device does not have are dropped before options are built: with two
            // names, 0, 1 and 5 become 0 and 1.
            juce::Array<int> present;
            for (const int channel : enabledInputChannels)
                if (channel >= 0 && channel < names.size())
                    present.add (channel);
            choices.audioInputs = buildAudioInputOptions (present, names);
        }
    }
    return choices;
}

void setAvailableMidiOutputsLookup (MidiOutputsLookup lookup)
{
    midiOutputsLookup() = std::move (lookup);
}

Selection reselect (const Choices& choices, const juce::String& rememberedMidiOutputId, int rememberedMidiChannel,
                    const juce::String& rememberedAudioInputId)
{
    Selection selection;
    selection.midiChannel = juce::jlimit (1, 16, rememberedMidiChannel);

    for (const auto& output : choices.midiOutputs)
        if (output.identifier == rememberedMidiOutputId)
            selection.midiOutputId = rememberedMidiOutputId;
    if (selection.midiOutputId.isEmpty() && ! choices.midiOutputs.isEmpty())
        selection.midiOutputId = choices.midiOutputs.getReference (0).identifier;

    for (size_t i = 0; i < choices.audioInputs.size(); ++i)
        if (choices.audioInputs[i].id == rememberedAudioInputId)
            selection.audioInputIndex = (int) i;

    // The early return matters: it keeps the fallback below from replacing a remembered input with
    // the first offered one.
    if (selection.audioInputIndex < 0 && rememberedAudioInputId.isNotEmpty())
    {
        selection.unavailableAudioInputId = rememberedAudioInputId;
        return selection;
    }

    if (selection.audioInputIndex < 0 && ! choices.audioInputs.empty())
        selection.audioInputIndex = 0;
    if (selection.audioInputIndex >= 0)
        selection.audioInputId = choices.audioInputs[(size_t) selection.audioInputIndex].id;
    return selection;
}

juce::String chosenAudioInput (const juce::String& rememberedAudioInputId, const Selection& selection)
{
    // While the remembered input is missing, selection.audioInputId is empty, so reading the
    // selection first would lose the user's choice.
    return rememberedAudioInputId.isNotEmpty() ? rememberedAudioInputId : selection.audioInputId;
}

juce::String unavailableInputLabel (const juce::String& audioInputId, const juce::StringArray& channelNames)
{
    // At most five digits are accepted, which keeps getIntValue well inside the int range.
    const auto isIndex = [] (const juce::String& text)
    { return text.isNotEmpty() && text.containsOnly ("0123456789") && text.length() < 6; };

    // Stays the raw id unless the id can be parsed, so "mono:x" is shown unchanged.
    juce::String shown = audioInputId;
    if (audioInputId.startsWith ("mono:") && isIndex (audioInputId.fromFirstOccurrenceOf (":", false, false)))
    {
        shown = channelName (channelNames, audioInputId.fromFirstOccurrenceOf (":", false, false).getIntValue());
    }
    else if (audioInputId.startsWith ("stereo:"))
    {
        // "stereo:2,3" splits into "2" and "3"; without channel names the label becomes
        // "Unavailable: Input 3 + Input 4".
        const auto pair = audioInputId.fromFirstOccurrenceOf (":", false, false);
        const auto first = pair.upToFirstOccurrenceOf (",", false, false);
        const auto second = pair.fromFirstOccurrenceOf (",", false, false);
        if (isIndex (first) && isIndex (second))
            shown = channelName (channelNames, first.getIntValue()) + " + " + channelName (channelNames, second.getIntValue());
    }
    return "Unavailable: " + shown;
}
} // namespace corvane::creator_source_options
