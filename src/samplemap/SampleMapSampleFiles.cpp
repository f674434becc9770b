#include "samplemap/SampleMapSampleFiles.h"

#include "model/SampleMapFileOperations.h"
#include "model/SampleMapSampleSave.h"
#include "project/CorvaneImportedAudioCache.h"
#include "samplemap/SampleMapCanvasOperations.h"
#include "samplemap/SampleMapReachableFiles.h"
#include "samplemap/SampleMapView.h"
#include "ui/SampleMapFileCommandActions.h"

// Writing the selected regions' audio back to their own files, to a chosen file or into
// a chosen folder. Message thread.

namespace
{
const juce::String saveSamplesTitle { "Save Samples" };
} // namespace

SampleMapSampleFiles::SampleMapSampleFiles (SampleMapView& ownerPage) : page (ownerPage), document (ownerPage.getDocument())
{
}

float SampleMapSampleFiles::getSaveTiltGainDb (const SampleMapRegion& region) const
{
    return sample_map_canvas_operations::regionProcessGainWithTiltDb (document.getState().layers, region) - region.processGainDb;
}

bool SampleMapSampleFiles::saveRegionToFile (const SampleMapRegion& region, const juce::File& target, juce::String& error) const
{
    auto copy = region;
    copy.processGainDb += getSaveTiltGainDb (region);
    return sample_map_file_operations::saveRegionToFile (copy, target, error);
}

std::set<juce::String> SampleMapSampleFiles::filesReadOutsideTheMap() const
{
    // The same list every clean-up of the caches keeps.
    std::set<juce::String> paths;
    for (const auto& file : sample_map_reachable_files::outsideTheMap (document))
        paths.insert (sample_map_sample_save::fileKey (file));
    return paths;
}

void SampleMapSampleFiles::saveSelectedSamples()
{
    bool anyRewritten = false;
    juce::String error;

    // The undo history and the clipboard may hold regions that read a file about to be
    // rewritten, with edits made for its earlier audio: they are pointed at a copy of
    // that audio, so that neither undo nor a later save applies the edits twice.
    const auto readElsewhere = filesReadOutsideTheMap();
    sample_map_sample_save::KeptVersions kept;

    // The rewritten regions adopt their new files as an edit of the document that
    // records no undo step.
    auto edit = document.beginEdit (false);

    for (const int index : document.getState().selectedRegionIndices)
    {
        if (! juce::isPositiveAndBelow (index, document.getState().regions.size()))
            continue;

        error = sample_map_sample_save::checkSaveBackToOwnFile (document.getState().regions, index);

        if (error.isEmpty())
        {
            const auto& region = document.getState().regions.getReference (index);
            const juce::File own (juce::File::isAbsolutePath (region.filePath) ? juce::File (region.filePath) : juce::File());
            juce::File earlier;

            if (own == juce::File())
                error = "Couldn't find source file for " + region.name + ".";
            else if (corvane::imported_audio_cache::isEarlierVersionFile (own))
                error = "Couldn't save " + own.getFileName() + " back to its file because the region plays an earlier "
                                                               "version of it that was kept for undo; Save Samples As can write it.";
            else if (const auto key = sample_map_sample_save::fileKey (own); readElsewhere.count (key) != 0 && kept.count (key) == 0)
                earlier = sample_map_sample_save::keepEarlierVersion (
                    own, corvane::imported_audio_cache::getEarlierVersionsDirectoryForSource (own), error);

            if (error.isEmpty())
            {
                const float tilt = getSaveTiltGainDb (region);

                if (saveRegionToFile (region, own, error))
                {
                    if (earlier != juce::File())
                        kept[sample_map_sample_save::fileKey (own)] = earlier;

                    anyRewritten = sample_map_sample_save::adoptRewrittenFile (edit.state().regions.getReference (index), tilt, error)
                                   || anyRewritten;
                }
                else
                {
                    // Never referenced: the cache copy goes with the failed save.
                    if (earlier != juce::File())
                        earlier.deleteFile();

                    if (error.isEmpty())
                        error = "Couldn't save " + own.getFileName() + ".";
                }
            }
        }

        if (error.isNotEmpty())
            break;
    }

    // The regions of the histories, a pending undo step and the clipboard that read a
    // rewritten file now read the kept copy of its earlier bytes.
    if (! kept.empty())
        edit.rewriteRegionsOutsideTheMap ([&kept] (SampleMapRegion& region)
                                          { return sample_map_sample_save::pointAtKeptVersions (region, kept); });

    // The rewritten regions now play their new files as they are; the primary one is
    // read again.
    if (anyRewritten)
    {
        edit.changed (SampleMapChange::regionValues | SampleMapChange::selection);
        edit.reloadPrimaryAudio();
    }
    document.commit (edit.finish());

    if (error.isNotEmpty() && page.showMessage)
        page.showMessage (saveSamplesTitle, error);
}

void SampleMapSampleFiles::promptSaveSelectedSamplesAs (sample_map_import_export_ui::FileChooserSlot& chooser,
                                                        const sample_map_import_export_ui::RememberedFolders& rememberedFolders)
{
    juce::WeakReference<SampleMapSampleFiles> self (this);
    const auto folders = sample_map_import_export_ui::withHomeFolderFallback (rememberedFolders);
    sample_map_file_command_actions::promptSaveSelectedSamplesAs (
        chooser, folders, document.getState().primaryRegionIndex, document.getState().selectedRegionIndices, document.getState().regions,
        [self] (const juce::File& folder)
        {
            if (self != nullptr)
                self->saveSelectedSamplesToDirectory (folder);
        },
        [self] (const SampleMapRegion& region, const juce::File& target, juce::String& error)
        {
            if (self == nullptr)
                return false;

            // The chooser's overwrite question doesn't know that the map reads the file.
            error = sample_map_sample_save::checkSaveAsTarget (self->document.getState().regions, region, target);
            return error.isEmpty() && self->saveRegionToFile (region, target, error);
        });
}

void SampleMapSampleFiles::saveSelectedSamplesToDirectory (const juce::File& folder)
{
    juce::WeakReference<SampleMapSampleFiles> self (this);
    sample_map_file_command_actions::saveSelectedSamplesToFolder (
        folder, document.getState().selectedRegionIndices, document.getState().regions,
        [self] (const SampleMapRegion& region, const juce::File& target, juce::String& error)
        {
            return self != nullptr && self->saveRegionToFile (region, target, error);
        },
        [self] (const juce::String& question,
                std::function<void (sample_map_import_export_ui::ReplaceExistingSamplesChoice)> onAnswer)
        {
            if (self != nullptr)
                sample_map_import_export_ui::promptReplaceExistingSamples (&self->page, question, std::move (onAnswer));
        });
}
