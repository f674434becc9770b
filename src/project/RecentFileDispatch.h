#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace main_component_actions
{
// What a recent entry, a dropped file or a file handed over by the system is opened
// as, by its extension ignoring case, tested in this order.
enum class RecentFileKind
{
    none,        // not an existing file, or another extension
    project,     // ".smp"
    sfz,         // ".sfz"
    sf2,         // ".sf2"
    perrowNative // ".msamp"
};

// none for an empty path, nothing on disk or a folder. Any thread.
RecentFileKind recentFileKind (const juce::File& file);

// Where each kind goes. Unset functions make their kind report false.
struct RecentFileOpeners
{
    // The open flow of a project ("Open Project"); it reports its own outcome later.
    std::function<void (const juce::File&)> openProject;
    // Shows the Sample Map page (when another page is shown) before an instrument import.
    std::function<void()> showSampleMapPage;
    // Each starts an import of the file into the Sample Map page; false when it failed.
    std::function<bool (const juce::File&)> importSfz;
    std::function<bool (const juce::File&)> importSf2;
    std::function<bool (const juce::File&)> importPerrowNative;
};

// Opens the file by its kind: a project goes to openProject and gives true; an
// instrument is checked again for existence, the Sample Map page shown and its import
// run, whose result is returned. Another extension, or a path that is empty, missing
// or a folder (a recent entry deleted since), gives false and shows nothing. Message
// thread.
bool openRecentFile (const juce::File& file, const RecentFileOpeners& openers);
} // namespace main_component_actions
