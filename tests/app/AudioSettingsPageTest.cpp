// The Audio Devices page against a device manager whose only device types are scripted
// ones: what the page lists, where it lays its rows out, and what each control does to
// the manager.

#include "app/AudioSettingsComponent.h"
#include "app/SettingsFakeAudioDevices.h"

#include <gtest/gtest.h>

namespace
{
using settings_test::FakeDeviceSpec;
using settings_test::ScriptedAudioDeviceType;

// Joins each item's text and id, as in "Desk A#1", so that one comparison covers the texts, the
// ids and their order.
juce::StringArray itemTexts (const juce::ComboBox& combo)
{
    juce::StringArray texts;
    for (int i = 0; i < combo.getNumItems(); ++i)
        texts.add (combo.getItemText (i) + "#" + juce::String (combo.getItemId (i)));
    return texts;
}

// A manager that knows only the given types, opened on the first type's first devices.
struct Manager
{
    juce::AudioDeviceManager manager;

    // The types are added before initialise() because a JUCE manager that has no types by then
    // creates the platform's real ones. The result is checked with EXPECT, as a gtest ASSERT
    // cannot be used in a constructor.
    explicit Manager (std::vector<std::unique_ptr<juce::AudioIODeviceType>> types, int inputs = 2, int outputs = 2)
    {
        for (auto& type : types)
            manager.addAudioDeviceType (std::move (type));
        const auto error = manager.initialise (inputs, outputs, nullptr, false);
        EXPECT_TRUE (error.isEmpty()) << error;
    }

    ~Manager() { manager.closeAudioDevice(); }
};

// "Desk" lists its inputs separately and "Combined" does not. Desk has three inputs and four
// outputs, more than the two of each that Manager requests by default, so a test can tell all
// channels from the default ones. "Broken C" is offered as an output only and is the device that
// fails to open.
std::vector<std::unique_ptr<juce::AudioIODeviceType>> twoTypes()
{
    FakeDeviceSpec desk;
    desk.sampleRates = { 44100.0, 48000.0, 96000.4 };
    desk.bufferSizes = { 64, 256 };
    desk.inputChannelNames = { "Mic L", "Mic R", "Line 3" };
    desk.outputChannelNames = { "Main L", "Main R", "Phones L", "Phones R" };

    std::vector<std::unique_ptr<juce::AudioIODeviceType>> types;
    types.push_back (std::make_unique<ScriptedAudioDeviceType> ("Desk", juce::StringArray { "Desk A", "Desk B", "Broken C" },
                                                                juce::StringArray { "Desk A", "Desk B" }, true, desk));
    types.push_back (std::make_unique<ScriptedAudioDeviceType> ("Combined", juce::StringArray { "Combo" },
                                                                juce::StringArray { "Combo" }, false));
    return types;
}

// Holds the page at a fixed size and collects its error messages in a list instead of showing
// them. The page works on the manager it is given, so each test declares its Manager first, which
// makes the page go away before it.
struct Page
{
    AudioSettingsComponent page;
    juce::StringArray errors;

    Page (juce::AudioDeviceManager& manager, const juce::String& rememberedInput = {}) : page (manager, rememberedInput)
    {
        page.showAudioDeviceError = [this] (const juce::String& message)
        { errors.add (message); };
        page.setBounds (0, 0, 964, 624);
    }
};

TEST (AudioSettingsPage, ListsTheTypesDevicesRatesAndChannelsOfTheManager)
{
    Manager m (twoTypes());
    Page p (m.manager);
    auto& page = p.page;

    EXPECT_TRUE (page.getDeviceTypeCombo().isVisible());
    // Types and devices get their position plus one as id, because a JUCE combo box keeps 0 for
    // "nothing selected".
    EXPECT_EQ (itemTexts (page.getDeviceTypeCombo()), (juce::StringArray { "Desk#1", "Combined#2" }));
    EXPECT_EQ (page.getDeviceTypeCombo().getSelectedId(), 1);
    EXPECT_EQ (itemTexts (page.getOutputDeviceCombo()), (juce::StringArray { "Desk A#1", "Desk B#2", "Broken C#3" }));
    EXPECT_EQ (page.getOutputDeviceCombo().getText(), "Desk A");
    EXPECT_EQ (itemTexts (page.getInputDeviceCombo()), (juce::StringArray { "Desk A#1", "Desk B#2" }));

    // A rate with a fraction is listed under its nearest whole number.
    EXPECT_EQ (itemTexts (page.getSampleRateCombo()),
               (juce::StringArray { "44100 Hz#44100", "48000 Hz#48000", "96000 Hz#96000" }));
    // Rates and buffer sizes use the value itself as the id, so the selected id can be compared
    // directly with 44100 or 64.
    EXPECT_EQ (itemTexts (page.getBufferSizeCombo()), (juce::StringArray { "64 samples#64", "256 samples#256" }));
    EXPECT_EQ (page.getSampleRateCombo().getSelectedId(), 44100);
    EXPECT_EQ (page.getBufferSizeCombo().getSelectedId(), 64);

    EXPECT_EQ (page.getChannelNames (true), (juce::StringArray { "Mic L", "Mic R", "Line 3" }));
    EXPECT_EQ (page.getChannelNames (false), (juce::StringArray { "Main L", "Main R", "Phones L", "Phones R" }));

    // The rows at the dialog's page size.
    EXPECT_EQ (page.getDeviceTypeCombo().getBounds(), juce::Rectangle<int> (156, 16, 792, 28));
    // Rows follow each other every 38 units, a height of 28 and a gap of 10: 16, 54, 92. The same
    // step separates the rate and size rows at 542 and 580.
    EXPECT_EQ (page.getOutputDeviceCombo().getY(), 54);
    EXPECT_EQ (page.getInputDeviceCombo().getY(), 92);
    // The two lists share the width inside margins of 16: 16 + 457 = 473, a gap of 18 leads to
    // 491, and 491 + 457 = 948, which is 964 - 16.
    EXPECT_EQ (page.getInputChannelList().getBounds(), juce::Rectangle<int> (16, 168, 457, 324));
    EXPECT_EQ (page.getOutputChannelList().getBounds(), juce::Rectangle<int> (491, 168, 457, 324));
    EXPECT_EQ (page.getSampleRateCombo().getY(), 542);
    EXPECT_EQ (page.getBufferSizeCombo().getY(), 580);
}

TEST (AudioSettingsPage, EachComboAppliesItsChoiceToTheManagerAtOnce)
{
    Manager m (twoTypes());
    Page p (m.manager);
    auto& page = p.page;

    // The synchronous notification runs the page's handler before the call returns, so the manager
    // can be checked at once without pumping messages.
    page.getSampleRateCombo().setSelectedId (48000, juce::sendNotificationSync);
    EXPECT_EQ (m.manager.getAudioDeviceSetup().sampleRate, 48000.0);
    // The setup holds what was requested and the device what it runs at, so both are compared.
    EXPECT_EQ (m.manager.getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);

    page.getBufferSizeCombo().setSelectedId (256, juce::sendNotificationSync);
    EXPECT_EQ (m.manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);

    page.getOutputDeviceCombo().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (m.manager.getAudioDeviceSetup().outputDeviceName, "Desk B");
    EXPECT_EQ (page.getOutputDeviceCombo().getText(), "Desk B") << "the page shows the manager's new state";

    // An input device chosen asks for every one of its channels.
    page.getInputDeviceCombo().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (m.manager.getAudioDeviceSetup().inputDeviceName, "Desk B");
    // Three is the whole of Desk's input list, where the default request would give two.
    EXPECT_EQ (m.manager.getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits(), 3);
    EXPECT_TRUE (p.errors.isEmpty()) << p.errors.joinIntoString ("\n");
}

TEST (AudioSettingsPage, ADeviceThatFailsToOpenIsReportedAndThePageShowsWhatIsOpen)
{
    Manager m (twoTypes());
    Page p (m.manager);

    // Id 3 is "Broken C", the third output.
    p.page.getOutputDeviceCombo().setSelectedId (3, juce::sendNotificationSync);

    ASSERT_EQ (p.errors.size(), 1);
    EXPECT_TRUE (p.errors[0].contains ("Broken C")) << p.errors[0];
    // The manager does not fall back to "Desk A", which was open before the choice.
    EXPECT_EQ (m.manager.getCurrentAudioDevice(), nullptr);
    // With nothing open the rate and size lists are empty and disabled, the channel
    // lists have no names.
    EXPECT_EQ (p.page.getSampleRateCombo().getNumItems(), 0);
    EXPECT_FALSE (p.page.getSampleRateCombo().isEnabled());
    EXPECT_FALSE (p.page.getBufferSizeCombo().isEnabled());
    EXPECT_TRUE (p.page.getChannelNames (false).isEmpty());
}

TEST (AudioSettingsPage, ChannelTogglesKeepOneOutputAndMayTurnEveryInputOff)
{
    Manager m (twoTypes());
    Page p (m.manager);
    // Asks the manager for its device on each call, as a toggle may replace it. The text is binary
    // with channel 0 at the right, so "1011" means channels 0, 1 and 3 are on.
    auto activeOutputs = [&]
    { return m.manager.getCurrentAudioDevice()->getActiveOutputChannels().toString (2); };
    auto activeInputs = [&]
    { return m.manager.getCurrentAudioDevice()->getActiveInputChannels().toString (2); };

    ASSERT_EQ (activeOutputs(), "11");
    p.page.toggleChannelEnabled (false, 3);
    EXPECT_EQ (activeOutputs(), "1011");
    // Channel 3 was switched on first, so two outputs can go off and still leave one active.
    p.page.toggleChannelEnabled (false, 0);
    p.page.toggleChannelEnabled (false, 1);
    EXPECT_EQ (activeOutputs(), "1000");
    p.page.toggleChannelEnabled (false, 3);
    EXPECT_EQ (activeOutputs(), "1000") << "the last active output channel stays on";

    ASSERT_EQ (activeInputs(), "11");
    // Inputs have no such minimum: both defaults go off, leaving "0", and the device stays open
    // for its outputs.
    p.page.toggleChannelEnabled (true, 0);
    p.page.toggleChannelEnabled (true, 1);
    EXPECT_EQ (activeInputs(), "0");
    p.page.toggleChannelEnabled (true, 2);
    EXPECT_EQ (activeInputs(), "100");
    p.page.toggleChannelEnabled (true, -1);
    EXPECT_EQ (activeInputs(), "100") << "a negative row does nothing";
}

TEST (AudioSettingsPage, ATypeWithoutSeparateInputsHidesTheInputRowAndOpensTheOutputAsInput)
{
    Manager m (twoTypes());
    Page p (m.manager);

    p.page.getDeviceTypeCombo().setSelectedId (2, juce::sendNotificationSync);
    ASSERT_EQ (m.manager.getCurrentAudioDeviceType(), "Combined");
    EXPECT_FALSE (p.page.getInputDeviceCombo().isVisible());
    // The hidden row also gives up its space, so its bounds are empty.
    EXPECT_TRUE (p.page.getInputDeviceCombo().getBounds().isEmpty());

    p.page.getOutputDeviceCombo().setSelectedId (1, juce::sendNotificationSync);
    const auto setup = m.manager.getAudioDeviceSetup();
    EXPECT_EQ (setup.outputDeviceName, "Combo");
    EXPECT_EQ (setup.inputDeviceName, "Combo");
    EXPECT_EQ (m.manager.getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits(), 2)
        << "all input channels requested, not the default";

    // The type already in use changes nothing in the manager.
    auto* device = m.manager.getCurrentAudioDevice();
    // Moves the combo to the other id without telling the page. A combo box reports only a changed
    // selection, so without this step choosing 2 again would not reach the handler at all.
    p.page.getDeviceTypeCombo().setSelectedId (1, juce::dontSendNotification);
    p.page.getDeviceTypeCombo().setSelectedId (2, juce::sendNotificationSync);
    // The same device pointer shows that the device was not closed and reopened.
    EXPECT_EQ (m.manager.getCurrentAudioDevice(), device);
}

TEST (AudioSettingsPage, ASingleTypeHidesTheDriverRowAndTheOutputRowMovesUp)
{
    std::vector<std::unique_ptr<juce::AudioIODeviceType>> types;
    types.push_back (std::make_unique<ScriptedAudioDeviceType> ("Only", juce::StringArray { "Solo" },
                                                                juce::StringArray { "Solo", "Other In" }, true));
    Manager m (std::move (types));
    Page p (m.manager);

    EXPECT_FALSE (p.page.getDeviceTypeCombo().isVisible());
    EXPECT_TRUE (p.page.getDeviceTypeLabel().getBounds().isEmpty());
    // Without the driver row both device rows move up one step of 38: 54 becomes 16 and 92 becomes
    // 54.
    EXPECT_EQ (p.page.getOutputDeviceCombo().getY(), 16);
    EXPECT_EQ (p.page.getInputDeviceCombo().getY(), 54);
}

TEST (AudioSettingsPage, AReleasedInputShowsTheRememberedInputDevice)
{
    Manager m (twoTypes());
    // Starts from the manager's current setup and clears only the input side, so the output stays
    // as it was.
    auto setup = m.manager.getAudioDeviceSetup();
    setup.inputDeviceName = {};
    setup.inputChannels.clear();
    setup.useDefaultInputChannels = true;
    ASSERT_TRUE (m.manager.setAudioDeviceSetup (setup, true).isEmpty());

    // "Desk B" differs from "Desk A", the input the manager opened at first, so the text shown has
    // to come from the remembered name.
    Page p (m.manager, "Desk B");
    EXPECT_EQ (p.page.getInputDeviceCombo().getText(), "Desk B");

    // A click on an input channel opens the remembered device for it.
    p.page.toggleChannelEnabled (true, 1);
    EXPECT_EQ (m.manager.getAudioDeviceSetup().inputDeviceName, "Desk B");
}
} // namespace
