/*
 * Each save ends in saveRegionToFile, which writes a copy of the region with the gain of its
 * layers added. Saving back to the own files also changes the map: each written file is adopted by
 * its live region, and the map is published once after the loop. Saving to a chosen file or folder
 * hands the regions out as const and publishes nothing. The chooser callbacks hold a weak
 * reference, so an answer that comes after the page is gone does nothing.
 */
#include "samplemap/SampleMapView.h"

#include "model/SampleMapFileOperations.h"
#include "model/SampleMapSampleSave.h"
#include "samplemap/SampleMapCanvasOperations.h"
#include "ui/SampleMapFileCommandActions.h"

// Loading samples through the chooser, and writing the selected regions' audio back to
// their own files, to a chosen file or into a chosen folder. Message thread.

namespace
{
const juce::String saveSamplesTitle { "Save Samples" };
} // namespace

void SampleMapView::promptLoadSamples()
{
    juce::WeakReference<SampleMapView> self (this);
    const auto folders = sample_map_import_export_ui::withHomeFolderFallback (services.rememberedFolders);
    sample_map_file_command_actions::promptLoadSamples (loadSamplesChooser, folders,
                                                        [self] (const juce::Array<juce::File>& files)
                                                        {
                                                            if (self != nullptr)
                                                                self->importAudioFiles (files);
                                                        });
}

float SampleMapView::getSaveTiltGainDb (const SampleMapRegion& region) const
{
    // The difference is what the layers add to the region's own gain: -4.5 dB with tilt and -6 dB
    // without give 1.5 dB.
    return sample_map_canvas_operations::regionProcessGainWithTiltDb (layers, region) - region.processGainDb;
}

bool SampleMapView::saveRegionToFile (const SampleMapRegion& region, const juce::File& target, juce::String& error) const
{
    // The tilt goes into a copy, so the live region keeps its own gain and a second save doesn't
    // add the tilt twice.
    auto copy = region;
    copy.processGainDb += getSaveTiltGainDb (region);
    return sample_map_file_operations::saveRegionToFile (copy, target, error);
}

void SampleMapView::saveSelectedSamples()
{
    bool anyRewritten = false;
    juce::String error;

    for (const int index : selectedRegionIndices)
    {
        if (! juce::isPositiveAndBelow (index, regions.size()))
            continue;

        error = sample_map_sample_save::checkSaveBackToOwnFile (regions, index);

        if (error.isEmpty())
        {
            const auto& region = regions.getReference (index);

            // A relative or empty path is refused before a juce::File is built from it, as that
            // type needs an absolute path. The tilt written into the file is also what
            // adoptRewrittenFile receives, and that call stands left of the "or" so that it runs
            // for each written region, not just the first.
            if (! juce::File::isAbsolutePath (region.filePath))
                error = "Couldn't find source file for " + region.name + ".";
            else if (const float tilt = getSaveTiltGainDb (region); saveRegionToFile (region, juce::File (region.filePath), error))
                anyRewritten = sample_map_sample_save::adoptRewrittenFile (regions.getReference (index), tilt, error) || anyRewritten;
            else if (error.isEmpty())
                error = "Couldn't save " + juce::File (region.filePath).getFileName() + ".";
        }

        // The first error ends the loop, but regions already written stay written. With three
        // selected and the second failing, the first is still published below, the third is
        // untouched and one message appears.
        if (error.isNotEmpty())
            break;
    }

    // The rewritten regions now play their new files as they are.
    if (anyRewritten)
    {
        publishPlayableMap();
        // The path may be the same as before, so the reload flag tells the owner that the audio
        // behind it changed.
        notifyPrimarySelectionChanged (true);
        repaintCanvas();
    }

    if (error.isNotEmpty() && showMessage)
        showMessage (saveSamplesTitle, error);
}

void SampleMapView::promptSaveSelectedSamplesAs()
{
    juce::WeakReference<SampleMapView> self (this);
    const auto folders = sample_map_import_export_ui::withHomeFolderFallback (services.rememberedFolders);
    sample_map_file_command_actions::promptSaveSelectedSamplesAs (
        loadSamplesChooser, folders, primaryRegionIndex, selectedRegionIndices, regions,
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
            error = sample_map_sample_save::checkSaveAsTarget (self->regions, region, target);
            // A refused target stops here with its reason in error, before anything is written.
            return error.isEmpty() && self->saveRegionToFile (region, target, error);
        });
}

void SampleMapView::saveSelectedSamplesToDirectory (const juce::File& folder)
{
    sample_map_file_command_actions::saveSelectedSamplesToFolder (
        folder, selectedRegionIndices, regions,
        [this] (const SampleMapRegion& region, const juce::File& target, juce::String& error)
        {
            return saveRegionToFile (region, target, error);
        });
}
