/*
 * Drives a plug-in block by block, outside live playback. The note render and the silent flush
 * share one loop, runBlocks, which takes callables that add the MIDI, choose the storage and
 * receive the result. render builds these around a Keeper: it asks the Keeper for storage before a
 * block and hands it the block afterwards. renderIntoBuffer supplies a Keeper that writes to the
 * caller's buffer, while the flush adds no notes and drops what it renders.
 */
#include "audio/CorvaneHostedInstrumentOfflineRenderer.h"

#include "model/SampleMapFieldLimits.h"

#include <cmath>
#include <vector>

namespace
{
struct BlockRange
{
    int position = 0;
    int frames = 0;
};

// Runs the plug-in (and perBlock) over frame blocks of the plan's size, filling each
// block's MIDI through addMidi. Each block is processed in the channels that
// storageFor (block) points at (room for a whole block each), cleared first, and
// then handed to takeBlock. Stops early, returning false, when shouldCancel says so.
template <typename AddMidi, typename StorageFor, typename TakeBlock>
bool runBlocks (juce::AudioPluginInstance& instrument, const CorvaneHostedInstrumentRenderPlan& plan, juce::int64 totalFrames,
                const CorvaneHostedInstrumentOfflineRenderer::PerBlock& perBlock,
                const CorvaneHostedInstrumentOfflineRenderer::ShouldCancel& shouldCancel, AddMidi&& addMidi,
                StorageFor&& storageFor, TakeBlock&& takeBlock)
{
    // At least one channel and one frame a block, so position advances on every pass and the loop
    // ends even when the plan holds zeros.
    const int channels = juce::jmax (1, plan.channels);
    const int blockSize = juce::jmax (1, plan.blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < totalFrames;)
    {
        if (shouldCancel && shouldCancel())
            return false;

        // The buffer is reused, and a plug-in may leave its own output events in it; without this
        // they would be fed back as input to the next block.
        midi.clear();

        // Added before addMidi runs: events at the same position keep the order they were added
        // in, so a note-on at frame 0 comes after the resets and is not silenced by them.
        if (position == 0)
            CorvaneHostedInstrumentOfflineRenderer::queueResetMidi (midi);

        // The last block takes what is left: 1,000 frames in blocks of 512 give 512 and then 488.
        const int frames = (int) juce::jmin ((juce::int64) blockSize, totalFrames - position);
        addMidi (midi, BlockRange { (int) position, frames });

        // The view owns no samples: the clear, the plug-in and perBlock all write straight into
        // the memory storageFor chose.
        juce::AudioBuffer<float> view (storageFor (BlockRange { (int) position, frames }), channels, frames);
        view.clear();
        instrument.processBlock (view, midi);

        if (perBlock)
            perBlock (view, frames);

        takeBlock (view, BlockRange { (int) position, frames });
        position += frames;
    }

    return true;
}

// Room for one block of the plan's width, reused for every block.
struct Scratch
{
    // Uses the same minimums as runBlocks, so the largest block it can ask for always fits.
    explicit Scratch (const CorvaneHostedInstrumentRenderPlan& plan)
        : buffer (juce::jmax (1, plan.channels), juce::jmax (1, plan.blockSize))
    {
    }

    // The range is ignored: each block starts at frame 0 of the scratch and overwrites the one
    // before, so takeBlock must copy what it wants to keep.
    float* const* operator() (BlockRange) { return buffer.getArrayOfWritePointers(); }

    juce::AudioBuffer<float> buffer;
};

// Keeps the render in one buffer at the render's own frames and channels, as far as the
// buffer reaches: a block that fits is rendered in place, any other is copied in part.
class BufferKeeper final : public CorvaneHostedInstrumentOfflineRenderer::Keeper
{
public:
    explicit BufferKeeper (juce::AudioBuffer<float>& buffer) : out (buffer) {}

    int storageFor (int position, int frames, float** channels, int numChannels) override
    {
        // A block that would run past the end is not placed at all, since the plug-in writes whole
        // blocks. With 1,000 frames in out, a block of 512 at 512 would end at 1,024, so it goes
        // to the scratch and take copies the first 488.
        if (position + frames > out.getNumSamples())
            return 0;

        const int placed = juce::jmin (numChannels, out.getNumChannels());
        for (int channel = 0; channel < placed; ++channel)
            channels[channel] = out.getWritePointer (channel, position);
        return placed;
    }

    void take (const juce::AudioBuffer<float>& block, int position, bool inPlace) override
    {
        // The samples are already in out, because the view pointed there; channels beyond out's
        // own were rendered in the scratch and are not kept.
        if (inPlace)
            return;

        const int copyChannels = juce::jmin (block.getNumChannels(), out.getNumChannels());
        // Zero or negative once the block starts at or past the end of out; the loop condition
        // then skips the copy.
        const int frames = juce::jmin (block.getNumSamples(), out.getNumSamples() - position);

        for (int channel = 0; channel < copyChannels && frames > 0; ++channel)
            out.copyFrom (channel, position, block, channel, 0, frames);
    }

private:
    juce::AudioBuffer<float>& out;
};
} // namespace

void CorvaneHostedInstrumentOfflineRenderer::queueResetMidi (juce::MidiBuffer& buffer)
{
    for (int channel = sample_map_limits::midiChannel.minimum; channel <= sample_map_limits::midiChannel.maximum; ++channel)
    {
        buffer.addEvent (juce::MidiMessage::controllerEvent (channel, 123, 0), 0);
        buffer.addEvent (juce::MidiMessage::controllerEvent (channel, 120, 0), 0);
    }
}

bool CorvaneHostedInstrumentOfflineRenderer::render (juce::AudioPluginInstance& instrument, const CorvaneHostedInstrumentRenderPlan& plan,
                                                     int note, int velocity, Keeper& keeper, const PerBlock& perBlock,
                                                     const ShouldCancel& shouldCancel)
{
    const auto noteNumber = sample_map_limits::note.clamp (note);
    const auto noteVelocity = (juce::uint8) sample_map_limits::velocity.clamp (velocity);
    bool noteOffAdded = false;

    const auto addNotes = [&] (juce::MidiBuffer& midi, BlockRange block)
    {
        // The end is exclusive, so a frame on a block boundary belongs to one block only: with
        // blocks of 512, frame 512 is offset 0 of the second. A note frame outside 0 to
        // totalFrames - 1 falls in no block and its event is never sent.
        const auto contains = [block] (int frame)
        { return block.position <= frame && frame < block.position + block.frames; };

        if (contains (plan.noteOnFrame))
            midi.addEvent (juce::MidiMessage::noteOn (1, noteNumber, noteVelocity), plan.noteOnFrame - block.position);

        if (! noteOffAdded && contains (plan.noteOffFrame))
        {
            midi.addEvent (juce::MidiMessage::noteOff (1, noteNumber, (juce::uint8) 0), plan.noteOffFrame - block.position);
            noteOffAdded = true;
        }
    };

    Scratch scratch (plan);
    const int channels = juce::jmax (1, plan.channels);
    // One entry for each plan channel, as a keeper may fill up to that many.
    std::vector<float*> pointers ((size_t) channels);
    bool inPlace = false;

    const auto place = [&] (BlockRange block)
    {
        // The keeper's answer is limited to the array's size before it is used as an index. For a
        // stereo plan and a mono out, placed is 1: channel 0 renders into out and channel 1 into
        // the scratch.
        const int placed = juce::jlimit (0, channels, keeper.storageFor (block.position, block.frames, pointers.data(), channels));
        for (int channel = placed; channel < channels; ++channel)
            pointers[(size_t) channel] = scratch.buffer.getWritePointer (channel);
        inPlace = placed > 0;
        return pointers.data();
    };

    // Relies on inPlace as place set it for this same block; runBlocks calls the two in turn for
    // each block.
    const auto take = [&] (juce::AudioBuffer<float>& view, BlockRange block)
    { keeper.take (view, block.position, inPlace); };

    return runBlocks (instrument, plan, plan.totalFrames, perBlock, shouldCancel, addNotes, place, take);
}

bool CorvaneHostedInstrumentOfflineRenderer::renderIntoBuffer (juce::AudioPluginInstance& instrument,
                                                               const CorvaneHostedInstrumentRenderPlan& plan,
                                                               int note, int velocity, juce::AudioBuffer<float>& out,
                                                               const PerBlock& perBlock, const ShouldCancel& shouldCancel)
{
    BufferKeeper keeper (out);
    return render (instrument, plan, note, velocity, keeper, perBlock, shouldCancel);
}

juce::int64 CorvaneHostedInstrumentOfflineRenderer::flushFrameCount (const CorvaneHostedInstrumentRenderPlan& plan)
{
    // A rate that is negative, infinite or not a number counts as 0, which leaves the eight blocks
    // as the length. At 48,000 Hz, blocks of 512 give max (24,000, 4,096) = 24,000 frames, while
    // blocks of 4,096 give 32,768.
    const double rate = std::isfinite (plan.sampleRate) ? juce::jmax (0.0, plan.sampleRate) : 0.0;
    return juce::jmax ((juce::int64) std::ceil (0.5 * rate), (juce::int64) 8 * juce::jmax (1, plan.blockSize));
}

bool CorvaneHostedInstrumentOfflineRenderer::flushResidualState (juce::AudioPluginInstance& instrument,
                                                                 const CorvaneHostedInstrumentRenderPlan& plan,
                                                                 const PerBlock& perBlock, const ShouldCancel& shouldCancel)
{
    // perBlock runs here too, so whatever it processes gets the same stretch of silence as the
    // plug-in.
    Scratch scratch (plan);
    return runBlocks (
        instrument, plan, flushFrameCount (plan), perBlock, shouldCancel,
        [] (juce::MidiBuffer&, BlockRange) {}, scratch, [] (juce::AudioBuffer<float>&, BlockRange) {});
}
