// The pitch shift of advanced synthesis on real held notes, the whole table: FluidSynth
// plays eight General MIDI programs of each bank Debian ships (FluidR3_GM, TimGM6mb) at
// five keys (C2 to C6), 1.5 s held and 0.3 s of release; every note is shifted by
// -12..+12 semitones with the engine the application uses, and measured:
//
//   - the pitch, on the source's strongest harmonic (tests/support/HeldNotePitch.h),
//     in cents off the source shifted by the interval; worst per shift; and beside it
//     aubio's measure of the same shift (`aubiopitch`'s median over the held part of
//     the shifted note against the source's) and how far the two measures lie apart,
//     where aubio holds the same octave on both;
//   - the length (always the source's) and the onset (where the note starts: the first
//     frame 40 dB under the source's peak) against the source's, in frames; worst per
//     shift, with its note, and how many notes start within a millisecond;
//   - the residual of a +k then -k round trip against the source over the held part:
//     the difference of the two magnitude spectra against the source's, in dB, and the
//     RMS of the difference of the two waveforms against the source's RMS, in dB (the
//     phases of a phase vocoder's output are its own, so the waveform residual stays
//     far above the spectral one); worst per shift.
//
// The estimator is checked against aubio's (`aubiopitch`, aubio-tools) on every source
// note: the median and largest distance between the two, in cents, where aubio finds
// the key's octave.
//
// Usage: corvane_pitch_shift_table [engine]   engine 0..7 as in bench/SynthesisEngineChoices.h
// (without one: the application's).

#include "../../tests/support/HeldNotePitch.h"
#include "../SynthesisEngineChoices.h"
#include "synthesis/CorvanePitchShifter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace
{
namespace hp = held_note_pitch;

double median (std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

double aubioFrequency (const juce::File& file)
{
    const auto command = "aubiopitch -i " + file.getFullPathName().quoted ('\'') + " -u hertz 2>/dev/null";
    FILE* pipe = popen (command.toRawUTF8(), "r");
    if (pipe == nullptr)
        return 0.0;
    std::vector<double> found;
    double t = 0.0, f = 0.0;
    char line[256];
    while (std::fgets (line, sizeof line, pipe) != nullptr)
        if (std::sscanf (line, "%lf %lf", &t, &f) == 2 && t >= 0.3 && t <= 1.5 && f > 0.0)
            found.push_back (f);
    pclose (pipe);
    return median (found);
}

bool writeMono (const juce::File& file, const std::vector<float>& audio)
{
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 24, {}, 0));
    if (writer == nullptr)
        return false;
    [[maybe_unused]] auto* owned = stream.release();
    const float* channels[] = { audio.data() };
    return writer->writeFromFloatArrays (channels, 1, (int) audio.size());
}

struct Row
{
    std::vector<double> cents;
    double worstCents = 0.0;
    int64_t worstOnset = 0;
    std::string worstOnsetNote;
    int onsetsWithinAMillisecond = 0;
    bool lengthsEqual = true;
    double worstRoundTripDb = -1000.0;
    double worstRoundTripRmsDb = -1000.0;
    std::string worstNote;
    double worstAubioCents = 0.0;
    double worstApart = 0.0;
    int aubioMeasured = 0;
};
} // namespace

int main (int argc, char** argv)
{
    corvane::pitch_shift::EngineChoice choice = corvane::pitch_shift::defaultEngineChoice();
    const char* engineName = synthesis_engine_choices::nameOf (0);
    if (argc > 1)
    {
        choice = synthesis_engine_choices::byIndex (std::atoi (argv[1]));
        engineName = synthesis_engine_choices::nameOf (std::atoi (argv[1]));
    }

    struct Program
    {
        const char* name;
        int number;
    };
    const std::vector<Program> programs { { "piano", 0 }, { "organ", 19 }, { "strings", 48 }, { "choir", 52 }, { "brass", 61 }, { "sax", 65 }, { "flute", 73 }, { "guitar", 24 } };
    const std::vector<int> keys { 36, 48, 60, 72, 84 };
    const std::vector<const char*> banks { hp::fluidR3Bank, hp::timGm6mbBank };

    struct Item
    {
        const char* bank;
        Program program;
        int key;
    };
    std::vector<Item> items;
    for (const auto* bank : banks)
        if (juce::File (bank).existsAsFile())
            for (const auto& p : programs)
                for (const auto key : keys)
                    items.push_back ({ bank, p, key });

    const int64_t start = 14400, count = 57600;
    std::map<int, Row> rows;
    std::vector<double> aubioApart;
    std::mutex mutex;
    std::atomic<size_t> next { 0 };
    const auto scratch = juce::File::createTempFile ("pitch-shift-table");
    scratch.createDirectory();

    const auto work = [&]
    {
        for (size_t index; (index = next.fetch_add (1)) < items.size();)
        {
            const auto& item = items[index];
            const auto note = hp::render (item.bank, item.program.number, item.key, 1.5, 0.3);
            if (note.left.empty())
                continue;
            const std::vector<std::vector<float>> source { note.left };
            const auto label = juce::File (item.bank).getFileNameWithoutExtension().toStdString() + " " + item.program.name
                               + " key " + std::to_string (item.key);

            // The estimator against aubio on the source.
            const auto spectrum = hp::spectrumOf (note.left, start, count, 48000.0);
            const int h = hp::strongestHarmonic (spectrum, hp::keyFrequency (item.key));
            const double ours = hp::powerCentroid (spectrum, h * hp::keyFrequency (item.key), 0.4 * hp::keyFrequency (item.key)) / h;
            const auto file = scratch.getChildFile (std::to_string (index) + ".wav");
            double theirs = 0.0;
            if (writeMono (file, note.left))
                theirs = aubioFrequency (file);

            const auto sourcePeak = hp::peakOf (note.left);
            const auto sourceOnset = hp::noteStartFrame (note.left, sourcePeak);
            for (int shift = -12; shift <= 12; ++shift)
            {
                if (shift == 0)
                    continue;
                const double ratio = std::pow (2.0, shift / 12.0);
                const auto out = corvane::pitch_shift::shiftKeepingLength (source, 48000.0, ratio, choice);
                if (! out.ok())
                {
                    std::fprintf (stderr, "%s shift %d: %s\n", label.c_str(), shift, out.error.toRawUTF8());
                    continue;
                }
                const double cents = std::abs (hp::centsOffTarget (note.left, out.channels[0], 48000.0, item.key, shift, start, count));
                double aubioCents = 0.0;
                bool aubioSameOctave = false;
                const auto shiftedFile = scratch.getChildFile (std::to_string (index) + "_" + std::to_string (shift) + ".wav");
                if (theirs > 0.0 && writeMono (shiftedFile, out.channels[0]))
                {
                    aubioCents = 1200.0 * std::log2 (aubioFrequency (shiftedFile) / (theirs * ratio));
                    aubioSameOctave = std::abs (aubioCents) < 100.0;
                }
                shiftedFile.deleteFile();
                const auto onset = std::abs (hp::noteStartFrame (out.channels[0], sourcePeak) - sourceOnset);
                const auto back = corvane::pitch_shift::shiftKeepingLength (out.channels, 48000.0, 1.0 / ratio, choice);
                double error = 0.0, signal = 0.0;
                if (back.ok())
                {
                    const auto a = hp::spectrumOf (note.left, start, count, 48000.0);
                    const auto b = hp::spectrumOf (back.channels[0], start, count, 48000.0);
                    for (size_t i = 0; i < a.magnitude.size(); ++i)
                    {
                        const double d = b.magnitude[i] - a.magnitude[i];
                        error += d * d;
                        signal += a.magnitude[i] * a.magnitude[i];
                    }
                }
                const double residualDb = 10.0 * std::log10 ((error + 1e-30) / (signal + 1e-30));
                double waveError = 0.0, waveSignal = 0.0;
                if (back.ok())
                    for (int64_t i = start; i < start + count; ++i)
                    {
                        const double d = (double) back.channels[0][(size_t) i] - (double) note.left[(size_t) i];
                        waveError += d * d;
                        waveSignal += (double) note.left[(size_t) i] * (double) note.left[(size_t) i];
                    }
                const double residualRmsDb = 10.0 * std::log10 ((waveError + 1e-30) / (waveSignal + 1e-30));

                const std::lock_guard lock (mutex);
                auto& row = rows[shift];
                row.cents.push_back (cents);
                if (cents > row.worstCents)
                {
                    row.worstCents = cents;
                    row.worstNote = label;
                }
                if (aubioSameOctave)
                {
                    ++row.aubioMeasured;
                    row.worstAubioCents = std::max (row.worstAubioCents, std::abs (aubioCents));
                    row.worstApart = std::max (row.worstApart, std::abs (std::abs (cents) - std::abs (aubioCents)));
                }
                if (onset > row.worstOnset || row.worstOnsetNote.empty())
                {
                    row.worstOnset = onset;
                    row.worstOnsetNote = label;
                }
                row.onsetsWithinAMillisecond += onset <= 48 ? 1 : 0;
                row.lengthsEqual = row.lengthsEqual && out.channels[0].size() == note.left.size();
                row.worstRoundTripDb = std::max (row.worstRoundTripDb, residualDb);
                row.worstRoundTripRmsDb = std::max (row.worstRoundTripRmsDb, residualRmsDb);
            }
            if (theirs > 0.0 && ours > 0.0 && std::abs (1200.0 * std::log2 (ours / theirs)) < 600.0)
            {
                const std::lock_guard lock (mutex);
                aubioApart.push_back (std::abs (1200.0 * std::log2 (ours / theirs)));
            }
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back (work);
    for (auto& t : threads)
        t.join();
    scratch.deleteRecursively();

    std::printf ("%zu notes; engine %s\n", items.size(), engineName);
    std::printf ("%6s %13s %10s %12s %12s %12s %12s %8s %14s %15s  %s\n", "shift", "median cents", "p90 cents", "worst cents",
                 "aubio worst", "apart worst", "worst onset", "length", "round trip dB", "round trip RMS", "worst note");
    for (const auto& [shift, row] : rows)
    {
        auto sortedCents = row.cents;
        std::sort (sortedCents.begin(), sortedCents.end());
        const double p90 = sortedCents.empty() ? 0.0 : sortedCents[(size_t) (0.9 * (double) (sortedCents.size() - 1))];
        std::printf ("%+6d %13.2f %10.2f %12.2f %8.2f (%2d) %12.2f %12lld %8s %14.1f %15.1f  %s\n", shift, median (row.cents), p90,
                     row.worstCents, row.worstAubioCents, row.aubioMeasured, row.worstApart, (long long) row.worstOnset, row.lengthsEqual ? "equal" : "DIFFERS", row.worstRoundTripDb, row.worstRoundTripRmsDb,
                     row.worstNote.c_str());
    }
    for (const auto& [shift, row] : rows)
        std::printf ("onset %+3d: %zu notes, %d within 48 frames; worst %lld frames, %s\n", shift, row.cents.size(),
                     row.onsetsWithinAMillisecond, (long long) row.worstOnset, row.worstOnsetNote.c_str());
    std::vector<double> sorted = aubioApart;
    std::sort (sorted.begin(), sorted.end());
    std::printf ("estimator vs aubiopitch on %zu sources: median %.2f cents, largest %.2f cents\n", sorted.size(), median (sorted),
                 sorted.empty() ? 0.0 : sorted.back());
    return 0;
}
