#include "samplemap/SampleMapView.h"

#include "document/SampleMapDocumentOperations.h"
#include "document/SampleMapDocumentRegionEdits.h"
#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapFileDrops.h"
#include "model/SampleMapFileOperations.h"
#include "model/SampleMapLayerOperations.h"
#include "model/SampleMapLayerSelectionOperations.h"
#include "model/SampleMapSelectionOperations.h"
#include "model/SampleMapStackLayout.h"
#include "model/SampleMapStateActions.h"
#include "model/SampleMapUndoOperations.h"
#include "samplemap/SampleMapCanvasGeometry.h"
#include "samplemap/SampleMapCanvasOperations.h"
#include "samplemap/SampleMapLoopLengthToast.h"
#include "samplemap/SampleMapPagePreviewLink.h"
#include "samplemap/SampleMapPlayableMapBuilding.h"
#include "samplemap/SampleMapSplitCommands.h"
#include "samplemap/SampleMapViewShellLayout.h"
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
    holdChangesToProjectLimits();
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
    addChildComponent (animations.getLoopLengthToast());

    setWantsKeyboardFocus (true);
    installWaveformCallbacks();

    applyUiSettings (sample_map_ui_settings::load (services.uiSettings));

    stackFilter.showStackOptions = [this] (int count, int active)
    { layerPanel.setStackOptions (count, active); };

    // The layer panel and the instrument panel report to the page.
    layerCommands.initialiseLayerPanelCallbacks();
    instrumentSettings.initialiseInstrumentPanel();

    preview->storeVolumeAndSensitivity();
    instrumentPanel.setInstrumentVolumeDb (document.getState().instrumentVolumeDb);
    instrumentPanel.setVelocitySensitivityDb (document.getState().velocitySensitivityDb);

    wireProcessToggles();

    layerCommands.syncLayerPanel();
    stackFilter.refreshStackFilterState();
    preview->publishPlayableMap();

    // Region properties: the panels' commits, then their first fill.
    regionPropertyCommits.initialiseRegionPropertiesPanel();
    regionPropertyCommits.syncRegionPropertiesPanel();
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
        // setting read is no edit of the map.
        auto edit = document.beginEdit (false);
        if (edit.state().velocitySensitivityDb != values.velocitySensitivityDb)
        {
            edit.state().velocitySensitivityDb = values.velocitySensitivityDb;
            edit.changed (SampleMapChange::instrument);
        }
        edit.noEditOfTheMap();
        document.commit (edit.finish());
    }
    instrumentSettings.setUserVelocitySensitivityDb (values.velocitySensitivityDb);
    previewZeroCrossingEnabled = values.previewZeroCrossingEnabled;
    previewWaveformZoomEnabled = values.previewWaveformZoomEnabled;
}

sample_map_ui_settings::Values SampleMapView::getUiSettings() const
{
    sample_map_ui_settings::Values values;
    values.middleCStandard = middleCStandard;
    values.selectRegionWithMidi = selectRegionWithMidi;
    values.showRegionNames = showRegionNames;
    values.velocitySensitivityDb = instrumentSettings.getUserVelocitySensitivityDb();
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

    // A sensitivity that differs reaches the sampler and the instrument panel as a
    // change of the document (applyUiSettings).
    applyUiSettings (sample_map_ui_settings::readAttributes (*section));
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
void SampleMapView::promptLoadSamples()
{
    juce::WeakReference<SampleMapView> self (this);
    const auto folders = sample_map_import_export_ui::withHomeFolderFallback (services.rememberedFolders);
    sample_map_file_command_actions::promptLoadSamples (loadSamplesChooser, folders,
                                                        [self] (const juce::Array<juce::File>& files)
                                                        {
                                                            if (self != nullptr)
                                                                self->importAudioFiles (files);
                                                        });
}

void SampleMapView::saveSelectedSamples()
{
    sampleFiles.saveSelectedSamples();
}

void SampleMapView::promptSaveSelectedSamplesAs()
{
    sampleFiles.promptSaveSelectedSamplesAs (loadSamplesChooser, services.rememberedFolders);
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
    { mappingCommands.advancedSynthesis (getSelectedRegionIndices()); };
    mirror.canRunAdvancedSynthesis = [this]
    {
        if (document.getState().selectedRegionIndices.isEmpty())
            return false;
        for (const auto index : document.getState().selectedRegionIndices)
            if (! juce::isPositiveAndBelow (index, document.getState().regions.size()))
                return false;
        return true;
    };
    loopCommands.installMirrorLoopCallbacks();
}

//==============================================================================
void SampleMapView::paint (juce::Graphics& g)
{
    g.fillAll (vostrel::ui::Theme::panelBg);
}

void SampleMapView::resized()
{
    // The page's children at their places.
    const auto placement = sample_map_view_layout::compute (getWidth(), getHeight());
    canvasPanel.setBounds (placement.canvas);
    getWaveformMirror().setBounds (placement.waveform);
    animations.getLoopLengthToast().setBounds (placement.toast);
    processPropertiesPanel.setBounds (placement.processPanel);
    layerPanel.setBounds (placement.layerPanel);
    propertiesViewport.setBounds (placement.viewport);
    regionPropertiesPanel.setSize (placement.rightColumnWidth,
                                   regionPropertiesPanel.layoutMode == 1 ? sample_map_view_layout::processPanelHeight
                                                                         : regionPropertiesHeight);
    instrumentPanel.setBounds (placement.instrumentPanel);
}

bool SampleMapView::keyPressed (const juce::KeyPress& key) { return regionClipboard.keyPressed (key); }
bool SampleMapView::keyStateChanged (bool isKeyDown) { return regionClipboard.keyStateChanged (isKeyDown); }

void SampleMapView::handleAsyncUpdate()
{
    if (juce::JUCEApplicationBase::getInstance() != nullptr && menuItemsChanged)
        menuItemsChanged();
}

void SampleMapView::timerCallback()
{
    // The region-move animation and the loop-length toast;
    // the timer stops once neither they nor the single-region preview need it.
    // The single-region preview first (a pending start, the playhead), then the
    // animation and the toast; the timer stops once none of them needs it.
    const bool keepForPreview = preview->stepPreviewTimer();
    animations.stepAnimations (juce::Time::getMillisecondCounterHiRes());
    if (! boundsAnimation.active && ! animations.isLoopLengthToastActive() && ! keepForPreview)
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

//==============================================================================
namespace sample_map_view_layout
{
Placement compute (int width, int height) noexcept
{
    using std::max;
    using std::min;

    const int innerWidth = max (width - 2 * margin, 0);
    const int innerHeight = max (height - 2 * margin, 0);

    const int top = min (innerHeight, topAreaHeight);
    const int rightWidth = min (innerWidth, rightColumnWidth);
    const int rightX = margin + innerWidth - rightWidth;
    const int leftWidth = innerWidth < rightColumnWidth + 4 ? 0 : innerWidth - (rightColumnWidth + 4);

    const int waveHeight = min (top, waveformHeight);
    const int canvasHeight = (top - waveHeight) - min (top - waveHeight, 4);

    Placement p;
    p.rightColumnWidth = rightWidth;
    p.canvas = { margin, margin, leftWidth, canvasHeight };
    p.waveform = { margin, margin + top - waveHeight, leftWidth, waveHeight };

    p.toast = sample_map_loop_length_toast::placement (p.canvas);

    p.processPanel = { margin, top + 12, leftWidth, innerHeight - top < 5 ? 0 : innerHeight - top - 4 };

    const int layerHeight = min (98 + min (max (canvasHeight - 222, 0), 216), canvasHeight);
    p.layerPanel = { rightX, margin, rightWidth, layerHeight };
    const int gap = min (canvasHeight - layerHeight, 4);
    p.viewport = { rightX, margin + layerHeight + gap, rightWidth, canvasHeight - layerHeight - gap };

    const int instrumentY = min (canvasHeight + 12, innerHeight + 8);
    p.instrumentPanel = { rightX, instrumentY, rightWidth, max (height - 8, instrumentY) - instrumentY };
    return p;
}
} // namespace sample_map_view_layout

//==============================================================================
// The page's narrow faces for the main window (SampleMapShellPage.h): its display
// options, its instrument import and its preview host. Message thread only.

MiddleCStandard SampleMapView::getMiddleCStandard() const
{
    return getUiSettings().middleCStandard;
}

bool SampleMapView::changeMiddleCStandard (MiddleCStandard standard)
{
    auto values = getUiSettings();

    if (values.middleCStandard == standard)
        return true;

    values.middleCStandard = standard;
    const auto section = sample_map_ui_settings::makeSection (values);
    applyUiSettingsSection (section.get());
    const bool saved = saveUiSettings();

    auto& content = getCanvasContent();
    content.updateKeyboardRendererLayout (content.getKeyboardRenderer().getBounds());
    content.getKeyboardRenderer().repaint();
    content.repaint();
    getCanvasPanel().repaint();
    return saved;
}

namespace
{
// A display option of the page; its setter saves once when the value changes, and the
// second save tells whether the value is stored.
bool setDisplayOption (SampleMapView& page, bool (SampleMapView::*getter)() const noexcept,
                       void (SampleMapView::*setter) (bool), bool value)
{
    const bool changed = (page.*getter)() != value;
    (page.*setter) (value);
    return ! changed || page.saveUiSettings();
}
} // namespace

bool SampleMapView::changeSelectRegionsWithMidi (bool enabled)
{
    return setDisplayOption (*this, &SampleMapView::isSelectRegionWithMidiEnabled,
                             &SampleMapView::setSelectRegionsWithMidiEnabled, enabled);
}

bool SampleMapView::changeShowRegionNames (bool enabled)
{
    return setDisplayOption (*this, &SampleMapView::isShowRegionNamesEnabled, &SampleMapView::setShowRegionNamesEnabled,
                             enabled);
}

std::unique_ptr<SampleMapPagePreviewLink> SampleMapView::makePreviewLink (AudioEngineInterface& engine,
                                                                          std::function<void()> fileInfoChanged)
{
    return std::make_unique<SampleMapPagePreviewLink> (*this, engine, std::move (fileInfoChanged));
}

void SampleMapView::setPlayedCallback (std::function<void()> played)
{
    onPlayed = std::move (played);
}

//==============================================================================
void SampleMapView::setSelectRegionsWithMidiEnabled (bool enabled)
{
    if (enabled == selectRegionWithMidi)
        return;

    selectRegionWithMidi = enabled;
    preview->setSelectRegionWithMidi (enabled);
    saveUiSettings();
}

void SampleMapView::setShowRegionNamesEnabled (bool enabled)
{
    if (enabled == showRegionNames)
        return;

    showRegionNames = enabled;
    saveUiSettings();
    repaintCanvas();
}

//==============================================================================
// The page as the observer of its document: one handler does, for every committed
// change, what the change's aspects need, so that no edit path repeats those steps
// (or forgets one). Message thread only.

void SampleMapView::sampleMapDocumentChanged (const SampleMapChange& change)
{
    using Aspect = SampleMapChange::Aspect;
    const bool regionsChanged = change.has (Aspect::regionValues | Aspect::regionSet);
    const bool mapChanged = regionsChanged || change.has (Aspect::layers);

    // A recorded step (or a state from the history) ends a glide that still runs: its
    // regions jump to their places.
    if (change.undoRecorded || change.fromHistory)
        animations.clearRegionBoundsAnimation();

    // The stack filter has heard of the change first (SampleMapStackFilter); the preview
    // hears of it after the page (SampleMapPreview): the sampler, its picture of the map
    // and the mirror follow there.

    if (change.has (Aspect::instrument))
        instrumentSettings.syncInstrumentPanel();

    // The owner hears of the primary region (this also refills the properties panels);
    // of a selection still being made only the canvas hears.
    if (change.has (Aspect::selection) && ! change.selectionInProgress)
        notifyPrimarySelectionChanged (change.reloadPrimaryAudio);
    else if (mapChanged)
        regionPropertyCommits.syncRegionPropertiesPanel();

    if (change.has (Aspect::layers | Aspect::regionSet))
        layerCommands.syncLayerPanel();

    bool stackShownLaidOutAgain = false;
    if (mapChanged)
    {
        const auto layoutsBefore = stackFilter.getLayoutsComputed();
        stackFilter.refreshStackFilterState();
        stackShownLaidOutAgain = stackFilter.getActiveStack() > 0 && stackFilter.getLayoutsComputed() != layoutsBefore;
    }
    // Named regions changed alone: only their boxes change on the canvas, unless a new
    // layout of the stacks shows other regions in the stack shown.
    if (change.regionsNamed() && ! change.has (Aspect::selection) && ! stackShownLaidOutAgain)
        canvasContent.repaintChangedRegions (change.changedRegions);
    else if (mapChanged || change.has (Aspect::selection))
        repaintCanvas();

    if (! change.selectionInProgress)
        requestMenuUpdate();
}

//==============================================================================
// Undo and redo of the page: the document's two histories of whole-editor snapshots.
// Undo and redo move one snapshot between them and tell the page as any committed
// change does. Message thread only.

bool SampleMapView::undo()
{
    return document.undo();
}

bool SampleMapView::redo()
{
    return document.redo();
}

void SampleMapView::clearUndoHistory()
{
    document.clearHistory();
}

//==============================================================================
namespace ops = sample_map_canvas_operations;
namespace geo = sample_map_canvas_geometry;

// The page's operations behind its canvas answers (SampleMapPageCanvas).
const SampleMapLayerState* SampleMapView::findActiveLayer() const
{
    return ops::findActiveLayer (document.getState().layers, document.getState().selectedLayerId, document.getState().selectedLayerIds);
}

void SampleMapView::selectRegionsInCanvasRectangle (juce::Rectangle<float> rectangle,
                                                    bool additive,
                                                    bool toggle,
                                                    const juce::Array<int>* baseSelection,
                                                    bool isFinal)
{
    const auto mapArea = geo::getMapArea (canvasContent.getWidth(), canvasContent.getHeight());
    const auto window = canvasContent.getVelocityWindow();
    const float keyWidth = geo::keyWidthForContentWidth (canvasContent.getWidth());
    const int layerFilter = document.getState().selectedLayerIds.size() > 1 ? 0 : document.getState().selectedLayerId;

    // The marquee's selection and the active layer's remembered one. While the marquee
    // is dragged the canvas shows it; the owner hears of the final one when it changed
    // the selection or its primary region (else it would rewind the waveform view for
    // nothing).
    const auto selectionBefore = document.getState().selectedRegionIndices;
    const int primaryBefore = document.getState().primaryRegionIndex;
    auto edit = document.beginEdit (false);
    auto& state = edit.state();
    sample_map_selection_operations::selectRegionsInRectangle (
        state.regions, state.selectedRegionIndices, state.primaryRegionIndex, geo::toCanvasRect (rectangle), additive, toggle, baseSelection,
        layerFilter,
        [&] (int, const SampleMapRegion& region)
        { return geo::toCanvasRect (geo::getRegionBounds (region, keyWidth, mapArea, window)); },
        stackFilter.visibilityTest());
    if (state.selectedRegionIndices != selectionBefore || state.primaryRegionIndex != primaryBefore)
    {
        sample_map_document_operations::storeLayerSelection (state);
        edit.changed (SampleMapChange::selection);
        if (! isFinal)
            edit.selectionInProgress();
    }
    document.commit (edit.finish());
    // The marquee itself is drawn on the canvas at every step.
    repaintCanvas();
}

void SampleMapView::beginCanvasEditGesture (bool duplicateSelection)
{
    // The gesture's one undo step, recorded at its first real change; the drag steps
    // that follow record none, and a drag that ends where it began takes it back.
    if (! duplicateSelection || document.getState().selectedRegionIndices.isEmpty())
    {
        animations.clearRegionBoundsAnimation();
        document.beginGesture (SampleMapGesture::canvasEdit);
        auto edit = document.beginGestureEdit (SampleMapGesture::canvasEdit);
        edit.recordStep();
        document.commit (edit.finish());
        requestMenuUpdate();
        return;
    }

    // The copies are part of the gesture's step, so one undo removes them again.
    animations.clearRegionBoundsAnimation();
    auto edit = document.beginEdit();
    auto& state = edit.state();
    if (ops::duplicateSelection (state.regions, state.selectedRegionIndices, state.primaryRegionIndex))
    {
        sample_map_document_operations::storeLayerSelection (state);
        sample_map_layer_selection_operations::rebuildStoredSelectionsAfterRegionMutation (state.layerSelections, state.regions);
        edit.changed (SampleMapChange::regionSet | SampleMapChange::selection);
    }
    // Nothing to copy still leaves the gesture's step.
    if (! edit.hasChanged())
        edit.recordStep();
    document.commit (edit.finish());
}

void SampleMapView::triggerNoteFromScreen (int note, int velocity)
{
    // A note outside the keys plays nothing at all, on the page or in the sampler.
    const auto played = ops::screenNoteToPlay (note, velocity);
    if (! played.has_value())
        return;

    preview->showPlayedNote (played->note, played->velocity);
    preview->getSamplerEngine().triggerNote (played->note, played->velocity, 1);
    if (onPlayed)
        onPlayed();
}

void SampleMapView::releaseNoteFromScreen (int note)
{
    preview->getSamplerEngine().releaseNote (note, 1);
    preview->clearPlayedNote (note);
}
