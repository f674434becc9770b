#pragma once

#include "project/CorvaneProjectDocument.h"
#include "project/ProjectSampleLocator.h"
#include "ui/SampleFileChooserSlot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The prompts around the search for missing samples: the folder chooser, the
// "Locating Samples" progress window over the search job, and the message when
// nothing was found. Message thread only; every step is asynchronous and each
// attempt starts from the project as it was loaded.
namespace main_component_actions
{
using project_sample_locator::LocateProjectSamplesProgressResult;

// The progress window's cancel time-out: after it the window says that it is still
// waiting for the search to stop. The search thread is never stopped by force.
inline constexpr int locateSamplesCancelTimeoutMs = 500;

inline const juce::String locateSamplesChooserTitle { "Locate Samples..." };
inline const juce::String locateSamplesProgressTitle { "Locating Samples" };
inline const juce::String locateSamplesNothingFoundMessage {
    "No matching sample files were found in the selected folder or its subfolders."
};

// What the flow asks of its owner. Unset functions are skipped.
struct LocateProjectSamplesHandlers
{
    // Remembers the folder the user chose as the import folder.
    std::function<void (const juce::File& chosenFolder)> rememberImportFolder;
    // A search re-pointed at least one region: open this copy of the project.
    std::function<void (const CorvaneProjectDocument::Data& relinked)> openRelinked;
    // A search re-pointed nothing and the user chose to open the project as it was
    // loaded: its missing regions stay without their audio.
    std::function<void (const CorvaneProjectDocument::Data& asLoaded)> openAsLoaded;
    // A search re-pointed nothing and the user chose to search again (or closed the
    // message): the project as it was loaded and the folder just searched, to ask again.
    std::function<void (const CorvaneProjectDocument::Data& asLoaded, const juce::File& searchedFolder)> nothingFound;
};

// One attempt: opens the folder chooser in `startFolder` on `chooser` (flags
// openMode | canSelectDirectories, no pattern). A cancelled chooser ends the flow
// silently. A chosen folder is remembered, then searched by
// project_sample_locator::locateProjectSamples on a progress task centred on
// `parent`. A cancelled search ends silently; a search that re-pointed regions goes
// to openRelinked; one that re-pointed none shows the message, which goes on to
// nothingFound (search again) or openAsLoaded (open without the missing samples). Nothing happens after `parent` has been deleted.
void promptLocateProjectSamples (juce::Component& parent,
                                 sample_map_import_export_ui::FileChooserSlot& chooser,
                                 CorvaneProjectDocument::Data loaded,
                                 const juce::File& startFolder,
                                 LocateProjectSamplesHandlers handlers);

// The whole flow for a project whose samples are missing: the chooser opens in
// project_sample_locator::chooseStartFolder (startFolder, projectFile,
// importFolder()), and after a search that found nothing it opens again in the folder
// just searched, with the project as loaded, until a search re-points something
// (openRelinked), the user opens the project without its missing samples (openRelinked
// with the project as loaded) or the user cancels. `chooser` must outlive the flow (the owner keeps
// it and closes it when it goes away).
void promptLocateProjectSamplesUntilFound (juce::Component& parent,
                                           sample_map_import_export_ui::FileChooserSlot& chooser,
                                           const juce::File& projectFile,
                                           CorvaneProjectDocument::Data loaded,
                                           const juce::File& startFolder,
                                           std::function<juce::File()> importFolder,
                                           std::function<void (const juce::File&)> rememberImportFolder,
                                           std::function<void (const CorvaneProjectDocument::Data&)> openRelinked);
} // namespace main_component_actions
