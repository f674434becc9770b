#include "samplemap/SampleMapView.h"

#include "audio/AudioEngineInterface.h"
#include "document/SampleMapDocumentOperations.h"
#include "model/SampleMapLayerOperations.h"
#include "model/SampleMapLayerSelectionOperations.h"
#include "model/SampleMapStackLayout.h"
#include "samplemap/SampleMapPageLayerActions.h"
#include "ui/CenteredMessagePrompt.h"

#include <utility>

// The layer commands of the page, as operations on its document. Each edit records
// one undo step; a command that would change nothing records none, so it keeps the
// redo history. Message thread only.

namespace ops = sample_map_document_operations;

void SampleMapView::initialiseLayerPanelCallbacks()
{
    showMessage = [this] (const juce::String& title, const juce::String& message)
    {
        corvane::ui::showCenteredMessagePrompt (this, title, message, "OK", 1.0f, {});
    };

    sample_map_layer_operations::initialiseLayerPanel (layerPanel, std::make_shared<SampleMapPageLayerActions> (*this));
}

void SampleMapView::syncLayerPanel()
{
    layerPanel.items.clearQuick();
    for (const auto& layer : document.getState().layers)
        layerPanel.items.add (sample_map_layer_operations::panelItemFromLayer (layer));
    layerPanel.selectedLayerIds = document.getState().selectedLayerIds;
    layerPanel.activeLayerId = document.getState().selectedLayerId;
    if (document.getState().selectedLayerId > 0)
        layerPanel.anchorLayerId = document.getState().selectedLayerId;
    layerPanel.syncRowsToItems();
    layerPanel.repaint();
}

void SampleMapView::addLayer()
{
    document.commit (ops::addLayer (document));
}

void SampleMapView::pasteLayer (SampleMapLayerState source)
{
    document.commit (ops::pasteLayer (document, source));
}

void SampleMapView::duplicateLayer (int layerId)
{
    document.commit (ops::duplicateLayer (document, layerId));
}

void SampleMapView::deleteLayersInternal (const juce::Array<int>& layerIds)
{
    document.commit (ops::deleteLayers (document, layerIds));
}

void SampleMapView::mergeLayers (const juce::Array<int>& layerIds)
{
    bool refused = false;
    const auto shownBefore = document.getState().selectedLayerIds;
    const int activeBefore = document.getState().selectedLayerId;
    auto change = ops::mergeLayers (document, layerIds, refused);
    if (refused)
    {
        if (showMessage)
            showMessage ("Merge Layers", "Couldn't merge the selected layers because some regions overlap.");
        return;
    }
    if (change.empty())
        return;

    // Other layers shown: the stack filter starts again at "All".
    if (document.getState().selectedLayerIds != shownBefore || document.getState().selectedLayerId != activeBefore)
        stackFilter.showAllStacks();
    document.commit (std::move (change));
}

// The flag and name commands: the layer panel shows the stored value again even when
// nothing changed (its row may show what the user typed or clicked).
void SampleMapView::renameLayer (int layerId, const juce::String& name)
{
    auto change = ops::renameLayer (document, layerId, name);
    if (change.empty())
        syncLayerPanel();
    document.commit (std::move (change));
}

void SampleMapView::setLayerSolo (int layerId, bool value)
{
    auto change = ops::setLayerSolo (document, layerId, value);
    if (change.empty())
        syncLayerPanel();
    document.commit (std::move (change));
}

void SampleMapView::setLayerMute (int layerId, bool value)
{
    auto change = ops::setLayerMute (document, layerId, value);
    if (change.empty())
        syncLayerPanel();
    document.commit (std::move (change));
}

void SampleMapView::setLayerReleaseTrigger (int layerId, bool value)
{
    auto change = ops::setLayerReleaseTrigger (document, layerId, value);
    if (change.empty())
        syncLayerPanel();
    document.commit (std::move (change));
}

//==============================================================================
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
