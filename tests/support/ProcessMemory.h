#pragma once

// This process's resident memory as Linux reports it in /proc/self/status, for tests
// that bound what an operation may hold.

#include <fstream>
#include <optional>
#include <string>

namespace process_memory
{
// The value of one "<key>:" line of /proc/self/status, in kB.
inline std::optional<long> statusKb (const char* key)
{
    std::ifstream status ("/proc/self/status");
    const std::string prefix = std::string (key) + ":";
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (prefix, 0) == 0)
            return std::stol (line.substr (prefix.size()));
    return std::nullopt;
}

// The peak resident memory since the last reset, in kB (VmHWM). Nullopt where the
// system doesn't offer it.
inline std::optional<long> peakKb()
{
    return statusKb ("VmHWM");
}

// Resets the peak to the present size (writing 5 to clear_refs); false where that
// is not allowed.
inline bool resetPeak()
{
    std::ofstream clear ("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

// The resident memory now, in kB (VmRSS); 0 where the system doesn't say.
inline long currentKb()
{
    return statusKb ("VmRSS").value_or (0);
}
} // namespace process_memory
