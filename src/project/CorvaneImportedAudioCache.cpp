#include "project/CorvaneImportedAudioCache.h"
#include "project/CorvaneImportedAudioCacheClear.h"
#include "project/CacheFolderRemoval.h"

#include "project/CorvaneCacheSettings.h"
#include "project/CorvaneProjectSettingsAccess.h"
#include "model/FolderCreation.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include <dirent.h>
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

int64_t toMilliseconds (const struct timespec& time) noexcept
{
    return (int64_t) time.tv_sec * 1000 + (int64_t) time.tv_nsec / 1000000;
}

// The modification time in ms (the file system keeps more than JUCE's whole seconds
// on this platform), or 0 when the file can't be examined.
int64_t modificationTimeMs (const juce::File& file)
{
    struct stat info
    {};

    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;

    return toMilliseconds (info.st_mtim);
}

int64_t currentTimeMs()
{
    struct timespec now
    {};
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

// The root folder's path, not created.
juce::File rootFolderPath()
{
    const auto settings = project_settings_access::getSettingsDirectory();
    return settings.getFullPathName().isEmpty() ? juce::File() : settings.getChildFile ("Imported Audio Cache");
}

// The canonical path (links resolved) of an existing file or folder, or empty.
std::string realPathOf (const juce::File& file)
{
    char resolved[PATH_MAX] {};

    if (::realpath (file.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return {};

    return resolved;
}

bool sameFile (const struct stat& a, const struct stat& b) noexcept
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

class Descriptor
{
public:
    explicit Descriptor (int fdToOwn = -1) noexcept : fd (fdToOwn) {}
    ~Descriptor() { reset(); }
    Descriptor (Descriptor&& other) noexcept : fd (std::exchange (other.fd, -1)) {}
    Descriptor& operator= (Descriptor&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            fd = std::exchange (other.fd, -1);
        }
        return *this;
    }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    int get() const noexcept { return fd; }
    bool isOpen() const noexcept { return fd >= 0; }

private:
    void reset() noexcept
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }

    int fd;
};

// A sub-folder of `folder`, opened without following a link at any step.
Descriptor openSubfolder (int folder, const char* name)
{
    return Descriptor (::openat (folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The folder below the root that the components name, every step opened without
// following a link; closed when a step is missing, is not a folder or is a link.
Descriptor openBelowRoot (int root, const std::vector<std::string>& components, size_t count)
{
    Descriptor folder (::dup (root));

    for (size_t i = 0; i < count && folder.isOpen(); ++i)
        folder = openSubfolder (folder.get(), components[i].c_str());

    return folder;
}

std::vector<std::string> splitPath (const std::string& relative)
{
    std::vector<std::string> components;
    size_t start = 0;

    while (start < relative.size())
    {
        const auto end = std::min (relative.find ('/', start), relative.size());

        if (end > start)
            components.push_back (relative.substr (start, end - start));

        start = end + 1;
    }

    return components;
}

enum class RootState
{
    missing, // no root, or not a folder: nothing to do
    usable,
    link,
    foreignOwner
};

// The root as one operation uses it: resolved once, opened without following a link,
// and checked to be a real folder that belongs to this user. Everything below it is
// reached from `folder`, never through its path again.
struct OpenedRoot
{
    RootState state = RootState::missing;
    juce::File path;
    Descriptor folder;
    std::string realPath;
};

OpenedRoot openRootAt (const juce::File& path)
{
    OpenedRoot root;
    root.path = path;
    const auto text = root.path.getFullPathName();
    struct stat before
    {};

    if (text.isEmpty() || ::lstat (text.toRawUTF8(), &before) != 0)
        return root;

    if (S_ISLNK (before.st_mode))
    {
        root.state = RootState::link;
        return root;
    }

    if (! S_ISDIR (before.st_mode))
        return root;

    if (before.st_uid != ::geteuid())
    {
        root.state = RootState::foreignOwner;
        return root;
    }

    root.folder = Descriptor (::open (text.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened
    {};

    // Swapped for a link (or anything else) between the look and the open.
    if (! root.folder.isOpen() || ::fstat (root.folder.get(), &opened) != 0 || ! sameFile (before, opened))
    {
        root.state = RootState::link;
        return root;
    }

    root.realPath = realPathOf (root.path);
    root.state = root.realPath.empty() ? RootState::missing : RootState::usable;
    return root;
}

OpenedRoot openRoot()
{
    return openRootAt (rootFolderPath());
}

juce::String refusalFor (const OpenedRoot& root)
{
    switch (root.state)
    {
        case RootState::link:
            return "The imported audio cache wasn't cleaned up, because its folder is a link: " + root.path.getFullPathName();
        case RootState::foreignOwner:
            return "The imported audio cache wasn't cleaned up, because its folder belongs to another user: " + root.path.getFullPathName();
        case RootState::missing:
        case RootState::usable:
            break;
    }

    return {};
}

// The components of `realPath` below the real root, or nothing when it doesn't lie
// inside the root (the root itself gives an empty list).
std::optional<std::vector<std::string>> componentsBelowRoot (const std::string& realPath, const std::string& realRoot)
{
    if (realPath.empty() || realRoot.empty())
        return std::nullopt;

    if (realPath == realRoot)
        return std::vector<std::string>();

    const bool rootIsSlash = realRoot == "/";
    const auto prefix = rootIsSlash ? realRoot : realRoot + "/";

    if (realPath.size() <= prefix.size() || realPath.compare (0, prefix.size(), prefix) != 0)
        return std::nullopt;

    return splitPath (realPath.substr (prefix.size()));
}

struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;

    bool operator<(const FileIdentity& other) const noexcept
    {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

// One regular file found below the root: where it lies (folder components below the
// root, then its name), what it is and when it was last used.
struct CacheEntry
{
    std::vector<std::string> folder;
    std::string name;
    FileIdentity identity;
    int64_t sizeBytes = 0;
    int64_t lastUsedMs = 0;
};

// Folders deeper than this below the root are not walked (the cache's own layout is
// three deep).
constexpr int maxWalkDepth = 16;

// Every regular file below `folder`, in walk order. Links are neither entered nor
// entries, so nothing outside the root is ever examined or deleted; anything that
// can't be examined is skipped.
void collectEntries (int folder, std::vector<std::string>& path, int depth, std::vector<CacheEntry>& entries)
{
    // The listing gets a descriptor of its own, which closedir closes.
    const int listing = ::dup (folder);

    if (listing < 0)
        return;

    DIR* directory = ::fdopendir (listing);

    if (directory == nullptr)
    {
        ::close (listing);
        return;
    }

    while (const auto* item = ::readdir (directory))
    {
        const char* name = item->d_name;

        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0)
            continue;

        struct stat info
        {};

        if (::fstatat (::dirfd (directory), name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;

        if (S_ISREG (info.st_mode))
        {
            CacheEntry entry;
            entry.folder = path;
            entry.name = name;
            entry.identity = { info.st_dev, info.st_ino };
            entry.sizeBytes = (int64_t) info.st_size;
            entry.lastUsedMs = toMilliseconds (info.st_mtim);
            entries.push_back (std::move (entry));
        }
        else if (S_ISDIR (info.st_mode) && depth < maxWalkDepth)
        {
            const auto child = openSubfolder (::dirfd (directory), name);

            if (! child.isOpen())
                continue;

            path.emplace_back (name);
            collectEntries (child.get(), path, depth + 1, entries);
            path.pop_back();
        }
    }

    ::closedir (directory);
}

// Deletes the entry's file when it is still the regular file the walk found, then the
// folders it leaves empty, up to but never including the root. Every step goes down
// from the root's descriptor without following a link, so a folder swapped for a link
// after the walk can't steer a deletion outside the cache. Returns whether the file
// was deleted.
bool deleteEntry (const CacheEntry& entry, int root)
{
    bool deleted = false;

    if (const auto folder = openBelowRoot (root, entry.folder, entry.folder.size()); folder.isOpen())
    {
        struct stat info
        {};

        if (::fstatat (folder.get(), entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (info.st_mode)
            && info.st_dev == entry.identity.device && info.st_ino == entry.identity.inode)
            deleted = ::unlinkat (folder.get(), entry.name.c_str(), 0) == 0;
    }

    // rmdir fails while anything is left inside, and never removes a link.
    for (size_t depth = entry.folder.size(); depth-- > 0;)
    {
        const auto parent = openBelowRoot (root, entry.folder, depth);

        if (! parent.isOpen() || ::unlinkat (parent.get(), entry.folder[depth].c_str(), AT_REMOVEDIR) != 0)
            break;
    }

    return deleted;
}

// The folder, created with its parents when missing; empty when there is none to
// create (no settings folder) or it isn't a folder afterwards, so nothing is written
// into a folder that isn't there. Jobs on several threads ask for the same folders at
// once: one that another thread has just made is the folder asked for.
juce::File madeFolder (const juce::File& folder)
{
    return folder_creation::ensureFolder (folder) ? folder : juce::File();
}

// Folders deeper than this below the root are not emptied; the clear then fails.
constexpr int maxClearDepth = 64;

// Removes everything inside `folder`: links and files are unlinked as they are, folders
// are entered without following a link, emptied and removed. Returns false when
// anything stayed behind.
bool removeContents (int folder, int depth, int& removed)
{
    const int listing = ::dup (folder);

    if (listing < 0)
        return false;

    DIR* directory = ::fdopendir (listing);

    if (directory == nullptr)
    {
        ::close (listing);
        return false;
    }

    std::vector<std::pair<std::string, bool>> names;

    while (const auto* item = ::readdir (directory))
    {
        const char* name = item->d_name;

        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0)
            continue;

        struct stat info
        {};

        if (::fstatat (::dirfd (directory), name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;

        names.emplace_back (name, S_ISDIR (info.st_mode));
    }

    ::closedir (directory);
    bool complete = true;

    for (const auto& [name, isFolder] : names)
    {
        if (isFolder)
        {
            if (depth >= maxClearDepth)
            {
                complete = false;
                continue;
            }

            {
                const auto child = openSubfolder (folder, name.c_str());

                if (! child.isOpen() || ! removeContents (child.get(), depth + 1, removed))
                {
                    complete = false;
                    continue;
                }
            }

            if (::unlinkat (folder, name.c_str(), AT_REMOVEDIR) == 0)
                ++removed;
            else
                complete = false;
        }
        else if (::unlinkat (folder, name.c_str(), 0) == 0)
        {
            ++removed;
        }
        else if (errno != ENOENT)
        {
            complete = false;
        }
    }

    return complete;
}
} // namespace

juce::File getImportedAudioCacheRootDirectory()
{
    return madeFolder (rootFolderPath());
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

    return madeFolder (root.getChildFile (getFolderNameForSource (source)));
}

juce::File getAdvancedSynthesisDirectoryForSource (const juce::File& source)
{
    const auto sourceFolder = getCacheDirectoryForSource (source);

    if (sourceFolder.getFullPathName().isEmpty())
        return {};

    return madeFolder (sourceFolder.getChildFile ("Advanced Synthesis"));
}

juce::File getEarlierVersionsDirectoryForSource (const juce::File& source)
{
    const auto sourceFolder = getCacheDirectoryForSource (source);

    if (sourceFolder.getFullPathName().isEmpty())
        return {};

    return madeFolder (sourceFolder.getChildFile (earlierVersionsFolderName));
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

    const auto folder = madeFolder (sourceFolder.getChildFile ("Mapped Splits"));

    if (folder.getFullPathName().isEmpty())
        return {};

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

    if (path.isEmpty())
        return;

    const auto root = openRoot();

    if (root.state != RootState::usable)
        return;

    // Inside the cache by identity: the file's real folder (links resolved) lies in
    // the real root, and the file is reached from the root without following a link.
    const auto folder = componentsBelowRoot (realPathOf (file.getParentDirectory()), root.realPath);

    if (! folder.has_value())
        return;

    const auto parent = openBelowRoot (root.folder.get(), *folder, folder->size());

    if (! parent.isOpen())
        return;

    const auto name = file.getFileName().toStdString();
    const Descriptor opened (::openat (parent.get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat info
    {};

    // A regular file with no other name: a hard link would carry the stamp to a file
    // outside the cache.
    if (! opened.isOpen() || ::fstat (opened.get(), &info) != 0 || ! S_ISREG (info.st_mode) || info.st_nlink != 1)
        return;

    struct timespec times[2] {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_NOW;
    ::futimens (opened.get(), times);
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
    const auto root = openRoot();

    if (root.state != RootState::usable)
    {
        report.refusal = refusalFor (root);
        return report;
    }

    std::vector<CacheEntry> entries;
    entries.reserve (256);
    std::vector<std::string> path;
    collectEntries (root.folder.get(), path, 0, entries);

    if (entries.empty())
        return report;

    // Spared by identity, so another spelling of the same file is spared too.
    std::set<FileIdentity> spared;
    for (const auto& file : options.sparedFiles)
    {
        struct stat info
        {};
        if (file.getFullPathName().isNotEmpty() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0)
            spared.insert ({ info.st_dev, info.st_ino });
    }

    const auto isSpared = [&spared] (const CacheEntry& entry)
    { return spared.count (entry.identity) > 0; };
    const int rootFolder = root.folder.get();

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
            if (deleteEntry (entry, rootFolder))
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

        if (deleteEntry (entry, rootFolder))
            ++report.deletedForSize;

        total -= entry.sizeBytes;
    }

    return report;
}

bool isInsideCache (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.exists())
        return false;

    const auto root = openRoot();

    if (root.state != RootState::usable)
        return false;

    return componentsBelowRoot (realPathOf (file.getParentDirectory()), root.realPath).has_value();
}

bool mayWriteCacheFile (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    const auto root = openRoot();

    if (root.state != RootState::usable)
        return false;

    // Replacing a link would write where it points; a second name would be another file.
    struct stat info = {};
    if (::lstat (path.toRawUTF8(), &info) == 0 && (! S_ISREG (info.st_mode) || info.st_nlink != 1))
        return false;

    // Up to the nearest part of the path that exists: a folder (or a link to one, whose
    // real place is what counts). Anything else standing in the way ends the test.
    auto folder = file.getParentDirectory();

    for (;;)
    {
        const auto name = folder.getFileName();

        if (name == "." || name == "..")
            return false;

        if (::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0)
        {
            if (! folder.isDirectory())
                return false;
            break;
        }

        if (errno != ENOENT)
            return false;

        const auto up = folder.getParentDirectory();

        if (up == folder)
            return false;

        folder = up;
    }

    return componentsBelowRoot (realPathOf (folder), root.realPath).has_value();
}

ClearReport clearAll()
{
    ClearReport report;
    const auto path = rootFolderPath();

    if (path.getFullPathName().isEmpty())
    {
        report.error = "Couldn't resolve the imported audio cache folder.";
        return report;
    }

    struct stat info
    {};

    if (::lstat (path.getFullPathName().toRawUTF8(), &info) != 0)
    {
        if (! folder_creation::ensureFolder (path))
            report.error = "Couldn't recreate the imported audio cache folder.";
        else
            report.cleared = true;
        return report;
    }

    const auto root = openRoot();

    switch (root.state)
    {
        case RootState::link:
            report.error = "Couldn't clear the imported audio cache folder, because it is a link: " + path.getFullPathName();
            return report;
        case RootState::foreignOwner:
            report.error = "Couldn't clear the imported audio cache folder, because it belongs to another user: "
                           + path.getFullPathName();
            return report;
        case RootState::missing:
            // Something that is not a folder stands in the root's place.
            report.error = "Couldn't clear the imported audio cache folder.";
            return report;
        case RootState::usable:
            break;
    }

    if (! removeContents (root.folder.get(), 0, report.removedEntries))
    {
        report.error = "Couldn't clear the imported audio cache folder.";
        return report;
    }

    report.cleared = true;
    return report;
}
} // namespace corvane::imported_audio_cache

namespace corvane::cache_folders
{
using imported_audio_cache::openRootAt;
using imported_audio_cache::RootState;

juce::StringArray listChildFolders (const juce::File& root)
{
    juce::StringArray names;
    const auto opened = openRootAt (root);
    if (opened.state != RootState::usable)
        return names;

    const int listing = ::dup (opened.folder.get());
    if (listing < 0)
        return names;
    DIR* directory = ::fdopendir (listing);
    if (directory == nullptr)
    {
        ::close (listing);
        return names;
    }
    while (const auto* item = ::readdir (directory))
    {
        const char* name = item->d_name;
        struct stat info
        {};
        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0
            || ::fstatat (::dirfd (directory), name, &info, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISDIR (info.st_mode))
            continue;
        names.add (juce::String::fromUTF8 (name));
    }
    ::closedir (directory);
    names.sort (false);
    return names;
}

bool removeChildFolder (const juce::File& root, const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.containsChar ('/'))
        return false;
    const auto opened = openRootAt (root);
    if (opened.state != RootState::usable)
        return false;

    const auto child = imported_audio_cache::openSubfolder (opened.folder.get(), name.toRawUTF8());
    if (! child.isOpen())
        return false;
    int removed = 0;
    if (! imported_audio_cache::removeContents (child.get(), 0, removed))
        return false;
    return ::unlinkat (opened.folder.get(), name.toRawUTF8(), AT_REMOVEDIR) == 0;
}
} // namespace corvane::cache_folders
