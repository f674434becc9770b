#include "project/CorvaneSampledAudioCache.h"

#include "project/CacheFolderRemoval.h"
#include "project/CorvaneProjectDocument.h"
#include "project/CorvaneProjectSettingsAccess.h"
#include "model/FolderCreation.h"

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

juce::Array<juce::File> filesUsedBySavedProjects (const juce::Array<juce::File>& projectFiles)
{
    juce::Array<juce::File> files;
    for (const auto& project : projectFiles)
    {
        if (! project.hasFileExtension (".smp") || ! project.existsAsFile())
            continue;
        CorvaneProjectDocument::Data data;
        juce::String error;
        if (! CorvaneProjectDocument::load (project, data, error))
            continue;
        files.addArray (filesOfRegions (data.sampleMap.regions));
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
} // namespace corvane::sampled_audio_cache
