#pragma once

#include "ui/CorvaneChoiceBox.h"
#include "ui/SampleFileChooserSlot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The file choosers of the sample prompts (load samples, instrument files, save samples)
// with their patterns and remembered folders, and the add-or-replace question for
// imported material. Each chooser opens in the caller's slot and reports through its
// callback; the prompts own no model data. Message thread only.
namespace sample_map_import_export_ui
{
// The audio files the system reads: the extensions sample_map_file_operations::
// isSupportedAudioFile accepts.
inline const juce::String audioFilePatterns { "*.wav;*.aif;*.aiff;*.flac" };

// Chooser modes (juce::FileBrowserComponent flags).
inline constexpr int loadFilesFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                      | juce::FileBrowserComponent::canSelectMultipleItems; // 21
inline constexpr int loadSingleFileFlags = juce::FileBrowserComponent::openMode
                                           | juce::FileBrowserComponent::canSelectFiles; // 5
inline constexpr int chooseFolderFlags = juce::FileBrowserComponent::openMode
                                         | juce::FileBrowserComponent::canSelectDirectories; // 9
inline constexpr int saveFileFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                     | juce::FileBrowserComponent::warnAboutOverwriting; // 134

// The kinds of remembered chooser folders, numbered as corvane::file_chooser_state::
// Purpose numbers them.
enum class ChooserPurpose : int
{
    importFiles = 3,           // audio and instrument imports
    exportFiles = 4,           // saved samples
    perrowNativeSampleMaps = 5 // arranger-native sample maps
};

// The remembered-folder store the choosers use; the application passes
// corvane::file_chooser_state. Both functions must be set.
struct RememberedFolders
{
    // The folder a chooser of that kind opens in.
    std::function<juce::File (ChooserPurpose)> getDefaultDirectory;
    // Records the folder of a chosen file or folder for that kind.
    std::function<void (const juce::File&, ChooserPurpose)> rememberSelection;
};

// `folders` when both functions are set; otherwise (a page built without them, as in
// tests) a store whose choosers open in the home folder and that remembers nothing.
RememberedFolders withHomeFolderFallback (RememberedFolders folders);

using FilesCallback = std::function<void (const juce::Array<juce::File>&)>;
using FileCallback = std::function<void (const juce::File&)>;

// "Load Samples", in the remembered import folder, audio patterns, several files. When
// at least one file was chosen the first one's folder is remembered; onFiles then always
// runs, with an empty array on cancel.
void promptLoadSamples (FileChooserSlot& slot, const RememberedFolders& folders, FilesCallback onFiles);

// One file to open, in the remembered import folder. A chosen file's folder is
// remembered; onFile then always runs, with an empty file on cancel. The SFZ and SF2
// imports pass ("Import SFZ", "*.sfz") and ("Import SF2", "*.sf2").
void promptLoadSingleFile (FileChooserSlot& slot, const RememberedFolders& folders, const juce::String& title,
                           const juce::String& patterns, FileCallback onFile);

// Several files to open, in `initialFolder` when its path isn't empty, else in the
// remembered folder of `purpose`. When at least one file was chosen the first one's
// folder is remembered for `purpose`; onFiles then always runs. The arranger-native
// import passes ("Import MSAMP", "*.msamp", perrowNativeSampleMaps).
void promptLoadMultipleFiles (FileChooserSlot& slot, const RememberedFolders& folders, const juce::String& title,
                              const juce::File& initialFolder, const juce::String& patterns, ChooserPurpose purpose,
                              FilesCallback onFiles);

// "Save selected samples to folder...", in `initialFolder` when its path isn't empty,
// else in the remembered export folder; folders only, no pattern. Only when a folder
// was chosen: remembers it and calls onFolder.
void promptSaveSamplesDirectory (FileChooserSlot& slot, const RememberedFolders& folders, const juce::File& initialFolder,
                                 FileCallback onFolder);

// "Save sample as...", on `initialFile`, audio patterns, warning before an overwrite.
// Only when a file was chosen: remembers its folder and calls onFile.
void promptSaveSingleSample (FileChooserSlot& slot, const RememberedFolders& folders, const juce::File& initialFile,
                             FileCallback onFile);

// The add-or-replace question: a question box with the title and message and the
// buttons "Add" (Return), "Replace" and "Cancel" (Escape), in that order, centred on
// `context` (may be null). "Add" calls onAdd, "Replace" onReplace; "Cancel", Escape and
// closing the box call neither. Nothing is shown while the application shuts down.
void promptProjectImportMode (juce::Component* context, const juce::String& title, const juce::String& message,
                              std::function<void()> onAdd, std::function<void()> onReplace);

// The answers of the question before a save into a folder writes over files already
// there, numbered as the box lists its buttons.
enum class ReplaceExistingSamplesChoice
{
    replace = 0,  // "Replace": write over them
    keepBoth = 1, // "Keep Both": leave them and save under numbered names
    cancel = 2    // "Cancel": save nothing
};

// That question: warning icon, the title "Save Samples As", the message, and the
// buttons "Replace" (no key), "Keep Both" (no key) and "Cancel" (Return, Escape), in
// that order; closing the box cancels. Centred on `context` (may be null).
corvane::ui::ChoiceBox::Options replaceExistingSamplesOptions (const juce::String& message, juce::Component* context);

// Shows it; onAnswer runs once with the answer. Nothing is shown, and onAnswer never
// runs, while the application shuts down.
void promptReplaceExistingSamples (juce::Component* context, const juce::String& message,
                                   std::function<void (ReplaceExistingSamplesChoice)> onAnswer);
} // namespace sample_map_import_export_ui
