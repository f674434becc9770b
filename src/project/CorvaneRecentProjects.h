#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

// The list of recently saved or opened files: projects and the instrument files the
// program opens directly. Newest first, at most 50 entries, no two naming the same
// path (compared without regard to letter case, as the list always has). Entries need
// not exist; readers see only the usable ones.
//
// Stored as the settings section "RecentProjects" (one "File" child with a "path"
// attribute per entry). The older stand-alone "recent-projects.xml" is migrated into
// the section the first time the section is missing, and deleted only once a section
// has been saved. The settings are reached through project_settings_access.
//
// Message thread only.
namespace corvane::recent_projects
{
constexpr int maximumEntries = 50;
// Menu item ids of the "Recent" submenu: entry i has id firstMenuItemId + i; an empty
// list shows one disabled "No Recent" item with id firstMenuItemId.
constexpr int firstMenuItemId = 0x3000;
constexpr int lastMenuItemId = 0x3063;

inline const char* const sectionTag = "RecentProjects";
inline const char* const legacyFileName = "recent-projects.xml";

// Projects (".smp") and directly openable instruments (".sfz", ".sf2", ".msamp"), in
// any letter case; never a file with an empty path.
bool isAcceptedFile (const juce::File& file);

// Accepted, and a file (not a folder) exists at the path.
bool isUsable (const juce::File& file);

// Whether the two name the same entry: equal full paths ignoring letter case.
bool isSameEntry (const juce::File& a, const juce::File& b);

// The usable entries, in list order.
juce::Array<juce::File> usableFiles (const juce::Array<juce::File>& list);

// The stored list: the section when it exists (its usable "File" or "Project"
// children, in order, without duplicates), else the legacy file's, which is then
// copied into the section (and deleted once that save succeeded). Empty when neither
// can be read.
juce::Array<juce::File> load();

// Writes the section from the list's accepted entries and, once that succeeded,
// deletes the legacy file. Returns whether the section was saved.
bool save (const juce::Array<juce::File>& list);

// Empties the list, saves it and reports the change; nothing at all when it was
// already empty. Callbacks are called only when set.
void clear (juce::Array<juce::File>& list, const std::function<void()>& onSaved, const std::function<void()>& onChanged);

// The entry a menu item of the "Recent" submenu opens, or none: `files` is what
// usableFiles returns when the item is chosen.
std::optional<juce::File> fileForMenuItem (int menuItemId, const juce::Array<juce::File>& files);
} // namespace corvane::recent_projects

namespace main_component_actions
{
// Puts the file at the front of the list (removing any entry naming the same path,
// the new letter case winning), keeps the 50 newest, then calls onSaved and then
// onChanged, each only when set. A refused file (empty path, not accepted) changes
// nothing and calls neither.
void addRecentProject (juce::Array<juce::File>& list,
                       const juce::File& file,
                       const std::function<void()>& onSaved,
                       const std::function<void()>& onChanged);
} // namespace main_component_actions
