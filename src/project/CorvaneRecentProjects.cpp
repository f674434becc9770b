/*
 * Edits the recent-files list in memory and carries it to and from a settings section. load reads
 * the section, or else the legacy file, through one shared filter; save writes the section back.
 * Adding and saving look only at the path, while loading and usableFiles also want the file to
 * exist. An entry whose file is missing at load therefore drops out of the list and, with the next
 * save of that list, out of the section.
 */
#include "project/CorvaneRecentProjects.h"

#include "model/XmlDepthLimit.h"
#include "model/files/RegularFile.h"
#include "project/CorvaneProjectSettingsAccess.h"
#include "model/files/FileNameBytes.h"

namespace corvane::recent_projects
{
namespace
{
const char* const acceptedExtensions = ".SMP;.smp;.SFZ;.sfz;.SF2;.sf2;.MSAMP;.msamp";

bool containsEntry (const juce::Array<juce::File>& list, const juce::File& file)
{
    for (const auto& entry : list)
        if (isSameEntry (entry, file))
            return true;

    return false;
}

// Walks `first` and its following siblings. The limit of 50 is not applied here; the
// next add trims the list.
void appendRecentProjectsFromXml (juce::Array<juce::File>& list, const juce::XmlElement* first)
{
    for (auto* element = first; element != nullptr; element = element->getNextElement())
    {
        if (! element->getTagName().equalsIgnoreCase ("File") && ! element->getTagName().equalsIgnoreCase ("Project"))
            continue;

        // A stored path that is not absolute would otherwise be taken relative to the
        // working folder.
        const auto path = element->getStringAttribute ("path");
        if (! juce::File::isAbsolutePath (path))
            continue;

        const juce::File file (path);
        // The first of two equal entries stays, which is the newer one as the list runs newest
        // first: /a/Kit.smp followed by /a/KIT.SMP leaves only /a/Kit.smp.
        if (isUsable (file) && ! containsEntry (list, file))
            list.add (file);
    }
}

void callIfSet (const std::function<void()>& callback)
{
    if (callback)
        callback();
}
} // namespace

bool isAcceptedFile (const juce::File& file)
{
    return file.getFullPathName().isNotEmpty() && corvane::hasFileExtensionBytes (file, acceptedExtensions);
}

bool isUsable (const juce::File& file)
{
    return isAcceptedFile (file) && corvane::isRegularFile (file);
}

bool isSameEntry (const juce::File& a, const juce::File& b)
{
    return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
}

juce::Array<juce::File> usableFiles (const juce::Array<juce::File>& list)
{
    juce::Array<juce::File> result;
    for (const auto& entry : list)
        if (isUsable (entry))
            result.add (entry);

    return result;
}

juce::Array<juce::File> load()
{
    juce::Array<juce::File> list;

    if (auto section = project_settings_access::loadSection (sectionTag))
    {
        // A section ends the search even when it yields no entry, so a list saved empty stays
        // empty and the legacy file is not consulted.
        appendRecentProjectsFromXml (list, section->getFirstChildElement());
        return list;
    }

    const auto legacyFile = project_settings_access::getSettingsFile (legacyFileName);
    if (legacyFile.getFullPathName().isEmpty() || ! legacyFile.existsAsFile())
        return list;

    const auto legacy = xml_depth_limit::parseFile (legacyFile);
    if (legacy == nullptr)
        return list;

    appendRecentProjectsFromXml (list, legacy->getFirstChildElement());

    // Every child is kept, also those the list did not take.
    juce::XmlElement section (sectionTag);
    for (auto* child = legacy->getFirstChildElement(); child != nullptr; child = child->getNextElement())
        section.addChildElement (new juce::XmlElement (*child));

    // The result can be ignored: the list is already read, and after a failed save the section is
    // still missing, so the next load starts from the legacy file again.
    project_settings_access::saveMigratedSection (section, legacyFile);
    return list;
}

bool save (const juce::Array<juce::File>& list)
{
    juce::XmlElement section (sectionTag);
    // Existence is not asked for, so an entry on an unplugged drive is still stored.
    for (const auto& entry : list)
        if (isAcceptedFile (entry))
            section.createNewChildElement ("File")->setAttribute ("path", entry.getFullPathName());

    return project_settings_access::saveMigratedSection (section, project_settings_access::getSettingsFile (legacyFileName));
}

void clear (juce::Array<juce::File>& list, const std::function<void()>& onSaved, const std::function<void()>& onChanged)
{
    if (list.isEmpty())
        return;

    list.clear();
    // Nothing here writes the settings; that is left to onSaved, which finds the list already
    // empty.
    callIfSet (onSaved);
    callIfSet (onChanged);
}

std::optional<juce::File> fileForMenuItem (int menuItemId, const juce::Array<juce::File>& files)
{
    if (menuItemId < firstMenuItemId || menuItemId > lastMenuItemId)
        return std::nullopt;

    const int index = menuItemId - firstMenuItemId;
    // Id 0x3002 gives index 2, the third file. With no files, id 0x3000 gives index 0, which is
    // not below the size 0, so the placeholder item opens nothing.
    if (index >= files.size())
        return std::nullopt;

    return files.getReference (index);
}
} // namespace corvane::recent_projects

namespace main_component_actions
{
void addRecentProject (juce::Array<juce::File>& list,
                       const juce::File& file,
                       const std::function<void()>& onSaved,
                       const std::function<void()>& onChanged)
{
    if (! corvane::recent_projects::isAcceptedFile (file))
        return;

    // Backwards, so that a removal shifts only entries already visited.
    for (int i = list.size(); --i >= 0;)
        if (corvane::recent_projects::isSameEntry (list.getReference (i), file))
            list.remove (i);

    list.insert (0, file);

    // A loop, since load sets no limit: 60 loaded entries and a new one make 61, and 11 go from
    // the old end.
    while (list.size() > corvane::recent_projects::maximumEntries)
        list.removeLast();

    if (onSaved)
        onSaved();
    if (onChanged)
        onChanged();
}
} // namespace main_component_actions
