/*
 * Drives the save queue through both of its ways to write, directly and by a background job, and
 * checks what the callbacks report and in which order. The tests hand write() a project from
 * projectOf, and a HeldSave takes the place of the runner: it keeps the job until finish() is
 * called, so the state between start and completion can be looked at on one thread. finish() runs
 * the job, then its completion, which reports the outcome and lets waiting callbacks go on. Where
 * a file is expected, it is loaded back from disk.
 */
#include "project/ProjectSaveQueue.h"

#include "TestScratchFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

// The saves of the open project, one at a time: a small project is written before the
// call returns; a large one by a job the runner takes, which writes the project as it
// was handed over; whatever waits for the save goes on after its completion, in the
// order it came.

namespace
{
// A project of `regions` one-key regions on one layer named `layerName`.
CorvaneProjectDocument::Data projectOf (int regions, const juce::String& layerName = "Layer 1")
{
    CorvaneProjectDocument::Data data;
    data.projectName = "Queue Test";
    SampleMapLayerState layer;
    layer.id = 1;
    layer.name = layerName;
    data.sampleMap.layers.add (layer);
    data.sampleMap.regions.ensureStorageAllocated (regions);
    for (int i = 0; i < regions; ++i)
    {
        SampleMapRegionProjectState region;
        region.filePath = test_scratch::testFolder().getChildFile ("Pad.wav").getFullPathName();
        region.layerId = 1;
        region.lowNote = region.highNote = region.rootNote = i % 128;
        // Region 300 gets key 300 % 128 = 44 and velocity 1 + 2 = 3. Velocity stays within 1 to
        // 127, and a pair of key and velocity comes again only after 128 * 127 = 16256 regions.
        region.lowVelocity = region.highVelocity = 1 + (i / 128) % 127;
        data.sampleMap.regions.add (region);
    }
    return data;
}

// The number of regions the file holds as an independent load reads it; -1 when it
// does not load.
int regionsStoredIn (const juce::File& file)
{
    CorvaneProjectDocument::Data stored;
    juce::String error;
    // An empty project stores 0 regions, so a failed load needs a value that no expected count can
    // equal.
    if (! CorvaneProjectDocument::load (file, stored, error))
        return -1;
    return stored.sampleMap.regions.size();
}

// A runner that keeps the job and the completion for the test to run.
struct HeldSave
{
    ProjectSaveQueue::Job job;
    ProjectSaveQueue::Completion completion;
    // Counts the saves handed to the runner; 0 after a write means the queue did not use it.
    int started = 0;

    ProjectSaveQueue::Runner runner()
    {
        // The lambda holds `this`, so the HeldSave must stay in place while the queue may call it.
        // Only one save is kept: another start replaces job and completion.
        return [this] (ProjectSaveQueue::Job j, ProjectSaveQueue::Completion c)
        {
            ++started;
            job = std::move (j);
            completion = std::move (c);
        };
    }

    // The job's outcome handed to the completion, as the runner does on the message thread.
    ProjectSaveQueue::Outcome finish()
    {
        const auto outcome = job();
        // The completion is taken out before it is called, because a waiting callback may start
        // another save and the runner then assigns `completion` anew. Called in place, the
        // function would be replaced while still running; cleared afterwards, the new save's
        // completion would be lost.
        auto done = std::exchange (completion, {});
        done (outcome);
        return outcome;
    }
};
} // namespace

TEST (ProjectSaveQueue, WhatIsNotLargeOrMayNotWaitIsWrittenBeforeTheCallReturns)
{
    struct Case
    {
        const char* what;
        int regions;
        bool atOnce;
        bool withRunner;
    };
    // A background save needs three things at once: at least backgroundRegions regions, no request
    // to write at once, and a runner. The first two rows lack the size, one of them by a single
    // region; the last two are large enough but lack one of the others.
    const Case cases[] = {
        { "an empty project", 0, false, true },
        { "one region short of the background size", ProjectSaveQueue::backgroundRegions - 1, false, true },
        { "a large project asked to be written at once", ProjectSaveQueue::backgroundRegions, true, true },
        { "a large project without a runner", ProjectSaveQueue::backgroundRegions, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto target = test_scratch::freshFolder ("at-once").getChildFile ("Project.SMP");
        ProjectSaveQueue queue;
        HeldSave held;
        if (c.withRunner)
            queue.runInBackground = held.runner();

        // Stays empty until the callback runs, which tells a callback that never came from a save
        // that failed.
        std::optional<ProjectSaveQueue::Outcome> outcome;
        queue.write (target, projectOf (c.regions), false, c.atOnce, [&outcome] (const ProjectSaveQueue::Outcome& o)
                     { outcome = o; });

        ASSERT_TRUE (outcome.has_value());
        EXPECT_TRUE (outcome->written) << outcome->error;
        EXPECT_TRUE (outcome->error.isEmpty());
        EXPECT_EQ (held.started, 0);
        EXPECT_FALSE (queue.isRunning());
        EXPECT_EQ (regionsStoredIn (target), c.regions);

        bool ran = false;
        // With no save running, the callback must run inside whenFinished itself, not be kept for
        // a later save.
        queue.whenFinished ([&ran]
                            { ran = true; });
        EXPECT_TRUE (ran) << "nothing to wait for";
    }
}

TEST (ProjectSaveQueue, ALargeProjectIsWrittenByTheJobAsItWasHandedOverAndWhatWaitsGoesOnAfterInOrder)
{
    const auto target = test_scratch::freshFolder ("large").getChildFile ("Large.SMP");
    ProjectSaveQueue queue;
    HeldSave held;
    queue.runInBackground = held.runner();

    std::vector<juce::String> order;
    {
        // The block ends the life of `data` before the job runs, so a job that merely referred to
        // it would fail here.
        auto data = projectOf (ProjectSaveQueue::backgroundRegions, "Handed Over");
        queue.write (target, std::move (data), false, false, [&order] (const ProjectSaveQueue::Outcome& o)
                     { order.push_back (o.written ? "saved" : "failed: " + o.error); });
    }

    ASSERT_EQ (held.started, 1);
    EXPECT_TRUE (queue.isRunning());
    EXPECT_FALSE (target.exists()) << "nothing is written before the job runs";
    queue.whenFinished ([&order]
                        { order.push_back ("first"); });
    queue.whenFinished ([&order]
                        { order.push_back ("second"); });
    EXPECT_TRUE (order.empty());

    // The caller's copy is gone: the job writes its own.
    const auto outcome = held.finish();
    ASSERT_TRUE (outcome.written) << outcome.error;
    // The callback given to write() comes before those given to whenFinished(), which keep their
    // own order.
    EXPECT_EQ (order, (std::vector<juce::String> { "saved", "first", "second" }));
    EXPECT_FALSE (queue.isRunning());

    CorvaneProjectDocument::Data stored;
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::load (target, stored, error)) << error;
    ASSERT_EQ (stored.sampleMap.layers.size(), 1);
    EXPECT_EQ (stored.sampleMap.layers[0].name, "Handed Over");
    EXPECT_EQ (stored.sampleMap.regions.size(), ProjectSaveQueue::backgroundRegions);
}

TEST (ProjectSaveQueue, ASaveStartedByWhatWaitedMakesTheRestWaitForIt)
{
    const auto folder = test_scratch::freshFolder ("chained");
    ProjectSaveQueue queue;
    HeldSave held;
    queue.runInBackground = held.runner();

    std::vector<juce::String> order;
    queue.write (folder.getChildFile ("One.SMP"), projectOf (ProjectSaveQueue::backgroundRegions), false, false,
                 [&order] (const ProjectSaveQueue::Outcome&)
                 { order.push_back ("one saved"); });
    // Runs inside the first held.finish(), so write() is called again while the queue is still
    // working through its waiting callbacks.
    queue.whenFinished ([&]
                        {
                            order.push_back ("second save starts");
                            queue.write (folder.getChildFile ("Two.SMP"), projectOf (ProjectSaveQueue::backgroundRegions), false,
                                         false, [&order] (const ProjectSaveQueue::Outcome&)
                                         { order.push_back ("two saved"); }); });
    // Queued before the second save exists, yet it must wait for that one too.
    queue.whenFinished ([&order]
                        { order.push_back ("after both"); });

    held.finish();
    EXPECT_EQ (order, (std::vector<juce::String> { "one saved", "second save starts" }));
    EXPECT_TRUE (queue.isRunning());
    // Stops here if no second save was handed over: `completion` would be empty, and the next
    // finish() would throw on calling it.
    ASSERT_EQ (held.started, 2);

    held.finish();
    EXPECT_EQ (order, (std::vector<juce::String> { "one saved", "second save starts", "two saved", "after both" }));
    EXPECT_FALSE (queue.isRunning());
    EXPECT_EQ (regionsStoredIn (folder.getChildFile ("Two.SMP")), ProjectSaveQueue::backgroundRegions);
}

TEST (ProjectSaveQueue, AWriteThatFailsReportsOneSentenceHereAndInTheBackground)
{
    // The target's folder cannot exist: a file stands where it would be.
    const auto blocker = test_scratch::freshFolder ("failing").getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    const auto target = blocker.getChildFile ("Project.SMP");

    // One region takes the direct way and backgroundRegions the job, so both must report the same
    // kind of failure.
    for (const int regions : { 1, ProjectSaveQueue::backgroundRegions })
    {
        SCOPED_TRACE (regions);
        ProjectSaveQueue queue;
        HeldSave held;
        queue.runInBackground = held.runner();
        std::optional<ProjectSaveQueue::Outcome> outcome;
        queue.write (target, projectOf (regions), false, false, [&outcome] (const ProjectSaveQueue::Outcome& o)
                     { outcome = o; });
        // The direct write leaves no job behind, and calling an empty one would throw.
        if (held.started > 0)
            held.finish();

        ASSERT_TRUE (outcome.has_value());
        EXPECT_FALSE (outcome->written);
        EXPECT_TRUE (outcome->error.endsWithChar ('.')) << outcome->error;
        EXPECT_FALSE (queue.isRunning());
        // The failed save must not have replaced the blocking file with a folder.
        EXPECT_TRUE (blocker.existsAsFile());
    }
}

TEST (ProjectSaveQueue, ACompletionAfterTheQueueIsGoneStillReportsAndDropsWhatWaited)
{
    const auto target = test_scratch::freshFolder ("gone").getChildFile ("Gone.SMP");
    auto queue = std::make_unique<ProjectSaveQueue>();
    HeldSave held;
    queue->runInBackground = held.runner();

    std::optional<bool> written;
    queue->write (target, projectOf (ProjectSaveQueue::backgroundRegions), false, false,
                  [&written] (const ProjectSaveQueue::Outcome& o)
                  { written = o.written; });
    bool waitedRan = false;
    queue->whenFinished ([&waitedRan]
                         { waitedRan = true; });
    // The job and its completion live on in `held`, so they must work without the queue that made
    // them.
    queue.reset();

    held.finish();
    // The write still happens and reports true; an empty optional would mean that the callback was
    // lost.
    EXPECT_EQ (written, std::optional<bool> (true));
    EXPECT_FALSE (waitedRan);
}
