#include "project/CorvaneSampledAudioCache.h"

#include "project/CacheFolderRemoval.h"
#include "project/CorvaneProjectDocument.h"
#include "project/CorvaneProjectSettingsAccess.h"
#include "model/FolderCreation.h"
#include "model/files/OwnFiles.h"
#include "model/files/RegularFile.h"
#include "project/ProjectRunFolderScan.h"

#include <cstring>
#include <limits.h>
#include <stdlib.h>

#include <unordered_set>

namespace corvane::sampled_audio_cache
{
namespace
{
// The root's path as written and with its links resolved (empty when it doesn't exist).
juce::StringArray rootPathForms()
{
    juce::StringArray forms;
    const auto root = getRootDirectory();
    if (root.getFullPathName().isEmpty())
        return forms;
    forms.add (root.getFullPathName());
    char resolved[PATH_MAX] {};
    if (::realpath (root.getFullPathName().toRawUTF8(), resolved) != nullptr)
        forms.addIfNotAlreadyThere (juce::String::fromUTF8 (resolved));
    return forms;
}

juce::String runFolderBelow (const juce::String& path, const juce::StringArray& rootForms)
{
    for (const auto& root : rootForms)
    {
        const auto prefix = root.endsWithChar ('/') ? root : root + "/";
        if (! path.startsWith (prefix))
            continue;
        const auto rest = path.substring (prefix.length());
        const int slash = rest.indexOfChar ('/');
        // A file directly in the root belongs to no run.
        if (slash > 0)
            return rest.substring (0, slash);
    }
    return {};
}
} // namespace

juce::File getRootDirectory()
{
    const auto settings = project_settings_access::getSettingsDirectory();
    return settings.getFullPathName().isEmpty() ? juce::File() : settings.getChildFile (rootFolderName);
}

juce::File createRunFolder()
{
    const auto root = getRootDirectory();
    if (! folder_creation::ensureFolder (root))
        return {};
    const auto folder = root.getChildFile (juce::Uuid().toString().removeCharacters ("{}-").toLowerCase());
    if (! folder_creation::ensureFolder (folder))
        return {};
    return folder;
}

juce::String runFolderNameOf (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return {};
    const auto forms = rootPathForms();
    if (auto name = runFolderBelow (path, forms); name.isNotEmpty())
        return name;
    // The file's own folder with its links resolved, for a path spelled through a link.
    char resolved[PATH_MAX] {};
    if (::realpath (file.getParentDirectory().getFullPathName().toRawUTF8(), resolved) != nullptr)
        return runFolderBelow (juce::String::fromUTF8 (resolved) + "/" + file.getFileName(), forms);
    return {};
}

juce::StringArray runFoldersUsedBy (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& file : files)
        if (const auto name = runFolderNameOf (file); name.isNotEmpty())
            names.addIfNotAlreadyThere (name);
    return names;
}

bool removeRunFolder (const juce::File& runFolder)
{
    const auto root = getRootDirectory();
    if (root.getFullPathName().isEmpty() || runFolder.getParentDirectory() != root)
        return false;
    if (! runFolder.exists())
        return true;
    return cache_folders::removeChildFolder (root, runFolder.getFileName());
}

juce::Array<juce::File> filesOfSteps (const juce::Array<SampleMapUndoState>& steps)
{
    juce::Array<juce::File> files;
    // The steps are copies of one map, whose paths share their text: a text already
    // looked at is passed over by its address, before its characters are read.
    std::unordered_set<const void*> seenTexts;
    std::unordered_set<juce::String> seen;
    const auto add = [&files, &seenTexts, &seen] (const juce::String& path)
    {
        if (path.isEmpty() || ! seenTexts.insert (path.getCharPointer().getAddress()).second)
            return;
        if (seen.insert (path).second && juce::File::isAbsolutePath (path))
            files.add (juce::File (path));
    };
    for (const auto& step : steps)
        for (const auto& region : step.regions)
        {
            add (region.filePath);
            for (const auto* source = &region.source; source != nullptr; source = source->parent.get())
            {
                add (source->cacheFilePath);
                add (source->sourceFilePath);
            }
        }
    return files;
}

int removeRunFoldersExcept (const juce::StringArray& keptFolderNames)
{
    const auto root = getRootDirectory();
    if (root.getFullPathName().isEmpty())
        return 0;
    int removed = 0;
    for (const auto& name : cache_folders::listChildFolders (root))
        if (! keptFolderNames.contains (name) && cache_folders::removeChildFolder (root, name))
            ++removed;
    return removed;
}

std::set<juce::String> listRunFolders()
{
    std::set<juce::String> names;
    const auto root = getRootDirectory();
    if (root.getFullPathName().isNotEmpty())
        for (const auto& name : cache_folders::listChildFolders (root))
            names.insert (name);
    return names;
}

std::set<juce::String> runsNamedByProject (const CorvaneProjectDocument::Data& data, const std::set<juce::String>& runNames)
{
    std::set<juce::String> named;
    if (runNames.empty())
        return named;
    // The regions of one map share many path texts: each is read once.
    std::unordered_set<const void*> seen;
    const auto add = [&] (const juce::String& path)
    {
        if (path.isNotEmpty() && seen.insert (path.getCharPointer().getAddress()).second)
            addRunsNamedByPath (path, runNames, named);
    };
    for (const auto* regions : { &data.sampleMap.regions, &data.creator.regions })
        for (const auto& region : *regions)
        {
            add (region.filePath);
            int depth = 0;
            for (const auto* source = &region.source; source != nullptr && depth <= CorvaneProjectDocument::Limits::maximumParentSourceDepth;
                 source = source->parent.get(), ++depth)
            {
                add (source->cacheFilePath);
                add (source->sourceFilePath);
            }
        }
    add (data.creator.filePath);
    return named;
}

namespace
{
juce::File recordFileOf (const juce::String& runName)
{
    const auto root = getRootDirectory();
    return root.getFullPathName().isEmpty() ? juce::File() : root.getChildFile (runName).getChildFile (recordFileName);
}

constexpr juce::int64 maximumRecordBytes = (juce::int64) maximumRecordedProjects * 8192;

// Entries end with a zero byte: a path may hold any other byte.
juce::StringArray readEntries (const juce::File& file, bool& present)
{
    juce::StringArray entries;
    juce::MemoryBlock bytes;
    present = readRegularFile (file, maximumRecordBytes, bytes) == BoundedReadOutcome::ok;
    if (! present)
        return entries;
    const auto* start = static_cast<const char*> (bytes.getData());
    size_t from = 0;
    for (size_t i = 0; i < bytes.getSize(); ++i)
        if (start[i] == 0)
        {
            entries.add (juce::String::fromUTF8 (start + from, (int) (i - from)));
            from = i + 1;
        }
    return entries;
}

const char* const fullMark = "*";
} // namespace

void recordProjectSavedWith (const juce::File& project, const CorvaneProjectDocument::Data& data)
{
    const auto path = project.getFullPathName();
    // A writer with no settings folder (a tool, a child process) has no runs to tell.
    if (path.isEmpty() || ! project_settings_access::isInstalled())
        return;
    for (const auto& run : runsNamedByProject (data, listRunFolders()))
    {
        const auto file = recordFileOf (run);
        bool present = false;
        auto entries = readEntries (file, present);
        if (present && (entries.contains (path) || entries.contains (fullMark)))
            continue;
        // A record that exists but can't be read is not overwritten with less.
        if (! present && file.exists())
            continue;
        entries.add (path);
        if (entries.size() > maximumRecordedProjects)
            entries = juce::StringArray (fullMark);

        juce::MemoryOutputStream text;
        for (const auto& entry : entries)
        {
            // The held bytes to their end: JUCE's own byte count walks the characters,
            // which a path in bytes that are not text can hold.
            text.write (entry.toRawUTF8(), std::strlen (entry.toRawUTF8()));
            text.writeByte (0);
        }
        // Written whole beside the record, checked and renamed over it, so a reader sees
        // it whole; a record that cannot be written keeps what it held.
        juce::String notice;
        corvane::own_files::writeWhole (file, text.getData(), text.getDataSize(), notice);
    }
}

RunRecord readRunRecord (const juce::String& runName)
{
    RunRecord record;
    const auto file = recordFileOf (runName);
    if (file.getFullPathName().isEmpty() || ! file.exists())
        return record;
    bool present = false;
    const auto entries = readEntries (file, present);
    // A record that can't be read may name anything.
    record.full = ! present || entries.contains (fullMark);
    if (! record.full)
        for (const auto& entry : entries)
            if (juce::File::isAbsolutePath (entry))
                record.projects.add (juce::File (entry));
    return record;
}
} // namespace corvane::sampled_audio_cache
