// The offline render of the hosted instrument without the engine: the render plan, the
// render loop and its flush, and the guard that switches plug-ins to non-real-time
// processing. A recording fake plug-in stands in for the instrument and the effects.

#include "audio/CorvaneHostedInstrumentOfflineRenderMode.h"
#include "audio/CorvaneHostedInstrumentOfflineRenderer.h"
#include "audio/CorvaneHostedInstrumentRenderPlan.h"
#include "audio/OfflineRenderFakePlugin.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using offline_render_test::CallLog;
using offline_render_test::RecordingFakePlugin;
using Plan = CorvaneHostedInstrumentRenderPlan;
using Renderer = CorvaneHostedInstrumentOfflineRenderer;

struct PlanCase
{
    const char* name;
    Plan::Input input;
    int preRoll, total, noteOn, noteOff;
    bool tail;
};

// Worked by hand: pre-roll = max (ceil (0.02 x rate), block) + latency; body =
// ceil ((tail + note) x rate), plus 1 without a tail; total = pre-roll + body + latency
// (the note sounds that much later); note-off = note-on + ceil (note x rate).
const PlanCase planCases[] = {
    // 882 + ceil (17 x 44100) = 882 + 749700; note-off 882 + 308700.
    { "seven seconds with release", { 44100.0, 512, 7.0, 10.0, true, 0, 2 }, 882, 750582, 882, 309582, true },
    // 882 + 308700 + 1; the note-off is the last frame.
    { "seven seconds without release", { 44100.0, 512, 7.0, 10.0, false, 0, 2 }, 882, 309583, 882, 309582, false },
    // 882 + 300 of latency, and 300 more at the end for the delayed tail.
    { "latency 300", { 44100.0, 512, 7.0, 10.0, true, 300, 2 }, 1182, 751182, 1182, 309882, true },
    // A 0.05 s note lasts 0.1 s and keeps the tail: 882 + ceil (10.1 x 44100) = 882 + 445410;
    // note-off 882 + 4410.
    { "short note", { 44100.0, 512, 0.05, 10.0, false, 0, 2 }, 882, 446292, 882, 5292, true },
    // A block longer than 0.02 s sets the pre-roll: 4096; 4096 + ceil (1 x 48000) + 1.
    { "block longer than the pre-roll", { 48000.0, 4096, 1.0, 10.0, false, 0, 2 }, 4096, 52097, 4096, 52096, false },
    // Negative latency counts as none; a 30 s note is cut to 20 s: 960 + 960000 + 1.
    { "negative latency, long note", { 48000.0, 256, 30.0, 0.0, false, -50, 1 }, 960, 960961, 960, 960960, false },
    // The tail is limited to 10 s: 882 + ceil (11 x 44100) = 882 + 485100; note-off 882 + 44100.
    { "tail limited", { 44100.0, 512, 1.0, 60.0, true, 0, 2 }, 882, 485982, 882, 44982, true },
};

TEST (HostedInstrumentRenderPlan, TableOfPlans)
{
    for (const auto& c : planCases)
    {
        SCOPED_TRACE (c.name);
        Plan plan;
        juce::String error = "stale";
        ASSERT_TRUE (Plan::build (c.input, plan, error));
        EXPECT_TRUE (error.isEmpty());
        EXPECT_EQ (plan.preRollFrames, c.preRoll);
        EXPECT_EQ (plan.totalFrames, c.total);
        EXPECT_EQ (plan.noteOnFrame, c.noteOn);
        EXPECT_EQ (plan.noteOffFrame, c.noteOff);
        EXPECT_EQ (plan.tailCaptured, c.tail);
        EXPECT_EQ (plan.channels, juce::jmax (1, c.input.channels));
        EXPECT_EQ (plan.blockSize, c.input.blockSize);
        EXPECT_EQ (plan.sampleRate, c.input.sampleRate);
    }
}

TEST (HostedInstrumentRenderPlan, NoChannelsRendersOne)
{
    Plan plan;
    juce::String error;
    ASSERT_TRUE (Plan::build ({ 44100.0, 512, 1.0, 0.0, false, 0, 0 }, plan, error));
    EXPECT_EQ (plan.channels, 1);
}

TEST (HostedInstrumentRenderPlan, RefusesAnEngineWithoutRateOrBlockSize)
{
    const Plan::Input inputs[] = {
        { 0.0, 512, 1.0, 10.0, true, 0, 2 },
        { -44100.0, 512, 1.0, 10.0, true, 0, 2 },
        { 44100.0, 0, 1.0, 10.0, true, 0, 2 },
        { std::numeric_limits<double>::quiet_NaN(), 512, 1.0, 10.0, true, 0, 2 },
        { std::numeric_limits<double>::infinity(), 512, 1.0, 10.0, true, 0, 2 },
    };

    for (const auto& input : inputs)
    {
        Plan plan;
        plan.totalFrames = 1234;
        juce::String error;
        EXPECT_FALSE (Plan::build (input, plan, error));
        EXPECT_EQ (error, "Audio engine is not ready for offline rendering.");
        EXPECT_EQ (plan.totalFrames, 1234) << "a refused plan is left unchanged";
    }
}

// 192 kHz, 64 channels, a 20 s note and a 10 s tail would need 192000 x 30.02 x 64 x 4
// bytes, about 1.4 GiB: refused with a sentence before anything is allocated. At 48 kHz
// in stereo the same note needs about 11 MB.
TEST (HostedInstrumentRenderPlan, RefusesARenderBufferBeyondTheBound)
{
    Plan plan;
    juce::String error;
    EXPECT_FALSE (Plan::build ({ 192000.0, 512, 20.0, 10.0, true, 0, 64 }, plan, error));
    EXPECT_TRUE (error.startsWith ("The offline render would need ")) << error;
    EXPECT_TRUE (error.contains ("64 channels")) << error;
    EXPECT_TRUE (error.endsWith (".")) << error;

    // A rate no device has would overflow the frame counts: refused the same way.
    EXPECT_FALSE (Plan::build ({ 1.0e12, 512, 20.0, 10.0, true, 0, 2 }, plan, error));
    EXPECT_TRUE (error.startsWith ("The offline render would need ")) << error;

    // Just below the bound: 2^27 samples over 64 channels is 2097152 frames.
    EXPECT_TRUE (Plan::checkRenderBufferSize (64, 2097152, 192000.0).isEmpty());
    EXPECT_FALSE (Plan::checkRenderBufferSize (64, 2097153, 192000.0).isEmpty());

    EXPECT_TRUE (Plan::build ({ 48000.0, 512, 20.0, 10.0, true, 0, 2 }, plan, error)) << error;
}

// Only the channels the render holds count toward the bound; every block is still
// rendered in all 64. 192 kHz with a 20 s note and a 10 s tail: 3840 + 5760000 frames,
// so 2 or 16 held channels (11.5 and 92.2 million samples) fit under 2^27 (134.2
// million), 32 (184.4 million) do not. Without a kept count, or with more than the
// plan's channels, all 64 count.
TEST (HostedInstrumentRenderPlan, OnlyHeldChannelsCountTowardTheBound)
{
    struct HeldCase
    {
        int keptChannels;
        const char* refusal; // null: the plan is made
    };
    const HeldCase cases[] = {
        { 2, nullptr },
        { 16, nullptr },
        { 32, "32 channels" },
        { 0, "64 channels" },
        { 100, "64 channels" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keptChannels);
        Plan::Input input { 192000.0, 512, 20.0, 10.0, true, 0, 64 };
        input.keptChannels = c.keptChannels;
        Plan plan;
        juce::String error;
        EXPECT_EQ (Plan::build (input, plan, error), c.refusal == nullptr) << error;
        if (c.refusal == nullptr)
        {
            EXPECT_EQ (plan.totalFrames, 5763840);
            EXPECT_EQ (plan.channels, 64);
        }
        else
        {
            EXPECT_TRUE (error.startsWith ("The offline render would need ")) << error;
            EXPECT_TRUE (error.contains (c.refusal)) << error;
        }
    }
}

TEST (HostedInstrumentOfflineRenderer, ResetMidiIsAllNotesOffThenAllSoundOffOnEveryChannel)
{
    juce::MidiBuffer buffer;
    Renderer::queueResetMidi (buffer);
    ASSERT_EQ (buffer.getNumEvents(), 32);

    int index = 0;
    for (const auto metadata : buffer)
    {
        const auto message = metadata.getMessage();
        EXPECT_EQ (metadata.samplePosition, 0);
        EXPECT_TRUE (message.isController());
        EXPECT_EQ (message.getChannel(), index / 2 + 1);
        EXPECT_EQ (message.getControllerNumber(), index % 2 == 0 ? 123 : 120);
        EXPECT_EQ (message.getControllerValue(), 0);
        ++index;
    }
}

Plan buildPlan (double rate, int block, double note, bool captureTail, double tail = 0.5, int latency = 0)
{
    Plan plan;
    juce::String error;
    EXPECT_TRUE (Plan::build ({ rate, block, note, tail, captureTail, latency, 2 }, plan, error)) << error;
    return plan;
}

// The note-on and note-off reach the plug-in on their planned frames, whatever the block
// size; the reset messages come once, at frame 0; every block but the last is full.
TEST (HostedInstrumentOfflineRenderer, NotesLandOnThePlannedFramesForEveryBlockSize)
{
    for (const int block : { 1, 64, 500, 512, 4096 })
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        // 44100 Hz, 0.3 s note, 0.5 s tail: pre-roll max (882, block); note-off at
        // pre-roll + 13230; total pre-roll + 35280.
        const auto plan = buildPlan (44100.0, block, 0.3, true);
        const int preRoll = juce::jmax (882, block);
        ASSERT_EQ (plan.noteOnFrame, preRoll);
        ASSERT_EQ (plan.noteOffFrame, preRoll + 13230);
        ASSERT_EQ (plan.totalFrames, preRoll + 35280);

        RecordingFakePlugin instrument ("instrument", nullptr, true);
        juce::AudioBuffer<float> out (2, plan.totalFrames);
        out.clear();
        int perBlockCalls = 0;
        juce::int64 perBlockFrames = 0;

        ASSERT_TRUE (Renderer::renderIntoBuffer (instrument, plan, 60, 100, out, [&] (juce::AudioBuffer<float>& view, int n)
                                                 {
            ++perBlockCalls;
            perBlockFrames += n;
            EXPECT_EQ (view.getNumSamples(), n);
            EXPECT_EQ (view.getNumChannels(), 2); }));

        EXPECT_EQ (instrument.framesProcessed, plan.totalFrames);
        EXPECT_EQ (perBlockFrames, plan.totalFrames);
        EXPECT_EQ (perBlockCalls, (int) instrument.blockSizes.size());
        for (size_t i = 0; i + 1 < instrument.blockSizes.size(); ++i)
            ASSERT_EQ (instrument.blockSizes[i], block);

        ASSERT_EQ (instrument.events.size(), 34u);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ (instrument.events[(size_t) i].frame, 0);

        const auto& on = instrument.events[32];
        const auto& off = instrument.events[33];
        EXPECT_TRUE (on.message.isNoteOn());
        EXPECT_EQ (on.message.getNoteNumber(), 60);
        EXPECT_EQ (on.message.getVelocity(), 100);
        EXPECT_EQ (on.message.getChannel(), 1);
        EXPECT_EQ (on.frame, plan.noteOnFrame);
        EXPECT_TRUE (off.message.isNoteOff());
        EXPECT_EQ (off.frame, plan.noteOffFrame);

        // What the instrument wrote reached the output at the same frames.
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_EQ (out.getSample (channel, plan.noteOnFrame - 1), 0.0f);
            EXPECT_EQ (out.getSample (channel, plan.noteOnFrame), 1.0f);
            EXPECT_EQ (out.getSample (channel, plan.noteOffFrame - 1), 1.0f);
            EXPECT_EQ (out.getSample (channel, plan.noteOffFrame), 0.0f);
        }
    }
}

// Without a tail the note-off is the last frame, so it still reaches the plug-in once.
TEST (HostedInstrumentOfflineRenderer, NoteOffOnTheLastFrameArrives)
{
    const auto plan = buildPlan (44100.0, 500, 0.2, false);
    ASSERT_EQ (plan.noteOffFrame, plan.totalFrames - 1);

    RecordingFakePlugin instrument ("instrument", nullptr, true);
    juce::AudioBuffer<float> out (2, plan.totalFrames);
    out.clear();
    ASSERT_TRUE (Renderer::renderIntoBuffer (instrument, plan, 200, 300, out, {}));

    ASSERT_EQ (instrument.events.size(), 34u);
    EXPECT_EQ (instrument.events.back().frame, plan.totalFrames - 1);
    EXPECT_EQ (instrument.events.back().offset, instrument.blockSizes.back() - 1);
    // Out-of-range note and velocity are limited to 127.
    EXPECT_EQ (instrument.events[32].message.getNoteNumber(), 127);
    EXPECT_EQ (instrument.events[32].message.getVelocity(), 127);
}

// A buffer smaller than the plan (fewer frames, one channel) keeps the frames that fit;
// the plug-in still sees every block.
TEST (HostedInstrumentOfflineRenderer, ASmallerBufferKeepsWhatFits)
{
    const auto plan = buildPlan (44100.0, 512, 0.2, true, 0.1);
    RecordingFakePlugin instrument ("instrument", nullptr, true);
    juce::AudioBuffer<float> out (1, plan.noteOnFrame + 10);
    out.clear();

    ASSERT_TRUE (Renderer::renderIntoBuffer (instrument, plan, 60, 100, out, {}));
    EXPECT_EQ (instrument.framesProcessed, plan.totalFrames);
    EXPECT_EQ (out.getSample (0, plan.noteOnFrame - 1), 0.0f);
    EXPECT_EQ (out.getSample (0, plan.noteOnFrame + 9), 1.0f);
}

// A keeper that takes every other block in place, in the first of the plan's two
// channels only, and leaves the rest to the scratch. Its storage starts out filled with
// -7, which a frame it did not place keeps.
class AlternateBlockKeeper final : public Renderer::Keeper
{
public:
    explicit AlternateBlockKeeper (int frames) : storage (1, frames)
    {
        juce::FloatVectorOperations::fill (storage.getWritePointer (0), -7.0f, frames);
    }

    int storageFor (int position, int frames, float** channels, int numChannels) override
    {
        const bool place = blocksAsked++ % 2 == 0;
        placedFrames.push_back ({ position, frames, place });
        if (! place)
            return 0;
        EXPECT_EQ (numChannels, 2);
        channels[0] = storage.getWritePointer (0, position);
        return 1;
    }

    void take (const juce::AudioBuffer<float>& block, int position, bool inPlace) override
    {
        taken.push_back ({ position, block.getNumSamples(), inPlace });
        ASSERT_EQ (block.getNumChannels(), 2);
        EXPECT_EQ (block.getReadPointer (0) == storage.getReadPointer (0, position), inPlace);
        // Both channels carry the sound, the placed one and the scratch one alike.
        secondChannel.insert (secondChannel.end(), block.getReadPointer (1), block.getReadPointer (1) + block.getNumSamples());
    }

    struct Block
    {
        int position, frames;
        bool inPlace;
        bool operator== (const Block& other) const
        {
            return position == other.position && frames == other.frames && inPlace == other.inPlace;
        }
    };

    juce::AudioBuffer<float> storage;
    std::vector<Block> placedFrames, taken;
    std::vector<float> secondChannel;
    int blocksAsked = 0;
};

// Blocks the keeper places are rendered straight into its storage (cleared first, so
// the pre-roll is 0 there), the channels it did not place in the scratch; every block
// reaches take once, in order, and a block it left to the scratch never touches its
// storage. The fake instrument writes 1.0 from the note-on frame up to the note-off frame.
TEST (HostedInstrumentOfflineRenderer, KeeperTakesEveryBlockAndPlacedOnesInPlace)
{
    // 48000 Hz, blocks of 500, 0.25 s note, 0.125 s tail: pre-roll 960, note-off
    // 960 + 12000, 960 + 18000 frames in all.
    const auto plan = buildPlan (48000.0, 500, 0.25, true, 0.125);
    ASSERT_EQ (plan.totalFrames, 18960);
    RecordingFakePlugin instrument ("instrument", nullptr, true);
    AlternateBlockKeeper keeper (plan.totalFrames);

    ASSERT_TRUE (Renderer::render (instrument, plan, 60, 100, keeper, {}));

    // 37 full blocks of 500 and one of 460.
    ASSERT_EQ (keeper.taken.size(), 38u);
    EXPECT_EQ (keeper.taken, keeper.placedFrames);
    for (size_t i = 0; i < keeper.taken.size(); ++i)
    {
        EXPECT_EQ (keeper.taken[i].position, (int) i * 500);
        EXPECT_EQ (keeper.taken[i].frames, i + 1 < keeper.taken.size() ? 500 : 460);
    }

    const auto heldAt = [] (int frame)
    { return frame >= 960 && frame < 960 + 12000 ? 1.0f : 0.0f; };
    ASSERT_EQ (keeper.secondChannel.size(), (size_t) plan.totalFrames);
    for (int frame = 0; frame < plan.totalFrames; ++frame)
    {
        const bool placed = (frame / 500) % 2 == 0;
        ASSERT_EQ (keeper.storage.getSample (0, frame), placed ? heldAt (frame) : -7.0f) << "frame " << frame;
        ASSERT_EQ (keeper.secondChannel[(size_t) frame], heldAt (frame)) << "frame " << frame;
    }
}

// The per-block function processes the block before it is copied out: an effect that
// halves the signal leaves 0.5 where the instrument wrote 1.
TEST (HostedInstrumentOfflineRenderer, PerBlockProcessingIsInTheOutput)
{
    const auto plan = buildPlan (48000.0, 64, 0.1, true, 0.0);
    RecordingFakePlugin instrument ("instrument", nullptr, true);
    RecordingFakePlugin effect ("effect", nullptr, false);
    juce::AudioBuffer<float> out (2, plan.totalFrames);
    out.clear();

    ASSERT_TRUE (Renderer::renderIntoBuffer (instrument, plan, 60, 100, out, [&] (juce::AudioBuffer<float>& view, int)
                                             {
        juce::MidiBuffer none;
        effect.processBlock (view, none); }));

    EXPECT_EQ (out.getSample (1, plan.noteOnFrame), 0.5f);
    EXPECT_EQ (effect.framesProcessed, plan.totalFrames);
}

// A cancel is seen before the next block: nothing more is processed.
TEST (HostedInstrumentOfflineRenderer, CancelStopsBeforeTheNextBlock)
{
    const auto plan = buildPlan (44100.0, 512, 2.0, true, 10.0);
    RecordingFakePlugin instrument ("instrument", nullptr, true);
    juce::AudioBuffer<float> out (2, plan.totalFrames);
    out.clear();
    int asked = 0;

    EXPECT_FALSE (Renderer::renderIntoBuffer (instrument, plan, 60, 100, out, {}, [&]
                                              { return ++asked > 5; }));
    EXPECT_EQ (instrument.blockSizes.size(), 5u);
    EXPECT_EQ (asked, 6);

    instrument.forget();
    EXPECT_FALSE (Renderer::flushResidualState (instrument, plan, {}, []
                                                { return true; }));
    EXPECT_TRUE (instrument.blockSizes.empty());
}

// The flush renders max (ceil (0.5 x rate), 8 x block) frames of silence with the reset
// messages at its start and no note.
TEST (HostedInstrumentOfflineRenderer, FlushRendersSilenceWithResetsFirst)
{
    struct FlushCase
    {
        double rate;
        int block;
        juce::int64 frames;
    };
    // 44100/512: max (22050, 4096); 48000/8192: max (24000, 65536); 96000/100: 48000.
    for (const auto& c : { FlushCase { 44100.0, 512, 22050 }, FlushCase { 48000.0, 8192, 65536 }, FlushCase { 96000.0, 100, 48000 } })
    {
        SCOPED_TRACE (c.rate);
        const auto plan = buildPlan (c.rate, c.block, 1.0, true);
        EXPECT_EQ (Renderer::flushFrameCount (plan), c.frames);

        RecordingFakePlugin instrument ("instrument", nullptr, true);
        juce::int64 perBlockFrames = 0;
        ASSERT_TRUE (Renderer::flushResidualState (instrument, plan, [&] (juce::AudioBuffer<float>& view, int n)
                                                   {
            perBlockFrames += n;
            EXPECT_EQ (view.getMagnitude (0, n), 0.0f); }));

        EXPECT_EQ (instrument.framesProcessed, c.frames);
        EXPECT_EQ (perBlockFrames, c.frames);
        ASSERT_EQ (instrument.events.size(), 32u);
        EXPECT_EQ (instrument.events.back().frame, 0);
    }
}

// The instrument goes offline first and back last; the rack's plug-ins follow it in slot
// order both ways; empty slots are skipped.
TEST (HostedInstrumentOfflineRenderMode, SwitchesInstrumentAndRackInOrder)
{
    auto log = std::make_shared<CallLog>();
    RecordingFakePlugin instrument ("instrument", log, true);
    std::vector<std::shared_ptr<juce::AudioPluginInstance>> rack {
        std::make_shared<RecordingFakePlugin> ("slot 1", log, false),
        nullptr,
        std::make_shared<RecordingFakePlugin> ("slot 3", log, false),
        std::make_shared<RecordingFakePlugin> ("slot 4", log, false),
    };

    {
        CorvaneHostedInstrumentOfflineRenderMode guard (instrument, rack);
        EXPECT_TRUE (instrument.isNonRealtime());
        EXPECT_TRUE (rack[3]->isNonRealtime());
        log->push_back ("render");
    }

    const CallLog expected { "instrument offline", "slot 1 offline", "slot 3 offline", "slot 4 offline", "render",
                             "slot 1 realtime", "slot 3 realtime", "slot 4 realtime", "instrument realtime" };
    EXPECT_EQ (*log, expected);
    EXPECT_FALSE (instrument.isNonRealtime());
    EXPECT_FALSE (rack[0]->isNonRealtime());
}
} // namespace
