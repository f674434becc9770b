#pragma once

// Real held notes for the loop tests: a General MIDI bank Debian ships (TimGM6mb, package
// timgm6mb-soundfont) played by FluidSynth offline, the way a user samples an instrument.
// Each note is keyed on at frame 0, held 2 s, keyed off, and rendered on through its
// release and 2 s of silence. Rendering all 40 notes takes well under a second; the set
// is rendered once per process and shared (read-only) by every test that asks for it.

#include <fluidsynth.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace general_midi_notes
{
constexpr double sampleRate = 48000.0;
constexpr int64_t heldFrames = 96000;          // 2 s from note-on to note-off
constexpr int64_t afterNoteOffFrames = 144000; // release, then silence: 3 s in all
// The held part of every note: from 0.3 s, by when the attack of every program of the set
// has reached its sustain level (the slowest, the string ensemble's bow, takes about
// 0.3 s; the piano's and the guitar's strike falls by 10-15 dB in its first 0.3 s and
// then decays evenly), to the note-off.
constexpr int64_t heldPartStartFrame = 14400;
constexpr const char* bankPath = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct Program
{
    const char* family; // how the sound is made: the attack and sustain differ by family
    const char* name;
    int program; // General MIDI program, 0-based
};

// One program of each family a sampled instrument is made of.
inline const std::vector<Program>& programs()
{
    static const std::vector<Program> list {
        { "struck", "piano", 0 },    // Acoustic Grand Piano
        { "blown", "organ", 19 },    // Church Organ
        { "bowed", "strings", 48 },  // String Ensemble 1
        { "sung", "choir", 52 },     // Choir Aahs
        { "blown", "brass", 61 },    // Brass Section
        { "blown", "reed", 65 },     // Alto Sax
        { "blown", "flute", 73 },    // Flute
        { "plucked", "guitar", 24 }, // Acoustic Guitar (nylon)
    };
    return list;
}

// Four octaves, C2 to C6.
inline const std::vector<int>& keys()
{
    static const std::vector<int> list { 36, 48, 60, 72, 84 };
    return list;
}

struct Note
{
    Program program;
    int key = 60;
    std::vector<float> samples; // mono: the mean of FluidSynth's two channels
    int64_t noteOffFrame = heldFrames;

    // The period of the played key in equal temperament at A4 = 440 Hz, in frames: the
    // pitch the bank is tuned to play.
    double periodFrames() const { return sampleRate / (440.0 * std::pow (2.0, (key - 69) / 12.0)); }

    std::string describe() const
    {
        return std::string (program.name) + " (" + program.family + ") key " + std::to_string (key);
    }
};

// Renders one note; empty samples when the bank is missing or the program cannot be
// selected.
inline Note render (const Program& program, int key, int velocity = 100)
{
    Note note;
    note.program = program;
    note.key = key;

    for (const auto level : { FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG })
        fluid_set_log_function (level, nullptr, nullptr);
    auto* settings = new_fluid_settings();
    fluid_settings_setnum (settings, "synth.sample-rate", sampleRate);
    fluid_settings_setint (settings, "synth.reverb.active", 0);
    fluid_settings_setint (settings, "synth.chorus.active", 0);
    fluid_settings_setnum (settings, "synth.gain", 1.0);
    auto* synth = new_fluid_synth (settings);
    const int font = synth != nullptr ? fluid_synth_sfload (synth, bankPath, 0) : FLUID_FAILED;
    if (font != FLUID_FAILED && fluid_synth_program_select (synth, 0, font, 0, program.program) == FLUID_OK)
    {
        const auto total = heldFrames + afterNoteOffFrames;
        std::vector<float> left ((size_t) total), right ((size_t) total);
        fluid_synth_noteon (synth, 0, key, velocity);
        // FluidSynth renders in blocks of 64 frames; a note-off between two writes lands
        // on the block boundary at exactly heldFrames (a multiple of 64).
        fluid_synth_write_float (synth, (int) heldFrames, left.data(), 0, 1, right.data(), 0, 1);
        fluid_synth_noteoff (synth, 0, key);
        fluid_synth_write_float (synth, (int) afterNoteOffFrames, left.data(), (int) heldFrames, 1, right.data(), (int) heldFrames, 1);
        note.samples.resize ((size_t) total);
        for (size_t i = 0; i < note.samples.size(); ++i)
            note.samples[i] = 0.5f * (left[i] + right[i]);
    }
    if (synth != nullptr)
        delete_fluid_synth (synth);
    delete_fluid_settings (settings);
    return note;
}

// The whole set, program by program, key by key: 8 x 5 notes. Empty when the bank is not
// installed (callers skip and say why).
inline const std::vector<Note>& all()
{
    static const std::vector<Note> notes = []
    {
        std::vector<Note> list;
        for (const auto& p : programs())
            for (const auto key : keys())
            {
                auto note = render (p, key);
                if (note.samples.empty())
                    return std::vector<Note> {};
                list.push_back (std::move (note));
            }
        return list;
    }();
    return notes;
}
} // namespace general_midi_notes
