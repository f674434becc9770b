#include "audio/CorvaneHostedInstrumentOfflineRenderer.h"

#include <cmath>

namespace
{
struct BlockRange
{
    int position = 0;
    int frames = 0;
};

// Runs the plug-in (and perBlock) over frame blocks of the plan's size, filling each
// block's MIDI through addMidi and handing each processed block to takeBlock. Stops
// early, returning false, when shouldCancel says so.
template <typename AddMidi, typename TakeBlock>
bool runBlocks (juce::AudioPluginInstance& instrument, const CorvaneHostedInstrumentRenderPlan& plan, juce::int64 totalFrames,
                const CorvaneHostedInstrumentOfflineRenderer::PerBlock& perBlock,
                const CorvaneHostedInstrumentOfflineRenderer::ShouldCancel& shouldCancel, AddMidi&& addMidi,
                TakeBlock&& takeBlock)
{
    const int channels = juce::jmax (1, plan.channels);
    const int blockSize = juce::jmax (1, plan.blockSize);
    juce::AudioBuffer<float> scratch (channels, blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < totalFrames;)
    {
        if (shouldCancel && shouldCancel())
            return false;

        scratch.clear();
        midi.clear();

        if (position == 0)
            CorvaneHostedInstrumentOfflineRenderer::queueResetMidi (midi);

        const int frames = (int) juce::jmin ((juce::int64) blockSize, totalFrames - position);
        addMidi (midi, BlockRange { (int) position, frames });

        juce::AudioBuffer<float> view (scratch.getArrayOfWritePointers(), channels, frames);
        instrument.processBlock (view, midi);

        if (perBlock)
            perBlock (view, frames);

        takeBlock (view, BlockRange { (int) position, frames });
        position += frames;
    }

    return true;
}
} // namespace

void CorvaneHostedInstrumentOfflineRenderer::queueResetMidi (juce::MidiBuffer& buffer)
{
    for (int channel = 1; channel <= 16; ++channel)
    {
        buffer.addEvent (juce::MidiMessage::controllerEvent (channel, 123, 0), 0);
        buffer.addEvent (juce::MidiMessage::controllerEvent (channel, 120, 0), 0);
    }
}

bool CorvaneHostedInstrumentOfflineRenderer::renderIntoBuffer (juce::AudioPluginInstance& instrument,
                                                               const CorvaneHostedInstrumentRenderPlan& plan,
                                                               int note, int velocity, juce::AudioBuffer<float>& out,
                                                               const PerBlock& perBlock, const ShouldCancel& shouldCancel)
{
    const auto noteNumber = juce::jlimit (0, 127, note);
    const auto noteVelocity = (juce::uint8) juce::jlimit (0, 127, velocity);
    bool noteOffAdded = false;

    const auto addNotes = [&] (juce::MidiBuffer& midi, BlockRange block)
    {
        const auto contains = [block] (int frame) { return block.position <= frame && frame < block.position + block.frames; };

        if (contains (plan.noteOnFrame))
            midi.addEvent (juce::MidiMessage::noteOn (1, noteNumber, noteVelocity), plan.noteOnFrame - block.position);

        if (! noteOffAdded && contains (plan.noteOffFrame))
        {
            midi.addEvent (juce::MidiMessage::noteOff (1, noteNumber, (juce::uint8) 0), plan.noteOffFrame - block.position);
            noteOffAdded = true;
        }
    };

    // A buffer smaller than the plan (the caller's fault) keeps what fits.
    const auto copyOut = [&out] (juce::AudioBuffer<float>& view, BlockRange block)
    {
        const int channels = juce::jmin (view.getNumChannels(), out.getNumChannels());
        const int frames = juce::jmin (block.frames, out.getNumSamples() - block.position);

        for (int channel = 0; channel < channels && frames > 0; ++channel)
            out.copyFrom (channel, block.position, view, channel, 0, frames);
    };

    return runBlocks (instrument, plan, plan.totalFrames, perBlock, shouldCancel, addNotes, copyOut);
}

juce::int64 CorvaneHostedInstrumentOfflineRenderer::flushFrameCount (const CorvaneHostedInstrumentRenderPlan& plan)
{
    const double rate = std::isfinite (plan.sampleRate) ? juce::jmax (0.0, plan.sampleRate) : 0.0;
    return juce::jmax ((juce::int64) std::ceil (0.5 * rate), (juce::int64) 8 * juce::jmax (1, plan.blockSize));
}

bool CorvaneHostedInstrumentOfflineRenderer::flushResidualState (juce::AudioPluginInstance& instrument,
                                                                 const CorvaneHostedInstrumentRenderPlan& plan,
                                                                 const PerBlock& perBlock, const ShouldCancel& shouldCancel)
{
    return runBlocks (instrument, plan, flushFrameCount (plan), perBlock, shouldCancel,
                      [] (juce::MidiBuffer&, BlockRange) {}, [] (juce::AudioBuffer<float>&, BlockRange) {});
}
