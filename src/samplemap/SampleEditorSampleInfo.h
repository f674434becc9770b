#pragma once

#include <juce_core/juce_core.h>

// The sample loaded in the Sample Map page's sample editor, as the header's file
// information shows it: no file and no audio when nothing is loaded.
struct SampleEditorSampleInfo
{
    juce::File file;
    double sampleRate = 0.0;
    int bitDepth = 0;
    int numChannels = 0;
    juce::int64 numFrames = 0;

    bool holdsAudio() const noexcept { return numChannels > 0 && numFrames > 0; }
};
