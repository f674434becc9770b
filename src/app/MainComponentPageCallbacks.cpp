#include "app/MainComponent.h"

#include "project/CorvaneProjectName.h"
#include "project/CorvaneRecentProjects.h"
#include "samplemap/SampleMapPagePreviewLink.h"
#include "samplemap/SampleMapView.h"
#include "ui/CenteredMessagePrompt.h"

// The Sample Map page's callbacks into the main component: the preview link, and the
// project's part of an instrument import. Each runs on the message thread and holds a
// plain pointer to the main component, which owns the page and outlives it.

void MainComponent::initialiseSampleMapCallbacks()
{
    auto* page = dynamic_cast<SampleMapView*> (sampleMapPage.get());
    if (page == nullptr)
        return;

    // The mirror and the single-region preview follow the selection, the clip edits
    // and the preview keys (SampleMapPagePreviewLink).
    previewLink = std::make_unique<SampleMapPagePreviewLink> (*page, *audioEngine, [this]
                                                              { refreshLoadedFileInfo(); });
    previewLink->connect();

    // The keys light up whether or not there is an output to hear them on.
    page->onPlayed = [this]
    { tellOnceWhenNothingCanBeHeard(); };

    // An instrument import that replaces a map with content gives up the current
    // project: the unsaved-project question comes first.
    page->confirmReplaceProject = [this] (std::function<void (bool)> done)
    { promptToSaveDirtyProject (std::move (done)); };

    // An instrument file was loaded. Replacing the map makes a new project without a
    // file (so Save asks for one rather than writing over the project that was open),
    // named after the instrument file; adding keeps the project. The file joins the
    // recent projects (a refused file changes nothing).
    page->onInstrumentFileImported = [this] (const juce::File& file, bool replaced)
    {
        if (replaced)
        {
            currentProjectFile = juce::File();
            projectName = file.existsAsFile() ? corvane::project_name::fromFile (file, "New Project") : juce::String ("New Project");
            refreshProjectName();

            if (onMenuItemsChanged)
                onMenuItemsChanged();
        }
        rememberRecentFile (file);
    };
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
