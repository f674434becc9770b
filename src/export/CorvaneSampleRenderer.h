#pragma once

#include "export/CorvaneExportSettings.h"
#include "export/CorvaneSixteenBitAudio.h"
#include "model/AtomicFileReplacement.h"
#include "model/SampleMapModes.h"
#include "model/WaveformClipPoints.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Renders the export regions to sample files: each region's audio with its channel
// mode, gain, clip, loop crossfade and fades baked in, at the export's rate, depth and
// format, through the sample model (WaveformProcessingWorker) and its writer.
//
// Runs on the export's worker thread. The progress callback is called on that thread
// only, also while regions render on helper threads.
class CorvaneSampleRenderer
{
public:
    CorvaneSampleRenderer() = delete;

    // One region to render (the exporter's ExportRegion).
    struct Region
    {
        juce::File sourceFile;
        juce::String name;       // names the rendered file (fileNamesFor)
        juce::String regionName; // the region as the export's closing sentences name it
        int layerId = 1;
        juce::String layerName { "Layer 1" };
        int lowNote = 0;
        int highNote = 0;
        int lowVelocity = 0;
        int highVelocity = 127;
        int rootNote = 60;
        int tune = 0;     // semitones
        int fineTune = 0; // cents, pitch correction included
        int volume = 0;
        int pan = 0;
        int crossfadeCurveId = 2;
        int crossfadeHiCutStartHz = 20000;
        int crossfadeHiCutCurveMode = 1;
        int crossfadeHiCutCurve = -70;
        int channelModeId = 1;
        float normalizeGainDb = 0.0f;
        float gainDb = 0.0f; // process gain plus layer tilt
        bool hasClipPoints = false;
        WaveformClipPoints clipPoints { 0, 0, -1, -1, 0, 0, 0 };
        juce::String sourceSfzFile;
        int sourceRegionIndex = -1;
        // A region of a layer the note-off starts: nothing ends its loop in a player,
        // so its file stores none and plays through once. Its audio is rendered as with
        // the loop (crossfade baked in) and its result keeps the loop's points for the
        // project copy, whose map plays the loop until the release ends it.
        bool playsAtNoteOff = false;
    };

    // One written file.
    struct Result
    {
        juce::File renderedFile;
        juce::String name;       // the file's name without extension
        juce::String regionName; // the region's (Region::regionName), not its file's
        int layerId = 1;
        juce::String layerName;
        int lowNote = 0;
        int highNote = 0;
        int lowVelocity = 0;
        int highVelocity = 127;
        int rootNote = 60;
        int tune = 0;
        int fineTune = 0;
        int volume = 0;
        int pan = 0;
        int crossfadeCurveId = 2;
        int sampleRate = 44100; // Hz, the rate the file was written at
        int64_t loopStart = -1; // frames of the written file, inclusive; -1 for none
        int64_t loopEnd = -1;
        juce::String sourceSfzFile;
        int sourceRegionIndex = -1;
        // The audio as SoundFont 2 points, for a render into memory (renderToMemory),
        // whose renderedFile is empty; shared by the results of regions that render
        // the same audio. Null for a render into files.
        std::shared_ptr<const CorvaneSixteenBitAudio> audio;
    };

    // How many regions render at once. 0: one per hardware thread, at most
    // maximumParallelRegions; 1: one after the other on the calling thread.
    static constexpr int maximumParallelRegions = 8;

    // Renders every region into `folder` (created when missing) and appends one result
    // per region, in region order, after emptying `results`. Regions that render the
    // same audio (sharedRenderOwners) share one file: it is rendered once, for the
    // first of them, and carries that region's mapping metadata; every region's result
    // names it with the region's own mapping values. The file names are chosen first
    // (fileNamesFor); when one of them is, as a file on disk, the source audio of any
    // region, nothing is rendered: a rendered file must never replace audio that later
    // regions still read.
    //
    // Progress runs over 0..0.8 in the files rendered: before file i (i / n * 0.8) and
    // after it ((i + 1) / n * 0.8); with files rendering side by side, once when the
    // first starts and then after each one of the files done in order. False from the
    // callback stops: regions already started finish, the cancelled flag (when given)
    // is set, `error` emptied and false returned. Files already written stay, also
    // after a failure, which stops the render with the first failing region's error.
    //
    // The folder's stale temporary files are swept once for the whole render. Each
    // file is written whole or not at all as `fileKind` says: a user's file (the
    // default) is synced before its rename; a file that the caller deletes when its
    // job ends (a render folder of its own) is written as a cache file, never synced.
    static bool renderToFolder (const juce::Array<Region>& regions,
                                const juce::File& folder,
                                const corvane::export_settings::Settings& settings,
                                MiddleCStandard middleC,
                                juce::Array<Result>& results,
                                std::function<bool (double)> progress,
                                bool* cancelled,
                                juce::String& error,
                                int parallelRegions = 0,
                                AtomicFileReplacement::Kind fileKind = AtomicFileReplacement::Kind::userFile);

    // What renderToFolder would write, kept in memory as 16-bit points instead
    // (Result::audio), with the same results otherwise: names (without a file), rates,
    // loops, shared audio, progress, cancel and failures. A region whose rendering
    // changes nothing of its source's frames (one or two channels kept as they are at
    // unity gain, the source's rate, no crossfade, no fades; a clip only chooses the
    // range) is read straight from its source a block at a time, never decoded whole
    // (from a 16-bit integer source not even that: its frames are the points, which
    // stay there for the writer to read, CorvaneSixteenBitAudio::staysInSource); the
    // others are rendered by the sample model. Either way each point is the one a
    // file of the export's bit depth would give (CorvaneSixteenBitAudio). Nothing is
    // written to disk.
    static bool renderToMemory (const juce::Array<Region>& regions,
                                const corvane::export_settings::Settings& settings,
                                MiddleCStandard middleC,
                                juce::Array<Result>& results,
                                std::function<bool (double)> progress,
                                bool* cancelled,
                                juce::String& error,
                                int parallelRegions = 0);

    // The file name (with extension) each region is written under, in region order:
    // the source file's stem (naming scheme 0) or a generated name, cleaned as a file
    // stem; a name already given to an earlier region (ignoring case) gets " k" with
    // k = index + 1, counting up while it clashes. A region that shares its owner's
    // rendered file (sharedRenderOwners) gets the owner's name and takes none.
    static juce::StringArray fileNamesFor (const juce::Array<Region>& regions,
                                           const corvane::export_settings::Settings& settings,
                                           MiddleCStandard middleC);
    // The same with the regions' sharedRenderOwners, known already.
    static juce::StringArray fileNamesFor (const juce::Array<Region>& regions,
                                           const corvane::export_settings::Settings& settings,
                                           MiddleCStandard middleC,
                                           const std::vector<int>& owners);

    // For each region, in order, the index of the region whose rendered file it
    // shares: the first region that renders the same audio, itself when no earlier one
    // does. Two regions render the same audio when they read the same source file with
    // the same clip points (range, loop, crossfade and fade lengths, or both none),
    // channel mode and gain (normalise gain plus process gain, as rendered) and, unless
    // their clip points rule a crossfade out, the same crossfade curve and hi-cut
    // settings, and whether the file stores its loop (playsAtNoteOff). What only the
    // written maps carry (name, layer, keys, velocities, root, tuning, volume, pan, the
    // SFZ source) never keeps two regions apart. Linear in the regions.
    static std::vector<int> sharedRenderOwners (const juce::Array<Region>& regions);

    // ".aiff" for format 1, ".flac" for 2, else ".wav".
    static juce::String extensionFor (int audioFileFormat);
};
