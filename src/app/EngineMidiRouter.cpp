/*
 * Passes notes and raw MIDI on to the Creator page and the engine's MIDI output. It keeps no state
 * of its own: the caller describes the situation with each raw message.
 */
#include "app/EngineMidiRouter.h"

#include "audio/AudioEngineInterface.h"
#include "creator/CreatorPageInterface.h"

EngineMidiRouter::EngineMidiRouter (CreatorPageInterface& creator, AudioEngineInterface& audioEngine)
    : creatorPage (creator), engine (audioEngine)
{
}

void EngineMidiRouter::noteOn (int note, int velocity)
{
    creatorPage.handleHostedInstrumentMidiNoteOn (note, velocity);
}

void EngineMidiRouter::noteOff (int note)
{
    creatorPage.handleHostedInstrumentMidiNoteOff (note);
}

void EngineMidiRouter::rawMessage (const juce::MidiMessage& message, const juce::String& sourceIdentifier,
                                   const Situation& situation)
{
    if (! situation.creatorShownWithOnlineSource)
    {
        engine.closeMidiOutput();
        return;
    }

    // JUCE counts a note-on with velocity 0 as a note-off, so such a message takes the second
    // branch and releases the note.
    if (message.isNoteOn())
        creatorPage.handleHostedInstrumentMidiNoteOn (message.getNoteNumber(), message.getVelocity());
    else if (message.isNoteOff())
        creatorPage.handleHostedInstrumentMidiNoteOff (message.getNoteNumber());

    // Outside the note tests, so controllers and other messages are echoed too.
    const auto& output = situation.echoOutputId;
    if (output.isNotEmpty() && output != sourceIdentifier)
        engine.sendMidiOutputMessage (output, message);
}
