#include "app/MainComponent.h"

#include "audio/SampleAudioSource.h"
#include "project/CorvaneProjectName.h"
#include "project/CorvaneRecentProjects.h"
#include "samplemap/SampleMapView.h"

#include <cmath>

// The Sample Map page's five callbacks into the main component. Each runs on the
// message thread and holds a plain pointer to the main component, which owns the page
// and outlives it; the posted selection event holds a safe pointer instead.

namespace
{
bool mirrorHasAudio (const WaveformComponent& mirror) noexcept
{
    return ! mirror.sourceChannels.empty() && mirror.totalFrames > 0;
}

juce::File fileOfPath (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

// Whether the page's single-region preview is playing: the source plays and the page
// has a preview mode (a stop leaves the mode at 0 even before the audio thread has
// ramped the source out).
bool previewRunning (SampleMapView& page, AudioEngineInterface& engine)
{
    const auto* source = engine.getPreviewSource();
    return source != nullptr && source->isPlaying() && page.getPreviewMode() != 0;
}
} // namespace

void MainComponent::initialiseSampleMapCallbacks()
{
    auto* page = dynamic_cast<SampleMapView*> (sampleMapPage.get());
    if (page == nullptr)
        return;

    // Primary selection changed: posted, so that of several quick changes only the
    // last one loads the mirror.
    page->onPrimarySelectionChanged = [this, page] (const SampleMapPrimarySelectionPayload& payload)
    {
        const int generation = ++primarySelectionGeneration;
        const bool showWhole = page->doesMirrorShowWholeSample();
        juce::Component::SafePointer<MainComponent> self (this);
        juce::MessageManager::callAsync ([self, page, generation, showWhole, payload]
        {
            auto* owner = self.getComponent();
            if (owner == nullptr || owner->shutdownPrepared || owner->primarySelectionGeneration != generation)
                return;

            auto& engine = *owner->audioEngine;
            auto& mirror = page->getWaveformMirror();
            const auto file = fileOfPath (payload.filePath);
            const bool fileUsable = file.existsAsFile();
            const bool dataUsable = payload.sampleData != nullptr && ! payload.sampleData->channels.empty()
                                    && ! payload.sampleData->channels.front().empty() && payload.sampleRate > 0;

            const int primary = page->getPrimaryRegionIndex();
            const auto& regions = page->getRegions();
            const bool primaryValid = juce::isPositiveAndBelow (primary, regions.size());

            if (! fileUsable && ! dataUsable)
            {
                page->clearMirroredWaveform();
            }
            else
            {
                // Before anything changes: is the playing preview already on this sample?
                const bool wasPlaying = previewRunning (*page, engine);
                bool sameSample = false;
                if (fileUsable && wasPlaying && mirrorHasAudio (mirror) && primaryValid
                    && mirror.loadedFilePath.equalsIgnoreCase (payload.filePath))
                {
                    const auto& region = regions.getReference (primary);
                    const int channelMode = mirror.sourceChannelCount < 2 ? (int) WaveformChannelMode::monoMix : region.channelModeId;
                    sameSample = mirror.channelMode == channelMode
                                 && std::abs (mirror.gainDb - page->getPrimaryRegionMirrorGainDb()) <= 0.001f;
                }
                const int mode = page->getPreviewMode();

                page->setMirroredWaveformState (file, payload.sampleData, payload.sampleRate, payload.clipPoints, showWhole);
                if (mirrorHasAudio (mirror))
                    page->rewindPreviewPosition();

                if (wasPlaying && sameSample)
                {
                    // The same sample keeps playing with the region's current range.
                    page->syncPreviewPlaybackConfig (engine, false);
                    page->showPreviewPlayingFromStart (mode);
                }
                else if (wasPlaying)
                {
                    // Another sample: stop, and let the page's timer start it in the
                    // same mode once the source reports that it has stopped.
                    page->stopPreviewPlayback (engine);
                    page->setPendingPreviewStart (mode);
                    page->setMirrorPlayhead (0, false);
                    page->restartPreviewTimer();
                }
            }

            if (primaryValid)
            {
                const auto& region = regions.getReference (primary);
                mirror.setOption (&WaveformComponent::crossfadeCurve, region.crossfadeCurveId);
                mirror.repaint();
                page->setMirroredWaveformLoopMode (region.loopModeId);
            }

            // A reload request does not change the page here: the Creator page that
            // would take it over is not installed.
            owner->refreshLoadedFileInfo();
        });
    };

    page->onPrimarySelectionCleared = [this, page]
    {
        ++primarySelectionGeneration; // drops a selection event still queued
        page->stopPreviewPlayback (*audioEngine);
        page->clearMirroredWaveform();
        refreshLoadedFileInfo();
    };

    // Clip points edited in the mirror: the page has made them the primary region's
    // (one undo step a gesture); a playing preview follows them here.
    page->onClipPointsChanged = [this, page] (const WaveformClipPoints&)
    {
        if (page->getPreviewMode() != 0 && previewRunning (*page, *audioEngine))
        {
            page->syncPreviewPlaybackConfig (*audioEngine, false);
            page->restartPreviewTimer();
        }
        refreshLoadedFileInfo();
    };

    // An instrument import that replaces a map with content gives up the current
    // project: the unsaved-project question comes first.
    page->confirmReplaceProject = [this] (std::function<void (bool)> done) { promptToSaveDirtyProject (std::move (done)); };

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

    // Space plays the mirror's sample (Shift+Space its loop) or stops it; Return
    // rewinds the preview position without playing. Both are consumed.
    page->onUnhandledKeyPress = [this, page] (const juce::KeyPress& key)
    {
        auto& mirror = page->getWaveformMirror();
        const int keyCode = key.getKeyCode();

        if (keyCode == juce::KeyPress::returnKey)
        {
            if (mirrorHasAudio (mirror))
                page->rewindPreviewPosition();
            return true;
        }

        if (keyCode == juce::KeyPress::spaceKey)
        {
            if (! mirrorHasAudio (mirror))
                return true;

            if (previewRunning (*page, *audioEngine))
                page->stopPreviewPlayback (*audioEngine);
            else
                page->startPreviewPlayback (*audioEngine, key.getModifiers().isShiftDown() ? 2 : 1);
            return true;
        }

        return false;
    };
}
