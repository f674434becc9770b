#include "app/MainComponent.h"
#include "app/MainComponentExport.h"
#include "samplemap/SampleMapPagePreviewLink.h"

#include <chrono>
#include <iostream>

void MainComponent::prepareForShutdown()
{
    shutdownPrepared = true;
    stopTimer();
    if (unsavedMarkGestureListener != nullptr)
        juce::Desktop::getInstance().removeGlobalMouseListener (unsavedMarkGestureListener.get());

    // A capture run still going stops before anything it uses goes: a capture sees the
    // stop within one rendered block or one 2 ms poll; only a plug-in stuck in its own
    // processing keeps the worker longer.
    if (! creatorRunState.stopAndWait (std::chrono::seconds (10)))
        std::cerr << "[Creator] the autosampling run did not stop within 10 s of the shutdown" << std::endl;

    // A plug-in still being checked is never loaded into the engine that goes below.
    pluginLoadChecks.cancelAll();

    // Selection events the page still has queued change nothing any more.
    if (previewLink != nullptr)
        previewLink->stop();

    // From here on the engine calls nothing in this component.
    audioEngine->clearOwnerCallbacks();

    // The editors go before the engine releases the plug-ins they show.
    closeEditorWindow (hostedInstrumentEditorWindow);
    closeEditorWindow (processingSlotEditorWindow);

    sampleMapPage->setAudioEngine (nullptr);
    sampleMapPage->setPreviewSamplerDeviceManager (nullptr);

    // The settings dialog edits the engine's device manager, so it goes first.
    if (auto* settingsWindow = settingsDialogWindow.getComponent())
        delete settingsWindow;

    audioEngine->shutdown();

    // Projects: the open choosers and the unsaved-project prompt close without an answer.
    closeProjectPrompts();
    // Export: the command's chooser closes and its dialog reference goes.
    if (exportCommand != nullptr)
        exportCommand->close();

    // Only the references go; the application's shutdown deletes the dialogs.
    aboutDialog = nullptr;
    settingsDialogWindow = nullptr;
    settingsDialogContent = nullptr;
}

MainComponent::~MainComponent()
{
    sampleMapPage->setAudioEngine (nullptr);
    sampleMapPage->setPreviewSamplerDeviceManager (nullptr);
    prepareForShutdown();
    // The observer goes before the page whose document tells it.
    sampleMapPage->removeDocumentObserver (sampleMapHistoryObserver.get());

    pluginCatalog.stopScanThread();

    // The remaining members go in reverse order: the engine, the pages, the header.
}

void MainComponent::adoptPluginScanThread (std::unique_ptr<juce::Thread> thread)
{
    pluginCatalog.adoptScanThread (std::move (thread));
}

void MainComponent::closeEditorWindow (std::unique_ptr<juce::DocumentWindow>& window)
{
    // Hidden before it goes, so the desktop never shows a window being taken apart.
    if (window != nullptr)
    {
        window->setVisible (false);
        window.reset();
    }
}

void MainComponent::adoptHostedInstrumentEditorWindow (std::unique_ptr<juce::DocumentWindow> window)
{
    hostedInstrumentEditorWindow = std::move (window);
}

void MainComponent::adoptProcessingSlotEditorWindow (std::unique_ptr<juce::DocumentWindow> window)
{
    processingSlotEditorWindow = std::move (window);
}
