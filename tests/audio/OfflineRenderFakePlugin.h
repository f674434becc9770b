#pragma once

// A plug-in instance made in the test for the offline render: it records every MIDI event
// at the absolute frame it arrived on, the sizes of the blocks it processed, and its
// calls of setNonRealtime and reset in a log shared with other fakes. As an instrument it
// writes 1.0 on every channel from the note-on frame up to the note-off frame; as an
// effect it halves its input. Worker or test thread only.

#include "audio/FakePluginBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace offline_render_test
{
using CallLog = std::vector<std::string>;

class RecordingFakePlugin final : public audio_test::FakePluginBase
{
public:
    struct Event
    {
        juce::int64 frame = 0;
        int offset = 0;
        juce::MidiMessage message;
    };

    RecordingFakePlugin (juce::String nameToUse, std::shared_ptr<CallLog> logToUse, bool isInstrumentToUse, int latency = 0)
        : audio_test::FakePluginBase (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo()),
                                      std::move (nameToUse), isInstrumentToUse),
          log (std::move (logToUse))
    {
        setLatencySamples (latency);
    }

    // Called at the start of every processBlock, on the processing thread.
    std::function<void()> onProcessBlock;

    std::vector<Event> events;
    std::vector<int> blockSizes;
    juce::int64 framesProcessed = 0;
    bool noteHeld = false;

    // Clears what was recorded (not the shared log).
    void forget()
    {
        events.clear();
        blockSizes.clear();
        framesProcessed = 0;
    }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void reset() override
    {
        noteHeld = false;
        if (log != nullptr)
            log->push_back (name.toStdString() + " reset");
    }
    void setNonRealtime (bool offline) noexcept override
    {
        juce::AudioPluginInstance::setNonRealtime (offline);
        if (log != nullptr)
            log->push_back (name.toStdString() + (offline ? " offline" : " realtime"));
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        if (onProcessBlock != nullptr)
            onProcessBlock();

        blockSizes.push_back (buffer.getNumSamples());
        int written = 0;

        const auto writeHeld = [&] (int upTo)
        {
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = written; i < upTo; ++i)
                    buffer.setSample (channel, i, isInstrument ? (noteHeld ? 1.0f : 0.0f) : 0.5f * buffer.getSample (channel, i));
            written = upTo;
        };

        for (const auto metadata : midi)
        {
            events.push_back ({ framesProcessed + metadata.samplePosition, metadata.samplePosition, metadata.getMessage() });
            writeHeld (juce::jlimit (written, buffer.getNumSamples(), metadata.samplePosition));

            const auto message = metadata.getMessage();
            if (message.isNoteOn())
                noteHeld = true;
            else if (message.isNoteOff() || message.isAllNotesOff() || message.isAllSoundOff())
                noteHeld = false;
        }

        writeHeld (buffer.getNumSamples());
        framesProcessed += buffer.getNumSamples();
    }

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    std::shared_ptr<CallLog> log;
};
} // namespace offline_render_test
