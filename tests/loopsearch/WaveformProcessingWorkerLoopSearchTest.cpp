#include "LoopTestSignals.h"

#include "loopsearch/WaveformProcessingWorkerLoopSearch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The search runs on the worker's processed analysis channel (here the left channel,
// gained) and the worker applies the loop with its inclusive end.
TEST (WaveformProcessingWorkerLoopSearch, SearchesTheProcessedChannelAndAppliesTheInclusiveEnd)
{
    const auto left = loop_test_signals::sine (200.0, 48000);
    loop_test_signals::Tone noisy;
    noisy.noiseRms = 0.3;
    noisy.amplitude = 0.0;
    noisy.frames = 48000;
    noisy.seed = 7;
    const auto right = loop_test_signals::render (noisy);

    WaveformProcessingWorker worker;
    ASSERT_TRUE (worker.loadFromChannelSamples ({ left, right }, 48000));
    worker.channelMode = WaveformChannelMode::left;
    worker.gainDb = -6.0f;
    worker.updateProcessedChannels();
    ASSERT_FALSE (worker.processedAnalysisSamples.empty());

    const auto clipBefore = worker.clipPoints;
    const auto expected = waveform_autoloop::findAutoLoop (worker.processedAnalysisSamples, clipBefore, 48000, 0.0, 1.0, 0.0, {},
                                                           WaveformAutoLoopSearchIntent::general);
    ASSERT_TRUE (expected.success);

    const auto result = waveform_processing_worker_loop_search::findAndApplyAutoLoop (worker, 0.0, 1.0, 0.0, {}, WaveformAutoLoopSearchIntent::general);
    ASSERT_TRUE (result.success);
    EXPECT_EQ (result.loopStart, expected.loopStart);
    EXPECT_EQ (result.loopEnd, expected.loopEnd - 1);
    EXPECT_EQ (result.crossfadeLength, expected.crossfadeLength);

    auto applied = clipBefore;
    waveform_clip_editing::applyLoopSelection (applied, expected.loopStart, expected.loopEnd - 1, expected.crossfadeLength,
                                               waveform_clip_editing::clampOnly, corvane::LoopMode::forward);
    EXPECT_EQ (worker.clipPoints, applied);
    // About a whole number of periods of the 200-frame tone (the search allows one
    // frame either way), counted inclusively.
    const auto length = worker.clipPoints.loopEnd - worker.clipPoints.loopStart + 1;
    EXPECT_LE (std::abs (length - 200 * std::llround ((double) length / 200.0)), 1) << "inclusive loop length " << length;

    // Nothing loaded: nothing found, nothing changed.
    WaveformProcessingWorker empty;
    const auto none = waveform_processing_worker_loop_search::findAndApplyAutoLoop (empty, 0.0, 1.0, 0.0, {}, WaveformAutoLoopSearchIntent::general);
    EXPECT_FALSE (none.success);
    EXPECT_EQ (empty.clipPoints, (WaveformClipPoints { 0, 0, -1, -1, 0, 0, 0 }));
}
} // namespace
