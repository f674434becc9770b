#include "audio/CorvaneAudioDeviceStartupState.h"

#include "model/XmlDepthLimit.h"
#include "model/files/OwnFiles.h"

namespace audio_device_state_file
{
namespace
{
const char* const rootTag = "DEVICESETUP";
const char* const inputNameAttribute = "audioInputDeviceName";
const char* const outputNameAttribute = "audioOutputDeviceName";
const char* const legacyNameAttribute = "audioDeviceName";
const char* const inputChannelsAttribute = "audioDeviceInChans";
} // namespace

std::unique_ptr<juce::XmlElement> parseStateFile (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return nullptr;

    return corvane::xml_depth_limit::readFile (file, corvane::xml_depth_limit::defaultMaximumDepth, maxFileBytes).element;
}

CorvaneAudioDeviceStartupState startupStateFromElement (const juce::XmlElement* root)
{
    CorvaneAudioDeviceStartupState state;
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (rootTag))
        return state;

    state.inputDeviceName = root->hasAttribute (inputNameAttribute) ? root->getStringAttribute (inputNameAttribute)
                                                                    : root->getStringAttribute (legacyNameAttribute);

    if (root->hasAttribute (inputChannelsAttribute))
    {
        state.useDefaultInputChannels = false;
        state.hasInputChannels = true;
        state.inputChannels.parseString (root->getStringAttribute (inputChannelsAttribute), 2);
    }

    auto copy = std::make_unique<juce::XmlElement> (*root);
    const auto legacyName = copy->getStringAttribute (legacyNameAttribute);
    if (legacyName.isNotEmpty() && copy->getStringAttribute (outputNameAttribute).isEmpty())
        copy->setAttribute (outputNameAttribute, legacyName);
    copy->removeAttribute (legacyNameAttribute);
    copy->setAttribute (inputNameAttribute, juce::String());
    copy->removeAttribute (inputChannelsAttribute);

    if (copy->getStringAttribute (outputNameAttribute).isNotEmpty())
        state.savedState = std::move (copy);

    return state;
}

CorvaneAudioDeviceStartupState readStartupState (const juce::File& file)
{
    const auto root = parseStateFile (file);
    return startupStateFromElement (root.get());
}

void rememberInput (CorvaneAudioDeviceStartupState& state, const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    if (setup.inputDeviceName.isEmpty())
        return;
    // A device whose inputs are all let go for a moment (a JACK patchbay disconnecting
    // every port, a client being torn down) names no channel: that is no choice to keep,
    // and switched on from it the input would open with nothing.
    if (! setup.useDefaultInputChannels && setup.inputChannels.isZero())
        return;

    state.inputDeviceName = setup.inputDeviceName;
    state.inputChannels = setup.inputChannels;
    state.useDefaultInputChannels = setup.useDefaultInputChannels;
    state.hasInputChannels = ! setup.useDefaultInputChannels;
}

void fixUpForWriting (juce::XmlElement& element,
                      const CorvaneAudioDeviceStartupState& state,
                      const juce::AudioDeviceManager::AudioDeviceSetup& currentSetup)
{
    if (currentSetup.inputDeviceName.isNotEmpty() || state.inputDeviceName.isEmpty())
        return;

    element.removeAttribute (legacyNameAttribute);
    element.setAttribute (inputNameAttribute, state.inputDeviceName);
    if (! state.useDefaultInputChannels && state.hasInputChannels)
        element.setAttribute (inputChannelsAttribute, state.inputChannels.toString (2));
    else
        element.removeAttribute (inputChannelsAttribute);
}

bool writeStateFile (const juce::XmlElement& element, const juce::File& file, juce::String& notice)
{
    notice = {};
    if (file == juce::File())
        return false;

    // One of the settings folder's own files: anything at its name that is not a
    // regular file (a link, a folder, a FIFO, a device) is moved aside and said, never
    // written through or onto.
    return corvane::own_files::write (
        file, [&] (juce::OutputStream& stream)
        {
            element.writeTo (stream, juce::XmlElement::TextFormat());
            return true; },
        notice);
}
} // namespace audio_device_state_file
