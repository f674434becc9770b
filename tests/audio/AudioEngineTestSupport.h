#pragma once

#include "audio/AudioEngine.h"
#include "audio/FakeAudioDeviceType.h"
#include "support/AudioThreadAllocationCheck.h"

#include <juce_core/juce_core.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace audio_engine_test
{
// A private folder for the device-state file, deleted afterwards.
class StateFolder
{
public:
    StateFolder()
        : folder (makeUniqueFolder())
    {
    }
    ~StateFolder() { folder.deleteRecursively(); }

    juce::File file() const { return folder.getChildFile (AudioEngine::stateFileName); }
    const juce::File& root() const { return folder; }

private:
    // Tests run in parallel processes, and a name probed free and then created could be
    // taken by another process in between (two engines then share one state file), so
    // the name carries this process's id and a random part.
    static juce::File makeUniqueFolder()
    {
        const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
        auto candidate = temp.getChildFile ("corvane-audio-engine-" + juce::String ((int) ::getpid()));
        while (candidate.exists())
            candidate = temp.getChildFile (candidate.getFileName() + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
        candidate.createDirectory();
        return candidate;
    }

    juce::File folder;
};

// Records what the engine sends to a MIDI output.
struct RecordingMidiOutput final : public MidiOutputSender
{
    struct Log
    {
        std::vector<std::string> calls;
        juce::StringArray refused; // identifiers that do not open
    };

    explicit RecordingMidiOutput (std::shared_ptr<Log> logToUse) : log (std::move (logToUse)) {}

    bool open (const juce::String& identifier) override
    {
        log->calls.push_back ("open " + identifier.toStdString());
        return ! log->refused.contains (identifier);
    }
    void send (const juce::MidiMessage& message) override { log->calls.push_back ("send " + message.getDescription().toStdString()); }
    void close() override { log->calls.push_back ("close"); }
    // Test-only: records on the calling thread (these tests run no allocation check).
    void sendFromAudioThread (const juce::MidiMessage& message, int sampleOffset) noexcept override
    {
        log->calls.push_back ("send at " + std::to_string (sampleOffset) + " " + message.getDescription().toStdString());
    }

    std::shared_ptr<Log> log;
};

// An engine on the fake device type, with its diagnostic lines and MIDI output
// recorded.
struct EngineRig
{
    explicit EngineRig (const juce::File& stateFile)
        : midiLog (std::make_shared<RecordingMidiOutput::Log>()),
          lines (std::make_shared<juce::StringArray>()),
          engine ([stateFile]
                  { return stateFile; },
                  std::make_unique<RecordingMidiOutput> (midiLog),
                  [linesToFill = lines] (const juce::String& line)
                  { linesToFill->add (line); })
    {
        engine.getDeviceManager().addAudioDeviceType (std::make_unique<FakeAudioIODeviceType> (script, probe));
    }

    juce::StringArray linesStartingWith (const juce::String& prefix) const
    {
        juce::StringArray found;
        for (const auto& line : *lines)
            if (line.startsWith (prefix))
                found.add (line);
        return found;
    }

    juce::String openDeviceName()
    {
        auto* device = engine.getDeviceManager().getCurrentAudioDevice();
        return device != nullptr ? device->getName() : juce::String();
    }

    FakeDeviceScript script;
    FakeDeviceProbe probe;
    std::shared_ptr<RecordingMidiOutput::Log> midiLog;
    std::shared_ptr<juce::StringArray> lines;
    AudioEngine engine;
};

// Hands the messages in turn to the engine's MIDI input from a thread of its own, one
// every 0.1 ms, until stop(). Once marking is on (from the start, or from startMarking()),
// that thread's allocations count as the audio thread's for the allocation check.
class MidiInputSender
{
public:
    MidiInputSender (AudioEngine& engineToUse, std::vector<juce::MidiMessage> messagesToSend, bool markFromStart)
        : engine (engineToUse), messages (std::move (messagesToSend)), marking (markFromStart)
    {
        thread = std::thread ([this]
                              {
            std::optional<audio_thread_allocation_check::AudioThreadMark> mark;
            size_t next = 0;
            while (! stopping.load())
            {
                if (marking.load() && ! mark.has_value())
                    mark.emplace();
                engine.handleIncomingMidiMessage (nullptr, messages[next]);
                next = (next + 1) % messages.size();
                sent.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            } });
    }

    ~MidiInputSender() { stop(); }

    void startMarking() noexcept { marking.store (true); }
    int getNumSent() const noexcept { return sent.load(); }

    void stop()
    {
        stopping.store (true);
        if (thread.joinable())
            thread.join();
    }

private:
    AudioEngine& engine;
    const std::vector<juce::MidiMessage> messages;
    std::atomic<bool> marking;
    std::atomic<bool> stopping { false };
    std::atomic<int> sent { 0 };
    std::thread thread;
};
} // namespace audio_engine_test
