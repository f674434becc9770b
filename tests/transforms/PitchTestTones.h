#pragma once

#include "model/SampleMapRegion.h"

#include <fluidsynth.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

// Test material for the pitch detector: tones made from their physical definition, and
// held notes played by FluidSynth from a General MIDI bank, where the key played is the
// pitch to find.
namespace pitch_test
{
inline constexpr double twoPi = 6.283185307179586;

// A sum of harmonics of `hz` (amplitude 1/k each), scaled so the peak is near `level`;
// optional vibrato of `vibratoCents` at `vibratoHz` and white noise of `noiseLevel` rms.
struct Tone
{
    double hz = 440.0;
    double level = 0.5;
    int harmonics = 1;
    double vibratoCents = 0.0;
    double vibratoHz = 5.5;
    double noiseLevel = 0.0;
    double secondHz = 0.0; // a second, equally loud tone (a detuned pair) when above 0
};

inline std::vector<float> render (const Tone& tone, int frames, double rate, uint32_t seed = 7)
{
    std::vector<float> out ((size_t) std::max (frames, 0));
    std::mt19937 random (seed);
    std::normal_distribution<double> noise (0.0, 1.0);
    double norm = 0.0;
    for (int k = 1; k <= tone.harmonics; ++k)
        norm += 1.0 / k;
    double phase = 0.0, phase2 = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = (double) i / rate;
        const double bend = std::pow (2.0, tone.vibratoCents / 1200.0 * std::sin (twoPi * tone.vibratoHz * t));
        phase += twoPi * tone.hz * bend / rate;
        phase2 += twoPi * tone.secondHz / rate;
        double v = 0.0;
        for (int k = 1; k <= tone.harmonics; ++k)
            v += std::sin (k * phase) / k;
        v /= norm;
        if (tone.secondHz > 0.0)
            v = 0.5 * (v + std::sin (phase2));
        v *= tone.level;
        if (tone.noiseLevel > 0.0)
            v += tone.noiseLevel * noise (random);
        out[i] = (float) v;
    }
    return out;
}

inline SampleMapRegion regionOf (std::vector<std::vector<float>> channels, int rate)
{
    SampleMapRegion r;
    r.sampleRate = rate;
    r.sampleData = std::make_shared<SampleMapSampleData>();
    r.sampleData->channels = std::move (channels);
    return r;
}

inline SampleMapRegion toneRegion (const Tone& tone, int frames, int rate = 44100)
{
    return regionOf ({ render (tone, frames, rate) }, rate);
}

// The frequency of a MIDI note (A = 440 Hz).
inline double noteHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

// The General MIDI bank Debian ships in fluid-soundfont-gm.
inline const char* generalMidiBank() { return "/usr/share/sounds/sf2/FluidR3_GM.sf2"; }

// FluidSynth with one bank loaded once, playing held notes (no reverb or chorus) into
// stereo buffers.
class FluidPlayer
{
public:
    explicit FluidPlayer (const char* bank, double rate = 44100.0) : sampleRate (rate)
    {
        for (const int level : { FLUID_WARN, FLUID_INFO, FLUID_DBG, FLUID_ERR })
            fluid_set_log_function (level, nullptr, nullptr);
        settings = new_fluid_settings();
        fluid_settings_setnum (settings, "synth.sample-rate", rate);
        fluid_settings_setint (settings, "synth.reverb.active", 0);
        fluid_settings_setint (settings, "synth.chorus.active", 0);
        fluid_settings_setnum (settings, "synth.gain", 0.5);
        synth = new_fluid_synth (settings);
        font = fluid_synth_sfload (synth, bank, 0);
    }

    ~FluidPlayer()
    {
        delete_fluid_synth (synth);
        delete_fluid_settings (settings);
    }

    bool loaded() const { return font != FLUID_FAILED; }

    // Holds `key` for `frames` frames; empty channels when the program can't be chosen.
    std::vector<std::vector<float>> hold (int program, int key, int velocity, int frames)
    {
        std::vector<std::vector<float>> channels (2);
        if (! loaded() || fluid_synth_program_select (synth, 0, font, 0, program) != FLUID_OK)
            return channels;
        fluid_synth_system_reset (synth);
        fluid_synth_program_select (synth, 0, font, 0, program);
        fluid_synth_noteon (synth, 0, key, velocity);
        for (auto& c : channels)
            c.resize ((size_t) frames);
        fluid_synth_write_float (synth, frames, channels[0].data(), 0, 1, channels[1].data(), 0, 1);
        fluid_synth_noteoff (synth, 0, key);
        return channels;
    }

    double rate() const { return sampleRate; }

private:
    double sampleRate;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int font = FLUID_FAILED;
};
} // namespace pitch_test
