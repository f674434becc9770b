#pragma once

#include "audio/RealtimeCapture.h"
#include "creator/CreatorCapturePlan.h"
#include "model/SampleMapLayerState.h"
#include "model/SampleMapRegionProjectState.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

// The files, names, regions and layers of the Creator's captures. Every capture of a
// run is written as stem + ".wav" (and stem + "-release.wav" for a release tail) in the
// run's capture folder and described as a region on the layer of its round robin.
// Stateless; any thread (each thread draws its tags from its own random generator).
class CreatorCaptureEngine;

namespace corvane::creator
{
inline constexpr int maximumRoundRobins = 10;

// The name of a key with sharps and middle C (60) as "C3": 0 is "C-2", 127 "G8". The
// key is clamped to 0..127.
juce::String captureNoteName (int midiNote);

// The channel mode a capture's region takes: 4 (the mean of both channels) for one
// channel, 1 (stereo) otherwise; the same rule as a region made from any sample file.
int captureChannelModeId (int channelCount) noexcept;

// The region name of a cell: note name, " Vel ", low and high velocity as stored in
// the cell ("C3 Vel 90-127").
juce::String makeAutoSampleRegionName (const CaptureCell& cell);

// The four-character tag of a 64-bit value read as unsigned: its four lowest base-36
// digits, least significant first, from "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ".
juce::String captureFileTag (juce::int64 value);

// One channel vector per channel of the buffer, holding all its frames; an empty
// buffer gives an empty list.
struct CorvaneCreatorCapture
{
    static std::vector<std::vector<float>> toChannelSamples (const juce::AudioBuffer<float>& buffer);
};

struct CorvaneCreatorAutosampleController
{
    // "RR<r>-" (only when the run has more than one round robin; r clamped to 1..10),
    // the note name of the cell's root key, "-", its high velocity clamped to 1..127,
    // "-" and a tag drawn from the calling thread's random generator.
    static juce::String buildAutoSampleFileStem (const CaptureCell& cell, int roundRobin, int roundRobinCount);

    // The same, with the tag drawn again while the capture folder already holds a
    // capture file (".wav" or "-release.wav") with that stem, so a capture never
    // replaces another one. Empty when no free tag was found after many draws.
    static juce::String buildAutoSampleFileStem (const CaptureCell& cell, int roundRobin, int roundRobinCount,
                                                 const juce::File& captureFolder);
    static juce::String buildAutoSampleFileStem (const CaptureCell& cell, int roundRobin, int roundRobinCount,
                                                 const juce::File& captureFolder, juce::Random& random);

    // The source numbers the source panel and the project store.
    static constexpr int offlineSource = 0; // the hosted instrument, rendered offline
    static constexpr int onlineSource = 1;  // a MIDI output played, an audio input recorded

    // Asked during a capture (per rendered block offline, in every poll online); true
    // ends the capture with "Capture cancelled.", the note-off always sent.
    using ShouldCancel = std::function<bool()>;

    // Plays one cell (its root key at its high velocity clamped to 1..127) on the source
    // and returns its audio: with captureRelease split at the note-off into sustain and
    // release, else the whole capture as the sustain; renderChannelCount 1 or 2
    // channels offline. Blocking, on the Creator's worker thread. False with one
    // sentence in `error` and an empty result on failure.
    //
    // Offline the cut follows the sound: the plug-ins delay it by their reported
    // latency, so the capture starts that many frames after the note-on's MIDI frame
    // and the release that many after the note-off's; only the first two of the
    // instrument's channels are kept. Online the release starts on the recorded frame
    // the audio callback sent the note-off on.
    static bool renderCapture (CreatorCaptureEngine& engine, int sourceMode, const juce::String& midiOutputId,
                               const juce::String& audioInputId, int midiChannel, int renderChannelCount,
                               const PlanSettings& settings, bool captureRelease, double noteLengthSeconds,
                               const CaptureCell& cell, realtime_capture::CreatorReleaseCapture& result, juce::String& error,
                               const ShouldCancel& shouldCancel = {});
};

struct CorvaneCreatorRoundRobin
{
    // Appends, for round robins 1..R (R = count clamped to 1..10), the note layer and
    // with release capture the release layer: ids r (or 2r - 1 and 2r with release
    // capture); names "Layer 1" / "Note On" and "Release" for one round robin, "RR<r>"
    // and "RR<r> Release" for more; only release layers trigger on note-off. Each new
    // id is added to layerIds unless it is already there.
    static void appendLayerStates (juce::Array<SampleMapLayerProjectState>& layers, juce::Array<int>& layerIds,
                                   int roundRobinCount, bool captureRelease);

    // The layer of a capture of round robin r (clamped to 1..10): r, or 2r - 1 for the
    // sustain and 2r for the release with release capture.
    static int noteLayerId (int roundRobin, bool captureRelease) noexcept;
    static int releaseLayerId (int roundRobin) noexcept;
};

namespace capture_writer
{
// Writes the whole buffer to the file through the sample writer (whole or not at
// all), at the given rates and bit depth (16..24; 32 writes 24 bits), with the plan
// region's keys, velocities and root as the file's mapping metadata. False with one
// sentence in `error` when the buffer holds no audio or the write fails.
bool writeBufferToFile (const juce::AudioBuffer<float>& buffer, const juce::File& file, const SampleMapRegion& planRegion,
                        int sourceSampleRate, int outputSampleRate, int bitDepth, juce::String& error);

// The region of a written capture file: keys, velocities and root from the plan
// region; the file's path, rate (at least 1) and channel count (at least 1); the
// channel mode of captureChannelModeId; cameFromMetadata set; the given layer.
SampleMapRegionProjectState makeRegionState (const juce::File& file, const juce::String& name, int layerId,
                                             const SampleMapRegion& planRegion, int sampleRate, int channelCount);
} // namespace capture_writer

// One written capture.
struct CorvaneCreatorCaptureWriter
{
    struct Result
    {
        juce::File sustainFile;
        juce::File releaseFile; // none without a release file
        SampleMapRegionProjectState sustainRegion;
        std::optional<SampleMapRegionProjectState> releaseRegion;
    };

    struct Request
    {
        juce::File captureFolder;
        CaptureCell cell;
        SampleMapRegion planRegion;
        int roundRobin = 1;
        int roundRobinCount = 1;
        bool captureRelease = false;
        int sampleRate = 44100;
        int bitDepth = 16;
        const juce::AudioBuffer<float>* sustain = nullptr;
        const juce::AudioBuffer<float>* release = nullptr; // written when it holds a channel and a frame
    };

    // Names the files with a fresh stem, writes them and describes their regions on
    // the round robin's layers. Nothing on failure, with one sentence in `error`.
    static std::optional<Result> write (const Request& request, juce::String& error);
};
} // namespace corvane::creator
