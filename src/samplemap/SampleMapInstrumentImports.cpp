#include "samplemap/SampleMapInstrumentImports.h"

#include "document/SampleMapDocumentOperations.h"
#include "import/CorvanePerrowNativeImporter.h"
#include "import/SampleMapProjectImport.h"
#include "model/SampleMapImportPlacement.h"
#include "model/SampleMapLayerSelectionOperations.h"
#include "model/files/LargeBufferHint.h"
#include "samplemap/SampleMapView.h"
#include "ui/CenteredMessagePrompt.h"
#include "ui/SampleMapImportActions.h"

#include <algorithm>
#include <memory>

// SFZ and SF2 instruments into the map: the choosers, the importers run behind the
// progress window, their reports, the add-or-replace question and the new layers and
// regions. Message thread.

namespace
{
SampleMapInstrumentImportController makeController (SampleMapView& page, sample_map_import_export_ui::FileChooserSlot& slot,
                                                    const sample_map_import_export_ui::RememberedFolders& folders,
                                                    const SampleMapInstrumentImportController::Launcher& launcher)
{
    juce::WeakReference<SampleMapView> self (&page);
    return SampleMapInstrumentImportController (
        slot, folders,
        [self] (juce::Component* parent, const juce::String& title, const juce::String& message)
        {
            if (self != nullptr && self->showMessage)
                self->showMessage (title, message);
            else
                corvane::ui::showCenteredMessagePrompt (parent, title, message, "OK", 1.0f, {});
        },
        launcher);
}

SampleMapInstrumentImportController::ImportCallback askAddOrReplace (SampleMapInstrumentImports& imports)
{
    juce::WeakReference<SampleMapInstrumentImports> self (&imports);
    return [self] (const juce::String& title, const juce::Array<SampleMapImportedSampleInfo>& infos, const juce::File& imported,
                   SampleMapInstrumentImportController::ShowWarnings showWarnings)
    {
        if (self != nullptr)
            self->promptImportProjectSampleInfos (title, infos, imported, std::move (showWarnings));
    };
}
} // namespace

SampleMapInstrumentImports::SampleMapInstrumentImports (SampleMapView& ownerPage,
                                                        sample_map_import_export_ui::FileChooserSlot& slot,
                                                        const sample_map_import_export_ui::RememberedFolders& folders)
    : page (ownerPage), chooserSlot (slot), rememberedFolders (folders)
{
}

void SampleMapInstrumentImports::setImportCallbacks (SampleMapInstrumentImporter::Callbacks callbacks)
{
    confirmReplaceProject = std::move (callbacks.confirmReplaceProject);
    onInstrumentFileImported = std::move (callbacks.fileImported);
    onSeveralFilesReplacedMap = std::move (callbacks.severalFilesReplacedMap);
}

const juce::Array<CorvanePerrowNativeLayerTemplateState>& SampleMapInstrumentImports::getPerrowNativeLayerTemplates() const noexcept
{
    return page.getDocument().getState().perrowNativeLayerTemplates;
}

void SampleMapInstrumentImports::promptImportSfz()
{
    juce::WeakReference<SampleMapInstrumentImports> self (this);
    const auto folders = sample_map_import_export_ui::withHomeFolderFallback (rememberedFolders);
    makeController (page, chooserSlot, folders, instrumentImportLauncher)
        .promptImportSfz ([self] (const juce::File& file)
                          {
                              if (self != nullptr)
                                  self->importSfzFile (file); });
}

void SampleMapInstrumentImports::promptImportSf2()
{
    juce::WeakReference<SampleMapInstrumentImports> self (this);
    const auto folders = sample_map_import_export_ui::withHomeFolderFallback (rememberedFolders);
    makeController (page, chooserSlot, folders, instrumentImportLauncher)
        .promptImportSf2 ([self] (const juce::File& file)
                          {
                              if (self != nullptr)
                                  self->importSf2File (file); });
}

void SampleMapInstrumentImports::importSfzFile (const juce::File& file, std::function<void (bool imported)> onFinished)
{
    makeController (page, chooserSlot, rememberedFolders, instrumentImportLauncher)
        .importSfzFile (&page, file, askAddOrReplace (*this), std::move (onFinished));
}

void SampleMapInstrumentImports::importSf2File (const juce::File& file, std::function<void (bool imported)> onFinished)
{
    makeController (page, chooserSlot, rememberedFolders, instrumentImportLauncher)
        .importSf2File (&page, file, askAddOrReplace (*this), std::move (onFinished));
}

void SampleMapInstrumentImports::promptImportProjectSampleInfos (const juce::String& title,
                                                                 const juce::Array<SampleMapImportedSampleInfo>& infos,
                                                                 const juce::File& file, std::function<void()> afterImported)
{
    auto& document = page.getDocument();
    const bool hasContent = ! document.getState().regions.isEmpty() || document.getState().layers.size() > 1;
    juce::WeakReference<SampleMapInstrumentImports> self (this);

    // The question may outlive the caller's arrays: the completion keeps copies.
    sample_map_state_actions::promptImportProjectSampleInfos (
        &page, title, infos, hasContent,
        [self, infos, file, hasContent, afterImported, title] (bool replace)
        {
            if (self == nullptr)
                return;

            // Samples that would leave the project past a limit are refused before
            // anything is asked or changes.
            if (const auto refusal = self->refusalToPlace (infos, replace, nullptr); refusal.isNotEmpty())
            {
                self->showRefusal (title, refusal);
                return;
            }

            const auto apply = [self, infos, file, replace, afterImported, title]
            {
                if (self == nullptr)
                    return;

                // Only a map that took the samples (in one undo step) is the file's.
                const bool placed = self->importProjectSampleInfos (infos, replace, nullptr, title);

                if (placed && self != nullptr && self->onInstrumentFileImported)
                    self->onInstrumentFileImported (file, replace);

                // Only now, with every question answered, may a report open.
                if (self != nullptr && afterImported)
                    afterImported();
            };

            // Replacing a map with content gives up the current project: its unsaved
            // changes are asked about first. An empty map loses nothing.
            if (replace && hasContent && self->confirmReplaceProject)
                self->confirmReplaceProject ([apply] (bool mayReplace)
                                             {
                                                 if (mayReplace)
                                                     apply(); });
            else
                apply();
        });
}

bool SampleMapInstrumentImports::importProjectSampleInfos (const juce::Array<SampleMapImportedSampleInfo>& infos, bool replace)
{
    return importProjectSampleInfos (infos, replace, nullptr);
}

juce::String SampleMapInstrumentImports::refusalToPlace (const juce::Array<SampleMapImportedSampleInfo>& infos, bool replace,
                                                         const juce::Array<CorvanePerrowNativeLayerTemplateState>* templates) const
{
    project_size_limits::Addition addition;
    addition.replacesMap = replace;
    addition.layersAdded = sample_map_project_import_command_actions::detail::groupImportedSamples (infos).size();
    addition.layersSelected = addition.layersAdded;
    addition.regionsAdded = infos.size();
    for (const auto& info : infos)
        addition.regionElementsAdded += project_size_limits::elementsOf (info);

    if (templates != nullptr && ! templates->isEmpty())
    {
        addition.templateElementsAdded = 2;
        for (const auto& layerTemplate : *templates)
            addition.templateElementsAdded += project_size_limits::elementsOf (layerTemplate);
    }

    return page.refusalToAdd (addition);
}

void SampleMapInstrumentImports::showRefusal (const juce::String& title, const juce::String& message)
{
    if (page.showMessage)
        page.showMessage (title, message);
    else
        corvane::ui::showCenteredMessagePrompt (&page, title, message, "OK", 1.0f, {});
}

bool SampleMapInstrumentImports::importProjectSampleInfos (const juce::Array<SampleMapImportedSampleInfo>& infos, bool replace,
                                                           const juce::Array<CorvanePerrowNativeLayerTemplateState>* templates,
                                                           const juce::String& title)
{
    auto& document = page.getDocument();
    namespace import_actions = sample_map_project_import_command_actions;

    if (infos.isEmpty())
    {
        // Nothing imported: the map keeps no templates; no undo step and no edit of
        // the map, but its observers hear of it.
        auto edit = document.beginEdit (false);
        if (! edit.state().perrowNativeLayerTemplates.isEmpty())
        {
            edit.state().perrowNativeLayerTemplates.clear();
            edit.changed (SampleMapChange::layers);
        }
        edit.noEditOfTheMap();
        document.commit (edit.finish());
        return false;
    }

    if (const auto refusal = refusalToPlace (infos, replace, templates); refusal.isNotEmpty())
    {
        showRefusal (title, refusal);
        return false;
    }

    const auto groups = import_actions::detail::groupImportedSamples (infos);

    // One undo step: the new layers and regions, selected. The step is taken before the
    // templates are dropped, so undo gives the earlier templates back.
    auto edit = document.beginEdit();
    auto& s = edit.state();
    s.perrowNativeLayerTemplates.clear();

    // The stored per-layer selections name layers that a replace removes.
    if (replace)
        s.layerSelections.clear();

    // A map made from an SF2 bank plays velocity as the bank did, through SoundFont's
    // default modulator, until the sensitivity is edited; a map made from anything else
    // plays the sensitivity. Added regions leave the map's response as it was.
    if (replace)
    {
        s.soundFontVelocityResponse = std::all_of (infos.begin(), infos.end(), [] (const SampleMapImportedSampleInfo& info)
                                                   { return info.source.kind == (int) SampleMapSourceKind::sf2Sample; });
        edit.changed (SampleMapChange::instrument);
    }

    const auto result = import_actions::applyImportedSamples (
        groups, replace,
        { s.layers, s.regions, s.selectedLayerIds, s.selectedLayerId, s.selectedRegionIndices, s.primaryRegionIndex });

    // Each template follows the layer made from it, in creation order; a count that
    // doesn't match keeps none.
    if (templates != nullptr && templates->size() == s.selectedLayerIds.size())
        for (int i = 0; i < templates->size(); ++i)
        {
            auto copy = templates->getReference (i);
            copy.layerId = s.selectedLayerIds[i];
            s.perrowNativeLayerTemplates.add (std::move (copy));
        }

    sample_map_document_operations::storeLayerSelection (s);
    sample_map_layer_selection_operations::rebuildStoredSelectionsAfterRegionMutation (s.layerSelections, s.regions);
    edit.changed (SampleMapChange::regionSet | SampleMapChange::layers | SampleMapChange::selection
                  | SampleMapChange::regionAudio);
    document.commit (edit.finish());

    // Once this message is handled, the import's copies are gone (the groups here, the
    // importer's records the caller holds); the blocks they leave would stay resident
    // beside the audio the page now loads.
    juce::MessageManager::callAsync ([]
                                     { large_buffer_hint::releaseFreeMemory(); });

    if (result.notPlaced > 0 && page.showMessage)
    {
        juce::StringArray names;
        for (const auto id : document.getState().selectedLayerIds)
            names.add (sample_map_import_placement::layerDisplayName (document.getState().layers, id));
        page.showMessage ("Import", sample_map_import_placement::notPlacedMessage (result.notPlaced, names));
    }
    return true;
}

//==============================================================================
// The arranger's native sample maps into the map: the "Import MSAMP" chooser, the
// importer behind the progress window, the add-or-replace question, the layers with
// their templates (re-keyed to the new layers' ids in the same undo step), the warnings
// and the project naming of a single imported file. Message thread; only the importer
// runs on the progress window's worker.

namespace
{
const juce::String importTitle { "Import MSAMP" };
const juce::String progressTitle { "Importing MSAMP" };
const juce::String warningsTitle { "MSAMP Import Warnings" };
const juce::String fallbackError { "Couldn't import the Perrow native sample maps." };
} // namespace

void SampleMapInstrumentImports::promptImportPerrowNativeSampleMaps()
{
    juce::WeakReference<SampleMapInstrumentImports> self (this);
    const auto folders = sample_map_import_export_ui::withHomeFolderFallback (rememberedFolders);
    sample_map_import_export_ui::promptLoadMultipleFiles (
        chooserSlot, folders, importTitle, {}, "*.msamp", sample_map_import_export_ui::ChooserPurpose::perrowNativeSampleMaps,
        [self] (const juce::Array<juce::File>& files)
        {
            if (self != nullptr && ! files.isEmpty())
                self->importPerrowNativeSampleMapFiles (files);
        });
}

bool SampleMapInstrumentImports::importPerrowNativeSampleMapFiles (const juce::Array<juce::File>& files,
                                                                   std::function<void (bool imported)> onFinished)
{
    auto& document = page.getDocument();
    if (files.isEmpty())
        return false;

    const bool hasExistingContent = ! document.getState().regions.isEmpty() || document.getState().layers.size() > 1;
    juce::WeakReference<SampleMapInstrumentImports> self (this);

    // The templates travel beside the launcher's outcome, which carries samples only.
    auto templates = std::make_shared<juce::Array<CorvanePerrowNativeLayerTemplateState>>();

    SampleMapInstrumentImportController::Job job = [files, templates] (const std::function<bool (double)>& progress)
    {
        auto result = CorvanePerrowNativeImporter::importFiles (files, progress);
        *templates = std::move (result.layerTemplates);
        SampleMapInstrumentImportController::Outcome outcome { importTitle, warningsTitle, fallbackError,
                                                               std::move (result.samples), result.error, result.warnings };
        outcome.cancelled = result.cancelled;
        return outcome;
    };

    auto finish = [onFinished] (bool imported)
    {
        if (onFinished)
            onFinished (imported);
    };

    SampleMapInstrumentImportController::Completion completion =
        [self, files, templates, hasExistingContent, finish] (const SampleMapInstrumentImportController::Outcome& outcome)
    {
        if (self == nullptr)
            return;

        if (outcome.cancelled)
            return finish (false);

        const auto show = [self] (const juce::String& title, const juce::String& text, float heightScale)
        {
            if (self == nullptr)
                return;

            if (self->page.showMessage)
                self->page.showMessage (title, text);
            else
                corvane::ui::showCenteredMessagePrompt (&self->page, title, text, "OK", heightScale, {});
        };

        if (outcome.samples.isEmpty())
        {
            show (importTitle, outcome.error.isNotEmpty() ? outcome.error : fallbackError, 1.0f);
            return finish (false);
        }

        const auto samples = outcome.samples;
        const auto warnings = outcome.warnings;

        sample_map_state_actions::promptImportProjectSampleInfos (
            &self->page, importTitle, samples, hasExistingContent,
            [self, files, templates, hasExistingContent, samples, warnings, show, finish] (bool replace)
            {
                if (self == nullptr)
                    return;

                // Maps that would leave the project past a limit are refused before
                // anything is asked or changes. Added to a map with content, the map
                // keeps no templates at all.
                const bool keepTemplates = replace || ! hasExistingContent;
                if (const auto refusal = self->refusalToPlace (samples, replace, keepTemplates ? templates.get() : nullptr);
                    refusal.isNotEmpty())
                {
                    show (importTitle, refusal, 1.0f);
                    return finish (false);
                }

                const auto apply = [self, files, templates, hasExistingContent, samples, warnings, show, finish, replace, keepTemplates]
                {
                    if (self == nullptr)
                        return;

                    const bool placed = self->importProjectSampleInfos (samples, replace, keepTemplates ? templates.get() : nullptr,
                                                                        importTitle);

                    if (warnings.isNotEmpty())
                        show (warningsTitle, warnings, 1.5f);

                    const bool replacedMap = replace || ! hasExistingContent;
                    if (placed && self != nullptr && files.size() == 1 && self->onInstrumentFileImported)
                        self->onInstrumentFileImported (files.getFirst(), replacedMap);
                    else if (placed && self != nullptr && files.size() > 1 && replacedMap && self->onSeveralFilesReplacedMap)
                        self->onSeveralFilesReplacedMap();

                    finish (true);
                };

                if (replace && hasExistingContent && self->confirmReplaceProject)
                    self->confirmReplaceProject ([apply] (bool mayReplace)
                                                 {
                                                     if (mayReplace)
                                                         apply(); });
                else
                    apply();
            });
    };

    if (instrumentImportLauncher)
        instrumentImportLauncher (progressTitle, std::move (job), std::move (completion));
    else
        SampleMapInstrumentImportController::progressWindowLauncher (page) (progressTitle, std::move (job), std::move (completion));

    return true;
}

//==============================================================================
// Audio files into the map: a drop or "Load Samples".

void SampleMapInstrumentImports::importAudioFiles (const juce::Array<juce::File>& files)
{
    juce::WeakReference<SampleMapInstrumentImports> self (this);
    sample_map_state_actions::importFiles (files, &page, {},
                                           [self] (const juce::Array<SampleMapImportedSampleInfo>& samples, const juce::String& title)
                                           {
                                               if (self != nullptr)
                                                   self->importSampleInfos (samples, title);
                                           });
}

void SampleMapInstrumentImports::importSampleInfos (const juce::Array<SampleMapImportedSampleInfo>& infos, const juce::String& title)
{
    auto& document = page.getDocument();

    // Samples that would leave the project past a limit are refused once they are placed,
    // before anything changes.
    const auto refusalForSize = [this, &document] (const juce::Array<SampleMapLayerState>& layersAfter,
                                                   const juce::Array<const SampleMapRegion*>& added, int layersJoined)
    {
        project_size_limits::Addition addition;
        addition.layersAdded = juce::jmax (0, layersAfter.size() - document.getState().layers.size());
        addition.layersSelected = layersJoined;
        addition.regionsAdded = added.size();
        for (const auto* region : added)
            addition.regionElementsAdded += project_size_limits::elementsOf (*region);
        return page.refusalToAdd (addition);
    };

    document.commit (sample_map_document_operations::placeImportedSamples (
        document, infos, title,
        // Shown while the placement runs, as every page command shows its messages.
        [this] (const juce::String& promptTitle, const juce::String& message)
        { showRefusal (promptTitle, message); },
        refusalForSize));
}
