// libFuzzer target over the sample-file reader: the chunk structure check, the
// format readers behind it, the decoding of every frame and the sampler metadata.
// Build instructions: fuzz/CMakeLists.txt.

#include "model/files/SampleFileReader.h"
#include "model/SampleMapFileOperations.h"
#include "model/files/WaveformFileIO.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    waveform_file_io::LoadedWaveformData loaded;
    juce::String error;
    waveform_file_io::loadFromStream (std::make_unique<juce::MemoryInputStream> (data, size, false), loaded, error);

    // Whatever was read must be consistent; a failed read leaves the defaults.
    if (loaded.totalFrames != (int64_t) loaded.analysisSamples.size())
        __builtin_trap();

    for (const auto& channel : loaded.channels)
        if ((int64_t) channel.size() != loaded.totalFrames)
            __builtin_trap();

    // The metadata importer's reading of the same file.
    auto opened = sample_file_reader::open (std::make_unique<juce::MemoryInputStream> (data, size, false));

    if (opened.reader != nullptr)
    {
        SampleMapImportedSampleInfo info;
        sample_map_file_operations::fillFromMetadata (info, opened.reader->metadataValues, opened.reader->lengthInSamples,
                                                      sample_map_file_operations::readFileMetadata);
    }

    return 0;
}
