#include "samplemap/SampleMapRegionAudioLoader.h"

#include "model/SampleMapSharedAudioReads.h"

#include <juce_events/juce_events.h>

SampleMapRegionAudioLoader::SampleMapRegionAudioLoader (ResultsHandler handler)
    : juce::Thread ("Region audio loader"), onResults (std::move (handler))
{
}

SampleMapRegionAudioLoader::~SampleMapRegionAudioLoader()
{
    signalThreadShouldExit();
    notify();
    // Waits for the current file read to end; the worker is never killed.
    stopThread (-1);
}

void SampleMapRegionAudioLoader::load (std::vector<Request> regionsToLoad)
{
    if (regionsToLoad.empty())
        return;

    {
        const std::lock_guard<std::mutex> guard (lock);
        if (queue.empty())
            queue.swap (regionsToLoad);
        else
            queue.insert (queue.end(), std::make_move_iterator (regionsToLoad.begin()),
                          std::make_move_iterator (regionsToLoad.end()));
    }

    if (! isThreadRunning())
        startThread();
    notify();
}

bool SampleMapRegionAudioLoader::isBusy() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return ! queue.empty() || inFlight > 0;
}

void SampleMapRegionAudioLoader::run()
{
    while (! threadShouldExit())
    {
        std::vector<Request> batch;
        {
            const std::lock_guard<std::mutex> guard (lock);
            batch.swap (queue);
            inFlight += (int) batch.size();
        }

        if (batch.empty())
        {
            wait (-1);
            continue;
        }

        // Regions on one file with one channel mode share one decoded copy.
        std::vector<Result> results;
        results.reserve (batch.size());
        SampleMapSharedAudioReads reads;
        for (auto& request : batch)
        {
            if (threadShouldExit())
                break;

            SampleMapRegion region;
            region.filePath = request.filePath;
            region.channelModeId = request.channelModeId;
            region.sampleRate = 0; // so the read gives the file's rate
            if (! reads.ensureRegionSampleDataLoaded (region))
                continue;

            Result result;
            result.index = request.index;
            result.filePath = std::move (request.filePath);
            result.sampleData = std::move (region.sampleData);
            result.sourceClipPoints = std::move (region.sourceClipPoints);
            result.sampleRate = region.sampleRate;
            results.push_back (std::move (result));
        }

        // The requests (and any audio nobody took) are freed here, on the worker.
        batch.clear();
        reads = {};

        std::weak_ptr<Token> alive = aliveToken;
        auto* self = this;
        juce::MessageManager::callAsync ([alive, self, results = std::move (results)]() mutable
                                         {
            // The loader is destroyed on the message thread, so it is either still
            // alive here or its token is gone.
            if (alive.lock() != nullptr && self->onResults)
                self->onResults (std::move (results)); });

        const std::lock_guard<std::mutex> guard (lock);
        inFlight = 0;
    }
}
