#pragma once

// The work this process has done so far, as Linux counts it: the bytes its read calls
// returned and the processor time its threads used. Tests that mean "at once" or
// "stops at a cancel" bound these instead of the wall clock, which a loaded machine
// stretches at will.

#include <ctime>
#include <fstream>
#include <optional>
#include <string>

namespace process_work
{
// Bytes every read call of this process returned so far (the "rchar" line of
// /proc/self/io: files, pipes and devices alike); nullopt where the system doesn't say.
inline std::optional<long long> bytesRead()
{
    std::ifstream io ("/proc/self/io");
    std::string line;
    while (std::getline (io, line))
        if (line.rfind ("rchar:", 0) == 0)
            return std::stoll (line.substr (6));
    return std::nullopt;
}

// Processor time all threads of this process used so far, in milliseconds.
inline double cpuMs()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
}
} // namespace process_work
