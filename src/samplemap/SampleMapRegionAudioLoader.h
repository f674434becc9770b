#pragma once

#include "model/SampleMapRegion.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Loads the audio of regions that have none (made from a project or a list of paths)
// on a worker thread of its own, so the message thread never waits for a file.
// The worker is handed only what a read needs (the path and the channel mode), so
// queueing a map of 100,000 regions copies no region; the results come back on the
// message thread, where the owner installs them into its live regions and publishes
// again.
//
// Owned and called on the message thread. The destructor asks the worker to stop and
// waits for it to return (a file read is never interrupted); results still in flight
// are dropped.
class SampleMapRegionAudioLoader : private juce::Thread
{
public:
    struct Result
    {
        int index = -1;        // the region's index when it was queued
        juce::String filePath; // the path that was read
        SampleMapSampleDataPtr sampleData;
        std::optional<WaveformClipPoints> sourceClipPoints; // the file's loop and clip points, if it has any
        int sampleRate = 0;
    };

    // What the worker needs to read one region's audio.
    struct Request
    {
        int index = -1; // reported back in the result
        juce::String filePath;
        int channelModeId = 0;
    };

    // Message thread: the regions that could be read, in queue order.
    using ResultsHandler = std::function<void (std::vector<Result>)>;

    explicit SampleMapRegionAudioLoader (ResultsHandler onResults);
    ~SampleMapRegionAudioLoader() override;

    // Queues the regions' reads; the index is what the result reports.
    void load (std::vector<Request> regionsToLoad);

    // Whether regions are queued or being read (tests).
    bool isBusy() const;

private:
    void run() override;

    struct Token
    {};
    ResultsHandler onResults;
    std::shared_ptr<Token> aliveToken = std::make_shared<Token>();
    mutable std::mutex lock;
    std::vector<Request> queue; // guarded by lock
    int inFlight = 0;           // guarded by lock
};
