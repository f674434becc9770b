/*
 * Carries out the load and save commands for samples, from the file chooser to the written files.
 * Saving takes one of two paths: a single selected sample is written as soon as its file is
 * chosen, while several only yield a folder through onFolder. Writing into a folder is the job of
 * saveSelectedSamplesToFolder, which plans the targets, asks about files already there and then
 * saves. The choosers answer later, so what each callback captures must still hold by then.
 */
#include "ui/SampleMapFileCommandActions.h"
#include "model/SampleMapRegionList.h"

#include "ui/CenteredMessagePrompt.h"

namespace sample_map_file_command_actions
{
namespace
{
const juce::String saveSamplesAsTitle { "Save Samples As" };

void showSaveFailure (const juce::String& error)
{
    corvane::ui::showCenteredMessagePrompt (nullptr, saveSamplesAsTitle, error, "OK", 1.0f, {});
}
} // namespace

void promptLoadSamples (sample_map_import_export_ui::FileChooserSlot& slot,
                        const sample_map_import_export_ui::RememberedFolders& folders,
                        sample_map_import_export_ui::FilesCallback onFiles)
{
    sample_map_import_export_ui::promptLoadSamples (slot, folders,
                                                    [onFiles = std::move (onFiles)] (const juce::Array<juce::File>& chosen)
                                                    {
                                                        if (onFiles)
                                                            onFiles (chosen);
                                                    });
}

void promptSaveSelectedSamplesAs (sample_map_import_export_ui::FileChooserSlot& slot,
                                  const sample_map_import_export_ui::RememberedFolders& folders,
                                  int primaryIndex,
                                  const juce::Array<int>& selectedIndices,
                                  const SampleMapRegionList& regions,
                                  sample_map_import_export_ui::FileCallback onFolder,
                                  SaveRegionFunction saveRegion)
{
    using sample_map_import_export_ui::ChooserPurpose;

    if (selectedIndices.isEmpty())
        return;

    const auto exportFolder = folders.getDefaultDirectory ? folders.getDefaultDirectory (ChooserPurpose::exportFiles)
                                                          : juce::File();

    // With several samples only the folder is asked for here; primaryIndex, regions and saveRegion
    // play no part on this path.
    if (selectedIndices.size() > 1)
    {
        sample_map_import_export_ui::promptSaveSamplesDirectory (slot, folders, exportFolder,
                                                                 [onFolder = std::move (onFolder)] (const juce::File& folder)
                                                                 {
                                                                     if (onFolder)
                                                                         onFolder (folder);
                                                                 });
        return;
    }

    // The sample saved is the one at primaryIndex, which is not checked against selectedIndices.
    if (! juce::isPositiveAndBelow (primaryIndex, regions.size()))
        return;

    auto initialFile = exportFolder;
    const auto& path = regions.getReference (primaryIndex).filePath;

    // The absolute-path test comes first because juce::File expects an absolute path in its
    // constructor.
    const bool namesFolder = juce::File::isAbsolutePath (path) && juce::File (path).isDirectory();

    // Suggests the sample's own file name inside the export folder: "/kits/Snare.wav" with the
    // export folder "/out" gives "/out/Snare.wav". An empty path, or one that names an existing
    // folder, leaves the bare export folder as the suggestion.
    if (path.isNotEmpty() && ! namesFolder)
        if (const auto name = juce::File::createFileWithoutCheckingPath (path).getFileName(); name.isNotEmpty())
            initialFile = exportFolder.getChildFile (name);

    // The list is captured by address, so it must outlive the open chooser, and the region is read
    // only when the file has been chosen.
    sample_map_import_export_ui::promptSaveSingleSample (
        slot, folders, initialFile,
        [regions = &regions, primaryIndex, saveRegion = std::move (saveRegion)] (const juce::File& file)
        {
            // The list may have shrunk while the chooser was open. The lower bound was checked
            // before opening, so only the upper one is tested again.
            if (primaryIndex >= regions->size())
                return;

            juce::String error;

            if (saveRegion && saveRegion (regions->getReference (primaryIndex), file, error))
                return;

            // Also reached when saveRegion is empty; the general message stands in whenever no
            // error text was given.
            showSaveFailure (error.isNotEmpty() ? error : "Couldn't save " + file.getFileName() + ".");
        });
}

void saveSelectedSamplesToFolder (const juce::File& folder,
                                  const juce::Array<int>& selectedIndices,
                                  const SampleMapRegionList& regions,
                                  SaveRegionFunction saveRegion,
                                  AskReplaceExistingFunction askReplace,
                                  std::function<void (const FolderSaveResult&)> onDone)
{
    using sample_map_import_export_ui::ReplaceExistingSamplesChoice;

    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return;

    // Holds its own copy of the regions, because the question about existing files may be answered
    // after the caller's list has changed, and the planned targets belong to the list as it was.
    auto save = [regions, saveRegion = std::move (saveRegion),
                 onDone = std::move (onDone)] (const juce::Array<FolderSaveTarget>& targets)
    {
        const auto result = saveRegionsToFolder (regions, targets, saveRegion);

        if (! result.succeeded())
            showSaveFailure (result.error);

        // Runs after a failed save too, so onDone has to look at the result.
        if (onDone)
            onDone (result);
    };

    // Planned first as if existing files were to be replaced, which shows the names that collide.
    const auto targets = planFolderSaveTargets (regions, selectedIndices, folder, ExistingFolderFiles::replace);
    const auto existing = targetsThatExist (targets);

    if (existing.isEmpty())
    {
        save (targets);
        return;
    }

    // With files in the way and nobody to ask, nothing is written and onDone does not run.
    if (! askReplace)
        return;

    // Any answer other than replace or keepBoth saves nothing and skips onDone. For keepBoth the
    // targets are planned afresh when the answer arrives, from the same copied regions and
    // indices.
    askReplace (replaceExistingFilesQuestion (folder, existing),
                [save = std::move (save), targets, regions, selectedIndices, folder] (ReplaceExistingSamplesChoice choice)
                {
                    if (choice == ReplaceExistingSamplesChoice::replace)
                        save (targets);
                    else if (choice == ReplaceExistingSamplesChoice::keepBoth)
                        save (planFolderSaveTargets (regions, selectedIndices, folder, ExistingFolderFiles::keepThem));
                });
}
} // namespace sample_map_file_command_actions
