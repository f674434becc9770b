#pragma once

#include "audio/CorvaneHostedInstrumentRenderPlan.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// The render loop of the hosted instrument's offline render and the flush that clears
// the plug-in's residual state afterwards. The plug-in processes plan.blockSize frames a
// call (fewer in the last block); the per-block function (the effect rack) then runs on
// the same block. Worker thread; the caller holds whatever keeps other threads away from
// the plug-ins (the engine holds the device's audio-callback lock).
struct CorvaneHostedInstrumentOfflineRenderer
{
    // Runs on each rendered block: the block (a view of plan.channels channels) and its
    // number of frames.
    using PerBlock = std::function<void (juce::AudioBuffer<float>&, int)>;
    // Asked once before each block; true stops the render there.
    using ShouldCancel = std::function<bool()>;

    static constexpr const char* cancelledMessage = "Capture cancelled.";

    // Renders plan.totalFrames frames into out, which the caller has sized to
    // plan.channels x plan.totalFrames: reset messages at frame 0, a note-on (MIDI
    // channel 1) at plan.noteOnFrame and a note-off at plan.noteOffFrame. Every frame of
    // every channel up to plan.totalFrames is written, so out need not be cleared first
    // (a smaller buffer keeps what fits). Returns false when shouldCancel stopped it
    // (out then holds the frames rendered so far and whatever it held after them).
    // The plug-in renders each block in place in out; allocates one channel-pointer
    // array per call (a scratch block for a buffer smaller than the plan).
    static bool renderIntoBuffer (juce::AudioPluginInstance& instrument, const CorvaneHostedInstrumentRenderPlan& plan,
                                  int note, int velocity, juce::AudioBuffer<float>& out, const PerBlock& perBlock,
                                  const ShouldCancel& shouldCancel = {});

    // Adds "all notes off" (controller 123) and then "all sound off" (controller 120),
    // value 0, for MIDI channels 1..16 in order, all at offset 0: 32 messages.
    static void queueResetMidi (juce::MidiBuffer& buffer);

    // max (ceil (0.5 x rate), 8 x block size): the frames of silence the flush renders.
    static juce::int64 flushFrameCount (const CorvaneHostedInstrumentRenderPlan& plan);

    // Renders flushFrameCount frames of silence (reset messages at the start), passes each
    // block to perBlock and discards it. False when shouldCancel stopped it.
    static bool flushResidualState (juce::AudioPluginInstance& instrument, const CorvaneHostedInstrumentRenderPlan& plan,
                                    const PerBlock& perBlock, const ShouldCancel& shouldCancel = {});
};
