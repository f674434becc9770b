#include "app/CorvaneAppSettingsStore.h"

#include "app/CorvaneSettingsPaths.h"
#include "app/SettingsFileRecovery.h"
#include "model/XmlDepthLimit.h"
#include "model/files/OwnFiles.h"
#include "model/files/RegularFile.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::app_settings_store
{
namespace
{
std::mutex& saveLock()
{
    static std::mutex m;
    return m;
}

struct SectionCache;
SectionCache& sectionCache();

// The job of runFirst: while it runs, the store's other callers wait for it.
struct FirstJob
{
    std::mutex lock;
    std::condition_variable finished;
    bool running = false;
    std::thread::id runner;
    std::thread thread;

    // A job still running at exit is waited for: it may be writing the file.
    ~FirstJob()
    {
        if (thread.joinable())
            thread.join();
    }
};

FirstJob& firstJob()
{
    // What a job uses is made first, so that it goes after the job at exit.
    saveLock();
    sectionCache();
    static FirstJob job;
    return job;
}

void waitForFirstJob()
{
    auto& job = firstJob();
    std::unique_lock<std::mutex> guard (job.lock);
    if (job.runner == std::this_thread::get_id())
        return;
    job.finished.wait (guard, [&job]
                       { return ! job.running; });
}

std::unique_ptr<juce::XmlElement> createEmptyRoot()
{
    auto root = std::make_unique<juce::XmlElement> (getRootTag());
    root->setAttribute ("version", "1");
    return root;
}

struct LoadedRoot
{
    std::unique_ptr<juce::XmlElement> root;
    // The file exists and holds something, but not settings: saving over it would
    // lose whatever it held.
    bool unreadable = false;
};

LoadedRoot loadRoot (const juce::File& file)
{
    // Something that is not a regular file (a FIFO would block the read) holds no
    // settings to keep; the next save renames a new file over it.
    if (file.getFullPathName().isEmpty() || ! corvane::isRegularFile (file))
        return { createEmptyRoot(), false };

    // Too deep, too large or malformed: unreadable, like any damaged file.
    auto parsed = xml_depth_limit::parseFile (file);
    if (parsed != nullptr && parsed->getTagName().equalsIgnoreCase (getRootTag()))
        return { std::move (parsed), false };

    return { createEmptyRoot(), file.getSize() > 0 };
}

bool writeWhole (const juce::XmlElement& root, const juce::File& file)
{
    // Only ever a regular file of our own: anything else at the name is moved aside
    // first and said once.
    juce::String notice;
    const bool written = own_files::write (
        file, [&] (juce::OutputStream& stream)
        {
            // The framework's default text format: UTF-8 declaration, lines wrapped at
            // 60, CR LF line ends.
            root.writeTo (stream, {});
            return true; },
        notice);
    if (notice.isNotEmpty())
        settings_paths::reportMigrationProblem (notice);
    return written;
}

juce::XmlElement* findSection (juce::XmlElement& root, const juce::String& tag)
{
    for (auto* child : root.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

//==============================================================================
// The settings file's other sections as last parsed, without the known-plug-in list.
const char* const knownPluginsTag = "KNOWNPLUGINS";

// For a load of any other section: a file large enough to hold a known list of an
// earlier version (until the list has moved to a file of its own) has its other
// sections read, the list's text only walked past, so that a small section costs a
// pass over the text instead of a parse of thousands of entries. What does not read
// cleanly that way is read whole, as loadRoot reads it.
LoadedRoot loadRootWithoutKnownList (const juce::File& file)
{
    constexpr juce::int64 smallFileBytes = 256 * 1024;
    constexpr juce::int64 maxBytes = 64 * 1024 * 1024;
    const auto status = corvane::statusOf (file);
    if (! status.isRegular || status.size <= smallFileBytes)
        return loadRoot (file);

    juce::MemoryBlock bytes;
    if (corvane::readRegularFile (file, maxBytes, bytes) != corvane::BoundedReadOutcome::ok)
        return loadRoot (file);

    auto sections = settings_file_recovery::recoverSections (xml_depth_limit::textFromBytes (bytes.getData(), bytes.getSize()),
                                                             knownPluginsTag);
    if (! sections.foundRoot || sections.cutShort || ! sections.lost.isEmpty())
        return loadRoot (file);
    return { std::move (sections.root), false };
}

// What tells one version of the settings file from another: a save renames a new file
// over it (a new inode), and any other writer changes its time or size.
struct FileStamp
{
    juce::String path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    time_t seconds = 0;
    long nanoseconds = 0;

    bool operator== (const FileStamp&) const = default;
};

std::optional<FileStamp> stampOf (const juce::File& file)
{
    struct stat info
    {};
    const auto path = file.getFullPathName();
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return std::nullopt;
    return FileStamp { path, info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec };
}

struct SectionCache
{
    std::mutex lock;
    std::optional<FileStamp> stamp;
    std::unique_ptr<juce::XmlElement> sections;
};

SectionCache& sectionCache()
{
    static SectionCache cache;
    return cache;
}

// Keeps the root's sections but the known list, for the file version `stamp`.
void rememberSections (const juce::XmlElement& root, const FileStamp& stamp)
{
    auto sections = std::make_unique<juce::XmlElement> (getRootTag());
    juce::Array<juce::XmlElement*> kept;
    for (auto* child : root.getChildIterator())
        if (! child->getTagName().equalsIgnoreCase (knownPluginsTag))
            kept.add (new juce::XmlElement (*child));
    for (int i = kept.size(); --i >= 0;)
        sections->prependChildElement (kept.getUnchecked (i));

    auto& cache = sectionCache();
    const std::lock_guard<std::mutex> guard (cache.lock);
    cache.stamp = stamp;
    cache.sections = std::move (sections);
}

void forgetSections()
{
    auto& cache = sectionCache();
    const std::lock_guard<std::mutex> guard (cache.lock);
    cache.stamp.reset();
    cache.sections.reset();
}

// The name itself or, when anything stands there (a dangling link too), the first of
// its numbered forms ("name(2).xml") where nothing does.
juce::File unusedSiblingName (const juce::File& file)
{
    if (own_files::entryAt (file) == own_files::Entry::missing)
        return file;

    const auto stem = file.getFileNameWithoutExtension();
    for (int number = 2;; ++number)
    {
        const auto candidate = file.getSiblingFile (stem + "(" + juce::String (number) + ")" + file.getFileExtension());
        if (own_files::entryAt (candidate) == own_files::Entry::missing)
            return candidate;
    }
}

// The unreadable file stays under a name of its own: a second name for the same file
// (nothing is copied, so nothing can arrive cut short), or where the file system has
// no such names, a copy written whole or not at all.
// Returns the copy, or a nonexistent file when none could be kept.
juce::File keepBackupOf (const juce::File& file)
{
    const auto backup = unusedSiblingName (file.getSiblingFile (getUnreadableCopyName()));

    // A second name only for a file of our own: a link's target is the user's, and is
    // copied.
    if (own_files::entryAt (file) == own_files::Entry::file
        && ::linkat (AT_FDCWD, file.getFullPathName().toRawUTF8(), AT_FDCWD, backup.getFullPathName().toRawUTF8(), 0) == 0)
        return backup;

    constexpr int64_t maxBackupBytes = 64 * 1024 * 1024;
    juce::MemoryBlock bytes;

    juce::String notice;
    if (corvane::readRegularFile (file, maxBackupBytes, bytes) == corvane::BoundedReadOutcome::ok
        && own_files::writeWhole (backup, bytes.getData(), bytes.getSize(), notice))
        return backup;
    return {};
}

// Under the save lock. A damaged file (one that exists and holds something, but not
// settings that read whole) is kept under a name of its own and replaced by a new file
// holding the sections that read whole on their own; the user is told once what was
// kept, what was lost and where the copy is. When the copy or the new file cannot be
// written (a full disk), nothing is left behind, the damaged file stays, and what could
// be read of it is given back as unreadable: loads use it, saves refuse.
LoadedRoot loadRepairing (const juce::File& file)
{
    auto loaded = loadRoot (file);
    if (! loaded.unreadable)
        return loaded;

    juce::MemoryBlock bytes;
    constexpr int64_t maxRecoveredBytes = 64 * 1024 * 1024;
    const auto text = corvane::readRegularFile (file, maxRecoveredBytes, bytes) == corvane::BoundedReadOutcome::ok
                          ? xml_depth_limit::textFromBytes (bytes.getData(), bytes.getSize())
                          : juce::String();
    auto recovery = settings_file_recovery::recoverSections (text);
    LoadedRoot repaired { std::move (recovery.root), true };
    const auto notWritten = "The settings file \"" + file.getFullPathName()
                            + "\" is damaged, and Corvane could not keep a copy of it and write a new one, so it leaves "
                              "the file as it is, uses what it could read of it and saves no settings until it can.";

    const auto backup = keepBackupOf (file);
    if (backup == juce::File())
    {
        settings_paths::reportMigrationProblem (notWritten);
        return repaired;
    }

    forgetSections();
    if (! writeWhole (*repaired.root, file))
    {
        // The next start tries again; it must not find a copy of each try.
        backup.deleteFile();
        settings_paths::reportMigrationProblem (notWritten);
        return repaired;
    }

    const auto notice = settings_file_recovery::describe (recovery, backup);
    settings_paths::reportMigrationProblem (notice);
    repaired.unreadable = false;
    return repaired;
}
} // namespace

const juce::String& getSettingsFileName()
{
    static const juce::String name ("app-settings.xml");
    return name;
}

const juce::String& getRootTag()
{
    static const juce::String tag ("CorvaneSettings");
    return tag;
}

const juce::String& getUnreadableCopyName()
{
    static const juce::String name ("app-settings.unreadable.xml");
    return name;
}

juce::File getSettingsFile()
{
    return settings_paths::getSettingsFile (getSettingsFileName());
}

void runFirst (std::function<void()> work)
{
    auto& job = firstJob();
    std::unique_lock<std::mutex> guard (job.lock);
    job.finished.wait (guard, [&job]
                       { return ! job.running; });
    if (job.thread.joinable())
        job.thread.join(); // it has returned: only its last steps may remain
    job.running = true;
    job.thread = std::thread ([&job, work = std::move (work)]
                              {
        {
            const std::lock_guard<std::mutex> started (job.lock);
            job.runner = std::this_thread::get_id();
        }
        work();
        {
            const std::lock_guard<std::mutex> ended (job.lock);
            job.running = false;
            job.runner = {};
        }
        job.finished.notify_all(); });
}

SectionTakeOut takeSectionOut (const juce::String& tag, const std::function<bool (const char* utf8, size_t bytes)>& keep)
{
    waitForFirstJob();
    std::lock_guard<std::mutex> guard (saveLock());

    const auto file = getSettingsFile();
    if (file.getFullPathName().isEmpty() || ! corvane::isRegularFile (file))
        return SectionTakeOut::none;

    juce::MemoryBlock bytes;
    if (corvane::readRegularFile (file, xml_depth_limit::defaultMaximumFileBytes, bytes) != corvane::BoundedReadOutcome::ok)
        return SectionTakeOut::notWhole;

    const auto text = xml_depth_limit::textFromBytes (bytes.getData(), bytes.getSize());
    const std::string_view utf8 (text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (utf8.find (("<" + tag).toStdString()) == std::string_view::npos)
        return SectionTakeOut::none;

    // The whole file must read as settings: a damaged one is the repair's (loadRepairing).
    if (xml_depth_limit::checkStructure (text).outcome != xml_depth_limit::Outcome::accepted)
        return SectionTakeOut::notWhole;
    const auto range = settings_file_recovery::findSection (utf8, tag);
    if (! range.has_value())
        return SectionTakeOut::none;

    // A whole document without one whole element of its root is whole too.
    const auto rest = juce::String::fromUTF8 (utf8.data(), (int) range->begin)
                      + juce::String::fromUTF8 (utf8.data() + range->end, (int) (utf8.size() - range->end));
    auto root = xml_depth_limit::parseText (rest);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (getRootTag()))
        return SectionTakeOut::notWhole;

    if (! keep (utf8.data() + range->begin, range->end - range->begin))
        return SectionTakeOut::notKept;

    root->setAttribute ("version", "1");
    forgetSections();
    return writeWhole (*root, file) ? SectionTakeOut::taken : SectionTakeOut::notRewritten;
}

std::unique_ptr<juce::XmlElement> loadSection (const juce::String& tag)
{
    waitForFirstJob();
    const auto file = getSettingsFile();
    const bool fromCache = ! tag.equalsIgnoreCase (knownPluginsTag);
    const auto stamp = stampOf (file);

    if (fromCache && stamp.has_value())
    {
        auto& cache = sectionCache();
        const std::lock_guard<std::mutex> guard (cache.lock);
        if (cache.stamp == stamp && cache.sections != nullptr)
        {
            if (auto* section = findSection (*cache.sections, tag))
                return std::make_unique<juce::XmlElement> (*section);
            return nullptr;
        }
    }

    auto loaded = fromCache ? loadRootWithoutKnownList (file) : loadRoot (file);

    // Only a file that read whole as settings, and did not change while it was read.
    if (stamp.has_value() && ! loaded.unreadable && loaded.root->getNumChildElements() > 0 && stampOf (file) == stamp)
        rememberSections (*loaded.root, *stamp);

    // The first reader or writer that meets a damaged file repairs it, whichever it is.
    if (loaded.unreadable)
    {
        std::lock_guard<std::mutex> guard (saveLock());
        loaded = loadRepairing (file);
    }

    if (auto* section = findSection (*loaded.root, tag))
        return std::make_unique<juce::XmlElement> (*section);

    return nullptr;
}

bool saveSection (const juce::XmlElement& section)
{
    waitForFirstJob();
    std::lock_guard<std::mutex> guard (saveLock());

    const auto file = getSettingsFile();
    auto loaded = loadRepairing (file);
    if (loaded.unreadable)
        return false;

    auto& root = *loaded.root;
    if (auto* existing = findSection (root, section.getTagName()))
        root.removeChildElement (existing, true);

    root.addChildElement (new juce::XmlElement (section));
    root.setAttribute ("version", "1");

    // The next load reads the new file (its stamp differs anyway).
    forgetSections();

    // A temporary file beside the target, renamed over it only once the whole text
    // was written.
    return writeWhole (root, file);
}

bool removeSection (const juce::String& tag)
{
    waitForFirstJob();
    std::lock_guard<std::mutex> guard (saveLock());

    const auto file = getSettingsFile();
    auto loaded = loadRepairing (file);
    if (loaded.unreadable)
        return false;

    auto& root = *loaded.root;
    auto* existing = findSection (root, tag);
    if (existing == nullptr)
        return true;

    root.removeChildElement (existing, true);
    root.setAttribute ("version", "1");
    forgetSections();
    return writeWhole (root, file);
}

bool saveMigratedSection (const juce::XmlElement& section, const juce::File& legacyFile)
{
    if (! saveSection (section))
    {
        if (legacyFile.getFullPathName().isNotEmpty())
            settings_paths::reportMigrationProblem ("The settings of an earlier version in \"" + legacyFile.getFullPathName()
                                                    + "\" couldn't be saved into \"" + getSettingsFileName()
                                                    + "\", so they stay in their old file and Corvane tries again at its next start.");

        return false;
    }

    legacyFile.deleteFile();
    return true;
}
} // namespace corvane::app_settings_store
