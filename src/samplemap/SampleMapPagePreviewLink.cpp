#include "samplemap/SampleMapPagePreviewLink.h"

#include "audio/AudioEngineInterface.h"
#include "audio/SampleAudioSource.h"
#include "samplemap/SampleMapView.h"

#include <cmath>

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

// Whether the page's single-region preview is playing: the source plays and the preview
// has a mode (a stop leaves the mode at 0 even before the audio thread has
// ramped the source out).
bool previewRunning (const SampleMapPreview& preview, AudioEngineInterface& engine)
{
    const auto* source = engine.getPreviewSource();
    return source != nullptr && source->isPlaying() && preview.getPreviewMode() != 0;
}
} // namespace

SampleMapPagePreviewLink::SampleMapPagePreviewLink (SampleMapView& p, AudioEngineInterface& e, std::function<void()> changed)
    : page (p), preview (p.getPreview()), engine (e), fileInfoChanged (std::move (changed))
{
}

SampleMapPagePreviewLink::~SampleMapPagePreviewLink()
{
    *alive = false;

    // The page may outlive the link: its callbacks no longer reach it.
    page.onPrimarySelectionChanged = nullptr;
    page.onPrimarySelectionCleared = nullptr;
    page.onClipPointsChanged = nullptr;
    page.onUnhandledKeyPress = nullptr;
}

void SampleMapPagePreviewLink::connect()
{
    // Each callback holds a plain pointer to the link, which its owner keeps for as long
    // as the page; the posted selection event holds a weak token instead.
    page.onPrimarySelectionChanged = [this] (const SampleMapPrimarySelectionPayload& payload)
    {
        const int generation = ++selectionGeneration;
        const bool showWhole = preview.doesMirrorShowWholeSample();
        const std::weak_ptr<bool> weakAlive = alive;
        juce::MessageManager::callAsync ([this, weakAlive, generation, showWhole, payload]
                                         {
            if (const auto stillAlive = weakAlive.lock(); stillAlive != nullptr && *stillAlive)
                primarySelectionArrived (generation, showWhole, payload); });
    };

    page.onPrimarySelectionCleared = [this]
    {
        ++selectionGeneration; // drops a selection event still queued
        preview.stopPreviewPlayback (engine);
        preview.clearMirroredWaveform();
        fileInfoChanged();
    };

    // Clip points edited in the mirror: the page has made them the primary region's
    // (one undo step a gesture); a playing preview follows them here.
    page.onClipPointsChanged = [this] (const WaveformClipPoints&)
    {
        if (preview.getPreviewMode() != 0 && previewRunning (preview, engine))
        {
            preview.syncPreviewPlaybackConfig (engine, false);
            preview.restartPreviewTimer();
        }
        fileInfoChanged();
    };

    // Space plays the mirror's sample (Shift+Space its loop) or stops it; Return
    // rewinds the preview position without playing. Both are consumed.
    page.onUnhandledKeyPress = [this] (const juce::KeyPress& key)
    {
        auto& mirror = preview.getWaveformMirror();
        const int keyCode = key.getKeyCode();

        if (keyCode == juce::KeyPress::returnKey)
        {
            if (mirrorHasAudio (mirror))
                preview.rewindPreviewPosition();
            return true;
        }

        if (keyCode == juce::KeyPress::spaceKey)
        {
            if (! mirrorHasAudio (mirror))
                return true;

            if (previewRunning (preview, engine))
                preview.stopPreviewPlayback (engine);
            else
                preview.startPreviewPlayback (engine, key.getModifiers().isShiftDown() ? 2 : 1);
            return true;
        }

        return false;
    };
}

void SampleMapPagePreviewLink::primarySelectionArrived (int generation, bool showWhole,
                                                        const SampleMapPrimarySelectionPayload& payload)
{
    if (stopped || selectionGeneration != generation)
        return;

    auto& mirror = preview.getWaveformMirror();
    const auto file = fileOfPath (payload.filePath);
    const bool fileUsable = file.existsAsFile();
    const bool dataUsable = payload.sampleData != nullptr && payload.sampleData->holdsFrames() && payload.sampleRate > 0;

    const int primary = page.getPrimaryRegionIndex();
    const auto& regions = page.getRegions();
    const bool primaryValid = juce::isPositiveAndBelow (primary, regions.size());

    if (! fileUsable && ! dataUsable)
    {
        preview.clearMirroredWaveform();
    }
    else
    {
        // Before anything changes: is the playing preview already on this sample?
        const bool wasPlaying = previewRunning (preview, engine);
        bool sameSample = false;
        if (fileUsable && wasPlaying && mirrorHasAudio (mirror) && primaryValid
            && mirror.loadedFilePath.equalsIgnoreCase (payload.filePath))
        {
            const auto& region = regions.getReference (primary);
            const int channelMode = mirror.sourceChannelCount < 2 ? (int) WaveformChannelMode::monoMix : region.channelModeId;
            sameSample = mirror.channelMode == channelMode
                         && std::abs (mirror.gainDb - preview.getPrimaryRegionMirrorGainDb()) <= 0.001f;
        }
        const int mode = preview.getPreviewMode();

        preview.setMirroredWaveformState (file, payload.sampleData, payload.sampleRate, payload.clipPoints, showWhole);
        if (mirrorHasAudio (mirror))
            preview.rewindPreviewPosition();

        if (wasPlaying && sameSample)
        {
            // The same sample keeps playing with the region's current range.
            preview.syncPreviewPlaybackConfig (engine, false);
            preview.showPreviewPlayingFromStart (mode);
        }
        else if (wasPlaying)
        {
            // Another sample: stop, and let the page's timer start it in the same mode
            // once the source reports that it has stopped.
            preview.stopPreviewPlayback (engine);
            preview.setPendingPreviewStart (mode);
            preview.setMirrorPlayhead (0, false);
            preview.restartPreviewTimer();
        }
    }

    if (primaryValid)
    {
        const auto& region = regions.getReference (primary);
        mirror.setOption (&WaveformComponent::crossfadeCurve, region.crossfadeCurveId);
        mirror.repaint();
        preview.setMirroredWaveformLoopMode (region.loopModeId);
    }

    // A reload request does not change the page here: the Creator page that would take
    // it over is not installed.
    fileInfoChanged();
}
