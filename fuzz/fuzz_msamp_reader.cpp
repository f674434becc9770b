// libFuzzer target for the readers of the arranger's native sample maps: every input
// is read as a ".msamp" (chunks, link, region records), as a ".mspl" (written form and
// signature scan) and, as Base64 text, as the stored map a later export takes its
// header from. Every range a reader gives must lie inside the input.
//
//   scripts/run-fuzz-smoke.sh build-fuzz build
//   build-fuzz/fuzz_msamp_reader -max_total_time=300 build-fuzz/corpus-msamp fuzz/corpus/msamp_reader

#include "msamp/CorvanePerrowNativeFormat.h"

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    namespace fmt = corvane::perrow_native_format;

    for (const auto& chunk : fmt::walkChunks (data, size))
        if (chunk.payloadOffset > size || chunk.length > size - chunk.payloadOffset)
            __builtin_trap();

    volatile size_t sink = (size_t) fmt::findLinkedMonolithicName (data, size).length();

    for (const auto& record : fmt::readRegionRecords (data, size))
        if ((record.lowKey && (*record.lowKey < 0 || *record.lowKey > 127)) || (record.sampleEnd && *record.sampleEnd < 0))
            __builtin_trap();

    const auto entries = fmt::readWrittenMonolithic (data, size);
    if (entries)
        for (const auto& e : *entries)
            if (e.begin > e.end || e.end > size)
                __builtin_trap();

    // Read from a file's head with the chunk headers fetched one by one, the same
    // entries come out; from a shorter head, the same or none.
    const auto readHeader = [data, size] (uint64_t offset, uint8_t* header)
    {
        if (offset > size || size - offset < 8)
            return false;
        for (int i = 0; i < 8; ++i)
            header[i] = data[offset + (uint64_t) i];
        return true;
    };
    for (const size_t head : { size, std::min<size_t> (size, 40) })
    {
        const auto streamed = fmt::readWrittenMonolithic (data, head, size, readHeader);
        if (streamed.has_value() && (! entries.has_value() || streamed->size() != entries->size()))
            __builtin_trap();
        if (head == size && streamed.has_value() != entries.has_value())
            __builtin_trap();
        for (size_t i = 0; streamed && i < streamed->size(); ++i)
            if ((*streamed)[i].begin != (*entries)[i].begin || (*streamed)[i].end != (*entries)[i].end)
                __builtin_trap();
    }

    const auto scanned = fmt::scanMonolithic (data, size);
    uint64_t covered = 0;
    for (const auto& [begin, end] : scanned.segments)
        covered += end - begin;
    for (const auto& f : scanned.files)
    {
        if (f.begin >= f.end || f.end > size || f.name.isEmpty())
            __builtin_trap();
        covered += f.end - f.begin;
    }
    // Segments and files together are the whole input, once.
    if (covered != size || scanned.segments.size() != scanned.files.size() + 1)
        __builtin_trap();

    fmt::MapHeader header;
    std::string ascii;
    for (size_t i = 0; i < size && i < 4096; ++i)
        if (data[i] > 0 && data[i] < 0x80)
            ascii.push_back ((char) data[i]);
    const juce::String text (ascii.c_str());
    if (fmt::headerFromStoredMap (text, header) && header.tail.getSize() > size * 3 / 4 + 3)
        __builtin_trap();

    sink = sink + header.tail.getSize();
    (void) sink;
    return 0;
}
