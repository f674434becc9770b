#pragma once

#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapModes.h"
#include "model/WaveformAutoLoopOperationResult.h"
#include "model/WaveformChannelProcessing.h"
#include "model/WaveformClipEditing.h"
#include "model/WaveformClipPoints.h"
#include "model/files/WaveformFileSave.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// The model of one sample without any user interface: its channels, the same channels
// after channel choice and gain, its clip points and its loop, crossfade and hi-cut
// settings. Jobs that work on samples away from the waveform view (saving a region's
// sample, batch loop jobs, export, advanced synthesis) each create their own worker,
// load one sample into it, adjust it and save from it; loading again reuses it.
//
// Threads: a worker belongs to one job on one thread and is never shared. The snap
// function and the save request refer to the worker's data and are used only
// synchronously within that job.
//
// Fields are public: jobs set the settings directly. After changing channelMode or
// gainDb the job calls updateProcessedChannels; the worker does not do it by itself.
class WaveformProcessingWorker
{
public:
    // Per frame, the mean of all loaded channels. The snap function reads this one.
    std::vector<float> sourceAnalysisSamples;
    // The loaded channels, each totalFrames long.
    std::vector<std::vector<float>> sourceChannels;
    // The analysis channel and output channels after channel choice and gain. Both
    // empty when the source needs no processing: readers then use the source vectors
    // (see analysisSamples() and outputChannels()).
    std::vector<float> processedAnalysisSamples;
    std::vector<std::vector<float>> processedChannels;

    juce::String filePath;  // empty for data loaded from memory
    int sampleRate = 44100; // Hz
    int bitDepth = 24;      // of the loaded file; 24 for data loaded from memory
    int numChannels = 1;
    int processedNumChannels = 1; // numChannels when nothing is processed
    int64_t totalFrames = 0;

    WaveformClipPoints clipPoints { 0, 0, -1, -1, 0, 0, 0 };
    bool snapToZeroCrossings = false;
    int crossfadeCurve = (int) corvane::CrossfadeCurve::linear;                   // corvane::CrossfadeCurve id
    int crossfadeHiCutStartHz = sample_map_limits::hiCutStartHz.defaultValue;     // 20..20000; 20000 means no hi-cut
    int crossfadeHiCutCurveMode = sample_map_limits::hiCutCurveMode.defaultValue; // corvane::crossfade_hicut::CurveMode id, 1 or 2
    int crossfadeHiCutCurve = sample_map_limits::hiCutCurve.defaultValue;         // -100..100
    corvane::LoopMode loopMode = corvane::LoopMode::forward;                      // for the crossfade limit of every clip edit
    WaveformChannelMode channelMode = WaveformChannelMode::stereo;
    float gainDb = 0.0f;

    // Reads a sample file with the clip points of its metadata. Every load starts
    // from resetLoadedState. On success: gain 0, channel mode 4 for fewer than two
    // channels and 1 otherwise, processed channels rebuilt, loop mode forward,
    // snapping off. A failed load (empty path, missing file, folder, unreadable
    // content) leaves the reset state with default clip points and returns false;
    // the loop mode and channel mode keep their previous values.
    bool loadFromFile (const juce::File& file);

    // Loads a copy of channels already in memory, with the clip covering every frame
    // and no loop. Fails like loadFromFile unless there is at least one channel, the
    // first is not empty and all have its length. A rate below 2 is stored as 1.
    bool loadFromChannelSamples (const std::vector<std::vector<float>>& channels, int rate);

    // Forgets the loaded audio (releasing its memory), the path, the gain and the
    // snapping flag; rate 44100, bit depth 24, one channel, 0 frames. The clip
    // points, loop mode, channel mode, crossfade curve and hi-cut settings stay.
    void resetLoadedState();

    // Rebuilds the processed vectors from the source with channelMode and gainDb.
    // They stay empty when the layout needs no change (one channel, or two in stereo
    // mode) and the gain is within 0.001 dB of zero.
    void updateProcessedChannels();

    // What analyses and the writer read: the processed vectors when they exist, else
    // the source ones.
    const std::vector<float>& analysisSamples() const noexcept;
    const std::vector<std::vector<float>>& outputChannels() const noexcept;

    // The worker's snap function (position, low, high) -> position: the position
    // clamped to low..high; with snapToZeroCrossings on and audio loaded, the nearest
    // zero crossing of sourceAnalysisSamples within those bounds (limited to the
    // sample), the earlier one at equal distance, or the clamped position when there
    // is none. It reads the worker's fields at each call and refers to this worker,
    // so it must not outlive it.
    waveform_clip_editing::SnapFunction makeSnapFn() const;

    // waveform_clip_editing::setLoopStart / setLoopEnd on clipPoints with totalFrames,
    // the snap function and loopMode.
    void setLoopStart (int64_t position);
    void setLoopEnd (int64_t position);

    // Applies a found loop whose loopEnd is inclusive (convert the exclusive end of
    // waveform_autoloop::findAutoLoop with inclusiveLoopEndFromExclusive first).
    // Nothing changes unless the result reports success. Its curve is taken only with
    // a crossfade above 0, its hi-cut settings (limited to their ranges) only when it
    // carries them; the loop and crossfade go through applyLoopSelection.
    void applyAutoLoopResult (const WaveformAutoLoopOperationResult& result);

    // Writes rangeStart..rangeEnd (inclusive) of the output channels through
    // waveform_file_io::saveRangeToFile, with the worker's rate as the source rate
    // and its crossfade curve and hi-cut settings. loopStart, loopEnd (inclusive) and
    // crossfadeStart count from rangeStart, -1 for none. The vectors are referred to,
    // not copied. A cache file is written as such (not synced). False with the
    // writer's one-sentence error otherwise.
    bool saveRangeToFile (const juce::File& file,
                          int64_t rangeStart,
                          int64_t rangeEnd,
                          int64_t loopStart,
                          int64_t loopEnd,
                          int64_t crossfadeStart,
                          int64_t crossfadeLength,
                          int64_t fadeInLength,
                          int64_t fadeOutLength,
                          const waveform_file_io::SaveRequest::MappingMetadata& mappingMetadata,
                          int targetSampleRate,
                          int targetBitDepth,
                          int flacCompressionLevel,
                          juce::String& error,
                          AtomicFileReplacement::Kind fileKind = AtomicFileReplacement::Kind::userFile) const;

private:
    int64_t snap (int64_t position, int64_t low, int64_t high) const;
    void finishLoad();
};
