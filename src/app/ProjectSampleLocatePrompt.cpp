/*
 * Runs the search for missing samples as a chain of callbacks: folder chooser, search job with a
 * progress window, then either the relinked project or a choice box. One unchanging copy of the
 * loaded project is shared along the chain, and each step checks that the parent still exists
 * before it goes on. The repeating variant adds no loop: its nothingFound handler starts a new
 * attempt with the folder just searched.
 */
#include "app/ProjectSampleLocatePrompt.h"

#include "ui/CorvaneChoiceBox.h"
#include "ui/ProgressTask.h"

#include <memory>
#include <utility>

namespace main_component_actions
{
namespace
{
using sample_map_batch_progress_ui::ProgressTask;
using sample_map_batch_progress_ui::StatusReporter;

// Turns the search result into at most one handler call. A cancelled search calls none, and a
// single relinked region is enough to open the project.
void finishSearch (juce::Component::SafePointer<juce::Component> parent,
                   const LocateProjectSamplesProgressResult& result,
                   const std::shared_ptr<const CorvaneProjectDocument::Data>& asLoaded,
                   const juce::File& searchedFolder,
                   const LocateProjectSamplesHandlers& handlers)
{
    if (result.cancelled || parent == nullptr)
        return;

    if (result.relinkedCount > 0)
    {
        // Regions still missing stay in the map as they are: the open draws them
        // without their audio and names them in one message.
        if (handlers.openRelinked)
            handlers.openRelinked (result.data);

        return;
    }

    // The user can search again or open the project as it was loaded: its regions whose
    // samples are missing stay in the map without their audio, and the open names them.
    const auto* box = corvane::ui::ChoiceBox::show (
        corvane::ui::ChoiceBox::locateSamplesNothingFound (locateSamplesNothingFoundMessage, parent.getComponent()),
        [parent, asLoaded, searchedFolder, handlers] (int choice)
        {
            // The parent may have been deleted while the box was open, so it is checked again
            // before a handler runs.
            if (parent == nullptr)
                return;
            if (choice == (int) corvane::ui::LocateSamplesChoice::openWithoutThem)
            {
                if (handlers.openAsLoaded)
                    handlers.openAsLoaded (*asLoaded);
            }
            else if (handlers.nothingFound)
            {
                // Every answer other than openWithoutThem ends here, so dismissing the box counts
                // as searching again.
                handlers.nothingFound (*asLoaded, searchedFolder);
            }
        });
    // The answer arrives through the callback, so the returned pointer is not needed.
    juce::ignoreUnused (box);
}
} // namespace

void promptLocateProjectSamples (juce::Component& parent,
                                 sample_map_import_export_ui::FileChooserSlot& chooser,
                                 CorvaneProjectDocument::Data loaded,
                                 const juce::File& startFolder,
                                 LocateProjectSamplesHandlers handlers)
{
    sample_map_import_export_ui::FileChooserRequest request;
    request.title = locateSamplesChooserTitle;
    request.initialLocation = startFolder;
    // canSelectFiles is left out, so that only a folder can be chosen.
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;

    // Shared, never changed: the search works on its own copy, and a retry starts from
    // this one.
    auto asLoaded = std::make_shared<const CorvaneProjectDocument::Data> (std::move (loaded));
    // The callbacks run after this function has returned, when a plain reference to the parent
    // could dangle.
    juce::Component::SafePointer<juce::Component> safeParent (&parent);

    chooser.open (request,
                  [safeParent, asLoaded, handlers = std::move (handlers)] (const juce::Array<juce::File>& chosen)
                  {
                      // A cancelled chooser delivers an empty array, so this test must come before
                      // anything uses the first entry.
                      if (chosen.isEmpty() || chosen.getFirst().getFullPathName().isEmpty() || safeParent == nullptr)
                          return;

                      const auto folder = chosen.getFirst();

                      // Remembered before the search starts, so the folder is kept even when the
                      // search is cancelled or finds nothing.
                      if (handlers.rememberImportFolder)
                          handlers.rememberImportFolder (folder);

                      // The job owns copies of the project and the folder, so the search shares no
                      // changeable data with the message thread and does not touch the parent.
                      auto job = [data = *asLoaded, folder] (const StatusReporter& report)
                      { return project_sample_locator::locateProjectSamples (data, folder, report); };

                      auto completion = [safeParent, asLoaded, folder, handlers] (const LocateProjectSamplesProgressResult& result)
                      { finishSearch (safeParent, result, asLoaded, folder, handlers); };

                      // The task shows itself and deletes itself after the completion.
                      new ProgressTask<LocateProjectSamplesProgressResult> (locateSamplesProgressTitle, *safeParent,
                                                                            ProgressTask<LocateProjectSamplesProgressResult>::StatusJob (std::move (job)),
                                                                            std::move (completion),
                                                                            locateSamplesCancelTimeoutMs);
                  });
}

void promptLocateProjectSamplesUntilFound (juce::Component& parent,
                                           sample_map_import_export_ui::FileChooserSlot& chooser,
                                           const juce::File& projectFile,
                                           CorvaneProjectDocument::Data loaded,
                                           const juce::File& startFolder,
                                           std::function<juce::File()> importFolder,
                                           std::function<void (const juce::File&)> rememberImportFolder,
                                           std::function<void (const CorvaneProjectDocument::Data&)> openRelinked)
{
    // importFolder is asked anew in each round, so it can already return the folder remembered in
    // the round before.
    const auto folder = project_sample_locator::chooseStartFolder (startFolder, projectFile,
                                                                   importFolder ? importFolder() : juce::File());

    LocateProjectSamplesHandlers handlers;
    handlers.rememberImportFolder = rememberImportFolder;
    handlers.openRelinked = openRelinked;
    // Both outcomes open a project, so the caller's one function serves for both; only the data
    // differs, relinked or as loaded.
    handlers.openAsLoaded = openRelinked;

    juce::Component::SafePointer<juce::Component> safeParent (&parent);
    auto* chooserSlot = &chooser;

    // The lambda captures the separate functions and not the handlers object that holds it, which
    // would make a cycle. The chooser is held as a plain pointer, so the owner must keep it alive
    // until the flow ends.
    handlers.nothingFound = [safeParent, chooserSlot, projectFile, importFolder, rememberImportFolder,
                             openRelinked] (const CorvaneProjectDocument::Data& asLoaded, const juce::File& searched)
    {
        // The next attempt gets its own copy of the loaded project and starts from the searched
        // folder. It builds its own handlers, so the question can repeat as often as the user
        // likes.
        if (safeParent != nullptr)
            promptLocateProjectSamplesUntilFound (*safeParent, *chooserSlot, projectFile, asLoaded, searched,
                                                  importFolder, rememberImportFolder, openRelinked);
    };

    promptLocateProjectSamples (parent, chooser, std::move (loaded), folder, std::move (handlers));
}
} // namespace main_component_actions
