/*
 * Lets the user pick an SFZ or SF2 file, and separately imports a given file and reports how it
 * went. The two halves meet only in the caller: a prompt hands the chosen file to onChosen, which
 * has to start the import itself. Both formats share one path and differ in the file pattern, the
 * importer and the texts, which travel with the result in an Outcome.
 */
#include "import/SampleMapImportExportController.h"

#include "import/CorvaneSf2Importer.h"
#include "import/CorvaneSfzImporter.h"
#include "ui/CenteredMessagePrompt.h"

SampleMapImportExportController::SampleMapImportExportController (sample_map_import_export_ui::FileChooserSlot& chooserSlot,
                                                                  sample_map_import_export_ui::RememberedFolders folders,
                                                                  ShowMessage showMessage)
    : slot (chooserSlot), rememberedFolders (std::move (folders)), show (std::move (showMessage))
{
    // From here on show can be called, so the import methods always have a way to report to the
    // user.
    if (! show)
        show = [] (juce::Component* parent, const juce::String& title, const juce::String& message)
        {
            corvane::ui::showCenteredMessagePrompt (parent, title, message, "OK", 1.0f, {});
        };
}

void SampleMapImportExportController::promptSingleFile (const juce::String& title, const juce::String& patterns,
                                                        sample_map_import_export_ui::FileCallback onChosen)
{
    // The callback owns onChosen and captures nothing of the controller, so it stays valid if it
    // runs after the controller is gone.
    sample_map_import_export_ui::promptLoadSingleFile (slot, rememberedFolders, title, patterns,
                                                       [onChosen = std::move (onChosen)] (const juce::File& file)
                                                       {
                                                           // An empty file: the chooser was cancelled.
                                                           if (file != juce::File() && onChosen)
                                                               onChosen (file);
                                                       });
}

void SampleMapImportExportController::promptImportSfz (sample_map_import_export_ui::FileCallback onChosen)
{
    promptSingleFile (sfzTitle, "*.sfz", std::move (onChosen));
}

void SampleMapImportExportController::promptImportSf2 (sample_map_import_export_ui::FileCallback onChosen)
{
    promptSingleFile (sf2Title, "*.sf2", std::move (onChosen));
}

bool SampleMapImportExportController::importSfzFile (juce::Component* parent, const juce::File& file,
                                                     const ImportCallback& onImported)
{
    auto result = corvane::sfz_import::importFile (file);
    // The braces fill Outcome in the order its fields are declared. The three texts in front have
    // the same type, so swapping them would still compile and show the wrong one.
    return handleImportedProjectResult (parent,
                                        { sfzTitle, sfzWarningsTitle, sfzFallbackError, std::move (result.samples),
                                          result.error, result.warnings },
                                        file, onImported, show);
}

bool SampleMapImportExportController::importSf2File (juce::Component* parent, const juce::File& file,
                                                     const ImportCallback& onImported)
{
    auto result = corvane::sf2_import::importFile (file);
    return handleImportedProjectResult (parent,
                                        { sf2Title, sf2WarningsTitle, sf2FallbackError, std::move (result.samples),
                                          result.error, result.warnings },
                                        file, onImported, show);
}

bool SampleMapImportExportController::handleImportedProjectResult (juce::Component* parent, const Outcome& outcome,
                                                                   const juce::File& file, const ImportCallback& onImported,
                                                                   const ShowMessage& showMessage)
{
    // The samples alone decide between success and failure. Without any, only the error or its
    // fallback is shown, and warnings are dropped.
    if (outcome.samples.isEmpty())
    {
        if (showMessage)
            showMessage (parent, outcome.title, outcome.error.isNotEmpty() ? outcome.error : outcome.fallbackError);
        return false;
    }

    // The samples are passed by reference to an Outcome that the import methods build just for
    // this call, so a callback that needs them later must copy them. An empty callback is skipped
    // and the result is still true.
    if (onImported)
        onImported (outcome.title, outcome.samples, file);

    // Comes after the callback, so the samples have been handed over before the user is told of
    // warnings.
    if (outcome.warnings.isNotEmpty() && showMessage)
        showMessage (parent, outcome.warningsTitle, outcome.warnings);

    return true;
}
