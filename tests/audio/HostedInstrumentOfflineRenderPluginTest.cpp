// The offline render loop with the project's VST3 test instrument (and effect): the
// rendered note is the instrument's sine from exactly its planned note-on frame plus the
// 100 frames of latency the instrument really applies, and its linear release from the
// planned note-off frame plus the same delay, whatever the block size.

#include "audio/CorvaneHostedInstrumentOfflineRenderer.h"
#include "audio/CorvaneHostedInstrumentPluginSupport.h"
#include "audio/CorvaneHostedInstrumentRenderPlan.h"
#include "support/TestPlugins.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Plan = CorvaneHostedInstrumentRenderPlan;
using Renderer = CorvaneHostedInstrumentOfflineRenderer;

constexpr double rate = 44100.0;
constexpr int instrumentLatency = 100;
constexpr int effectLatency = 50;

std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle, int blockSize)
{
    juce::String error;
    auto plugin = test_plugins::loadPlugin (bundle, rate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    if (plugin != nullptr)
        CorvaneHostedInstrumentPluginSupport::prepareForPlayback (*plugin, rate, blockSize);
    return plugin;
}

// What the instrument's documented behaviour gives at output frame f for a note held from
// noteOn to noteOff and delayed by `delay` frames: amplitude 0.5 v / 127, a sine of
// 440 x 2^((n - 69) / 12) Hz with phase 0 at the note-on, a linear release over
// round (0.25 x rate) frames from the note-off.
double expectedSample (juce::int64 f, const Plan& plan, int note, int velocity, int delay)
{
    const auto k = f - plan.noteOnFrame - delay;
    if (k < 0)
        return 0.0;

    const auto held = (juce::int64) (plan.noteOffFrame - plan.noteOnFrame);
    const auto release = (juce::int64) std::llround (0.25 * rate);
    double envelope = 1.0;
    if (k >= held)
    {
        if (k - held >= release)
            return 0.0;
        envelope = 1.0 - (double) (k - held) / (double) release;
    }

    double cycles = 440.0 * std::pow (2.0, (note - 69) / 12.0) / rate * (double) k;
    cycles -= std::floor (cycles);
    return 0.5 * velocity / 127.0 * envelope * std::sin (juce::MathConstants<double>::twoPi * cycles);
}

struct Onset
{
    int firstSounding = -1; // first frame with a sample above 1e-6
    int lastSounding = -1;
};

Onset findSounding (const juce::AudioBuffer<float>& buffer)
{
    Onset onset;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (0, i)) > 1.0e-6f)
        {
            if (onset.firstSounding < 0)
                onset.firstSounding = i;
            onset.lastSounding = i;
        }
    return onset;
}

void expectRenderedNote (const juce::AudioBuffer<float>& out, const Plan& plan, int note, int velocity, int delay)
{
    // Phase 0 at the note-on: the first sounding frame is the one after the delayed note-on.
    const auto sounding = findSounding (out);
    EXPECT_EQ (sounding.firstSounding, plan.noteOnFrame + delay + 1);
    // The release ends round (0.25 x 44100) = 11025 frames after the delayed note-off.
    EXPECT_LE (sounding.lastSounding, plan.noteOffFrame + delay + 11025 - 1);
    EXPECT_GE (sounding.lastSounding, plan.noteOffFrame + delay + 11025 - 30);

    int mismatches = 0;
    for (int channel = 0; channel < out.getNumChannels(); ++channel)
        for (int i = 0; i < out.getNumSamples() && mismatches < 5; ++i)
        {
            const auto expected = expectedSample (i, plan, note, velocity, delay);
            if (std::abs (out.getSample (channel, i) - expected) > 2.0e-6)
            {
                ADD_FAILURE() << "channel " << channel << " frame " << i << ": " << out.getSample (channel, i)
                              << " instead of " << expected;
                ++mismatches;
            }
        }
}

// 0.3 s note, 0.5 s tail, 100 frames of latency: pre-roll max (882, block) + 100; note-off
// 13230 frames after the note-on; the tail holds the 100-frame delay and the 0.25 s release.
TEST (HostedInstrumentOfflineRenderWithTestPlugin, NoteOnAndOffLandOnThePlannedFramesForEveryBlockSize)
{
    for (const int block : { 64, 500, 4096 })
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        auto instrument = load (test_plugins::instrumentBundle(), block);
        ASSERT_NE (instrument, nullptr);
        ASSERT_EQ (instrument->getLatencySamples(), instrumentLatency);

        Plan plan;
        juce::String error;
        ASSERT_TRUE (Plan::build ({ rate, block, 0.3, 0.5, true, instrumentLatency, 2 }, plan, error)) << error;
        EXPECT_EQ (plan.noteOnFrame, juce::jmax (882, block) + 100);
        EXPECT_EQ (plan.noteOffFrame, plan.noteOnFrame + 13230);

        juce::AudioBuffer<float> out (plan.channels, plan.totalFrames);
        out.clear();
        instrument->reset();
        ASSERT_TRUE (Renderer::renderIntoBuffer (*instrument, plan, 69, 127, out, {}));
        expectRenderedNote (out, plan, 69, 127, instrumentLatency);

        // The same note again after a flush comes out the same: nothing of the first
        // render reaches the second. The buffer is not cleared in between: every frame
        // is written, so what it held before does not show.
        ASSERT_TRUE (Renderer::flushResidualState (*instrument, plan, {}));
        for (int channel = 0; channel < out.getNumChannels(); ++channel)
            juce::FloatVectorOperations::fill (out.getWritePointer (channel), 7.0f, out.getNumSamples());
        ASSERT_TRUE (Renderer::renderIntoBuffer (*instrument, plan, 69, 127, out, {}));
        expectRenderedNote (out, plan, 69, 127, instrumentLatency);
    }
}

// What a plug-in does not write comes out silent, whatever the buffer held: a third
// channel the stereo instrument has no output for, and every channel of an instrument
// that was released (JUCE's VST3 host then processes nothing at all, not even its own
// clearing of the outputs). Block 500, note 69 at 127.
TEST (HostedInstrumentOfflineRenderWithTestPlugin, WhatThePlugInDoesNotWriteComesOutSilent)
{
    const int block = 500;
    for (const bool released : { false, true })
    {
        SCOPED_TRACE (released ? "released" : "active");
        auto instrument = load (test_plugins::instrumentBundle(), block);
        ASSERT_NE (instrument, nullptr);
        if (released)
            instrument->releaseResources();

        Plan plan;
        juce::String error;
        ASSERT_TRUE (Plan::build ({ rate, block, 0.3, 0.5, true, instrumentLatency, 3 }, plan, error)) << error;
        ASSERT_EQ (plan.channels, 3);

        juce::AudioBuffer<float> out (3, plan.totalFrames);
        for (int channel = 0; channel < 3; ++channel)
            juce::FloatVectorOperations::fill (out.getWritePointer (channel), 7.0f, out.getNumSamples());
        ASSERT_TRUE (Renderer::renderIntoBuffer (*instrument, plan, 69, 127, out, {}));

        int loud = 0;
        for (int i = 0; i < out.getNumSamples(); ++i)
            loud += out.getSample (2, i) != 0.0f ? 1 : 0;
        EXPECT_EQ (loud, 0) << "the channel the instrument has no output for";

        if (released)
        {
            EXPECT_EQ (out.getMagnitude (0, 0, out.getNumSamples()), 0.0f);
            EXPECT_EQ (out.getMagnitude (1, 0, out.getNumSamples()), 0.0f);
        }
        else
        {
            juce::AudioBuffer<float> stereo (out.getArrayOfWritePointers(), 2, out.getNumSamples());
            expectRenderedNote (stereo, plan, 69, 127, instrumentLatency);
        }
    }
}

// With the test effect (0 dB, 50 frames that really delay) as the per-block function the
// note comes out 150 frames after its note-on; note 60 at velocity 64.
TEST (HostedInstrumentOfflineRenderWithTestPlugin, EffectOnEveryBlockAddsItsDelay)
{
    const int block = 500;
    auto instrument = load (test_plugins::instrumentBundle(), block);
    auto effect = load (test_plugins::effectBundle(), block);
    ASSERT_NE (instrument, nullptr);
    ASSERT_NE (effect, nullptr);
    ASSERT_EQ (effect->getLatencySamples(), effectLatency);

    Plan plan;
    juce::String error;
    ASSERT_TRUE (Plan::build ({ rate, block, 0.3, 0.5, true, instrumentLatency + effectLatency, 2 }, plan, error)) << error;
    EXPECT_EQ (plan.preRollFrames, 882 + 150);

    juce::AudioBuffer<float> out (plan.channels, plan.totalFrames);
    out.clear();
    juce::MidiBuffer none;
    ASSERT_TRUE (Renderer::renderIntoBuffer (*instrument, plan, 60, 64, out, [&] (juce::AudioBuffer<float>& view, int)
                                             {
        none.clear();
        effect->processBlock (view, none); }));
    expectRenderedNote (out, plan, 60, 64, instrumentLatency + effectLatency);
}
} // namespace
