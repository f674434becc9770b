// A program the JACK tests start: it opens JUCE's JACK device on the server that
// JACK_DEFAULT_SERVER names, checks what the program shows of it, closes the device
// again and says what it found. It links the application's libraries but not the
// test program's support code, whose interposed syscall() libjack's thread
// cancellation cannot unwind through when the device closes.
//
//   corvane_jack_device_check settings-page|creator-inputs
//
// settings-page: the Audio Devices page on the JACK device (the server runs its dummy
// backend at 48 kHz in blocks of 256). creator-inputs: the Creator's audio-input
// choices from the server's two capture ports.
//
// Prints one line for each thing that differs from what is expected and then "checked";
// exit status 0 when nothing differs, 1 when something does, 2 for wrong arguments.

#include "app/AudioSettingsComponent.h"
#include "audio/CreatorInputRouting.h"
#include "creator/CreatorSourceOptions.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <iostream>
#include <memory>

namespace
{
std::unique_ptr<juce::AudioIODeviceType> jackType()
{
    return std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
}

juce::StringArray checkSettingsPage()
{
    juce::StringArray problems;
    const auto expect = [&problems] (bool condition, const juce::String& what)
    {
        if (! condition)
            problems.add (what);
    };

    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (jackType());
    const auto error = manager.initialise (0, 2, nullptr, false);
    if (error.isNotEmpty() || manager.getCurrentAudioDevice() == nullptr)
        return { "the JACK device did not open: " + error };

    {
        AudioSettingsComponent page (manager, {});
        juce::StringArray errors;
        page.showAudioDeviceError = [&errors] (const juce::String& message)
        { errors.add (message); };
        page.setBounds (0, 0, 964, 624);

        expect (! page.getDeviceTypeCombo().isVisible(), "JACK is the only type, so the driver row is hidden");
        expect (page.getOutputDeviceCombo().getNumItems() > 0, "no JACK output device is listed");
        expect (page.getOutputDeviceCombo().getText() == manager.getAudioDeviceSetup().outputDeviceName,
                "the output combo shows " + page.getOutputDeviceCombo().getText());
        // The server runs at 48 kHz in blocks of 256: the device offers exactly that.
        expect (page.getSampleRateCombo().getSelectedId() == 48000,
                "sample rate " + juce::String (page.getSampleRateCombo().getSelectedId()));
        expect (page.getSampleRateCombo().getText() == "48000 Hz", "rate text " + page.getSampleRateCombo().getText());
        expect (page.getBufferSizeCombo().getSelectedId() == 256,
                "buffer size " + juce::String (page.getBufferSizeCombo().getSelectedId()));

        // The page lists the server's playback ports as the device's output channels.
        expect (page.getChannelNames (false).size() >= 2, "the dummy backend's playback ports are missing");
        expect (page.getChannelNames (false) == manager.getCurrentAudioDevice()->getOutputChannelNames(),
                "the output list differs from the device's channels");
        expect (errors.isEmpty(), "device errors: " + errors.joinIntoString ("; "));
    }

    manager.closeAudioDevice();
    return problems;
}

// The dummy backend has two capture ports, so the device offers mono 0, the pair 0+1
// and mono 1, each named after its ports.
juce::StringArray checkCreatorInputs()
{
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (jackType());
    const auto error = manager.initialise (2, 2, nullptr, false);
    auto* device = manager.getCurrentAudioDevice();
    if (error.isNotEmpty() || device == nullptr)
        return { "the JACK device did not open: " + error };

    const auto enabled = creator_input::enabledInputChannels (device, manager.getAudioDeviceSetup());
    const auto choices = corvane::creator_source_options::readDevices (manager, enabled, {});
    juce::StringArray ids, shown;
    for (const auto& option : choices.audioInputs)
    {
        ids.add (option.id);
        shown.add (corvane::creator_source_options::pickerLabel (option.label));
    }

    juce::StringArray problems;
    if (ids != juce::StringArray { "mono:0", "stereo:0,1", "mono:1" })
        problems.add ("ids: " + ids.joinIntoString (", "));
    const auto names = device->getInputChannelNames();
    if (names.size() < 2)
        problems.add ("capture ports: " + names.joinIntoString (", "));
    else if (shown.size() == 3 && (shown[0] != names[0] || shown[1] != names[0] + " + " + names[1] || shown[2] != names[1]))
        problems.add ("labels: " + shown.joinIntoString (", ") + " for ports " + names.joinIntoString (", "));

    manager.closeAudioDevice();
    return problems;
}
} // namespace

int main (int argc, char** argv)
{
    const bool settingsPage = argc == 2 && std::strcmp (argv[1], "settings-page") == 0;
    const bool creatorInputs = argc == 2 && std::strcmp (argv[1], "creator-inputs") == 0;
    if (! settingsPage && ! creatorInputs)
    {
        std::cerr << "usage: corvane_jack_device_check settings-page|creator-inputs" << std::endl;
        return 2;
    }

    juce::StringArray problems;
    {
        const juce::ScopedJuceInitialiser_GUI initialiser;
        problems = settingsPage ? checkSettingsPage() : checkCreatorInputs();
    }

    for (const auto& line : problems)
        std::cout << line << "\n";
    std::cout << "checked" << std::endl;
    return problems.isEmpty() ? 0 : 1;
}
