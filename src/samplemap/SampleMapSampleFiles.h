#pragma once

#include "document/SampleMapDocument.h"
#include "model/SampleMapRegion.h"
#include "model/SampleMapSampleSave.h"
#include "ui/SampleFileChooserSlot.h"
#include "ui/SampleMapImportExportUI.h"

#include <juce_core/juce_core.h>

#include <set>

class SampleMapView;

// The Sample Map page's sample files: writing the selected regions' audio back to their
// own files, to a chosen file or into a chosen folder. A region is written as it sounds,
// its layer's tilt added to its gain. Owned by the page, which it reaches for its
// document and its messages. Message thread only.
class SampleMapSampleFiles
{
public:
    explicit SampleMapSampleFiles (SampleMapView& page);

    // Writes the region as it sounds, its layer's tilt added to its gain; false with one
    // sentence in `error` otherwise. Changes no region.
    bool saveRegionToFile (const SampleMapRegion& region, const juce::File& target, juce::String& error) const;
    // The gain (dB) the region's layer tilt adds to it on save and in playback.
    float getSaveTiltGainDb (const SampleMapRegion& region) const;
    // Writes each selected region into the folder under its own file name.
    void saveSelectedSamplesToDirectory (const juce::File& folder);
    // "Save Samples": each selected region back to its own file; the first failure stops
    // the save with its message under "Save Samples".
    void saveSelectedSamples();
    // "Save Samples As": the primary region to a chosen file, or a selection of several
    // into a chosen folder, through the page's chooser slot.
    void promptSaveSelectedSamplesAs (sample_map_import_export_ui::FileChooserSlot& chooser,
                                      const sample_map_import_export_ui::RememberedFolders& rememberedFolders);

private:
    // The keys (sample_map_sample_save::fileKey) of the files that the undo history, a
    // pending undo step and the region clipboard read (sample_map_reachable_files).
    std::set<juce::String> filesReadOutsideTheMap() const;

    SampleMapView& page;
    SampleMapDocument& document;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SampleMapSampleFiles)
    JUCE_DECLARE_NON_COPYABLE (SampleMapSampleFiles)
};
