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

    // Where the rendered frames go. Before each block the renderer asks where to render
    // it: straight into the keeper's storage (its first channels) or into a scratch block
    // of the plan's width. Either way the keeper is then handed the block, rendered and
    // processed, so it can copy what it keeps of a scratch block and look at the sound.
    struct Keeper
    {
        virtual ~Keeper() = default;

        // Fills channels[0..n) with where the first n channels (n at most numChannels) of
        // the frames [position, position + frames) are rendered, each with room for the
        // whole block, and returns n; 0 renders the block in the scratch. The channels
        // from n on are always rendered in the scratch.
        virtual int storageFor (int position, int frames, float** channels, int numChannels) = 0;

        // The frames [position, position + block.getNumSamples()) of the render, in all
        // of the plan's channels; inPlace when storageFor placed the block.
        virtual void take (const juce::AudioBuffer<float>& block, int position, bool inPlace) = 0;
    };

    // Renders plan.totalFrames frames through keeper: reset messages at frame 0, a
    // note-on (MIDI channel 1) at plan.noteOnFrame and a note-off at plan.noteOffFrame.
    // Each block is cleared before the plug-in renders it, so the keeper's storage need
    // not be cleared first. Returns false when shouldCancel stopped it (the keeper has
    // then taken the blocks rendered so far). Allocates the scratch block and one
    // channel-pointer array per call.
    static bool render (juce::AudioPluginInstance& instrument, const CorvaneHostedInstrumentRenderPlan& plan, int note,
                        int velocity, Keeper& keeper, const PerBlock& perBlock, const ShouldCancel& shouldCancel = {});

    // render into out: frame f of channel c at out's frame f of channel c, for the
    // channels and frames out has room for (a buffer smaller than plan.channels x
    // plan.totalFrames keeps what fits). Every frame of every such channel is written,
    // so out need not be cleared first. Returns false when shouldCancel stopped it (out
    // then holds the frames rendered so far and whatever it held after them). A block
    // that fits is rendered in place in out, and only the channels out lacks in the
    // scratch.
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
