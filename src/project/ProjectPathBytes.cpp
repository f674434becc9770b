#include "project/ProjectPathBytes.h"

#include "model/files/RegularFile.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace project_path_bytes
{
namespace
{
struct Remembered
{
    std::mutex lock;
    std::unordered_map<std::string, std::string> bytesByPath;
    // Lets a save of a project that names no such path skip the lock.
    std::atomic<bool> any { false };
};

Remembered& remembered()
{
    static Remembered instance;
    return instance;
}
} // namespace

void remember (const juce::String& pathAsRead, const std::string& bytes)
{
    if (pathAsRead.isEmpty() || bytes.empty() || bytes[0] != '/')
        return;

    auto& r = remembered();
    const std::lock_guard<std::mutex> guard (r.lock);
    if ((int) r.bytesByPath.size() >= maximumPaths)
        return;

    r.bytesByPath[pathAsRead.toStdString()] = bytes;
    r.any = true;
}

std::string bytesFor (const juce::String& path)
{
    auto& r = remembered();
    if (! r.any.load (std::memory_order_relaxed) || path.isEmpty())
        return {};

    std::string bytes;
    {
        const std::lock_guard<std::mutex> guard (r.lock);
        const auto found = r.bytesByPath.find (path.toStdString());
        if (found == r.bytesByPath.end())
            return {};
        bytes = found->second;
    }

    if (juce::File::isAbsolutePath (path) && corvane::isRegularFile (juce::File (path)))
        return {};

    return corvane::isRegularFileAt (bytes) ? bytes : std::string();
}

void forgetAll()
{
    auto& r = remembered();
    const std::lock_guard<std::mutex> guard (r.lock);
    r.bytesByPath.clear();
    r.any = false;
}
} // namespace project_path_bytes
