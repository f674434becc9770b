#pragma once

#include "model/SampleMapImportedSampleInfo.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

// The background half of importing audio files: every file read into an imported-sample
// record with its audio and its sampler metadata.
//
// Worker thread: a call touches only its own copies and the files.
namespace sample_map_region_file_actions
{
struct PreparedImportResult
{
    // One entry per file that could be read, in the order of the given files.
    juce::Array<SampleMapImportedSampleInfo> samples;
    // The user cancelled; the samples read so far are to be discarded.
    bool cancelled = false;
};

// Reads one file for the import; nothing when it yields no sample.
using ImportFileReader = std::function<std::optional<SampleMapImportedSampleInfo> (const juce::File&)>;

// The reader of the import: sample_map_file_operations::readImportedSampleInfo with
// the audio and the file's metadata (mode 0).
std::optional<SampleMapImportedSampleInfo> readFileForImport (const juce::File& file);

// The progress reporter: the fraction done; false once the user has cancelled.
using ImportProgressReporter = std::function<bool (double fraction)>;

// Reads the files in order. Before file i it reports i / n; when that answers false
// it sets `cancelled` and stops without reporting again. Files that yield nothing
// (unsupported, unreadable) are skipped without a word. After the last file it reports
// 1.0. An empty reporter never cancels; an empty reader uses readFileForImport.
PreparedImportResult prepareImport (const juce::Array<juce::File>& files,
                                    const ImportProgressReporter& report,
                                    const ImportFileReader& read = {});
} // namespace sample_map_region_file_actions
