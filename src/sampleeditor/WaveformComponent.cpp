/*
 * Holds the audio and view state of a waveform display: it loads samples, derives further layers
 * from them, edits the loop and paints the result. A load fills the source layer, from which
 * updateProcessedChannels() builds a channel-mode layer and, on top of that, a gained layer;
 * painting and playback each pick the layer that applies. Clip points, time selection, visible
 * range and frame count exist twice, here and in interaction, so a change to one copy must reach
 * the other. Peak summaries describe particular sample vectors and are rebuilt after those vectors
 * are replaced.
 */
#include "sampleeditor/WaveformComponent.h"

#include "model/WaveformChannelSampleLoader.h"
#include "model/WaveformGainProcessing.h"
#include "model/WaveformLoadStateReset.h"
#include "model/WaveformProcessingWorker.h"
#include "model/WaveformZeroCrossing.h"

#include <algorithm>
#include <limits>

namespace
{
// The -1 pair means that there is no loop; nudgeLoopEnd() and scaleLoopLength() refuse to work on
// a negative loopStart.
const WaveformClipPoints noClip { 0, 0, -1, -1, 0, 0, 0 };

// A layer counts as present when either form exists, so a mono signal without separate channels is
// enough.
bool layerHasAudio (const std::vector<float>& mono, const std::vector<std::vector<float>>& channels) noexcept
{
    return ! mono.empty() || ! channels.empty();
}

// Appends mono first and then the channels. Empty vectors are skipped, so a position in the list
// is not a channel number; mono plus two filled channels gives three entries.
void addSummaries (WaveformPainterPeakSummaries& set, const std::vector<float>& mono, const std::vector<std::vector<float>>& channels)
{
    if (! mono.empty())
        set.summaries.emplace_back (mono);

    for (const auto& c : channels)
        if (! c.empty())
            set.summaries.emplace_back (c);
}
} // namespace

WaveformComponent::WaveformComponent() = default;

WaveformComponent::~WaveformComponent()
{
    // Released here while the other members still exist, instead of at its turn in member
    // destruction.
    pendingContextMenu.reset();
}

void WaveformComponent::resetLoadState()
{
    waveform_load_state_reset::prepareForExternalLoad ({ sourceMono, sourceChannels, processedMono, processedChannels, gainedMono,
                                                         gainedChannels, loadedFilePath, transientMarkers, splitMarkers, sampleRate,
                                                         bitDepth, sourceChannelCount, processedChannelCount, gainedChannelCount,
                                                         totalFrames, gainDb, showGainedChannels, rulerOriginFrame });
    // The summaries describe the samples of the previous load, so they are dropped with them and
    // cannot survive into a load that fails.
    sourcePeakSummaries = {};
    derivedPeakSummaries = {};
}

// Leaves the component with zero frames, no clip and no selection. The sample vectors are not
// touched here, so resetLoadState() has to run first. No listener is called.
void WaveformComponent::setEmptyAfterFailedLoad()
{
    totalFrames = 0;
    clipPoints = noClip;
    interaction.totalFrames = 0;
    interaction.clipPoints = noClip;
    timeSelectionStart = timeSelectionEnd = -1;
    interaction.timeSelectionStart = interaction.timeSelectionEnd = -1;
    // Taken over from interaction instead of being chosen anew, which brings both copies of the
    // range into line.
    visibleStart = interaction.visibleStart;
    visibleEnd = interaction.visibleEnd;
    repaint();
}

// Resets playback and view for a new sample. totalFrames and clipPoints must already be set,
// because they are copied into interaction here.
void WaveformComponent::finishLoad (int64_t frames)
{
    loopMode = (int) corvane::LoopMode::forward;
    playheadFraction = 0.0;
    showPlayhead = false;
    interaction.totalFrames = totalFrames;
    interaction.clipPoints = clipPoints;
    visibleStart = interaction.visibleStart = 0;
    // The end is inclusive: 1000 frames are shown as 0..999. The max keeps the end at 0 instead of
    // -1 when there are no frames.
    visibleEnd = interaction.visibleEnd = std::max (frames, (int64_t) 1) - 1;
    timeSelectionStart = timeSelectionEnd = -1;
    interaction.timeSelectionStart = interaction.timeSelectionEnd = -1;
}

void WaveformComponent::loadFromFile (const juce::File& file)
{
    resetLoadState();

    // The sample model reads the file exactly as every other reader of samples does;
    // its source vectors are taken over as they are.
    WaveformProcessingWorker reader;

    // Checked from left to right: the reader gets the file only if the path is not empty and the
    // file exists, and its frame count is looked at only after a successful read.
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile() || ! reader.loadFromFile (file) || reader.totalFrames < 1)
    {
        setEmptyAfterFailedLoad();
        return;
    }

    // The sample vectors are moved out of the local reader to avoid a copy.
    sourceMono = std::move (reader.sourceAnalysisSamples);
    sourceChannels = std::move (reader.sourceChannels);
    sampleRate = reader.sampleRate;
    bitDepth = reader.bitDepth;
    sourceChannelCount = reader.numChannels;
    totalFrames = reader.totalFrames;
    loadedFilePath = file.getFullPathName();
    clipPoints = reader.clipPoints;
    rebuildSourceSummaries();

    // Gain, channel mode and source channel count are all read by updateProcessedChannels(), so
    // they are settled before that call.
    gainDb = 0.0f;
    showGainedChannels = false;
    channelMode = sourceChannelCount < 2 ? (int) WaveformChannelMode::monoMix : (int) WaveformChannelMode::stereo;
    updateProcessedChannels();
    finishLoad (totalFrames);

    // Listeners are called after finishLoad(), so one that reads this component back finds the new
    // sample and its view complete.
    notifyClipPointsChanged();

    if (onLoadedFileChanged)
        onLoadedFileChanged (loadedFilePath);

    repaint();
}

// The in-memory counterpart of loadFromFile(). It assigns neither gainDb nor loadedFilePath, which
// keep what resetLoadState() left in them, and it does not call onLoadedFileChanged.
void WaveformComponent::loadFromChannelSamples (const std::vector<std::vector<float>>& channels, int rate, int64_t maxFrames)
{
    resetLoadState();

    auto loaded = waveform_channel_sample_loader::load (channels, rate, maxFrames);

    if (! loaded.success)
    {
        setEmptyAfterFailedLoad();
        return;
    }

    sourceMono = std::move (loaded.analysisSamples);
    sourceChannels = std::move (loaded.channels);
    // Zero and negative rates are stored as 1, so the stored rate is positive.
    sampleRate = std::max (rate, 1);
    sourceChannelCount = loaded.numChannels;
    totalFrames = loaded.totalFrames;
    // The whole sample without a loop; the end is inclusive, so 500 frames give 0 and 499.
    clipPoints = { 0, totalFrames - 1, -1, -1, 0, 0, 0 };
    channelMode = sourceChannelCount < 2 ? (int) WaveformChannelMode::monoMix : (int) WaveformChannelMode::stereo;
    rebuildSourceSummaries();
    updateProcessedChannels();
    finishLoad (totalFrames);

    notifyClipPointsChanged();
    repaint();
}

void WaveformComponent::clearLoadedSample()
{
    // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
    // capacity allocated.
    auto release = [] (auto& v)
    { std::decay_t<decltype (v)>().swap (v); };
    release (sourceMono);
    release (sourceChannels);
    release (processedMono);
    release (processedChannels);
    release (gainedMono);
    release (gainedChannels);
    sourcePeakSummaries = {};
    derivedPeakSummaries = {};
    loadedFilePath = {};
    sampleRate = 44100;
    bitDepth = 24;
    sourceChannelCount = processedChannelCount = gainedChannelCount = 1;
    channelMode = (int) WaveformChannelMode::stereo;
    gainDb = 0.0f;
    showGainedChannels = false;
    rulerOriginFrame = 0;
    showPlayhead = false;
    playheadFraction = 0.0;
    loopMode = (int) corvane::LoopMode::forward;
    totalFrames = 0;
    interaction.totalFrames = 0;
    clipPoints = interaction.clipPoints = noClip;
    timeSelectionStart = timeSelectionEnd = -1;
    interaction.timeSelectionStart = interaction.timeSelectionEnd = -1;
    visibleStart = interaction.visibleStart;
    visibleEnd = interaction.visibleEnd;

    // Unlike a failed load, clearing is announced: first the empty clip points, then the empty
    // path.
    notifyClipPointsChanged();

    if (onLoadedFileChanged)
        onLoadedFileChanged (loadedFilePath);

    repaint();
}

// Rebuilds both derived layers from the source for the current channelMode and gainDb. Results are
// collected in locals and moved into the members at the end, so without source channels both
// layers come out empty.
void WaveformComponent::updateProcessedChannels()
{
    std::vector<float> newProcessedMono;
    std::vector<std::vector<float>> newProcessedChannels;
    int newProcessedCount = sourceChannelCount;
    std::vector<float> newGainedMono;
    std::vector<std::vector<float>> newGainedChannels;
    int newGainedCount = sourceChannelCount;

    if (! sourceChannels.empty())
    {
        // One channel, or two in stereo mode, need no conversion. The processed layer then stays
        // empty, and paintedLayer() and playbackChannels() fall through to the source.
        const bool sourceServes = sourceChannelCount == 1 || (sourceChannelCount == 2 && channelMode == (int) WaveformChannelMode::stereo);

        if (! sourceServes)
        {
            auto built = waveform_channel_processing::buildProcessedChannels (sourceChannels, (WaveformChannelMode) channelMode);
            newProcessedMono = std::move (built.analysisSamples);
            newProcessedChannels = std::move (built.channels);
            newProcessedCount = built.numChannels;

            // At most one of these two steps runs. A missing analysis signal is taken from the
            // first channel; missing channels are replaced by the analysis signal as a single
            // channel.
            if (newProcessedMono.empty() && ! newProcessedChannels.empty())
                newProcessedMono = newProcessedChannels.front();

            if (newProcessedChannels.empty() && ! newProcessedMono.empty())
            {
                newProcessedChannels.push_back (newProcessedMono);
                newProcessedCount = 1;
            }
        }

        // At unity gain the gained layer stays empty, so the readers use the layer beneath it.
        if (! waveform_gain_processing::isUnityGain (gainDb))
        {
            // Gain is applied on top of the channel mode: to the processed channels if they exist,
            // otherwise to the source. With no processed analysis signal the first source channel
            // stands in, which the enclosing check guarantees to exist.
            const bool processedHasChannels = ! newProcessedChannels.empty();
            const auto& channels = processedHasChannels ? newProcessedChannels : sourceChannels;
            const int count = processedHasChannels ? newProcessedCount : sourceChannelCount;
            auto gained = newProcessedMono.empty()
                              ? waveform_gain_processing::applyGain (sourceChannels.front(), channels, count, gainDb)
                              : waveform_gain_processing::applyGain (newProcessedMono, channels, count, gainDb);
            newGainedMono = std::move (gained.analysisSamples);
            newGainedChannels = std::move (gained.channels);
            // Gain leaves the number of channels alone, so the count comes from the layer it was
            // applied to.
            newGainedCount = count;
        }
    }

    processedMono = std::move (newProcessedMono);
    processedChannels = std::move (newProcessedChannels);
    processedChannelCount = newProcessedCount;
    gainedMono = std::move (newGainedMono);
    gainedChannels = std::move (newGainedChannels);
    gainedChannelCount = newGainedCount;
    // Reads the members, so it must follow the moves above.
    rebuildDerivedSummaries();
    repaint();
}

void WaveformComponent::rebuildSourceSummaries()
{
    sourcePeakSummaries = {};
    addSummaries (sourcePeakSummaries, sourceMono, sourceChannels);
}

// Processed and gained summaries share one set, with the processed ones first.
void WaveformComponent::rebuildDerivedSummaries()
{
    derivedPeakSummaries = {};
    addSummaries (derivedPeakSummaries, processedMono, processedChannels);
    addSummaries (derivedPeakSummaries, gainedMono, gainedChannels);
}

int64_t WaveformComponent::snap (int64_t position, int64_t low, int64_t high) const
{
    // Written out because std::clamp is undefined when low exceeds high. Here such a range still
    // yields one of its ends: for 10..5, position 7 becomes 10 and 12 becomes 5.
    const int64_t c = position < low ? low : (position > high ? high : position);

    if (! snapToZeroCrossings)
        return c;

    if (sourceMono.empty() || totalFrames < 1)
        return c < low ? low : std::min (c, high);

    // Narrows the limits to existing frames and keeps lo <= hi, which std::clamp needs. With 100
    // frames, 90..150 becomes 90..99 and 120..150 becomes 99..99.
    const int64_t last = totalFrames - 1;
    const int64_t lo = low < 0 ? 0 : std::min (low, last);
    const int64_t hi = lo > high ? lo : std::min (high, last);
    const int64_t start = std::clamp (c, lo, hi);

    // The analysis signal is always the source mix, whatever the channel mode and gain.
    // The shared search walks outwards from start, the earlier frame winning a tie.
    return waveform_zero_crossing::findNearestZeroCrossing (sourceMono, start, lo, hi).value_or (start);
}

waveform_clip_editing::SnapFunction WaveformComponent::makeSnapFn() const
{
    // Captures this, so the function must not outlive the component; the loop edits pass it
    // directly to applyLoopSelection().
    return [this] (int64_t position, int64_t low, int64_t high)
    { return snap (position, low, high); };
}

void WaveformComponent::notifyClipPointsChanged()
{
    if (onClipPointsChanged)
        onClipPointsChanged (clipPoints);
}

// Just one callback runs: a listener for loop results gets the points together with the choice,
// and without one the ordinary clip-point callback is used.
void WaveformComponent::notifyLoopResultApplied (const CrossfadeChoice& choice)
{
    if (onLoopResultApplied)
        onLoopResultApplied (clipPoints, choice);
    else
        notifyClipPointsChanged();
}

// Moves the loop end by delta frames while the requested start stays put. Returns false, without
// repainting or notifying, when there is no loop or the end would not move.
bool WaveformComponent::nudgeLoopEnd (int64_t delta)
{
    auto& cp = clipPoints;

    if (delta == 0 || cp.loopStart < 0 || cp.loopEnd < cp.loopStart)
        return false;

    // The end stays between loopStart, a loop of one frame, and sampleEnd. The inner max keeps the
    // upper bound from dropping below the lower one. With a loop of 100..200 and sampleEnd 250, a
    // delta of 80 gives 250.
    const int64_t e = std::clamp (cp.loopEnd + delta, cp.loopStart, std::max (cp.sampleEnd, cp.loopStart));

    if (e == cp.loopEnd)
        return false;

    // Both ends belong to the loop, so 100..149 is 50 frames long and a crossfade of 80 is cut to
    // 50.
    const int64_t newLength = e < cp.loopStart ? 0 : e - cp.loopStart + 1;
    const int64_t crossfade = std::min (newLength, cp.crossfadeLength);
    waveform_clip_editing::applyLoopSelection (cp, cp.loopStart, e, crossfade, makeSnapFn(), (corvane::LoopMode) loopMode);
    // cp refers to clipPoints, so only the copy in interaction is still behind; it is updated
    // before listeners are called.
    interaction.clipPoints = cp;
    repaint();
    notifyClipPointsChanged();
    return true;
}

// Scales the loop length by numerator / denominator from a fixed requested start: 2 and 1 double
// it, 1 and 2 halve it. Returns false when there is no usable loop or the length would stay the
// same.
bool WaveformComponent::scaleLoopLength (int numerator, int denominator)
{
    auto& cp = clipPoints;

    if (cp.loopStart < 0 || cp.loopEnd < cp.loopStart || cp.sampleEnd < cp.loopStart || numerator <= 0 || denominator <= 0)
        return false;

    const int64_t length = std::max ((int64_t) 1, cp.loopEnd - cp.loopStart + 1);

    // Unsigned 64-bit so that a long loop doubled cannot overflow.
    const auto num = (uint64_t) numerator, den = (uint64_t) denominator, len = (uint64_t) length;
    // Adding den - 1 rounds the division up: halving 101 frames gives (101 + 1) / 2 = 51.
    uint64_t target = (num * len + den - 1) / den;
    target = std::max (target, (uint64_t) 1);
    // The frames from loopStart to sampleEnd, both included. With 1000 and 1499 there is room for
    // 500, so doubling a loop of 300 gives 500 instead of 600.
    const auto room = (uint64_t) std::max ((int64_t) 1, cp.sampleEnd - cp.loopStart + 1);
    target = std::min (target, room);

    // Covers a ratio of one, halving a one-frame loop and enlarging a loop that already fills the
    // room.
    if ((int64_t) target == length)
        return false;

    // One less because the end is inclusive: start 1000 with 500 frames ends at 1499.
    const int64_t e = std::clamp (cp.loopStart + (int64_t) target - 1, cp.loopStart, cp.sampleEnd);
    const int64_t crossfade = std::min ((int64_t) target, cp.crossfadeLength);
    waveform_clip_editing::applyLoopSelection (cp, cp.loopStart, e, crossfade, makeSnapFn(), (corvane::LoopMode) loopMode);
    interaction.clipPoints = cp;
    repaint();
    notifyClipPointsChanged();
    return true;
}

// Turns the time selection into a loop without crossfade and then clears the selection. Returns
// false and changes nothing when there is no selection.
bool WaveformComponent::createLoopFromTimeSelection()
{
    const int64_t a = interaction.timeSelectionStart;
    const int64_t b = interaction.timeSelectionEnd;

    if (a < 0 || b < 0 || a == b)
        return false;

    // The selection may run backwards, so its ends are put in order: 800 to 300 is requested as
    // 300..800.
    waveform_clip_editing::applyLoopSelection (clipPoints, std::min (a, b), std::max (a, b), 0, makeSnapFn(), (corvane::LoopMode) loopMode);
    interaction.clipPoints = clipPoints;
    repaint();
    notifyClipPointsChanged();
    // Cleared after the notification, so a listener called above can still read the selection.
    timeSelectionStart = timeSelectionEnd = -1;
    interaction.timeSelectionStart = interaction.timeSelectionEnd = -1;
    visibleStart = interaction.visibleStart;
    visibleEnd = interaction.visibleEnd;
    repaint();
    return true;
}

// Chooses the layer to draw: gained if it is switched on and present, then processed, then source.
// The result points at members, so it holds no samples of its own.
WaveformComponent::LayerView WaveformComponent::paintedLayer() const noexcept
{
    if (showGainedChannels && layerHasAudio (gainedMono, gainedChannels))
        return { &gainedMono, &gainedChannels, gainedChannelCount, false };

    if (layerHasAudio (processedMono, processedChannels))
        return { &processedMono, &processedChannels, processedChannelCount, false };

    return { &sourceMono, &sourceChannels, sourceChannelCount, true };
}

// Unlike paintedLayer(), this ignores showGainedChannels: playback gets the gained layer whenever
// one exists, even while the drawing leaves the gain out.
const std::vector<std::vector<float>>& WaveformComponent::playbackChannels() const noexcept
{
    if (layerHasAudio (gainedMono, gainedChannels))
        return gainedChannels;

    if (layerHasAudio (processedMono, processedChannels))
        return processedChannels;

    return sourceChannels;
}

// Gathers everything the renderer needs. Samples, markers and summaries go in as pointers to
// members, so the state must be used before they change; paint() uses it at once.
waveform_renderer::PaintState WaveformComponent::makePaintState() const
{
    const auto layer = paintedLayer();
    waveform_renderer::PaintState s;
    s.monoSamples = layer.mono;
    s.channels = layer.channels;
    s.sampleRate = sampleRate;
    s.channelCount = layer.channelCount;
    s.totalFrames = totalFrames;
    s.clipPoints = clipPoints;
    s.playheadFraction = playheadFraction;
    s.showPlayhead = showPlayhead;
    s.visibleStart = visibleStart;
    s.visibleEnd = visibleEnd;
    s.rulerOriginFrame = rulerOriginFrame;
    s.timeSelectionStart = timeSelectionStart;
    s.timeSelectionEnd = timeSelectionEnd;
    s.crossfadeCurve = crossfadeCurve;
    s.loopMode = loopMode;
    s.showRulerInSamples = showRulerInSamples;
    s.autoZoomAmplitude = autoZoomAmplitude;
    s.showHandleFlags = showHandleFlags;
    s.hiCutStartHz = hiCutStartHz;
    s.hiCutCurveMode = hiCutCurveMode;
    s.hiCutCurve = hiCutCurve;
    s.transientMarkers = &transientMarkers;
    s.splitMarkers = &splitMarkers;
    s.emptyMessage = emptyMessage;
    // The summaries have to describe the same layer as the samples above; the derived set covers
    // both processed and gained.
    s.peakSummaries = layer.isSource ? &sourcePeakSummaries : &derivedPeakSummaries;
    return s;
}

// Like the two setters below, this writes both copies and calls no listener, so a listener can set
// the points back without starting a loop of notifications.
void WaveformComponent::setClipPoints (const WaveformClipPoints& points)
{
    // Both copies are compared, because if just one differs they still have to be brought into
    // line.
    if (clipPoints == points && interaction.clipPoints == points)
        return;

    clipPoints = interaction.clipPoints = points;
    repaint();
}

// Stores the range as given, without limiting it to totalFrames, so callers supply valid frames.
void WaveformComponent::setVisibleRange (int64_t start, int64_t end)
{
    if (visibleStart == start && visibleEnd == end && interaction.visibleStart == start && interaction.visibleEnd == end)
        return;

    visibleStart = interaction.visibleStart = start;
    visibleEnd = interaction.visibleEnd = end;
    repaint();
}

void WaveformComponent::setTimeSelection (int64_t start, int64_t end)
{
    if (timeSelectionStart == start && timeSelectionEnd == end && interaction.timeSelectionStart == start
        && interaction.timeSelectionEnd == end)
        return;

    timeSelectionStart = interaction.timeSelectionStart = start;
    timeSelectionEnd = interaction.timeSelectionEnd = end;
    repaint();
}

void WaveformComponent::paint (juce::Graphics& g)
{
    waveform_renderer::FlagBounds drawnFlags;
    waveform_renderer::paint (g, getLocalBounds(), makePaintState(), drawnFlags);
    // Hands over the flag bounds exactly as they were just drawn, so interaction works with what
    // is on screen.
    interaction.flagBounds = drawnFlags;
}
