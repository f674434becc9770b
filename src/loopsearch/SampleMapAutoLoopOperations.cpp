/*
 * Runs one loop job for each valid selected region on a small pool of threads and gathers the
 * outcomes without touching the regions. processSelectedFiles builds the job list, starts the
 * workers and joins them; each worker claims the next index from a shared counter, loads the
 * audio, prepares a fresh WaveformProcessingWorker and calls the job. A job writes to its own
 * result slot without a lock, while the progress shares are guarded by a mutex. Applying is a
 * separate step: applyBatchResult writes the gathered results into a region list afterwards.
 */
#include "loopsearch/SampleMapAutoLoopOperations.h"
#include "model/SampleMapRegionList.h"

#include "model/SampleMapFieldLimits.h"
#include "model/WaveformClipEditing.h"
#include "model/ProgressCancelledMarker.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>

namespace sample_map_auto_loop_operations
{
namespace
{
// One job: a valid selected region, in selection order.
struct AutoLoopJob
{
    int regionIndex = -1;
    juce::File file; // empty when the region's path is not absolute
    SampleMapSampleDataPtr sampleData;
    int sampleRate = 0;
    juce::String displayName;
};

// Shared by reference between the calling thread and its workers for one call.
struct BatchRunState
{
    // Read by the workers without a lock, so the list must stay unchanged until
    // processSelectedFiles returns.
    const SampleMapRegionList& regions;
    // jobs, results and jobProgress share one index and get their full size before the first
    // thread starts; growing them later would break the references runOneJob holds.
    std::vector<AutoLoopJob> jobs;
    std::vector<AutoLoopJobResult> results;
    std::vector<double> jobProgress; // guarded by progressMutex
    std::atomic<int> nextJobIndex { 0 };
    std::atomic<int> finishedJobCount { 0 };
    std::atomic<bool> cancelRequested { false };
    std::mutex progressMutex;
    double lastReportedProgress = -1.0; // guarded by progressMutex
    double lastReportTimeMs = 0.0;      // guarded by progressMutex
    // Called from whichever worker reports, with progressMutex held, so a slow callback holds up
    // the other workers that report.
    ProgressCallback outer;
    // One object called by several threads at once, so it must not change shared state unguarded.
    RegionJob job;

    explicit BatchRunState (const SampleMapRegionList& r) : regions (r) {}

    // Under progressMutex, with an outer callback set. False: the user cancelled.
    bool report (bool throttled)
    {
        double sum = 0.0;
        for (const auto p : jobProgress)
            sum += p;
        const double average = sum / (double) juce::jmax ((size_t) 1, jobProgress.size());
        const double now = juce::Time::getMillisecondCounterHiRes();

        // Skipped when the average rose by no more than 0.0035 and less than 33 ms have passed.
        // After 0.500, a report of 0.502 ten ms later is skipped and 0.504 goes out. True here
        // means carry on, without having asked the caller.
        if (throttled && lastReportedProgress >= 0.0 && average <= lastReportedProgress + 0.0035
            && now - lastReportTimeMs < 33.0)
            return true;

        lastReportedProgress = average;
        lastReportTimeMs = now;
        return outer (average);
    }

    // Sets the job's share and reports it; false (and the cancel flag) once the user
    // has cancelled. Without an outer callback only the share moves.
    bool setShare (int index, double share, bool throttled)
    {
        std::lock_guard<std::mutex> lock (progressMutex);
        jobProgress[(size_t) index] = share;
        if (! outer)
            return true;
        if (report (throttled))
            return true;
        // Other workers see the flag before their next claim or at their next progress call.
        cancelRequested.store (true);
        return false;
    }

    void runWorkerLoop();
    void runOneJob (int index);
};

bool loadJob (WaveformProcessingWorker& worker, const AutoLoopJob& job)
{
    // An existing file is preferred to audio in memory, which serves when the file is missing or
    // the path is not absolute.
    if (job.file != juce::File() && job.file.existsAsFile())
        return worker.loadFromFile (job.file);

    if (job.sampleData != nullptr && job.sampleData->getNumChannels() > 0 && job.sampleData->getNumFrames() > 0)
        return worker.loadFromChannelSamples (job.sampleData->floatChannels(), job.sampleRate);

    return worker.loadFromFile (job.file);
}

// Takes one job from load to result slot. Its share of the progress goes from 0.02 before the load
// to 0.08 after it, up to 0.98 during the job and 1.0 at the end. The early returns leave the slot
// without success or message and the finished count unchanged.
void BatchRunState::runOneJob (int index)
{
    const auto& entry = jobs[(size_t) index];
    auto& slot = results[(size_t) index];

    // The cancel check before the load.
    if (! setShare (index, 0.02, true))
        return;

    WaveformProcessingWorker worker;
    loadJob (worker, entry);

    if (worker.analysisSamples().empty() || worker.totalFrames < 1)
    {
        slot.message = "Couldn't load " + entry.displayName + ".";
    }
    else
    {
        if (juce::isPositiveAndBelow (entry.regionIndex, regions.size()))
            prepareWorker (worker, regions.getReference (entry.regionIndex));

        // The cancel check after the load: a cancelled job counts as neither finished
        // nor failed.
        if (! setShare (index, 0.08, true))
            return;

        // The flag is read first, so a cancel seen by one worker also stops the jobs of the
        // others. Progress of 0.5 becomes 0.5 * 0.9 + 0.08 = 0.53.
        ProgressCallback perJob = [this, index] (double p)
        {
            if (cancelRequested.load())
                return false;
            return setShare (index, juce::jlimit (0.0, 1.0, p) * 0.9 + 0.08, true);
        };

        juce::String error;
        const bool found = job (worker, entry.regionIndex, error, std::move (perJob));

        // A job stopped by the cancel has not run to its end: it counts as neither
        // finished nor failed, like one that stops before its search.
        if (! found && sample_map_batch_progress_ui::isCancelledMarker (error))
            return;

        if (found)
        {
            slot.success = true;
            slot.clipPoints = worker.clipPoints;
            // Without a crossfade these stay empty, and applyBatchResult then keeps the region's
            // own curve and hi-cut settings.
            if (worker.clipPoints.crossfadeLength > 0)
            {
                slot.crossfadeCurveId = worker.crossfadeCurve;
                slot.crossfadeHiCutStartHz = worker.crossfadeHiCutStartHz;
                slot.crossfadeHiCutCurveMode = worker.crossfadeHiCutCurveMode;
                slot.crossfadeHiCutCurve = worker.crossfadeHiCutCurve;
            }
        }
        else
        {
            slot.message = error.isNotEmpty() ? error : "Couldn't find a valid loop for " + entry.displayName + ".";
        }
    }

    // Counted before the last report, so a cancel answered to that report still finds this job
    // finished. Failed loads and failed searches count too.
    finishedJobCount.fetch_add (1);
    if (outer && ! cancelRequested.load())
        setShare (index, 1.0, false);
}

void BatchRunState::runWorkerLoop()
{
    for (;;)
    {
        if (cancelRequested.load())
            return;

        // fetch_add hands each index to exactly one worker, which is what lets the result slots be
        // written without a lock.
        const int index = nextJobIndex.fetch_add (1);
        if (index >= (int) jobs.size())
            return;

        runOneJob (index);
    }
}

juce::File fileFromPath (const juce::String& path)
{
    // juce::File asserts on relative paths; such a path names no file here.
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}
} // namespace

// One thread is left free and at most eight workers are used: 8 threads with 20 jobs give 7, 16
// threads give 8, and 4 threads with 2 jobs give 2. A thread count of 0 or 1 gives one worker.
int workerCountFor (unsigned hardwareThreads, int jobCount) noexcept
{
    if (jobCount < 1)
        return 0;
    const int count = hardwareThreads < 2 ? 1 : juce::jlimit (1, 8, (int) hardwareThreads - 1);
    return juce::jmin (count, jobCount);
}

juce::String displayNameFor (const SampleMapRegion& region)
{
    const auto trimmed = region.name.trim();
    if (trimmed.isNotEmpty())
        return trimmed;

    // A path without a separator comes back whole, so a bare file name serves as well; a path
    // ending in one gives an empty name and falls through.
    const auto fileName = region.filePath.fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
    if (fileName.isNotEmpty())
        return fileName;

    return "selected region";
}

std::optional<WaveformClipPoints> storedClipPointsOf (const SampleMapRegion& region)
{
    if (region.clipPointsOverride.has_value())
        return region.clipPointsOverride;
    return region.sourceClipPoints;
}

void prepareWorker (WaveformProcessingWorker& worker, const SampleMapRegion& region)
{
    // A copy, taken before points is reset below; without stored points it holds what loading left
    // in the worker.
    const auto source = storedClipPointsOf (region).value_or (worker.clipPoints);
    const auto snap = worker.makeSnapFn();
    const auto mode = worker.loopMode;
    const int64_t frames = worker.totalFrames;
    const int64_t last = juce::jmax ((int64_t) 1, frames) - 1;
    auto& points = worker.clipPoints;

    // The setters below move from the whole sample towards the region's points; the
    // region's own points decide whether there is a loop, not the file's metadata.
    points = { 0, last, -1, -1, 0, 0, 0 };

    // Order matters from here on: each later point is limited by the ones already set, which the
    // setters may have moved by snapping. jlimit needs its lower bound not above its upper one.
    waveform_clip_editing::setSampleStart (points, juce::jlimit ((int64_t) 0, last, source.sampleStart), frames, snap, mode);
    waveform_clip_editing::setSampleEnd (points, juce::jlimit (points.sampleStart, last, source.sampleEnd), frames, snap, mode);

    if (source.loopStart >= 0 && source.loopEnd >= source.loopStart)
    {
        waveform_clip_editing::setLoopStart (points, juce::jlimit (points.sampleStart, points.sampleEnd, source.loopStart),
                                             frames, snap, mode);
        waveform_clip_editing::setLoopEnd (points, juce::jlimit (points.loopStart, points.sampleEnd, source.loopEnd),
                                           frames, snap, mode);
    }

    points.crossfadeLength = juce::jlimit ((int64_t) 0,
                                           waveform_clip_editing::crossfadeLimit (points, mode),
                                           juce::jmax ((int64_t) 0, source.crossfadeLength));

    // Curve and hi-cut start from the region's settings, the hi-cut values brought into range, so
    // a job that leaves them alone hands them back.
    worker.crossfadeCurve = region.crossfadeCurveId;
    worker.crossfadeHiCutStartHz = sample_map_limits::hiCutStartHz.clamp (region.crossfadeHiCutStartHz);
    worker.crossfadeHiCutCurveMode = sample_map_limits::sanitiseHiCutCurveMode (region.crossfadeHiCutCurveMode);
    worker.crossfadeHiCutCurve = sample_map_limits::hiCutCurve.clamp (region.crossfadeHiCutCurve);

    const int64_t clipLength = juce::jmax ((int64_t) 0, points.sampleEnd - points.sampleStart);
    points.fadeInLength = juce::jlimit ((int64_t) 0, clipLength, source.fadeInLength);
    points.fadeOutLength = juce::jlimit ((int64_t) 0, clipLength, source.fadeOutLength);
}

BatchResult processSelectedFiles (const juce::Array<int>& selectedRegionIndices,
                                  const SampleMapRegionList& regions,
                                  ProgressCallback progress,
                                  RegionJob job,
                                  const ThreadPolicy& threads)
{
    BatchResult result;

    if (selectedRegionIndices.isEmpty())
    {
        result.message = "No regions are selected.";
        return result;
    }

    BatchRunState state (regions);
    // Selection order is kept. An index listed twice makes two jobs, and when applied the later
    // write replaces the earlier one.
    for (const auto index : selectedRegionIndices)
    {
        if (! juce::isPositiveAndBelow (index, regions.size()))
            continue;
        const auto& region = regions.getReference (index);
        state.jobs.push_back ({ index, fileFromPath (region.filePath), region.sampleData, region.sampleRate, displayNameFor (region) });
    }

    if (state.jobs.empty())
    {
        result.message = "No valid regions are selected.";
        return result;
    }

    state.results.assign (state.jobs.size(), {});
    state.jobProgress.assign (state.jobs.size(), 0.0);
    state.outer = std::move (progress);
    state.job = std::move (job);

    if (state.outer && ! state.outer (0.0))
    {
        result.cancelled = true;
        return result;
    }

    // Start the workers. A thread that cannot be started ends the starting: the jobs
    // are claimed from a shared counter, so those that did start take them all, and
    // with none started the calling thread runs them.
    const int wanted = workerCountFor (threads.hardwareThreads, (int) state.jobs.size());
    std::vector<std::thread> workers;
    workers.reserve ((size_t) wanted);
    for (int i = 0; i < wanted; ++i)
    {
        try
        {
            std::function<void()> body = [&state]
            { state.runWorkerLoop(); };
            if (threads.startThread)
                workers.push_back (threads.startThread (std::move (body)));
            else
                workers.emplace_back (std::move (body));
        }
        catch (const std::system_error&)
        {
            break;
        }
    }

    result.threadsUsed = (int) workers.size();
    if (workers.empty())
        state.runWorkerLoop();

    // The join also makes the unlocked result slots visible to this thread, so they must not be
    // read before it.
    for (auto& worker : workers)
        if (worker.joinable())
            worker.join();

    // No writes are gathered after a cancel; changedCount is then the number of jobs that ran to
    // their end, failures included.
    if (state.cancelRequested.load())
    {
        result.cancelled = true;
        result.changedCount = state.finishedJobCount.load();
        return result;
    }

    juce::String candidateMessage;
    bool haveCandidate = false;
    // Walks the jobs in selection order, so the message kept is that of the first failed region in
    // the selection, whichever finished first.
    for (size_t i = 0; i < state.jobs.size(); ++i)
    {
        auto& slot = state.results[i];
        if (slot.success && slot.clipPoints.has_value())
        {
            result.writes.push_back ({ state.jobs[i].regionIndex, std::move (slot) });
            continue;
        }
        if (! haveCandidate)
        {
            haveCandidate = true;
            candidateMessage = slot.message.isNotEmpty() ? slot.message : juce::String ("Couldn't find a valid loop.");
        }
    }

    result.changedCount = (int) result.writes.size();
    // One found loop is enough: 3 of 5 give success with changedCount 3, and no message is set for
    // the other two.
    result.success = result.changedCount > 0;
    if (! result.success)
        result.message = candidateMessage;

    if (state.outer)
        state.outer (1.0);

    return result;
}

int applyBatchResult (SampleMapRegionList& regions, const BatchResult& result)
{
    if (result.cancelled)
        return 0;

    int written = 0;
    for (const auto& write : result.writes)
    {
        // The index is checked again, as this list may be shorter than the one the batch read. A
        // list in another order would pass the check and give the points to the wrong regions.
        if (! juce::isPositiveAndBelow (write.regionIndex, regions.size()) || ! write.result.clipPoints.has_value())
            continue;

        auto& region = regions.getReference (write.regionIndex);
        region.clipPointsOverride = write.result.clipPoints;
        if (write.result.crossfadeCurveId.has_value())
            region.crossfadeCurveId = *write.result.crossfadeCurveId;
        if (write.result.crossfadeHiCutStartHz.has_value())
            region.crossfadeHiCutStartHz = *write.result.crossfadeHiCutStartHz;
        if (write.result.crossfadeHiCutCurveMode.has_value())
            region.crossfadeHiCutCurveMode = *write.result.crossfadeHiCutCurveMode;
        if (write.result.crossfadeHiCutCurve.has_value())
            region.crossfadeHiCutCurve = *write.result.crossfadeHiCutCurve;
        ++written;
    }
    return written;
}
} // namespace sample_map_auto_loop_operations
