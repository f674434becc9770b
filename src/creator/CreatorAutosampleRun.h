#pragma once

#include "audio/RealtimeCapture.h"
#include "model/SampleMapRegionList.h"
#include "creator/CreatorCaptureFiles.h"
#include "creator/CreatorCapturePlan.h"
#include "model/SampleMapProjectState.h"
#include "project/CreatorProjectState.h"

#include <juce_core/juce_core.h>

#include <functional>

// The Creator's autosampling run: every cell of the plan and every round robin
// captured one after another, each capture written as WAV files into the run's folder
// and described as regions on the layers of its round robin. The run works on copies
// of its settings taken on the message thread before it starts, so it reads nothing
// of the page while it goes; it reaches the page only through its status sink.
namespace corvane::creator
{
// How a finished run reaches the sample map.
enum class CreatorAutosampleCommitMode : int
{
    Replace = 0, // the run's map becomes the whole sample map
    Add = 1      // the run's layers and regions join the map that is there
};

// What a run hands to its completion: the shape of a project with a success flag and
// an error sentence in front. `sampleMap` holds the run's map after success, and after
// a failure the part captured before it (its layers and the regions of every capture
// written; empty when none was).
struct CorvaneAutoSampleResult
{
    bool success = false;
    juce::String error;
    juce::String projectName { "New Project" };
    int selectedTab = 0;
    CreatorProjectState creator;
    SampleMapProjectState sampleMap;
    int capturesMade = 0;    // captures whose files were written
    int capturesPlanned = 0; // cells x round robins; 0 when the run stopped before capturing
};

// Everything a run reads, copied before it starts.
struct AutosampleRunSettings
{
    juce::String projectName;  // the project's name when the run started
    PlanSettings planSettings; // round robins, note length, release, threshold, bit depth
    int sourceMode = CorvaneCreatorAutosampleController::offlineSource;
    int renderChannelCount = 2;      // 1 or 2
    juce::String midiOutputId;       // online source
    int midiChannel = 1;             // online source
    juce::String audioInputId;       // online source
    juce::Array<CaptureCell> cells;  // in capture order
    SampleMapRegionList planRegions; // cell i goes with plan region i
    juce::File runFolder;
};

// Plays one cell and returns its audio (CorvaneCreatorAutosampleController::renderCapture
// in the application). shouldCancel is asked while the capture runs.
using AutosampleCaptureFunction = std::function<bool (const AutosampleRunSettings& settings, bool captureRelease,
                                                      const CaptureCell& cell, realtime_capture::CreatorReleaseCapture& capture,
                                                      juce::String& error,
                                                      const CorvaneCreatorAutosampleController::ShouldCancel& shouldCancel)>;

// Takes a fraction 0..1 of the run; false once the user has cancelled.
using AutosampleProgressFunction = std::function<bool (double)>;

// Where a run tells the page what it is doing. Called on the run's thread.
class AutosampleStatusSink
{
public:
    virtual ~AutosampleStatusSink() = default;

    // Before every capture. The online source pauses here; false (with the reason in
    // `error`) ends the run.
    virtual bool waitBeforeOnlineCaptureIfNeeded (int sourceMode, int cellIndex, int captureIndex, int captureCount,
                                                  int roundRobin, int roundRobinCount,
                                                  const AutosampleProgressFunction& progress, juce::String& error) = 0;
    virtual void publishCapturing (int cellIndex, int captureIndex, int captureCount, int roundRobin, int roundRobinCount) = 0;
    virtual void publishFileCaptureComplete (int cellIndex, int roundRobin, int roundRobinCount, int captureNumber,
                                             int captureCount, const juce::File& file, const juce::String& name,
                                             int channelCount, int sampleRate) = 0;
};

// The whole run. Round robins are limited to 1..10; release is captured when the plan
// asks for it and the note lasts at least 0.1 s. Progress is reported before every
// capture as the share of captures finished, then 0.995 and 1.0 at the end; a false
// answer ends the run with "Capture cancelled.". Every failure returns at once with
// one sentence in `error` and the captures made so far as a partial map; their files
// stay in the run folder for the completion to keep or remove.
// An empty progress function runs to the end and cannot be cancelled.
CorvaneAutoSampleResult runAutosample (const AutosampleRunSettings& settings, const AutosampleCaptureFunction& capture,
                                       AutosampleStatusSink& status, const AutosampleProgressFunction& progress);

// The rate a capture's files are written at: the capture rate rounded to the nearest
// integer (halves away from zero), at least 1.
int captureFileSampleRate (double captureSampleRate) noexcept;
} // namespace corvane::creator
