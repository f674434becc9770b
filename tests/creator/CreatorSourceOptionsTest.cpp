// The online source's choices: audio-input options from the enabled channels, the
// picker's labels, the MIDI outputs the settings allow, the reselection of remembered
// choices, and all of it read from a real device manager over a scripted device type.

#include "app/SettingsFakeAudioDevices.h"
#include "audio/CreatorInputRouting.h"
#include "creator/CreatorSourceOptions.h"

#include <gtest/gtest.h>

namespace
{
namespace options = corvane::creator_source_options;
using Option = options::AudioInputOption;

// Writes one line per option, so a failed comparison of two lists shows the ids, labels and
// channels that were actually built.
std::string describe (const std::vector<Option>& list)
{
    std::string text;
    for (const auto& option : list)
        text += (option.id + " | " + option.label + " | " + juce::String (option.firstChannel) + " | "
                 + juce::String (option.channelCount) + "\n")
                    .toStdString();
    return text;
}

TEST (CreatorSourceOptions, AudioInputOptionsFollowTheEnabledChannels)
{
    struct Case
    {
        const char* what;
        juce::Array<int> enabled;
        juce::StringArray names;
        std::vector<Option> expected;
    };
    const juce::StringArray named { "Left", "Right", "Guitar", "Bass" };
    const Case cases[] = {
        { "four named inputs, all enabled: a pair after each even channel", { 0, 1, 2, 3 }, named, { { "mono:0", "Mono: Left", 0, 1 }, { "stereo:0,1", "Stereo: Left + Right", 0, 2 }, { "mono:1", "Mono: Right", 1, 1 }, { "mono:2", "Mono: Guitar", 2, 1 }, { "stereo:2,3", "Stereo: Guitar + Bass", 2, 2 }, { "mono:3", "Mono: Bass", 3, 1 } } },
        { "inputs 1, 2 and 3: no pair starts on an odd channel", { 1, 2, 3 }, named, { { "mono:1", "Mono: Right", 1, 1 }, { "mono:2", "Mono: Guitar", 2, 1 }, { "stereo:2,3", "Stereo: Guitar + Bass", 2, 2 }, { "mono:3", "Mono: Bass", 3, 1 } } },
        { "inputs 0 and 2: neighbours only make a pair", { 0, 2 }, named, { { "mono:0", "Mono: Left", 0, 1 }, { "mono:2", "Mono: Guitar", 2, 1 } } },
        { "unnamed channels count from 1, ids from 0", { 0, 1 }, { "", "" }, { { "mono:0", "Mono: Input 1", 0, 1 }, { "stereo:0,1", "Stereo: Input 1 + Input 2", 0, 2 }, { "mono:1", "Mono: Input 2", 1, 1 } } },
        { "a name list shorter than the channels", { 4, 5 }, named, { { "mono:4", "Mono: Input 5", 4, 1 }, { "stereo:4,5", "Stereo: Input 5 + Input 6", 4, 2 }, { "mono:5", "Mono: Input 6", 5, 1 } } },
        { "nothing enabled", {}, named, {} },
    };

    for (const auto& c : cases)
    {
        const auto built = options::buildAudioInputOptions (c.enabled, c.names);
        EXPECT_EQ (built, c.expected) << c.what << "\n"
                                      << describe (built);
    }
}

// The kind is dropped only as a whole word, followed by a colon or a space, in any letter case and
// after leading spaces. "Mono Synth" therefore loses its first word, while "Monotone" stays whole.
TEST (CreatorSourceOptions, ThePickerShowsLabelsWithoutTheirKind)
{
    struct Case
    {
        const char* label;
        const char* shown;
    };
    const Case cases[] = {
        { "Mono: Left", "Left" },
        { "Stereo: Left + Right", "Left + Right" },
        { "  mono:   Input 3", "Input 3" },
        { "STEREO Input 1 + Input 2", "Input 1 + Input 2" },
        { "Mono Synth", "Synth" },
        { "Monotone", "Monotone" },
        { "Stereophonic", "Stereophonic" },
        { "Guitar", "Guitar" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (options::pickerLabel (c.label), juce::String (c.shown)) << c.label;
}

// As soon as one output is enabled, the enabled list alone decides. With "usb-9" enabled but
// absent the result is empty, and the default "alsa-2" does not step in. The default counts only
// when the enabled list is empty.
TEST (CreatorSourceOptions, MidiOutputsAreThoseTheSettingsAllow)
{
    // The first and third identifiers differ only in letter case, so a comparison that ignored
    // case would offer both and fail the rows below.
    const juce::Array<juce::MidiDeviceInfo> machine { juce::MidiDeviceInfo { "Synth A", "alsa-1" }, juce::MidiDeviceInfo { "Synth B", "alsa-2" },
                                                      juce::MidiDeviceInfo { "Drum", "ALSA-1" } };
    using Choice = options::MidiOutputChoice;
    struct Case
    {
        const char* what;
        juce::StringArray enabled;
        juce::String defaultOutput;
        juce::Array<Choice> expected;
    };
    const Case cases[] = {
        { "enabled ones in system order, compared exactly", { "alsa-2", "alsa-1" }, {}, { Choice { "Synth A", "alsa-1" }, Choice { "Synth B", "alsa-2" } } },
        { "an enabled output that is gone is not offered", { "usb-9" }, "alsa-2", {} },
        { "none enabled: the default output alone", {}, "alsa-2", { Choice { "Synth B", "alsa-2" } } },
        { "none enabled and no default: nothing", {}, {}, {} },
        { "enabled outputs win over the default", { "ALSA-1" }, "alsa-2", { Choice { "Drum", "ALSA-1" } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (options::allowedMidiOutputs (machine, c.enabled, c.defaultOutput), c.expected) << c.what;
}

// The MIDI output falls back to the first one offered; a remembered audio input
// that is not offered stays the user's choice, shown as unavailable and not usable.
TEST (CreatorSourceOptions, RememberedChoicesAreKeptWhileOfferedAndAnInputAlsoWhenNot)
{
    options::Choices offered;
    offered.midiOutputs.add ({ "Synth A", "alsa-1" });
    offered.midiOutputs.add ({ "Synth B", "alsa-2" });
    // Channels 0 and 1 give "mono:0", "stereo:0,1" and "mono:1" in that order, so the expected
    // indices below are 0, 1 and 2. With channel 0 alone, only "mono:0" is left.
    offered.audioInputs = options::buildAudioInputOptions ({ 0, 1 }, {});
    options::Choices monoOnly = offered;
    monoOnly.audioInputs = options::buildAudioInputOptions ({ 0 }, {});

    struct Case
    {
        const char* what;
        options::Choices choices;
        juce::String output;
        int channel;
        juce::String input;
        options::Selection expected;
    };
    // An expected selection lists the output, the MIDI channel, the usable input with its index,
    // and last the remembered input that is not offered. A missing input leaves the usable id
    // empty and the index at -1. The first input is taken only when nothing was remembered:
    // "mono:7" is kept as unavailable, not replaced by "mono:0". Channels are held within 1 to 16.
    const Case cases[] = {
        { "both still offered", offered, "alsa-2", 10, "stereo:0,1", { "alsa-2", 10, "stereo:0,1", 1, {} } },
        { "both gone: the first output, the input kept", offered, "usb-9", 1, "mono:7", { "alsa-1", 1, {}, -1, "mono:7" } },
        { "nothing remembered", offered, {}, 1, {}, { "alsa-1", 1, "mono:0", 0, {} } },
        { "channel 0 reads as 1", offered, "alsa-1", 0, "mono:1", { "alsa-1", 1, "mono:1", 2, {} } },
        { "channel 99 reads as 16", offered, "alsa-1", 99, "mono:1", { "alsa-1", 16, "mono:1", 2, {} } },
        { "a pair's second port gone", monoOnly, "alsa-1", 1, "stereo:0,1", { "alsa-1", 1, {}, -1, "stereo:0,1" } },
        { "nothing offered: the input kept", {}, "alsa-1", 3, "mono:0", { {}, 3, {}, -1, "mono:0" } },
        { "nothing offered, nothing remembered", {}, {}, 3, {}, { {}, 3, {}, -1, {} } },
    };
    for (const auto& c : cases)
    {
        // The selection is checked together with chosenAudioInput, because a selection with no
        // usable input must still lead back to the remembered id. For "mono:7" the usable id is
        // empty, yet the chosen input remains "mono:7".
        const auto selection = options::reselect (c.choices, c.output, c.channel, c.input);
        EXPECT_EQ (selection, c.expected) << c.what;
        // What the user has chosen stays what was remembered, when anything was.
        EXPECT_EQ (options::chosenAudioInput (c.input, selection), c.input.isNotEmpty() ? c.input : c.expected.audioInputId) << c.what;
    }
}

// The label is built from the channels in the id, since no option exists any more to take it from.
// A blank name or a channel past the end of the list falls back to its number plus one. An id that
// does not parse, such as "stereo:1" with its second channel absent, is shown as it stands.
TEST (CreatorSourceOptions, AnUnavailableInputIsNamedByItsChannels)
{
    const juce::StringArray names { "system:capture_1", "", "Right" };
    struct Case
    {
        const char* id;
        const char* shown;
    };
    const Case cases[] = {
        { "stereo:0,1", "Unavailable: system:capture_1 + Input 2" },
        { "mono:2", "Unavailable: Right" },
        { "stereo:4,5", "Unavailable: Input 5 + Input 6" },
        { "mono:", "Unavailable: mono:" },
        { "stereo:1", "Unavailable: stereo:1" },
        { "garbage", "Unavailable: garbage" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (options::unavailableInputLabel (c.id, names), c.shown) << c.id;
}

//==============================================================================
// A real device manager over one scripted device with the given input names, opened
// with all inputs or only those of `mask`.
struct ScriptedManager
{
    // The mask is read only during construction; null leaves the manager's default, which opens
    // all the inputs asked for. A failure at either step is left in error, so a test must look
    // there before trusting what read returns.
    ScriptedManager (const juce::StringArray& inputNames, const juce::BigInteger* mask)
    {
        settings_test::FakeDeviceSpec spec;
        spec.inputChannelNames = inputNames;
        // The scripted type has to be added before initialise. JUCE creates the system's own
        // device types only when its list is empty, so this keeps the machine's real hardware out
        // of the test.
        manager.addAudioDeviceType (std::make_unique<settings_test::ScriptedAudioDeviceType> (
            "Scripted", juce::StringArray { "Interface" }, juce::StringArray { "Interface" }, false, spec));
        error = manager.initialise (inputNames.size(), 2, nullptr, false);
        if (mask != nullptr && error.isEmpty())
        {
            auto setup = manager.getAudioDeviceSetup();
            // While this flag is true, JUCE fills in its default channels and ignores the mask set
            // on the next line.
            setup.useDefaultInputChannels = false;
            setup.inputChannels = *mask;
            error = manager.setAudioDeviceSetup (setup, true);
        }
    }

    // The enabled channels are worked out from the open device and the current setup on each call,
    // then handed to readDevices, so the result follows the manager's state at that moment.
    options::Choices read (const juce::StringArray& enabledMidi = {})
    {
        return options::readDevices (manager, creator_input::enabledInputChannels (manager.getCurrentAudioDevice(), manager.getAudioDeviceSetup()),
                                     enabledMidi);
    }

    juce::AudioDeviceManager manager;
    juce::String error;
};

TEST (CreatorSourceOptions, ARealDeviceManagerOffersItsEnabledInputs)
{
    // setRange takes a start and a count, so this sets bits 1, 2 and 3. The cases keep pointers to
    // both masks, which must therefore outlive the table.
    juce::BigInteger oneToThree;
    oneToThree.setRange (1, 3, true);
    juce::BigInteger firstAndFourth;
    firstAndFourth.setBit (0);
    firstAndFourth.setBit (3);

    struct Case
    {
        const char* what;
        juce::StringArray names;
        const juce::BigInteger* mask;
        juce::StringArray ids;
        juce::StringArray shown;
    };
    // These rows repeat the pairing rules through a real manager. Inputs 0 and 3 are not
    // neighbours and give two mono options, while a null mask enables everything and gives a pair
    // after each even input.
    const Case cases[] = {
        { "all four inputs by default", { "In A", "In B", "In C", "In D" }, nullptr, { "mono:0", "stereo:0,1", "mono:1", "mono:2", "stereo:2,3", "mono:3" }, { "In A", "In A + In B", "In B", "In C", "In C + In D", "In D" } },
        { "inputs 1 to 3 enabled", { "In A", "In B", "In C", "In D" }, &oneToThree, { "mono:1", "mono:2", "stereo:2,3", "mono:3" }, { "In B", "In C", "In C + In D", "In D" } },
        { "inputs 0 and 3 enabled", { "In A", "In B", "In C", "In D" }, &firstAndFourth, { "mono:0", "mono:3" }, { "In A", "In D" } },
        { "unnamed inputs", { "", "" }, nullptr, { "mono:0", "stereo:0,1", "mono:1" }, { "Input 1", "Input 1 + Input 2", "Input 2" } },
    };

    for (const auto& c : cases)
    {
        // Each case gets its own manager, so a channel mask from one row cannot carry over into
        // the next.
        ScriptedManager device (c.names, c.mask);
        ASSERT_TRUE (device.error.isEmpty()) << c.what << ": " << device.error;
        ASSERT_NE (device.manager.getCurrentAudioDevice(), nullptr) << c.what;

        juce::StringArray ids, shown;
        for (const auto& option : device.read().audioInputs)
        {
            ids.add (option.id);
            shown.add (options::pickerLabel (option.label));
        }
        EXPECT_EQ (ids, c.ids) << c.what;
        EXPECT_EQ (shown, c.shown) << c.what;
    }
}

// Two different reasons for an empty list are covered. The closed manager is given channels 0 and
// 1 but has no device, and the second has an open device with outputs but no inputs.
TEST (CreatorSourceOptions, WithoutADeviceOrInputsNothingIsOffered)
{
    juce::AudioDeviceManager closed;
    EXPECT_TRUE (options::readDevices (closed, { 0, 1 }, {}).audioInputs.empty());

    ScriptedManager outputsOnly ({}, nullptr);
    ASSERT_NE (outputsOnly.manager.getCurrentAudioDevice(), nullptr) << outputsOnly.error;
    EXPECT_TRUE (outputsOnly.read().audioInputs.empty());
}

TEST (CreatorSourceOptions, TheMachinesMidiOutputsCanBeStoodInFor)
{
    // The lookup is set outside any manager and so is shared by later calls, which is why the test
    // has to put it back.
    options::setAvailableMidiOutputsLookup ([]
                                            { return juce::Array<juce::MidiDeviceInfo> { juce::MidiDeviceInfo { "Synth", "port-a" }, juce::MidiDeviceInfo { "Drums", "port-b" } }; });
    // This manager is never initialised: MIDI outputs are offered even when no audio device is
    // open.
    juce::AudioDeviceManager manager;
    const auto choices = options::readDevices (manager, {}, { "port-b" });
    // Cleared before the assertions, because a failing ASSERT_EQ returns from the test at once and
    // would leave the scripted outputs in place for the tests after it.
    options::setAvailableMidiOutputsLookup ({});

    ASSERT_EQ (choices.midiOutputs.size(), 1);
    EXPECT_EQ (choices.midiOutputs[0].name, "Drums");
    EXPECT_EQ (choices.midiOutputs[0].identifier, "port-b");
}
} // namespace
