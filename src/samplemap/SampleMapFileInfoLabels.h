#pragma once

#include <juce_core/juce_core.h>

// The texts the Sample Map page gives the header's file information. Any thread.
namespace sample_map_file_info_labels
{
// The rate in kHz, with one decimal only when it is not a whole number of kHz,
// followed by " kHz" (44100 gives "44.1 kHz", 48000 "48 kHz").
juce::String formatSampleRateLabel (double sampleRate);

// Bits per sample from the file's header, read with the basic audio formats; 0 for
// an empty path, a missing file, a folder or a file no format reads.
int probeBitDepth (const juce::File& file);
} // namespace sample_map_file_info_labels
