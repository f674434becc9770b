#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class AudioEngineInterface;
class CreatorPageInterface;

// Where the MIDI the audio engine hands over goes (message thread; the engine calls
// over to it there):
// - the notes the engine forwards (it does so only while the Creator page shows the
//   offline source) play the Creator page's hosted instrument;
// - raw incoming MIDI, while the Creator page is shown with the online source, plays
//   the hosted instrument too and is echoed to the external instrument's output, never
//   back to the port it came from (an interface that loops its output back to its
//   input would echo it for ever); in any other situation the echo output is closed.
// The page and the engine must outlive the router.
class EngineMidiRouter
{
public:
    // What the router needs to know of the shown page and the Creator's source when a
    // raw message arrives.
    struct Situation
    {
        bool creatorShownWithOnlineSource = false;
        juce::String echoOutputId; // the external instrument's MIDI output, empty for none
    };

    EngineMidiRouter (CreatorPageInterface& creatorPage, AudioEngineInterface& engine);

    void noteOn (int note, int velocity);
    void noteOff (int note);
    void rawMessage (const juce::MidiMessage& message, const juce::String& sourceIdentifier, const Situation& situation);

private:
    CreatorPageInterface& creatorPage;
    AudioEngineInterface& engine;
};
