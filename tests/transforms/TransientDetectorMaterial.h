#pragma once

// Real material with known onsets for the transient detector: a MIDI file written here
// (its note-on times are the onsets), rendered by FluidSynth with the FluidR3 General
// MIDI bank, optionally with noise added; and the count of onsets a detector found,
// missed and added within a tolerance. Shared by the detector's test and benchmark.

#include "model/SampleMapSampleData.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace transient_material
{
inline constexpr int sampleRate = 44100;
inline constexpr int ticksPerQuarter = 960;
inline constexpr int microsecondsPerQuarter = 500000; // 120 BPM: 1920 ticks a second

inline const char* bankPath() { return "/usr/share/sounds/sf2/FluidR3_GM.sf2"; }

struct Hit
{
    int tick;    // note-on
    int channel; // 1..16 (10: drums)
    int key;
    int velocity;
    int lengthTicks;
};

struct Phrase
{
    juce::String name;
    int program = 0; // on the melodic channel
    std::vector<Hit> hits;
};

inline int64_t tickToFrame (int tick)
{
    return (int64_t) std::llround ((double) tick * sampleRate * (microsecondsPerQuarter / 1.0e6) / ticksPerQuarter);
}

// A drum loop of kick, snare, toms and crash, one hit every `spacingTicks`, repeated
// `bars` times over eight hits a bar.
inline Phrase drumLoop (int bars = 4, int spacingTicks = 960)
{
    static constexpr int pattern[][2] = { { 36, 120 }, { 38, 110 }, { 36, 100 }, { 38, 118 }, { 45, 105 }, { 38, 96 }, { 41, 112 }, { 49, 100 } };
    Phrase phrase { "drum loop", 0, {} };
    int tick = spacingTicks / 2;
    for (int bar = 0; bar < bars; ++bar)
        for (const auto& [key, velocity] : pattern)
        {
            phrase.hits.push_back ({ tick, 10, key, velocity, 120 });
            tick += spacingTicks;
        }
    return phrase;
}

// Separate notes on a piano and on a plucked guitar: each sounds shorter than the gap
// to the next.
inline Phrase separateNotes (int program = 0, int notes = 16, int spacingTicks = 1344)
{
    static constexpr int keys[] = { 48, 55, 60, 64, 67, 72, 65, 62, 59, 57, 53, 50, 71, 76, 69, 45 };
    Phrase phrase { program == 0 ? "piano notes" : "guitar notes", program, {} };
    int tick = spacingTicks / 3;
    for (int i = 0; i < notes; ++i)
    {
        phrase.hits.push_back ({ tick, 1, keys[i % 16], 70 + (i * 37) % 57, spacingTicks / 3 });
        tick += spacingTicks;
    }
    return phrase;
}

inline juce::MemoryBlock writeMidiFile (const Phrase& phrase)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (microsecondsPerQuarter), 0);
    track.addEvent (juce::MidiMessage::programChange (1, phrase.program), 0);
    int lastTick = 0;
    for (const auto& hit : phrase.hits)
    {
        track.addEvent (juce::MidiMessage::noteOn (hit.channel, hit.key, (juce::uint8) hit.velocity), hit.tick);
        track.addEvent (juce::MidiMessage::noteOff (hit.channel, hit.key), hit.tick + hit.lengthTicks);
        lastTick = std::max (lastTick, hit.tick + hit.lengthTicks);
    }
    track.addEvent (juce::MidiMessage::endOfTrack(), lastTick + ticksPerQuarter * 2);
    track.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarter);
    file.addTrack (track);
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    file.writeTo (out, 1);
    out.flush();
    return block;
}

// The phrase as FluidSynth plays it from the MIDI file (reverb and chorus off), scaled
// to a peak of -1 dBFS, with white noise of `noiseDbfs` RMS added when above -200.
// Null when the bank or the file can't be played.
inline SampleMapSampleDataPtr render (const Phrase& phrase, const juce::File& midiFile, double noiseDbfs = -300.0)
{
    const auto midi = writeMidiFile (phrase);
    if (! juce::File (bankPath()).existsAsFile() || ! midiFile.replaceWithData (midi.getData(), midi.getSize()))
        return nullptr;

    for (const int level : { FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG })
        fluid_set_log_function (level, nullptr, nullptr);
    auto* settings = new_fluid_settings();
    fluid_settings_setnum (settings, "synth.sample-rate", sampleRate);
    fluid_settings_setint (settings, "synth.reverb.active", 0);
    fluid_settings_setint (settings, "synth.chorus.active", 0);
    fluid_settings_setnum (settings, "synth.gain", 0.5);
    fluid_settings_setstr (settings, "player.timing-source", "sample");
    fluid_settings_setint (settings, "synth.lock-memory", 0);
    auto* synth = new_fluid_synth (settings);
    SampleMapSampleDataPtr data;
    if (fluid_synth_sfload (synth, bankPath(), 1) != FLUID_FAILED)
    {
        auto* player = new_fluid_player (synth);
        if (fluid_player_add (player, midiFile.getFullPathName().toRawUTF8()) == FLUID_OK && fluid_player_play (player) == FLUID_OK)
        {
            data = std::make_shared<SampleMapSampleData>();
            data->channels.assign (2, {});
            constexpr int block = 256;
            float left[block], right[block];
            int64_t tail = sampleRate; // one second after the player stops
            while (tail > 0 && data->channels[0].size() < (size_t) sampleRate * 600)
            {
                if (fluid_player_get_status (player) != FLUID_PLAYER_PLAYING)
                    tail -= block;
                fluid_synth_write_float (synth, block, left, 0, 1, right, 0, 1);
                data->channels[0].insert (data->channels[0].end(), left, left + block);
                data->channels[1].insert (data->channels[1].end(), right, right + block);
            }
            fluid_player_stop (player);
            fluid_player_join (player);
        }
        delete_fluid_player (player);
    }
    delete_fluid_synth (synth);
    delete_fluid_settings (settings);
    if (data == nullptr)
        return nullptr;

    float peak = 0.0f;
    for (const auto& channel : data->channels)
        for (const auto s : channel)
            peak = std::max (peak, std::abs (s));
    if (peak <= 0.0f)
        return nullptr;
    const float scale = juce::Decibels::decibelsToGain (-1.0f) / peak;
    std::mt19937 random (7u);
    std::normal_distribution<float> noise (0.0f, noiseDbfs > -200.0 ? (float) std::pow (10.0, noiseDbfs / 20.0) : 0.0f);
    for (auto& channel : data->channels)
        for (auto& s : channel)
            s = s * scale + (noiseDbfs > -200.0 ? noise (random) : 0.0f);
    return data;
}

inline std::vector<int64_t> onsetFrames (const Phrase& phrase)
{
    std::vector<int64_t> frames;
    for (const auto& hit : phrase.hits)
        frames.push_back (tickToFrame (hit.tick));
    std::sort (frames.begin(), frames.end());
    frames.erase (std::unique (frames.begin(), frames.end()), frames.end());
    return frames;
}

struct Score
{
    int expected = 0, found = 0, missed = 0, extra = 0;
    double meanErrorMs = 0.0, worstErrorMs = 0.0;
};

// Each expected onset pairs with the nearest unpaired marker within `toleranceMs`;
// markers left over are extra.
inline Score score (const std::vector<int64_t>& expected, const juce::Array<int64_t>& markers, double toleranceMs = 10.0)
{
    Score s;
    s.expected = (int) expected.size();
    const auto tolerance = (int64_t) std::llround (toleranceMs * sampleRate / 1000.0);
    std::vector<bool> used ((size_t) markers.size(), false);
    double errorSum = 0.0;
    for (const auto onset : expected)
    {
        int best = -1;
        for (int i = 0; i < markers.size(); ++i)
            if (! used[(size_t) i] && std::abs (markers[i] - onset) <= tolerance
                && (best < 0 || std::abs (markers[i] - onset) < std::abs (markers[best] - onset)))
                best = i;
        if (best < 0)
        {
            ++s.missed;
            continue;
        }
        used[(size_t) best] = true;
        ++s.found;
        const double errorMs = (double) std::abs (markers[best] - onset) * 1000.0 / sampleRate;
        errorSum += errorMs;
        s.worstErrorMs = std::max (s.worstErrorMs, errorMs);
    }
    s.extra = markers.size() - s.found;
    s.meanErrorMs = s.found > 0 ? errorSum / s.found : 0.0;
    return s;
}
} // namespace transient_material
