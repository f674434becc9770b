#pragma once

#include "project/CorvaneProjectDocument.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// Writes one SFZ instrument file from the rendered regions of one export target. Plain
// text rules: no audio is read, nothing is kept between calls. A normal-layout export
// in which a region came from an imported SFZ is written in the structure of that
// source (CorvaneImportedSfzPatcher); a compact one never is.
//
// Any thread (the export runs it on its worker thread).
class CorvaneSfzWriter
{
public:
    struct RenderedRegion
    {
        juce::File renderedFile; // only its file name is written
        int layerId = 1;
        juce::String layerName;
        int lowKey = 0;
        int highKey = 127;
        int lowVelocity = 0;
        int highVelocity = 127;
        int rootKey = 60;
        int transpose = 0; // semitones
        int tune = 0;      // cents
        int volume = 0;    // dB
        int pan = 0;       // -100 (left) .. 100 (right)
        int64_t loopStart = -1; // frames of the rendered file, end inclusive; -1 for none
        int64_t loopEnd = -1;
        juce::String sourceSfzFile; // full path of the SFZ the region was imported from
        int sourceRegionIndex = -1; // its index there; -1 for none
    };

    // Writes `sfzFile` (given the extension ".sfz" when it lacks it). `samplesFolder`
    // holds the rendered files: in the normal layout its name is the default path; in
    // the structured case its parent folder is the base of the sample paths. `compact`
    // selects the compact layout (the SFZ inside the samples folder, one group a region).
    // Reads the instrument volume from the project. Returns false with one sentence in
    // `errorText` on failure (which is left untouched on success); the file is then as
    // it was.
    static bool write (const juce::File& sfzFile, const CorvaneProjectDocument::Data& projectData,
                       const juce::File& samplesFolder, const juce::Array<RenderedRegion>& regions, bool compact,
                       juce::String& errorText);

    // Whether `write` hands these regions to the structured re-export.
    static bool usesStructuredExport (const juce::Array<RenderedRegion>& regions, bool compact);
};
