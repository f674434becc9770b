#include "app/CorvaneSettingsPaths.h"

#include "model/AtomicFileReplacement.h"
#include "model/files/OwnFiles.h"
#include "model/FolderCreation.h"
#include "model/files/RegularFile.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace corvane::settings_paths
{
namespace
{
struct PathsState
{
    std::mutex lock;
    juce::File baseOverride; // empty: the user's configuration folder
    bool legacyFoldersMerged = false;
    std::atomic<int> generation { 0 };
    std::mutex problemsLock;
    juce::StringArray problems;
};

PathsState& state()
{
    static PathsState s;
    return s;
}

juce::File userConfigurationFolder()
{
    // JUCE 7's userApplicationDataDirectory ignores XDG_CONFIG_HOME, so read it here.
    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"))
    {
        const auto text = juce::String::fromUTF8 (xdg);
        if (text.isNotEmpty() && juce::File::isAbsolutePath (text))
            return juce::File (text);
    }

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
}

juce::File baseFolder()
{
    auto& s = state();
    std::lock_guard<std::mutex> guard (s.lock);
    return s.baseOverride != juce::File() ? s.baseOverride : userConfigurationFolder();
}

juce::File settingsFolderFrom (const juce::File& base)
{
    return base.getChildFile ("Vostrel Audio").getChildFile ("Corvane");
}

bool hasNoEntries (const juce::File& folder)
{
    // Hidden entries count: a folder holding only dot files is not empty.
    return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0;
}

juce::int64 modificationMillis (const juce::File& file)
{
    return file.getLastModificationTime().toMilliseconds();
}

// A copy of a settings file written whole or not at all (the framework's copy takes a
// write cut short on a full disk for a complete one).
bool copyWhole (const juce::File& source, const juce::File& target)
{
    constexpr int64_t maxSettingsFileBytes = 64 * 1024 * 1024;
    juce::MemoryBlock bytes;

    if (corvane::readRegularFile (source, maxSettingsFileBytes, bytes) != corvane::BoundedReadOutcome::ok)
        return false;

    // The target is one of our own files: never written through a link or onto
    // anything but a regular file.
    juce::String notice;
    const bool written = own_files::writeWhole (target, bytes.getData(), bytes.getSize(), notice);
    if (notice.isNotEmpty())
        reportMigrationProblem (notice);
    return written;
}

// Moves a file or a folder tree onto `target`. A file that is older than an
// existing target file is dropped instead. A link is moved as the link it is: the
// walk never goes through it, so the files it names stay where they are. Returns
// false when an entry could be neither moved nor copied; that entry and those after
// it stay where they are.
bool migrateEntryTo (const juce::File& source, const juce::File& target)
{
    if (source.getFullPathName().isEmpty() || ! source.exists())
        return true;

    if (source.isDirectory() && ! source.isSymbolicLink())
    {
        folder_creation::ensureFolder (target);

        for (const auto& entry : source.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            if (! migrateEntryTo (entry, target.getChildFile (entry.getFileName())))
                return false;

        if (hasNoEntries (source))
            source.deleteRecursively();

        return true;
    }

    if (target.existsAsFile() && modificationMillis (source) < modificationMillis (target))
    {
        source.deleteFile();
        return true;
    }

    folder_creation::ensureFolder (target.getParentDirectory());

    if (std::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    if (! copyWhole (source, target))
        return false;

    source.deleteFile();
    return true;
}

void mergeLegacyFolder (const juce::File& legacy, const juce::File& settingsFolder)
{
    // Paths compare as this file system does: case-sensitively.
    if (legacy.getFullPathName().isEmpty() || legacy == settingsFolder || ! legacy.exists())
        return;

    if (! migrateEntryTo (legacy, settingsFolder))
        reportMigrationProblem ("Some settings of an earlier version couldn't be moved from \"" + legacy.getFullPathName()
                                + "\" into \"" + settingsFolder.getFullPathName()
                                + "\", so they stay where they are and Corvane tries again at its next start.");

    if (legacy.isDirectory() && hasNoEntries (legacy))
        legacy.deleteRecursively();
}

bool isHexadecimal (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789abcdefABCDEF");
}

// Temporary files that a save killed half-way left behind, in the settings folder and
// the cache folders inside it (all of them the program's own). Ours name their writer;
// settings saves of earlier builds went through the framework's temporary files
// ("app-settings_temp" + hex + ".xml"), which do not, so those are taken as stale
// once they have not changed for an hour: a save takes milliseconds.
void removeStaleTemporaryFiles (const juce::File& settingsFolder)
{
    AtomicFileReplacement::removeStaleTemporaryFilesBelow (settingsFolder);

    const auto oldest = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1.0);
    const juce::String prefix ("app-settings_temp");

    for (const auto& file : settingsFolder.findChildFiles (juce::File::findFiles, false, prefix + "*.xml"))
    {
        const auto name = file.getFileNameWithoutExtension();
        if (name.startsWith (prefix) && isHexadecimal (name.substring (prefix.length()))
            && file.getLastModificationTime() < oldest)
            file.deleteFile();
    }
}
} // namespace

juce::File getConfigurationBaseDirectory()
{
    return baseFolder();
}

juce::File getLegacySettingsDirectory()
{
    return baseFolder().getChildFile ("Corvane");
}

juce::File getIncorrectCompanySettingsDirectory()
{
    return baseFolder().getChildFile ("Brannoch").getChildFile ("Corvane");
}

juce::File getSettingsDirectory()
{
    auto& s = state();
    std::lock_guard<std::mutex> guard (s.lock);

    const auto base = s.baseOverride != juce::File() ? s.baseOverride : userConfigurationFolder();
    const auto folder = settingsFolderFrom (base);
    folder_creation::ensureFolder (folder);

    if (! s.legacyFoldersMerged)
    {
        mergeLegacyFolder (base.getChildFile ("Corvane"), folder);
        mergeLegacyFolder (base.getChildFile ("Brannoch").getChildFile ("Corvane"), folder);
        removeStaleTemporaryFiles (folder);
        s.legacyFoldersMerged = true;
    }

    return folder;
}

juce::File getSettingsFile (const juce::String& name)
{
    const auto file = getSettingsDirectory().getChildFile (name);

    if (file.existsAsFile())
        return file;

    for (const auto& legacyFolder : { getLegacySettingsDirectory(), getIncorrectCompanySettingsDirectory() })
    {
        const auto legacyFile = legacyFolder.getChildFile (name);
        if (legacyFile.existsAsFile())
        {
            if (copyWhole (legacyFile, file) && file.existsAsFile())
                break;

            reportMigrationProblem ("The settings file \"" + legacyFile.getFullPathName()
                                    + "\" of an earlier version couldn't be copied into \"" + file.getParentDirectory().getFullPathName()
                                    + "\", so it stays where it is and Corvane goes on without it.");
        }
    }

    return file;
}

void reportMigrationProblem (const juce::String& sentence)
{
    auto& s = state();
    std::lock_guard<std::mutex> guard (s.problemsLock);
    s.problems.addIfNotAlreadyThere (sentence);
}

juce::StringArray takeMigrationProblems()
{
    auto& s = state();
    std::lock_guard<std::mutex> guard (s.problemsLock);
    auto taken = s.problems;
    s.problems.clear();
    return taken;
}

int getBaseDirectoryGeneration()
{
    return state().generation.load();
}

ScopedBaseDirectoryOverride::ScopedBaseDirectoryOverride (const juce::File& base)
{
    auto& s = state();
    std::lock_guard<std::mutex> guard (s.lock);
    previousBase = s.baseOverride;
    s.baseOverride = base;
    s.legacyFoldersMerged = false;
    ++s.generation;
}

ScopedBaseDirectoryOverride::~ScopedBaseDirectoryOverride()
{
    auto& s = state();
    std::lock_guard<std::mutex> guard (s.lock);
    s.baseOverride = previousBase;
    s.legacyFoldersMerged = false;
    ++s.generation;
}
} // namespace corvane::settings_paths
