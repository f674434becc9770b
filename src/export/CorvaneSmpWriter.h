#pragma once

#include "project/CorvaneProjectDocument.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// The project copy an export writes beside its instrument: the project with its
// sample map pointing at the rendered files, and everything the rendering already
// baked into the audio reset (CorvaneRenderedProjectCleaner). Any thread; the export
// calls it from its worker.
class CorvaneSmpWriter
{
public:
    CorvaneSmpWriter() = delete;

    // One rendered file, copied from the render result of the same position.
    struct RenderedRegion
    {
        juce::File renderedFile;
        juce::String name;
        int layerId = 1;
        int lowNote = 0;
        int highNote = 0;
        int lowVelocity = 0;
        int highVelocity = 127;
        int rootNote = 60;
        int tune = 0;
        int fineTune = 0;
        int volume = 0;
        int pan = 0;
        int crossfadeCurveId = 2;
        int sampleRate = 44100;
        int64_t loopStart = -1; // frames of the rendered file, -1 for none
        int64_t loopEnd = -1;
    };

    // Writes the cleaned copy of `project` onto `file` through the project document's
    // save (whole or not at all). False with its error text.
    static bool write (const juce::File& file,
                       const CorvaneProjectDocument::Data& project,
                       const juce::Array<RenderedRegion>& regions,
                       juce::String& error);
};
