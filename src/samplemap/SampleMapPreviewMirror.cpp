#include "samplemap/SampleMapPreview.h"

#include "audio/AudioEngineInterface.h"
#include "audio/SampleAudioSource.h"
#include "model/SampleMapFieldLimits.h"
#include "model/WaveformClipEditing.h"
#include "samplemap/SampleMapCanvasOperations.h"
#include "samplemap/SampleMapRegionPropertiesEdits.h"

#include <algorithm>
#include <cmath>
#include <iostream>

// The single-region preview of the page and the waveform mirror of the primary
// region: starting, stopping and configuring the engine's preview source from the
// mirror's clip points, showing a region in the mirror, and keeping the playhead, the
// gain and the clip points of a running preview in step with edits. Message thread
// only; the audio thread is reached only through the preview source's requests.

namespace
{
bool mirrorHoldsSample (const WaveformComponent& mirror) noexcept
{
    return ! mirror.sourceChannels.empty() && mirror.totalFrames > 0;
}

// A frame as a fraction of the sample's length (0 for fewer than two frames).
double fractionOf (juce::int64 position, juce::int64 frames) noexcept
{
    if (frames < 2)
        return 0.0;
    return juce::jlimit (0.0, 1.0, (double) position / (double) (frames - 1));
}

SampleAudioSource* previewSourceOf (AudioEngineInterface* engine) noexcept
{
    return engine != nullptr ? engine->getPreviewSource() : nullptr;
}

int validLoopMode (int mode) noexcept
{
    return mode >= 1 && mode <= 3 ? mode : 1;
}

int validHiCutCurveMode (int mode) noexcept
{
    return mode == 1 || mode == 2 ? mode : 1;
}
} // namespace

//==============================================================================
bool SampleMapPreview::isPreviewPlaying() const noexcept
{
    const auto* source = previewSourceOf (previewEngine);
    return source != nullptr && source->isPlaying();
}

void SampleMapPreview::syncPreviewGain()
{
    if (previewEngine != nullptr)
        previewEngine->setPreviewGain (juce::Decibels::decibelsToGain ((float) document.getState().instrumentVolumeDb));
}

void SampleMapPreview::setMirrorPlayhead (juce::int64 position, bool shown)
{
    setMirrorPlayheadFraction (fractionOf (position, waveformMirror.totalFrames), shown);
}

void SampleMapPreview::setMirrorPlayheadFraction (double fraction, bool shown)
{
    if (fraction == waveformMirror.playheadFraction && shown == waveformMirror.showPlayhead)
        return;

    waveformMirror.playheadFraction = fraction;
    waveformMirror.showPlayhead = shown;
    waveformMirror.repaint();
}

juce::int64 SampleMapPreview::clampToMirrorClip (juce::int64 position) const noexcept
{
    const auto& clip = waveformMirror.clipPoints;
    return juce::jlimit ((juce::int64) clip.sampleStart, (juce::int64) std::max (clip.sampleStart, clip.sampleEnd), position);
}

void SampleMapPreview::showPreviewPlayingFromStart (int mode)
{
    const auto& clip = waveformMirror.clipPoints;
    const juce::int64 start = mode == 2 ? (clip.loopStart >= 0 ? clip.loopStart : clip.sampleStart) : previewPlayheadFrame;
    setMirrorPlayhead (start, true);
    hooks.restartTimer();
}

void SampleMapPreview::setPendingPreviewStart (int mode) noexcept
{
    pendingPreviewStart = true;
    pendingPreviewMode = mode;
}

void SampleMapPreview::stopPreviewPlayback (AudioEngineInterface& engine)
{
    pendingPreviewStart = false;
    pendingPreviewMode = 0;

    // The process tests wait for this line (see Services::reportRegionCount).
    if (reportToStandardOutput)
        std::cout << "sample-map preview stopped" << std::endl;

    // A new stop request: the audio thread ramps out at its next block.
    if (auto* source = engine.getPreviewSource())
        source->requestStop();

    previewMode = 0;

    if (! mirrorHoldsSample (waveformMirror))
    {
        previewResetStartOnStop = false;
        return;
    }

    const juce::int64 sampleStart = waveformMirror.clipPoints.sampleStart;
    if (previewResetStartOnStop)
    {
        previewResetStartOnStop = false;
        previewPlayheadFrame = sampleStart;
        setMirrorPlayhead (sampleStart, false);
    }
    else
    {
        setMirrorPlayhead (previewPlayheadFrame, previewPlayheadFrame != sampleStart);
    }
}

void SampleMapPreview::syncPreviewPlaybackConfig (AudioEngineInterface& engine, bool restart)
{
    auto* source = engine.getPreviewSource();
    if (source == nullptr || previewMode == 0)
        return;

    using sample_audio_source_requests::PlaybackConfig;
    PlaybackConfig config;

    // The region's loop sound; without a primary region the neutral settings.
    if (juce::isPositiveAndBelow (primaryRegionIndex(), regions().size()))
    {
        const auto& region = regions().getReference (primaryRegionIndex());
        config.crossfadeCurve = (corvane::CrossfadeCurve) region.crossfadeCurveId;
        config.hiCutStartHz = sample_map_limits::hiCutStartHz.clamp (region.crossfadeHiCutStartHz);
        config.hiCutCurveMode = (corvane::crossfade_hicut::CurveMode) validHiCutCurveMode (region.crossfadeHiCutCurveMode);
        config.hiCutCurve = sample_map_limits::hiCutCurve.clamp (region.crossfadeHiCutCurve);
        config.loopMode = (corvane::LoopMode) validLoopMode (region.loopModeId);
    }
    else
    {
        config.crossfadeCurve = (corvane::CrossfadeCurve) 2;
        config.hiCutStartHz = 20000;
        config.hiCutCurveMode = (corvane::crossfade_hicut::CurveMode) 1;
        config.hiCutCurve = 0;
        config.loopMode = corvane::LoopMode::forward;
    }

    const auto& clip = waveformMirror.clipPoints;
    const bool hasLoop = clip.loopStart >= 0 && clip.loopEnd >= clip.loopStart;
    const int loopStart = (int) (hasLoop ? clip.loopStart : clip.sampleStart);
    const int loopEndExclusive = (int) (hasLoop ? clip.loopEnd + 1 : clip.sampleEnd + 1);

    config.crossfadeReadStart = (int) clip.sampleStart;
    config.loopStart = loopStart;
    config.loopEndExclusive = loopEndExclusive;

    int startFrame = 0;
    if (previewMode == 2)
    {
        config.start = loopStart;
        config.endExclusive = loopEndExclusive;
        config.crossfadeLength = (int) clip.crossfadeLength;
        config.fadeInLength = 0;
        config.fadeOutLength = 0;
        config.loopEnabled = true;
        startFrame = config.start;
    }
    else
    {
        config.start = (int) clip.sampleStart;
        config.endExclusive = (int) clip.sampleEnd + 1;
        config.crossfadeLength = hasLoop ? (int) clip.crossfadeLength : 0;
        config.fadeInLength = (int) clip.fadeInLength;
        config.fadeOutLength = (int) clip.fadeOutLength;
        config.loopEnabled = hasLoop;
        startFrame = (int) clampToMirrorClip (previewPlayheadFrame);
    }

    if (restart || ! source->isPlaying())
        source->setPlaybackConfig (config, restart, startFrame);
    else
        source->transitionToPlaybackConfig (config);
}

void SampleMapPreview::startPreviewPlayback (AudioEngineInterface& engine, int mode)
{
    auto* source = engine.getPreviewSource();
    if (source == nullptr || mode == 0 || ! mirrorHoldsSample (waveformMirror))
        return;

    previewMode = mode;
    source->setSamples (waveformMirror.playbackChannels(), waveformMirror.sampleRate);
    syncPreviewPlaybackConfig (engine, true);
    source->requestStart (true);
    showPreviewPlayingFromStart (mode);
    if (reportToStandardOutput)
        std::cout << "sample-map preview started, mode " << mode << std::endl;
    hooks.played();
}

void SampleMapPreview::rewindPreviewPosition()
{
    if (! mirrorHoldsSample (waveformMirror))
        return;

    previewPlayheadFrame = waveformMirror.clipPoints.sampleStart;
    setMirrorPlayhead (previewPlayheadFrame, false);
}

void SampleMapPreview::choosePreviewPosition (juce::int64 position)
{
    if (! mirrorHoldsSample (waveformMirror))
        return;

    previewPlayheadFrame = clampToMirrorClip (position);
    setMirrorPlayhead (previewPlayheadFrame, true);

    auto* source = previewSourceOf (previewEngine);
    if (source == nullptr || previewMode == 0 || ! source->isPlaying())
        return;

    // The source clamps the frame into the window it plays (the loop in mode 2).
    source->requestSeek ((int) previewPlayheadFrame);
    hooks.restartTimer();
}

bool SampleMapPreview::stepPreviewTimer()
{
    bool keep = false;
    auto* source = previewSourceOf (previewEngine);

    // A start that waited for the old preview to stop.
    if (pendingPreviewStart && previewEngine != nullptr)
    {
        if (isPreviewPlaying())
        {
            keep = true;
        }
        else
        {
            const int mode = pendingPreviewMode;
            pendingPreviewStart = false;
            pendingPreviewMode = 0;
            if (mirrorHoldsSample (waveformMirror) && mode != 0)
                startPreviewPlayback (*previewEngine, mode);
            keep = true;
        }
    }

    if (source != nullptr && source->isPlaying())
    {
        setMirrorPlayheadFraction (juce::jlimit (0.0, 1.0, source->getPlayheadFraction()), true);
        keep = true;
    }

    // Superseded samples and configurations go as soon as the audio thread let go.
    if (source != nullptr)
        source->releaseRetiredRequests();

    return keep;
}

//==============================================================================
float SampleMapPreview::getPrimaryRegionMirrorGainDb() const
{
    if (! juce::isPositiveAndBelow (primaryRegionIndex(), regions().size()))
        return 0.0f;

    return mirrorGainOf (regions().getReference (primaryRegionIndex())).gainDb;
}

SampleMapPreview::MirrorGain SampleMapPreview::mirrorGainOf (const SampleMapRegion& region) const
{
    // The layer's tilt as saving adds it (SampleMapSampleFiles::getSaveTiltGainDb).
    const float tilt = sample_map_canvas_operations::regionProcessGainWithTiltDb (document.getState().layers, region) - region.processGainDb;
    return { std::abs (region.processGainDb + tilt) > 0.001f || region.normalizeModeId != 1,
             sample_map_limits::regionSaveGainDb.clamp (region.normalizeGainDb + region.processGainDb + tilt) };
}

void SampleMapPreview::setMirroredWaveformState (const juce::File& file, std::shared_ptr<SampleMapSampleData> data,
                                                 int sampleRate, std::optional<WaveformClipPoints> points, bool showWholeRange)
{
    auto& mirror = waveformMirror;
    {
        // The mirror's reports while it is written are the page's own doing, not the
        // user's edits: the owner must not record them (a selection would otherwise
        // become an undo step).
        const juce::ScopedValueSetter<bool> loading (mirrorSyncInProgress, true);

        // The visible window relative to the clip range, so that the next sample is
        // shown zoomed into the same part of its own clip.
        std::optional<std::pair<double, double>> relativeWindow;
        if (! showWholeRange && mirrorHoldsSample (mirror) && mirror.totalFrames > 1)
        {
            const double last = (double) (mirror.totalFrames - 1);
            const double clipStart = (double) mirror.clipPoints.sampleStart / last;
            const double clipWidth = (double) mirror.clipPoints.sampleEnd / last - clipStart;
            if (clipWidth > 1e-9)
            {
                const double viewStart = juce::jlimit (0.0, last, (double) mirror.visibleStart);
                const double viewEnd = juce::jlimit (viewStart, last, (double) mirror.visibleEnd);
                relativeWindow = std::make_pair ((viewStart / last - clipStart) / clipWidth,
                                                 (viewEnd / last - clipStart) / clipWidth);
            }
        }

        const bool fileUsable = file.getFullPathName().isNotEmpty() && file.existsAsFile();
        const bool dataUsable = data != nullptr && data->holdsFrames() && sampleRate > 0;

        if (! fileUsable && ! dataUsable)
        {
            mirror.clearLoadedSample();
        }
        else if (dataUsable)
        {
            bool loaded = false;
            if (fileUsable)
            {
                mirror.loadFromFile (file);
                loaded = mirrorHoldsSample (mirror);
            }
            // A file that names the region but that the sample reader cannot read (a
            // SoundFont or another container) leaves the region's own audio to show.
            if (! loaded)
                mirror.loadFromChannelSamples (data->floatChannels(), sampleRate, -1);
        }
        else if (! (mirrorHoldsSample (mirror) && mirror.loadedFilePath.equalsIgnoreCase (file.getFullPathName())))
        {
            mirror.loadFromFile (file);
        }

        if (points.has_value() && mirrorHoldsSample (mirror))
        {
            auto sanitised = *points;
            waveform_clip_editing::sanitiseClipPointsExact (sanitised, mirror.totalFrames, (corvane::LoopMode) mirror.loopMode);
            mirror.setClipPoints (sanitised);
            mirror.repaint();
            if (mirror.onClipPointsChanged)
                mirror.onClipPointsChanged (sanitised);
        }

        if (mirrorHoldsSample (mirror))
        {
            const juce::int64 frames = mirror.totalFrames;
            const juce::int64 last = frames - 1;
            const auto& clip = mirror.clipPoints;
            juce::int64 viewStart = 0, viewEnd = 0;
            if (frames > 1)
            {
                if (showWholeRange || ! relativeWindow.has_value())
                {
                    viewStart = juce::jlimit ((juce::int64) 0, last, (juce::int64) clip.sampleStart);
                    viewEnd = juce::jlimit (viewStart, last, (juce::int64) clip.sampleEnd);
                }
                else
                {
                    const double clipStart = (double) clip.sampleStart / (double) last;
                    const double clipWidth = (double) clip.sampleEnd / (double) last - clipStart;
                    const double startFraction = juce::jlimit (0.0, 1.0, relativeWindow->first * clipWidth + clipStart);
                    const double endFraction = juce::jlimit (startFraction, 1.0, relativeWindow->second * clipWidth + clipStart);
                    // std::round rounds halves away from zero.
                    viewStart = juce::jlimit ((juce::int64) 0, last, (juce::int64) std::round (startFraction * (double) last));
                    viewEnd = juce::jlimit (viewStart, last, (juce::int64) std::round (endFraction * (double) last));
                }
            }
            mirror.setVisibleRange (viewStart, viewEnd);
            if (mirror.onVisibleRangeChanged)
                mirror.onVisibleRangeChanged();
            mirror.repaint();

            // From here the preview can play it. The process tests wait for this line
            // (printed with the region count, see Services::reportRegionCount).
            if (reportToStandardOutput)
                std::cout << "sample-map waveform loaded" << std::endl;
        }

        // The primary region's processing, as it sounds.
        if (juce::isPositiveAndBelow (primaryRegionIndex(), regions().size()))
        {
            const auto& region = regions().getReference (primaryRegionIndex());
            const bool holds = mirrorHoldsSample (mirror);

            const int channelMode = mirror.sourceChannelCount < 2 ? (int) WaveformChannelMode::monoMix : region.channelModeId;
            const auto gain = mirrorGainOf (region);
            // The channel mode and the gain change the processed channels together: one rebuild.
            if (channelMode != mirror.channelMode || gain.shown != mirror.showGainedChannels
                || std::abs (gain.gainDb - mirror.gainDb) > 0.001f || ! holds)
            {
                mirror.channelMode = channelMode;
                mirror.showGainedChannels = gain.shown;
                mirror.gainDb = gain.gainDb;
                mirror.updateProcessedChannels();
                mirror.repaint();
            }

            const juce::int64 offset = region.sourceClipPoints.has_value() && region.sourceClipPoints->sampleStart > 0
                                           ? (juce::int64) region.sourceClipPoints->sampleStart
                                           : 0;
            mirror.setOption (&WaveformComponent::rulerOriginFrame, (int64_t) offset);

            setMirroredWaveformCrossfadeHiCut (region.crossfadeHiCutStartHz, region.crossfadeHiCutCurveMode,
                                               region.crossfadeHiCutCurve);
        }
    }

    showPrimarySplitMarkers();
}

void SampleMapPreview::setMirroredWaveformCrossfadeHiCut (int startHz, int curveMode, int curve)
{
    waveformMirror.setOption (&WaveformComponent::hiCutStartHz, sample_map_limits::hiCutStartHz.clamp (startHz));
    waveformMirror.setOption (&WaveformComponent::hiCutCurveMode, validHiCutCurveMode (curveMode));
    waveformMirror.setOption (&WaveformComponent::hiCutCurve, sample_map_limits::hiCutCurve.clamp (curve));
}

void SampleMapPreview::setMirroredWaveformLoopMode (int loopMode)
{
    const int mode = validLoopMode (loopMode);
    if (mode == waveformMirror.loopMode)
        return;

    waveformMirror.loopMode = mode;

    // The crossfade may use only the room the new direction leaves around the loop.
    auto points = waveformMirror.clipPoints;
    juce::int64 limit = 0;
    if (points.loopStart >= 0 && points.loopEnd >= points.loopStart)
    {
        const juce::int64 length = points.loopEnd - points.loopStart + 1;
        const juce::int64 before = std::max<juce::int64> (points.loopStart - points.sampleStart, 0);
        const juce::int64 after = std::max<juce::int64> (points.sampleEnd - points.loopEnd, 0);
        if (mode == 1)
            limit = std::min (length, before);
        else if (mode == 2)
            limit = std::min (length, after);
        else
            limit = std::min ({ length, before, after });
    }

    const juce::int64 crossfade = juce::jlimit ((juce::int64) 0, limit, (juce::int64) points.crossfadeLength);
    const bool changed = crossfade != points.crossfadeLength;
    points.crossfadeLength = crossfade;
    waveformMirror.setClipPoints (points);
    waveformMirror.repaint();
    if (changed && waveformMirror.onClipPointsChanged)
        waveformMirror.onClipPointsChanged (points);
}

void SampleMapPreview::clearMirroredWaveform()
{
    auto& mirror = waveformMirror;
    mirror.setOption (&WaveformComponent::emptyMessage,
                      juce::String (selectedRegionIndices().size() >= 2 ? "Multiple Samples Selected" : "No Sample Selected"));
    {
        const juce::ScopedValueSetter<bool> loading (mirrorSyncInProgress, true);
        mirror.clearLoadedSample();
        mirror.playheadFraction = 0.0;
        mirror.showPlayhead = false;
    }

    mirror.splitMarkers.clearQuick();
    mirror.setOption (&WaveformComponent::rulerOriginFrame, (int64_t) 0);
    if (mirror.showGainedChannels || mirror.gainDb != 0.0f)
    {
        mirror.showGainedChannels = false;
        mirror.gainDb = 0.0f;
        mirror.updateProcessedChannels();
    }
    mirror.setOption (&WaveformComponent::hiCutStartHz, 20000);
    mirror.setOption (&WaveformComponent::hiCutCurveMode, 1);
    mirror.setOption (&WaveformComponent::hiCutCurve, -70);
    mirror.repaint();
}

void SampleMapPreview::showPrimarySplitMarkers()
{
    juce::Array<juce::int64> markers;
    if (juce::isPositiveAndBelow (primaryRegionIndex(), regions().size()))
        for (const auto marker : regions().getReference (primaryRegionIndex()).pendingSplitMarkers)
            markers.addIfNotAlreadyThere (marker);
    std::sort (markers.begin(), markers.end());
    if (markers != waveformMirror.splitMarkers)
    {
        waveformMirror.splitMarkers = markers;
        waveformMirror.repaint();
    }
}

void SampleMapPreview::syncPreviewPlayheadAfterSelectionChange()
{
    if (! mirrorHoldsSample (waveformMirror))
        return;

    if (auto* source = previewSourceOf (previewEngine); source != nullptr && source->isPlaying())
    {
        setMirrorPlayheadFraction (juce::jlimit (0.0, 1.0, source->getPlayheadFraction()), true);
        return;
    }

    previewPlayheadFrame = clampToMirrorClip (previewPlayheadFrame);
    setMirrorPlayhead (previewPlayheadFrame, previewPlayheadFrame != waveformMirror.clipPoints.sampleStart);
}

void SampleMapPreview::syncSelectedRegionPreviewProcessGain()
{
    MirrorGain gain;
    if (juce::isPositiveAndBelow (primaryRegionIndex(), regions().size()))
        gain = mirrorGainOf (regions().getReference (primaryRegionIndex()));

    auto& mirror = waveformMirror;
    if (gain.shown == mirror.showGainedChannels && std::abs (gain.gainDb - mirror.gainDb) <= 0.001f && mirror.totalFrames >= 1)
        return; // the mirror and a running preview already play this gain

    mirror.showGainedChannels = gain.shown;
    mirror.gainDb = gain.gainDb;
    mirror.updateProcessedChannels();
    mirror.repaint();

    // A running preview hears the new gain at once: the same-length samples replace
    // the old ones under the running playhead, then the configuration follows. (Each
    // call copies the whole sample, so a drag that leaves the gain as it is sends none.)
    auto* source = previewSourceOf (previewEngine);
    if (source == nullptr || ! source->isPlaying())
        return;

    source->setSamples (mirror.playbackChannels(), mirror.sampleRate);
    if (previewMode != 0)
    {
        syncPreviewPlaybackConfig (*previewEngine, false);
        hooks.restartTimer();
    }
}

//==============================================================================
// Region edits reach the mirror and a running preview
bool SampleMapPreview::applyRegionPropertyPreviewClipPoints()
{
    // The waveform view shows the primary region while it is the only one selected.
    if (! juce::isPositiveAndBelow (primaryRegionIndex(), regions().size()) || selectedRegionIndices().size() != 1
        || waveformMirror.totalFrames < 1)
        return false;

    const auto points = sample_map_region_properties_operations::currentClipPoints (regions().getReference (primaryRegionIndex()));
    if (waveformMirror.clipPoints == points)
        return false;

    const juce::ScopedValueSetter<bool> quiet (mirrorSyncInProgress, true);
    waveformMirror.setClipPoints (points);
    return true;
}

void SampleMapPreview::refreshPreviewAfterRegionEdit()
{
    // An edit the mirror reported itself: the mirror shows it already.
    if (mirrorSyncInProgress || ! juce::isPositiveAndBelow (primaryRegionIndex(), regions().size()))
        return;

    // The gain (normalise, process, the layer's tilt) follows by itself, and sends a
    // running preview the regained samples only when it changed.
    syncSelectedRegionPreviewProcessGain();

    // The mirror shows the primary region while it is the only one selected.
    auto& mirror = waveformMirror;
    if (selectedRegionIndices().size() != 1 || ! mirrorHoldsSample (mirror))
        return;

    const auto& region = regions().getReference (primaryRegionIndex());
    bool configChanged = applyRegionPropertyPreviewClipPoints();

    const auto setOption = [&mirror, &configChanged] (int WaveformComponent::*field, int value)
    {
        if (mirror.*field != value)
        {
            mirror.setOption (field, value);
            configChanged = true;
        }
    };
    setOption (&WaveformComponent::loopMode, validLoopMode (region.loopModeId));
    setOption (&WaveformComponent::crossfadeCurve, region.crossfadeCurveId);
    setOption (&WaveformComponent::hiCutStartHz, sample_map_limits::hiCutStartHz.clamp (region.crossfadeHiCutStartHz));
    setOption (&WaveformComponent::hiCutCurveMode, validHiCutCurveMode (region.crossfadeHiCutCurveMode));
    setOption (&WaveformComponent::hiCutCurve, sample_map_limits::hiCutCurve.clamp (region.crossfadeHiCutCurve));

    // The channel choice changes what is shown and played.
    bool samplesChanged = false;
    const int channelMode = mirror.sourceChannelCount < 2 ? (int) WaveformChannelMode::monoMix : region.channelModeId;
    if (channelMode != mirror.channelMode)
    {
        mirror.channelMode = channelMode;
        mirror.updateProcessedChannels();
        mirror.repaint();
        samplesChanged = true;
    }

    auto* source = previewSourceOf (previewEngine);
    if (source == nullptr || previewMode == 0 || ! isPreviewPlaying() || ! (configChanged || samplesChanged))
        return;

    // The same-length samples replace the old ones under the running playhead, then
    // the configuration follows without a restart.
    if (samplesChanged)
        source->setSamples (mirror.playbackChannels(), mirror.sampleRate);
    syncPreviewPlaybackConfig (*previewEngine, false);
    hooks.restartTimer();
}
