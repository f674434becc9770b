#include "../tests/support/HeldNotePitch.h"
#include "SynthesisEngineChoices.h"
#include "synthesis/CorvaneAdvancedSynthesis.h"
#include "synthesis/CorvanePitchShifter.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <string>

#include <sys/resource.h>

// Advanced synthesis. One shift of a 10 s stereo note at 48 kHz by a semitone on one
// core, for each engine choice of the Rubber Band library (SynthesisEngineChoices.h) (counter "realtime": seconds
// of audio per second of work); and a whole batch: 12 neighbours (6 down, 6 up) of 30
// held notes of 3 s on 8 threads (goal: under 10 s) and on one, written as 24-bit WAV
// files and read back; its counter "cpu_s" is the CPU time of all threads. The notes
// are FluidSynth's string ensemble of FluidR3_GM.
// CORVANE_BENCH_SYNTHESIS_NOTES makes fewer notes for the brief run of the tests.
namespace
{
namespace hp = held_note_pitch;

const char* bank()
{
    return juce::File (hp::fluidR3Bank).existsAsFile() ? hp::fluidR3Bank : hp::timGm6mbBank;
}

void shiftTenSecondStereoNote (benchmark::State& state)
{
    const auto note = hp::render (bank(), 48, 60, 9.5, 0.5);
    if (note.left.empty())
    {
        state.SkipWithError ("no General MIDI bank");
        return;
    }
    const std::vector<std::vector<float>> input { note.left, note.right };
    const auto choice = synthesis_engine_choices::byIndex (state.range (0));
    state.SetLabel (synthesis_engine_choices::nameOf (state.range (0)));
    for (auto _ : state)
    {
        auto out = corvane::pitch_shift::shiftKeepingLength (input, 48000.0, std::pow (2.0, 1.0 / 12.0), choice);
        benchmark::DoNotOptimize (out.channels.data());
    }
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * 10.0, benchmark::Counter::kIsRate);
}
BENCHMARK (shiftTenSecondStereoNote)->DenseRange (0, synthesis_engine_choices::count - 1)->Unit (benchmark::kMillisecond)->UseRealTime();

// A source too short for the stretcher (CorvaneShortSourceShift.h): all 24 neighbours
// of a stereo slice of the same note at 48 kHz, 10 ms (a few cycles) and 127 ms long
// (the longest shifted this way), as one job shifts them. Counter "targets": targets
// per second.
void shiftShortSlice (benchmark::State& state)
{
    const auto note = hp::render (bank(), 48, 60, 1.0, 0.0);
    const auto frames = (size_t) state.range (0);
    if (note.left.size() < 24000 + frames)
    {
        state.SkipWithError ("no General MIDI bank");
        return;
    }
    const std::vector<std::vector<float>> input { std::vector<float> (note.left.begin() + 24000, note.left.begin() + 24000 + (long) frames),
                                                  std::vector<float> (note.right.begin() + 24000, note.right.begin() + 24000 + (long) frames) };
    const auto choice = corvane::pitch_shift::defaultEngineChoice();
    for (auto _ : state)
        for (int offset = -12; offset <= 12; ++offset)
            if (offset != 0)
            {
                auto out = corvane::pitch_shift::shiftKeepingLength (input, 48000.0, std::pow (2.0, offset / 12.0), choice);
                benchmark::DoNotOptimize (out.channels.data());
            }
    state.counters["targets"] = benchmark::Counter ((double) state.iterations() * 24.0, benchmark::Counter::kIsRate);
}
BENCHMARK (shiftShortSlice)->Arg (480)->Arg (6100)->Unit (benchmark::kMillisecond)->UseRealTime();

bool writeWav (const juce::File& file, const hp::HeldNote& note)
{
    juce::AudioBuffer<float> buffer (2, (int) note.left.size());
    buffer.copyFrom (0, 0, note.left.data(), buffer.getNumSamples());
    buffer.copyFrom (1, 0, note.right.data(), buffer.getNumSamples());
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    [[maybe_unused]] auto* owned = stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// User and system time of the whole process, in seconds.
double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t)
    { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

void fillTwelveNeighboursOfThirtyNotes (benchmark::State& state)
{
    int notes = 30;
    if (const char* brief = std::getenv ("CORVANE_BENCH_SYNTHESIS_NOTES"))
        notes = std::max (1, std::atoi (brief));

    juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    folder.createDirectory();
    juce::Array<corvane::advanced_synthesis::BatchJob> jobs;
    for (int i = 0; i < notes; ++i)
    {
        const int key = 36 + 2 * i;
        const auto note = hp::render (bank(), 48, key, 2.5, 0.5);
        const auto file = folder.getChildFile ("note" + juce::String (key) + ".wav");
        if (note.left.empty() || ! writeWav (file, note))
        {
            state.SkipWithError ("could not render the notes");
            return;
        }
        corvane::advanced_synthesis::BatchJob job;
        job.input.sourceFile = job.input.renderedSourceFile = file;
        job.input.outputDirectory = folder.getFullPathName();
        job.input.outputStem = "note" + juce::String (key);
        job.input.rootNote = key;
        job.values = { 6, 6 };
        jobs.add (job);
    }

    corvane::advanced_synthesis::RunOptions options;
    options.maxThreads = (int) state.range (0);
    options.runCacheMaintenance = false;
    state.SetLabel (std::to_string (options.maxThreads) + " threads");
    const auto cpuBefore = processCpuSeconds();
    for (auto _ : state)
    {
        const auto result = corvane::advanced_synthesis::synthesiseBatch (jobs, {}, options);
        if (result.error.isNotEmpty() || result.groups.size() != notes)
            state.SkipWithError (result.error.toRawUTF8());
    }
    // The work of every thread, not only this one's (Google Benchmark's CPU time).
    state.counters["cpu_s"] = processCpuSeconds() - cpuBefore;
    folder.deleteRecursively();
    state.SetItemsProcessed (state.iterations() * notes * 12);
}
BENCHMARK (fillTwelveNeighboursOfThirtyNotes)->Arg (8)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);
} // namespace
