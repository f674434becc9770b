/*
 * Opens the file choosers and question boxes for loading and saving samples and turns their raw
 * results into callbacks. Each chooser function picks a start location, opens the slot with a
 * title, patterns and mode flags, and on the answer records the folder before calling the caller's
 * function. The load prompts report a cancel as an empty result, while the save prompts stay
 * silent on one. The question boxes map a button number to a callback or an enum value. Callbacks
 * capture the folder store by value, since they run after the prompt function's references may
 * have gone.
 */
#include "ui/SampleMapImportExportUI.h"

#include "ui/CorvaneChoiceBox.h"

namespace sample_map_import_export_ui
{
namespace
{
// An unset store function gives an empty File rather than a call on an empty std::function, which
// would throw.
juce::File defaultDirectory (const RememberedFolders& folders, ChooserPurpose purpose)
{
    return folders.getDefaultDirectory ? folders.getDefaultDirectory (purpose) : juce::File();
}

void remember (const RememberedFolders& folders, const juce::File& chosen, ChooserPurpose purpose)
{
    if (folders.rememberSelection)
        folders.rememberSelection (chosen, purpose);
}

// Shared by both multi-file prompts. The same purpose has to be used for the start folder and for
// remembering, otherwise a choice would be recorded under a different kind from the one the
// chooser opened in.
void promptForFiles (FileChooserSlot& slot, const RememberedFolders& folders, FileChooserRequest request,
                     ChooserPurpose purpose, FilesCallback onFiles)
{
    slot.open (request, [folders, purpose, onFiles = std::move (onFiles)] (const juce::Array<juce::File>& chosen)
               {
        // A cancel arrives as an empty array and must not overwrite the remembered folder. With
        // several files only the first is recorded, which is enough because only its folder
        // matters.
        if (! chosen.isEmpty())
            remember (folders, chosen.getFirst(), purpose);

        if (onFiles)
            onFiles (chosen); });
}
} // namespace

// The two functions are replaced as a pair: if only getDefaultDirectory is set, it is dropped too,
// so a store never reads from one place while its writes go nowhere.
RememberedFolders withHomeFolderFallback (RememberedFolders folders)
{
    if (! folders.getDefaultDirectory || ! folders.rememberSelection)
    {
        folders.getDefaultDirectory = [] (ChooserPurpose)
        {
            return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        };
        folders.rememberSelection = [] (const juce::File&, ChooserPurpose) {};
    }
    return folders;
}

void promptLoadSamples (FileChooserSlot& slot, const RememberedFolders& folders, FilesCallback onFiles)
{
    promptForFiles (slot, folders,
                    { "Load Samples", defaultDirectory (folders, ChooserPurpose::importFiles), audioFilePatterns, loadFilesFlags },
                    ChooserPurpose::importFiles, std::move (onFiles));
}

void promptLoadSingleFile (FileChooserSlot& slot, const RememberedFolders& folders, const juce::String& title,
                           const juce::String& patterns, FileCallback onFile)
{
    const FileChooserRequest request { title, defaultDirectory (folders, ChooserPurpose::importFiles), patterns,
                                       loadSingleFileFlags };

    slot.open (request, [folders, onFile = std::move (onFile)] (const juce::Array<juce::File>& chosen)
               {
        // getFirst() on an empty array returns a default File with an empty path, so a cancel
        // needs no separate branch: the path test skips remembering and onFile still receives the
        // empty file.
        const auto file = chosen.getFirst();

        if (file.getFullPathName().isNotEmpty())
            remember (folders, file, ChooserPurpose::importFiles);

        if (onFile)
            onFile (file); });
}

void promptLoadMultipleFiles (FileChooserSlot& slot, const RememberedFolders& folders, const juce::String& title,
                              const juce::File& initialFolder, const juce::String& patterns, ChooserPurpose purpose,
                              FilesCallback onFiles)
{
    // An explicit folder wins over the remembered one. Only the path text is tested, so a folder
    // that doesn't exist is still passed to the chooser.
    const auto location = initialFolder.getFullPathName().isNotEmpty() ? initialFolder : defaultDirectory (folders, purpose);
    promptForFiles (slot, folders, { title, location, patterns, loadFilesFlags }, purpose, std::move (onFiles));
}

void promptSaveSamplesDirectory (FileChooserSlot& slot, const RememberedFolders& folders, const juce::File& initialFolder,
                                 FileCallback onFolder)
{
    const auto location = initialFolder.getFullPathName().isNotEmpty()
                              ? initialFolder
                              : defaultDirectory (folders, ChooserPurpose::exportFiles);

    slot.open ({ "Save selected samples to folder...", location, {}, chooseFolderFlags },
               [folders, onFolder = std::move (onFolder)] (const juce::Array<juce::File>& chosen)
               {
                   const auto folder = chosen.getFirst();

                   // Unlike the load prompts, a cancel ends here without calling onFolder, so the
                   // callback can rely on a non-empty path.
                   if (folder.getFullPathName().isEmpty())
                       return;

                   remember (folders, folder, ChooserPurpose::exportFiles);

                   if (onFolder)
                       onFolder (folder);
               });
}

void promptSaveSingleSample (FileChooserSlot& slot, const RememberedFolders& folders, const juce::File& initialFile,
                             FileCallback onFile)
{
    // No fallback to the remembered folder is made here; the caller has to build initialFile with
    // the folder and the suggested name already in it.
    slot.open ({ "Save sample as...", initialFile, audioFilePatterns, saveFileFlags },
               [folders, onFile = std::move (onFile)] (const juce::Array<juce::File>& chosen)
               {
                   const auto file = chosen.getFirst();

                   if (file.getFullPathName().isEmpty())
                       return;

                   // The purpose is exportFiles, so saving a sample leaves the import folder as it
                   // was.
                   remember (folders, file, ChooserPurpose::exportFiles);

                   if (onFile)
                       onFile (file);
               });
}

void promptProjectImportMode (juce::Component* context, const juce::String& title, const juce::String& message,
                              std::function<void()> onAdd, std::function<void()> onReplace)
{
    using corvane::ui::ChoiceBox;
    using corvane::ui::ProjectImportModeChoice;

    // Any result other than add or replace falls through both tests, so dismissing the box changes
    // nothing. An empty callback is skipped in the same way.
    ChoiceBox::show (ChoiceBox::projectImportMode (title, message, context),
                     [onAdd = std::move (onAdd), onReplace = std::move (onReplace)] (int result)
                     {
                         if (result == (int) ProjectImportModeChoice::add && onAdd)
                             onAdd();
                         else if (result == (int) ProjectImportModeChoice::replace && onReplace)
                             onReplace();
                     });
}

// Return and Escape both belong to "Cancel", so a reflexive key press can't overwrite files; the
// two saving answers need a deliberate click. The enum values are the button results, so
// promptReplaceExistingSamples must switch on the same values.
corvane::ui::ChoiceBox::Options replaceExistingSamplesOptions (const juce::String& message, juce::Component* context)
{
    const juce::KeyPress returnKey { juce::KeyPress::returnKey };
    const juce::KeyPress escapeKey { juce::KeyPress::escapeKey };

    return { juce::MessageBoxIconType::WarningIcon,
             "Save Samples As",
             message,
             { { "Replace", (int) ReplaceExistingSamplesChoice::replace, {}, {} },
               { "Keep Both", (int) ReplaceExistingSamplesChoice::keepBoth, {}, {} },
               { "Cancel", (int) ReplaceExistingSamplesChoice::cancel, returnKey, escapeKey } },
             (int) ReplaceExistingSamplesChoice::cancel,
             context };
}

void promptReplaceExistingSamples (juce::Component* context, const juce::String& message,
                                   std::function<void (ReplaceExistingSamplesChoice)> onAnswer)
{
    corvane::ui::ChoiceBox::show (replaceExistingSamplesOptions (message, context),
                                  [onAnswer = std::move (onAnswer)] (int result)
                                  {
                                      if (! onAnswer)
                                          return;

                                      // The box reports a plain int. Only the two exact saving
                                      // values are passed on as such; every other number becomes
                                      // cancel, so an unexpected result can never lead to a write.
                                      switch (result)
                                      {
                                          case (int) ReplaceExistingSamplesChoice::replace:
                                              onAnswer (ReplaceExistingSamplesChoice::replace);
                                              return;
                                          case (int) ReplaceExistingSamplesChoice::keepBoth:
                                              onAnswer (ReplaceExistingSamplesChoice::keepBoth);
                                              return;
                                          default:
                                              onAnswer (ReplaceExistingSamplesChoice::cancel);
                                              return;
                                      }
                                  });
}
} // namespace sample_map_import_export_ui
