#pragma once

// A private settings folder wired into the project subsystem for one test, and small
// file helpers for the imported-audio cache tests.

#include "app/CorvaneAppSettingsStore.h"
#include "app/CorvaneProjectSettingsWiring.h"
#include "app/SettingsTestFolder.h"
#include "project/CorvaneImportedAudioCache.h"
#include "project/CorvaneProjectSettingsAccess.h"

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::test
{
// While it lives, the settings folder (and so the cache root) is a fresh temporary
// folder, reached by the project subsystem exactly as the application reaches it.
class CacheTestSettings
{
public:
    CacheTestSettings() { settings_wiring::installProjectSettingsAccess(); }
    // Puts back what was installed before (the test runner's own wiring), so that tests
    // run after this one in the same process still reach the settings.
    ~CacheTestSettings() { project_settings_access::install (previous); }

    const SettingsTestFolder& folder() const { return settingsFolder; }
    juce::File cacheRoot() const { return settingsFolder.settingsFolder().getChildFile ("Imported Audio Cache"); }

    void setCacheSizeGb (const juce::String& value) const
    {
        juce::XmlElement section ("CacheSettings");
        section.setAttribute ("maxCacheSizeGb", value);
        app_settings_store::saveSection (section);
    }

private:
    project_settings_access::Functions previous = project_settings_access::getInstalled();
    SettingsTestFolder settingsFolder; // declared after it: removed before the access is put back
};

inline int64_t modificationMs (const juce::File& file, bool followLinks = false)
{
    struct stat info
    {};
    const auto result = followLinks ? ::stat (file.getFullPathName().toRawUTF8(), &info)
                                    : ::lstat (file.getFullPathName().toRawUTF8(), &info);
    if (result != 0)
        return -1;
    return (int64_t) info.st_mtim.tv_sec * 1000 + info.st_mtim.tv_nsec / 1000000;
}

inline int64_t accessMs (const juce::File& file)
{
    struct stat info
    {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return -1;
    return (int64_t) info.st_atim.tv_sec * 1000 + info.st_atim.tv_nsec / 1000000;
}

// Sets the modification time (and the access time) to `ms`, of the link itself when
// the file is a symbolic link.
inline bool setTimesMs (const juce::File& file, int64_t ms)
{
    struct timespec times[2] {};
    times[0].tv_sec = times[1].tv_sec = (time_t) (ms / 1000);
    times[0].tv_nsec = times[1].tv_nsec = (long) (ms % 1000) * 1000000;
    return ::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// A file of `size` bytes that takes no room on disk.
inline bool makeSparseFile (const juce::File& file, int64_t size)
{
    file.getParentDirectory().createDirectory();
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::ftruncate (fd, (off_t) size) == 0;
    ::close (fd);
    return ok;
}

inline bool makeFile (const juce::File& file, int64_t size, int64_t stampMs)
{
    file.getParentDirectory().createDirectory();
    juce::MemoryBlock block ((size_t) size, true);
    return file.replaceWithData (block.getData(), block.getSize()) && setTimesMs (file, stampMs);
}

inline int64_t nowMs()
{
    return juce::Time::currentTimeMillis();
}
} // namespace corvane::test
