#include "samplemap/SampleMapView.h"
#include "samplemap/SampleMapSplitCommands.h"

#include "document/SampleMapDocumentRegionEdits.h"
#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapFileOperations.h"
#include "model/SampleMapLayerOperations.h"
#include "model/SampleMapLayerSelectionOperations.h"
#include "model/SampleMapSelectionOperations.h"
#include "model/SampleMapStackLayout.h"
#include "model/SampleMapStateActions.h"
#include "model/SampleMapUndoOperations.h"
#include "model/SampleMapFileDrops.h"
#include "samplemap/SampleMapPlayableMapBuilding.h"
#include "samplemap/SampleMapViewShellLayout.h"
#include "ui/KeyboardKeyState.h"
#include "ui/SampleMapFileCommandActions.h"
#include "ui/SampleMapImportActions.h"
#include "ui/vostrel/Theme.h"

#include <algorithm>
#include <iostream>

namespace
{
constexpr int rightColumnWidth = sample_map_view_layout::rightColumnWidth;
constexpr int regionPropertiesHeight = sample_map_view_layout::mappingPanelHeight;
} // namespace

SampleMapView::SampleMapView() : SampleMapView (Services {})
{
}

SampleMapView::SampleMapView (Services pageServices)
    : services (std::move (pageServices))
{
    // The document starts with one layer, shown and active; the page hears of every
    // change committed to it from here on, and the preview after the page.
    document.addObserver (this);
    SampleMapPreview::PageHooks hooks;
    hooks.restartTimer = [this]
    { restartPreviewTimer(); };
    hooks.played = [this]
    {
        if (onPlayed)
            onPlayed();
    };
    hooks.repaintCanvas = [this]
    { repaintCanvas(); };
    preview = std::make_unique<SampleMapPreview> (document, stackFilter, canvasContent.getKeyboardState(),
                                                  services.reportRegionCount, std::move (hooks));

    // The canvas and the waveform view of the primary region.
    addAndMakeVisible (canvasPanel);
    addAndMakeVisible (getWaveformMirror());

    // The processing strip, then the layer list.
    processPropertiesPanel.setLayoutMode (1);
    addAndMakeVisible (processPropertiesPanel);
    addAndMakeVisible (layerPanel);
    layerPanel.onStackChanged = [this] (int stack)
    { setActiveStack (stack); };

    // The mapping column scrolls vertically; the page keeps owning it.
    regionPropertiesPanel.setSize (rightColumnWidth, regionPropertiesHeight);
    propertiesViewport.setViewedComponent (&regionPropertiesPanel, false);
    propertiesViewport.setScrollBarsShown (true, false);
    addAndMakeVisible (propertiesViewport);
    addAndMakeVisible (instrumentPanel);
    // The loop-length toast over the canvas, hidden until a loop command shows it.
    addChildComponent (loopLengthToast);

    setWantsKeyboardFocus (true);
    installWaveformCallbacks();

    applyUiSettings (sample_map_ui_settings::load (services.uiSettings));

    stackFilter.showStackOptions = [this] (int count, int active)
    { layerPanel.setStackOptions (count, active); };

    // The layer panel and the instrument panel report to the page.
    initialiseLayerPanelCallbacks();
    initialiseInstrumentPanel();

    preview->storeVolumeAndSensitivity();
    instrumentPanel.setInstrumentVolumeDb (document.getState().instrumentVolumeDb);
    instrumentPanel.setVelocitySensitivityDb (document.getState().velocitySensitivityDb);

    wireProcessToggles();

    syncLayerPanel();
    stackFilter.refreshStackFilterState();
    preview->publishPlayableMap();

    // Region properties: the panels' commits, then their first fill.
    initialiseRegionPropertiesPanel();
    syncRegionPropertiesPanel();
}

SampleMapView::~SampleMapView()
{
    document.removeObserver (this);
    cancelPendingUpdate();
    stopTimer();
    // No audio or MIDI thread reaches the sampler once the preview has gone.
    preview.reset();
    propertiesViewport.setViewedComponent (nullptr, false);
}

//==============================================================================
void SampleMapView::applyUiSettings (const sample_map_ui_settings::Values& values)
{
    middleCStandard = values.middleCStandard;
    selectRegionWithMidi = values.selectRegionWithMidi;
    preview->setSelectRegionWithMidi (selectRegionWithMidi);
    showRegionNames = values.showRegionNames;
    {
        // The remembered sensitivity is the map's until a map brings its own; a
        // setting read is no edit of the map and is told to nobody.
        auto edit = document.beginEdit (false);
        edit.state().velocitySensitivityDb = values.velocitySensitivityDb;
        edit.changed (SampleMapChange::instrument);
        edit.quiet();
        document.commit (edit.finish());
    }
    userVelocitySensitivityDb = values.velocitySensitivityDb;
    previewZeroCrossingEnabled = values.previewZeroCrossingEnabled;
    previewWaveformZoomEnabled = values.previewWaveformZoomEnabled;
}

sample_map_ui_settings::Values SampleMapView::getUiSettings() const
{
    sample_map_ui_settings::Values values;
    values.middleCStandard = middleCStandard;
    values.selectRegionWithMidi = selectRegionWithMidi;
    values.showRegionNames = showRegionNames;
    values.velocitySensitivityDb = userVelocitySensitivityDb;
    values.previewZeroCrossingEnabled = previewZeroCrossingEnabled;
    values.previewWaveformZoomEnabled = previewWaveformZoomEnabled;
    return values;
}

bool SampleMapView::saveUiSettings()
{
    return sample_map_ui_settings::save (getUiSettings(), services.uiSettings);
}

void SampleMapView::applyUiSettingsSection (const juce::XmlElement* section)
{
    if (section == nullptr)
        return;

    applyUiSettings (sample_map_ui_settings::readAttributes (*section));
    preview->storeVolumeAndSensitivity();
    instrumentPanel.setVelocitySensitivityDb (document.getState().velocitySensitivityDb);
    processPropertiesPanel.zeroCrossingToggle.setToggleState (previewZeroCrossingEnabled, juce::dontSendNotification);
    processPropertiesPanel.zoomWaveformToggle.setToggleState (previewWaveformZoomEnabled, juce::dontSendNotification);
    getWaveformMirror().snapToZeroCrossings = previewZeroCrossingEnabled;
    getWaveformMirror().setOption (&WaveformComponent::autoZoomAmplitude, previewWaveformZoomEnabled);
    repaintCanvas();
}

void SampleMapView::wireProcessToggles()
{
    processPropertiesPanel.zeroCrossingToggle.setToggleState (previewZeroCrossingEnabled, juce::dontSendNotification);
    processPropertiesPanel.zoomWaveformToggle.setToggleState (previewWaveformZoomEnabled, juce::dontSendNotification);
    getWaveformMirror().snapToZeroCrossings = previewZeroCrossingEnabled;
    getWaveformMirror().setOption (&WaveformComponent::autoZoomAmplitude, previewWaveformZoomEnabled);

    // Each toggle writes the settings once, when its value really changed.
    processPropertiesPanel.onZeroCrossingChanged = [this] (bool enabled)
    {
        if (enabled == previewZeroCrossingEnabled)
            return;
        previewZeroCrossingEnabled = enabled;
        getWaveformMirror().snapToZeroCrossings = enabled;
        saveUiSettings();
    };
    processPropertiesPanel.onZoomWaveformChanged = [this] (bool enabled)
    {
        if (enabled == previewWaveformZoomEnabled)
            return;
        previewWaveformZoomEnabled = enabled;
        getWaveformMirror().setOption (&WaveformComponent::autoZoomAmplitude, enabled);
        saveUiSettings();
    };
}

//==============================================================================
bool SampleMapView::applyMirrorClipPoints (const WaveformClipPoints& points, const WaveformComponent::CrossfadeChoice& choice)
{
    if (! juce::isPositiveAndBelow (document.getState().primaryRegionIndex, document.getState().regions.size()))
        return false;

    // One undo step per handle drag; a report of the points the region holds is none.
    // The curve and hi-cut the view shows with a loop result are the region's too, so
    // that what plays and what is exported is what is drawn.
    auto change = sample_map_region_edits::editRegions (
        document, { document.getState().primaryRegionIndex },
        [&points, &choice] (SampleMapRegion& region)
        {
            region.clipPointsOverride = points;
            region.crossfadeCurveId = choice.crossfadeCurve.value_or (region.crossfadeCurveId);
            region.crossfadeHiCutStartHz = choice.hiCutStartHz.value_or (region.crossfadeHiCutStartHz);
            region.crossfadeHiCutCurveMode = choice.hiCutCurveMode.value_or (region.crossfadeHiCutCurveMode);
            region.crossfadeHiCutCurve = choice.hiCutCurve.value_or (region.crossfadeHiCutCurve);
        },
        SampleMapGesture::waveformClip);
    const bool changed = ! change.empty();
    // The mirror already shows what it reported; the owner keeps a running preview in
    // step with it (onClipPointsChanged).
    const auto fromMirror = preview->holdMirrorSync();
    document.commit (std::move (change));
    return changed;
}

void SampleMapView::installWaveformCallbacks()
{
    auto& mirror = getWaveformMirror();
    mirror.onClipPointsChanged = [this] (const WaveformClipPoints& points)
    {
        if (preview->isMirrorSyncInProgress())
            return;
        applyMirrorClipPoints (points);
        // The owner keeps a running preview and its file details in step.
        if (onClipPointsChanged)
            onClipPointsChanged (points);
    };
    mirror.onLoopResultApplied = [this] (const WaveformClipPoints& points, const WaveformComponent::CrossfadeChoice& choice)
    {
        if (preview->isMirrorSyncInProgress())
            return;
        applyMirrorClipPoints (points, choice);
        if (onClipPointsChanged)
            onClipPointsChanged (points);
    };
    mirror.onHandleDragStarted = [this]
    { document.beginGesture (SampleMapGesture::waveformClip); };
    mirror.onHandleDragEnded = [this]
    { document.endGesture (SampleMapGesture::waveformClip); };
    mirror.onPlayheadPositionChosen = [this] (juce::int64 position)
    {
        if (getWaveformMirror().sourceChannels.empty() || getWaveformMirror().totalFrames < 1)
            return;

        preview->choosePreviewPosition (position);
        if (! preview->isMirrorSyncInProgress() && onPreviewPositionChanged)
            onPreviewPositionChanged (position);
    };
    // Synthesis is not installed: its command stays disabled in the view's menu (an
    // empty action disables its item, and the enable test answers false).
    mirror.onSplitAtTransients = [this]
    { sample_map_split_commands::promptSplitAtTransients (*this); };
    mirror.canSplitAtTransients = [this]
    { return ! document.getState().selectedRegionIndices.isEmpty(); };
    // The view's menu maps the splits only while the primary region has markers.
    mirror.onMapSplits = [this]
    {
        if (sample_map_split_commands::canMapSplits (*this))
            sample_map_split_commands::mapSelectedSplits (*this);
    };
    mirror.canMapSplits = [this]
    { return sample_map_split_commands::canMapSplits (*this); };
    mirror.onAdvancedSynthesis = [this]
    { advancedSynthesis (getSelectedRegionIndices()); };
    mirror.canRunAdvancedSynthesis = [this]
    {
        if (document.getState().selectedRegionIndices.isEmpty())
            return false;
        for (const auto index : document.getState().selectedRegionIndices)
            if (! juce::isPositiveAndBelow (index, document.getState().regions.size()))
                return false;
        return true;
    };
    installMirrorLoopCallbacks();
}

//==============================================================================
void SampleMapView::paint (juce::Graphics& g)
{
    g.fillAll (vostrel::ui::Theme::panelBg);
}

void SampleMapView::resized()
{
    // The page's children at their places (SampleMapViewShellLayout.cpp).
    const auto placement = sample_map_view_layout::compute (getWidth(), getHeight());
    canvasPanel.setBounds (placement.canvas);
    getWaveformMirror().setBounds (placement.waveform);
    loopLengthToast.setBounds (placement.toast);
    processPropertiesPanel.setBounds (placement.processPanel);
    layerPanel.setBounds (placement.layerPanel);
    propertiesViewport.setBounds (placement.viewport);
    regionPropertiesPanel.setSize (placement.rightColumnWidth,
                                   regionPropertiesPanel.layoutMode == 1 ? sample_map_view_layout::processPanelHeight
                                                                         : regionPropertiesHeight);
    instrumentPanel.setBounds (placement.instrumentPanel);
}

bool SampleMapView::keyStateChanged (bool isKeyDown)
{
    // Any key going up may be Space. The keyboard is asked, not the event: a held Space
    // sends key-ups between its repeats, and a key-up of another key (Shift let go
    // first) leaves Space held; either way the repeats stay consumed.
    if (! isKeyDown && ! corvane::ui::isCharacterKeyHeld (juce::KeyPress::spaceKey))
        previewKeyHeld = false;
    return false;
}

void SampleMapView::handleAsyncUpdate()
{
    if (juce::JUCEApplicationBase::getInstance() != nullptr && menuItemsChanged)
        menuItemsChanged();
}

void SampleMapView::timerCallback()
{
    // The region-move animation and the loop-length toast (SampleMapViewAnimation.cpp);
    // the timer stops once neither they nor the single-region preview need it.
    // The single-region preview first (a pending start, the playhead), then the
    // animation and the toast; the timer stops once none of them needs it.
    const bool keepForPreview = preview->stepPreviewTimer();
    stepAnimations (juce::Time::getMillisecondCounterHiRes());
    if (! boundsAnimation.active && ! loopLengthToastActive && ! keepForPreview)
        stopTimer();
}

//==============================================================================
SampleMapPageInterface::EditorSample SampleMapView::getEditorSample() const
{
    const auto& mirror = preview->getWaveformMirror();
    if (mirror.totalFrames < 1 || mirror.sourceChannels.empty())
        return {};

    EditorSample sample;
    if (mirror.loadedFilePath.isNotEmpty())
        sample.file = juce::File (mirror.loadedFilePath);
    sample.sampleRate = mirror.sampleRate;
    sample.bitDepth = mirror.bitDepth;
    sample.numChannels = mirror.sourceChannelCount;
    sample.numFrames = mirror.totalFrames;
    return sample;
}

void SampleMapView::setInstrumentEnvelope (const SampleMapInstrumentEnvelopeSettings& envelope)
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
