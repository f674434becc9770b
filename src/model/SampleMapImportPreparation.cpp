/*
 * Reads a list of audio files one by one into sample records, asking the reporter before each file
 * whether to go on.
 */
#include "model/SampleMapImportPreparation.h"

#include "model/SampleMapFileOperations.h"

namespace sample_map_region_file_actions
{
std::optional<SampleMapImportedSampleInfo> readFileForImport (const juce::File& file)
{
    return sample_map_file_operations::readImportedSampleInfo (file, true, sample_map_file_operations::readFileMetadata);
}

PreparedImportResult prepareImport (const juce::Array<juce::File>& files,
                                    const ImportProgressReporter& report,
                                    const ImportFileReader& read)
{
    PreparedImportResult result;
    const int count = files.size();
    result.samples.ensureStorageAllocated (count);

    for (int i = 0; i < count; ++i)
    {
        // Four files report 0, 0.25, 0.5 and 0.75 here; an empty list skips the loop, so nothing
        // is divided by zero.
        if (report && ! report ((double) i / (double) count))
        {
            result.cancelled = true;
            return result;
        }

        auto sample = read ? read (files.getReference (i)) : readFileForImport (files.getReference (i));

        if (sample.has_value())
            result.samples.add (std::move (*sample));
    }

    // The answer is ignored: once the last file is read, a cancel no longer marks the result.
    if (report)
        report (1.0);

    return result;
}
} // namespace sample_map_region_file_actions
