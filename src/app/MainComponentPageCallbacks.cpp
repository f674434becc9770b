#include "app/MainComponent.h"

#include "project/CorvaneProjectName.h"
#include "project/CorvaneRecentProjects.h"
#include "samplemap/SampleMapPagePreviewLink.h"
#include "samplemap/SampleMapShellPage.h"
#include "ui/CenteredMessagePrompt.h"

// The Sample Map page's callbacks into the main component: the preview link, and the
// project's part of an instrument import. Each runs on the message thread and holds a
// plain pointer to the main component, which owns the page and outlives it.

void MainComponent::initialiseSampleMapCallbacks()
{
    auto* preview = sampleMapPage->getPreviewHost();
    auto* importer = sampleMapPage->getInstrumentImporter();
    if (preview == nullptr || importer == nullptr)
        return;

    // The mirror and the single-region preview follow the selection, the clip edits
    // and the preview keys (SampleMapPagePreviewLink).
    previewLink = preview->makePreviewLink (*audioEngine, [this]
                                            { refreshLoadedFileInfo(); });
    previewLink->connect();

    // The keys light up whether or not there is an output to hear them on.
    preview->setPlayedCallback ([this]
                                { tellOnceWhenNothingCanBeHeard(); });

    SampleMapInstrumentImporter::Callbacks importCallbacks;
    // An instrument import that replaces a map with content gives up the current
    // project: the unsaved-project question comes first.
    importCallbacks.confirmReplaceProject = [this] (std::function<void (bool)> done)
    { promptToSaveDirtyProject (std::move (done)); };

    // An instrument file was loaded. Replacing the map makes a new project without a
    // file (so Save asks for one rather than writing over the project that was open),
    // named after the instrument file; undoing the import gives the project that was
    // open back. Adding keeps the project. The file joins the recent projects (a refused
    // file changes nothing).
    importCallbacks.fileImported = [this] (const juce::File& file, bool replaced)
    {
        if (replaced)
            becomeReplacingProject (file.existsAsFile() ? corvane::project_name::fromFile (file, "New Project")
                                                        : juce::String ("New Project"));
        rememberRecentFile (file);
    };
    // Several files replacing the map make a new project without a file too; with no one
    // file to name it after, it keeps the project's name, and no file joins the recent
    // projects.
    importCallbacks.severalFilesReplacedMap = [this]
    { becomeReplacingProject (juce::String (projectName)); };
    importer->setImportCallbacks (std::move (importCallbacks));
}

void MainComponent::tellOnceWhenNothingCanBeHeard()
{
    if (toldNothingCanBeHeard || shutdownPrepared || audioEngine->hasAudioOutput())
        return;
    toldNothingCanBeHeard = true;

    // Posted, so that the prompt opens after the key press or click that played the
    // note has been handled (its key-up or mouse-up still reaches the page).
    juce::Component::SafePointer<MainComponent> self (this);
    juce::MessageManager::callAsync ([self]
                                     {
        if (self != nullptr && ! self->shutdownPrepared)
            corvane::ui::showCenteredMessagePrompt (self.getComponent(), "No Audio Output",
                                                    "No audio output is available, so nothing can be heard. Choose an output device under Options > Settings > Audio Devices.",
                                                    "OK", 1.0f, {}); });
}
