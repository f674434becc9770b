#include "model/AtomicFileReplacement.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
std::atomic<int> commitFailuresForTesting { 0 };
std::atomic<juce::uint64> temporaryCounter { 0 };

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
} // namespace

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

int AtomicFileReplacement::removeStaleTemporaryFiles (const juce::File& folder, const juce::String& targetName)
{
    // Read the folder directly: a save into a folder of thousands of samples lists it
    // each time, and only the names are needed until one matches.
    const int folderHandle = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderHandle < 0)
        return 0;

    DIR* listing = ::fdopendir (folderHandle);
    if (listing == nullptr)
    {
        ::close (folderHandle);
        return 0;
    }

    const std::string target (targetName.toRawUTF8());
    std::vector<std::string> stale;

    while (const auto* entry = ::readdir (listing))
    {
        const int writer = writerOfTemporaryName (entry->d_name, target);
        if (writer != 0 && ! isProcessRunning (writer))
            stale.emplace_back (entry->d_name);
    }

    int removed = 0;
    for (const auto& name : stale)
    {
        struct stat info {};
        if (::fstatat (folderHandle, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (info.st_mode)
            && ::unlinkat (folderHandle, name.c_str(), 0) == 0)
            ++removed;
    }

    ::closedir (listing); // closes folderHandle too
    return removed;
}

AtomicFileReplacement::ScopedCommitFailureForTesting::ScopedCommitFailureForTesting()
{
    ++commitFailuresForTesting;
}

AtomicFileReplacement::ScopedCommitFailureForTesting::~ScopedCommitFailureForTesting()
{
    --commitFailuresForTesting;
}

AtomicFileReplacement::AtomicFileReplacement (const juce::File& targetFile)
    : target (targetFile)
{
    removeStaleTemporaryFiles (target.getParentDirectory(), target.getFileName());
    temporary = makeTemporarySibling (target);
}

AtomicFileReplacement::~AtomicFileReplacement()
{
    if (! committed)
        temporary.deleteFile();
}

std::unique_ptr<juce::FileOutputStream> AtomicFileReplacement::createOutputStream (size_t bufferSize)
{
    auto stream = std::make_unique<juce::FileOutputStream> (temporary, bufferSize);

    if (stream->failedToOpen())
        return nullptr;

    // The name was free when chosen; start from an empty file whatever happened since.
    if (! stream->setPosition (0) || stream->truncate().failed())
        return nullptr;

    return stream;
}

bool AtomicFileReplacement::writeWhole (const juce::File& target, const void* data, size_t size)
{
    AtomicFileReplacement replacement (target);
    auto stream = replacement.createOutputStream();

    if (stream == nullptr)
        return false;

    const bool written = size == 0 || stream->write (data, size);
    stream->flush();
    const bool ok = written && stream->getStatus().wasOk();
    stream.reset();

    return ok && replacement.commit();
}

bool AtomicFileReplacement::commit()
{
    if (committed)
        return true;

    const bool renamed = commitFailuresForTesting.load() == 0
                         && std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;

    if (! renamed)
    {
        temporary.deleteFile();
        return false;
    }

    committed = true;
    return true;
}
