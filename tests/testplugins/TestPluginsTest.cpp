// The project's own VST3 test plug-ins, loaded from their bundles through JUCE's VST3
// host as every hosting test and benchmark loads them. Expected values are worked out
// by hand from what each plug-in is defined to do (testplugins/*.cpp headers).

#include "support/AudioThreadAllocationCheck.h"
#include "support/TestPlugins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct TimedMessage
{
    int frame;
    juce::MidiMessage message;
};

// Loads a plug-in and prepares it for rate and blockSize; fails the test on error.
std::unique_ptr<juce::AudioPluginInstance> loadPrepared (const juce::File& bundle)
{
    juce::String error;
    auto plugin = test_plugins::loadPlugin (bundle, rate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    EXPECT_TRUE (error.isEmpty()) << error;
    if (plugin != nullptr)
        plugin->prepareToPlay (rate, blockSize);
    return plugin;
}

// Runs the plug-in over `frames` frames in blocks of blockSize and returns its output
// (two channels). `input`, when given, is fed to the plug-in's input channels; each
// message goes into the block that holds its frame, at its offset there.
juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, int frames,
                                 const std::vector<TimedMessage>& messages,
                                 const juce::AudioBuffer<float>* input = nullptr)
{
    const int channels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> output (2, frames);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < frames; start += blockSize)
    {
        const int length = std::min (blockSize, frames - start);
        block.setSize (channels, length, false, false, true);
        block.clear();
        if (input != nullptr)
            for (int channel = 0; channel < std::min (channels, input->getNumChannels()); ++channel)
                block.copyFrom (channel, 0, *input, channel, start, length);

        midi.clear();
        for (const auto& timed : messages)
            if (timed.frame >= start && timed.frame < start + length)
                midi.addEvent (timed.message, timed.frame - start);

        plugin.processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, start, block, std::min (channel, channels - 1), 0, length);
    }
    return output;
}

float peak (const juce::AudioBuffer<float>& buffer, int channel, int from, int to)
{
    return buffer.getMagnitude (channel, from, to - from);
}

// Upward zero crossings (from <= 0 to > 0) in frames [from, to).
int upwardZeroCrossings (const juce::AudioBuffer<float>& buffer, int channel, int from, int to)
{
    const auto* samples = buffer.getReadPointer (channel);
    int crossings = 0;
    for (int i = from + 1; i < to; ++i)
        if (samples[i - 1] <= 0.0f && samples[i] > 0.0f)
            ++crossings;
    return crossings;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (64) == name)
            return parameter;
    return nullptr;
}

int firstNonZeroFrame (const juce::AudioBuffer<float>& buffer, int channel)
{
    const auto* samples = buffer.getReadPointer (channel);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (samples[i] != 0.0f)
            return i;
    return -1;
}

//==============================================================================
TEST (TestPluginBundles, AllFourBundlesAreBuiltWhereTheTestsLookForThem)
{
    // The crash and hang plug-ins are only checked for: loading them here would end or
    // stall this process.
    for (const auto& bundle : { test_plugins::instrumentBundle(), test_plugins::effectBundle(),
                                test_plugins::crashOnLoadBundle(), test_plugins::hangOnLoadBundle() })
    {
        EXPECT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();
        EXPECT_EQ (bundle.getParentDirectory(), test_plugins::folder());
        const auto binary = test_plugins::binaryInBundle (bundle);
        EXPECT_TRUE (binary.existsAsFile()) << binary.getFullPathName();
        EXPECT_EQ (binary.getFullPathName(),
                   bundle.getFullPathName() + "/Contents/x86_64-linux/" + bundle.getFileNameWithoutExtension() + ".so");
    }
}

TEST (TestPluginBundles, LoadingAMissingBundleReturnsNullAndASentence)
{
    juce::String error;
    auto plugin = test_plugins::loadPlugin (test_plugins::bundle ("NoSuchPlugin"), rate, blockSize, error);
    EXPECT_EQ (plugin, nullptr);
    EXPECT_TRUE (error.contains ("NoSuchPlugin.vst3")) << error;
    EXPECT_TRUE (error.endsWith (".")) << error;
}

//==============================================================================
// One instrument for the suite: loading it is the slow part.
class TestPluginInstrument : public testing::Test
{
protected:
    static void SetUpTestSuite() { shared = loadPrepared (test_plugins::instrumentBundle()).release(); }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE (shared, nullptr);
        instrument().reset();
    }

    static juce::AudioPluginInstance& instrument() { return *shared; }

    static juce::AudioPluginInstance* shared;
};

juce::AudioPluginInstance* TestPluginInstrument::shared = nullptr;

TEST_F (TestPluginInstrument, DescribesItselfAsAStereoInstrumentWithLatencyAndTail)
{
    auto& plugin = instrument();
    const auto description = plugin.getPluginDescription();
    EXPECT_EQ (description.name, "CorvaneTestInstrument");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.manufacturerName, "Vostrel Audio");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.fileOrIdentifier, test_plugins::instrumentBundle().getFullPathName());

    EXPECT_EQ (plugin.getName(), "CorvaneTestInstrument");
    EXPECT_EQ (plugin.getTotalNumInputChannels(), 0);
    EXPECT_EQ (plugin.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (plugin.getBusCount (true), 0);
    EXPECT_EQ (plugin.getBusCount (false), 1);
    EXPECT_TRUE (plugin.acceptsMidi());
    EXPECT_FALSE (plugin.producesMidi());
    EXPECT_EQ (plugin.getLatencySamples(), 100);
    EXPECT_NEAR (plugin.getTailLengthSeconds(), 0.25, 1.0 / rate);

    auto* level = parameterNamed (plugin, "Level");
    ASSERT_NE (level, nullptr);
    // Default 0 dB in -60..+12: (0 + 60) / 72 = 0.8333.
    EXPECT_NEAR (level->getValue(), 60.0 / 72.0, 1.0e-4);
    EXPECT_TRUE (plugin.hasEditor());
}

TEST_F (TestPluginInstrument, ItsEditorOpensAt300By200)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instrument().createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 300);
    EXPECT_EQ (editor->getHeight(), 200);
    editor.reset();
    EXPECT_EQ (instrument().getActiveEditor(), nullptr);
}

TEST_F (TestPluginInstrument, ANoteIsASineAtItsPitchAndVelocityFromExactly100FramesAfterItsNoteOn)
{
    struct Case
    {
        int note;
        juce::uint8 velocity;
        int noteOnFrame;
        double hertz;     // 440 * 2^((note - 69) / 12)
        double amplitude; // 0.5 * velocity / 127
    };
    const Case cases[] = {
        { 69, 127, 300, 440.0, 0.5 },        // 0.5 * 127/127
        { 81, 64, 1000, 880.0, 0.2519685 },  // one octave up; 0.5 * 64/127 = 32/127
        { 57, 100, 511, 220.0, 0.3937008 },  // one octave down; 0.5 * 100/127 = 50/127
        { 60, 1, 512, 261.6256, 0.0039370 }, // 440 * 2^(-9/12); 0.5/127
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "note " << c.note << ", velocity " << (int) c.velocity);
        instrument().reset();
        const int frames = c.noteOnFrame + 100 + 48000 + 100;
        const auto out = render (instrument(), frames, { { c.noteOnFrame, juce::MidiMessage::noteOn (1, c.note, c.velocity) } });

        const int onset = c.noteOnFrame + 100;
        for (int channel = 0; channel < 2; ++channel)
        {
            // Silent up to and including the onset frame (sin 0 = 0); the next frame is
            // amplitude * sin(2 pi f / 48000).
            EXPECT_EQ (firstNonZeroFrame (out, channel), onset + 1);
            EXPECT_NEAR (out.getSample (channel, onset + 1),
                         c.amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * c.hertz / rate), 1.0e-6);

            // Over one second, f whole periods: f upward zero crossings, give or take one.
            EXPECT_NEAR (upwardZeroCrossings (out, channel, onset, onset + 48000), c.hertz, 1.0);

            // The largest sample of a sampled sine lies within cos(pi f / rate) of its
            // amplitude (0.998 for 880 Hz at 48 kHz).
            EXPECT_NEAR (peak (out, channel, onset, onset + 48000), c.amplitude, c.amplitude * 0.002 + 1.0e-6);
        }
    }
}

TEST_F (TestPluginInstrument, TheReleaseFallsLinearlyToSilenceInExactlyAQuarterSecond)
{
    // Note-off at frame 24000; at 48 kHz the release is 0.25 * 48000 = 12000 frames,
    // with the 100 frames of latency heard over frames 24100 .. 36099.
    const int noteOff = 24000;
    const int releaseStart = noteOff + 100;
    const int releaseEnd = releaseStart + 12000;
    const double amplitude = 0.5; // velocity 127
    // A note-off, and a note-on of velocity 0, which MIDI reads as one.
    for (const auto& release : { juce::MidiMessage::noteOff (1, 69), juce::MidiMessage::noteOn (1, 69, (juce::uint8) 0) })
    {
        SCOPED_TRACE (release.getDescription());
        instrument().reset();
        const auto out = render (instrument(), releaseEnd + 2000,
                                 { { 0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127) },
                                   { noteOff, release } });

        for (int channel = 0; channel < 2; ++channel)
        {
            // Held at full level up to the note-off.
            EXPECT_NEAR (peak (out, channel, releaseStart - 2000, releaseStart), amplitude, 0.002);
            // Half way (frame 6000 of 12000) the factor is 1 - 6000/12000 = 0.5; over one
            // period (110 frames) it changes by 110/12000 = 0.009.
            EXPECT_NEAR (peak (out, channel, releaseStart + 6000 - 55, releaseStart + 6055), amplitude * 0.5,
                         amplitude * 0.012);
            // Three quarters of the way: 0.25.
            EXPECT_NEAR (peak (out, channel, releaseStart + 9000 - 55, releaseStart + 9055), amplitude * 0.25,
                         amplitude * 0.012);
            // Still sounding in its last 110 frames, at no more than 110/12000 of full level...
            const float last = peak (out, channel, releaseEnd - 110, releaseEnd);
            EXPECT_GT (last, 0.0f);
            EXPECT_LE (last, amplitude * 110.0 / 12000.0 + 1.0e-6);
            // ... and silent from then on.
            EXPECT_EQ (peak (out, channel, releaseEnd, out.getNumSamples()), 0.0f);
        }
    }
}

TEST_F (TestPluginInstrument, AllSoundOffAndAllNotesOffSilenceEveryVoice)
{
    for (const int controller : { 120, 123 })
    {
        SCOPED_TRACE (testing::Message() << "controller " << controller);
        instrument().reset();
        const int controllerFrame = 3000;
        const auto out = render (instrument(), 8000,
                                 { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) },
                                   { 0, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 127) },
                                   { controllerFrame, juce::MidiMessage::controllerEvent (1, controller, 0) } });

        EXPECT_GT (peak (out, 0, 1000, controllerFrame + 100), 0.5f);
        EXPECT_EQ (peak (out, 0, controllerFrame + 100, out.getNumSamples()), 0.0f);
    }
}

TEST_F (TestPluginInstrument, ResetEndsTheVoicesAndEmptiesTheDelay)
{
    const auto before = render (instrument(), 2000, { { 0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127) } });
    ASSERT_GT (peak (before, 0, 1500, 2000), 0.4f);

    instrument().reset();
    const auto after = render (instrument(), 1000, {});
    // Without the reset the note would go on, and the first 100 frames would replay
    // what was in the delay.
    EXPECT_EQ (peak (after, 0, 0, 1000), 0.0f);
    EXPECT_EQ (peak (after, 1, 0, 1000), 0.0f);
}

TEST_F (TestPluginInstrument, ASavedLevelOf12DbDownRestoresIntoAFreshInstanceAsA12DbQuieterNote)
{
    auto* level = parameterNamed (instrument(), "Level");
    ASSERT_NE (level, nullptr);
    // -12 dB in -60..+12 is (−12 + 60) / 72 = 2/3 of the range.
    level->setValueNotifyingHost (2.0f / 3.0f);
    render (instrument(), blockSize, {}); // hands the change to the plug-in's processor
    juce::MemoryBlock state;
    instrument().getStateInformation (state);
    level->setValueNotifyingHost (60.0f / 72.0f); // back to 0 dB for the other tests
    render (instrument(), blockSize, {});

    auto restored = loadPrepared (test_plugins::instrumentBundle());
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    auto* restoredLevel = parameterNamed (*restored, "Level");
    ASSERT_NE (restoredLevel, nullptr);
    EXPECT_NEAR (restoredLevel->getValue(), 2.0f / 3.0f, 1.0e-4);

    restored->reset();
    instrument().reset();
    const std::vector<TimedMessage> note { { 0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127) } };
    const auto quieter = render (*restored, 10000, note);
    const auto normal = render (instrument(), 10000, note);

    // 0.5 * 10^(-12/20) = 0.5 * 0.251189 = 0.125594.
    EXPECT_NEAR (peak (quieter, 0, 100, 10000), 0.125594, 0.0005);
    EXPECT_NEAR (peak (normal, 0, 100, 10000), 0.5, 0.002);
    for (int i = 100; i < 10000; i += 37)
        EXPECT_NEAR (quieter.getSample (0, i), normal.getSample (0, i) * 0.2511886, 1.0e-6) << "frame " << i;
}

TEST_F (TestPluginInstrument, SixteenNotesTogetherSoundAsTheSumOfEachAlone)
{
    // Voices add without interfering: with a voice for each of the sixteen notes, the
    // chord is the sum of the notes rendered one at a time.
    std::vector<TimedMessage> chord;
    for (int i = 0; i < 16; ++i)
        chord.push_back ({ 37 * i, juce::MidiMessage::noteOn (1, 48 + i, (juce::uint8) (40 + 5 * i)) });
    const int frames = 3000;

    juce::AudioBuffer<float> sum (2, frames);
    sum.clear();
    for (const auto& note : chord)
    {
        instrument().reset();
        const auto alone = render (instrument(), frames, { note });
        for (int channel = 0; channel < 2; ++channel)
            sum.addFrom (channel, 0, alone, channel, 0, frames);
    }

    instrument().reset();
    const auto together = render (instrument(), frames, chord);
    for (int i = 0; i < frames; ++i)
        ASSERT_NEAR (together.getSample (0, i), sum.getSample (0, i), 1.0e-5) << "frame " << i;
    EXPECT_GT (peak (together, 0, 0, frames), 0.5f);
}

TEST_F (TestPluginInstrument, ProcessingNotesAndControllersAllocatesNothing)
{
    // Blocks with note-ons, note-offs and a controller, counted the second time round:
    // the plug-in and JUCE's host around it neither allocate nor free while processing.
    std::vector<juce::MidiBuffer> blocks (8);
    for (int i = 0; i < 16; ++i)
    {
        blocks[(size_t) (i / 4)].addEvent (juce::MidiMessage::noteOn (1, 48 + i, (juce::uint8) 90), 100 * (i % 4));
        blocks[(size_t) (i / 4 + 2)].addEvent (juce::MidiMessage::noteOff (1, 48 + i), 100 * (i % 4) + 7);
    }
    blocks[6].addEvent (juce::MidiMessage::allNotesOff (1), 300);
    // No system exclusive message: JUCE 7.0.5's VST3 host and client wrapper each copy
    // one longer than 8 bytes into a juce::MidiMessage, which allocates.

    const int channels = instrument().getTotalNumOutputChannels();
    juce::AudioBuffer<float> block (channels, blockSize);
    // JUCE's host empties each MIDI buffer it processes: each round takes a copy, made
    // (and later freed) outside the counted part.
    const auto runBlocks = [&] (std::vector<juce::MidiBuffer>& midiBlocks)
    {
        float loudest = 0.0f;
        for (auto& midi : midiBlocks)
        {
            block.clear();
            instrument().processBlock (block, midi);
            loudest = std::max (loudest, block.getMagnitude (0, 0, blockSize));
        }
        return loudest;
    };

    auto firstRound = blocks;
    EXPECT_GT (runBlocks (firstRound), 0.3f); // may set up what the host keeps between blocks
    instrument().reset();

    auto countedRound = blocks;
    float loudest = 0.0f;
    {
        audio_thread_allocation_check::ExpectNoAudioThreadAllocations check ("the instrument's processBlock");
        audio_thread_allocation_check::AudioThreadMark mark;
        loudest = runBlocks (countedRound);
    }
    EXPECT_GT (loudest, 0.3f);
}

//==============================================================================
class TestPluginEffect : public testing::Test
{
protected:
    static void SetUpTestSuite() { shared = loadPrepared (test_plugins::effectBundle()).release(); }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE (shared, nullptr);
        setGainDb (0.0f);
        effect().reset();
    }

    static juce::AudioPluginInstance& effect() { return *shared; }

    // Sets "Gain" and runs one block so the plug-in's processor has it.
    static void setGainDb (float decibels)
    {
        auto* gain = parameterNamed (effect(), "Gain");
        ASSERT_NE (gain, nullptr);
        gain->setValueNotifyingHost ((decibels + 60.0f) / 84.0f);
        render (effect(), blockSize, {});
        effect().reset();
    }

    // A test signal that never repeats within its length: a ramp with a sine on it.
    static juce::AudioBuffer<float> signal (int frames)
    {
        juce::AudioBuffer<float> buffer (2, frames);
        for (int i = 0; i < frames; ++i)
        {
            buffer.setSample (0, i, 0.3f * std::sin ((float) i * 0.05f) + 0.2f * (float) i / (float) frames);
            buffer.setSample (1, i, -0.25f * std::sin ((float) i * 0.031f));
        }
        return buffer;
    }

    static juce::AudioPluginInstance* shared;
};

juce::AudioPluginInstance* TestPluginEffect::shared = nullptr;

TEST_F (TestPluginEffect, DescribesItselfAsAStereoEffectWithLatency)
{
    auto& plugin = effect();
    const auto description = plugin.getPluginDescription();
    EXPECT_EQ (description.name, "CorvaneTestEffect");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (plugin.getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin.getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (plugin.acceptsMidi());
    EXPECT_EQ (plugin.getLatencySamples(), 50);

    auto* gain = parameterNamed (plugin, "Gain");
    ASSERT_NE (gain, nullptr);
    // Default 0 dB in -60..+24: 60 / 84.
    EXPECT_NEAR (gain->getDefaultValue(), 60.0 / 84.0, 1.0e-4);
}

TEST_F (TestPluginEffect, OutputIsTheInput50FramesEarlierTimesTheGain)
{
    struct Case
    {
        float decibels;
        double factor; // 10^(dB / 20)
    };
    const Case cases[] = { { 0.0f, 1.0 }, { -6.0f, 0.5011872 }, { 6.0f, 1.9952623 }, { 24.0f, 15.848932 }, { -60.0f, 0.001 } };

    const int frames = 3 * blockSize + 77;
    const auto input = signal (frames);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.decibels << " dB");
        setGainDb (c.decibels);
        const auto out = render (effect(), frames, {}, &input);
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_EQ (peak (out, channel, 0, 50), 0.0f);
            for (int i = 50; i < frames; ++i)
                ASSERT_NEAR (out.getSample (channel, i), input.getSample (channel, i - 50) * c.factor,
                             1.0e-5 * c.factor)
                    << "channel " << channel << ", frame " << i;
        }
    }
}

TEST_F (TestPluginEffect, ASavedGainRestoresIntoAFreshInstanceAndResetEmptiesTheDelay)
{
    setGainDb (6.0f);
    juce::MemoryBlock state;
    effect().getStateInformation (state);

    auto restored = loadPrepared (test_plugins::effectBundle());
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    restored->reset();

    const auto input = signal (1000);
    const auto out = render (*restored, 1000, {}, &input);
    // +6 dB = 1.9952623.
    for (int i = 50; i < 1000; i += 7)
        EXPECT_NEAR (out.getSample (0, i), input.getSample (0, i - 50) * 1.9952623, 1.0e-5) << "frame " << i;

    // The delay still holds the last 50 input frames; a reset empties it.
    restored->reset();
    juce::AudioBuffer<float> silence (2, 200);
    silence.clear();
    const auto afterReset = render (*restored, 200, {}, &silence);
    EXPECT_EQ (peak (afterReset, 0, 0, 200), 0.0f);
    EXPECT_EQ (peak (afterReset, 1, 0, 200), 0.0f);
}

} // namespace
