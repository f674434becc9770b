#pragma once

#include <juce_core/juce_core.h>

// Where the frames of one offline render of the hosted instrument go: a pre-roll of
// silence (long enough to cover the plug-ins' reported latency), the note, and the tail
// after the note-off when it is captured. All positions are frames at sampleRate.
//
// The note-on and note-off frames are where the MIDI events fall. The plug-ins delay
// what they render by their reported latency, so the note sounds from
// noteOnFrame + latencyFrames and is released at noteOffFrame + latencyFrames; the
// render runs latencyFrames longer than the note and its tail, so all of it fits.
struct CorvaneHostedInstrumentRenderPlan
{
    struct Input
    {
        double sampleRate = 0.0;
        int blockSize = 0;
        double noteLengthSeconds = 0.0; // below 0.1 s the note lasts 0.1 s and the tail is captured
        double tailSeconds = 0.0;       // 0..10 s
        bool captureTail = false;
        int extraLatencySamples = 0; // added to the pre-roll and to the end when at least 1
        int channels = 0;
        int keptChannels = 0; // how many of the channels (the first ones) the render holds; below 1: all of them
    };

    double sampleRate = 0.0;
    int blockSize = 0;
    int totalFrames = 0;
    int noteOnFrame = 0; // = preRollFrames
    int noteOffFrame = 0;
    int preRollFrames = 0;
    int latencyFrames = 0; // the plug-ins' delay: the sound of a MIDI frame f appears at f + latencyFrames
    int channels = 1;      // the width every block is rendered in
    bool tailCaptured = false;

    // The largest render buffer (the held channels x totalFrames samples, 4 bytes each) a
    // plan may ask for: 2^27 samples, 512 MiB. The plug-ins render each block in all of
    // the plan's channels, but only the held ones stay for the whole render; the Creator
    // renders those straight into its sustain and release parts. The bound keeps a render
    // within reach of an ordinary machine while still allowing 30 s of note and tail at
    // 192 kHz with 16 held channels, or at 48 kHz with all 64.
    static constexpr juce::int64 maxRenderBufferSamples = juce::int64 (1) << 27;

    static constexpr const char* notReadyMessage = "Audio engine is not ready for offline rendering.";

    // Any thread. False with one sentence in error when the rate or block size is not
    // usable, or when the render buffer (input.keptChannels of the channels when at least
    // 1) would exceed maxRenderBufferSamples; the plan is then left unchanged.
    static bool build (const Input& input, CorvaneHostedInstrumentRenderPlan& plan, juce::String& error);

    // Any thread. The same size check for a plan made by other means: empty when
    // channels x totalFrames samples may be allocated, else the sentence build gives.
    static juce::String checkRenderBufferSize (juce::int64 channels, juce::int64 totalFrames, double sampleRate);
};
