// Held voices rendered offline for a given length of audio, by the sampler or by
// FluidSynth, for timing the two as whole processes side by side:
//   corvane_held_voices_render sampler VOICES SECONDS [STEP [BITS]]
//   corvane_held_voices_render fluidsynth VOICES SECONDS BANK.sf2 [PROGRAM]
// The sampler holds VOICES stereo voices of a looped note at STEP (default 1.0595, a
// semitone up with 5 cents off), held as floats or at BITS (16 or 24); FluidSynth holds VOICES voices of the General MIDI
// PROGRAM (default 19, church organ). Prints the voices sounding at the end and the
// render's CPU time over the audio's duration: the share of a core it needs in real time.

#include "SampleMapSamplerBenchMaterial.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace sample_map_sampler_bench;

int main (int argc, char** argv)
{
    if (argc < 4 || (std::string (argv[1]) == "fluidsynth" && argc < 5))
    {
        std::fprintf (stderr, "usage: %s sampler VOICES SECONDS [STEP [BITS]] | fluidsynth VOICES SECONDS BANK.sf2 [PROGRAM]\n", argv[0]);
        return 2;
    }
    const std::string who = argv[1];
    const int voices = std::clamp (std::atoi (argv[2]), 1, 4096);
    const double seconds = std::clamp (std::atof (argv[3]), 0.1, 3600.0);
    const int blocks = (int) (seconds * deviceRate / blockFrames);
    double cpu = 0.0;
    int sounding = 0;

    if (who == "sampler")
    {
        const double step = argc > 4 ? std::atof (argv[4]) : 1.0595;
        Rig rig;
        RateDevice device;
        const auto data = makeNote (4 * 48000, argc > 5 ? std::atoi (argv[5]) : 32);
        holdVoices (rig, device, data, voices, std::clamp (step, 0.1, 8.0));
        const double started = threadCpuSeconds();
        for (int b = 0; b < blocks; ++b)
            rig.block();
        cpu = threadCpuSeconds() - started;
        sounding = rig.engine->getNumVoices();
    }
    else if (who == "fluidsynth")
    {
        FluidSynthHeldVoices fluid (argv[4], voices, argc > 5 ? std::atoi (argv[5]) : 19);
        if (! fluid.loaded)
        {
            std::fprintf (stderr, "FluidSynth could not load the bank %s.\n", argv[4]);
            return 1;
        }
        std::vector<float> left (blockFrames), right (blockFrames);
        const double started = threadCpuSeconds();
        for (int b = 0; b < blocks; ++b)
            fluid.block (left.data(), right.data());
        cpu = threadCpuSeconds() - started;
        sounding = fluid.voicesSounding();
    }
    else
    {
        std::fprintf (stderr, "The first argument must be sampler or fluidsynth.\n");
        return 2;
    }

    const double audio = blocks * blockFrames / deviceRate;
    std::printf ("%s: %d voices sounding, %.1f s of audio in %.3f s of CPU: %.1f %% of a core\n", who.c_str(), sounding, audio, cpu,
                 100.0 * cpu / audio);
    return 0;
}
