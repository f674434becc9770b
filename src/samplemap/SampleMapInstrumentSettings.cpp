#include "samplemap/SampleMapInstrumentSettings.h"

#include "audio/AudioEngineInterface.h"
#include "document/SampleMapDocumentOperations.h"
#include "samplemap/SampleMapView.h"

#include <utility>

// The page's side of the instrument panel. One undo step a gesture (a handle drag, a
// slider drag, a toggle click): the snapshot is taken when the gesture starts and
// recorded when it ends, only when the instrument then differs from that snapshot, so
// a gesture that ends where it started records nothing and keeps the redo history. A
// change reported outside a gesture (a slider moved with the keys) is one step of its
// own. Message thread only.

namespace ops = sample_map_document_operations;

SampleMapInstrumentSettings::SampleMapInstrumentSettings (SampleMapView& owner, SampleMapDocument& mapDocument) noexcept
    : page (owner), document (mapDocument)
{
}

void SampleMapInstrumentSettings::initialiseInstrumentPanel()
{
    auto& instrumentPanel = page.getInstrumentPanel();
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

void SampleMapInstrumentSettings::syncInstrumentPanel()
{
    auto& instrumentPanel = page.getInstrumentPanel();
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

void SampleMapInstrumentSettings::beginInstrumentEditGesture()
{
    document.beginGesture (SampleMapGesture::instrumentPanel);
}

void SampleMapInstrumentSettings::endInstrumentEditGesture()
{
    if (std::exchange (uiSettingsSavePending, false))
        page.saveUiSettings();
    // Records the gesture's step only when the instrument now differs from its start.
    document.endGesture (SampleMapGesture::instrumentPanel);
    page.triggerAsyncUpdate();
}

void SampleMapInstrumentSettings::changeInstrumentEnvelope (const SampleMapInstrumentEnvelopeSettings& envelope)
{
    document.commit (ops::setEnvelope (document, envelope));
}

void SampleMapInstrumentSettings::setInstrumentVolumeDb (int db)
{
    document.commit (ops::setInstrumentVolume (document, db));
}

void SampleMapInstrumentSettings::setVelocitySensitivityDb (float db)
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
        page.saveUiSettings();
}

void SampleMapInstrumentSettings::setDrumsPercussionMode (bool enabled)
{
    document.commit (ops::setDrumsPercussionMode (document, enabled));
}

void SampleMapInstrumentSettings::setInstrumentEnvelope (const SampleMapInstrumentEnvelopeSettings& envelope)
{
    // Records no undo step.
    auto edit = document.beginEdit (false);
    if (! (edit.state().envelope == envelope.clamped()))
    {
        edit.state().envelope = envelope.clamped();
        edit.changed (SampleMapChange::instrument);
    }
    document.commit (edit.finish());
}
