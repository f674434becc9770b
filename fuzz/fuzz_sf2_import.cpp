// libFuzzer target for the SoundFont 2 parse: the RIFF walk, the record lists, the
// preset-to-zone walk and the location of every emitted zone's sample data. Nothing is
// written: the importer's cache writing is left out, so the target needs only juce_core
// and the three parser sources.
//
// Build (a separate clang build; the seeds are tests/fixtures/sf2/*.sf2):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined \
//     -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 -DJUCE_STANDALONE_APPLICATION=0 \
//     -DJUCE_USE_CURL=0 -I src -isystem /usr/share/juce/modules \
//     fuzz/fuzz_sf2_import.cpp src/import/CorvaneSf2Structure.cpp \
//     src/import/CorvaneSf2ZoneWalk.cpp /usr/share/juce/modules/juce_core/juce_core.cpp \
//     -lz -lpthread -ldl -o fuzz_sf2_import
//   ./fuzz_sf2_import -max_total_time=300 corpus/ tests/fixtures/sf2/

#include "import/CorvaneSf2Structure.h"
#include "import/CorvaneSf2ZoneWalk.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace corvane::sf2_import::detail;

    const Bytes bytes (data, size);
    Bank bank;
    juce::String error;

    if (! parseBank (bytes, bank, error))
        return 0;

    const auto walk = walkZones (bank);
    volatile int64_t sink = 0;

    for (const auto& emission : walk.emissions)
    {
        // The walk only emits playable sample indices and instruments it walked.
        if (emission.sampleIndex < 0 || (size_t) emission.sampleIndex + 1 >= bank.samples.size()
            || emission.instrumentIndex < 0 || (size_t) emission.instrumentIndex + 1 >= bank.instruments.size())
            __builtin_trap();

        // Every zone names a layer of its own instrument and preset.
        if (emission.layer < 0 || (size_t) emission.layer >= walk.layers.size()
            || walk.layers[(size_t) emission.layer].instrumentIndex != emission.instrumentIndex
            || emission.presetIndex < 0 || (size_t) emission.presetIndex + 1 >= bank.presets.size())
            __builtin_trap();

        sink = sink + bank.instruments[(size_t) emission.instrumentIndex].name.length();

        SampleSource source;

        if (! locateSampleSource (bank, emission.sampleIndex, source, error))
            continue; // the importer stops here; the fuzzer looks at every zone

        // Touch the first and the last frame of every channel: the ends of what the
        // writer would read (a shorter channel of a pair is padded, not read further).
        for (int channel = 0; channel < source.numChannels; ++channel)
        {
            const auto start = source.channelStart[(size_t) channel];
            const auto frames = source.channelFrames[(size_t) channel];

            if (frames < 1 || frames > source.numFrames)
                __builtin_trap();

            sink = sink + readSampleValue (bytes, bank, start) + readSampleValue (bytes, bank, start + frames - 1);
        }
    }

    return 0;
}
