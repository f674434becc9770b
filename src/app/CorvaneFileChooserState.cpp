/*
 * Keeps one folder per chooser purpose in a shared static record and mirrors it to one settings
 * section. Looking up or recording a folder first loads the section if needed, then works on the
 * record. A lookup falls through a chain of existing folders, while a changed folder rewrites the
 * whole section.
 */
#include "app/CorvaneFileChooserState.h"

#include "app/CorvaneAppSettingsStore.h"
#include "app/CorvaneSettingsPaths.h"

#include <array>

namespace corvane::file_chooser_state
{
namespace
{
// Must equal the number of Purpose values: it sizes both arrays, and slotFor yields indexes below
// it.
constexpr int purposeCount = 6;

// In the order of the Purpose values, which is also the order they are written in.
const std::array<const char*, purposeCount> attributeNames {
    "genericDirectory",
    "projectOpenDirectory",
    "projectSaveDirectory",
    "importDirectory",
    "exportDirectory",
    "perrowNativeSampleMapsDirectory",
};

const char* const sectionTag = "FileChooserDirectories";

struct RememberedDirectories
{
    bool loaded = false;
    // The settings base the folders were read from; a change of base (tests) reads
    // the section again.
    int loadedGeneration = -1;
    std::array<juce::String, purposeCount> folders;
    ArrangerSampleMapsFolderLookup arrangerLookup;
};

RememberedDirectories& store()
{
    static RememberedDirectories s;
    return s;
}

// Gives an index that is valid for both arrays whatever number was cast to Purpose: 5 stays 5,
// while 7 or -1 becomes 0.
int slotFor (Purpose purpose)
{
    const auto value = static_cast<int> (purpose);
    return value >= 1 && value <= 5 ? value : 0;
}

void loadRememberedDirectoriesIfNeeded()
{
    auto& s = store();
    const auto generation = settings_paths::getBaseDirectoryGeneration();

    if (s.loaded && s.loadedGeneration == generation)
        return;

    // Marked first, so a missing or unreadable section is not read again.
    s.loaded = true;
    s.loadedGeneration = generation;
    // Only the folders are cleared on a reload; the installed arranger lookup stays.
    s.folders = {};

    if (auto section = app_settings_store::loadSection (sectionTag))
    {
        for (int i = 0; i < purposeCount; ++i)
        {
            const auto text = section->getStringAttribute (attributeNames[(size_t) i]);
            if (text.isNotEmpty())
                s.folders[(size_t) i] = text;
        }
    }
}

juce::XmlElement createSectionXml()
{
    juce::XmlElement section (sectionTag);
    const auto& s = store();

    for (int i = 0; i < purposeCount; ++i)
        if (s.folders[(size_t) i].isNotEmpty())
            section.setAttribute (attributeNames[(size_t) i], s.folders[(size_t) i]);

    return section;
}

// The absolute-path test comes first because juce::File expects an absolute path, and the stored
// text may hold anything.
juce::File existingFolderOrNone (const juce::String& path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};

    const juce::File folder (path);
    return folder.isDirectory() ? folder : juce::File();
}
} // namespace

juce::File getDefaultDirectory (Purpose purpose)
{
    loadRememberedDirectoriesIfNeeded();

    // A remembered folder that is missing now is skipped but not erased, so it is used again once
    // it is back.
    if (const auto remembered = existingFolderOrNone (store().folders[(size_t) slotFor (purpose)]);
        remembered != juce::File())
        return remembered;

    if (slotFor (purpose) == static_cast<int> (Purpose::perrowNativeSampleMaps) && store().arrangerLookup)
    {
        const auto arrangerFolder = store().arrangerLookup();
        if (arrangerFolder != juce::File() && arrangerFolder.isDirectory())
            return arrangerFolder;
    }

    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    if (desktop.isDirectory())
        return desktop;

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void rememberSelection (const juce::File& chosen, Purpose purpose)
{
    if (chosen.getFullPathName().isEmpty())
        return;

    // Saving to a new file "/a/b/new.wav" records "/a/b".
    const auto folder = chosen.isDirectory() ? chosen.getFullPathName()
                                             : chosen.getParentDirectory().getFullPathName();
    if (folder.isEmpty())
        return;

    // Loading must come before the change: the save writes all slots, so folders not yet read
    // would be lost from the section.
    loadRememberedDirectoriesIfNeeded();
    auto& slot = store().folders[(size_t) slotFor (purpose)];

    // Paths compare as this file system does: case-sensitively.
    if (slot == folder)
        return;

    slot = folder;
    app_settings_store::saveSection (createSectionXml());
}

void setArrangerSampleMapsFolderLookup (ArrangerSampleMapsFolderLookup lookup)
{
    store().arrangerLookup = std::move (lookup);
}
} // namespace corvane::file_chooser_state
