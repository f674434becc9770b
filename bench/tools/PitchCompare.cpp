// Compares Corvane's pitch detector with aubio's (`aubiopitch`, Debian's aubio-tools)
// on held notes FluidSynth plays from a General MIDI bank, where the key played is the
// pitch to find, and on synthetic tones (vibrato, detuned pairs, tones in noise).
// For each kind of material it prints how often each detector names the right note, the
// median and largest cents error of each from the key's equal-tempered pitch, and the
// median distance in cents between the two where both name the key (the bank's own
// samples are not all tuned to equal temperament, which the first figures include).
//
//   corvane_pitch_compare [--bank FILE] [--seconds S] [--keep DIR] [--verbose]
//
// Every note is written as a WAV file into a temporary folder (or DIR) for aubiopitch.

#include "transforms/PitchDetector.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
// Key 69 is 440 Hz and every 12 keys double it, so key 60 comes out as 261.63 Hz.
double noteHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }
// Signed distance from the key's pitch: 442 Hz against key 69 gives about +7.9. The frequency must
// be above zero for the logarithm to be finite.
double centsOff (double hz, int key) { return 1200.0 * std::log2 (hz / noteHz (key)); }

// The key range is inclusive but walked in steps of 5, so highKey is played only when it lies a
// multiple of 5 above lowKey. The number is zero-based, as FluidSynth takes it.
struct Program
{
    const char* name;
    int number;
    int lowKey;
    int highKey;
};

// One note to be judged. The group picks the score it counts towards, the key is the right answer,
// and the label only shows up in the lists of misses.
struct Item
{
    std::string group;
    std::string label;
    int key = 60;
    std::vector<float> audio;
};

// Tallies for one group. A detector's cents list gets an entry whenever it gives a frequency, even
// for the wrong note, so an octave error adds 1200 there. The lists can therefore be shorter than
// the note count and differ in length.
struct Score
{
    int notes = 0;
    int oursRight = 0, aubioRight = 0;
    std::vector<double> oursCents, aubioCents;
    // Where both name the key: how far apart the two estimates are, in cents.
    std::vector<double> apart;
    std::vector<std::string> oursMisses, aubioMisses;
};

// Takes a copy because it sorts. An even count averages the middle two: 1, 2, 3, 10 gives 2.5. An
// empty list gives NaN, which is what the table then prints.
double median (std::vector<double> v)
{
    if (v.empty())
        return std::nan ("");
    std::sort (v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

bool writeWav (const juce::File& file, const std::vector<float>& audio, double rate)
{
    // JUCE's output stream starts at the end of an existing file, so a note left in a kept folder
    // by an earlier run would otherwise be appended to.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    // The writer takes over the stream only when it is created. Until then the unique_ptr still
    // owns it, so the early return below frees it.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 24, {}, 0));
    if (writer == nullptr)
        return false;
    (void) stream.release(); // the writer owns it now
    const float* channels[] = { audio.data() };
    // The writer is destroyed on return, which completes the WAV header before the caller hands
    // the file to aubiopitch.
    return writer->writeFromFloatArrays (channels, 1, (int) audio.size());
}

// aubiopitch's frequency for the file: the median of its non-zero estimates after the
// first 0.1 s. 0 when it gives none.
double aubioFrequency (const juce::File& file)
{
    // The quotes keep a path with spaces one argument. If the command can't be run, the shell
    // prints nothing to the pipe and the result is 0, the same as finding no pitch.
    const auto command = "aubiopitch -i " + file.getFullPathName().quoted ('\'') + " -u hertz 2>/dev/null";
    FILE* pipe = popen (command.toRawUTF8(), "r");
    if (pipe == nullptr)
        return 0.0;
    std::vector<double> found;
    double t = 0.0, f = 0.0;
    char line[256];
    while (std::fgets (line, sizeof line, pipe) != nullptr)
        if (std::sscanf (line, "%lf %lf", &t, &f) == 2 && t >= 0.1 && f > 0.0)
            found.push_back (f);
    pclose (pipe);
    // The empty case is caught here so that callers can test for a value above 0 and never meet
    // median's NaN.
    return found.empty() ? 0.0 : median (found);
}

// Six harmonics at amplitudes 1/k, with optional vibrato, second tone and noise. Zero for
// vibratoCents, secondHz or noise turns that part off.
std::vector<float> tone (double hz, double seconds, double rate, double vibratoCents, double secondHz, double noise,
                         uint32_t seed)
{
    std::vector<float> out ((size_t) (seconds * rate));
    std::mt19937 random (seed);
    std::normal_distribution<double> gauss (0.0, 1.0);
    double p1 = 0.0, p2 = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = (double) i / rate;
        // The phase is summed sample by sample so that the waveform stays continuous while the
        // vibrato moves the frequency. With 40 cents, a 440 Hz tone swings between about 430 and
        // 450 Hz, 5.5 times a second.
        p1 += 6.283185307179586 * hz * std::pow (2.0, vibratoCents / 1200.0 * std::sin (6.283185307179586 * 5.5 * t)) / rate;
        p2 += 6.283185307179586 * secondHz / rate;
        double v = 0.0;
        for (int k = 1; k <= 6; ++k)
            v += std::sin (k * p1) / k;
        v *= 0.2;
        // Halving the first tone brings its fundamental from 0.2 to 0.1 and its second harmonic to
        // 0.05, the same levels as the second tone's two partials, so the two beat fully against
        // each other.
        if (secondHz > 0.0)
            v = 0.5 * v + 0.1 * std::sin (p2) + 0.05 * std::sin (2 * p2);
        out[i] = (float) (v + noise * gauss (random));
    }
    return out;
}
} // namespace

int main (int argc, char** argv)
{
    juce::String bank = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    double seconds = 2.0;
    juce::File keep;
    bool verbose = false;
    for (int i = 1; i < argc; ++i)
    {
        // An option that needs a value but comes last fails its test and ends in the usage
        // message. The lower bound of 0.2 s leaves audio after the first 0.1 s that aubioFrequency
        // skips.
        const juce::String a (argv[i]);
        if (a == "--bank" && i + 1 < argc)
            bank = argv[++i];
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::clamp (juce::String (argv[++i]).getDoubleValue(), 0.2, 20.0);
        else if (a == "--keep" && i + 1 < argc)
            keep = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (a == "--verbose")
            verbose = true;
        else
        {
            std::cerr << "usage: corvane_pitch_compare [--bank FILE] [--seconds S] [--keep DIR] [--verbose]\n";
            return 2;
        }
    }

    constexpr double rate = 44100.0;
    const int frames = (int) (seconds * rate);

    // The instruments and the keys a player would hold on them.
    const Program programs[] = {
        { "piano", 0, 28, 100 },
        { "church organ", 19, 36, 96 },
        { "strings", 48, 36, 96 },
        { "choir aahs", 52, 48, 84 },
        { "brass section", 61, 40, 84 },
        { "flute", 73, 60, 96 },
        { "nylon guitar", 24, 40, 84 },
        { "pizzicato", 45, 36, 84 },
        { "vibraphone", 11, 53, 89 },
        { "marimba", 12, 45, 96 },
    };
    const int velocities[] = { 40, 80, 120 };

    std::vector<Item> items;
    // A null function silences these levels, so FluidSynth's messages don't mix with the report.
    for (const int level : { FLUID_WARN, FLUID_INFO, FLUID_DBG, FLUID_ERR })
        fluid_set_log_function (level, nullptr, nullptr);
    auto* settings = new_fluid_settings();
    // The settings have to be in place before the synth is created. Its rate must match the one
    // written to the WAV files and given to the detector, or every pitch would be shifted.
    fluid_settings_setnum (settings, "synth.sample-rate", rate);
    fluid_settings_setint (settings, "synth.reverb.active", 0);
    // Chorus modulates the pitch, which would blur the estimates.
    fluid_settings_setint (settings, "synth.chorus.active", 0);
    fluid_settings_setnum (settings, "synth.gain", 0.5);
    auto* synth = new_fluid_synth (settings);
    const int font = fluid_synth_sfload (synth, bank.toRawUTF8(), 0);
    if (font == FLUID_FAILED)
    {
        std::cerr << "Couldn't load the bank " << bank << ".\n";
        return 1;
    }
    std::vector<float> left ((size_t) frames), right ((size_t) frames);
    // The piano, for example, gives 15 keys from 28 to 98 at three velocities, or 45 notes.
    for (const auto& program : programs)
        for (int key = program.lowKey; key <= program.highKey; key += 5)
            for (const int velocity : velocities)
            {
                // No note-off is ever sent, so the reset is what stops the previous note from
                // sounding into this one.
                fluid_synth_system_reset (synth);
                fluid_synth_program_select (synth, 0, font, 0, program.number);
                fluid_synth_noteon (synth, 0, key, velocity);
                fluid_synth_write_float (synth, frames, left.data(), 0, 1, right.data(), 0, 1);
                Item item { program.name, std::string (program.name) + " key " + std::to_string (key) + " vel " + std::to_string (velocity), key, std::vector<float> ((size_t) frames) };
                for (int i = 0; i < frames; ++i)
                    item.audio[(size_t) i] = 0.5f * (left[(size_t) i] + right[(size_t) i]);
                items.push_back (std::move (item));
            }
    delete_fluid_synth (synth);
    delete_fluid_settings (settings);

    // Each tone gets its own seed, counted from a fixed start, so the noise differs between tones
    // but repeats from run to run.
    uint32_t seed = 1;
    for (int key = 28; key <= 96; key += 4)
    {
        const double hz = noteHz (key);
        items.push_back ({ "vibrato 40 cents", "vibrato key " + std::to_string (key), key,
                           tone (hz, seconds, rate, 40.0, 0.0, 0.0, seed++) });
        // The tones lie 5 cents either side of the key, so their middle is the pitch to find: for
        // key 60, about 260.87 and 262.38 Hz.
        items.push_back ({ "detuned pair 10 cents", "pair key " + std::to_string (key), key,
                           tone (hz * std::pow (2.0, -5.0 / 1200), seconds, rate, 0.0, hz * std::pow (2.0, 5.0 / 1200), 0.0, seed++) });
        // The noise deviation of 0.02 is a tenth of the fundamental's amplitude of 0.2, a ratio of
        // 20 dB.
        items.push_back ({ "tone in noise 20 dB", "noisy key " + std::to_string (key), key,
                           tone (hz, seconds, rate, 0.0, 0.0, 0.02, seed++) });
    }

    const auto folder = keep != juce::File() ? keep
                                             : juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                   .getNonexistentChildFile ("corvane-pitch-compare", "");
    if (! folder.createDirectory())
    {
        std::cerr << "Couldn't make the folder " << folder.getFullPathName() << ".\n";
        return 1;
    }

    std::map<std::string, Score> scores;
    // The map sorts by name, so this keeps the groups in the order they were made. The lookup
    // below must come before scores[...], which creates the entry.
    std::vector<std::string> order;
    int index = 0;
    for (auto& item : items)
    {
        if (scores.find (item.group) == scores.end())
            order.push_back (item.group);
        auto& score = scores[item.group];
        ++score.notes;

        SampleMapRegion region;
        region.sampleRate = (int) rate;
        region.sampleData = std::make_shared<SampleMapSampleData>();
        region.sampleData->channels.push_back (item.audio);
        const auto ours = sample_map_automap_operations::detectPitchForRegion (region);
        if (ours.has_value() && ours->midiNote == item.key)
            ++score.oursRight;
        else
            score.oursMisses.push_back (item.label + " -> " + (ours ? std::to_string (ours->midiNote) : std::string ("none")));
        if (ours.has_value())
            score.oursCents.push_back (std::abs (centsOff (ours->frequencyHz, item.key)));

        const auto file = folder.getChildFile ("note" + juce::String (index++).paddedLeft ('0', 4) + ".wav");
        // Stays 0 when the file can't be written, which counts as a miss for aubio.
        double theirs = 0.0;
        if (writeWav (file, item.audio, rate))
            theirs = aubioFrequency (file);
        if (keep == juce::File())
            file.deleteFile();
        // The -1 for no estimate can't equal a key, as those played run from 28 to 98.
        const int theirNote = theirs > 0.0 ? sample_map_automap_operations::pitch_detection::nearestNote (theirs) : -1;
        if (theirNote == item.key)
            ++score.aubioRight;
        else
            score.aubioMisses.push_back (item.label + " -> " + (theirNote >= 0 ? std::to_string (theirNote) : std::string ("none")));
        if (theirs > 0.0)
            score.aubioCents.push_back (std::abs (centsOff (theirs, item.key)));
        // A matching note means theirs is above zero, so the division holds.
        if (theirNote == item.key && ours.has_value() && ours->midiNote == item.key)
            score.apart.push_back (std::abs (1200.0 * std::log2 (ours->frequencyHz / theirs)));
    }
    if (keep == juce::File())
        folder.deleteRecursively();

    std::printf ("%-22s %5s | %14s %9s %9s | %14s %9s %9s | %9s\n", "material", "notes", "corvane right", "median c",
                 "max c", "aubio right", "median c", "max c", "apart c");
    // The totals pool the single errors, so the last row's medians are taken over all notes and
    // are not medians of the group medians.
    Score total;
    for (const auto& group : order)
    {
        const auto& s = scores[group];
        const auto maxOf = [] (const std::vector<double>& v)
        { return v.empty() ? std::nan ("") : *std::max_element (v.begin(), v.end()); };
        // A group is listed only once it has an item, so the note count divided by is at least 1.
        std::printf ("%-22s %5d | %6d (%4.0f%%) %9.2f %9.1f | %6d (%4.0f%%) %9.2f %9.1f | %9.2f\n", group.c_str(), s.notes,
                     s.oursRight, 100.0 * s.oursRight / s.notes, median (s.oursCents), maxOf (s.oursCents), s.aubioRight,
                     100.0 * s.aubioRight / s.notes, median (s.aubioCents), maxOf (s.aubioCents), median (s.apart));
        total.notes += s.notes;
        total.oursRight += s.oursRight;
        total.aubioRight += s.aubioRight;
        total.oursCents.insert (total.oursCents.end(), s.oursCents.begin(), s.oursCents.end());
        total.aubioCents.insert (total.aubioCents.end(), s.aubioCents.begin(), s.aubioCents.end());
        total.apart.insert (total.apart.end(), s.apart.begin(), s.apart.end());
    }
    std::printf ("%-22s %5d | %6d (%4.0f%%) %9.2f %9s | %6d (%4.0f%%) %9.2f %9s | %9.2f\n", "all", total.notes,
                 total.oursRight, 100.0 * total.oursRight / total.notes, median (total.oursCents), "", total.aubioRight,
                 100.0 * total.aubioRight / total.notes, median (total.aubioCents), "", median (total.apart));

    // Corvane's misses are always listed, aubio's only with --verbose.
    for (const auto& group : order)
    {
        const auto& s = scores[group];
        if (! s.oursMisses.empty())
        {
            std::printf ("corvane misses in %s:", group.c_str());
            for (const auto& m : s.oursMisses)
                std::printf (" [%s]", m.c_str());
            std::printf ("\n");
        }
        if (verbose && ! s.aubioMisses.empty())
        {
            std::printf ("aubio misses in %s:", group.c_str());
            for (const auto& m : s.aubioMisses)
                std::printf (" [%s]", m.c_str());
            std::printf ("\n");
        }
    }
    return 0;
}
