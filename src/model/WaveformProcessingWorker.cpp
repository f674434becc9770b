/*
 * Loads one sample, derives its processed channels, edits its clip points and hands the audio to
 * the file writer. Both loads clear the old state first, move the new audio and its figures into
 * the fields and end in finishLoad, which sets the defaults and rebuilds the processed vectors.
 * Readers reach the audio through two accessors that fall back to the source vectors when the
 * processed ones are empty. Clip edits go to waveform_clip_editing with a snap function that calls
 * back into this worker.
 */
#include "model/WaveformProcessingWorker.h"

#include "model/SampleMapFieldLimits.h"
#include "model/WaveformChannelSampleLoader.h"
#include "model/files/WaveformFileIO.h"
#include "model/WaveformGainProcessing.h"
#include "model/WaveformZeroCrossing.h"

#include <algorithm>

namespace
{
// The old buffer leaves with the temporary, so the memory of a long sample is returned at once and
// not kept as spare capacity.
template <typename T>
void release (std::vector<T>& v)
{
    std::vector<T>().swap (v);
}
} // namespace

void WaveformProcessingWorker::resetLoadedState()
{
    release (sourceAnalysisSamples);
    release (sourceChannels);
    release (processedAnalysisSamples);
    release (processedChannels);
    sampleRate = sample_map_limits::defaultSampleRate;
    bitDepth = 24;
    numChannels = 1;
    processedNumChannels = 1;
    totalFrames = 0;
    gainDb = 0.0f;
    filePath = {};
    snapToZeroCrossings = false;
}

bool WaveformProcessingWorker::loadFromFile (const juce::File& file)
{
    resetLoadedState();
    // resetLoadedState leaves the clip points alone, so a load clears them itself; otherwise a
    // failed load would keep those of the previous sample.
    clipPoints = {};

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return false;

    waveform_file_io::LoadedWaveformData data;

    // The data goes into a local record and the fields are filled only after both checks pass, so
    // a failure here cannot leave half of a new sample behind.
    if (! waveform_file_io::loadFromFile (file, data) || data.totalFrames < 1)
        return false;

    sourceAnalysisSamples = std::move (data.analysisSamples);
    sourceChannels = std::move (data.channels);
    filePath = data.filePath;
    sampleRate = data.sampleRate;
    bitDepth = data.bitDepth;
    numChannels = data.numChannels;
    totalFrames = data.totalFrames;
    clipPoints = data.clipPoints;
    // Has to follow the assignments above: it picks the channel mode from numChannels and builds
    // from the source vectors.
    finishLoad();
    return true;
}

bool WaveformProcessingWorker::loadFromChannelSamples (const std::vector<std::vector<float>>& channels, int rate)
{
    // The argument must not be this worker's own sourceChannels, because the reset empties them
    // before they are read.
    resetLoadedState();
    clipPoints = {};

    if (channels.empty() || channels.front().empty())
        return false;

    // The loader would pad shorter channels with zeros; here a difference in length fails the load
    // before it gets that far.
    for (const auto& c : channels)
        if (c.size() != channels.front().size())
            return false;

    // With channels of equal length the loader copies them as they are.
    auto loaded = waveform_channel_sample_loader::load (channels, rate, -1);

    if (! loaded.success)
        return false;

    sourceAnalysisSamples = std::move (loaded.analysisSamples);
    sourceChannels = std::move (loaded.channels);
    sampleRate = loaded.sampleRate;
    bitDepth = 24;
    numChannels = loaded.numChannels;
    totalFrames = loaded.totalFrames;
    clipPoints = { 0, totalFrames - 1, -1, -1, 0, 0, 0 };
    finishLoad();
    return true;
}

void WaveformProcessingWorker::finishLoad()
{
    // Gain and channel mode are set before the rebuild because it reads both. The loop mode and
    // the snapping flag play no part in it and can follow.
    gainDb = 0.0f;
    channelMode = (WaveformChannelMode) defaultChannelModeIdForChannelCount (numChannels);
    updateProcessedChannels();
    loopMode = corvane::LoopMode::forward;
    snapToZeroCrossings = false;
}

void WaveformProcessingWorker::updateProcessedChannels()
{
    // The previous result is dropped before the next one is built, so the two do not take up
    // memory at the same time.
    release (processedAnalysisSamples);
    release (processedChannels);
    // Set ahead of the early returns, so that each of them leaves empty processed vectors together
    // with the source's own channel count.
    processedNumChannels = numChannels;

    if (sourceChannels.empty())
        return;

    // One channel is used as it is in every mode, and two channels in stereo mode already are the
    // output. Three channels in stereo mode still take the channel step, which reduces them to the
    // first two and bases the analysis on those two.
    const bool layoutIsRight = numChannels == 1 || (numChannels == 2 && channelMode == WaveformChannelMode::stereo);
    const bool unityGain = waveform_gain_processing::isUnityGain (gainDb);

    if (layoutIsRight && unityGain)
        return;

    waveform_channel_processing::ProcessedChannels result;

    if (layoutIsRight)
    {
        // Copies and gains in one pass.
        result = waveform_gain_processing::applyGain (sourceAnalysisSamples, sourceChannels, numChannels, gainDb);
    }
    else
    {
        result = waveform_channel_processing::buildProcessedChannels (sourceChannels, channelMode);

        // A channel mode outside 1..4 selects nothing: readers keep using the source
        // channels, and the count says so.
        if (result.channels.empty())
            return;

        // The result is a fresh copy, so it can be scaled in place without a further one. The
        // source stays without gain, so a later change of gainDb starts from the loaded samples
        // and gains do not add up.
        waveform_gain_processing::applyGainInPlace (result, gainDb);
    }

    processedAnalysisSamples = std::move (result.analysisSamples);
    processedChannels = std::move (result.channels);
    processedNumChannels = result.numChannels;
}

// Which vector the reference names can change with the next load or updateProcessedChannels, so
// callers should fetch it again after either. The same holds for outputChannels.
const std::vector<float>& WaveformProcessingWorker::analysisSamples() const noexcept
{
    return processedAnalysisSamples.empty() ? sourceAnalysisSamples : processedAnalysisSamples;
}

const std::vector<std::vector<float>>& WaveformProcessingWorker::outputChannels() const noexcept
{
    return processedChannels.empty() ? sourceChannels : processedChannels;
}

int64_t WaveformProcessingWorker::snap (int64_t position, int64_t low, int64_t high) const
{
    const int64_t clamped = waveform_clip_editing::clampOnly (position, low, high);

    if (! snapToZeroCrossings || sourceAnalysisSamples.empty() || totalFrames < 1)
        return clamped;

    const int64_t last = totalFrames - 1;
    // The search needs frames inside the sample, and std::clamp needs lo <= hi. With 100 frames,
    // low 50 and high 500 become 50..99, and a position of 300 starts the search at 99.
    const int64_t lo = low < 0 ? 0 : std::min (low, last);
    const int64_t hi = high < lo ? lo : std::min (high, last);
    const int64_t centre = std::clamp (clamped, lo, hi);

    // Centre itself when it qualifies or nothing else is in range. The search never
    // reads past the analysis vector, even if a job changed totalFrames.
    return waveform_zero_crossing::findNearestZeroCrossing (sourceAnalysisSamples, centre, lo, hi).value_or (centre);
}

waveform_clip_editing::SnapFunction WaveformProcessingWorker::makeSnapFn() const
{
    return [this] (int64_t position, int64_t low, int64_t high)
    { return snap (position, low, high); };
}

void WaveformProcessingWorker::setLoopStart (int64_t position)
{
    waveform_clip_editing::setLoopStart (clipPoints, position, totalFrames, makeSnapFn(), loopMode);
}

void WaveformProcessingWorker::setLoopEnd (int64_t position)
{
    waveform_clip_editing::setLoopEnd (clipPoints, position, totalFrames, makeSnapFn(), loopMode);
}

void WaveformProcessingWorker::applyAutoLoopResult (const WaveformAutoLoopOperationResult& result)
{
    if (! result.success)
        return;

    // Without a crossfade the curve has no use, so the current setting is kept for a later one.
    if (result.crossfadeLength > 0)
        crossfadeCurve = (int) result.curve;

    if (result.hasHiCut)
    {
        crossfadeHiCutStartHz = sample_map_limits::hiCutStartHz.clamp (result.hiCutStartHz);
        crossfadeHiCutCurveMode = sample_map_limits::sanitiseHiCutCurveMode (result.hiCutCurveMode);
        crossfadeHiCutCurve = sample_map_limits::hiCutCurve.clamp (result.hiCutCurve);
    }

    // The found loop is snapped once more with the worker's current setting, so with snapping on
    // it can land on other frames than the result names. The crossfade is then limited by the loop
    // as stored.
    waveform_clip_editing::applyLoopSelection (clipPoints, result.loopStart, result.loopEnd, result.crossfadeLength, makeSnapFn(), loopMode);
}

bool WaveformProcessingWorker::saveRangeToFile (const juce::File& file,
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
                                                AtomicFileReplacement::Kind fileKind) const
{
    waveform_file_io::SaveRequest request;
    request.targetFile = file;
    request.fileKind = fileKind;
    // Both pointers come from the accessors, so channel choice and gain are already part of what
    // is written. They stay valid because the worker's vectors do not change before the writer
    // returns.
    request.analysisSamples = &analysisSamples();
    request.channelSamples = &outputChannels();
    request.sourceSampleRate = sampleRate;
    request.targetSampleRate = targetSampleRate;
    request.bitDepth = targetBitDepth;
    request.flacCompressionLevel = flacCompressionLevel;
    request.totalFrames = totalFrames;
    // Range, loop and fades come from the arguments and not from clipPoints, so an edited clip
    // reaches the file only through what the caller passes. The crossfade curve and hi-cut
    // settings are the worker's own.
    request.rangeStart = rangeStart;
    request.rangeEnd = rangeEnd;
    request.loopStart = loopStart;
    request.loopEnd = loopEnd;
    request.crossfadeStart = crossfadeStart;
    request.crossfadeLength = crossfadeLength;
    request.fadeInLength = fadeInLength;
    request.fadeOutLength = fadeOutLength;
    request.crossfadeCurve = crossfadeCurve;
    request.crossfadeHiCutStartHz = crossfadeHiCutStartHz;
    request.crossfadeHiCutCurveMode = crossfadeHiCutCurveMode;
    request.crossfadeHiCutCurve = crossfadeHiCutCurve;
    request.mappingMetadata = mappingMetadata;
    return waveform_file_io::saveRangeToFile (request, error);
}
