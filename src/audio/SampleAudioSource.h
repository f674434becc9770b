#pragma once

#include "audio/CorvaneAudioBlockFence.h"
#include "audio/CorvaneFencedSharedPublication.h"
#include "audio/SampleAudioSourceIncomingCrossfadeHiCut.h"
#include "audio/SampleAudioSourceRequestQueue.h"
#include "audio/SampleAudioSourceRequests.h"
#include "model/SampleMapReleasePool.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Plays the one sample shown in the waveform view: its window (clip range), its loop
// (forward, backward or alternating) with the loop crossfade and the sweeping hi-cut
// on the incoming side, its fades, with 10 ms click ramps on start, stop and seek, at
// the output device's rate through the windowed-sinc reader. Samples of the same length
// and rate published while it plays (another gain or channel choice of the shown
// sample) replace the old ones under the running playhead: the old ones fade out while
// the new ones fade in over one click ramp.
//
// Threads. The request calls run on the message thread; prepareToPlay on the device
// thread; getNextAudioBlock on the audio thread, which never allocates, waits or frees.
// Every request carries a number from one counter; each block applies the newest
// request of each kind it has not applied yet, in number order. Sample data and
// configurations are immutable snapshots behind shared pointers, published without a
// lock (CorvaneFencedSharedPublication, fenced by the block); the release pool keeps a
// reference to each, so the audio thread never drops the last one, and the message
// thread frees them once the audio thread has let go.
class SampleAudioSource : public juce::AudioSource
{
public:
    SampleAudioSource();
    ~SampleAudioSource() override;

    // --- Message thread -------------------------------------------------------------

    // Publishes a copy of the channels (one empty channel when there are none). A rate
    // of 0 or below keeps the rate of the previous samples.
    void setSamples (const std::vector<std::vector<float>>& channels, int sampleRate);

    // Publishes a configuration. With restart set and startFrame 0 or above, the next
    // start begins at startFrame.
    void setPlaybackConfig (const sample_audio_source_requests::PlaybackConfig& config, bool restart, int startFrame);

    // Publishes a configuration that applies while the playhead keeps running (edits
    // during playback). A faded stop or seek that is under way is kept and completes.
    // A startFrame of 0 or above places the playhead there, and fadeIn then ramps the
    // level up from 0; callers pass -1 and false.
    void transitionToPlaybackConfig (const sample_audio_source_requests::PlaybackConfig& config,
                                     int startFrame = -1,
                                     bool fadeIn = false);

    void requestStart (bool fadeIn);
    void requestStop();           // faded
    void requestSeek (int frame); // faded while playing, immediate otherwise

    void setPreviewGain (float linearGain) noexcept;
    bool isPlaying() const noexcept;
    // The playhead as a fraction 0..1 of the sample's length, for the playhead line.
    double getPlayheadFraction() const noexcept;

    // Frees the snapshots and configurations that the audio thread no longer holds.
    // Every request call does it too; the owner also calls it from a timer so that
    // superseded samples do not linger. Returns how many were freed.
    int releaseRetiredRequests();

    // --- Device thread and audio thread ---------------------------------------------

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    // What the audio thread has applied. Audio thread, or any thread while no block is
    // being rendered (tests).
    struct PlayState
    {
        int windowStart = 0, windowEnd = 0;
        int crossfadeReadStart = 0, loopStart = 0, loopEnd = 0;
        int crossfadeLength = 0, fadeInLength = 0, fadeOutLength = 0;
        bool loopEnabled = false;
        int loopMode = 1;
        int crossfadeCurve = 1;
        int hiCutStartHz = 20000, hiCutCurveMode = 1, hiCutCurve = -70;
        double position = 0.0;
        int direction = 1;
        bool inLoop = false;
        bool stopPending = false, seekPending = false;
        float gain = 1.0f;
        int rampFrames = 441;
        double step = 1.0;
        int totalFrames = 0;
        int swapRemaining = 0; // frames left of a swap of same-shape samples
    };
    PlayState getPlayState() const noexcept;

private:
    using SampleDataSnapshot = sample_audio_source_requests::SampleDataSnapshot;
    using PlaybackConfigRequest = sample_audio_source_requests::PlaybackConfigRequest;
    using TransitionPlaybackConfigRequest = sample_audio_source_requests::TransitionPlaybackConfigRequest;

    uint64_t drawSequence() noexcept;
    template <typename T>
    void publish (CorvaneFencedSharedPublication<T>& slot, std::shared_ptr<T> object);
    int releaseRetired();

    // Audio thread.
    void applyPendingRequests() noexcept;
    void applyData (const SampleDataSnapshot& snapshot, const std::shared_ptr<SampleDataSnapshot>& shared) noexcept;
    void beginSwapTo (const std::shared_ptr<SampleDataSnapshot>& next) noexcept;
    void settleSwap() noexcept;
    void endSwap() noexcept;
    void applyPlaybackConfig (const sample_audio_source_requests::PlaybackConfig& config,
                              bool resetPosition, bool keepPosition, int startFrame) noexcept;
    void applyDeviceRate() noexcept;
    void applyStart() noexcept;
    void applyStop() noexcept;
    void applySeek() noexcept;
    void recomputeRateDependents() noexcept;
    double clampIntoWindow (double frame) const noexcept;
    void setLoopStateFor (double frame) noexcept;
    void updatePlayheadFraction() noexcept;
    void startRampTo (float target) noexcept;
    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    std::shared_ptr<SampleDataSnapshot> installedData;
    // A swap under the running playhead (audio thread): the replaced samples, read and
    // faded out for swapRemaining more frames, and the newest same-shape samples that
    // arrived during it, which follow when it ends. The release pool holds both too.
    std::shared_ptr<SampleDataSnapshot> outgoingData;
    std::shared_ptr<SampleDataSnapshot> deferredData;
    // The audio thread's blocks, for the publications below (declared first: they use it).
    CorvaneAudioBlockFence blockFence;
    CorvaneFencedSharedPublication<SampleDataSnapshot> publishedData { blockFence };
    CorvaneFencedSharedPublication<PlaybackConfigRequest> publishedConfig { blockFence };
    CorvaneFencedSharedPublication<TransitionPlaybackConfigRequest> publishedTransition { blockFence };

    // Audio thread state.
    int dataSampleRate = 44100;
    double position = 0.0;
    int currentIndex = 0;
    int windowStart = 0, windowEnd = 0;
    int crossfadeReadStart = 0, loopStart = 0, loopEnd = 0;
    int crossfadeLength = 0, fadeInLength = 0, fadeOutLength = 0;
    bool minimumFadeIn = false, minimumFadeOut = false;
    int crossfadeCurve = 1;
    int hiCutStartHz = corvane::crossfade_hicut::bypassHz;
    int hiCutCurveMode = 1;
    int hiCutCurve = corvane::crossfade_hicut::defaultCurveAmount;
    int loopMode = 1;
    bool loopEnabled = false;
    int direction = 1;
    bool inLoop = false;
    bool stopPending = false;
    bool seekPending = false;
    int pendingStartFrame = -1;
    int rampFrames = 441; // 10 ms at the device rate, at least 1
    int seekTargetFrame = 0;
    float blockGain = 1.0f;
    double deviceSampleRate = 44100.0;
    double step = 1.0; // sample frames per output frame
    float gain = 1.0f; // click-ramp gain
    float targetGain = 1.0f;
    float gainStep = 0.0f;
    int rampRemaining = 0;
    SampleAudioSourceIncomingCrossfadeHiCut incomingHiCut;
    SampleAudioSourceIncomingCrossfadeHiCut outgoingHiCut; // the hi-cut of the replaced samples during a swap
    int swapRemaining = 0, swapLength = 0;

    std::atomic<float> previewGain { 1.0f };
    std::atomic<double> preparedSampleRate { 44100.0 };
    std::atomic<double> playheadFraction { 0.0 };
    int totalFrames = 0;
    int lastDataSampleRate = 44100; // message thread: the rate setSamples falls back on
    std::atomic<int> seekRequestFrame { 0 };
    std::atomic<bool> fadeInOnStart { true };
    std::atomic<uint64_t> nextSequence { 1 };
    std::atomic<uint64_t> prepareSequence { 0 }, startSequence { 0 }, stopSequence { 0 }, seekSequence { 0 };
    // The newest number applied of each request kind.
    sample_audio_source_request_queue::RequestSequences lastAppliedByKind;
    std::atomic<bool> playing { false };

    // Message thread: holds every published object until the audio thread has let go.
    SampleMapReleasePool releasePool;
};
