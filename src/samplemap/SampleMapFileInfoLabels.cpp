/*
 * Turns a sample rate into display text and reads a file's bit depth by opening a format reader on
 * it.
 */
#include "samplemap/SampleMapFileInfoLabels.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace sample_map_file_info_labels
{
juce::String formatSampleRateLabel (double sampleRate)
{
    const double kHz = sampleRate / 1000.0;
    // 44100 gives 44.1, which is 0.1 from 44, so one decimal is kept; 48000 gives a distance of 0.
    const bool whole = std::abs (kHz - std::round (kHz)) < 1.0e-9;
    return juce::String (kHz, whole ? 0 : 1) + " kHz";
}

int probeBitDepth (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return 0;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // The caller owns the reader that createReaderFor returns, hence the unique_ptr.
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    return reader != nullptr ? (int) reader->bitsPerSample : 0;
}
} // namespace sample_map_file_info_labels
