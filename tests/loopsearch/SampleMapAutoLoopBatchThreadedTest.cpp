#include "loopsearch/SampleMapAutoLoopOperations.h"
#include "model/SampleMapRegionList.h"

#include "TestScratchFolder.h"
#include "model/ProgressCancelledMarker.h"
#include "support/ThreadWaits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <chrono>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

using namespace sample_map_auto_loop_operations;

// The batch engine over fake regions (audio in memory, no file) and fake per-region
// jobs, so every case is about the engine: jobs, threads, progress, cancel, messages
// and the write-back.

namespace
{
SampleMapSampleDataPtr ramp (int frames, int channels = 1)
{
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign ((size_t) channels, std::vector<float> ((size_t) frames));
    for (auto& c : data->channels)
        for (int i = 0; i < frames; ++i)
            c[(size_t) i] = (float) std::sin (0.05 * i);
    return data;
}

SampleMapRegion fakeRegion (const juce::String& name, int frames = 1000)
{
    SampleMapRegion region;
    region.name = name;
    region.filePath = "/no/such/folder/" + name + ".wav";
    region.sampleRate = 48000;
    region.sampleData = ramp (frames);
    return region;
}

SampleMapRegionList fakeRegions (int count, int frames = 1000)
{
    SampleMapRegionList regions;
    for (int i = 0; i < count; ++i)
        regions.add (fakeRegion ("r" + juce::String (i), frames));
    return regions;
}

juce::Array<int> allOf (const SampleMapRegionList& regions)
{
    juce::Array<int> selection;
    for (int i = 0; i < regions.size(); ++i)
        selection.add (i);
    return selection;
}

// A job that sets a loop from frame 10 to 20 plus the region index (so each region's
// result is recognisable) with the given crossfade.
RegionJob settingLoop (int64_t crossfade = 0)
{
    return [crossfade] (WaveformProcessingWorker& worker, int index, juce::String&, ProgressCallback progress)
    {
        if (progress && ! progress (0.5))
            return false;
        worker.crossfadeCurve = 3;
        waveform_clip_editing::applyLoopSelection (worker.clipPoints, 10 + index, 20 + index, crossfade,
                                                   waveform_clip_editing::clampOnly, worker.loopMode);
        return true;
    };
}

ThreadPolicy machineWith (unsigned hardwareThreads)
{
    ThreadPolicy policy;
    policy.hardwareThreads = hardwareThreads;
    return policy;
}
} // namespace

TEST (SampleMapAutoLoopBatchThreaded, WorkerCountFollowsTheHardwareAndTheJobs)
{
    struct Case
    {
        unsigned hardware;
        int jobs;
        int expected;
    };
    // Hardware threads minus one, at least one, at most eight, at most one a job.
    const Case cases[] = {
        { 0, 5, 1 },
        { 1, 5, 1 },
        { 2, 5, 1 },
        { 4, 5, 3 },
        { 8, 352, 7 },
        { 9, 20, 8 },
        { 64, 352, 8 },
        { 12, 3, 3 },
        { 2, 3, 1 },
        { 12, 0, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (workerCountFor (c.hardware, c.jobs), c.expected) << c.hardware << " threads, " << c.jobs << " jobs";
}

TEST (SampleMapAutoLoopBatchThreaded, ThreeRegionsOnTwelveThreadsRunOnThreeWorkersAndOnTwoThreadsOnOne)
{
    const auto regions = fakeRegions (3);
    for (const auto& [hardware, expected] : { std::pair<unsigned, int> { 12, 3 }, { 2, 1 } })
    {
        std::mutex lock;
        std::set<std::thread::id> seen;
        std::atomic<int> running { 0 }, mostAtOnce { 0 };
        thread_waits::Count arrived;
        // Each job holds its worker until as many jobs as workers are expected have
        // started, so a quick worker cannot take a second job before a slow one has
        // started. (Fewer workers than expected end the wait only at the hang deadline.)
        auto job = [&, expectedWorkers = expected] (WaveformProcessingWorker&, int, juce::String&, ProgressCallback)
        {
            const int now = ++running;
            arrived.add();
            int most = mostAtOnce.load();
            while (now > most && ! mostAtOnce.compare_exchange_weak (most, now))
            {}
            {
                std::lock_guard<std::mutex> g (lock);
                seen.insert (std::this_thread::get_id());
            }
            arrived.waitForAtLeast (expectedWorkers);
            --running;
            return true;
        };
        const auto result = processSelectedFiles (allOf (regions), regions, {}, job, machineWith (hardware));
        EXPECT_EQ (result.threadsUsed, expected);
        EXPECT_EQ ((int) seen.size(), expected);
        EXPECT_FALSE (seen.count (std::this_thread::get_id())) << "jobs run on the workers, not the calling thread";
        EXPECT_LE (mostAtOnce.load(), expected);
        EXPECT_EQ (result.changedCount, 3);
    }
}

TEST (SampleMapAutoLoopBatchThreaded, EmptyAndInvalidSelectionsEndWithTheirSentenceAndNoProgress)
{
    const auto regions = fakeRegions (2);
    int calls = 0;
    auto counting = [&calls] (double)
    { ++calls; return true; };

    auto result = processSelectedFiles ({}, regions, counting, settingLoop());
    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.message, "No regions are selected.");

    result = processSelectedFiles ({ -1, 2, 7 }, regions, counting, settingLoop());
    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.message, "No valid regions are selected.");
    EXPECT_EQ (calls, 0);
}

TEST (SampleMapAutoLoopBatchThreaded, MessagesNameTheRegionByItsNameFileNameOrAsSelectedRegion)
{
    SampleMapRegionList regions;
    regions.add (fakeRegion ("x"));
    regions.getReference (0).name = "  Flute C4 ";
    regions.add (fakeRegion ("y"));
    regions.getReference (1).name = "";
    regions.getReference (1).filePath = "/Samples/Cello A2.wav";
    regions.add (fakeRegion ("z"));
    regions.getReference (2).name = " ";
    regions.getReference (2).filePath = "";

    const juce::String expected[] = { "Couldn't find a valid loop for Flute C4.", "Couldn't find a valid loop for Cello A2.wav.",
                                      "Couldn't find a valid loop for selected region." };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (displayNameFor (regions.getReference (i)), expected[i].fromFirstOccurrenceOf ("for ", false, false).dropLastCharacters (1));
        const auto result = processSelectedFiles ({ i }, regions, {}, [] (WaveformProcessingWorker&, int, juce::String&, ProgressCallback)
                                                  { return false; });
        EXPECT_FALSE (result.success);
        EXPECT_EQ (result.message, expected[i]);
    }
}

TEST (SampleMapAutoLoopBatchThreaded, AudioComesFromTheFileElseFromMemoryAtTheStoredRateElseTheJobFails)
{
    const auto scratch = test_scratch::freshFolder ("batch");
    SampleMapRegionList regions;

    // Gone file, audio in memory at 22050 Hz with two channels.
    auto inMemory = fakeRegion ("memory", 777);
    inMemory.sampleRate = 22050;
    inMemory.sampleData = ramp (777, 2);
    regions.add (inMemory);

    // Neither file nor audio.
    auto nothing = fakeRegion ("Nothing");
    nothing.sampleData = nullptr;
    regions.add (nothing);

    // Empty audio and a folder where the file should be.
    auto folder = fakeRegion ("Folder");
    folder.filePath = scratch.getFullPathName();
    folder.sampleData = std::make_shared<SampleMapSampleData>();
    regions.add (folder);

    std::mutex lock;
    std::map<int, std::pair<int, int64_t>> seen;
    auto job = [&] (WaveformProcessingWorker& worker, int index, juce::String&, ProgressCallback)
    {
        std::lock_guard<std::mutex> g (lock);
        seen[index] = { worker.sampleRate, worker.totalFrames };
        return true;
    };

    const auto result = processSelectedFiles ({ 1, 0, 2 }, regions, {}, job, machineWith (4));
    EXPECT_TRUE (result.success);
    EXPECT_EQ (result.changedCount, 1);
    ASSERT_EQ (seen.size(), 1u) << "the job runs only for the region that loaded";
    EXPECT_EQ (seen[0], std::make_pair (22050, (int64_t) 777));
    EXPECT_TRUE (result.message.isEmpty()) << "failures beside a success are not reported";

    // Without the success, the first failure in selection order is the message.
    const auto failed = processSelectedFiles ({ 2, 1 }, regions, {}, job);
    EXPECT_FALSE (failed.success);
    EXPECT_EQ (failed.message, "Couldn't load Folder.");
}

TEST (SampleMapAutoLoopBatchThreaded, TheFirstFailureInSelectionOrderIsReportedWhateverOrderTheWorkersFinish)
{
    const auto regions = fakeRegions (6);
    // The other regions fail at once with their own sentence; region 1 fails last, with
    // none, once every other job of the batch has failed.
    thread_waits::Count othersFailed;
    int otherJobs = 0;
    auto job = [&] (WaveformProcessingWorker&, int index, juce::String& error, ProgressCallback)
    {
        if (index == 1)
        {
            EXPECT_TRUE (othersFailed.waitForAtLeast (otherJobs)) << "the other jobs never ran beside region 1's";
            return false;
        }
        error = "Region " + juce::String (index) + " has no sustain.";
        othersFailed.add();
        return false;
    };
    otherJobs = 2;
    const auto result = processSelectedFiles ({ 1, 4, 5 }, regions, {}, job, machineWith (8));
    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.changedCount, 0);
    EXPECT_EQ (result.message, "Couldn't find a valid loop for r1.");

    othersFailed.reset();
    otherJobs = 1;
    const auto second = processSelectedFiles ({ 4, 1 }, regions, {}, job, machineWith (8));
    EXPECT_EQ (second.message, "Region 4 has no sustain.");
}

TEST (SampleMapAutoLoopBatchThreaded, ProgressRisesFromZeroToOneFromOneThreadAtATime)
{
    const auto regions = fakeRegions (40);
    std::mutex lock;
    std::vector<double> reports;
    std::atomic<int> inside { 0 };
    bool overlapped = false;
    auto outer = [&] (double p)
    {
        if (++inside > 1)
            overlapped = true;
        {
            std::lock_guard<std::mutex> g (lock);
            reports.push_back (p);
        }
        --inside;
        return true;
    };
    auto job = [] (WaveformProcessingWorker&, int, juce::String&, ProgressCallback progress)
    {
        for (int step = 1; step <= 20; ++step)
            if (! progress (step / 20.0))
                return false;
        return true;
    };

    const auto result = processSelectedFiles (allOf (regions), regions, outer, job, machineWith (8));
    ASSERT_TRUE (result.success);
    EXPECT_FALSE (overlapped);
    ASSERT_GE (reports.size(), 3u);
    EXPECT_EQ (reports.front(), 0.0);
    EXPECT_EQ (reports.back(), 1.0);
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_GE (reports[i], reports[i - 1]) << "each job's share only grows, so their mean only rises";
    // 40 jobs × (2 load reports + 20 search reports + 1 end report) unthinned would be
    // 920 calls; the thinning and the end reports leave far fewer.
    EXPECT_LT (reports.size(), 400u);
}

TEST (SampleMapAutoLoopBatchThreaded, CancelDuringTheSearchStopsEveryJobAtItsNextCheckAndWritesNothing)
{
    const auto regions = fakeRegions (30);
    std::atomic<bool> userCancelled { false };
    thread_waits::Count jobsStarted;
    std::atomic<int> stoppedByTheCheck { 0 };
    auto outer = [&] (double)
    { return ! userCancelled.load(); };
    // Each job searches "forever", checking its progress between steps; only a hang
    // keeps the cancel from it until the deadline, and then it ends as if it had found
    // its loop.
    auto job = [&] (WaveformProcessingWorker&, int, juce::String& error, ProgressCallback progress)
    {
        jobsStarted.add();
        const auto giveUp = std::chrono::steady_clock::now() + thread_waits::hangDeadline;
        while (std::chrono::steady_clock::now() < giveUp)
        {
            if (! progress (0.5))
            {
                ++stoppedByTheCheck;
                error = sample_map_batch_progress_ui::cancelledMarker;
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    };

    BatchResult result;
    std::thread batch ([&]
                       { result = processSelectedFiles (allOf (regions), regions, outer, job, machineWith (5)); });
    const bool allStarted = jobsStarted.waitForAtLeast (4);
    userCancelled = true;
    batch.join();
    ASSERT_TRUE (allStarted);

    EXPECT_TRUE (result.cancelled);
    EXPECT_FALSE (result.success);
    EXPECT_TRUE (result.writes.empty());
    EXPECT_EQ (result.changedCount, 0);
    EXPECT_EQ (jobsStarted.get(), 4) << "no job starts after the cancel";
    EXPECT_EQ (stoppedByTheCheck.load(), 4) << "every running job stops at its next check";
}

TEST (SampleMapAutoLoopBatchThreaded, CancelAfterSomeJobsFinishedStillWritesNothingAndCountsThem)
{
    const auto regions = fakeRegions (10);
    std::atomic<int> reports { 0 };
    // The end report of the third finished job (one worker: jobs run in order) cancels.
    auto outer = [&] (double p)
    { return ! (p > 0.0 && p >= 0.3 - 1e-9 && ++reports > 0); };
    const auto result = processSelectedFiles (allOf (regions), regions, outer, settingLoop(), machineWith (2));
    EXPECT_TRUE (result.cancelled);
    EXPECT_TRUE (result.writes.empty());
    EXPECT_EQ (result.changedCount, 3);
}

TEST (SampleMapAutoLoopBatchThreaded, CancelBeforeTheFirstWorkerStartsRunsNoJob)
{
    const auto regions = fakeRegions (3);
    std::atomic<int> jobs { 0 };
    auto job = [&] (WaveformProcessingWorker&, int, juce::String&, ProgressCallback)
    { ++jobs; return true; };
    const auto result = processSelectedFiles (
        allOf (regions), regions, [] (double)
        { return false; },
        job);
    EXPECT_TRUE (result.cancelled);
    EXPECT_EQ (result.changedCount, 0);
    EXPECT_EQ (jobs.load(), 0);
    EXPECT_EQ (result.threadsUsed, 0);
}

TEST (SampleMapAutoLoopBatchThreaded, WorkerThreadsThatCannotStartLeaveTheJobsToThoseThatDidOrToTheCallingThread)
{
    const auto regions = fakeRegions (12);
    for (const int startable : { 0, 1, 3 })
    {
        int started = 0;
        ThreadPolicy policy = machineWith (16);
        policy.startThread = [&] (std::function<void()> body)
        {
            if (started == startable)
                throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again));
            ++started;
            return std::thread (std::move (body));
        };

        std::mutex lock;
        std::set<std::thread::id> seen;
        thread_waits::Count arrived;
        // The first jobs wait until every started worker holds one.
        auto job = [&] (WaveformProcessingWorker& worker, int index, juce::String& error, ProgressCallback progress)
        {
            {
                std::lock_guard<std::mutex> g (lock);
                seen.insert (std::this_thread::get_id());
            }
            arrived.add();
            arrived.waitForAtLeast (juce::jmax (1, startable));
            return settingLoop() (worker, index, error, std::move (progress));
        };
        const auto result = processSelectedFiles (
            allOf (regions), regions, [] (double)
            { return true; },
            job, policy);
        EXPECT_TRUE (result.success) << startable;
        EXPECT_EQ (result.changedCount, 12) << startable;
        EXPECT_EQ (result.threadsUsed, startable);
        EXPECT_EQ ((int) seen.size(), juce::jmax (1, startable));
        EXPECT_EQ (seen.count (std::this_thread::get_id()) == 1, startable == 0);
    }
}

TEST (SampleMapAutoLoopBatchThreaded, TheBatchWritesNothingItselfAndTheWriteBackKeepsSelectionOrder)
{
    auto regions = fakeRegions (3);
    regions.getReference (0).loopModeId = 3;
    regions.getReference (1).crossfadeCurveId = 1;
    regions.getReference (1).crossfadeHiCutStartHz = 900;
    const auto before = regions;

    // Region 1 twice: once with a crossfade, later without; the later one stays.
    std::atomic<int> calls { 0 };
    auto job = [&] (WaveformProcessingWorker& worker, int index, juce::String& error, ProgressCallback progress)
    {
        const bool first = index == 1 && calls++ == 0;
        return settingLoop (first ? 5 : 0) (worker, index, error, std::move (progress));
    };
    const auto result = processSelectedFiles ({ 0, 1, 1 }, regions, {}, job, machineWith (1));
    ASSERT_TRUE (result.success);
    EXPECT_EQ (result.changedCount, 3);
    ASSERT_EQ (result.writes.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (regions.getReference (i).clipPointsOverride, before.getReference (i).clipPointsOverride);

    const int written = applyBatchResult (regions, result);
    EXPECT_EQ (written, 3);
    // Loop 10 + index .. 20 + index inside the whole 1000-frame clip.
    EXPECT_EQ (regions.getReference (0).clipPointsOverride, (WaveformClipPoints { 0, 999, 10, 20, 0, 0, 0 }));
    EXPECT_EQ (regions.getReference (1).clipPointsOverride, (WaveformClipPoints { 0, 999, 11, 21, 0, 0, 0 }));
    EXPECT_EQ (regions.getReference (0).loopModeId, 3) << "the loop mode stays";
    // The later job had no crossfade, so it carries no curve: the earlier job's curve,
    // written first, stays, and the hi-cut is the region's own as the batch loaded it.
    EXPECT_EQ (regions.getReference (1).crossfadeCurveId, 3);
    EXPECT_EQ (regions.getReference (1).crossfadeHiCutStartHz, 900);
    EXPECT_EQ (regions.getReference (2).crossfadeCurveId, before.getReference (2).crossfadeCurveId);
    EXPECT_FALSE (regions.getReference (2).clipPointsOverride.has_value());

    // A crossfade carries the worker's curve and the region's hi-cut as the batch loaded it.
    auto withCrossfade = processSelectedFiles ({ 1 }, before, {}, settingLoop (5));
    ASSERT_EQ (withCrossfade.writes.size(), 1u);
    const auto& slot = withCrossfade.writes.front().result;
    EXPECT_EQ (slot.crossfadeCurveId, 3);
    EXPECT_EQ (slot.crossfadeHiCutStartHz, 900);
    EXPECT_EQ (slot.crossfadeHiCutCurveMode, 1);
    EXPECT_EQ (slot.crossfadeHiCutCurve, -70);

    // A write whose region is gone is skipped; a cancelled result writes nothing.
    auto shorter = before;
    shorter.removeRange (1, 2);
    EXPECT_EQ (applyBatchResult (shorter, withCrossfade), 0);
    withCrossfade.cancelled = true;
    auto untouched = before;
    EXPECT_EQ (applyBatchResult (untouched, withCrossfade), 0);
    EXPECT_FALSE (untouched.getReference (1).clipPointsOverride.has_value());
}

TEST (SampleMapAutoLoopBatchThreaded, TheWorkerStartsFromTheRegionsStoredPointsLimitedToItsSample)
{
    struct Case
    {
        const char* what;
        std::optional<WaveformClipPoints> override_, source;
        WaveformClipPoints expected;
    };
    // 1000 frames: last frame 999.
    const Case cases[] = {
        { "nothing stored: the whole sample", std::nullopt, std::nullopt, { 0, 999, -1, -1, 0, 0, 0 } },
        { "the override wins", WaveformClipPoints { 100, 900, 200, 800, 50, 10, 20 }, WaveformClipPoints { 1, 2, -1, -1, 0, 0, 0 }, { 100, 900, 200, 800, 50, 10, 20 } },
        { "imported points", std::nullopt, WaveformClipPoints { 5, 500, -1, -1, 0, 0, 0 }, { 5, 500, -1, -1, 0, 0, 0 } },
        // The end beyond the data is limited to 999; the loop end to it; the crossfade
        // to the 300 frames before the loop; the fades to the clip (989 frames).
        { "beyond the sample", WaveformClipPoints { 10, 5000, 310, 4000, 600, 2000, -4 }, std::nullopt, { 10, 999, 310, 999, 300, 989, 0 } },
        // A loop end before its start is no loop.
        { "backwards loop", WaveformClipPoints { 0, 999, 500, 400, 30, 0, 0 }, std::nullopt, { 0, 999, -1, -1, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        auto region = fakeRegion ("r");
        region.clipPointsOverride = c.override_;
        region.sourceClipPoints = c.source;
        region.crossfadeHiCutStartHz = 5;
        region.crossfadeHiCutCurveMode = 7;
        region.crossfadeHiCutCurve = 300;
        region.crossfadeCurveId = 3;
        WaveformProcessingWorker worker;
        ASSERT_TRUE (worker.loadFromChannelSamples (region.sampleData->floatChannels(), 48000));
        prepareWorker (worker, region);
        EXPECT_EQ (worker.clipPoints, c.expected) << c.what;
        EXPECT_EQ (worker.crossfadeCurve, 3);
        EXPECT_EQ (worker.crossfadeHiCutStartHz, 20);
        EXPECT_EQ (worker.crossfadeHiCutCurveMode, 1);
        EXPECT_EQ (worker.crossfadeHiCutCurve, 100);
    }
}
