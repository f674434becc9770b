#pragma once

#include "audio/AudioEngine.h"
#include "audio/FakeAudioDeviceType.h"

#include <juce_core/juce_core.h>

#include <unistd.h>

#include <memory>
#include <string>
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

    std::shared_ptr<Log> log;
};

// An engine on the fake device type, with its diagnostic lines and MIDI output
// recorded.
struct EngineRig
{
    explicit EngineRig (const juce::File& stateFile)
        : midiLog (std::make_shared<RecordingMidiOutput::Log>()),
          lines (std::make_shared<juce::StringArray>()),
          engine ([stateFile] { return stateFile; },
                  std::make_unique<RecordingMidiOutput> (midiLog),
                  [linesToFill = lines] (const juce::String& line) { linesToFill->add (line); })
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
} // namespace audio_engine_test
