// libFuzzer target for what a later start sends the running instance over the local
// socket: a hand-over of one or more requests. The decoder must refuse anything but
// well-formed requests within their limits; every request it reads must encode back
// to the same bytes, and the paths must keep to their limits. Needs juce_core and
// juce_events (the hand-over's listener thread and its post to the message thread are
// compiled, not run).

#include "instance/CorvaneInstanceHandover.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using corvane::instance_handover::CorvaneInstanceHandover;
    using Parse = CorvaneInstanceHandover::Parse;

    const std::string bytes (reinterpret_cast<const char*> (data), size);

    // Request by request, as the listener reads them.
    std::vector<std::string> all;
    size_t start = 0;
    int requests = 0;

    for (;;)
    {
        std::vector<std::string> paths;
        size_t consumed = 0;
        const auto parse = CorvaneInstanceHandover::parseRequest (bytes.data() + start, bytes.size() - start, paths, consumed);

        if (parse != Parse::complete)
        {
            if (consumed != 0 || ! paths.empty())
                std::abort();
            break;
        }

        if (consumed == 0 || consumed > bytes.size() - start || consumed > (size_t) CorvaneInstanceHandover::maximumRequestBytes
            || paths.size() > (size_t) CorvaneInstanceHandover::maximumPaths)
            std::abort();

        for (const auto& path : paths)
            if (path.empty() || path.size() > (size_t) CorvaneInstanceHandover::maximumPathBytes
                || std::memchr (path.data(), '\0', path.size()) != nullptr)
                std::abort();

        if (CorvaneInstanceHandover::encodeRequest (paths) != bytes.substr (start, consumed))
            std::abort();

        all.insert (all.end(), paths.begin(), paths.end());
        start += consumed;
        ++requests;

        if (start == bytes.size())
            break;
    }

    // The whole hand-over decodes exactly when every byte belongs to a request.
    std::vector<std::string> decoded;
    const bool whole = start == bytes.size() && requests > 0 && requests <= CorvaneInstanceHandover::maximumRequestsPerHandOver;
    if (CorvaneInstanceHandover::decodeHandOver (bytes, decoded) != whole)
        std::abort();
    if (whole && decoded != all)
        std::abort();

    // What a second start would send for these paths decodes to the same paths.
    if (whole)
    {
        std::string again;
        for (const auto& request : CorvaneInstanceHandover::encodeHandOver (decoded))
            again += request;

        std::vector<std::string> roundTrip;
        if (! CorvaneInstanceHandover::decodeHandOver (again, roundTrip) || roundTrip != decoded)
            std::abort();
    }

    // Repairing a name for display always gives valid UTF-8.
    const auto repaired = CorvaneInstanceHandover::toValidUtf8 (bytes);
    if (! CorvaneInstanceHandover::isValidUtf8 (repaired.data(), repaired.size()))
        std::abort();
    if (CorvaneInstanceHandover::isValidUtf8 (bytes.data(), bytes.size()) && repaired != bytes)
        std::abort();

    return 0;
}
