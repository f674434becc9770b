#pragma once

#include "model/SampleMapImportedSampleInfo.h"
#include "ui/SampleMapImportExportUI.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The Sample Map page's road for one SFZ or SoundFont 2 file: the chooser of "Import
// SFZ" / "Import SF2" in the page's one chooser slot, the importer run on the chosen
// file (synchronously: the importers read the file and, for SF2, write the extracted
// audio into the imported-audio cache) and the report of its outcome. The page owns
// the slot and builds a controller over it whenever it needs one; the controller holds
// nothing else. Message thread only.
class SampleMapImportExportController
{
public:
    // Receives (title, samples, imported file) after a successful import.
    using ImportCallback = std::function<void (const juce::String& title,
                                               const juce::Array<SampleMapImportedSampleInfo>& samples,
                                               const juce::File& file)>;
    // Shows (parent, title, message) to the user with the button "OK".
    using ShowMessage = std::function<void (juce::Component* parent, const juce::String& title, const juce::String& message)>;

    // `showMessage` empty: corvane::ui::showCenteredMessagePrompt.
    SampleMapImportExportController (sample_map_import_export_ui::FileChooserSlot& chooserSlot,
                                     sample_map_import_export_ui::RememberedFolders folders,
                                     ShowMessage showMessage = {});

    // The single-file chooser titled "Import SFZ" ("*.sfz") / "Import SF2" ("*.sf2") in
    // the remembered import folder; onChosen runs with the chosen file, never on cancel.
    void promptImportSfz (sample_map_import_export_ui::FileCallback onChosen);
    void promptImportSf2 (sample_map_import_export_ui::FileCallback onChosen);

    // Runs corvane::sfz_import::importFile / corvane::sf2_import::importFile on the file
    // and reports through handleImportedProjectResult with the importer's titles. True
    // when samples were handed to onImported.
    bool importSfzFile (juce::Component* parent, const juce::File& file, const ImportCallback& onImported);
    bool importSf2File (juce::Component* parent, const juce::File& file, const ImportCallback& onImported);

    // The importers' texts.
    static inline const juce::String sfzTitle { "Import SFZ" };
    static inline const juce::String sf2Title { "Import SF2" };
    static inline const juce::String sfzWarningsTitle { "SFZ Import Warnings" };
    static inline const juce::String sf2WarningsTitle { "SF2 Import Warnings" };
    static inline const juce::String sfzFallbackError { "Couldn't import the SFZ file." };
    static inline const juce::String sf2FallbackError { "Couldn't import the SF2 file." };

    // The outcome of one import. With samples: onImported (title, samples, file), then
    // the warnings (when not empty) under warningsTitle; true. Without: the error, or
    // fallbackError when it is empty, under title; false. An error given beside samples
    // is not shown.
    struct Outcome
    {
        juce::String title, warningsTitle, fallbackError;
        juce::Array<SampleMapImportedSampleInfo> samples;
        juce::String error, warnings;
    };
    static bool handleImportedProjectResult (juce::Component* parent, const Outcome& outcome, const juce::File& file,
                                             const ImportCallback& onImported, const ShowMessage& showMessage);

private:
    void promptSingleFile (const juce::String& title, const juce::String& patterns,
                           sample_map_import_export_ui::FileCallback onChosen);

    sample_map_import_export_ui::FileChooserSlot& slot;
    sample_map_import_export_ui::RememberedFolders rememberedFolders;
    ShowMessage show;
};
