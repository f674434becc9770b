// libFuzzer target for the request a later start sends the running instance over
// the local socket: the decoder must refuse anything but a well-formed list of
// paths within its limits, and what it accepts must encode back to the same bytes.
// Needs juce_core and juce_events (the hand-over's listener thread and its post to
// the message thread are compiled, not run).

#include "app/CorvaneInstanceHandover.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using corvane::instance_handover::CorvaneInstanceHandover;

    const std::string request (reinterpret_cast<const char*> (data), size);
    juce::StringArray paths;

    if (! CorvaneInstanceHandover::decodeRequest (request, paths))
        return 0;

    if (paths.size() > CorvaneInstanceHandover::maximumPaths)
        std::abort();

    for (const auto& path : paths)
        if (path.isEmpty() || path.getNumBytesAsUTF8() > (size_t) CorvaneInstanceHandover::maximumPathBytes)
            std::abort();

    if (CorvaneInstanceHandover::encodeRequest (paths) != request)
        std::abort();

    return 0;
}
