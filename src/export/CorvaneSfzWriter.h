#pragma once

#include "export/CorvaneImportedSfzPatcher.h"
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
    // One region to write: the rendered file, the layer,
    // keys and velocities, transpose (semitones), tune (cents), volume (dB), pan
    // (-100..100), the loop in frames of the rendered file (end inclusive; -1 for none)
    // and the source SFZ with the region's index there (empty and -1 for none).
    using RenderedRegion = CorvaneImportedSfzPatcher::RenderedRegion;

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
