#pragma once

#include "model/SampleMapImportedSampleInfo.h"
#include "model/SampleMapRegion.h"
#include "model/SampleMapSourceDescriptor.h"
#include "model/WaveformClipPoints.h"
#include "synthesis/CorvanePitchShifter.h"

#include <juce_core/juce_core.h>

#include <functional>

// Advanced synthesis: neighbour samples of a region made by pitch-shifting its audio by
// whole semitones with the length kept, written as 24-bit WAV files into the
// imported-audio cache and read back. The jobs touch no state of the sample map; they
// read and write files and return values. Any thread (a progress window's worker).
namespace corvane::advanced_synthesis
{
// Semitones to fill above and below the root key, 0..12 each.
struct PromptValues
{
    int up = 0;
    int down = 0;
};

// The input of one job.
struct JobInput
{
    juce::File sourceFile;         // the region's audio file; its name is the fallback display name
    juce::File renderedSourceFile; // the audio the job reads
    juce::String outputDirectory;  // empty: the folder of renderedSourceFile
    juce::String outputFile;       // the file to write when the job has exactly one target; else empty
    juce::String outputStem;       // empty: the display name
    SampleMapSourceDescriptor sourceDescriptor;
    juce::String displayName;
    int rootNote = 60;
    int lowVelocity = 0;
    int highVelocity = 127;
    WaveformClipPoints renderClipPoints;
    bool hasRenderClipPoints = false;
    int renderChannelModeId = 1;
    float renderNormalizeGainDb = 0.0f;
    int renderCrossfadeCurveId = 2;
    int renderCrossfadeHiCutStartHz = 20000;
    int renderCrossfadeHiCutCurveMode = 1;
    int renderCrossfadeHiCutCurve = -70;
};

struct GeneratedSample
{
    int semitoneOffset = 0; // -12..-1 or 1..12
    int targetNote = 0;     // rootNote + semitoneOffset, 0..127
    SampleMapImportedSampleInfo info;
};

struct Result
{
    bool cancelled = false; // stopped without an error
    juce::String error;
    juce::Array<GeneratedSample> generated; // in target order
};

struct BatchJob
{
    JobInput input;
    PromptValues values;
    SampleMapRegion region; // the source region as it was when the run started
};

struct BatchGeneratedGroup
{
    SampleMapRegion source;
    juce::Array<GeneratedSample> generated;
};

struct BatchResult
{
    bool cancelled = false;
    juce::String error;
    juce::Array<BatchGeneratedGroup> groups; // in job order
};

// Fraction done (0..1); false cancels.
using Progress = std::function<bool (double)>;

// How the jobs run; the defaults are the application's.
struct RunOptions
{
    pitch_shift::EngineChoice engine = pitch_shift::defaultEngineChoice();
    int maxThreads = 8; // targets shifted at once (at least 1)
    int chunkFrames = 8192;
    // The imported-audio cache's maintenance after a run that wrote files.
    bool runCacheMaintenance = true;
};

// The semitone offsets of a job, in order: -down .. -1, then 1 .. up (each count at
// most 12), without those whose note rootNote + offset lies outside 0..127.
juce::Array<int> targetOffsets (int rootNote, PromptValues values);

// The file one target is written to (see synthesise).
juce::File targetFileFor (const JobInput& input, int offset, int numTargets);

// One job: every target offset of `values` around the input's root key. On an error
// or a cancel the samples of earlier targets (in target order) stay in `generated`.
Result synthesise (const JobInput& input, PromptValues values, const Progress& progress, const RunOptions& options = {});

// One job with the single target `semitoneOffset` (-12..-1 or 1..12, its note inside
// 0..127; otherwise the error of a job without targets). Written at the input's
// outputFile when that is set, as for any job with one target.
Result synthesiseAt (const JobInput& input, int semitoneOffset, const Progress& progress, const RunOptions& options = {});

// The jobs of a multi-selection, in order; jobs with nothing to do are skipped, and
// the first job that fails or is cancelled ends the batch (its own samples dropped).
BatchResult synthesiseBatch (const juce::Array<BatchJob>& jobs, const Progress& progress, const RunOptions& options = {});
} // namespace corvane::advanced_synthesis

struct SampleMapDerivedAudioServices;

namespace corvane::advanced_synthesis
{
// Gives the services their advanced synthesis: a saved region's neighbour made again
// when its file is missing (one target, no progress; the loader ignores failures).
void installProjectSynthesis (SampleMapDerivedAudioServices& services);
} // namespace corvane::advanced_synthesis
