#pragma once

#include "audio/CreatorInputRouting.h"
#include "audio/MidiOutputSender.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The real-time capture of the Creator's online source: the plan, the state the audio
// callback records into, the capture thread that plays the note, and the buffer
// helpers every Creator capture uses.
namespace realtime_capture
{
using creator_input::CaptureInputRoute;

struct RenderPlan
{
    std::vector<CaptureInputRoute> routes;
    double sampleRate = 0.0;
    int totalFrames = 0;             // capacity of the recording
    int noteOffFrame = 0;            // the note length in frames
    float thresholdLinear = 0.0001f; // 0: only exact silence is quiet
    int silenceRunFrames = 0;        // the quiet run (50 ms) that ends a capture
    bool tailEnabled = false;        // the end test after the note-off runs
    int minimumReleaseFrames = 0;    // grace period (200 ms) after the note-off
};

// The plan's arithmetic for routes already checked against the device. sampleRate not
// above 0 counts as 44100; the note length is clamped to 0.1..20 s (shorter turns the
// tail on without a grace period); the threshold is clamped to -120..0 dB and -100 dB
// or below gives 0.
RenderPlan makeRenderPlan (std::vector<CaptureInputRoute> routes, double sampleRate,
                           double noteLengthSeconds, double releaseThresholdDb, bool captureRelease);

// Where the capture's note stands. The capture thread arms it; the audio callback
// plays it, the note-on on the first frame of the next block it records and the
// note-off when the recording reaches the planned frame after that. `sending` marks the
// moment the callback is inside the output; only the capture thread withdraws a note
// (a time-out or a cancel), and it waits out `sending` first.
enum class NoteStage : int
{
    idle,     // not armed: the callback only records
    armed,    // the note-on goes out with the next recorded block
    sounding, // the note-on went out; the note-off is due at noteOffDueFrame
    sending,  // the callback is sending (held for a few instructions)
    released, // the note-off went out
    withdrawn // the capture thread took the note back before its note-off was due
};

// Shared by the capture thread, the audio callback and the preview reader. Only the
// audio callback writes the recording fields. noteReleased is set by whoever sends the
// note-off: the callback on its frame, or the capture thread after a time-out or a
// cancel. The audio thread stores writeIndex with release order after writing the
// samples below it, so a reader that loads it with acquire order may read them.
struct State
{
    State (const RenderPlan& plan);

    std::vector<CaptureInputRoute> routes;
    std::vector<std::vector<float>> channels; // one vector of totalFrames samples per route
    int sampleRate = 44100;
    float thresholdLinear = 0.0001f;
    int silenceRunFrames = 1;
    bool endTestEnabled = false;

    // Audio thread only.
    int releaseCountdown = 0;
    bool soundAfterRelease = false;
    int quietRun = 0;

    std::atomic<int> writeIndex { 0 }; // frames recorded (after completion: the kept length)
    std::atomic<bool> complete { false };
    std::atomic<bool> noteReleased { false };

    // The note, written by the capture thread before it arms the stage with release
    // order; the callback reads them after loading an armed stage with acquire order.
    juce::MidiMessage noteOnMessage, noteOffMessage;
    MidiOutputSender* noteOutput = nullptr;
    int noteLengthFrames = 1;
    std::atomic<NoteStage> noteStage { NoteStage::idle };
    // Recorded frames of the note-on and the note-off as the callback sent them (-1: not
    // sent by the callback). noteOffDueFrame is set with the note-on.
    std::atomic<int> noteOnFrame { -1 };
    std::atomic<int> noteOffDueFrame { -1 };
    std::atomic<int> noteOffFrame { -1 };
    // The most device input channels that carried signal (a sample above 0.000001) in one
    // block while the state was published. Written by the audio thread.
    std::atomic<int> inputsWithSignal { 0 };
    // Set by the engine, before the state completes, when part of its time went by
    // without the selected input: a block that did not bring every routed channel, a
    // block not recorded because the Creator input was gone, or the device stopped while
    // the state was published. The recording then lacks that time, so it is not a
    // capture of the note; perform ends at once.
    std::atomic<bool> inputLost { false };
};

// The sentence for a capture that the selected input left (or never reached).
inline constexpr const char* inputUnavailableMessage = "The selected audio input is unavailable.";

// A plan that records the same routes for `frames` frames and plays no note: with
// endAtQuiet it ends at the first quiet run (the end test runs from its first frame, as
// if the note were already off), else when it is full. For listening to the input
// around a capture.
RenderPlan makeListenPlan (const RenderPlan& plan, int frames, bool endAtQuiet);

// The loudest absolute sample of the first `frames` frames of every channel.
float recordedPeak (const State& state, int frames) noexcept;

// Audio thread, real-time safe: appends one block of the processed Creator input,
// plays an armed note through the state's output's real-time path (the note-on on the
// block's first frame, the note-off on the recorded frame noteLengthFrames after it, or
// at the end of the recording when that comes first) and runs the end-of-capture test
// from the note-off's frame on. Channel c of the state records channel c of `input`
// (silence from channel inputChannelsToRead on).
void recordBlock (State& state, const juce::AudioBuffer<float>& input, int numSamples,
                  int inputChannelsToRead = 1 << 30) noexcept;

// The capture thread's clock. Tests give a scripted one.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual double nowMs() = 0;
    virtual void sleepMs (int milliseconds) = 0;
};

// The high-resolution millisecond clock and a real sleep.
Clock& systemClock();

// One capture, owned by the Creator's worker. Its destructor closes the MIDI output.
struct ExecutionContext
{
    ExecutionContext() = default;
    ~ExecutionContext();
    ExecutionContext (const ExecutionContext&) = delete;
    ExecutionContext& operator= (const ExecutionContext&) = delete;

    std::unique_ptr<MidiOutputSender> midiOutput; // open while non-null
    std::shared_ptr<State> state;
    int note = 0;             // 0..127
    int channel = 1;          // 1..16
    bool noteOffSent = false; // by the callback or by perform
    double deadlineMs = 0.0;
    Clock* clock = &systemClock();
    // Set from any thread to end the capture early; the capture thread sees it within
    // one poll.
    std::atomic<bool> cancelRequested { false };
    // Asked by the capture thread in every poll (when set); true ends the capture as
    // cancelRequested does, and sets it.
    std::function<bool()> shouldCancel;
};

constexpr int pollIntervalMs = 2;

// Capture thread: arms the note (the audio callback plays it on the recorded frames,
// the note-off noteOffFrame frames after the note-on) and polls every 2 ms until the
// callback completes the state, or until the state's input is lost. After a time-out,
// a lost input or a cancel it takes the note back, sending the note-off itself when
// the note-on went out and the note-off did not, so a note never hangs. Sets the error
// text on failure ("Capture cancelled." on a cancel, inputUnavailableMessage when the
// input went).
void perform (ExecutionContext& context, int noteOffFrame, int velocity, juce::String& error);

// What a finished capture keeps: at least `minimumFrames` (when above 0, up to the
// capacity), padded with silence. False with the silent-capture sentence when the
// recording never rose above 0.000001.
bool takeRecording (const std::vector<std::vector<float>>& channels, int recordedFrames, int totalFrames,
                    int minimumFrames, int callbackInputChannels, int callbackInputsWithData,
                    juce::AudioBuffer<float>& out, juce::String& error);

// The audio of one Creator capture: the sustain, the release (empty without release
// capture) and the capture's sample rate (0 when nothing was captured).
struct CreatorReleaseCapture
{
    juce::AudioBuffer<float> sustain;
    juce::AudioBuffer<float> release; // possibly empty
    double sampleRate = 0.0;
};

// Buffer helpers shared by every Creator capture.
void copyBufferRange (const juce::AudioBuffer<float>& buffer, int start, int count, juce::AudioBuffer<float>& out);
void splitCreatorReleaseCapture (const juce::AudioBuffer<float>& buffer, int splitFrame,
                                 juce::AudioBuffer<float>& sustain, juce::AudioBuffer<float>& release);
void normaliseRenderedBufferChannelLayout (juce::AudioBuffer<float>& buffer, int channelCount);
} // namespace realtime_capture
