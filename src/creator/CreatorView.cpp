/*
 * Shows a capture plan and keeps the panels, the canvas, the keyboard strip and the owner in step
 * with it. The plan member is the central state: panel edits, arrow keys, deletion and loading
 * change it first, and planChanged or syncSamplePropertiesPanel then reloads the properties panel
 * and tells the owner. Capture results are held beside the plan, in collections indexed by region
 * position. Held auditions and incoming notes share one keyboard state, so each checks the other
 * before letting a key up. Owner callbacks may be unset and are tested before each call.
 */
#include "creator/CreatorView.h"

#include "creator/CreatorPlanEditing.h"
#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapRegionConversion.h"
#include "model/SampleMapSelectionOperations.h"
#include "samplemap/SampleMapCanvasGeometry.h"

namespace editing = corvane::creator::plan_editing;

namespace
{
const juce::Colour pageColour { 0xff141414u };
const juce::Colour rootKeyAccent { 0xffe14646u };

constexpr int margin = 8;
constexpr int gap = 4;
constexpr int rightColumnWidth = 292;
// The right column's 292 plus the gap of 4, written as a number of its own: a change to either has
// to be carried over here.
constexpr int rightColumnReserve = 296;
constexpr int topAreaHeight = 828;
constexpr int previewHeight = 176;
constexpr int propertiesHeight = 138;
constexpr int sourceHeight = 170;

// keyPressed uses this to leave space, Return and Delete unhandled when they are combined with a
// modifier.
bool hasModifier (const juce::ModifierKeys& modifiers)
{
    return modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown() || modifiers.isCommandDown();
}
} // namespace

CreatorView::CreatorView()
{
    setName ("Creator");

    samplePropertiesPanel.getRow (CreatorSamplePropertiesPanel::Row::rootKey).setAccentColour (rootKeyAccent);
    instrumentPanel.setSourceMode (CreatorInstrumentPanel::SourceMode::Offline, false);

    for (auto* child : std::initializer_list<juce::Component*> { &planCanvas, &capturePreview, &autosamplingPanel,
                                                                 &samplePropertiesPanel, &instrumentPanel, &createButtonPanel })
        addAndMakeVisible (*child);

    capturePreview.showHandleFlags = false;
    capturePreview.contextMenuEnabled = false;
    capturePreview.loadsDroppedFiles = false;
    capturePreview.clearLoadedSample();
    // Has to follow setSourceMode above, because the caption is chosen from the panel's current
    // mode.
    updatePreviewWaveformEmptyState();

    connectPanels();

    // The panel is given the plan's own settings, so the two start out equal and the first edit is
    // compared with what is shown.
    autosamplingPanel.setSettings (plan.getSettings());
    // Set before the refresh, since the cells are made from the settings and the anchor together.
    plan.setRootAnchorNote (plan.getSettings().startMidiNote);
    refreshMockPlan();
}

CreatorView::~CreatorView() = default;

//==============================================================================
void CreatorView::setMiddleCStandard (MiddleCStandard standard)
{
    if (middleCStandard == standard)
        return;

    middleCStandard = standard;
    samplePropertiesPanel.setMiddleCStandard (standard);
    // The keyboard strip takes the new octave numbers.
    auto& content = planCanvas.getContent();
    content.updateKeyboardRendererLayout (content.getKeyboardRenderer().getBounds());
    content.getKeyboardRenderer().repaint();
    planCanvas.repaint();
}

namespace
{
// What the project holds of a plan: its settings, anchor, regions and their selection,
// into the page's own state or a project's workspace (fields of the same names).
template <typename State>
void fillFromPlan (State& state, const corvane::creator::CapturePlan& plan)
{
    state.hasState = true;
    state.planSettings = plan.getSettings();
    // Cleared here on the way out and again in applyProjectState on the way in, so a file rate is
    // not carried through a saved plan.
    state.planSettings.fileSampleRate = 0;
    state.rootAnchorNote = plan.getRootAnchorNote();
    state.selectedRegionIndex = plan.selectedRegionIndex;
    state.selectedRegionIndices = plan.selectedRegionIndices;
    // Regions are appended, so the state passed in must hold none yet; both callers hand over a
    // fresh one.
    for (const auto& region : plan.getPlanRegions())
        state.regions.add (sample_map_region_conversion::toProjectState (region));
}

// Leaves the capture marks and display names empty, as fillFromPlan does not set them. Callers add
// the ones they need.
CreatorProjectState workspaceOf (const corvane::creator::CapturePlan& plan)
{
    CreatorProjectState workspace;
    fillFromPlan (workspace, plan);
    return workspace;
}
} // namespace

void CreatorView::connectPanels()
{
    autosamplingPanel.onSettingsChanged = [this] (const corvane::creator::PlanSettings& settings)
    {
        // Worked out before the plan is touched, because it decides both whether the owner may
        // refuse the edit and whether a held audition has to end.
        const bool willRebuild = corvane::creator::comparePlanSettings (plan.getSettings(), settings).rebuildsPlan;
        if (willRebuild && refusalOfPlan)
        {
            // A plan that would leave the project past a limit is not made: the panel
            // shows the settings of the plan that stays.
            auto rebuilt = plan;
            // The edit is tried on a copy, so a refusal leaves the real plan, its cells and its
            // selection as they were.
            rebuilt.applySettings (settings);
            auto before = workspaceOf (plan);
            auto after = workspaceOf (rebuilt);
            // Both sides get the same capture marks, so the owner sees no difference between them
            // that comes from the marks.
            before.capturedRegionIndices = after.capturedRegionIndices = capturedRegionIndices;
            if (const auto refusal = refusalOfPlan (before, after); refusal.isNotEmpty())
            {
                autosamplingPanel.setSettings (plan.getSettings());
                if (onPlanRefused)
                    onPlanRefused (refusal);
                return;
            }
        }
        // Ended while the cell that started the note still exists; the rebuild may replace it.
        if (willRebuild)
            endAudition();
        // Either branch reaches onPlanStateChanged once: planChanged gets there through
        // syncSamplePropertiesPanel.
        if (plan.applySettings (settings))
            planChanged();
        else if (onPlanStateChanged)
            // The cells stay, but the project stores every setting: the owner hears of
            // it as of any plan edit.
            onPlanStateChanged();
    };
    samplePropertiesPanel.onStateChanged = [this] (const CreatorSamplePropertiesPanel::State& edit)
    { applyPanelEdit (edit); };

    // The mode argument is unused because updatePreviewWaveformEmptyState reads the mode back from
    // the panel. The owner is told last, when caption and layout already match the new mode.
    instrumentPanel.onSourceModeChanged = [this] (CreatorInstrumentPanel::SourceMode)
    {
        capturePreview.clearLoadedSample();
        updatePreviewWaveformEmptyState();
        resized();
        if (onSourceModeChanged)
            onSourceModeChanged();
    };
    instrumentPanel.onInstrumentChanged = [this] (const juce::String& id)
    {
        // The flag is raised while showInstrumentPicker fills the list, so a change made by code
        // is not reported as the user's pick.
        if (! updatingPickers && onInstrumentPluginSelected)
            onInstrumentPluginSelected (id);
    };
    instrumentPanel.onInstrumentEditorRequested = [this]
    {
        if (onShowInstrumentEditor)
            onShowInstrumentEditor();
    };
    instrumentPanel.onMidiOutputChanged = [this] (const juce::String& id)
    {
        if (onMidiOutputChanged)
            onMidiOutputChanged (id);
    };
    instrumentPanel.onMidiChannelChanged = [this] (int channel)
    {
        if (onMidiChannelChanged)
            onMidiChannelChanged (channel);
    };
    instrumentPanel.onAudioInputChanged = [this] (const juce::String& id)
    {
        if (onAudioInputChanged)
            onAudioInputChanged (id);
    };
    instrumentPanel.onRenderChannelCountChanged = [this] (int channels)
    {
        if (onRenderChannelCountChanged)
            onRenderChannelCountChanged (channels);
    };

    createButtonPanel.onCreate = [this]
    {
        // A click during a run is dropped here, so the owner is not asked to start a second
        // capture.
        if (! captureRunning && onCreateRequested)
            onCreateRequested();
    };
    createButtonPanel.onRecordingLevelChanged = [this] (float gain)
    {
        if (onRecordingGainChanged)
            onRecordingGainChanged (gain);
    };
    createButtonPanel.onSlotPluginChanged = [this] (int slot, const juce::String& id)
    {
        // Guarded like the instrument picker; showProcessingSlotPicker raises the same flag.
        if (! updatingPickers && onProcessingSlotPluginSelected)
            onProcessingSlotPluginSelected (slot, id);
    };
    createButtonPanel.onSlotBypassChanged = [this] (int slot, bool bypassed)
    {
        if (onProcessingSlotBypassChanged)
            onProcessingSlotBypassChanged (slot, bypassed);
    };
    createButtonPanel.onSlotEditorRequested = [this] (int slot)
    {
        if (onShowProcessingSlotEditor)
            onShowProcessingSlotEditor (slot);
    };
}

//==============================================================================
void CreatorView::refreshMockPlan()
{
    // Comes before the refresh so that the held note is released before its cell can be replaced.
    endAudition();
    plan.refresh();
    planChanged();
}

// The common last step of an edit to cells or selection. Callers finish changing the plan first,
// because the properties panel is reloaded from it here.
void CreatorView::planChanged()
{
    syncSamplePropertiesPanel();
    planCanvas.getContent().repaint();
}

void CreatorView::syncSamplePropertiesPanel()
{
    // Reads the regions, the selected indices and the primary index, so all three must agree by
    // now. The owner's report is part of this step: calling it merely to refresh the panel still
    // counts as a plan change for the owner.
    samplePropertiesPanel.loadState (editing::panelStateFor (plan.getPlanRegions(), plan.selectedRegionIndices,
                                                             plan.selectedRegionIndex));
    if (onPlanStateChanged)
        onPlanStateChanged();
}

void CreatorView::applyPanelEdit (const CreatorSamplePropertiesPanel::State& edit)
{
    // The result decides whether anything follows: on false the panel is not reloaded and the
    // owner hears nothing.
    if (editing::applyPropertiesEdit (plan.getPlanRegions(), plan.selectedRegionIndices, edit))
        planChanged();
}

// Sets the index list and the primary index together, since they are read separately: arrow keys
// start from the primary one, deletion uses the list. The index is not checked here, so callers
// must pass one that exists.
void CreatorView::selectOnly (int regionIndex)
{
    plan.selectedRegionIndices.clearQuick();
    plan.selectedRegionIndices.add (regionIndex);
    plan.selectedRegionIndex = regionIndex;
    planChanged();
}

void CreatorView::updatePreviewWaveformEmptyState()
{
    const juce::String caption = instrumentPanel.getSourceMode() == CreatorInstrumentPanel::SourceMode::Online
                                     ? "Waiting for Audio"
                                     : "Offline Mode";
    // The comparison spares a repaint when the caption stays the same, which matters because
    // showLiveCapturePreview comes through here on each update.
    if (capturePreview.emptyMessage != caption)
    {
        capturePreview.emptyMessage = caption;
        capturePreview.repaint();
    }
}

//==============================================================================
void CreatorView::applyProjectState (const ProjectState& state)
{
    // A state without content leaves the view entirely as it is, including its present plan and
    // marks.
    if (! state.hasState)
        return;

    // Has to run before the resets, as it needs auditionNote to send the note-off. It returns at
    // once when no audition is held and does not touch the input indicator, so the played notes
    // are cleared separately below.
    endAudition();
    inputPlayedNote = -1;
    inputPlayedVelocity = 0;
    auditionPlayedNote = -1;
    auditionPlayedVelocity = 0;

    captureRunning = false;
    createButtonPanel.captureRunning = false;
    createButtonPanel.getCreateButton().setButtonText ("Create");
    capturePreview.clearLoadedSample();

    auto settings = state.planSettings;
    settings.fileSampleRate = 0;
    // The settings go into a fresh plan that then replaces the old one, so no cell or selection of
    // the previous project survives.
    corvane::creator::CapturePlan restored;
    restored.applySettings (settings);
    restored.setRootAnchorNote (state.rootAnchorNote);
    plan = restored;
    // Shown without a report, so nothing is rebuilt by the panel.
    autosamplingPanel.setSettings (plan.getSettings());

    // Cleared ahead of the early return below; otherwise a state without regions would keep the
    // marks of the previous plan.
    capturedRegionIndices.clearQuick();
    capturedRegionNames.clear();

    // Without stored cells they are made from the settings and anchor just restored;
    // refreshMockPlan also reports the result to the owner.
    if (state.regions.isEmpty())
    {
        refreshMockPlan();
        updatePreviewWaveformEmptyState();
        return;
    }

    auto& regions = plan.getPlanRegions();
    // Applying the settings may already have made cells, and the stored ones take their place.
    regions.clearQuick();
    for (const auto& saved : state.regions)
    {
        auto region = sample_map_region_conversion::toRegion (saved);
        // A restored region refers to its sample by path alone.
        region.sampleData = nullptr;
        // getChildFile resolves a relative path against the working directory and returns an
        // absolute one unchanged, so either form ends up absolute.
        if (region.filePath.isNotEmpty())
            region.filePath = juce::File::getCurrentWorkingDirectory().getChildFile (region.filePath).getFullPathName();
        regions.add (std::move (region));
    }

    // Done after the regions are filled in, because the number of regions is passed along with the
    // stored marks.
    const auto marks = editing::restoreMarks (regions.size(), state.capturedRegionIndices, state.selectedRegionIndices,
                                              state.selectedRegionIndex);
    capturedRegionIndices = marks.captured;
    // The smaller count allows for a name list shorter or longer than the regions. The list goes
    // by position, so an empty entry means that region has no name and is skipped.
    for (int i = 0; i < juce::jmin (regions.size(), state.capturedRegionDisplayNames.size()); ++i)
        if (state.capturedRegionDisplayNames[i].isNotEmpty())
            capturedRegionNames.set (i, state.capturedRegionDisplayNames[i]);

    plan.selectedRegionIndices = marks.selected;
    plan.selectedRegionIndex = marks.primary;

    // Runs once regions and selection are both in place, since it loads the panel from them and
    // reports the loaded plan to the owner.
    syncSamplePropertiesPanel();
    updatePreviewWaveformEmptyState();
    planCanvas.getContent().repaint();
}

CreatorView::ProjectState CreatorView::captureProjectState() const
{
    ProjectState state;
    fillFromPlan (state, plan);
    state.capturedRegionIndices = capturedRegionIndices;
    // One entry per region, empty ones included, keeps position i of the list on region i: with
    // three regions and a name for the last alone, the list is two empty strings and that name.
    for (int i = 0; i < plan.getPlanRegions().size(); ++i)
        state.capturedRegionDisplayNames.add (capturedRegionNames[i]);
    return state;
}

CreatorProjectState CreatorView::workspaceAfterApplying (const CreatorProjectState& loaded) const
{
    // As applyProjectState: no workspace changes nothing, a stored plan is taken as it
    // is, none is made from the settings and the anchor.
    if (! loaded.hasState)
        return captureProjectWorkspace();
    if (! loaded.regions.isEmpty())
        return loaded;

    // Follows the same steps as applyProjectState with its refresh, but on a separate plan, so the
    // view is not changed. A change to how a plan is restored there is needed here as well, or
    // this answer no longer predicts it.
    auto settings = loaded.planSettings;
    settings.fileSampleRate = 0;
    corvane::creator::CapturePlan made;
    made.applySettings (settings);
    made.setRootAnchorNote (loaded.rootAnchorNote);
    made.refresh();
    auto workspace = workspaceOf (made);
    // Adds an empty name per region, as captureProjectState would for a plan without captures, so
    // the two workspaces have lists of the same form.
    for (int i = 0; i < workspace.regions.size(); ++i)
        workspace.capturedRegionDisplayNames.add ({});
    return workspace;
}

CreatorProjectState CreatorView::captureProjectWorkspace() const
{
    // ProjectState and CreatorProjectState are separate types, hence the copy field by field. A
    // field added to them has to be added here and in applyProjectWorkspace, or it is lost on the
    // way.
    const auto own = captureProjectState();
    CreatorProjectState workspace;
    workspace.hasState = own.hasState;
    workspace.planSettings = own.planSettings;
    workspace.rootAnchorNote = own.rootAnchorNote;
    workspace.selectedRegionIndex = own.selectedRegionIndex;
    workspace.selectedRegionIndices = own.selectedRegionIndices;
    workspace.regions = own.regions;
    workspace.capturedRegionIndices = own.capturedRegionIndices;
    workspace.capturedRegionDisplayNames = own.capturedRegionDisplayNames;
    return workspace;
}

void CreatorView::applyProjectWorkspace (const CreatorProjectState& workspace)
{
    ProjectState state;
    state.hasState = workspace.hasState;
    state.planSettings = workspace.planSettings;
    state.rootAnchorNote = workspace.rootAnchorNote;
    state.selectedRegionIndex = workspace.selectedRegionIndex;
    state.selectedRegionIndices = workspace.selectedRegionIndices;
    state.regions = workspace.regions;
    state.capturedRegionIndices = workspace.capturedRegionIndices;
    state.capturedRegionDisplayNames = workspace.capturedRegionDisplayNames;
    applyProjectState (state);
}

//==============================================================================
void CreatorView::setCaptureRunning (bool running)
{
    // Marks are cleared when a run starts and again when it ends. A repeated call with the same
    // value keeps what markCaptureRegionCompleted has recorded so far.
    if (running != captureRunning)
    {
        capturedRegionIndices.clearQuick();
        capturedRegionNames.clear();
    }
    captureRunning = running;
    createButtonPanel.captureRunning = running;

    auto& button = createButtonPanel.getCreateButton();
    const juce::String text = running ? "Creating..." : "Create";
    // Comparing first avoids a repaint when the state is merely confirmed.
    if (button.getButtonText() != text)
    {
        button.setButtonText (text);
        button.repaint();
    }
    if (! running)
        capturePreview.clearLoadedSample();

    planCanvas.getContent().repaint();
    updatePreviewWaveformEmptyState();
}

void CreatorView::setCaptureStatus (const juce::String& text)
{
    captureStatus = text;
    createButtonPanel.getCreateButton().setTooltip (text);
}

juce::String CreatorView::getCaptureStatus() const
{
    return captureStatus;
}

void CreatorView::setCapturePreviewSelection (int regionIndex)
{
    if (regionIndex < 0 || regionIndex >= plan.getPlanRegions().size())
        return;
    // Goes the same way as a selection by arrow key: it replaces the user's selection and reports
    // to the owner.
    selectOnly (regionIndex);
}

void CreatorView::markCaptureRegionCompleted (int regionIndex, const juce::File& file, const juce::String& displayName,
                                              int channelCount, int sampleRate)
{
    // getReference below does no range handling of its own, so an index without a region has to
    // stop here.
    if (regionIndex < 0 || regionIndex >= plan.getPlanRegions().size())
        return;

    auto& cell = plan.getPlanRegions().getReference (regionIndex);
    cell.filePath = file.getFullPathName();
    // The file's name without its extension stands in when no display name is given, so a
    // completed cell still has something to show.
    capturedRegionNames.set (regionIndex, displayName.isNotEmpty() ? displayName : file.getFileNameWithoutExtension());
    cell.cameFromMetadata = true;
    // Rate and channel count have a floor of 1, so zero or negative values are not stored.
    cell.sampleRate = sampleRate < 2 ? 1 : sampleRate;
    cell.sourceNumChannels = channelCount < 2 ? 1 : channelCount;
    // Follows the channel count: one channel or fewer gives mode 2, two or more give mode 1.
    cell.channelModeId = channelCount < 2 ? 2 : 1;
    // Completing the same region twice leaves a single mark, while its path and name are
    // overwritten.
    capturedRegionIndices.addIfNotAlreadyThere (regionIndex);
    planCanvas.getContent().repaint();
}

//==============================================================================
bool CreatorView::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const auto modifiers = key.getModifiers();

    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
    {
        if (hasModifier (modifiers))
            return false;
        // Key repeat brings further presses while the key is held. Returning true consumes them
        // without a second note-on; with nothing selected the key is consumed as well.
        if (auditionActive || plan.selectedRegionIndices.isEmpty())
            return true;

        if (const auto audition = editing::auditionFor (plan.getPlanRegions(), plan.selectedRegionIndices, plan.selectedRegionIndex))
        {
            // Kept for the whole hold: the later note-off uses this note, even if the selection
            // has moved on by then.
            auditionNote = audition->note;
            auditionVelocity = audition->velocity;
            if (onTestNoteOn)
                onTestNoteOn (auditionNote, auditionVelocity);
            // Separate from auditionNote because an incoming note-off may clear the played pair
            // while the audition itself goes on.
            auditionPlayedNote = auditionNote;
            auditionPlayedVelocity = auditionVelocity;
            pressCanvasKey (auditionNote, auditionVelocity);
            planCanvas.getContent().repaint();
            auditionActive = true;
        }
        return true;
    }

    using Arrow = editing::ArrowKey;
    std::optional<Arrow> arrow;
    if (code == juce::KeyPress::leftKey)
        arrow = Arrow::left;
    else if (code == juce::KeyPress::rightKey)
        arrow = Arrow::right;
    else if (code == juce::KeyPress::upKey)
        arrow = Arrow::up;
    else if (code == juce::KeyPress::downKey)
        arrow = Arrow::down;

    // Modifiers are not tested for arrows, so Shift with Left moves just as Left does.
    if (arrow.has_value())
    {
        const auto target = editing::arrowKeyTarget (plan.getPlanRegions(), plan.selectedRegionIndex, *arrow,
                                                     plan.getSettings().velocityLayers);
        // Without a target cell the key is left unhandled, so another component can still use it.
        if (! target.has_value())
            return false;
        selectOnly (*target);
        return true;
    }

    if ((code == juce::KeyPress::deleteKey || code == 127 || code == 0xF728) && ! hasModifier (modifiers))
    {
        if (plan.selectedRegionIndices.isEmpty())
            return false;
        // The order counts: the audition ends while its cell exists, and the selection is cleared
        // after the removal because it names the cells to remove by their old positions.
        endAudition();
        editing::removeSelectedCells (plan.getPlanRegions(), plan.selectedRegionIndices);
        plan.selectedRegionIndices.clearQuick();
        // -1 stands for no primary cell, matching the list just emptied.
        plan.selectedRegionIndex = -1;
        planChanged();
        return true;
    }

    return false;
}

bool CreatorView::keyStateChanged (bool isKeyDown)
{
    if (isKeyDown || ! auditionActive)
        return false;
    // The callback does not say which key changed, so both are polled. If space and Return are
    // both down, letting one go keeps the note sounding.
    if (juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::spaceKey)
        || juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::returnKey))
        return false;

    endAudition();
    return true;
}

// Callers use this without checking for an audition first; with none held it returns at once and
// sends nothing.
void CreatorView::endAudition()
{
    if (! auditionActive)
        return;

    // Sent before the state is cleared. If the owner answers by calling
    // handleHostedInstrumentMidiNoteOff at once, auditionActive is still true and the call is
    // treated as the audition's own note.
    if (auditionNote >= 0 && onTestNoteOff)
        onTestNoteOff (auditionNote);
    if (auditionNote >= 0)
        releaseCanvasKey (auditionNote);

    auditionActive = false;
    auditionNote = -1;
    auditionVelocity = 0;
    auditionPlayedNote = -1;
    auditionPlayedVelocity = 0;
    planCanvas.getContent().repaint();
}

void CreatorView::pressCanvasKey (int note, int velocity)
{
    // The keyboard state takes velocity as 0 to 1, so 100 becomes about 0.79. Channel 1 must match
    // the noteOff calls, or the key would stay down.
    planCanvas.getContent().getKeyboardState().noteOn (1, note, (float) velocity / 127.0f);
}

// Released unless the input indicator still holds the same note.
void CreatorView::releaseCanvasKey (int note)
{
    if (inputPlayedNote == note && inputPlayedVelocity > 0)
        return;
    planCanvas.getContent().getKeyboardState().noteOff (1, note, 0.0f);
}

//==============================================================================
void CreatorView::handleHostedInstrumentMidiNoteOn (int note, int velocity)
{
    // A velocity of 0 becomes 1, so a recorded note passes the tests for a velocity above 0 that
    // decide whether its key is still held.
    const int clamped = juce::jlimit (1, 127, velocity);
    // The held audition's own note coming back is not recorded as input. If it were,
    // releaseCanvasKey would take the key as held by the input and leave it down.
    if (auditionActive && note == auditionNote)
    {
        auditionPlayedNote = note;
        auditionPlayedVelocity = clamped;
    }
    else
    {
        if (note < 0 || note > 127)
            return;
        inputPlayedNote = note;
        inputPlayedVelocity = clamped;
    }
    pressCanvasKey (note, clamped);
    planCanvas.getContent().repaint();
}

void CreatorView::clearPlayedVelocityIndicator (int note)
{
    if (note < 0 || note > 127)
        return;
    // The input gives up the note first; the key is then lifted unless the audition indicator
    // still holds it. This mirrors the check in releaseCanvasKey.
    if (note == inputPlayedNote)
    {
        inputPlayedNote = -1;
        inputPlayedVelocity = 0;
    }
    if (! (auditionPlayedNote == note && auditionPlayedVelocity > 0))
        planCanvas.getContent().getKeyboardState().noteOff (1, note, 0.0f);
    planCanvas.getContent().repaint();
}

// The owner's note-off: the held audition's own note only releases its key and clears
// the audition indicator, the audition itself stays held.
void CreatorView::handleHostedInstrumentMidiNoteOff (int note)
{
    if (auditionActive && note == auditionNote)
    {
        // auditionNote is left alone here, so endAudition still sends the note-off to the owner
        // once the computer key is let go.
        releaseCanvasKey (note);
        auditionPlayedNote = -1;
        auditionPlayedVelocity = 0;
        planCanvas.getContent().repaint();
        return;
    }
    clearPlayedVelocityIndicator (note);
}

//==============================================================================
CreatorPageInterface::PlanCell CreatorView::getPlanCell (int index) const
{
    PlanCell cell;
    // An index without a region gives a default cell instead of an error.
    if (index < 0 || index >= plan.getPlanRegions().size())
        return cell;
    const auto& region = plan.getPlanRegions().getReference (index);
    cell.rootKey = region.rootNote;
    cell.lowKey = region.lowNote;
    cell.highKey = region.highNote;
    cell.lowVelocity = region.lowVelocity;
    cell.highVelocity = region.highVelocity;
    cell.captureName = capturedRegionNames[index];
    return cell;
}

void CreatorView::setSourceMode (int mode, bool notify)
{
    instrumentPanel.setSourceMode (mode == 1 ? CreatorInstrumentPanel::SourceMode::Online
                                             : CreatorInstrumentPanel::SourceMode::Offline,
                                   notify);
    // With notification the handler set in connectPanels updates caption and layout. Without it
    // those two steps have to be done here.
    if (! notify)
    {
        updatePreviewWaveformEmptyState();
        resized();
    }
}

void CreatorView::setRenderChannelChoice (int itemId)
{
    // Numbers below 2 select item 1 and the rest item 2. No notification is sent, so a choice set
    // by the owner is not reported back as the user's.
    instrumentPanel.getRenderCombo().setSelectedId (itemId < 2 ? 1 : 2, juce::dontSendNotification);
}

void CreatorView::setDeviceSampleRate (double sampleRate)
{
    autosamplingPanel.setDeviceSampleRate (sampleRate);
}

void CreatorView::setRecordingLevelDb (double decibels)
{
    // Clamped to the limits of the sample map and set without notification, so the owner's own
    // value does not return as an edit.
    createButtonPanel.getRecordingLevelSlider().setValue (sample_map_limits::recordingLevelDb.clamp (decibels),
                                                          juce::dontSendNotification);
}

double CreatorView::getRecordingLevelDb() const
{
    return createButtonPanel.getRecordingLevelSlider().getValue();
}

void CreatorView::updateVolumeValueLabel()
{
    createButtonPanel.updateVolumeValueLabel();
}

void CreatorView::setRecordingControlsEnabled (bool enabled)
{
    createButtonPanel.getInputMeter().setEnabled (enabled);
    createButtonPanel.getRecordingLevelSlider().setEnabled (enabled);
    createButtonPanel.getRecordingLevelValueLabel().setEnabled (enabled);
}

void CreatorView::setInputPeakLevels (int channelCount, float firstLevel, float secondLevel)
{
    auto& meter = createButtonPanel.getInputMeter();
    // Copied from the enabled state, so setRecordingControlsEnabled has to come first for a change
    // there to show in the meter's activity.
    meter.active = meter.isEnabled();
    meter.channels = juce::jlimit (0, 2, channelCount);
    meter.levelLeft = juce::jlimit (0.0f, 4.0f, firstLevel);
    // For a single channel the second level is ignored: a count of 1 with levels 0.5 and 0.3 gives
    // 0.5 and 0.
    meter.levelRight = channelCount >= 2 ? juce::jlimit (0.0f, 4.0f, secondLevel) : 0.0f;
}

void CreatorView::showInstrumentPicker (const std::shared_ptr<const PluginPickerList>& list, const juce::String& selectedId,
                                        bool checking)
{
    // Restores the former value on leaving the scope, so reports are dropped just while the menu
    // is filled.
    const juce::ScopedValueSetter<bool> quiet (updatingPickers, true);
    instrumentPanel.getInstrumentPicker().setPluginMenuOptions (list, selectedId, checking);
}

void CreatorView::showProcessingSlotPicker (int slot, const std::shared_ptr<const PluginPickerList>& list,
                                            const juce::String& selectedId, bool checking, bool bypassed, int latencySamples)
{
    // Checked before getSlotRow is asked for a row that would not exist.
    if (slot < 0 || slot >= numProcessingSlots)
        return;

    const juce::ScopedValueSetter<bool> quiet (updatingPickers, true);
    auto& row = createButtonPanel.getSlotRow (slot);
    {
        // The row has a flag of its own beside the view's; the inner scope limits it to filling
        // the menu.
        const juce::ScopedValueSetter<bool> rowQuiet (row.updating, true);
        row.getPluginComboBox().setPluginMenuOptions (list, selectedId, checking);
    }
    row.setBypassed (bypassed, false);
    row.getLatencyLabel().setText (CreatorProcessingSlotRow::latencyText (latencySamples), juce::dontSendNotification);
}

void CreatorView::setPluginPickerCallbacks (PluginPickerCallbacks callbacks)
{
    onInstrumentPluginSelected = std::move (callbacks.instrumentChosen);
    onShowInstrumentEditor = std::move (callbacks.instrumentEditorRequested);
    onProcessingSlotPluginSelected = std::move (callbacks.slotChosen);
    onProcessingSlotBypassChanged = std::move (callbacks.slotBypassChanged);
    onShowProcessingSlotEditor = std::move (callbacks.slotEditorRequested);
}

void CreatorView::setKeyboardCallbacks (KeyboardCallbacks callbacks)
{
    onTestNoteOn = std::move (callbacks.noteOn);
    onTestNoteOff = std::move (callbacks.noteOff);
}

void CreatorView::setPageCallbacks (PageCallbacks callbacks)
{
    onPlanStateChanged = std::move (callbacks.planStateChanged);
    onSourceModeChanged = std::move (callbacks.sourceModeChanged);
    onMidiOutputChanged = std::move (callbacks.midiOutputChanged);
    onMidiChannelChanged = std::move (callbacks.midiChannelChanged);
    onAudioInputChanged = std::move (callbacks.audioInputChanged);
    onRenderChannelCountChanged = std::move (callbacks.renderChannelCountChanged);
    onCreateRequested = std::move (callbacks.createRequested);
    onRecordingGainChanged = std::move (callbacks.recordingGainChanged);
    // Left empty, this switches off the refusal check, and edits that rebuild the plan go through
    // without being tried on a copy.
    refusalOfPlan = std::move (callbacks.planRefusal);
    onPlanRefused = std::move (callbacks.planRefused);
}

//==============================================================================
void CreatorView::paint (juce::Graphics& g)
{
    g.fillAll (pageColour);
}

void CreatorView::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int innerWidth = juce::jmax (0, w - 2 * margin);
    const int innerHeight = juce::jmax (0, h - 2 * margin);

    // Below 296 pixels of inner width the left column disappears and the right one takes what
    // there is. At a width of 1000 the inner width is 984, so the left column gets 688 and ends at
    // 696, 4 pixels before the right one at 700.
    const int leftWidth = innerWidth < rightColumnReserve ? 0 : innerWidth - rightColumnReserve;
    const int top = juce::jmin (innerHeight, topAreaHeight);
    const int preview = juce::jmin (top, previewHeight);
    // At a height of 900, top is 828 and the canvas gets 828 - 176 - 4 = 648. It ends at 656, and
    // the preview runs from 660 to 836.
    const int canvasHeight = juce::jmax (0, top - preview - gap);

    planCanvas.setBounds (margin, margin, leftWidth, canvasHeight);
    capturePreview.setBounds (margin, margin + top - preview, leftWidth, preview);
    const int below = innerHeight - top;
    // The 12 is margin plus gap. At a height of 900, 56 pixels are left below, so the panel starts
    // at 840 with a height of 52 and ends at the lower margin; with fewer than 5 left it gets no
    // height.
    autosamplingPanel.setBounds (margin, top + 12, leftWidth, below < 5 ? 0 : below - gap);

    const int rightWidth = juce::jmin (innerWidth, rightColumnWidth);
    const int rightX = margin + innerWidth - rightWidth;
    const int propertiesTall = juce::jmin (canvasHeight, propertiesHeight);
    samplePropertiesPanel.setBounds (rightX, margin, rightWidth, propertiesTall);
    // In a short window the properties panel is served first, the source panel gets what remains
    // of the canvas height, and the create panel takes the rest down to the margin.
    const int source = juce::jmin (canvasHeight - propertiesTall, sourceHeight);
    instrumentPanel.setBounds (rightX, margin + propertiesTall, rightWidth, juce::jmax (0, source));
    const int createTop = margin + propertiesTall + juce::jmax (0, source) + gap;
    createButtonPanel.setBounds (rightX, createTop, rightWidth, juce::jmax (0, h - margin - createTop));
}

//==============================================================================
void CreatorView::showSourceChoices (const corvane::creator_source_options::Choices& choices,
                                     const corvane::creator_source_options::Selection& selection)
{
    juce::StringArray outputNames, outputIds;
    for (const auto& output : choices.midiOutputs)
    {
        outputNames.add (output.name);
        outputIds.add (output.identifier);
    }
    // Names and identifiers are filled in the same loop, so one position in both lists means the
    // same output.
    instrumentPanel.midiOutputIds = outputIds;
    auto& outputBox = instrumentPanel.getMidiOutputCombo();
    outputBox.outputNames = outputNames;
    outputBox.outputIds = outputIds;
    outputBox.selectedOutputId = selection.midiOutputId;
    outputBox.selectedChannel = juce::jlimit (1, 16, selection.midiChannel);
    outputBox.updateDisplayedText();
    outputBox.setEnabled (! outputIds.isEmpty());

    juce::StringArray inputIds;
    auto& inputBox = instrumentPanel.getAudioInputCombo();
    inputBox.clear (juce::dontSendNotification);
    for (const auto& option : choices.audioInputs)
    {
        inputIds.add (option.id);
        auto label = corvane::creator_source_options::pickerLabel (option.label);
        // The size after adding is the item id, so ids start at 1 (a combo box reserves 0 for no
        // selection) and item n belongs to inputIds[n - 1]. The option id replaces an empty label
        // because an item needs text.
        inputBox.addItem (label.isNotEmpty() ? label : option.id, inputIds.size());
    }
    // Taken before the unavailable input is added, so a box holding that entry alone is shown
    // disabled.
    const bool offersInputs = ! inputIds.isEmpty();

    // The chosen input that the device does not offer now stays shown, marked, and
    // chosen; picking it again changes nothing.
    if (selection.unavailableAudioInputId.isNotEmpty())
    {
        inputIds.add (selection.unavailableAudioInputId);
        // Placed after the offered inputs, so their item ids stay index + 1: with two offered,
        // this one gets id 3.
        inputBox.addItem (corvane::creator_source_options::unavailableInputLabel (selection.unavailableAudioInputId,
                                                                                  choices.inputChannelNames),
                          inputIds.size());
        inputBox.setSelectedId (inputIds.size(), juce::dontSendNotification);
    }

    instrumentPanel.audioInputIds = inputIds;
    // reselect leaves the index at -1 when it names an unavailable input, so this does not undo
    // the selection made above.
    if (selection.audioInputIndex >= 0 && selection.audioInputIndex < (int) choices.audioInputs.size())
        inputBox.setSelectedId (selection.audioInputIndex + 1, juce::dontSendNotification);
    inputBox.setEnabled (offersInputs);
}

void CreatorView::showLiveCapturePreview (const std::vector<std::vector<float>>& channels, int rate)
{
    capturePreview.loadFromChannelSamples (channels, rate, -1);
    updatePreviewWaveformEmptyState();
}

void CreatorView::clearLiveCapturePreview()
{
    capturePreview.clearLoadedSample();
    updatePreviewWaveformEmptyState();
}
