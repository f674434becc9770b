#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The folder each kind of file chooser last used, kept in the settings section
// "FileChooserDirectories" so that the next chooser of that kind opens there.
//
// Message thread only. The section is read once per process, on first use; from
// then on the memory copy is authoritative and the file is rewritten only when a
// folder changes.
namespace corvane::file_chooser_state
{
// Stored values; any value outside 1..5 is treated as `generic`.
enum class Purpose : int
{
    generic = 0,
    projectOpen = 1,
    projectSave = 2,
    importFiles = 3,
    exportFiles = 4,
    perrowNativeSampleMaps = 5
};

// The folder in which to open a chooser of that kind: its remembered folder when
// that still exists; for the arranger's sample maps, the arranger's sample-maps
// folder when that exists; otherwise the desktop, else the home folder. A purpose
// without a remembered folder does not fall back to the generic one.
juce::File getDefaultDirectory (Purpose purpose);

// Records the folder of a chosen file or folder (a chosen folder itself, else the
// parent path, which covers save targets that do not exist yet) and saves the
// section when the folder changed. A failed save is silent; the memory copy keeps
// the new folder.
void rememberSelection (const juce::File& chosen, Purpose purpose);

// The arranger's sample-maps folder, as its settings name it (path text normalised,
// a leading "~" expanded). The arranger-native subsystem installs the real lookup;
// until it does, and after an empty function is installed, no folder is known.
using ArrangerSampleMapsFolderLookup = std::function<juce::File()>;
void setArrangerSampleMapsFolderLookup (ArrangerSampleMapsFolderLookup lookup);
} // namespace corvane::file_chooser_state
