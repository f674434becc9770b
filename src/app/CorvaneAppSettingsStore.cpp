#include "app/CorvaneAppSettingsStore.h"

#include "app/CorvaneSettingsPaths.h"
#include "model/AtomicFileReplacement.h"
#include "model/XmlDepthLimit.h"
#include "model/files/RegularFile.h"

#include <mutex>
#include <optional>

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
    AtomicFileReplacement replacement (file);
    auto stream = replacement.createOutputStream();

    if (stream == nullptr)
        return false;

    // The framework's default text format: UTF-8 declaration, lines wrapped at 60,
    // CR LF line ends.
    root.writeTo (*stream, {});
    stream.reset();

    // The commit checks that every byte arrived.
    return replacement.commit();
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

// The unreadable file stays under a name of its own: a second name for the same file
// (nothing is copied, so nothing can arrive cut short), or where the file system has
// no such names, a copy written whole or not at all.
// Returns the copy, or a nonexistent file when none could be kept.
juce::File keepBackupOf (const juce::File& file)
{
    const auto backup = file.getSiblingFile (getUnreadableCopyName()).getNonexistentSibling();

    if (::linkat (AT_FDCWD, file.getFullPathName().toRawUTF8(), AT_FDCWD, backup.getFullPathName().toRawUTF8(),
                  AT_SYMLINK_FOLLOW)
        == 0)
        return backup;

    constexpr int64_t maxBackupBytes = 64 * 1024 * 1024;
    juce::MemoryBlock bytes;

    if (corvane::readRegularFile (file, maxBackupBytes, bytes) == corvane::BoundedReadOutcome::ok
        && AtomicFileReplacement::writeWhole (backup, bytes.getData(), bytes.getSize()))
        return backup;
    return {};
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

std::unique_ptr<juce::XmlElement> loadSection (const juce::String& tag)
{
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

    const auto loaded = loadRoot (file);

    // Only a file that read whole as settings, and did not change while it was read.
    if (stamp.has_value() && ! loaded.unreadable && loaded.root->getNumChildElements() > 0 && stampOf (file) == stamp)
        rememberSections (*loaded.root, *stamp);

    if (auto* section = findSection (*loaded.root, tag))
        return std::make_unique<juce::XmlElement> (*section);

    return nullptr;
}

bool saveSection (const juce::XmlElement& section)
{
    std::lock_guard<std::mutex> guard (saveLock());

    const auto file = getSettingsFile();
    auto loaded = loadRoot (file);

    if (loaded.unreadable && keepBackupOf (file) == juce::File())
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
    std::lock_guard<std::mutex> guard (saveLock());

    const auto file = getSettingsFile();
    auto loaded = loadRoot (file);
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

juce::File setAsideUnreadableFile()
{
    std::lock_guard<std::mutex> guard (saveLock());

    const auto file = getSettingsFile();
    if (! loadRoot (file).unreadable)
        return {};

    const auto backup = keepBackupOf (file);
    if (backup == juce::File())
        return {};

    // Later loads and saves find an empty store, as they would have found the damaged
    // file; the next save does not keep a second copy of it.
    forgetSections();
    writeWhole (*createEmptyRoot(), file);
    return backup;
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
