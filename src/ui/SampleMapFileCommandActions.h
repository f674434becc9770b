#pragma once

#include "model/SampleMapFolderSave.h"
#include "model/SampleMapRegionList.h"
#include "ui/SampleMapImportExportUI.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The sample file commands of the Sample Map page: "Load Samples" and "Save Samples As"
// (one region to a chosen file, several into a chosen folder). Dropped files are
// filtered by handleFilesDropped (model/SampleMapFileDrops.h). Message thread only.
namespace sample_map_file_command_actions
{
// "Load Samples": the chosen files go to onFiles (an empty array on cancel). The page
// passes them on to sample_map_state_actions::importFiles, which ignores an empty list.
void promptLoadSamples (sample_map_import_export_ui::FileChooserSlot& slot,
                        const sample_map_import_export_ui::RememberedFolders& folders,
                        sample_map_import_export_ui::FilesCallback onFiles);

// "Save Samples As" for the selection:
// - no selected index: nothing;
// - several: the folder chooser, opening in the remembered export folder; the chosen
//   folder goes to onFolder (the page passes saveSelectedSamplesToFolder);
// - one: the region at primaryIndex (nothing when that is out of range). The chooser
//   opens on its file name in the remembered export folder (on the folder itself when
//   its filePath is empty, names a folder or has no file name). When a file is chosen
//   and primaryIndex is still in range, saveRegion writes regions[primaryIndex] there;
//   a failure shows its sentence under "Save Samples As".
// `regions` is read again when the chooser closes: it must outlive the slot's open
// chooser (the page owns both).
void promptSaveSelectedSamplesAs (sample_map_import_export_ui::FileChooserSlot& slot,
                                  const sample_map_import_export_ui::RememberedFolders& folders,
                                  int primaryIndex,
                                  const juce::Array<int>& selectedIndices,
                                  const SampleMapRegionList& regions,
                                  sample_map_import_export_ui::FileCallback onFolder,
                                  SaveRegionFunction saveRegion);

// Asks whether files already in the folder are replaced: (question, onAnswer). The
// page passes sample_map_import_export_ui::promptReplaceExistingSamples.
using AskReplaceExistingFunction = std::function<void (const juce::String& question,
                                                       std::function<void (sample_map_import_export_ui::ReplaceExistingSamplesChoice)> onAnswer)>;

// The folder half of "Save Samples As": when `folder` is an existing folder, writes the
// selected regions there under unique names that no region of the map reads
// (planFolderSaveTargets). When some of those names are already taken in the folder,
// askReplace asks first, listing them (replaceExistingFilesQuestion): "Replace" writes
// over them, "Keep Both" saves those regions under numbered names instead, "Cancel"
// (and an unset askReplace) writes nothing. The first failure stops the save and shows
// its sentence under "Save Samples As". onDone (may be empty) gets what was written,
// and runs only when something was attempted. The regions are copied: the map may
// change while the question is open.
void saveSelectedSamplesToFolder (const juce::File& folder,
                                  const juce::Array<int>& selectedIndices,
                                  const SampleMapRegionList& regions,
                                  SaveRegionFunction saveRegion,
                                  AskReplaceExistingFunction askReplace,
                                  std::function<void (const FolderSaveResult&)> onDone = {});
} // namespace sample_map_file_command_actions
