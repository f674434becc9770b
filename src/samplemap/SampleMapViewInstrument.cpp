#include "samplemap/SampleMapView.h"

#include "audio/AudioEngineInterface.h"
#include "model/SampleMapStateActions.h"

#include <utility>

// The page's side of the instrument panel. One undo step a gesture (a handle drag, a
// slider drag, a toggle click): the snapshot is taken when the gesture starts and
// recorded when it ends, only when the instrument then differs from that snapshot, so
// a gesture that ends where it started records nothing and keeps the redo history. A
// change reported outside a gesture (a slider moved with the keys) is one step of its
// own. Message thread only.

void SampleMapView::initialiseInstrumentPanel()
{
    instrumentPanel.onEditGestureStarted = [this] { beginInstrumentEditGesture(); };
    instrumentPanel.onEnvelopeChanged = [this] (const SampleMapInstrumentEnvelopeSettings& e) { changeInstrumentEnvelope (e); };
    instrumentPanel.onInstrumentVolumeChanged = [this] (int db) { setInstrumentVolumeDb (db); };
    instrumentPanel.onVelocitySensitivityChanged = [this] (float db) { setVelocitySensitivityDb (db); };
    instrumentPanel.onDrumsPercussionModeChanged = [this] (bool enabled) { setDrumsPercussionMode (enabled); };
    instrumentPanel.onEditGestureEnded = [this] { endInstrumentEditGesture(); };
    syncInstrumentPanel();
}

void SampleMapView::syncInstrumentPanel()
{
    const auto envelope = instrumentEnvelope.clamped();
    if (! (instrumentPanel.envelope == envelope))
    {
        instrumentPanel.envelope = envelope;
        instrumentPanel.repaint();
    }
    instrumentPanel.setInstrumentVolumeDb (instrumentVolumeDb);
    instrumentPanel.setVelocitySensitivityDb (velocitySensitivityDb);
    instrumentPanel.drumsToggle.setToggleState (drumsPercussionMode, juce::dontSendNotification);
}

void SampleMapView::beginInstrumentEditGesture()
{
    instrumentGestureActive = true;
    pendingInstrumentUndo = captureUndoSnapshot();
}

void SampleMapView::endInstrumentEditGesture()
{
    instrumentGestureActive = false;
    if (std::exchange (uiSettingsSavePending, false))
        saveUiSettings();
    if (! pendingInstrumentUndo.has_value())
        return;

    // Recorded only when the gesture left the instrument different from how it found
    // it: a drag that returns to its start is no step and keeps the redo history.
    const auto snapshot = std::move (*pendingInstrumentUndo);
    pendingInstrumentUndo.reset();
    const bool changed = ! (snapshot.envelope == instrumentEnvelope.clamped())
                         || snapshot.instrumentVolumeDb != instrumentVolumeDb
                         || snapshot.velocitySensitivityDb != velocitySensitivityDb
                         || snapshot.soundFontVelocityResponse != soundFontVelocityResponse
                         || snapshot.drumsPercussionMode != drumsPercussionMode;
    if (changed)
        sample_map_state_actions::pushUndoSnapshot (undoStack, redoStack, snapshot, [this] { clearRegionBoundsAnimation(); });
    requestMenuUpdate();
}

void SampleMapView::commitPendingInstrumentUndo()
{
    // Inside a gesture the step is recorded when the gesture ends; a change reported
    // outside one (a slider moved with the keys) is a step of its own, taken now,
    // before the change.
    if (! instrumentGestureActive)
        pushUndoSnapshot();
}

void SampleMapView::changeInstrumentEnvelope (const SampleMapInstrumentEnvelopeSettings& envelope)
{
    const auto clamped = envelope.clamped();
    if (clamped == instrumentEnvelope)
        return;

    commitPendingInstrumentUndo();
    instrumentEnvelope = clamped;
    samplerEngine->applyInstrumentEnvelopeSettings (instrumentEnvelope);
    syncInstrumentPanel();
    publishPlayableMap();
    requestMenuUpdate();
}

void SampleMapView::setInstrumentVolumeDb (int db)
{
    const int clamped = sample_map_limits::instrumentVolumeDb.clamp (db);
    if (clamped == instrumentVolumeDb)
        return;

    commitPendingInstrumentUndo();
    instrumentVolumeDb = clamped;
    samplerEngine->instrumentVolumeDb.store (clamped);
    syncPreviewGain();
    instrumentPanel.setInstrumentVolumeDb (clamped);
    requestMenuUpdate();
}

void SampleMapView::setVelocitySensitivityDb (float db)
{
    const float clamped = (std::isnan (db) || db < -60.0f) ? -60.0f : juce::jmin (db, 0.0f);
    if (clamped == velocitySensitivityDb)
        return;

    commitPendingInstrumentUndo();
    velocitySensitivityDb = clamped;
    // An edit of the sensitivity makes it the map's velocity response from now on.
    setSoundFontVelocityResponse (false);
    samplerEngine->velocitySensitivityDb.store (juce::jmax (clamped, -60.0f));
    instrumentPanel.setVelocitySensitivityDb (clamped);
    // A slider drag reports every step: the settings file is written once, when the
    // drag ends; a change outside a gesture is written at once.
    if (instrumentGestureActive)
        uiSettingsSavePending = true;
    else
        saveUiSettings();
}

void SampleMapView::setSoundFontVelocityResponse (bool enabled)
{
    soundFontVelocityResponse = enabled;
    samplerEngine->soundFontVelocityResponse.store (enabled, std::memory_order_relaxed);
}

void SampleMapView::setDrumsPercussionMode (bool enabled)
{
    if (enabled == drumsPercussionMode)
        return;

    commitPendingInstrumentUndo();
    drumsPercussionMode = enabled;
    syncInstrumentPanel();
    requestMenuUpdate();
}
