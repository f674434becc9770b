#pragma once

#include "model/SampleMapRegion.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Loads the audio of regions that have none (made from a project or a list of paths)
// on a worker thread of its own, so the message thread never waits for a file.
// The worker reads copies of the regions; the results come back on the message
// thread, where the owner installs them into its live regions and publishes again.
//
// Owned and called on the message thread. The destructor asks the worker to stop and
// waits for it to return (a file read is never interrupted); results still in flight
// are dropped.
class SampleMapRegionAudioLoader : private juce::Thread
{
public:
    struct Result
    {
        int index = -1;          // the region's index when it was queued
        juce::String filePath;   // the path that was read
        SampleMapSampleDataPtr sampleData;
        std::optional<WaveformClipPoints> sourceClipPoints; // the file's, when the region had none
        int sampleRate = 0;
    };

    // Message thread: the regions that could be read, in queue order.
    using ResultsHandler = std::function<void (std::vector<Result>)>;

    explicit SampleMapRegionAudioLoader (ResultsHandler onResults);
    ~SampleMapRegionAudioLoader() override;

    // Queues copies of the regions for reading; the index is what the result reports.
    void load (std::vector<std::pair<int, SampleMapRegion>> regionsToLoad);

    // Whether regions are queued or being read (tests).
    bool isBusy() const;

private:
    void run() override;

    struct Token {};
    ResultsHandler onResults;
    std::shared_ptr<Token> aliveToken = std::make_shared<Token>();
    mutable std::mutex lock;
    std::vector<std::pair<int, SampleMapRegion>> queue; // guarded by lock
    int inFlight = 0;                                    // guarded by lock
};
