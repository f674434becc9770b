// CorvaneTestInstrument: a deterministic VST3 instrument for hosting tests.
//
// - No inputs; stereo (or mono) output; MIDI in.
// - One sine per held note n at 440 * 2^((n - 69) / 12) Hz whose phase is 0 exactly at
//   the note-on's frame, with amplitude 0.5 * (velocity / 127) * gain, where gain is
//   the parameter "Level" (dB, -60 to +12, default 0) as a linear factor.
// - A note-off starts a linear release: the voice's factor is 1 - j / R at the j-th
//   frame from the note-off (j = 0 at the note-off's frame), R = round(0.25 s * rate);
//   at j = R the voice ends. The tail length is 0.25 s.
// - The output is delayed by exactly 100 frames, which the plug-in reports as its
//   latency: a note-on at frame f sounds from frame f + 100.
// - All Sound Off (controller 120) and All Notes Off (controller 123) end every voice
//   at once (what is already in the delay still comes out).
// - The state holds "Level"; reset() ends every voice and clears the delay.
// No allocation, lock or wait in processBlock: the voices and the delay are members.

#include "TestPluginParts.h"

#include <cmath>

namespace
{
constexpr int latencyFrames = 100;
constexpr double releaseSeconds = 0.25;
constexpr int voiceCount = 32;

struct Voice
{
    bool active = false;
    bool released = false;
    int note = 0;
    double amplitude = 0.0;       // 0.5 * velocity / 127
    double cyclesPerFrame = 0.0;  // frequency / rate
    juce::int64 age = 0;          // frames since the note-on
    juce::int64 releaseFrame = 0; // frames since the note-off
    juce::uint64 startOrder = 0;  // which voice a full set gives up first
};

class CorvaneTestInstrument final : public corvane_test_plugin::ProcessorBase
{
public:
    CorvaneTestInstrument()
        : ProcessorBase (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        addParameter (level = new juce::AudioParameterFloat (
                          juce::ParameterID { "level", 1 }, "Level",
                          juce::NormalisableRange<float> (-60.0f, 12.0f), 0.0f,
                          juce::AudioParameterFloatAttributes().withLabel ("dB")));
        setLatencySamples (latencyFrames);
    }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        const auto out = layouts.getMainOutputChannelSet();
        return layouts.inputBuses.isEmpty()
               && (out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono());
    }

    double getTailLengthSeconds() const override { return releaseSeconds; }

    void prepareToPlay (double sampleRate, int) override
    {
        rate = sampleRate > 0.0 ? sampleRate : 44100.0;
        releaseFrames = std::max<juce::int64> (1, (juce::int64) std::llround (releaseSeconds * rate));
        setLatencySamples (latencyFrames);
        reset();
    }

    void reset() override
    {
        for (auto& voice : voices)
            voice.active = false;
        delay.clear();
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        juce::ScopedNoDenormals noDenormals;
        buffer.clear();

        const int frames = buffer.getNumSamples();
        const double gain = std::pow (10.0, (double) level->get() / 20.0);
        int done = 0;

        for (const auto event : midi)
        {
            const int at = juce::jlimit (done, frames, event.samplePosition);
            render (buffer, done, at, gain);
            done = at;
            handle (event.data, event.numBytes);
        }

        render (buffer, done, frames, gain);
        delay.process (buffer);
    }

    juce::AudioProcessorEditor* createEditor() override
    {
        return new corvane_test_plugin::OneParameterEditor (*this, *level);
    }

    bool hasEditor() const override { return true; }

    void getStateInformation (juce::MemoryBlock& destination) override
    {
        corvane_test_plugin::saveParameterState (destination, JucePlugin_Name, *level);
    }

    void setStateInformation (const void* data, int size) override
    {
        corvane_test_plugin::restoreParameterState (data, size, JucePlugin_Name, *level);
    }

private:
    // Reads the raw bytes: a juce::MidiMessage made from a long system exclusive
    // message would allocate. Any channel.
    void handle (const juce::uint8* data, int size) noexcept
    {
        if (size < 3)
            return;

        const int kind = data[0] & 0xf0;
        const int key = data[1] & 0x7f;
        const int value = data[2] & 0x7f;

        if (kind == 0x90 && value > 0)
            startNote (key, value);
        else if (kind == 0x80 || kind == 0x90)
            releaseNote (key);
        else if (kind == 0xb0 && (key == 120 || key == 123)) // All Sound Off, All Notes Off
            for (auto& voice : voices)
                voice.active = false;
    }

    void startNote (int note, int velocity) noexcept
    {
        // A note already held starts again; otherwise a free voice, else the oldest.
        Voice* chosen = nullptr;
        for (auto& voice : voices)
            if (voice.active && ! voice.released && voice.note == note)
                chosen = &voice;

        if (chosen == nullptr)
            for (auto& voice : voices)
                if (! voice.active)
                {
                    chosen = &voice;
                    break;
                }

        if (chosen == nullptr)
        {
            chosen = &voices.front();
            for (auto& voice : voices)
                if (voice.startOrder < chosen->startOrder)
                    chosen = &voice;
        }

        *chosen = Voice {};
        chosen->active = true;
        chosen->note = note;
        chosen->amplitude = 0.5 * velocity / 127.0;
        chosen->cyclesPerFrame = 440.0 * std::pow (2.0, (note - 69) / 12.0) / rate;
        chosen->startOrder = ++startCounter;
    }

    void releaseNote (int note) noexcept
    {
        for (auto& voice : voices)
            if (voice.active && ! voice.released && voice.note == note)
            {
                voice.released = true;
                voice.releaseFrame = 0;
            }
    }

    // Adds every sounding voice into frames [from, to) of the buffer.
    void render (juce::AudioBuffer<float>& buffer, int from, int to, double gain) noexcept
    {
        for (auto& voice : voices)
        {
            for (int i = from; i < to && voice.active; ++i)
            {
                double envelope = 1.0;
                if (voice.released)
                {
                    if (voice.releaseFrame >= releaseFrames)
                    {
                        voice.active = false;
                        break;
                    }
                    envelope = 1.0 - (double) voice.releaseFrame / (double) releaseFrames;
                    ++voice.releaseFrame;
                }

                // The phase from the frame count, not a running sum, so it never drifts.
                double cycles = voice.cyclesPerFrame * (double) voice.age;
                cycles -= std::floor (cycles);
                ++voice.age;

                const auto sample = (float) (std::sin (juce::MathConstants<double>::twoPi * cycles)
                                             * voice.amplitude * envelope * gain);
                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                    buffer.addSample (channel, i, sample);
            }
        }
    }

    juce::AudioParameterFloat* level = nullptr; // owned by the processor
    std::array<Voice, voiceCount> voices {};
    juce::uint64 startCounter = 0;
    corvane_test_plugin::FixedDelay<latencyFrames> delay;
    double rate = 44100.0;
    juce::int64 releaseFrames = 11025;
};

} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CorvaneTestInstrument();
}
