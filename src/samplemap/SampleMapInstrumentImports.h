#pragma once

#include "model/CorvanePerrowNativeLayerTemplateState.h"
#include "model/SampleMapImportedSampleInfo.h"
#include "samplemap/SampleMapInstrumentImportController.h"
#include "samplemap/SampleMapShellPage.h"
#include "ui/SampleMapImportExportUI.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SampleMapView;

// The Sample Map page's instrument imports: SFZ and SF2 files, the arranger's native
// sample maps and imported audio files into the page's map, with the add-or-replace
// question and the new layers and regions (SampleMapInstrumentImports.cpp). Owned by
// the page, which it outlives never; its choosers use the page's chooser slot and its
// messages the page's showMessage. Message thread only.
class SampleMapInstrumentImports : public SampleMapInstrumentImporter
{
public:
    SampleMapInstrumentImports (SampleMapView& page, sample_map_import_export_ui::FileChooserSlot& chooserSlot,
                                const sample_map_import_export_ui::RememberedFolders& rememberedFolders);

    // Owner callbacks; each is called only when set.
    // An instrument file was imported: (file, replaced), replaced true when the import
    // replaced the map (or filled an empty one), which makes the project a new one.
    std::function<void (const juce::File&, bool)> onInstrumentFileImported;
    // Several instrument files replaced the map (or filled an empty one) in one import:
    // the project becomes a new one, with no one file to name it after.
    std::function<void()> onSeveralFilesReplacedMap;
    // Asked before an instrument import replaces a map that has content (a region or
    // more than one layer): calls its argument with true
    // when the current project may be given up (nothing unsaved, or the user said so),
    // false to leave everything as it is. Unset: the import goes on.
    std::function<void (std::function<void (bool mayReplace)>)> confirmReplaceProject;

    // Sets confirmReplaceProject, onInstrumentFileImported and onSeveralFilesReplacedMap.
    void setImportCallbacks (SampleMapInstrumentImporter::Callbacks callbacks) override;

    // Places imported samples into the map (one undo step) and publishes.
    void importSampleInfos (const juce::Array<SampleMapImportedSampleInfo>& infos, const juce::String& title);
    // Imports audio files (a drop, "Load Samples") and places them with importSampleInfos.
    void importAudioFiles (const juce::Array<juce::File>& files);

    // Instrument import: SFZ and SF2 files into the map (SampleMapInstrumentImports.cpp).
    // The "Import SFZ" / "Import SF2" choosers, in the page's chooser slot.
    void promptImportSfz() override;
    void promptImportSf2() override;
    // Runs the importer on the file on a worker behind a progress window titled as the
    // import, with "Cancel", and returns at once. Then, on the message thread: its error
    // under the import's title, or its samples on to promptImportProjectSampleInfos and
    // its warnings once they are placed; onFinished hears whether samples were handed
    // on. A cancelled import shows nothing, changes nothing and hears false. Nothing
    // runs once the page is gone.
    void importSfzFile (const juce::File& file, std::function<void (bool imported)> onFinished = {}) override;
    void importSf2File (const juce::File& file, std::function<void (bool imported)> onFinished = {}) override;
    // Runs an instrument import's job and hands its outcome to the completion on the
    // message thread. Tests replace it (to run the job inline, or hold it); empty: the
    // progress window.
    SampleMapInstrumentImportController::Launcher instrumentImportLauncher;
    // Replaces an empty map (no region, at most one layer) at once; otherwise asks "Add",
    // "Replace" or "Cancel" under `title`. "Replace" first asks confirmReplaceProject and
    // stops when it says no. Then importProjectSampleInfos, the owner's
    // onInstrumentFileImported (file, whether the map was replaced or empty; right after
    // the import's undo step, and only when it placed samples) and afterImported (the
    // import's warnings); none of them after "Cancel" or a no.
    void promptImportProjectSampleInfos (const juce::String& title, const juce::Array<SampleMapImportedSampleInfo>& infos,
                                         const juce::File& file, std::function<void()> afterImported = {});
    // One undo step: one new layer a group of the samples, added after the layers or
    // replacing the map; the new layers and regions become the selection. The map's
    // arranger-native templates are dropped in the same step (undo brings them back);
    // `templates`, when given and one for each new layer, take the new layers' ids in
    // creation order and become the map's templates in that step. False when there
    // were no samples: no step, and the map keeps its layers and regions.
    // An import that would leave the project past a limit of the project reader's
    // (refusalToPlace) is refused: its sentence is shown under `title`, false, and
    // nothing changes.
    bool importProjectSampleInfos (const juce::Array<SampleMapImportedSampleInfo>& infos, bool replace);
    bool importProjectSampleInfos (const juce::Array<SampleMapImportedSampleInfo>& infos, bool replace,
                                   const juce::Array<CorvanePerrowNativeLayerTemplateState>* templates,
                                   const juce::String& title = "Import");
    // The sentence refusing importProjectSampleInfos of these samples (one layer for
    // each group, one region for each sample, all selected afterwards); empty when they
    // may be placed.
    juce::String refusalToPlace (const juce::Array<SampleMapImportedSampleInfo>& infos, bool replace,
                                 const juce::Array<CorvanePerrowNativeLayerTemplateState>* templates) const;
    const juce::Array<CorvanePerrowNativeLayerTemplateState>& getPerrowNativeLayerTemplates() const noexcept;

    // The arranger's native sample maps into the map (SampleMapInstrumentImports.cpp).
    // The "Import MSAMP" chooser (several files); the chosen files go to
    // importPerrowNativeSampleMapFiles.
    void promptImportPerrowNativeSampleMaps() override;
    // Imports the files behind the progress window "Importing MSAMP" and returns at once
    // (false for an empty list). Then: nothing after a cancel; the error under "Import
    // MSAMP"; or the add-or-replace question (a map with content), the layers with their
    // templates, the warnings under "MSAMP Import Warnings" and, for one file,
    // onInstrumentFileImported, for several that replaced the map (or filled an empty
    // one) onSeveralFilesReplacedMap. onFinished hears whether layers were added.
    bool importPerrowNativeSampleMapFiles (const juce::Array<juce::File>& files,
                                           std::function<void (bool imported)> onFinished = {}) override;

private:
    void showRefusal (const juce::String& title, const juce::String& message);

    SampleMapView& page;
    sample_map_import_export_ui::FileChooserSlot& chooserSlot;
    const sample_map_import_export_ui::RememberedFolders& rememberedFolders;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SampleMapInstrumentImports)
    JUCE_DECLARE_NON_COPYABLE (SampleMapInstrumentImports)
};
