#pragma once

#include "model/SampleMapRegionList.h"
#include "model/WaveformClipPoints.h"
#include "model/WaveformProcessingWorker.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

// The batch engine of every loop command that acts on all selected regions at once
// (auto-loop search, quick set loop, one-cycle loop, optimised crossfade). It turns
// the selection into jobs, loads each region's sample into a private
// WaveformProcessingWorker, runs the caller's per-region job on up to eight worker
// threads, reports one combined progress fraction and collects the results.
//
// Threads: processSelectedFiles runs on a progress task's thread and works only on
// the region array it is handed, which must be a copy taken on the message thread
// (the page's own array may change or be painted meanwhile). It writes nothing:
// applyBatchResult writes the collected results into the page's regions on the
// message thread.
namespace sample_map_auto_loop_operations
{
// Reports 0..1 and returns false to cancel. May be empty.
using ProgressCallback = std::function<bool (double)>;

// The per-region job a caller supplies: (worker holding the region's sample and
// clip points, region index, error text, per-job progress). True when the worker's
// clip points, crossfade curve and hi-cut settings now hold the result. False with
// the error empty when it found nothing, set to one full sentence for a specific
// failure, or set to the cancel marker "__cancelled__" when its progress answered
// false. Runs on a worker thread; several run at once, each on its own worker.
using RegionJob = std::function<bool (WaveformProcessingWorker& worker, int regionIndex, juce::String& error, ProgressCallback progress)>;

// The outcome of one job. The four optional ints are set only when the job succeeded
// with a crossfade longer than 0.
struct AutoLoopJobResult
{
    bool success = false;
    juce::String message;
    std::optional<WaveformClipPoints> clipPoints;
    std::optional<int> crossfadeCurveId;
    std::optional<int> crossfadeHiCutStartHz;
    std::optional<int> crossfadeHiCutCurveMode;
    std::optional<int> crossfadeHiCutCurve;
};

// What a successful job writes into one region.
struct RegionWrite
{
    int regionIndex = -1;
    AutoLoopJobResult result;
};

struct BatchResult
{
    bool success = false;   // at least one region received a result
    bool cancelled = false; // the user cancelled; nothing is written and nothing shown
    int changedCount = 0;   // regions that received a result; after a cancel, jobs finished
    juce::String message;   // empty on success; otherwise one full user-facing sentence

    // The successful jobs in selection order (a region selected twice appears twice; the
    // later one is written last). Empty after a cancel.
    std::vector<RegionWrite> writes;
    // Worker threads that ran jobs; 0 when the calling thread ran them itself because
    // no thread could be started.
    int threadsUsed = 0;
};

// How the batch starts its worker threads. Tests replace both.
struct ThreadPolicy
{
    // std::thread::hardware_concurrency() of this machine.
    unsigned hardwareThreads = std::thread::hardware_concurrency();
    // Starts one thread running body; may throw std::system_error as std::thread does.
    // Empty: std::thread.
    std::function<std::thread (std::function<void()> body)> startThread;
};

// Worker threads for jobCount jobs: one when hardwareThreads < 2, else hardwareThreads - 1
// limited to 1..8, and never more than one a job (0 without jobs).
int workerCountFor (unsigned hardwareThreads, int jobCount) noexcept;

// The name of a region in messages: its name trimmed; else the file name (with
// extension) of its path; else "selected region".
juce::String displayNameFor (const SampleMapRegion& region);

// The region's edited clip points, else its imported ones, else none.
std::optional<WaveformClipPoints> storedClipPointsOf (const SampleMapRegion& region);

// Gives a freshly loaded worker the region's stored clip points (or keeps the ones it
// loaded when the region has none), its crossfade curve and its hi-cut settings, each
// limited to the sample and to its range. When the region's points hold no loop the
// worker ends without one, also when its file carried a loop. Any thread; the worker
// is the caller's own.
void prepareWorker (WaveformProcessingWorker& worker, const SampleMapRegion& region);

// Runs job for every selected index that names a region of `regions` (in selection
// order, a repeated index twice) and returns the collected results without writing
// them. Progress: 0 before the first job (false cancels before anything runs), then
// the mean of the jobs' shares, thinned to changes above 0.0035 or 33 ms, and 1 after
// the last join. It returns only when every thread it started has been joined. A
// thread that cannot be started is not waited for: the jobs run on those that did,
// or on the calling thread when none did.
BatchResult processSelectedFiles (const juce::Array<int>& selectedRegionIndices,
                                  const SampleMapRegionList& regions,
                                  ProgressCallback progress,
                                  RegionJob job,
                                  const ThreadPolicy& threads = {});

// Writes a finished batch's results into the regions, in order: the clip points become
// the region's clipPointsOverride and each set optional int replaces the region field
// of the same name; nothing else changes (the loop mode among them). Writes whose index
// no longer names a region are skipped. Returns the number of writes made. Nothing for
// a cancelled result. Message thread.
int applyBatchResult (SampleMapRegionList& regions, const BatchResult& result);
} // namespace sample_map_auto_loop_operations
