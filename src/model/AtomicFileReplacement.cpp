#include "model/AtomicFileReplacement.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <functional>
#include <map>
#include <set>
#include <mutex>
#include <stdlib.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
std::atomic<int> commitFailuresForTesting { 0 };
std::atomic<int> syncCount { 0 };
std::atomic<juce::uint64> temporaryCounter { 0 };
std::atomic<int> folderListingCount { 0 };

// The folders a FolderSweep holds, by path text, with how many hold each.
struct SweptFolders
{
    std::mutex lock;
    std::map<juce::String, int> holders;
};

SweptFolders& sweptFolders()
{
    static SweptFolders folders;
    return folders;
}

// The temporary files this process is writing, for the termination handler: fixed
// slots of plain bytes, so that the handler reads them without allocating or locking.
// A slot's sequence is odd while its path is being written; the handler copies a path
// only between two equal even readings.
struct InFlightSlot
{
    std::atomic<bool> claimed { false };
    std::atomic<bool> active { false };
    std::atomic<unsigned> sequence { 0 };
    char path[PATH_MAX] {};
};

constexpr int inFlightSlotCount = 128;
InFlightSlot inFlightSlots[inFlightSlotCount];
std::atomic<bool> terminationCleanupInstalled { false };

// A slot holding the path, or -1 when none is free or the path is too long (that
// file is then left to the next start's sweep).
int registerInFlight (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const auto* bytes = path.toRawUTF8();
    const auto length = std::strlen (bytes);

    if (length + 1 > (size_t) PATH_MAX)
        return -1;

    for (int i = 0; i < inFlightSlotCount; ++i)
    {
        auto& slot = inFlightSlots[i];
        bool expected = false;

        if (! slot.claimed.compare_exchange_strong (expected, true))
            continue;

        slot.sequence.fetch_add (1);
        std::memcpy (slot.path, bytes, length + 1);
        slot.sequence.fetch_add (1);
        slot.active.store (true);
        return i;
    }

    return -1;
}

void releaseInFlight (int& index)
{
    if (index < 0)
        return;

    auto& slot = inFlightSlots[index];
    slot.active.store (false);
    slot.sequence.fetch_add (2);
    slot.claimed.store (false);
    index = -1;
}

// Async-signal-safe: atomics, a copy and unlink.
void removeInFlightFiles()
{
    char path[PATH_MAX];

    for (auto& slot : inFlightSlots)
    {
        const auto before = slot.sequence.load();

        if ((before & 1u) != 0 || ! slot.active.load())
            continue;

        std::memcpy (path, slot.path, sizeof (path));
        path[sizeof (path) - 1] = 0;

        if (slot.sequence.load() == before && slot.active.load())
            ::unlink (path);
    }
}

void terminationHandler (int signalNumber)
{
    const auto savedErrno = errno;
    removeInFlightFiles();
    errno = savedErrno;

    // End as the signal would have: it is blocked while this handler runs and is
    // delivered with its default action once the handler returns.
    ::signal (signalNumber, SIG_DFL);
    ::raise (signalNumber);
}

bool isHeldBySweep (const juce::File& folder)
{
    auto& swept = sweptFolders();
    const std::lock_guard<std::mutex> guard (swept.lock);
    return swept.holders.count (folder.getFullPathName()) != 0;
}

constexpr std::string_view temporaryMarker = ".tmp-";

// A name unique within this process (the counter) and between processes (the id).
juce::File makeTemporarySibling (const juce::File& target)
{
    const auto folder = target.getParentDirectory();

    for (;;)
    {
        const auto candidate = folder.getChildFile ("." + target.getFileName() + juce::String (temporaryMarker.data())
                                                    + juce::String ((int) ::getpid()) + "-"
                                                    + juce::String (++temporaryCounter));

        if (! candidate.exists())
            return candidate;
    }
}

bool isDecimal (std::string_view text)
{
    if (text.empty())
        return false;

    for (const char c : text)
        if (c < '0' || c > '9')
            return false;

    return true;
}

// The writer's process id when `name` is a temporary file name of ours (of
// `targetName`, or of any target when that is empty), else 0.
int writerOfTemporaryName (std::string_view name, std::string_view targetName)
{
    if (name.size() < 2 || name.front() != '.')
        return 0;

    const auto marker = name.rfind (temporaryMarker);
    if (marker == std::string_view::npos || marker < 2)
        return 0;

    const auto nameOfTarget = name.substr (1, marker - 1);
    if (! targetName.empty() && nameOfTarget != targetName)
        return 0;

    const auto numbers = name.substr (marker + temporaryMarker.size());
    const auto dash = numbers.find ('-');
    if (dash == std::string_view::npos)
        return 0;

    const auto pidText = numbers.substr (0, dash);
    if (! isDecimal (pidText) || ! isDecimal (numbers.substr (dash + 1)) || pidText.size() > 9 || pidText.front() == '0')
        return 0;

    int pid = 0;
    for (const char c : pidText)
        pid = pid * 10 + (c - '0');

    return pid;
}
// How many links resolveLinks follows before it takes the chain as a loop (the
// kernel's own limit).
constexpr int maxLinkSteps = 40;

bool readLinkText (const std::string& path, std::string& text)
{
    std::vector<char> buffer (PATH_MAX + 1);

    for (;;)
    {
        const auto length = ::readlink (path.c_str(), buffer.data(), buffer.size());

        if (length < 0)
            return false;

        if ((size_t) length < buffer.size())
        {
            text.assign (buffer.data(), (size_t) length);
            return ! text.empty();
        }

        buffer.resize (buffer.size() * 2);
    }
}

std::string folderOf (const std::string& path)
{
    const auto slash = path.rfind ('/');

    if (slash == std::string::npos)
        return ".";

    return slash == 0 ? std::string ("/") : path.substr (0, slash);
}

bool isInGroup (gid_t group)
{
    if (group == ::getegid())
        return true;

    const int count = ::getgroups (0, nullptr);

    if (count <= 0)
        return false;

    std::vector<gid_t> groups ((size_t) count);
    const int filled = ::getgroups (count, groups.data());
    return filled > 0 && std::find (groups.begin(), groups.begin() + filled, group) != groups.begin() + filled;
}
} // namespace

//==============================================================================
// The temporary file's descriptor and the stream's buffer. The stream and the
// replacement share it, so that finishing writes out what a live stream still holds
// and a stream that outlives its replacement writes nothing.
class AtomicFileReplacement::Sink
{
public:
    Sink (int descriptor, size_t bufferSize) : fd (descriptor), buffer (bufferSize) {}
    ~Sink() { closeFile(); }

    Sink (const Sink&) = delete;
    Sink& operator= (const Sink&) = delete;

    bool write (const void* data, size_t size)
    {
        if (stopped || failed)
            return false;

        if (size == 0)
            return true;

        if (used + size > buffer.size())
        {
            if (! flushBuffer())
                return false;

            if (size >= buffer.size())
            {
                const bool ok = writeAt (static_cast<const char*> (data), size, position);
                position += (juce::int64) size;
                furthest = std::max (furthest, position);
                return ok;
            }
        }

        std::memcpy (buffer.data() + used, data, size);
        used += size;
        position += (juce::int64) size;
        furthest = std::max (furthest, position);
        return true;
    }

    bool setPosition (juce::int64 newPosition)
    {
        if (stopped || failed || ! flushBuffer())
            return false;

        if (newPosition < 0)
        {
            failed = true;
            return false;
        }

        position = newPosition;
        return true;
    }

    juce::int64 getPosition() const noexcept { return position; }

    // Writes out the buffer (no sync).
    bool flushBuffer()
    {
        if (used == 0)
            return ! failed;

        const bool ok = ! stopped && writeAt (buffer.data(), used, position - (juce::int64) used);
        used = 0;
        return ok;
    }

    bool hasFailed() const noexcept { return failed; }
    juce::int64 getFurthestByte() const noexcept { return furthest; }
    int getDescriptor() const noexcept { return fd; }

    // Nothing is written after this.
    void stop() noexcept { stopped = true; }

    // False when closing reports a failure (a network file system reports late
    // write errors here).
    bool closeFile()
    {
        stopped = true;

        if (fd < 0)
            return true;

        const bool ok = ::close (fd) == 0;
        fd = -1;
        return ok;
    }

private:
    // Every byte, or a recorded failure: a short write goes on from where it stopped,
    // and a write that makes no progress (a full disk) fails.
    bool writeAt (const char* data, size_t size, juce::int64 offset)
    {
        while (size > 0 && ! failed)
        {
            const auto written = ::pwrite (fd, data, size, (off_t) offset);

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
            {
                failed = true;
                break;
            }

            data += written;
            size -= (size_t) written;
            offset += written;
        }

        return ! failed;
    }

    int fd = -1;
    std::vector<char> buffer;
    size_t used = 0;
    juce::int64 position = 0;
    juce::int64 furthest = 0;
    bool failed = false;
    bool stopped = false;
};

namespace
{
class ReplacementStream final : public juce::OutputStream
{
public:
    explicit ReplacementStream (std::shared_ptr<AtomicFileReplacement::Sink> sinkToUse) : sink (std::move (sinkToUse)) {}
    ~ReplacementStream() override { sink->flushBuffer(); }

    void flush() override { sink->flushBuffer(); }
    bool setPosition (juce::int64 newPosition) override { return sink->setPosition (newPosition); }
    juce::int64 getPosition() override { return sink->getPosition(); }
    bool write (const void* data, size_t size) override { return sink->write (data, size); }

private:
    std::shared_ptr<AtomicFileReplacement::Sink> sink;
};

// Whether the name itself (not following a link) holds anything but a regular file.
bool holdsSomethingButAFile (const juce::File& file)
{
    struct stat info
    {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode);
}

// Gives the temporary file the permission bits, owner and group of `source` when that
// is an existing regular file; true when there is none. The owner and group are kept
// where the system lets us (a user can't give a file away); when the group can't be
// kept, the group's bits are dropped, so that no one reads the new file who could not
// read the old one.
bool copyPermissions (int fd, const struct stat& temporaryInfo, const juce::File& source)
{
    struct stat info
    {};

    if (::stat (source.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR;

    if (! S_ISREG (info.st_mode))
        return true;

    gid_t group = temporaryInfo.st_gid;

    if (info.st_uid != temporaryInfo.st_uid || info.st_gid != temporaryInfo.st_gid)
    {
        if (::fchown (fd, info.st_uid, info.st_gid) == 0 || ::fchown (fd, (uid_t) -1, info.st_gid) == 0)
            group = info.st_gid;
    }

    auto mode = info.st_mode & 07777;

    if (group != info.st_gid)
        mode &= ~(mode_t) 070;

    return ::fchmod (fd, mode) == 0;
}
} // namespace

//==============================================================================
bool AtomicFileReplacement::isProcessRunning (int processId)
{
    if (processId <= 0)
        return false;

    if (processId == (int) ::getpid())
        return true;

    // Signal 0 only asks whether the process exists; EPERM means it does, owned by
    // someone else.
    return ::kill ((pid_t) processId, 0) == 0 || errno == EPERM;
}

namespace
{
// Removes, from the open folder, the regular files named as temporary files whose
// writer is gone and whose target `wanted` accepts; with `subfolders`, also collects
// the names of the folders in it (not links). Takes the handle over and closes it.
int removeStaleIn (int folderHandle, const std::function<bool (std::string_view target)>& wanted,
                   std::vector<std::string>* subfolders)
{
    DIR* listing = ::fdopendir (folderHandle);
    if (listing == nullptr)
    {
        ::close (folderHandle);
        return 0;
    }

    ++folderListingCount;
    std::vector<std::string> stale;

    while (const auto* entry = ::readdir (listing))
    {
        const std::string_view name (entry->d_name);

        // A folder, or an entry whose type the file system doesn't say; links are kept
        // out when it is opened (O_NOFOLLOW).
        if (subfolders != nullptr && (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) && name != "." && name != "..")
            subfolders->emplace_back (name);

        const int writer = writerOfTemporaryName (name, {});
        if (writer == 0 || AtomicFileReplacement::isProcessRunning (writer))
            continue;

        const auto marker = name.rfind (temporaryMarker);
        if (wanted (name.substr (1, marker - 1)))
            stale.emplace_back (name);
    }

    int removed = 0;
    for (const auto& name : stale)
    {
        struct stat info
        {};
        if (::fstatat (folderHandle, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (info.st_mode)
            && ::unlinkat (folderHandle, name.c_str(), 0) == 0)
            ++removed;
    }

    ::closedir (listing); // closes folderHandle too
    return removed;
}

int openFolder (const juce::File& folder)
{
    return ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

constexpr int maximumSweepDepth = 16;

int removeStaleBelow (int folderHandle, int depth)
{
    std::vector<std::string> subfolders;
    // The listing closes its handle; the subfolders are opened from a copy.
    const int walkHandle = ::dup (folderHandle);
    int removed = removeStaleIn (
        folderHandle, [] (std::string_view)
        { return true; },
        depth < maximumSweepDepth ? &subfolders : nullptr);

    if (walkHandle < 0)
        return removed;

    for (const auto& name : subfolders)
    {
        const int child = ::openat (walkHandle, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0)
            removed += removeStaleBelow (child, depth + 1);
    }

    ::close (walkHandle);
    return removed;
}
} // namespace

int AtomicFileReplacement::removeStaleTemporaryFiles (const juce::File& folder, const juce::String& targetName)
{
    // Read the folder directly: a save into a folder of thousands of samples lists it
    // each time, and only the names are needed until one matches.
    const int folderHandle = openFolder (folder);
    if (folderHandle < 0)
        return 0;

    const std::string target (targetName.toRawUTF8());
    return removeStaleIn (
        folderHandle, [&target] (std::string_view name)
        { return target.empty() || name == target; },
        nullptr);
}

int AtomicFileReplacement::removeStaleTemporaryFiles (const juce::File& folder, const juce::StringArray& targetNames)
{
    if (targetNames.isEmpty())
        return 0;

    const int folderHandle = openFolder (folder);
    if (folderHandle < 0)
        return 0;

    std::set<std::string, std::less<>> targets;
    for (const auto& name : targetNames)
        targets.emplace (name.toRawUTF8());

    return removeStaleIn (
        folderHandle, [&targets] (std::string_view name)
        { return targets.count (name) != 0; },
        nullptr);
}

int AtomicFileReplacement::removeStaleTemporaryFilesBelow (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty())
        return 0;

    const int folderHandle = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return folderHandle < 0 ? 0 : removeStaleBelow (folderHandle, 0);
}

void AtomicFileReplacement::installTerminationCleanup()
{
    if (terminationCleanupInstalled.exchange (true))
        return;

    struct sigaction action
    {};
    action.sa_handler = terminationHandler;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (const int signalNumber : { SIGTERM, SIGHUP })
        ::sigaction (signalNumber, &action, nullptr);
}

AtomicFileReplacement::FolderSweep::FolderSweep (const juce::File& folder) : FolderSweep (folder, juce::StringArray(), true)
{
}

AtomicFileReplacement::FolderSweep::FolderSweep (const juce::File& folder, const juce::StringArray& targetNames)
    : FolderSweep (folder, targetNames, false)
{
}

AtomicFileReplacement::FolderSweep::FolderSweep (const juce::File& folder, const juce::StringArray& targetNames, bool everyTarget)
    : path (folder.getFullPathName())
{
    auto& swept = sweptFolders();
    std::unique_lock<std::mutex> guard (swept.lock);

    if (swept.holders[path]++ > 0)
        return; // swept already by the job that holds it

    // Listed outside the lock, so that writers into other folders need not wait for
    // it; a writer into this folder that starts meanwhile is covered by this sweep.
    guard.unlock();

    if (everyTarget)
        removeStaleTemporaryFiles (folder);
    else
        removeStaleTemporaryFiles (folder, targetNames);
}

AtomicFileReplacement::FolderSweep::~FolderSweep()
{
    auto& swept = sweptFolders();
    const std::lock_guard<std::mutex> guard (swept.lock);
    const auto found = swept.holders.find (path);

    if (found != swept.holders.end() && --found->second == 0)
        swept.holders.erase (found);
}

int AtomicFileReplacement::getFolderListingCountForTesting() noexcept
{
    return folderListingCount.load();
}

AtomicFileReplacement::ScopedCommitFailureForTesting::ScopedCommitFailureForTesting()
{
    ++commitFailuresForTesting;
}

AtomicFileReplacement::ScopedCommitFailureForTesting::~ScopedCommitFailureForTesting()
{
    --commitFailuresForTesting;
}

int AtomicFileReplacement::getSyncCountForTesting() noexcept
{
    return syncCount.load();
}

//==============================================================================
juce::File AtomicFileReplacement::resolveLinks (const juce::File& file)
{
    std::string path (file.getFullPathName().toRawUTF8());

    if (path.empty())
        return file;

    bool followed = false;

    for (int step = 0;; ++step)
    {
        struct stat info
        {};

        if (::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            break;

        std::string text;

        if (step == maxLinkSteps || ! readLinkText (path, text))
            return {};

        path = text.front() == '/' ? text : folderOf (path) + "/" + text;
        followed = true;
    }

    if (! followed)
        return file;

    // The link's text may step through "..", which only the real folder resolves.
    const auto folder = folderOf (path);
    const auto name = path.substr (path.rfind ('/') + 1);

    if (char* real = ::realpath (folder.c_str(), nullptr))
    {
        const std::string realFolder (real);
        ::free (real);
        path = (realFolder == "/" ? realFolder : realFolder + "/") + name;
    }

    return juce::File (juce::String::fromUTF8 (path.c_str()));
}

bool AtomicFileReplacement::isReadOnlyFor (unsigned int mode, unsigned int owner, unsigned int user, bool userInGroup) noexcept
{
    if (user == 0)
        return (mode & 0222) == 0;

    if (user == owner)
        return (mode & 0200) == 0;

    if (userInGroup)
        return (mode & 0020) == 0;

    return (mode & 0002) == 0;
}

bool AtomicFileReplacement::isReadOnly (const juce::File& file)
{
    struct stat info
    {};

    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || S_ISDIR (info.st_mode))
        return false;

    return isReadOnlyFor (info.st_mode, info.st_uid, ::geteuid(), isInGroup (info.st_gid));
}

//==============================================================================
AtomicFileReplacement::AtomicFileReplacement (const juce::File& requestedTarget)
    : AtomicFileReplacement (requestedTarget, Options {})
{
}

AtomicFileReplacement::AtomicFileReplacement (const juce::File& requestedTarget, Options optionsToUse)
    : options (std::move (optionsToUse))
{
    // A cache file's name is ours: a link found there is replaced itself, so that the
    // cache never writes into a file outside it. An own file's name is ours too, and
    // anything but a regular file there is refused.
    const bool userFile = options.kind == Kind::userFile;
    target = userFile ? resolveLinks (requestedTarget) : requestedTarget;

    if (target == juce::File() && requestedTarget != juce::File())
    {
        targetUsable = false; // the links loop
        target = requestedTarget;
    }

    if (options.kind == Kind::ownFile && holdsSomethingButAFile (target))
    {
        targetUsable = false;
        refusedAsNotAFile = true;
    }

    refusedAsReadOnly = options.kind != Kind::cacheFile && targetUsable && ! options.replaceReadOnly && isReadOnly (target);

    if (const auto folder = target.getParentDirectory(); ! isHeldBySweep (folder))
        removeStaleTemporaryFiles (folder, target.getFileName());

    temporary = makeTemporarySibling (target);
}

AtomicFileReplacement::~AtomicFileReplacement()
{
    if (state == State::committed || state == State::failed)
        return;

    if (sink != nullptr)
    {
        sink->closeFile();
        temporary.deleteFile();
    }

    releaseInFlight (inFlightSlot);
}

bool AtomicFileReplacement::createTemporary()
{
    if (sink != nullptr)
        return true;

    if (! targetUsable || refusedAsReadOnly)
        return false;

    // A user's file whose permissions will be copied is private until then.
    const auto& permissionSource = options.permissionsFrom != juce::File() ? options.permissionsFrom : target;
    const bool startsPrivate = options.kind != Kind::cacheFile && permissionSource.exists();

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const int fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                               startsPrivate ? 0600 : 0666);

        if (fd >= 0)
        {
            sink = std::make_shared<Sink> (fd, pendingBufferSize);
            inFlightSlot = registerInFlight (temporary);
            return true;
        }

        if (errno != EEXIST)
            return false;

        temporary = makeTemporarySibling (target);
    }

    return false;
}

void AtomicFileReplacement::fail()
{
    if (sink != nullptr)
    {
        sink->closeFile();
        temporary.deleteFile();
    }

    releaseInFlight (inFlightSlot);
    state = State::failed;
}

std::unique_ptr<juce::OutputStream> AtomicFileReplacement::createOutputStream (size_t bufferSize)
{
    if (streamMade || state != State::writing)
        return nullptr;

    pendingBufferSize = bufferSize;

    if (! createTemporary())
        return nullptr;

    streamMade = true;
    return std::make_unique<ReplacementStream> (sink);
}

bool AtomicFileReplacement::finishWriting()
{
    if (state == State::finished || state == State::committed)
        return true;

    if (state == State::failed)
        return false;

    if (! createTemporary())
    {
        fail();
        return false;
    }

    bool ok = sink->flushBuffer() && ! sink->hasFailed();
    sink->stop();
    const int fd = sink->getDescriptor();

    if (ok && options.kind != Kind::cacheFile)
    {
        ++syncCount;
        int result = 0;

        do
            result = ::fsync (fd);
        while (result != 0 && errno == EINTR);

        ok = result == 0;
    }

    // Every byte written is on the disk: a write the system cut short, or space it
    // could not find when the data was synced, shows here.
    struct stat info
    {};
    ok = ok && ::fstat (fd, &info) == 0 && (juce::int64) info.st_size == sink->getFurthestByte();

    if (ok && options.kind != Kind::cacheFile)
        ok = copyPermissions (fd, info, options.permissionsFrom != juce::File() ? resolveLinks (options.permissionsFrom) : target);

    ok = sink->closeFile() && ok;

    if (! ok)
    {
        fail();
        return false;
    }

    state = State::finished;
    return true;
}

bool AtomicFileReplacement::commit()
{
    if (state == State::committed)
        return true;

    if (! finishWriting())
        return false;

    // Something put at an own file's name while it was written is not replaced either.
    const bool renamed = commitFailuresForTesting.load() == 0
                         && ! (options.kind == Kind::ownFile && holdsSomethingButAFile (target))
                         && std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;

    if (! renamed)
    {
        temporary.deleteFile();
        releaseInFlight (inFlightSlot);
        state = State::failed;
        return false;
    }

    releaseInFlight (inFlightSlot);
    state = State::committed;
    return true;
}

bool AtomicFileReplacement::writeWhole (const juce::File& target, const void* data, size_t size)
{
    return writeWhole (target, data, size, Options {});
}

bool AtomicFileReplacement::writeWhole (const juce::File& target, const void* data, size_t size, Options options)
{
    AtomicFileReplacement replacement (target, std::move (options));
    auto stream = replacement.createOutputStream (0);

    if (stream == nullptr)
        return false;

    const bool written = size == 0 || stream->write (data, size);
    stream.reset();

    return written && replacement.commit();
}
