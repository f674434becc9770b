#include "project/CorvaneImportedAudioCache.h"

#include "project/CorvaneCacheSettings.h"
#include "project/CorvaneProjectSettingsAccess.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::imported_audio_cache
{
namespace
{
constexpr int64_t gibibyte = int64_t { 1 } << 30;
const char* const earlierVersionsFolderName = "Earlier Versions";

struct CacheEntry
{
    juce::File file;
    int64_t sizeBytes = 0;
    int64_t lastUsedMs = 0;
};

int64_t toMilliseconds (const struct timespec& time) noexcept
{
    return (int64_t) time.tv_sec * 1000 + (int64_t) time.tv_nsec / 1000000;
}

// The modification time in ms (the file system keeps more than JUCE's whole seconds
// on this platform), or 0 when the file can't be examined.
int64_t modificationTimeMs (const juce::File& file)
{
    struct stat info {};

    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;

    return toMilliseconds (info.st_mtim);
}

int64_t currentTimeMs()
{
    struct timespec now {};
    ::clock_gettime (CLOCK_REALTIME, &now);
    return toMilliseconds (now);
}

juce::String toLowerHex (uint64_t value)
{
    static const char digits[] = "0123456789abcdef";
    char text[17] {};
    int start = 16;

    do
    {
        text[--start] = digits[value & 0xf];
        value >>= 4;
    } while (value != 0);

    return juce::String (text + start);
}

// The canonical path of an existing folder, or empty.
std::string realPathOf (const juce::File& file)
{
    char resolved[PATH_MAX] {};

    if (::realpath (file.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return {};

    return resolved;
}

bool isInsideFolder (const std::string& path, const std::string& folder)
{
    if (path.empty() || folder.empty())
        return false;

    if (folder == "/")
        return path.size() > 1 && path.front() == '/';

    return path.size() > folder.size() && path.compare (0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Deletes a regular file only when it still is one (not a link) and its real folder
// lies inside the real root, so a folder swapped for a link after the walk can't steer
// the deletion outside the cache.
bool deleteFileInsideRoot (const juce::File& file, const std::string& realRoot)
{
    struct stat info {};
    const auto path = file.getFullPathName();

    if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    const auto realFolder = realPathOf (file.getParentDirectory());

    if (realFolder != realRoot && ! isInsideFolder (realFolder, realRoot))
        return false;

    return ::unlink (path.toRawUTF8()) == 0;
}

// Deletes the entry's file and then the folders it leaves empty, up to but never
// including the root. Only real folders are removed (rmdir never follows a link).
// Returns whether the file was deleted.
bool deleteEntry (const CacheEntry& entry, const juce::File& root, const std::string& realRoot)
{
    const bool deleted = deleteFileInsideRoot (entry.file, realRoot);

    for (auto folder = entry.file.getParentDirectory();
         folder.getFullPathName().isNotEmpty() && folder != root && folder.isAChildOf (root);
         folder = folder.getParentDirectory())
    {
        struct stat info {};

        if (::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode))
            ::rmdir (folder.getFullPathName().toRawUTF8()); // fails while anything is left inside
    }

    return deleted;
}

// Every regular file below the root, in walk order. Links are skipped: a link to a
// folder is not entered and a link to a file is not an entry, so nothing outside the
// root is ever examined or deleted. A file that can't be examined is skipped too.
std::vector<CacheEntry> collectEntries (const juce::File& root)
{
    namespace fs = std::filesystem;

    std::vector<CacheEntry> entries;
    entries.reserve (256);

    std::error_code error;
    fs::recursive_directory_iterator it (fs::path (root.getFullPathName().toStdString()),
                                         fs::directory_options::skip_permission_denied,
                                         error);

    for (; ! error && it != fs::recursive_directory_iterator(); it.increment (error))
    {
        const auto& path = it->path();
        struct stat info {};

        if (::lstat (path.c_str(), &info) != 0 || ! S_ISREG (info.st_mode))
            continue;

        CacheEntry entry;
        entry.file = juce::File (juce::String (juce::CharPointer_UTF8 (path.c_str())));
        entry.sizeBytes = (int64_t) info.st_size;
        entry.lastUsedMs = toMilliseconds (info.st_mtim);
        entries.push_back (std::move (entry));
    }

    return entries;
}
} // namespace

juce::File getImportedAudioCacheRootDirectory()
{
    const auto settings = project_settings_access::getSettingsDirectory();

    if (settings.getFullPathName().isEmpty())
        return {};

    auto root = settings.getChildFile ("Imported Audio Cache");
    root.createDirectory();
    return root;
}

juce::String getFolderNameForSource (const juce::File& source)
{
    const auto path = source.getFullPathName();
    const int64_t time = path.isEmpty() ? 0 : modificationTimeMs (source);
    const auto text = path + "|" + juce::String (time);
    return toLowerHex ((uint64_t) text.hashCode64());
}

juce::File getCacheDirectoryForSource (const juce::File& source)
{
    const auto root = getImportedAudioCacheRootDirectory();

    if (root.getFullPathName().isEmpty())
        return {};

    auto folder = root.getChildFile (getFolderNameForSource (source));
    folder.createDirectory();
    return folder;
}

juce::File getAdvancedSynthesisDirectoryForSource (const juce::File& source)
{
    const auto sourceFolder = getCacheDirectoryForSource (source);

    if (sourceFolder.getFullPathName().isEmpty())
        return {};

    auto folder = sourceFolder.getChildFile ("Advanced Synthesis");
    folder.createDirectory();
    return folder;
}

juce::File getEarlierVersionsDirectoryForSource (const juce::File& source)
{
    const auto sourceFolder = getCacheDirectoryForSource (source);

    if (sourceFolder.getFullPathName().isEmpty())
        return {};

    auto folder = sourceFolder.getChildFile (earlierVersionsFolderName);
    folder.createDirectory();
    return folder;
}

bool isEarlierVersionFile (const juce::File& file)
{
    // Without a settings folder there is no cache, so nothing can have been kept in it.
    if (project_settings_access::getInstalled().getSettingsDirectory == nullptr)
        return false;

    const auto root = getImportedAudioCacheRootDirectory();
    const auto folder = file.getParentDirectory();

    return root.getFullPathName().isNotEmpty() && folder.getFileName() == earlierVersionsFolderName
           && folder.isAChildOf (root);
}

juce::File getMaterializedSliceFileForSource (const juce::File& source,
                                              const juce::String& name,
                                              juce::int64 start,
                                              juce::int64 end)
{
    const auto sourceFolder = getCacheDirectoryForSource (source);

    if (sourceFolder.getFullPathName().isEmpty())
        return {};

    auto folder = sourceFolder.getChildFile ("Mapped Splits");
    folder.createDirectory();

    const auto stem = sanitiseStem (name.trim().isNotEmpty() ? name : source.getFileNameWithoutExtension());
    return folder.getChildFile (stem + "_" + juce::String (start) + "_" + juce::String (end) + ".wav");
}

juce::String sanitiseStem (const juce::String& text)
{
    const auto legal = juce::File::createLegalFileName (text.trim());
    return legal.isEmpty() ? juce::String ("ImportedSample") : legal;
}

void markCacheFileUsed (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info {};

    if (path.isEmpty() || ::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return;

    struct timespec times[2] {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_NOW;
    ::utimensat (AT_FDCWD, path.toRawUTF8(), times, AT_SYMLINK_NOFOLLOW);
}

int64_t getSizeCapBytesForGb (int sizeGb) noexcept
{
    return (int64_t) cache_settings::sizeGbFromStoredValue (sizeGb) * gibibyte;
}

MaintenanceReport runMaintenance()
{
    return runMaintenance (MaintenanceOptions {});
}

MaintenanceReport runMaintenance (const MaintenanceOptions& options)
{
    MaintenanceReport report;
    const auto root = getImportedAudioCacheRootDirectory();

    if (root.getFullPathName().isEmpty() || ! root.isDirectory())
        return report;

    const auto realRoot = realPathOf (root);

    if (realRoot.empty())
        return report;

    auto entries = collectEntries (root);

    if (entries.empty())
        return report;

    std::set<juce::String> spared;
    for (const auto& file : options.sparedFiles)
        spared.insert (file.getFullPathName());

    const auto isSpared = [&spared] (const CacheEntry& entry) { return spared.count (entry.file.getFullPathName()) > 0; };

    // Age: the files not used for 30 days go, in walk order. A file stamped exactly at
    // the cutoff stays.
    const int64_t now = options.nowMsForTesting.value_or (currentTimeMs());
    const int64_t cutoff = now - maxUnusedAgeMs;

    std::vector<CacheEntry> remaining;
    remaining.reserve (entries.size());

    for (auto& entry : entries)
    {
        if (entry.lastUsedMs < cutoff && ! isSpared (entry))
        {
            if (deleteEntry (entry, root, realRoot))
                ++report.deletedForAge;
        }
        else
        {
            remaining.push_back (std::move (entry));
        }
    }

    // Size: while the rest is larger than the cap, the least recently used go first.
    int64_t total = 0;
    for (const auto& entry : remaining)
        total += entry.sizeBytes;

    const int64_t cap = options.capBytesForTesting.value_or (getSizeCapBytesForGb (cache_settings::load()));

    if (total <= cap)
        return report;

    std::stable_sort (remaining.begin(), remaining.end(), [] (const CacheEntry& a, const CacheEntry& b)
                      { return a.lastUsedMs < b.lastUsedMs; });

    for (const auto& entry : remaining)
    {
        if (total <= cap)
            break;

        if (isSpared (entry))
            continue;

        if (deleteEntry (entry, root, realRoot))
            ++report.deletedForSize;

        total -= entry.sizeBytes;
    }

    return report;
}
} // namespace corvane::imported_audio_cache
