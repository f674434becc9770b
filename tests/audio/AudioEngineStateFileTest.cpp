/*
 * Tests how the engine turns its saved device settings into a start-up, and how it writes them
 * back. The first tests feed XML text or broken files to the reading functions alone. The later
 * ones put a file in a temporary folder, build an engine over fake devices with EngineRig, call
 * startAudio, look at the open device and the logged lines, and end with shutdown. The rule behind
 * most cases is that a start-up opens the output only, while the saved input name and channels are
 * remembered, written back and used when the input is asked for.
 */
#include "audio/AudioEngineTestSupport.h"
#include "MessageLoopTestSupport.h"

#include <gtest/gtest.h>

using namespace audio_engine_test;

namespace
{
// Gives back a null pointer when the text is not well-formed XML, so callers assert on the result
// before they use it.
std::unique_ptr<juce::XmlElement> parse (const char* text)
{
    return juce::parseXML (juce::String (text));
}
} // namespace

//==============================================================================
// Reading the file: the remembered input and the setup that opens the output only.

TEST (AudioEngineStateFile, StartupStateTable)
{
    // One row of file text and the state expected from it. The inputBits column is compared only
    // when useDefaultInputChannels is false; in the other rows it is just a filler.
    struct Case
    {
        const char* name;
        const char* xml;
        const char* inputName;
        const char* inputBits; // binary digits, "" for none
        bool useDefaultInputChannels;
        const char* savedOutput; // nullptr: no saved setup
    };
    const Case cases[] {
        { "output and input named", R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Fake B" audioInputDeviceName="Fake A"/>)",
          "Fake A", "", true, "Fake B" },
        { "case-variant root", R"(<devicesetup deviceType="Fake" audioOutputDeviceName="Fake B" audioInputDeviceName="Mic"/>)",
          "Mic", "", true, "Fake B" },
        // The older form names one device for both directions.
        { "legacy audioDeviceName only", R"(<DEVICESETUP deviceType="Fake" audioDeviceName="Fake B"/>)", "Fake B", "", true, "Fake B" },
        // An empty input attribute still wins over the older name.
        { "empty input attribute beats the legacy name", R"(<DEVICESETUP audioDeviceName="Fake B" audioInputDeviceName=""/>)",
          "", "", true, "Fake B" },
        { "legacy name does not replace a named output", R"(<DEVICESETUP audioDeviceName="Old" audioOutputDeviceName="Fake A"/>)",
          "Old", "", true, "Fake A" },
        { "missing output name", R"(<DEVICESETUP deviceType="Fake" audioInputDeviceName="Fake A"/>)", "Fake A", "", true, nullptr },
        { "empty output name", R"(<DEVICESETUP audioOutputDeviceName="" audioInputDeviceName="Fake A"/>)", "Fake A", "", true, nullptr },
        // "101": channels 0 and 2, highest first.
        { "explicit input bits", R"(<DEVICESETUP audioOutputDeviceName="Fake A" audioInputDeviceName="Fake A" audioDeviceInChans="101"/>)",
          "Fake A", "101", false, "Fake A" },
        { "explicit empty input bits", R"(<DEVICESETUP audioOutputDeviceName="Fake A" audioDeviceInChans=""/>)", "", "0", false, "Fake A" },
        { "foreign root", R"(<AUDIOSETUP audioOutputDeviceName="Fake B"/>)", "", "", true, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto root = parse (c.xml);
        ASSERT_NE (root, nullptr);
        const auto state = audio_device_state_file::startupStateFromElement (root.get());
        EXPECT_EQ (state.inputDeviceName, juce::String (c.inputName));
        EXPECT_EQ (state.useDefaultInputChannels, c.useDefaultInputChannels);
        // The two flags are exact opposites, and the presence of audioDeviceInChans decides them,
        // not its content. An attribute with an empty value still counts as an explicit choice of
        // no channel.
        EXPECT_EQ (state.hasInputChannels, ! c.useDefaultInputChannels);
        if (! c.useDefaultInputChannels)
        {
            // The channel set is printed in base 2, and an empty set prints as "0" rather than as
            // an empty string. That is why the row with audioDeviceInChans="" expects "0".
            EXPECT_EQ (state.inputChannels.toString (2), juce::String (c.inputBits));
        }

        // Without a usable output name there is no setup to hand to the device manager, although
        // the input name checked above is still remembered. The row with only an input name
        // expects "Fake A" there and a null setup here.
        if (c.savedOutput == nullptr)
        {
            EXPECT_EQ (state.savedState, nullptr);
            continue;
        }
        ASSERT_NE (state.savedState, nullptr);
        const auto& saved = *state.savedState;
        EXPECT_EQ (saved.getStringAttribute ("audioOutputDeviceName"), juce::String (c.savedOutput));
        // The input is always off at start-up.
        EXPECT_TRUE (saved.hasAttribute ("audioInputDeviceName"));
        EXPECT_EQ (saved.getStringAttribute ("audioInputDeviceName"), juce::String());
        // The older name stands for both directions, so leaving it in the setup would name an
        // input again. It has to be gone once its value has moved to the output name.
        EXPECT_FALSE (saved.hasAttribute ("audioDeviceName"));
        EXPECT_FALSE (saved.hasAttribute ("audioDeviceInChans"));
    }
}

// Whatever is wrong with the file, reading it must end in the same state as having no file: no
// setup, no input name, default channels.
TEST (AudioEngineStateFile, UnreadableFilesGiveTheDefaults)
{
    StateFolder folder;
    const auto file = folder.file();

    struct Case
    {
        const char* name;
        // Run only after the path has been cleared, so each row builds its own file from nothing.
        // The lambdas hold the path by reference, which works because it outlives the table.
        std::function<void()> make;
    };
    // The oversized row is well-formed XML that names a real fake device, followed by maxFileBytes
    // spaces. Its size is the element plus the full limit, so only the size check can turn it
    // away; if it were parsed, a saved setup would appear.
    const Case cases[] {
        { "missing", [] {} },
        { "a folder", [&]
          { file.createDirectory(); } },
        { "not XML", [&]
          { file.replaceWithText ("<DEVICESETUP audioOutputDeviceName="); } },
        { "empty", [&]
          { file.replaceWithText (""); } },
        { "oversized", [&]
          { file.replaceWithText ("<DEVICESETUP audioOutputDeviceName=\"Fake B\"/>" + juce::String::repeatedString (" ", (int) audio_device_state_file::maxFileBytes)); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The row before may have left a file or a folder under this name. Both must go, or the
        // next row could not write its text there.
        file.deleteRecursively();
        c.make();
        const auto state = audio_device_state_file::readStartupState (file);
        EXPECT_EQ (state.savedState, nullptr);
        EXPECT_TRUE (state.inputDeviceName.isEmpty());
        EXPECT_TRUE (state.useDefaultInputChannels);
        EXPECT_FALSE (state.hasInputChannels);
    }
}

//==============================================================================
// Start-up on the fake device type: which device opens.

TEST (AudioEngineStateFile, StartupOpensTheSavedOutputOrTheDefault)
{
    // Pairs the file's text with the device that should open and the input name the engine should
    // remember. The two are independent: the row without an output name opens the default "Fake A"
    // and still remembers "Fake B".
    struct Case
    {
        const char* name;
        const char* fileText; // nullptr: no file
        const char* expectedDevice;
        const char* rememberedInput;
    };
    const Case cases[] {
        { "no file", nullptr, "Fake A", "" },
        { "saved output", R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Fake B" audioInputDeviceName="Fake B"/>)", "Fake B", "Fake B" },
        { "case-variant root", R"(<DeviceSetup deviceType="Fake" audioOutputDeviceName="Fake B"/>)", "Fake B", "" },
        { "legacy audioDeviceName only", R"(<DEVICESETUP deviceType="Fake" audioDeviceName="Fake B"/>)", "Fake B", "Fake B" },
        { "missing output name", R"(<DEVICESETUP deviceType="Fake" audioInputDeviceName="Fake B"/>)", "Fake A", "Fake B" },
        { "device gone", R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Unplugged"/>)", "Fake A", "" },
        { "does not parse", "<DEVICESETUP audioOutputDeviceName=", "Fake A", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new folder for each row, because shutdown can write the state file and the next row
        // would otherwise start from it.
        StateFolder folder;
        if (c.fileText != nullptr)
            folder.file().replaceWithText (c.fileText);

        // The file has to be in place before this point, since the start-up takes its settings
        // from it.
        EngineRig rig (folder.file());
        rig.engine.startAudio();
        EXPECT_TRUE (rig.engine.isStarted());
        EXPECT_EQ (rig.openDeviceName(), juce::String (c.expectedDevice));
        EXPECT_EQ (rig.engine.getStartupState().inputDeviceName, juce::String (c.rememberedInput));
        // Opened for output only.
        auto* device = rig.engine.getDeviceManager().getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        // Holds for the rows that remember an input too: the name is kept, but no input channel is
        // opened for it.
        EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 0);
        EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
        // A saved device that is gone falls back quietly.
        EXPECT_TRUE (rig.linesStartingWith ("Audio device init failed: ").isEmpty());
        EXPECT_EQ (rig.linesStartingWith ("[Audio] startup | type=Fake | ").size(), 1);
        // These values come from the fake device. They differ from the 44100 the engine reports
        // when no device has opened, so they show that the device's own figures were taken over.
        EXPECT_DOUBLE_EQ (rig.engine.getLastKnownSampleRate(), 48000.0);
        EXPECT_EQ (rig.engine.getLastKnownBlockSize(), 256);
        rig.engine.shutdown();
    }
}

// A machine without any audio device must still get a started engine, with the failure reported
// once and the default sample rate in place.
TEST (AudioEngineStateFile, NoDeviceReportsTheFailureAndRunsOn)
{
    StateFolder folder;
    EngineRig rig (folder.file());
    // Emptied before startAudio, so that neither a saved device nor the default one is there to be
    // opened.
    rig.script.deviceNames.clear();
    rig.engine.startAudio();

    EXPECT_TRUE (rig.engine.isStarted());
    const auto failures = rig.linesStartingWith ("Audio device init failed: ");
    ASSERT_EQ (failures.size(), 1);
    // The line must be longer than its fixed beginning, which means that a reason follows it.
    EXPECT_GT (failures[0].length(), juce::String ("Audio device init failed: ").length());
    EXPECT_EQ (rig.engine.getDeviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_DOUBLE_EQ (rig.engine.getLastKnownSampleRate(), 44100.0);
    // The summary line comes first, without the open-device part.
    ASSERT_GE (rig.lines->size(), 2);
    EXPECT_TRUE ((*rig.lines)[0].startsWith ("[Audio] startup | type="));
    EXPECT_FALSE ((*rig.lines)[0].contains ("openDevice="));
    rig.engine.shutdown();
}

//==============================================================================
// Writing the file back.

TEST (AudioEngineStateFile, WriteKeepsTheRememberedInputWhileItIsOff)
{
    // One row of a round trip: the file's text before the start, and the attributes expected after
    // start-up and shutdown have written it again.
    struct Case
    {
        const char* name;
        const char* fileText;
        const char* expectedOutput;
        const char* expectedInput;
        const char* expectedBits; // nullptr: no "audioDeviceInChans"
    };
    const Case cases[] {
        { "explicit bits", R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Fake A" audioInputDeviceName="Fake B" audioDeviceInChans="101"/>)",
          "Fake A", "Fake B", "101" },
        { "default channels", R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Fake A" audioInputDeviceName="Fake B"/>)", "Fake A", "Fake B", nullptr },
        { "legacy name", R"(<DEVICESETUP deviceType="Fake" audioDeviceName="Fake B"/>)", "Fake B", "Fake B", nullptr },
        // Nothing remembered: the device manager's own element as it is.
        { "no input", R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Fake A"/>)", "Fake A", "", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StateFolder folder;
        folder.file().replaceWithText (c.fileText);
        {
            // The inner block destroys the first engine before the file is examined, so the
            // content is final and the second engine further down does not share the file with it.
            EngineRig rig (folder.file());
            rig.engine.startAudio();
            rig.engine.shutdown();
        }

        // The framework's default text format: declaration, UTF-8, CR LF line ends.
        juce::MemoryBlock bytes;
        // Loaded as raw bytes, so the declaration and the line ends are compared just as they are
        // stored.
        ASSERT_TRUE (folder.file().loadFileAsData (bytes));
        const auto text = bytes.toString();
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DEVICESETUP ")) << text;
        // Once each CR LF pair has been removed, a line feed that is still there must have stood
        // alone.
        EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

        const auto root = audio_device_state_file::parseStateFile (folder.file());
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getStringAttribute ("audioOutputDeviceName"), juce::String (c.expectedOutput));
        EXPECT_EQ (root->getStringAttribute ("audioInputDeviceName"), juce::String (c.expectedInput));
        // A file in the older form comes back in the newer one: audioDeviceName="Fake B" turns
        // into separate output and input names, both "Fake B".
        EXPECT_FALSE (root->hasAttribute ("audioDeviceName"));
        // Presence matters as much as the value. Writing bits for the default-channels row would
        // turn a default into an explicit choice at the next start.
        EXPECT_EQ (root->hasAttribute ("audioDeviceInChans"), c.expectedBits != nullptr);
        if (c.expectedBits != nullptr)
        {
            EXPECT_EQ (root->getStringAttribute ("audioDeviceInChans"), juce::String (c.expectedBits));
        }

        // A second start reads back what was written: the same input remembered.
        EngineRig again (folder.file());
        again.engine.startAudio();
        EXPECT_EQ (again.engine.getStartupState().inputDeviceName, juce::String (c.expectedInput));
        EXPECT_EQ (again.engine.getStartupState().hasInputChannels, c.expectedBits != nullptr);
        again.engine.shutdown();
    }
}

// A settings path that cannot be written must not flood the log: several attempts fail here, and
// one line is expected for all of them.
TEST (AudioEngineStateFile, AFailedWriteIsReportedOnce)
{
    StateFolder folder;
    // The file's folder is a regular file, so nothing can be written there.
    const auto blocker = folder.root().getChildFile ("not-a-folder");
    blocker.replaceWithText ("x");
    // The state file would sit below a regular file, so it can be neither read nor created. The
    // start-up therefore runs on the defaults.
    EngineRig rig (blocker.getChildFile (AudioEngine::stateFileName));
    rig.engine.startAudio();
    // Only a setup chosen explicitly is written; choosing one also fires a device
    // change, which writes.
    auto& manager = rig.engine.getDeviceManager();
    auto setup = manager.getAudioDeviceSetup();
    setup.outputDeviceName = "Fake B";
    // The second argument marks the setup as chosen by the user, which is what gives the device
    // manager a state to save. An empty string means success.
    EXPECT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());

    rig.engine.writeCurrentState();
    rig.engine.writeCurrentState();
    rig.engine.shutdown();
    // Two direct writes and the one at shutdown have been attempted by now, on top of what the
    // device change caused.
    EXPECT_EQ (rig.linesStartingWith ("Could not write the audio device settings").size(), 1);
}

//==============================================================================
// The audio input switched on and off again: the file keeps naming it.

TEST (AudioEngineStateFile, TheInputSwitchedOnAndOffStaysInTheFile)
{
    StateFolder folder;
    // "10" selects channel 1 and leaves channel 0 off. That differs from both channels, so a lost
    // channel choice would show up below.
    folder.file().replaceWithText (R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Fake A" audioInputDeviceName="Fake B" audioDeviceInChans="10"/>)");
    EngineRig rig (folder.file());
    rig.engine.startAudio();
    ASSERT_FALSE (rig.engine.hasEnabledAudioInput());

    // On: the remembered device with its remembered channel 1 ("10").
    EXPECT_EQ (rig.engine.ensureAudioInputReady(), juce::String());
    ASSERT_TRUE (rig.engine.hasEnabledAudioInput());
    const auto onSetup = rig.engine.getDeviceManager().getAudioDeviceSetup();
    EXPECT_EQ (onSetup.inputDeviceName, "Fake B");
    EXPECT_EQ (onSetup.inputChannels.toString (2), "10");
    EXPECT_EQ (rig.linesStartingWith ("[Audio] audio input activated").size(), 1);
    EXPECT_EQ (rig.engine.ensureAudioInputReady(), juce::String()); // already on: nothing changes

    // Off: the device runs without input, and the file still names it.
    EXPECT_EQ (rig.engine.releaseAudioInput(), juce::String());
    EXPECT_FALSE (rig.engine.hasEnabledAudioInput());
    EXPECT_EQ (rig.linesStartingWith ("[Audio] audio input released").size(), 1);
    EXPECT_EQ (rig.engine.releaseAudioInput(), juce::String()); // already off
    // Still one line after two releases: the second call found the input off and had nothing to do
    // or report.
    EXPECT_EQ (rig.linesStartingWith ("[Audio] audio input released").size(), 1);

    // Parsed while the engine is still running. The file started with the same input name and
    // channels, so this shows that no write in between, including the one for the release, erased
    // them.
    const auto written = audio_device_state_file::parseStateFile (folder.file());
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getStringAttribute ("audioInputDeviceName"), "Fake B");
    EXPECT_EQ (written->getStringAttribute ("audioDeviceInChans"), "10");
    rig.engine.shutdown();
}

// A device whose input ports were all let go while it ran names its input with no
// channel. That moment is not remembered over the channels chosen before it, and a
// file that remembers no channel still switches the input on, with all its channels.
TEST (AudioEngineStateFile, AnInputThatNamesNoChannelIsNotRememberedAndOpensWithAll)
{
    {
        // The first half runs in its own block, so its engine and folder are gone before the
        // second half sets up others under the same names.
        StateFolder folder;
        folder.file().replaceWithText (R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Fake A" audioInputDeviceName="Fake B" audioDeviceInChans="10"/>)");
        EngineRig rig (folder.file());
        rig.engine.startAudio();
        ASSERT_EQ (rig.engine.ensureAudioInputReady(), juce::String());

        auto none = rig.engine.getDeviceManager().getAudioDeviceSetup();
        // The input keeps its name and loses its channels. The default flag has to be off as well,
        // or the device manager would pick channels itself instead of accepting the empty set.
        none.inputChannels.clear();
        none.useDefaultInputChannels = false;
        rig.engine.getDeviceManager().setAudioDeviceSetup (none, true);
        // The empty set was applied to the device but not remembered: the state still holds
        // channel 1 from the file.
        EXPECT_EQ (rig.engine.getStartupState().inputChannels.toString (2), "10");
        EXPECT_EQ (rig.engine.releaseAudioInput(), juce::String());

        const auto written = audio_device_state_file::parseStateFile (folder.file());
        ASSERT_NE (written, nullptr);
        EXPECT_EQ (written->getStringAttribute ("audioInputDeviceName"), "Fake B");
        EXPECT_EQ (written->getStringAttribute ("audioDeviceInChans"), "10");
        EXPECT_EQ (rig.engine.ensureAudioInputReady(), juce::String());
        // Switching on after the release uses the remembered "10" again, not the empty set that
        // was in force just before it.
        EXPECT_EQ (rig.engine.getDeviceManager().getCurrentAudioDevice()->getActiveInputChannels().toString (2), "10");
        rig.engine.shutdown();
    }

    StateFolder folder;
    // "0" is an explicit set with no channel in it. Taken literally it would open an input that
    // delivers nothing, so the expectation below is "11", both channels of the fake device.
    folder.file().replaceWithText (R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Fake A" audioInputDeviceName="Fake B" audioDeviceInChans="0"/>)");
    EngineRig rig (folder.file());
    rig.engine.startAudio();
    EXPECT_EQ (rig.engine.ensureAudioInputReady(), juce::String());
    ASSERT_TRUE (rig.engine.hasEnabledAudioInput());
    EXPECT_EQ (rig.engine.getDeviceManager().getCurrentAudioDevice()->getActiveInputChannels().toString (2), "11");
    rig.engine.shutdown();
}

// The input asked for before the device opens (the Creator page shown with the
// online source at launch, before the posted start-up has run): nothing opens early,
// and the start-up opens the saved output and then switches the remembered input on,
// rather than leaving the device without input. Released again before the start-up,
// the input stays off.
TEST (AudioEngineStateFile, AnInputAskedForBeforeTheStartupIsOnOnceTheDeviceOpens)
{
    // Each row is one sequence of requests made before startAudio and the result once the start-up
    // has run.
    struct Case
    {
        const char* name;
        bool releasedBeforeStartup;
        int inputChannels;      // of the devices
        const char* inChannels; // the enabled input channels afterwards, "" when none
        const char* failure;    // the line reported at start-up, "" when none
    };
    const Case cases[] {
        { "asked for", false, 2, "10", "" },
        { "asked for, then released", true, 2, "", "" },
        { "asked for, no input there", false, 0, "", "Audio input activation at startup failed: No audio input devices are available." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StateFolder folder;
        folder.file().replaceWithText (R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Fake A" audioInputDeviceName="Fake B" audioDeviceInChans="10"/>)");
        EngineRig rig (folder.file());
        // Set before the first request, so the last row has no input device at any time.
        rig.script.inputChannels = c.inputChannels;

        // Before the start-up, success only means that the request was noted. The row without
        // input devices gets an empty string here too, and its failure appears as a logged line
        // during startAudio.
        EXPECT_EQ (rig.engine.ensureAudioInputReady(), juce::String());
        if (c.releasedBeforeStartup)
        {
            EXPECT_EQ (rig.engine.releaseAudioInput(), juce::String());
        }
        EXPECT_EQ (rig.probe.opens.load(), 0) << "a device opened before the start-up";
        EXPECT_EQ (rig.engine.getDeviceManager().getCurrentAudioDevice(), nullptr);
        EXPECT_TRUE (rig.lines->isEmpty());

        rig.engine.startAudio();
        auto* device = rig.engine.getDeviceManager().getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        // The output must be open in every row, also in the one where switching the input on
        // fails.
        EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
        // An empty channel set would print as "0", so it is mapped to an empty string to match the
        // table.
        EXPECT_EQ (device->getActiveInputChannels().isZero() ? juce::String() : device->getActiveInputChannels().toString (2),
                   juce::String (c.inChannels));
        EXPECT_EQ (rig.engine.hasEnabledAudioInput(), juce::String (c.inChannels).isNotEmpty());
        if (juce::String (c.inChannels).isNotEmpty())
        {
            // The input and the output stay on different devices: switching "Fake B" on as the
            // input does not move the output away from "Fake A".
            EXPECT_EQ (rig.engine.getDeviceManager().getAudioDeviceSetup().inputDeviceName, "Fake B");
            EXPECT_EQ (rig.engine.getDeviceManager().getAudioDeviceSetup().outputDeviceName, "Fake A");
        }
        // The start-up's own line first, then the input's.
        ASSERT_GE (rig.lines->size(), 1);
        EXPECT_TRUE ((*rig.lines)[0].startsWith ("[Audio] startup | type=Fake | ")) << (*rig.lines)[0];
        EXPECT_EQ (rig.linesStartingWith ("[Audio] audio input activated").size(), juce::String (c.inChannels).isNotEmpty() ? 1 : 0);
        // Joining the matches checks text and count at once. No match gives an empty string, and
        // two matches would contain a "|" and differ from the table.
        EXPECT_EQ (rig.linesStartingWith ("Audio input activation at startup failed: ").joinIntoString ("|"), juce::String (c.failure));
        rig.engine.shutdown();
    }
}

// Once the engine has started, the failure comes back to the caller as text, unlike the request
// made before the start-up, whose failure is logged.
TEST (AudioEngineStateFile, NoInputDevicesMeansNoInput)
{
    StateFolder folder;
    EngineRig rig (folder.file());
    rig.script.inputChannels = 0;
    rig.engine.startAudio();
    EXPECT_EQ (rig.engine.ensureAudioInputReady(), "No audio input devices are available.");
    rig.engine.shutdown();
}
