#pragma once

#include "audio/SampleAudioSourceIncomingCrossfadeHiCut.h"
#include "audio/SampleMapPlayableMap.h"
#include "audio/SampleMapSamplerFifo.h"
#include "audio/SampleWindowedSincReader.h"
#include "model/SampleMapInstrumentEnvelopeSettings.h"
#include "model/SampleMapPlaybackRegion.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// The preview sampler: plays the whole sample map as an instrument from MIDI input and
// the keyboard strip, as a second callback on the application's device manager.
//
// Threads. Producers (the message thread and the MIDI thread) turn notes, pedal and
// envelope edits into commands; the commands reach the audio thread through a
// preallocated lock-free queue and are applied in sequence order at the start of the
// next block. The audio thread owns the voices and never allocates, frees, locks or
// waits: the voice pool is reserved up front, and the sample data of ended voices and
// the notifications for the page (note-offs after pedal up, region selection, MIDI
// notes) go back through lock-free queues that the message thread drains
// (processMessageThreadWork, also run by a 20 ms timer while a message loop exists).
//
// The region providers run on the producer's thread. They should read an immutable
// SampleMapPlayableMap (installPlayableMapProviders does that); they hand regions to a
// sink instead of returning a vector, so a MIDI-thread note allocates nothing.
// The engine holds its queues inline (about 1 MB): make it on the heap.
class SampleMapSamplerEngine : public juce::AudioIODeviceCallback,
                               public juce::MidiInputCallback,
                               private juce::Timer
{
public:
    using RegionSink = SampleMapPlayableMap::RegionSink;

    // Voices that sound at once before the oldest is stolen: what one block can render
    // within its time on one core, with the stolen voices' fades beside them, whatever
    // the notes' steps.
    static constexpr int maxVoices = 256;
    // Stolen voices fade out over this many output frames (about 1.3 ms at 48 kHz).
    static constexpr int stealFadeFrames = 64;
    // No output sample is larger than this (+12 dBFS, above what any device plays
    // unclipped, with room for the engine's other callback summed beside it); a frame
    // that is not a finite number goes out as silence.
    static constexpr float maxOutputLevel = 4.0f;

    struct PendingCommand
    {
        enum Kind : int
        {
            trigger = 0,
            release = 1,
            envelopeChange = 2,
            sustainPedal = 3,
            allNotesOff = 4
        };

        int kind = trigger;
        SampleMapPlaybackRegion region;
        SampleMapInstrumentEnvelopeSettings envelope { 0, 0, 5000, 100, 35 };
        float velocityGain = 0.0f;
        int voiceId = 0;
        int note = 0;
        int noteToRelease = 0;
        int channel = 1;
        bool pedalDown = false;
        bool keyDown = true;
        uint64_t sequence = 0;
    };

    struct Voice
    {
        SampleMapSampleDataPtr data; // returned to the message thread when the voice ends
        int channelCount = 1;
        int sourceSampleRate = 44100;
        double position = 0.0;
        double step = 1.0;
        const sample_windowed_sinc_reader::PolyphaseKernel* kernel = nullptr; // for `step`; lives as long as the program
        float gain = 0.0f;
        float panLeft = 1.0f;
        float panRight = 1.0f;
        int64_t start = 0;
        int64_t endExclusive = 0;
        int64_t loopStart = -1;
        int64_t loopEndExclusive = -1;
        int64_t crossfadeLength = 0;
        int64_t fadeInLength = 0;
        int64_t fadeOutLength = 0;
        int crossfadeCurve = 1;
        int hiCutStartHz = 20000;
        int hiCutCurveMode = 1;
        int hiCutCurve = 0;
        int loopMode = 1;
        double direction = 1.0;
        bool inLoop = false;
        bool releaseTrigger = false;
        int64_t attackFrames = 0;
        int64_t holdFrames = 0;
        int64_t decayFrames = 0;
        int64_t releaseFrames = 0;
        // Release-triggered voices only: the envelope's release, taken up once the voice
        // sustains inside its loop, where nothing else would ever end it.
        int64_t loopReleaseFrames = 0;
        int64_t stageFrame = 0;
        float sustainLevel = 1.0f;
        float level = 0.0f;
        float releaseStartLevel = 0.0f;
        int stage = 0;                                 // 0 attack, 1 hold, 2 decay, 3 sustain, 4 release
        SampleAudioSourceIncomingCrossfadeHiCut hiCut; // incoming-side filters and their zone
        int voiceId = 0;
        int channel = 1;
        bool keyDown = false;
        bool heldByPedal = false;
        bool stolen = false; // fading out to make room; ends after stealFadeFrames
    };

    // A message for the page, delivered on the message thread.
    struct Notification
    {
        enum Kind : int
        {
            noteOn = 0,
            noteOff = 1,
            selectRegion = 2
        };
        int kind = noteOff;
        int value = 0;    // note or region index
        int velocity = 0; // note-on only
    };

    SampleMapSamplerEngine();
    ~SampleMapSamplerEngine() override;

    // Region providers and page notifications; install before attaching.
    std::function<void (int note, int velocity, RegionSink&)> regionsForNote;
    std::function<void (int note, int velocity, RegionSink&)> releaseRegionsForNote;
    std::function<void (int note, int velocity)> onMidiNoteOn; // message thread
    std::function<void (int note)> onMidiNoteOff;              // message thread
    std::function<bool()> isSelectRegionWithMidiEnabled;
    std::function<int (int note, int velocity)> findRegionForNoteAndVelocity;
    std::function<int (int note)> findRegionForNote;
    std::function<void (int index)> selectRegion; // message thread

    // Installs the four providers over the publisher's current map. The publisher must
    // outlive the engine's use of them.
    void installPlayableMapProviders (const SampleMapPlayableMapPublisher& publisher);

    // Message thread. Attaches to (or, with null, detaches from) a device manager as
    // audio and MIDI-input callback.
    void setDeviceManager (juce::AudioDeviceManager* manager);

    // Message or MIDI thread.
    void triggerNote (int note, int velocity, int channel);
    void releaseNote (int note, int channel);
    void triggerRegion (const SampleMapPlaybackRegion& region, float velocityGain, int voiceId, int note, int channel, bool keyDown);
    void applyInstrumentEnvelopeSettings (const SampleMapInstrumentEnvelopeSettings& envelope);
    void setSustainPedal (int channel, bool down);
    void allNotesOff (int channel);
    // Gives the command the next sequence number and queues it. False (and the command
    // is dropped) only when the queue is full, which needs thousands of commands
    // without an audio block in between.
    bool enqueuePendingCommand (PendingCommand command);

    // Written by the page, already clamped to -60..0.
    std::atomic<float> velocitySensitivityDb { -30.0f };
    // Written by the page: velocity plays as SoundFont's default velocity-to-attenuation
    // modulator does (40 log10 (velocity / 127) dB, at most 96 dB down) and
    // velocitySensitivityDb is not used.
    std::atomic<bool> soundFontVelocityResponse { false };
    std::atomic<int> instrumentVolumeDb { 0 };

    // Message thread: delivers queued notifications to the page's callbacks and frees
    // the sample data that ended voices let go of. Returns the notifications delivered.
    int processMessageThreadWork();

    // Audio thread (and tests): how many voices sound, oldest first.
    int getNumVoices() const noexcept { return static_cast<int> (voiceOrder.size()); }
    const Voice& getVoice (int index) const noexcept { return voicePool[voiceOrder[(size_t) index]]; }
    // Commands the audio thread has taken from the queue since it was made; any thread.
    uint64_t getAppliedCommandCount() const noexcept { return appliedCommands.load(); }
    // Commands queued since the engine was made; any thread.
    uint64_t getQueuedCommandCount() const noexcept { return queuedCommands.load(); }
    // Commands dropped because the queue was full; any thread.
    uint64_t getDroppedCommandCount() const noexcept { return droppedCommands.load(); }

    // juce::AudioIODeviceCallback
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                           int numInputChannels,
                                           float* const* outputChannelData,
                                           int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    // juce::MidiInputCallback (MIDI thread)
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    // The one place where a MIDI channel number becomes an array index: values above
    // 16 or below 0 count as 16, 0 counts as 1.
    static int clampChannel (int channel) noexcept;
    static size_t channelIndex (int channel) noexcept { return static_cast<size_t> (clampChannel (channel) - 1); }

private:
    static constexpr size_t commandQueueSize = 4096;
    static constexpr size_t notificationQueueSize = 4096;
    static constexpr size_t retiredQueueSize = 2048;

    void timerCallback() override;

    void resetAudioState (double sampleRate) noexcept;
    void drainCommands (bool apply) noexcept;
    void applyCommand (PendingCommand& command) noexcept;
    void applyTrigger (PendingCommand& command) noexcept;
    void applyRelease (const PendingCommand& command) noexcept;
    void applyEnvelope (const PendingCommand& command) noexcept;
    void applySustainPedal (const PendingCommand& command) noexcept;
    void applyAllNotesOff (const PendingCommand& command) noexcept;
    Voice& voiceAt (size_t index) noexcept { return voicePool[voiceOrder[index]]; }
    void releaseVoice (size_t index) noexcept;
    void removeVoice (size_t index) noexcept;
    void forgetVoice (size_t index) noexcept; // retires its data and frees its slot; the caller drops the index
    void enterRelease (Voice& voice) noexcept;
    void retire (SampleMapSampleDataPtr& data) noexcept;
    void retryRetirements() noexcept;
    void makeRoomForVoice() noexcept;
    void render (float* const* outputs, int numOutputs, int numSamples) noexcept;
    // Adds numFrames frames of the voice to the mix; false when it ended on the way (its
    // frames from there on are silent).
    bool renderVoice (Voice& voice, float* mixLeft, float* mixRight, int numFrames) noexcept;
    void postNotification (Notification notification) noexcept;

    // The voices live in a fixed pool of slots; voiceOrder lists the slots in use from
    // the oldest voice to the newest, so ending or stealing a voice moves two-byte slot
    // numbers rather than voices. Audio thread only; sized once.
    static constexpr size_t voiceSlots = (size_t) maxVoices + 64; // room for stolen voices while they fade
    static constexpr int mixFrames = 256;                         // frames rendered per pass
    std::vector<Voice> voicePool;
    std::vector<uint16_t> voiceOrder;
    std::vector<uint16_t> freeSlots;
    int stolenVoices = 0;    // voices fading after a steal
    int releasingVoices = 0; // voices in release that are not stolen
    std::array<float, mixFrames> mixLeft {};
    std::array<float, mixFrames> mixRight {};
    double deviceSampleRate = 44100.0;
    std::array<bool, 16> pedalDown {};
    std::array<std::array<bool, 128>, 16> activeNotes {};
    std::array<std::array<std::atomic<int>, 128>, 16> noteVelocities {};
    std::array<bool, 16> midiPedalDown {}; // MIDI thread
    // Keys let go while the pedal was down, so that pedal up reports them even when
    // their voices were stolen or they had none. Audio thread.
    std::array<std::array<bool, 128>, 16> releasedUnderPedal {};
    std::array<int, 256> pedalReleaseIds {}; // audio thread scratch

    juce::AudioDeviceManager* deviceManager = nullptr;

    SampleMapSamplerFifo<PendingCommand, commandQueueSize> commands;
    std::atomic<bool> discardQueuedCommands { false };
    std::atomic<uint64_t> droppedCommands { 0 };
    std::atomic<uint64_t> appliedCommands { 0 };
    std::atomic<uint64_t> queuedCommands { 0 };
    SampleMapSamplerFifo<Notification, notificationQueueSize> notifications;
    SampleMapSamplerFifo<SampleMapSampleDataPtr, retiredQueueSize> retired;
    std::vector<SampleMapSampleDataPtr> unretired; // capacity reserved; audio thread only
    PendingCommand scratchCommand;                 // audio thread only
};
