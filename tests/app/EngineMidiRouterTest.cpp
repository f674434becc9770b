/*
 * Checks how the router splits the engine's MIDI between playing and echoing. Notes handed over
 * singly go to the Creator page; raw messages also carry their source port and the current state,
 * which decide whether a note plays, whether the message is sent on to the chosen output, and
 * whether that output is closed. Both fakes write to one log, so a test compares the calls in
 * their order.
 */
#include "app/EngineMidiRouter.h"
#include "app/MainComponentFakes.h"

#include <gtest/gtest.h>

// Where the engine's MIDI goes, without a main component: a fake Creator page and a
// fake engine record what reaches them.

namespace
{
using main_component_test::FakeAudioEngine;
using main_component_test::FakeCreatorPage;

// The members are built in the order they stand here, so the log has to come first and the router,
// which takes both fakes, last.
struct Fixture
{
    std::shared_ptr<main_component_test::CallLog> log = std::make_shared<main_component_test::CallLog>();
    FakeCreatorPage creator { log };
    FakeAudioEngine engine { log };
    EngineMidiRouter router { creator, engine };
};
} // namespace

TEST (EngineMidiRouter, ForwardedNotesPlayTheHostedInstrument)
{
    Fixture f;
    f.router.noteOn (60, 100);
    f.router.noteOff (60);
    EXPECT_EQ (*f.log, (std::vector<std::string> { "creator.noteOn 60 100", "creator.noteOff 60" }));
    EXPECT_EQ (f.engine.midiOutputCloses, 0);
}

TEST (EngineMidiRouter, RawMidiIsPlayedAndEchoedOnlyWithTheOnlineSourceShown)
{
    const auto noteOn = juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90);
    const auto noteOffByVelocity = juce::MidiMessage::noteOn (1, 64, (juce::uint8) 0);
    const auto controller = juce::MidiMessage::controllerEvent (1, 1, 10);

    struct Case
    {
        const char* what;
        bool onlineShown;
        const char* output;
        juce::MidiMessage message;
        const char* source;
        std::vector<std::string> lines;
        // Closing the output is counted apart from the log: the first case expects no lines and
        // one close.
        int closes;
    };
    const Case cases[] = {
        { "another page or source: the echo closes", false, "synth-out", noteOn, "keyboard-in", {}, 1 },
        { "a note on plays and echoes", true, "synth-out", noteOn, "keyboard-in", { "creator.noteOn 64 90", "engine.sendMidiOutput synth-out" }, 0 },
        { "velocity 0 is a note off", true, "synth-out", noteOffByVelocity, "keyboard-in", { "creator.noteOff 64", "engine.sendMidiOutput synth-out" }, 0 },
        { "other messages are echoed only", true, "synth-out", controller, "keyboard-in", { "engine.sendMidiOutput synth-out" }, 0 },
        { "never back to the port it came from", true, "synth-out", controller, "synth-out", {}, 0 },
        { "no output chosen", true, "", noteOn, "keyboard-in", { "creator.noteOn 64 90" }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture f;
        f.router.rawMessage (c.message, c.source, { c.onlineShown, c.output });
        EXPECT_EQ (*f.log, c.lines);
        EXPECT_EQ (f.engine.midiOutputCloses, c.closes);
    }
}
