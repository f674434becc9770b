// The main component's side of the Creator's source: the choices rebuilt from the
// devices and saved, the page's source and audition callbacks, the live outline of an
// online capture, and the audio input's permission and readiness.

#include "app/CorvaneAppSettingsStore.h"
#include "app/MainComponent.h"
#include "app/MainComponentFakes.h"
#include "app/SettingsTestFolder.h"
#include "ui/CenteredMessagePrompt.h"
#include "ui/CorvaneDialogStyle.h"
#include "ui/DialogTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace main_component_test;
using corvane::test::SettingsTestFolder;
namespace permission = corvane::microphone_permission;

// A platform that answers with the given status and, when asked, keeps the answer
// until the test gives it (as the system's dialog would), from a thread of its own.
class ScriptedPermission final : public permission::Platform
{
public:
    explicit ScriptedPermission (int statusToReport) : status (statusToReport) {}

    int authorizationStatus() override { return status; }
    void request (std::function<void (bool)> answerToGive) override
    {
        ++requests;
        answer = std::move (answerToGive);
    }

    // The user answers: the status settles and the answer arrives on another thread.
    void answerWith (bool granted)
    {
        status = granted ? permission::authorized : permission::denied;
        auto pending = std::move (answer);
        std::thread ([pending, granted]
                     { pending (granted); })
            .join();
    }

    std::atomic<int> status;
    int requests = 0;
    std::function<void (bool)> answer;
};

class MainComponentCreatorSource : public testing::Test
{
protected:
    void TearDown() override
    {
        main.reset();
        corvane::ui::dialog_style::closeTrackedDialogs();
        EXPECT_TRUE (dialog_test::drainPostedMessages());
    }

    // Stores the source section, gives the engine a device with two named inputs and
    // builds the component.
    void build (bool online, const juce::String& midiOutput, const juce::String& audioInput, bool withDevice = true)
    {
        juce::XmlElement source ("CREATOR_SOURCE_STATE");
        source.setAttribute ("online", online ? 1 : 0);
        source.setAttribute ("onlineMidiOutputId", midiOutput);
        source.setAttribute ("onlineAudioInputId", audioInput);
        ASSERT_TRUE (corvane::app_settings_store::saveSection (source));
        auto made = parts.make();
        made.creatorRun.pluginBeingChecked = [this] (bool withInstrument)
        { return withInstrument ? pluginBeingChecked : juce::String(); };
        if (withDevice)
            parts.engine->openScriptedDevice ({ "Left In", "Right In" });
        main = std::make_unique<MainComponent> (std::move (made));
    }

    static std::unique_ptr<juce::XmlElement> savedSource() { return corvane::app_settings_store::loadSection ("CREATOR_SOURCE_STATE"); }

    static juce::String openPrompt (juce::String* title = nullptr)
    {
        auto* prompt = dialog_test::contentOf<corvane::ui::CenteredMessagePromptContent> (dialog_test::onlyOpenDialog());
        if (prompt == nullptr)
            return {};
        if (title != nullptr)
            *title = prompt->getTitleLabel().getText();
        return prompt->getMessageLabel().getText();
    }

    SettingsTestFolder settings;
    FakeParts parts;
    std::unique_ptr<MainComponent> main;
    // The plug-in whose load check is in progress.
    juce::String pluginBeingChecked;
};

//==============================================================================
TEST_F (MainComponentCreatorSource, ChoicesComeFromTheDevicesAndTheRebuildIsSaved)
{
    // The remembered output and input are gone: the first offered output replaces its
    // one, while the input stays chosen (shown as unavailable) until the user picks
    // another.
    const ScopedMidiOutputs outputs ({ { "Synth", "synth-out" }, { "Drums", "drum-out" }, { "Bass", "bass-out" } },
                                     { "bass-out", "drum-out" });
    build (true, "gone-out", "mono:7");

    const auto& shown = parts.creator->shownSourceChoices;
    ASSERT_EQ (shown.midiOutputs.size(), 2);
    EXPECT_EQ (shown.midiOutputs[0].identifier, "drum-out");
    EXPECT_EQ (shown.midiOutputs[1].identifier, "bass-out");
    std::vector<std::string> inputs;
    for (const auto& option : shown.audioInputs)
        inputs.push_back ((option.id + " " + corvane::creator_source_options::pickerLabel (option.label)).toStdString());
    EXPECT_EQ (inputs, (std::vector<std::string> { "mono:0 Left In", "stereo:0,1 Left In + Right In", "mono:1 Right In" }));
    EXPECT_EQ (parts.creator->shownSourceSelection, (corvane::creator_source_options::Selection { "drum-out", 1, {}, -1, "mono:7" }));

    const auto saved = savedSource();
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("onlineMidiOutputId"), "drum-out");
    EXPECT_EQ (saved->getStringAttribute ("onlineAudioInputId"), "mono:7");
    EXPECT_EQ (saved->getStringAttribute ("online"), "1");
    EXPECT_EQ (saved->getStringAttribute ("onlineMidiChannel"), "1");
    EXPECT_EQ (saved->getStringAttribute ("offlineRenderChannelCount"), "2");
}

TEST_F (MainComponentCreatorSource, BeforeTheDeviceOpensTheRememberedInputIsKept)
{
    build (true, {}, "stereo:0,1", false);
    EXPECT_TRUE (parts.creator->shownSourceChoices.audioInputs.empty());
    EXPECT_EQ (parts.creator->shownSourceSelection.audioInputIndex, -1);
    EXPECT_EQ (main->getCreatorSource().onlineAudioInputId, "stereo:0,1");

    // Nothing is offered, so nothing is monitored, even on the Creator page.
    main->setSelectedTab (SampleEditorTabBar::creator);
    EXPECT_FALSE (parts.engine->creatorInput.active);
    EXPECT_FALSE (parts.creator->recordingControlsEnabled);

    // Once the device is there the input comes back.
    parts.engine->openScriptedDevice ({ "A", "B" });
    parts.engine->callbacks.deviceChanged();
    EXPECT_TRUE (parts.engine->creatorInput.active);
    EXPECT_EQ (parts.engine->creatorInput.audioInputId, "stereo:0,1");
    EXPECT_TRUE (parts.creator->recordingControlsEnabled);
}

// A chosen stereo pair survives page switches (which never release or reopen the
// input) and a port that goes for a moment: meanwhile it is shown as unavailable, not
// monitored, and still what the settings and the project store; back, it is used again.
TEST_F (MainComponentCreatorSource, AChosenPairStaysChosenThroughPageSwitchesAndALostPort)
{
    build (true, {}, "mono:0");
    main->setSelectedTab (SampleEditorTabBar::creator);
    main->handleCreatorAudioInputChanged ("stereo:0,1");
    auto& manager = parts.engine->deviceManager;
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);

    const auto expectChosenPair = [&] (const char* after)
    {
        EXPECT_EQ (main->getCreatorSource().onlineAudioInputId, "stereo:0,1") << after;
        EXPECT_EQ (main->captureProjectData().creator.onlineAudioInputId, "stereo:0,1") << after;
        const auto saved = savedSource();
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getStringAttribute ("onlineAudioInputId"), "stereo:0,1") << after;
    };

    const int releasesBefore = parts.engine->inputReleases;
    for (const auto tab : { SampleEditorTabBar::sampleMap, SampleEditorTabBar::creator, SampleEditorTabBar::sampleMap,
                            SampleEditorTabBar::creator })
    {
        main->setSelectedTab (tab);
        expectChosenPair ("a page switch");
    }
    EXPECT_EQ (parts.engine->inputReleases, releasesBefore);
    EXPECT_EQ (manager.getCurrentAudioDevice(), device) << "a page switch reopened the device";
    EXPECT_TRUE (parts.engine->creatorInput.active);
    EXPECT_EQ (parts.engine->creatorInput.audioInputId, "stereo:0,1");

    // The second port goes (as a disconnected JACK port leaves only the first active).
    auto setup = manager.getAudioDeviceSetup();
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setBit (0);
    ASSERT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());
    parts.engine->callbacks.deviceChanged();
    expectChosenPair ("the second port gone");
    EXPECT_EQ (parts.creator->shownSourceSelection.unavailableAudioInputId, "stereo:0,1");
    EXPECT_EQ (parts.creator->shownSourceSelection.audioInputIndex, -1);
    EXPECT_FALSE (parts.engine->creatorInput.active);
    EXPECT_TRUE (main->getCreatorSourceSelection().audioInputId.isEmpty()) << "a run would record from a pair that is not there";

    // The port is back: the pair is used again.
    setup.inputChannels.setBit (1);
    ASSERT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());
    parts.engine->callbacks.deviceChanged();
    expectChosenPair ("the port back");
    EXPECT_EQ (parts.creator->shownSourceSelection.unavailableAudioInputId, "");
    EXPECT_EQ (parts.creator->shownSourceSelection.audioInputIndex, 1);
    EXPECT_TRUE (parts.engine->creatorInput.active);
    EXPECT_EQ (parts.engine->creatorInput.audioInputId, "stereo:0,1");

    // Choosing another input is what replaces it.
    main->handleCreatorAudioInputChanged ("mono:1");
    EXPECT_EQ (main->captureProjectData().creator.onlineAudioInputId, "mono:1");
    EXPECT_EQ (savedSource()->getStringAttribute ("onlineAudioInputId"), "mono:1");
}

TEST_F (MainComponentCreatorSource, EveryChoiceIsStoredClampedAndSaved)
{
    build (false, {}, {});
    struct Case
    {
        const char* what;
        std::function<void (MainComponent&)> choose;
        const char* attribute;
        const char* saved;
    };
    const Case cases[] = {
        { "MIDI channel 0", [] (MainComponent& m)
          { m.handleCreatorMidiChannelChanged (0); },
          "onlineMidiChannel", "1" },
        { "MIDI channel 99", [] (MainComponent& m)
          { m.handleCreatorMidiChannelChanged (99); },
          "onlineMidiChannel", "16" },
        { "MIDI channel 7", [] (MainComponent& m)
          { m.handleCreatorMidiChannelChanged (7); },
          "onlineMidiChannel", "7" },
        { "render channels 5", [] (MainComponent& m)
          { m.handleCreatorRenderChannelCountChanged (5); },
          "offlineRenderChannelCount", "2" },
        { "render channels 0", [] (MainComponent& m)
          { m.handleCreatorRenderChannelCountChanged (0); },
          "offlineRenderChannelCount", "1" },
        { "a MIDI output", [] (MainComponent& m)
          { m.handleCreatorMidiOutputChanged ("synth-out"); },
          "onlineMidiOutputId", "synth-out" },
        { "an audio input", [] (MainComponent& m)
          { m.handleCreatorAudioInputChanged ("stereo:0,1"); },
          "onlineAudioInputId", "stereo:0,1" },
    };
    for (const auto& c : cases)
    {
        c.choose (*main);
        const auto saved = savedSource();
        ASSERT_NE (saved, nullptr) << c.what;
        EXPECT_EQ (saved->getStringAttribute (c.attribute), juce::String (c.saved)) << c.what;
    }
}

TEST_F (MainComponentCreatorSource, TheChosenInputAndGainReachTheEngine)
{
    build (true, {}, "mono:0");
    main->setSelectedTab (SampleEditorTabBar::creator);
    EXPECT_TRUE (parts.engine->creatorInput.active);
    EXPECT_EQ (parts.engine->creatorInput.audioInputId, "mono:0");

    main->handleCreatorAudioInputChanged ("stereo:0,1");
    EXPECT_EQ (parts.engine->creatorInput.audioInputId, "stereo:0,1");
    EXPECT_EQ (main->getCreatorSourceSelection().audioInputIndex, 1);

    // A gain of 10 shows +12 dB and records at 4; a gain of 0 shows -24 dB and records silence.
    main->handleCreatorRecordingGainChanged (10.0f);
    EXPECT_DOUBLE_EQ (parts.creator->recordingLevelDb, 12.0);
    EXPECT_FLOAT_EQ (parts.engine->creatorInput.recordingGainLinear, 4.0f);
    main->handleCreatorRecordingGainChanged (0.0f);
    EXPECT_DOUBLE_EQ (parts.creator->recordingLevelDb, -24.0);
    EXPECT_FLOAT_EQ (parts.engine->creatorInput.recordingGainLinear, 0.0f);

    // Leaving the page silences the input and the meter.
    parts.engine->getCreatorInputPeakMeter().firstPeak.store (0.5f);
    main->setSelectedTab (SampleEditorTabBar::sampleMap);
    EXPECT_FALSE (parts.engine->creatorInput.active);
    EXPECT_EQ (parts.engine->getCreatorInputPeakMeter().firstPeak.load(), 0.0f);
}

TEST_F (MainComponentCreatorSource, SwitchingTheSourceReleasesOrReopensTheInput)
{
    build (true, {}, "mono:0");
    main->setSelectedTab (SampleEditorTabBar::creator);
    const int opensBefore = parts.engine->inputOpens;

    // Offline: the input is released (a failure is one line on standard error) and
    // the choices are rebuilt; the source is saved.
    parts.engine->releaseError = "device busy";
    const int releasesBefore = parts.engine->inputReleases;
    const int rebuildsBefore = parts.creator->sourceOptionRefreshes;
    testing::internal::CaptureStderr();
    main->handleCreatorSourceModeChanged (0);
    const auto errors = testing::internal::GetCapturedStderr();
    EXPECT_NE (errors.find ("Audio input release failed: device busy\n"), std::string::npos) << errors;
    EXPECT_GT (parts.engine->inputReleases, releasesBefore);
    EXPECT_GT (parts.creator->sourceOptionRefreshes, rebuildsBefore);
    EXPECT_FALSE (parts.engine->creatorInput.active);
    EXPECT_TRUE (parts.engine->hostedInstrumentLive);
    EXPECT_EQ (savedSource()->getStringAttribute ("online"), "0");

    // Online: the input is made ready, without any prompt.
    main->handleCreatorSourceModeChanged (1);
    EXPECT_EQ (parts.engine->inputOpens, opensBefore + 1);
    EXPECT_TRUE (parts.engine->creatorInput.active);
    EXPECT_FALSE (parts.engine->hostedInstrumentLive);
    EXPECT_EQ (savedSource()->getStringAttribute ("online"), "1");
    EXPECT_TRUE (corvane::ui::dialog_style::getOpenDialogs().empty());
}

TEST_F (MainComponentCreatorSource, AuditionsPlayOnTheChosenOutputAndChannel)
{
    build (true, {}, "mono:0");
    main->handleCreatorMidiChannelChanged (3);

    // No output chosen: nothing is sent.
    main->handleCreatorTestNoteOn (60, 100);
    EXPECT_TRUE (parts.engine->sentMidi.isEmpty());

    main->handleCreatorMidiOutputChanged ("synth-out");
    main->handleCreatorTestNoteOn (200, 0);
    main->handleCreatorTestNoteOff (-5);
    ASSERT_EQ (parts.engine->sentMidi.size(), 2);
    // Note-on on channel 3 is status 0x92; the note clamps to 127, the velocity to 1.
    const auto* on = parts.engine->sentMidi.getReference (0).getRawData();
    EXPECT_EQ (on[0], 0x92);
    EXPECT_EQ (on[1], 127);
    EXPECT_EQ (on[2], 1);
    const auto* off = parts.engine->sentMidi.getReference (1).getRawData();
    EXPECT_EQ (off[0], 0x82);
    EXPECT_EQ (off[1], 0);
    EXPECT_EQ (off[2], 0);

    // Offline, nothing goes out of the MIDI output.
    main->handleCreatorSourceModeChanged (0);
    main->handleCreatorTestNoteOn (60, 100);
    EXPECT_EQ (parts.engine->sentMidi.size(), 2);
}

// The keyboard offline plays the hosted instrument: while a chosen instrument or effect
// is being checked it says so in one sentence instead of playing what the engine still
// holds; online it plays the MIDI output, which no check touches.
TEST_F (MainComponentCreatorSource, TheKeyboardWaitsForTheChecksOfTheInstrumentItPlays)
{
    build (false, "synth-out", "mono:0");
    pluginBeingChecked = "Hangs";
    main->handleCreatorTestNoteOn (60, 100);
    juce::String title;
    EXPECT_EQ (openPrompt (&title), "Wait until the check of Hangs ends before playing the instrument.");
    EXPECT_EQ (title, "Instrument Being Checked");
    main->handleCreatorTestNoteOff (60);
    corvane::ui::dialog_style::closeTrackedDialogs();

    pluginBeingChecked = {};
    main->handleCreatorTestNoteOn (60, 100);
    EXPECT_TRUE (corvane::ui::dialog_style::getOpenDialogs().empty());

    const ScopedMidiOutputs outputs ({ { "Synth", "synth-out" } }, { "synth-out" });
    pluginBeingChecked = "Hangs";
    main->handleCreatorSourceModeChanged (1);
    main->handleCreatorMidiOutputChanged ("synth-out");
    main->handleCreatorTestNoteOn (60, 100);
    EXPECT_TRUE (corvane::ui::dialog_style::getOpenDialogs().empty());
    EXPECT_EQ (parts.engine->sentMidi.size(), 1);
}

//==============================================================================
TEST_F (MainComponentCreatorSource, TheLiveOutlineFollowsTheCaptureAndIsClearedAfterIt)
{
    build (true, {}, "stereo:0,1");
    main->setSelectedTab (SampleEditorTabBar::creator);
    parts.creator->captureRunning = true;

    realtime_capture::RenderPlan plan;
    plan.routes = { { 0, 0 }, { 1, 1 } };
    plan.sampleRate = 48000.0;
    plan.totalFrames = 48000;
    auto state = std::make_shared<realtime_capture::State> (plan);
    for (int i = 0; i < plan.totalFrames; ++i)
    {
        state->channels[0][(size_t) i] = (i % 2 == 0 ? 0.5f : -0.25f);
        state->channels[1][(size_t) i] = (float) (i % 100) / 1000.0f;
    }
    parts.engine->captureState = state;

    // Nothing recorded yet: nothing shown.
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_EQ (parts.creator->livePreviewLoads, 0);

    // 1000 frames in buckets of 256: four buckets, the minimum and then the maximum of each.
    state->writeIndex.store (1000);
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return parts.creator->livePreviewLoads > 0; },
                                         2000));
    ASSERT_EQ (parts.creator->livePreviewChannels.size(), 2u);
    ASSERT_EQ (parts.creator->livePreviewChannels[0].size(), 8u);
    EXPECT_EQ (parts.creator->livePreviewChannels[0][0], -0.25f);
    EXPECT_EQ (parts.creator->livePreviewChannels[0][1], 0.5f);
    // Channel 1 over frames 768..999: i % 100 runs through 0..99, so 0 to 0.099.
    EXPECT_EQ (parts.creator->livePreviewChannels[1][6], 0.0f);
    EXPECT_FLOAT_EQ (parts.creator->livePreviewChannels[1][7], 0.099f);
    // 48000 frames a second in buckets of 256, two points a bucket: 375 points a second.
    EXPECT_EQ (parts.creator->livePreviewRate, 375);
    EXPECT_TRUE (main->creatorPreviewShowsLiveAudio());

    // More frames extend the outline; the capture's end clears it.
    state->writeIndex.store (3000);
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return parts.creator->livePreviewChannels[0].size() == 24u; },
                                         2000));
    EXPECT_EQ (main->getCreatorLiveCaptureOverview().getFramesSeen(), 3000);

    parts.engine->captureState.reset();
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return parts.creator->livePreviewClears > 0; },
                                         2000));
    EXPECT_TRUE (parts.creator->livePreviewChannels.empty());
    EXPECT_FALSE (main->creatorPreviewShowsLiveAudio());
}

TEST_F (MainComponentCreatorSource, ChoosingOfflineClearsALivePreviewOnTheNextTick)
{
    build (true, {}, "mono:0");
    main->setSelectedTab (SampleEditorTabBar::creator);
    parts.creator->captureRunning = true;
    realtime_capture::RenderPlan plan;
    plan.routes = { { 0, 0 } };
    plan.sampleRate = 44100.0;
    plan.totalFrames = 4410;
    auto state = std::make_shared<realtime_capture::State> (plan);
    state->writeIndex.store (2000);
    parts.engine->captureState = state;
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return parts.creator->livePreviewLoads > 0; },
                                         2000));

    main->handleCreatorSourceModeChanged (0);
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return parts.creator->livePreviewClears > 0; },
                                         2000));
    EXPECT_FALSE (main->creatorPreviewShowsLiveAudio());
}

//==============================================================================
TEST_F (MainComponentCreatorSource, PermissionStatusesGiveTheirPromptsAndSteps)
{
    const juce::String permissionText =
        "Allow microphone access for Corvane in System Settings > Privacy & Security > Microphone, then reopen the app.";
    struct Case
    {
        const char* what;
        int status;
        bool showMessages;
        bool ready;
        bool inputOpened;
        bool prompt;
    };
    const Case cases[] = {
        { "authorised", permission::authorized, true, true, true, false },
        { "a status this system does not know", 7, true, true, true, false },
        { "denied, asked from Create", permission::denied, true, false, false, true },
        { "denied, met by a tab switch", permission::denied, false, false, false, false },
        { "restricted, asked from Create", permission::restricted, true, false, false, true },
        { "restricted, met by a tab switch", permission::restricted, false, false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        main.reset();
        corvane::ui::dialog_style::closeTrackedDialogs();
        parts = FakeParts {};
        build (true, {}, "mono:0");
        ScriptedPermission platform (c.status);
        main->setMicrophonePermissionPlatform (platform);
        const int opensBefore = parts.engine->inputOpens;
        const int rebuildsBefore = parts.creator->sourceOptionRefreshes;

        EXPECT_EQ (main->ensureCreatorOnlineAudioInputReady (c.showMessages), c.ready);
        ASSERT_TRUE (dialog_test::drainPostedMessages());
        EXPECT_EQ (parts.engine->inputOpens, opensBefore + (c.inputOpened ? 1 : 0));
        // Granted, the choices are rebuilt even though the input was already open.
        if (c.inputOpened)
        {
            EXPECT_GT (parts.creator->sourceOptionRefreshes, rebuildsBefore);
        }
        EXPECT_EQ (platform.requests, 0);

        juce::String title;
        const auto message = openPrompt (&title);
        EXPECT_EQ (message.isNotEmpty(), c.prompt) << message;
        if (c.prompt)
        {
            EXPECT_EQ (title, "Microphone Access");
            EXPECT_EQ (message, permissionText);
        }
        main.reset();
    }
}

TEST_F (MainComponentCreatorSource, AFirstRequestCarriesOnWithTheUsersAnswer)
{
    struct Case
    {
        const char* what;
        bool granted;
        bool showMessages;
    };
    const Case cases[] = {
        { "allowed", true, true },
        { "refused, asked from Create", false, true },
        { "refused, met by a tab switch", false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        main.reset();
        corvane::ui::dialog_style::closeTrackedDialogs();
        parts = FakeParts {};
        build (true, {}, "mono:0");
        ScriptedPermission platform (permission::notDetermined);
        main->setMicrophonePermissionPlatform (platform);
        const int opensBefore = parts.engine->inputOpens;

        // The answer comes later: nothing is ready yet.
        EXPECT_FALSE (main->ensureCreatorOnlineAudioInputReady (c.showMessages));
        EXPECT_EQ (platform.requests, 1);
        ASSERT_TRUE (dialog_test::drainPostedMessages());
        EXPECT_EQ (parts.engine->inputOpens, opensBefore);

        const int rebuildsBefore = parts.creator->sourceOptionRefreshes;
        platform.answerWith (c.granted);
        ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                             { return parts.creator->sourceOptionRefreshes > rebuildsBefore; },
                                             2000));
        ASSERT_TRUE (dialog_test::drainPostedMessages());
        EXPECT_EQ (parts.engine->inputOpens, opensBefore + (c.granted ? 1 : 0));
        juce::String title;
        const auto message = openPrompt (&title);
        EXPECT_EQ (message.isNotEmpty(), ! c.granted && c.showMessages) << message;
        if (message.isNotEmpty())
        {
            EXPECT_EQ (title, "Microphone Access");
        }
    }

    // The component gone before the answer: the answer does nothing.
    main.reset();
    parts = FakeParts {};
    build (true, {}, "mono:0");
    ScriptedPermission platform (permission::notDetermined);
    main->setMicrophonePermissionPlatform (platform);
    EXPECT_FALSE (main->ensureCreatorOnlineAudioInputReady (true));
    main.reset();
    platform.answerWith (true);
    EXPECT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_TRUE (corvane::ui::dialog_style::getOpenDialogs().empty());
}

TEST_F (MainComponentCreatorSource, OfflineAsksNothingAndAFailedReopenIsReported)
{
    build (false, {}, {});
    ScriptedPermission platform (permission::denied);
    main->setMicrophonePermissionPlatform (platform);
    const int opensBefore = parts.engine->inputOpens;
    EXPECT_TRUE (main->ensureCreatorOnlineAudioInputReady (true));
    EXPECT_EQ (parts.engine->inputOpens, opensBefore);
    EXPECT_TRUE (corvane::ui::dialog_style::getOpenDialogs().empty());

    // Online with access, but the device's input will not open.
    main->handleCreatorSourceModeChanged (1);
    platform.status = permission::authorized;
    parts.engine->ensureError = "No audio input devices are available.";
    for (const bool showMessages : { false, true })
    {
        testing::internal::CaptureStderr();
        EXPECT_FALSE (main->ensureCreatorOnlineAudioInputReady (showMessages));
        const auto errors = testing::internal::GetCapturedStderr();
        EXPECT_NE (errors.find ("Audio input recovery failed: No audio input devices are available.\n"), std::string::npos) << errors;
        juce::String title;
        const auto message = openPrompt (&title);
        EXPECT_EQ (message.isNotEmpty(), showMessages) << message;
        if (showMessages)
        {
            EXPECT_EQ (title, "Audio Input");
            EXPECT_EQ (message, "No audio input devices are available.");
        }
    }
}
} // namespace

// A device that opens or changes (as the Settings dialog's Audio Devices page does when
// it opens the inputs) offers its first output and input: they are remembered for the
// next start, while the project keeps what it holds (nothing chosen here) and stays as
// it was saved. A choice of the user's is what changes the project.
TEST_F (MainComponentCreatorSource, ADeviceThatOpensChangesNothingTheProjectHolds)
{
    const ScopedMidiOutputs outputs ({ { "Synth", "synth-out" } }, { "synth-out" });
    build (true, {}, {}, false);
    main->updateSavedProjectSnapshot();
    ASSERT_FALSE (main->isProjectDirty());

    parts.engine->openScriptedDevice ({ "Left In", "Right In" });
    parts.engine->callbacks.deviceChanged();
    EXPECT_EQ (main->getCreatorSourceSelection().audioInputId, "mono:0") << "a run records from the first input";
    EXPECT_EQ (main->getCreatorSourceSelection().midiOutputId, "synth-out");
    const auto project = main->captureProjectData().creator;
    EXPECT_EQ (project.onlineAudioInputId, "");
    EXPECT_EQ (project.onlineMidiOutputId, "");
    EXPECT_FALSE (main->isProjectDirty()) << "a device that opened marked the project";
    const auto saved = savedSource();
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("onlineAudioInputId"), "mono:0");
    EXPECT_EQ (saved->getStringAttribute ("onlineMidiOutputId"), "synth-out");

    main->handleCreatorAudioInputChanged ("mono:1");
    EXPECT_EQ (main->captureProjectData().creator.onlineAudioInputId, "mono:1");
    EXPECT_TRUE (main->isProjectDirty());
}
