/*
 * Plays a looping stereo tone through a SampleAudioSource on an audio thread while the test thread
 * sends it starts, seeks, stops, new samples and new configurations. Allocation and lock checks
 * stay in force meanwhile, so a rendered block that does either fails the run. BlockRenderer is
 * the thread's callback and records the peak, which shows at the end that sound was played.
 */
#include "audio/SampleAudioSource.h"
#include "audio/SampleAudioSourceTestSupport.h"
#include "support/AudioThreadAllocationCheck.h"
#include "support/AudioThreadRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

namespace
{
using namespace sample_audio_source_test;
using namespace audio_thread_allocation_check;
using corvane::LoopMode;

std::vector<std::vector<float>> stereoTone (int frames, double rate, double hz)
{
    std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) frames));
    for (int i = 0; i < frames; ++i)
    {
        const double t = (double) i / rate;
        channels[0][(size_t) i] = (float) (0.4 * std::sin (2.0 * std::numbers::pi * hz * t));
        channels[1][(size_t) i] = (float) (0.3 * std::sin (2.0 * std::numbers::pi * hz * 1.5 * t));
    }
    return channels;
}

// The loop is the second quarter of the window and the requested crossfade half the loop's length:
// 24000 frames give the loop [6000, 12000) and 3000 crossfade frames.
sample_audio_source_requests::PlaybackConfig crossfadedLoop (int frames, LoopMode mode)
{
    auto config = loopedWindow (0, frames, frames / 4, frames / 2, mode, frames / 8);
    config.fadeInLength = 64;
    config.fadeOutLength = 64;
    config.minimumFadeOut = true;
    config.crossfadeCurve = corvane::CrossfadeCurve::equalPower;
    config.hiCutStartHz = 400;
    config.hiCutCurve = -70;
    return config;
}

// Renders one block and keeps the loudest output sample seen. Audio thread.
struct BlockRenderer
{
    // The buffer gets its memory here, before the checks begin, so rendering needs none of its
    // own.
    BlockRenderer (SampleAudioSource& s, int blockSize) : source (s), buffer (2, blockSize) {}

    void operator()()
    {
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, buffer.getNumSamples()));
        float peak = loudest.load();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                peak = std::max (peak, std::abs (buffer.getSample (c, i)));
        loudest.store (peak);
    }

    SampleAudioSource& source;
    juce::AudioBuffer<float> buffer;
    std::atomic<float> loudest { 0.0f };
};

TEST (SampleAudioSourceAudioThread, NoAllocationOrFreeThroughRequestsOfEveryKind)
{
    const auto tone48 = stereoTone (24000, 48000.0, 220.0);
    const auto tone44 = stereoTone (22050, 44100.0, 330.0);

    for (double deviceRate : { 44100.0, 48000.0, 96000.0 })
    {
        for (int blockSize : { 32, 256, 1024 })
        {
            SCOPED_TRACE (std::to_string ((int) deviceRate) + " Hz, " + std::to_string (blockSize) + " frames");
            SampleAudioSource source;
            source.prepareToPlay (blockSize, deviceRate);
            source.setSamples (tone48, 48000);
            source.setPlaybackConfig (crossfadedLoop (24000, LoopMode::forward), true, -1);
            source.requestStart (true);

            // Must be declared before the audio thread, which calls it by reference: destruction
            // runs in reverse, so the thread goes first.
            BlockRenderer renderer (source, blockSize);
            ExpectNoAudioThreadAllocations check ("the preview source on the audio thread");
            ExpectNoAudioThreadLocks lockCheck ("the preview source on the audio thread");
            AudioThreadRunner audio ([&renderer]
                                     { renderer(); });
            // The block under way when a request is made may miss it, so wait for several.
            const auto step = [&]
            { ASSERT_TRUE (audio.waitForBlocks (3)) << "the audio thread stopped rendering"; };

            step();
            // Let the playhead reach the loop and pass its crossfade a few times.
            ASSERT_TRUE (audio.waitForBlocks ((int) (deviceRate * 0.6) / blockSize + 3));
            source.transitionToPlaybackConfig (crossfadedLoop (24000, LoopMode::alternating));
            step();
            source.requestSeek (9000);
            step();
            source.transitionToPlaybackConfig (crossfadedLoop (24000, LoopMode::backward));
            source.setPreviewGain (0.5f);
            step();
            source.requestStop();
            // 20 ms is twice the click ramp, so the stop completes before the next start. The
            // extra blocks make up for the division rounding down: at 48 kHz, 960 / 256 gives 3,
            // so 6 blocks.
            ASSERT_TRUE (audio.waitForBlocks ((int) (deviceRate * 0.02) / blockSize + 3));
            source.requestStart (false);
            step();
            source.setSamples (tone44, 44100); // the sinc path at every device rate but 44.1 kHz
            // Must follow setSamples: samples of another length arriving after a configuration put
            // the source back in its neutral state.
            source.setPlaybackConfig (crossfadedLoop (22050, LoopMode::forward), true, 100);
            source.requestStart (true);
            step();
            source.prepareToPlay (blockSize, deviceRate); // the device restarts
            step();
            ASSERT_TRUE (audio.waitForBlocks ((int) (deviceRate * 0.4) / blockSize + 3));
            // With no wait in between, these three can reach the same block, which applies them in
            // the order made.
            source.requestSeek (3000);
            source.requestStop();
            source.requestStart (true);
            step();
            source.requestStop();
            step();
            // Called while the audio thread still renders, so retired requests are freed alongside
            // live blocks.
            source.releaseRetiredRequests();
            audio.stop();

            // Keeps a silent run from passing: the tones peak at 0.4 and 0.3.
            EXPECT_GT (renderer.loudest.load(), 0.1f);
        }
    }
}
} // namespace
