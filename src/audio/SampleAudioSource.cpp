/*
 * Plays one in-memory sample through a window, an optional loop with crossfade, fades, and ramped
 * stops and seeks. The control methods do not touch the playhead: they publish an object or store
 * a value, then mark it with a number from one shared counter. At the start of each audio block
 * the newest request of each kind is compared with the one last applied, pending ones change the
 * playback state, a running sample swap is settled, and then render writes the frames. Only the
 * playing flag and the playhead fraction flow back to callers. Replaced objects are freed by the
 * control calls, since the release pool keeps them alive past the audio thread's use.
 */
#include "audio/SampleAudioSource.h"

#include "audio/SampleAudioSourcePlaybackConfig.h"
#include "audio/SampleAudioSourceSampleFades.h"
#include "audio/SampleLoopCrossfade.h"
#include "audio/SampleLoopTraversal.h"
#include "audio/SampleWindowedSincReader.h"

#include <algorithm>
#include <cmath>

namespace
{
using sample_audio_source_request_queue::RequestKind;

// The gain below which a ramp towards silence counts as silent.
constexpr float silentGain = 0.0001f;

// loopMode is held as an int, so the enum values are cast once here for the comparisons below.
constexpr int backwardMode = static_cast<int> (corvane::LoopMode::backward);
constexpr int alternatingMode = static_cast<int> (corvane::LoopMode::alternating);
constexpr int forwardMode = static_cast<int> (corvane::LoopMode::forward);
} // namespace

// Starts with a snapshot of one empty channel, so installedData is never null and channels.front()
// exists before the first setSamples call.
SampleAudioSource::SampleAudioSource()
{
    installedData = std::make_shared<SampleDataSnapshot>();
    installedData->channels.emplace_back();
    releasePool.retain (installedData);
    publishedData.publish (installedData);
}

SampleAudioSource::~SampleAudioSource() = default;

//==============================================================================
// Message thread

uint64_t SampleAudioSource::drawSequence() noexcept
{
    // fetch_add hands out each number once, even to callers on different threads. Callers draw it
    // after writing the request's values and store it last, so an audio block that sees the number
    // also sees the values that belong to it.
    return nextSequence.fetch_add (1);
}

template <typename T>
void SampleAudioSource::publish (CorvaneFencedSharedPublication<T>& slot, std::shared_ptr<T> object)
{
    // The pool holds the object before the audio thread can see it, so whichever
    // reference the audio thread drops later is never the last one.
    releasePool.retain (object);
    slot.publish (std::move (object));
    // Comes after the new object is in the slot, so the holder just replaced can already be let go
    // on this thread.
    releaseRetired();
}

int SampleAudioSource::releaseRetired()
{
    // The replaced holders first: each still holds a reference the pool would count.
    publishedData.releaseRetired();
    publishedConfig.releaseRetired();
    publishedTransition.releaseRetired();
    return releasePool.releaseUnused();
}

// Copies the audio on the calling thread. An empty list becomes one empty channel, because the
// audio code reads channels.front(). A rate of 0 or below falls back to the last valid one, so a
// call with 48000 followed by one with 0 publishes 48000 both times.
void SampleAudioSource::setSamples (const std::vector<std::vector<float>>& channels, int sampleRate)
{
    auto snapshot = std::make_shared<SampleDataSnapshot>();
    snapshot->channels = channels;
    if (snapshot->channels.empty())
        snapshot->channels.emplace_back();
    if (sampleRate > 0)
        lastDataSampleRate = sampleRate;
    snapshot->sampleRate = lastDataSampleRate;
    snapshot->sequence = drawSequence();
    publish (publishedData, std::move (snapshot));
}

// Always turns minimumFadeIn off, whatever the caller's config says; transitionToPlaybackConfig
// passes it on unchanged. startFrame matters while playing only with restart, and a frame of 0 or
// above then also becomes the place where the next start begins.
void SampleAudioSource::setPlaybackConfig (const sample_audio_source_requests::PlaybackConfig& config,
                                           bool restart,
                                           int startFrame)
{
    auto request = std::make_shared<PlaybackConfigRequest>();
    request->config = config;
    request->config.minimumFadeIn = false;
    request->restart = restart;
    request->startFrame = startFrame;
    request->sequence = drawSequence();
    publish (publishedConfig, std::move (request));
}

// A startFrame of 0 or above moves the playhead there; a negative one changes the settings under
// the running playhead. fadeIn has an effect only in the first case and only while playing.
void SampleAudioSource::transitionToPlaybackConfig (const sample_audio_source_requests::PlaybackConfig& config,
                                                    int startFrame,
                                                    bool fadeIn)
{
    auto request = std::make_shared<TransitionPlaybackConfigRequest>();
    request->config = config;
    request->startFrame = startFrame;
    request->fadeIn = fadeIn;
    request->sequence = drawSequence();
    publish (publishedTransition, std::move (request));
}

// playing is set here and not left to the audio thread, so isPlaying answers true straight after
// the call. The position and gain are set up later, by applyStart in the next block.
void SampleAudioSource::requestStart (bool fadeIn)
{
    fadeInOnStart.store (fadeIn);
    playing.store (true);
    startSequence.store (drawSequence());
    releaseRetired();
}

// Leaves playing true: isPlaying goes on answering true until render has faded to silence or the
// playhead has left the window.
void SampleAudioSource::requestStop()
{
    stopSequence.store (drawSequence());
    releaseRetired();
}

// The frame is stored before its number. Two seeks made before the next block collapse into one,
// to the later frame.
void SampleAudioSource::requestSeek (int frame)
{
    seekRequestFrame.store (frame);
    seekSequence.store (drawSequence());
    releaseRetired();
}

void SampleAudioSource::setPreviewGain (float linearGain) noexcept { previewGain.store (linearGain); }
bool SampleAudioSource::isPlaying() const noexcept { return playing.load(); }
double SampleAudioSource::getPlayheadFraction() const noexcept { return playheadFraction.load(); }

int SampleAudioSource::releaseRetiredRequests()
{
    return releaseRetired();
}

//==============================================================================
// Device thread

void SampleAudioSource::prepareToPlay (int, double sampleRate)
{
    // A rate of 0 or below keeps the previous one, but the request is still numbered, and
    // applyDeviceRate recomputes the ramp length and step in the next block.
    if (sampleRate > 0.0)
        preparedSampleRate.store (sampleRate);
    prepareSequence.store (drawSequence());
}

void SampleAudioSource::releaseResources() {}

//==============================================================================
// Audio thread

SampleAudioSource::PlayState SampleAudioSource::getPlayState() const noexcept
{
    // The fields are copied one by one with no lock or fence, so the result is consistent only
    // when no audio block runs at the same time.
    PlayState s;
    s.windowStart = windowStart;
    s.windowEnd = windowEnd;
    s.crossfadeReadStart = crossfadeReadStart;
    s.loopStart = loopStart;
    s.loopEnd = loopEnd;
    s.crossfadeLength = crossfadeLength;
    s.fadeInLength = fadeInLength;
    s.fadeOutLength = fadeOutLength;
    s.loopEnabled = loopEnabled;
    s.loopMode = loopMode;
    s.crossfadeCurve = crossfadeCurve;
    s.hiCutStartHz = hiCutStartHz;
    s.hiCutCurveMode = hiCutCurveMode;
    s.hiCutCurve = hiCutCurve;
    s.position = position;
    s.direction = direction;
    s.inLoop = inLoop;
    s.stopPending = stopPending;
    s.seekPending = seekPending;
    s.gain = gain;
    s.rampFrames = rampFrames;
    s.step = step;
    s.totalFrames = totalFrames;
    s.swapRemaining = swapRemaining;
    return s;
}

void SampleAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (info.buffer == nullptr || info.numSamples <= 0)
        return;

    // The region is silenced first because the returns below, and a render that ends partway
    // through the block, leave the remaining frames unwritten.
    if (! info.buffer->hasBeenCleared())
        info.clearActiveBufferRegion();

    {
        // The published snapshots are read only inside the scope; the copies taken
        // there keep them alive afterwards.
        const CorvaneAudioBlockFence::BlockScope block (blockFence);
        applyPendingRequests();
    }
    // Needs the requests applied first, as a stop, start or new sample in this block decides
    // whether a swap goes on. It runs outside the scope because it touches only references the
    // audio thread already holds.
    settleSwap();
    // Read once per block, so one block is rendered with a single preview gain.
    blockGain = previewGain.load();

    if (! playing.load() || totalFrames < 1)
        return;

    render (*info.buffer, info.startSample, info.numSamples);
    updatePlayheadFraction();
}

void SampleAudioSource::applyPendingRequests() noexcept
{
    // Local copies: dropping them at the end never frees anything, since the release
    // pool (and the published slot) hold a reference too.
    const auto data = publishedData.load();
    const auto config = publishedConfig.load();
    const auto transition = publishedTransition.load();

    // An empty slot counts as number 0. There is one entry per kind, so of several requests of one
    // kind made between two blocks only the newest is seen.
    sample_audio_source_request_queue::RequestSequences newest;
    newest[RequestKind::data] = data != nullptr ? data->sequence : 0;
    newest[RequestKind::config] = config != nullptr ? config->sequence : 0;
    newest[RequestKind::transition] = transition != nullptr ? transition->sequence : 0;
    newest[RequestKind::deviceRate] = prepareSequence.load();
    newest[RequestKind::start] = startSequence.load();
    newest[RequestKind::stop] = stopSequence.load();
    newest[RequestKind::seek] = seekSequence.load();

    for (const auto& request : sample_audio_source_request_queue::collectPending (newest, lastAppliedByKind))
    {
        switch (request.kind)
        {
            case RequestKind::data:
                applyData (*data, data);
                break;

            case RequestKind::config:
            {
                applyPlaybackConfig (config->config, config->restart, false, config->startFrame);
                // Must follow applyPlaybackConfig, because clampIntoWindow works with the new
                // window. -1 means that the next start begins at windowStart.
                pendingStartFrame = (config->restart && config->startFrame >= 0)
                                        ? static_cast<int> (clampIntoWindow (config->startFrame))
                                        : -1;
                updatePlayheadFraction();
                break;
            }

            case RequestKind::transition:
            {
                if (transition->startFrame >= 0)
                {
                    applyPlaybackConfig (transition->config, true, false, transition->startFrame);
                    if (transition->fadeIn && playing.load())
                    {
                        gain = 0.0f;
                        startRampTo (1.0f);
                    }
                }
                else
                {
                    applyPlaybackConfig (transition->config, false, true, -1);
                }
                // A faded stop or seek under way is kept: clearing it would leave the
                // ramp towards silence running with nothing to end it, and the source
                // would go on "playing" at gain 0.
                pendingStartFrame = -1;
                updatePlayheadFraction();
                break;
            }

            case RequestKind::deviceRate:
                applyDeviceRate();
                break;
            case RequestKind::start:
                applyStart();
                break;
            case RequestKind::stop:
                applyStop();
                break;
            case RequestKind::seek:
                applySeek();
                break;
        }

        // Records the number loaded at the top, not a fresh one, so a request that arrives while
        // this loop runs still counts as new in the next block.
        lastAppliedByKind[request.kind] = request.sequence;
    }
}

void SampleAudioSource::recomputeRateDependents() noexcept
{
    // Ten milliseconds in device frames: 480 at 48000 Hz. The lower bound of 1 keeps the division
    // in startRampTo valid. The step is in sample frames per output frame, so 44100 Hz audio on a
    // 48000 Hz device advances 0.91875 frames at a time.
    rampFrames = std::max (1, static_cast<int> (std::lround (deviceSampleRate * 0.01)));
    step = deviceSampleRate > 0.0 ? static_cast<double> (dataSampleRate) / deviceSampleRate : 1.0;
}

void SampleAudioSource::applyData (const SampleDataSnapshot& snapshot, const std::shared_ptr<SampleDataSnapshot>& shared) noexcept
{
    const int newTotalFrames = snapshot.channels.empty() ? 0 : static_cast<int> (snapshot.channels.front().size());
    const bool sameShapeWhilePlaying = playing.load() && totalFrames > 0 && newTotalFrames == totalFrames
                                       && (snapshot.sampleRate < 1 || snapshot.sampleRate == dataSampleRate);

    // Samples of the same length and rate that arrive while playing are the shown
    // sample with another gain or channel choice: they replace the audio under the
    // running playhead, keeping its window, loop, ramps and position, so the edit is
    // heard without a jump back to the start, and without a click: the old samples
    // fade out while the new ones fade in. A swap under way ends first; the newest
    // samples that arrive meanwhile follow it (settleSwap).
    if (sameShapeWhilePlaying)
    {
        if (swapRemaining > 0)
        {
            deferredData = shared;
        }
        else
        {
            deferredData.reset(); // older than these
            beginSwapTo (shared);
        }
        return;
    }

    // From here on the sample is a different one. A swap under way, and any samples waiting behind
    // it, are older than these and are dropped.
    endSwap();
    installedData = shared; // the replaced snapshot stays alive in the release pool

    if (snapshot.sampleRate >= 1)
        dataSampleRate = snapshot.sampleRate;
    totalFrames = newTotalFrames;
    recomputeRateDependents();

    // The old window, loop and fades were frame numbers in the old sample, so they cannot be kept.
    // A config meant for the new sample therefore has to be applied after its data. The playing
    // flag is left alone: a source that is playing goes on from frame 0 of the new audio at full
    // gain.
    const auto neutral = sample_audio_source_playback_config::neutral (totalFrames);
    windowStart = neutral.windowStart;
    windowEnd = neutral.windowEnd;
    crossfadeReadStart = neutral.crossfadeReadStart;
    loopStart = neutral.loopStart;
    loopEnd = neutral.loopEnd;
    crossfadeLength = neutral.crossfadeLength;
    fadeInLength = neutral.fadeInLength;
    fadeOutLength = neutral.fadeOutLength;
    minimumFadeIn = neutral.minimumFadeIn;
    minimumFadeOut = neutral.minimumFadeOut;
    crossfadeCurve = neutral.crossfadeCurve;
    hiCutStartHz = neutral.hiCutStartHz;
    hiCutCurveMode = neutral.hiCutCurveMode;
    hiCutCurve = neutral.hiCutCurve;
    loopMode = neutral.loopMode;
    loopEnabled = neutral.loopEnabled;

    position = 0.0;
    currentIndex = 0;
    direction = 1;
    inLoop = false;
    gain = 1.0f;
    targetGain = 1.0f;
    gainStep = 0.0f;
    rampRemaining = 0;
    stopPending = false;
    seekPending = false;
    pendingStartFrame = -1;
    incomingHiCut = {};
    playheadFraction.store (0.0);
}

void SampleAudioSource::beginSwapTo (const std::shared_ptr<SampleDataSnapshot>& next) noexcept
{
    // The references dropped here are never the last: the release pool holds them too.
    outgoingData = installedData;
    // The old samples have to be moved to outgoingData before this line overwrites them. Their
    // filter then starts from a copy of the current filter state, so their sound continues
    // unbroken while they fade out.
    installedData = next;
    outgoingHiCut = incomingHiCut;
    // Kept apart from rampFrames, which a new device rate can change mid-swap; the fade weight
    // needs the length the swap began with.
    swapLength = rampFrames;
    swapRemaining = rampFrames;
}

void SampleAudioSource::settleSwap() noexcept
{
    if (! playing.load())
    {
        // Nothing sounds: the newest samples take over at once.
        if (deferredData != nullptr)
            installedData = deferredData;
        // Has to come after the deferred samples are installed, because endSwap drops them.
        endSwap();
        return;
    }

    // If B arrives while A plays, the swap to B begins. If C and D arrive during that swap, only D
    // is kept, and the first block after the swap has run out starts the one from B to D.
    if (swapRemaining > 0)
        return;

    outgoingData.reset();
    if (deferredData != nullptr)
    {
        const auto next = deferredData;
        deferredData.reset();
        beginSwapTo (next);
    }
}

void SampleAudioSource::endSwap() noexcept
{
    outgoingData.reset();
    deferredData.reset();
    swapRemaining = 0;
    swapLength = 0;
    outgoingHiCut = {};
}

double SampleAudioSource::clampIntoWindow (double frame) const noexcept
{
    // The last playable frame is windowEnd - 1: in a window of 100 to 200, frame 250 becomes 199.
    // The inner max covers an empty window, since std::clamp requires its upper bound not to be
    // below the lower one.
    return std::clamp (frame, static_cast<double> (windowStart), static_cast<double> (std::max (windowEnd - 1, windowStart)));
}

void SampleAudioSource::setLoopStateFor (double frame) noexcept
{
    // With a loop of 1000 to 2000, frame 1500 is inside and runs backwards only in backward mode;
    // an alternating loop begins forwards. Frame 500 runs forwards towards the loop, and frame
    // 2500 runs forwards with the loop already behind it.
    if (loopEnabled && frame >= loopStart)
    {
        inLoop = frame < loopEnd;
        direction = (frame < loopEnd && loopMode == backwardMode) ? -1 : 1;
    }
    else
    {
        inLoop = false;
        direction = 1;
    }
}

void SampleAudioSource::updatePlayheadFraction() noexcept
{
    // An empty sample reports 0, which also avoids dividing by zero. The clamp is needed because
    // playback that ends by leaving the window can store a position past the last frame.
    playheadFraction.store (totalFrames < 1 ? 0.0 : std::clamp (position / totalFrames, 0.0, 1.0));
}

void SampleAudioSource::applyPlaybackConfig (const sample_audio_source_requests::PlaybackConfig& config,
                                             bool resetPosition,
                                             bool keepPosition,
                                             int startFrame) noexcept
{
    const int previousMode = loopMode;
    const auto s = sample_audio_source_playback_config::sanitise (config, totalFrames);
    windowStart = s.windowStart;
    windowEnd = s.windowEnd;
    crossfadeReadStart = s.crossfadeReadStart;
    loopStart = s.loopStart;
    loopEnd = s.loopEnd;
    crossfadeLength = s.crossfadeLength;
    fadeInLength = s.fadeInLength;
    fadeOutLength = s.fadeOutLength;
    minimumFadeIn = s.minimumFadeIn;
    minimumFadeOut = s.minimumFadeOut;
    crossfadeCurve = s.crossfadeCurve;
    hiCutStartHz = s.hiCutStartHz;
    hiCutCurveMode = s.hiCutCurveMode;
    hiCutCurve = s.hiCutCurve;
    loopMode = s.loopMode;
    loopEnabled = s.loopEnabled;
    incomingHiCut = {};
    outgoingHiCut = {};

    // A stopped source takes the start frame even without resetPosition. While playing without a
    // reset, keepPosition decides: position 1500.6 in a new window of 0 to 1200 becomes 1199 when
    // not kept, but stays 1500.6 when kept, and render then ends playback at its window test.
    if (resetPosition || ! playing.load())
    {
        position = clampIntoWindow (startFrame < 0 ? windowStart : startFrame);
        setLoopStateFor (position);
        return;
    }

    if (! keepPosition)
        position = clampIntoWindow (std::floor (position));

    // previousMode was read before the new settings overwrote loopMode, so this compares old with
    // new.
    const bool modeChanged = loopMode != previousMode;
    if (! loopEnabled)
    {
        direction = 1;
        inLoop = false;
        return;
    }

    currentIndex = static_cast<int> (std::floor (position));
    if (currentIndex >= loopStart)
    {
        // With the same mode the playhead keeps its direction, so an alternating loop on its way
        // back is not turned round by an edit. inLoop can only be cleared here, never set;
        // entering is left to render.
        if (! modeChanged)
        {
            direction = direction < 0 ? -1 : 1;
            inLoop = inLoop && currentIndex < loopEnd;
        }
        else if (currentIndex < loopEnd)
        {
            // The mode changed under a playhead inside the loop. Alternating keeps the current
            // direction; the other modes impose their own.
            inLoop = true;
            if (loopMode == alternatingMode)
                direction = direction < 0 ? -1 : 1;
            else
                direction = loopMode == backwardMode ? -1 : 1;
        }
        else
        {
            direction = 1;
            inLoop = false;
        }
    }
    else
    {
        direction = 1;
        inLoop = false;
    }
}

void SampleAudioSource::applyDeviceRate() noexcept
{
    const double rate = preparedSampleRate.load();
    if (rate > 0.0)
        deviceSampleRate = rate;
    recomputeRateDependents();
}

void SampleAudioSource::startRampTo (float target) noexcept
{
    // The ramp starts from the present gain, so one that interrupts another does not jump: going
    // to 0 from 0.5 over 480 frames steps by -0.5 / 480. A later change of rampFrames does not
    // alter a ramp already running.
    targetGain = target;
    rampRemaining = rampFrames;
    gainStep = (target - gain) / static_cast<float> (rampFrames);
}

void SampleAudioSource::applyStart() noexcept
{
    // The pending frame serves one start and is then cleared. It is clamped again because the
    // window may have changed since it was stored.
    position = clampIntoWindow (pendingStartFrame >= 0 ? pendingStartFrame : windowStart);
    setLoopStateFor (position);
    pendingStartFrame = -1;

    if (fadeInOnStart.load())
    {
        gain = 0.0f;
        startRampTo (1.0f);
    }
    else
    {
        gain = 1.0f;
        targetGain = 1.0f;
        gainStep = 0.0f;
        rampRemaining = 0;
    }

    stopPending = false;
    seekPending = false;
    // Set again although requestStart did so, because a block running in between may have reached
    // its end and stored false.
    playing.store (true);
    updatePlayheadFraction();
}

void SampleAudioSource::applyStop() noexcept
{
    if (! playing.load())
        return;

    startRampTo (0.0f);
    stopPending = true;
    // A seek and a stop share the same fade to silence, and render looks at the seek first. A seek
    // left pending would fade the sound back in instead of stopping.
    seekPending = false;
}

void SampleAudioSource::applySeek() noexcept
{
    const int target = static_cast<int> (clampIntoWindow (seekRequestFrame.load()));

    if (! playing.load())
    {
        // Nothing sounds, so the playhead can move at once without a fade.
        position = target;
        setLoopStateFor (position);
        updatePlayheadFraction();
        return;
    }

    // A stop already fading out wins: the next start chooses its own frame.
    if (stopPending)
        return;

    seekTargetFrame = target;
    seekPending = true;
    stopPending = false;

    if (gain > silentGain)
    {
        startRampTo (0.0f);
    }
    else
    {
        // Already silent, so no fade is needed. With no ramp frames left, render makes the jump
        // after its next frame.
        gain = 0.0f;
        targetGain = 0.0f;
        gainStep = 0.0f;
        rampRemaining = 0;
    }
}

void SampleAudioSource::render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    namespace reader = sample_windowed_sinc_reader;
    namespace crossfade = sample_loop_crossfade;
    using sample_audio_source_frames::StereoFrame;

    // Gives the reader plain pointers into the snapshot, valid as long as installedData or
    // outgoingData holds it. A mono sample is read as both left and right.
    const auto stereoOf = [] (const SampleDataSnapshot& snapshot) noexcept
    {
        const auto& channels = snapshot.channels;
        const auto& left = channels.front();
        const auto& right = channels.size() >= 2 ? channels[1] : channels.front();
        return reader::StereoChannels { left.data(), static_cast<int> (left.size()), right.data(), static_cast<int> (right.size()) };
    };
    const reader::StereoChannels source = stereoOf (*installedData);
    // During a swap the replaced samples are read at the same place, through the same
    // loop crossfade, and faded out.
    const bool swapping = swapRemaining > 0 && outgoingData != nullptr && ! outgoingData->channels.empty();
    const reader::StereoChannels outgoing = swapping ? stereoOf (*outgoingData) : reader::StereoChannels {};

    const double cutoff = reader::cutoffForStep (step);
    const int lastFrame = std::max (totalFrames - 1, 0);
    const int windowLength = windowEnd - windowStart;
    const auto fadeIn = sample_audio_source_sample_fades::effectiveLength (fadeInLength, minimumFadeIn, rampFrames, windowLength);
    const auto fadeOut = sample_audio_source_sample_fades::effectiveLength (fadeOutLength, minimumFadeOut, rampFrames, windowLength);
    const SampleAudioSourceIncomingCrossfadeHiCut::Settings hiCut {
        hiCutStartHz, hiCutCurve, static_cast<corvane::crossfade_hicut::CurveMode> (hiCutCurveMode), deviceSampleRate
    };
    const int loopLength = loopEnd - loopStart;

    const int outputChannels = buffer.getNumChannels();
    float* out0 = outputChannels >= 1 ? buffer.getWritePointer (0, startSample) : nullptr;
    float* out1 = outputChannels >= 2 ? buffer.getWritePointer (1, startSample) : nullptr;

    // The loop works on this local copy, so each way out of render has to call storePlayhead
    // first, or the next block would resume from the old position.
    sample_loop_traversal::Playhead playhead { position, direction, inLoop };
    const auto storePlayhead = [&]
    {
        position = playhead.position;
        direction = playhead.direction;
        inLoop = playhead.inLoop;
    };

    for (int i = 0; i < numSamples; ++i)
    {
        // 1. Enter the loop when due.
        if (loopEnabled && sample_loop_traversal::enterLoopIfDue (playhead, loopMode, loopStart, loopEnd))
            incomingHiCut = outgoingHiCut = {};

        // 2. Playback ends when the playhead leaves the window.
        currentIndex = static_cast<int> (std::floor (playhead.position));
        // The position is stored where the playhead left the window, so the shown playhead stays
        // at the end; a faded stop returns it to 0 instead.
        if (playhead.position < windowStart || playhead.position >= windowEnd)
        {
            storePlayhead();
            playing.store (false);
            stopPending = false;
            gain = 0.0f;
            return;
        }

        // 3. Read the current frame.
        reader::TapRange taps = reader::TapRange::clamped (0, lastFrame);
        if (loopEnabled)
        {
            // A forward loop hands its bounds to the reader. The other modes use a plain clamped
            // range that ends at loopEnd - 1 inside the loop, so a loop of 1000 to 2000 reads
            // nothing beyond frame 1999.
            if (loopLength > 0 && loopMode == forwardMode && playhead.direction == 1)
                taps = { 0, lastFrame, true, playhead.inLoop, loopStart, loopEnd };
            else
                taps = reader::TapRange::clamped (0, (playhead.inLoop || playhead.direction > 0) ? loopEnd - 1 : lastFrame);
        }

        // 4. Loop crossfade, with the hi-cut on the incoming side.
        const int zone = loopEnabled && crossfadeLength >= 1 ? crossfade::zoneFor (loopMode, playhead.direction) : crossfade::noZone;
        auto at = crossfade::ZoneFrame {};
        if (zone != crossfade::noZone)
            at = zone == crossfade::forwardZone
                     ? crossfade::forwardZoneAt (currentIndex, loopStart, loopEnd, crossfadeLength, crossfadeReadStart, loopStart)
                     : crossfade::backwardZoneAt (currentIndex, loopStart, loopEnd, crossfadeLength, loopEnd, std::max (windowEnd - 1, loopEnd));
        // Added to the incoming index below so that both sides of the crossfade sit at the same
        // point between frames: at position 1990.25 with incoming index 990, the incoming side is
        // read at 990.25.
        const double fraction = playhead.position - currentIndex;
        const int incomingHi = at.zone == crossfade::forwardZone ? std::max (windowEnd - 1, loopStart) : std::max (windowEnd - 1, loopEnd);

        // One path for the new and the outgoing samples, so during a swap they differ only in
        // their audio. Each needs its own filter, as the filter carries state from frame to frame.
        const auto readFrom = [&] (const reader::StereoChannels& samples, SampleAudioSourceIncomingCrossfadeHiCut& filter) noexcept
        {
            StereoFrame read = reader::readFrameAtPosition (samples, playhead.position, cutoff, taps);
            if (zone == crossfade::noZone)
            {
                // No crossfade can happen in this state, so the filter is kept cleared. When one
                // is possible but this frame lies outside its zone, the filter is left as it is.
                filter = {};
            }
            else if (at.zone != crossfade::noZone)
            {
                auto incoming = reader::readFrameAtPosition (samples, static_cast<double> (at.incomingIndex) + fraction, cutoff,
                                                             reader::TapRange::clamped (0, incomingHi));
                incoming = filter.process (incoming, at.progress, at.zone, hiCut);
                read = crossfade::blend (read, incoming, at.progress, crossfadeCurve);
            }
            return read;
        };

        StereoFrame frame = readFrom (source, incomingHiCut);
        if (swapping && swapRemaining > 0)
        {
            // Linear from all old at the swap's first frame towards all new.
            const auto old = readFrom (outgoing, outgoingHiCut);
            // With a swap length of 480 the old samples weigh 480 / 480 on the first frame, 240 /
            // 480 halfway and 1 / 480 on the last. The count can reach 0 inside a block, which is
            // why it is tested per frame.
            const float oldWeight = static_cast<float> (swapRemaining) / static_cast<float> (std::max (swapLength, 1));
            frame.left = frame.left + (old.left - frame.left) * oldWeight;
            frame.right = frame.right + (old.right - frame.right) * oldWeight;
            --swapRemaining;
        }

        // 5. Fades on the whole frame index.
        if (fadeIn > 0 || fadeOut > 0)
        {
            const float fade = sample_audio_source_sample_fades::gainAt (currentIndex, windowStart, windowEnd, fadeIn, fadeOut);
            frame.left *= fade;
            frame.right *= fade;
        }

        // 6. Write.
        const float g = gain * blockGain;
        // A single output channel gets the average of left and right. Beyond two channels only the
        // first two are written, and the others keep the silence set before the render.
        if (out1 != nullptr)
        {
            out0[i] = frame.left * g;
            out1[i] = frame.right * g;
        }
        else if (out0 != nullptr)
        {
            out0[i] = (frame.left * g + frame.right * g) * 0.5f;
        }

        // 7. Advance.
        playhead.position += playhead.direction * step;
        // Entry and wrapping are alternatives: a playhead that has just entered the loop is not
        // wrapped on the same frame. Entering clears both filters, so nothing from before the loop
        // carries into its crossfade.
        if (loopEnabled)
        {
            if (sample_loop_traversal::enterLoopIfDue (playhead, loopMode, loopStart, loopEnd))
                incomingHiCut = outgoingHiCut = {};
            else
                sample_loop_traversal::wrapInLoop (playhead, loopMode, loopStart, loopEnd);
        }
        currentIndex = static_cast<int> (std::floor (playhead.position));

        // 8. Click ramp, then a pending seek or stop once it is silent.
        if (rampRemaining > 1)
        {
            // A ramp of 480 frames makes 479 of these steps. The last frame takes the target
            // itself, so rounding in the steps never leaves the gain slightly off.
            gain += gainStep;
            --rampRemaining;
            continue;
        }
        rampRemaining = 0;
        // Also runs on frames without a ramp. Code that sets gain directly while playback goes on
        // must therefore set targetGain too, or this line overwrites it.
        gain = targetGain;

        if (seekPending && gain <= silentGain)
        {
            // Clamped again, as a new config may have moved the window while the fade was running.
            playhead.position = clampIntoWindow (seekTargetFrame);
            storePlayhead();
            // Works on the members and not on the local playhead, hence the store before it and
            // the reload after it.
            setLoopStateFor (position);
            playhead = { position, direction, inLoop };
            gain = 0.0f;
            startRampTo (1.0f);
            seekPending = false;
        }
        else if (stopPending && gain <= silentGain)
        {
            playing.store (false);
            stopPending = false;
            pendingStartFrame = -1;
            // Back to frame 0, which the block then publishes as the playhead fraction. The next
            // start picks its own frame, so playback does not resume from here.
            playhead = { 0.0, direction, inLoop };
            storePlayhead();
            gain = 0.0f;
            targetGain = 0.0f;
            gainStep = 0.0f;
            return;
        }
    }

    storePlayhead();
}
