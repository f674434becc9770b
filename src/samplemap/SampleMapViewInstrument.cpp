#include "samplemap/SampleMapView.h"

#include "audio/AudioEngineInterface.h"
#include "document/SampleMapDocumentOperations.h"

#include <utility>

// The page's side of the instrument panel. One undo step a gesture (a handle drag, a
// slider drag, a toggle click): the snapshot is taken when the gesture starts and
// recorded when it ends, only when the instrument then differs from that snapshot, so
// a gesture that ends where it started records nothing and keeps the redo history. A
// change reported outside a gesture (a slider moved with the keys) is one step of its
// own. Message thread only.

namespace ops = sample_map_document_operations;

void SampleMapView::initialiseInstrumentPanel()
{
    instrumentPanel.onEditGestureStarted = [this]
    { beginInstrumentEditGesture(); };
    instrumentPanel.onEnvelopeChanged = [this] (const SampleMapInstrumentEnvelopeSettings& e)
    { changeInstrumentEnvelope (e); };
    instrumentPanel.onInstrumentVolumeChanged = [this] (int db)
    { setInstrumentVolumeDb (db); };
    instrumentPanel.onVelocitySensitivityChanged = [this] (float db)
    { setVelocitySensitivityDb (db); };
    instrumentPanel.onDrumsPercussionModeChanged = [this] (bool enabled)
    { setDrumsPercussionMode (enabled); };
    instrumentPanel.onEditGestureEnded = [this]
    { endInstrumentEditGesture(); };
    syncInstrumentPanel();
}

void SampleMapView::syncInstrumentPanel()
{
    const auto envelope = document.getState().envelope.clamped();
    if (! (instrumentPanel.envelope == envelope))
    {
        instrumentPanel.envelope = envelope;
        instrumentPanel.repaint();
    }
    instrumentPanel.setInstrumentVolumeDb (document.getState().instrumentVolumeDb);
    instrumentPanel.setVelocitySensitivityDb (document.getState().velocitySensitivityDb);
    instrumentPanel.drumsToggle.setToggleState (document.getState().drumsPercussionMode, juce::dontSendNotification);
}

void SampleMapView::beginInstrumentEditGesture()
{
    document.beginGesture (SampleMapGesture::instrumentPanel);
}

void SampleMapView::endInstrumentEditGesture()
{
    if (std::exchange (uiSettingsSavePending, false))
        saveUiSettings();
    // Records the gesture's step only when the instrument now differs from its start.
    document.endGesture (SampleMapGesture::instrumentPanel);
    requestMenuUpdate();
}

void SampleMapView::changeInstrumentEnvelope (const SampleMapInstrumentEnvelopeSettings& envelope)
{
    document.commit (ops::setEnvelope (document, envelope));
}

void SampleMapView::setInstrumentVolumeDb (int db)
{
    document.commit (ops::setInstrumentVolume (document, db));
}

void SampleMapView::setVelocitySensitivityDb (float db)
{
    auto change = ops::setVelocitySensitivity (document, db);
    if (change.empty())
        return;
    document.commit (std::move (change));
    userVelocitySensitivityDb = document.getState().velocitySensitivityDb;

    // A slider drag reports every step: the settings file is written once, when the
    // drag ends; a change outside a gesture is written at once.
    if (document.isGestureActive (SampleMapGesture::instrumentPanel))
        uiSettingsSavePending = true;
    else
        saveUiSettings();
}

void SampleMapView::setSoundFontVelocityResponse (bool enabled)
{
    {
        // Its callers record the step and tell of the change.
        auto edit = document.beginEdit (false);
        edit.state().soundFontVelocityResponse = enabled;
        edit.changed (SampleMapChange::instrument);
        edit.quiet();
        document.commit (edit.finish());
    }
    preview->getSamplerEngine().soundFontVelocityResponse.store (enabled, std::memory_order_relaxed);
}

void SampleMapView::setDrumsPercussionMode (bool enabled)
{
    document.commit (ops::setDrumsPercussionMode (document, enabled));
}
