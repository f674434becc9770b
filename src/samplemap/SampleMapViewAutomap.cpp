#include "samplemap/SampleMapView.h"

#include "model/SampleMapFileOperations.h"
#include "transforms/SampleMapAutomapOperations.h"
#include "samplemap/SampleMapAutomapUI.h"
#include "ui/CenteredMessagePrompt.h"

// The two automaps of the Samples menu that lay the selection out from what its
// files say: by their sampler metadata and by their file names. Both run through the
// mapping frame as one undo step. Message thread only.

bool SampleMapView::automapSelectedRegionsByMetadata()
{
    const auto selection = document.getState().selectedRegionIndices;
    if (selection.isEmpty())
        return false;

    // Each file is read whole again, audio included, so that a damaged file counts as
    // unreadable rather than as one without metadata.
    const auto descriptors = sample_map_automap_operations::buildMetadataDescriptors (
        selection, document.getState().regions,
        [] (const juce::File& file)
        {
            return sample_map_file_operations::readImportedSampleInfo (file, true, sample_map_file_operations::readFileMetadata);
        });

    if (descriptors.isEmpty())
    {
        corvane::ui::showCenteredMessagePrompt (nullptr, "Automap by Metadata",
                                                "No usable key or velocity metadata was found in the selected files.",
                                                "OK", 1.0f, {});
        return false;
    }

    return runMappingCommand (
        selection,
        [descriptors] (juce::Array<SampleMapRegion>& live)
        {
            return sample_map_automap_operations::applyDescriptors (live, descriptors);
        },
        {});
}

void SampleMapView::promptAutomapSelectedRegionsByNoteName()
{
    if (document.getState().selectedRegionIndices.isEmpty())
        return;

    const auto example = sample_map_automap_operations::exampleName (document.getState().regions, document.getState().selectedRegionIndices, document.getState().primaryRegionIndex);
    std::unique_ptr<juce::XmlElement> stored;
    if (services.uiSettings.loadSection)
        stored = services.uiSettings.loadSection (sample_map_automap_prompt_settings::sectionTag);
    const auto values = sample_map_automap_prompt_settings::initialValues (example, stored.get());

    juce::WeakReference<SampleMapView> self (this);
    sample_map_transform_actions::promptAutomapSelectedRegionsByNoteName (
        values, example, this,
        [self] (SampleMapAutomapPromptValues confirmed)
        {
            if (auto* page = self.get())
                page->automapSelectedRegionsByNoteName (confirmed);
        },
        services.uiSettings.saveSection);
}

bool SampleMapView::automapSelectedRegionsByNoteName (const SampleMapAutomapPromptValues& values)
{
    const auto selection = document.getState().selectedRegionIndices;
    if (selection.isEmpty())
        return false;

    const auto descriptors = sample_map_automap_operations::buildFileNameDescriptors (selection, document.getState().regions, values, middleCStandard);
    if (descriptors.isEmpty())
    {
        corvane::ui::showCenteredMessagePrompt (
            nullptr, "Automap by File Name",
            "Couldn't map the selected note and velocity structures from the filenames with those separators.", "OK", 1.0f, {});
        return false;
    }

    // Applying a layout the regions already have still leaves its undo step, as every
    // confirmed prompt does.
    return runMappingCommand (
        selection,
        [descriptors] (juce::Array<SampleMapRegion>& live)
        {
            return sample_map_automap_operations::applyDescriptors (live, descriptors);
        },
        [this]
        { recordUnchangedMappingStep(); });
}
