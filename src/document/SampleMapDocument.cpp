#include "document/SampleMapDocument.h"
#include "model/SampleMapRegionList.h"

#include "document/SampleMapDocumentRegionEdits.h"

#include "model/SampleMapLayerOperations.h"
#include "model/SampleMapUndoOperations.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <tuple>
#include <unordered_set>
#include <utility>

SampleMapDocument::SampleMapDocument()
{
    sample_map_layer_operations::ensureDefaultLayer (state.layers);
    state.selectedLayerId = state.layers.getFirst().id;
    state.selectedLayerIds.add (state.selectedLayerId);
}

SampleMapUndoState SampleMapDocument::captureSnapshot() const
{
    return sample_map_undo_operations::captureUndoState (state);
}

//==============================================================================
namespace
{
#if JUCE_DEBUG
std::atomic<bool> editChecksEnabled { true };
#else
std::atomic<bool> editChecksEnabled { false };
#endif

// Message thread only, like every edit.
std::function<void (std::uint32_t)>& undeclaredHandler()
{
    static std::function<void (std::uint32_t)> handler;
    return handler;
}

// Runs the two lists share are the same regions, and are not looked at.
bool sameRegions (const SampleMapRegionList& a, const SampleMapRegionList& b)
{
    return SampleMapRegionList::allRegionsMatch (a, b, [] (const SampleMapRegion& x, const SampleMapRegion& y)
                                                 { return sample_map_region_edits::sameRegionValues (x, y); });
}

bool sameRegionSet (const SampleMapRegionList& a, const SampleMapRegionList& b)
{
    return SampleMapRegionList::allRegionsMatch (a, b, [] (const SampleMapRegion& x, const SampleMapRegion& y)
                                                 { return x.layerId == y.layerId; });
}

bool sameLayers (const SampleMapUndoState& a, const SampleMapUndoState& b)
{
    if (a.layers.size() != b.layers.size() || a.selectedLayerId != b.selectedLayerId
        || a.selectedLayerIds != b.selectedLayerIds
        || a.perrowNativeLayerTemplates.size() != b.perrowNativeLayerTemplates.size())
        return false;
    for (int i = 0; i < a.layers.size(); ++i)
        if (! sample_map_region_edits::sameLayerValues (a.layers.getReference (i), b.layers.getReference (i)))
            return false;
    return true;
}

bool sameLayerTemplates (const SampleMapUndoState& a, const SampleMapUndoState& b)
{
    const auto tied = [] (const CorvanePerrowNativeLayerTemplateState& t)
    {
        return std::tie (t.layerId, t.sourceLayerKey, t.layerName, t.msampFileName, t.msampDataBase64, t.msplFileName,
                         t.embeddedWaveNames, t.msplSegments);
    };
    const auto& x = a.perrowNativeLayerTemplates;
    const auto& y = b.perrowNativeLayerTemplates;
    return x.size() == y.size() && std::equal (x.begin(), x.end(), y.begin(), [&tied] (const auto& p, const auto& q)
                                               { return tied (p) == tied (q); });
}

bool sameLayerSelections (const SampleMapUndoState& a, const SampleMapUndoState& b)
{
    if (a.layerSelections.size() != b.layerSelections.size())
        return false;
    for (int i = 0; i < a.layerSelections.size(); ++i)
    {
        const auto& x = a.layerSelections.getReference (i);
        const auto& y = b.layerSelections.getReference (i);
        if (x.layerId != y.layerId || x.selectedRegionIndices != y.selectedRegionIndices
            || x.primaryRegionIndex != y.primaryRegionIndex)
            return false;
    }
    return true;
}

// The instrument settings as a captured step holds them (clamped), and nothing else:
// what a comparison with a step's instrument needs, without a copy of the map.
SampleMapUndoState capturedInstrument (const SampleMapUndoState& live)
{
    SampleMapUndoState instrument;
    instrument.envelope = live.envelope.clamped();
    instrument.instrumentVolumeDb = sample_map_limits::instrumentVolumeDb.clamp (live.instrumentVolumeDb);
    instrument.velocitySensitivityDb = sample_map_limits::velocitySensitivityDb.clamp (live.velocitySensitivityDb);
    instrument.soundFontVelocityResponse = live.soundFontVelocityResponse;
    instrument.drumsPercussionMode = live.drumsPercussionMode;
    return instrument;
}

bool sameInstrument (const SampleMapUndoState& a, const SampleMapUndoState& b)
{
    // Compared as stored, unclamped; a NaN sensitivity equals itself.
    const bool sameSensitivity = a.velocitySensitivityDb == b.velocitySensitivityDb
                                 || (std::isnan (a.velocitySensitivityDb) && std::isnan (b.velocitySensitivityDb));
    return a.envelope == b.envelope && a.instrumentVolumeDb == b.instrumentVolumeDb && sameSensitivity
           && a.soundFontVelocityResponse == b.soundFontVelocityResponse && a.drumsPercussionMode == b.drumsPercussionMode;
}
// Whether the primary region (the same in both) differs in what its owner shows of it
// (its audio, clip points and loop, tuning): the edits that change those tell the owner
// of the primary region again, and so does undo or redo.
bool primaryShowsOtherwise (const SampleMapUndoState& before, const SampleMapUndoState& after)
{
    const int primary = after.primaryRegionIndex;
    if (primary != before.primaryRegionIndex || ! juce::isPositiveAndBelow (primary, after.regions.size())
        || ! juce::isPositiveAndBelow (primary, before.regions.size()))
        return false;
    const auto shown = [] (const SampleMapRegion& r)
    {
        return std::tie (r.filePath, r.sampleData, r.sampleRate, r.clipPointsOverride, r.sourceClipPoints, r.loopModeId,
                         r.tune, r.fineTune, r.pitchCorrectionCents, r.pitchCorrectionEnabled);
    };
    return shown (before.regions.getReference (primary)) != shown (after.regions.getReference (primary));
}
} // namespace

std::uint32_t SampleMapDocument::undeclaredAspects (const SampleMapUndoState& before, const SampleMapUndoState& after,
                                                    std::uint32_t declared,
                                                    const SampleMapRegionList* clipboardBefore,
                                                    const SampleMapRegionList* clipboardAfter)
{
    using Aspect = SampleMapChange::Aspect;
    std::uint32_t missing = Aspect::none;
    const auto covers = [declared] (std::uint32_t any)
    { return (declared & any) != 0; };

    if (! sameRegionSet (before.regions, after.regions) && ! covers (Aspect::regionSet))
        missing |= Aspect::regionSet;
    else if (! sameRegions (before.regions, after.regions) && ! covers (Aspect::regionValues | Aspect::regionSet))
        missing |= Aspect::regionValues;
    if (! sameLayers (before, after) && ! covers (Aspect::layers | Aspect::regionSet))
        missing |= Aspect::layers;
    // The remembered per-layer selections follow the selection, the layers or the set.
    if (! sameLayerSelections (before, after) && ! covers (Aspect::layers | Aspect::selection | Aspect::regionSet))
        missing |= Aspect::selection;
    if ((before.selectedRegionIndices != after.selectedRegionIndices || before.primaryRegionIndex != after.primaryRegionIndex)
        && ! covers (Aspect::selection | Aspect::regionSet))
        missing |= Aspect::selection;
    if (! sameInstrument (before, after) && ! covers (Aspect::instrument))
        missing |= Aspect::instrument;
    if (clipboardBefore != nullptr && clipboardAfter != nullptr && ! sameRegions (*clipboardBefore, *clipboardAfter)
        && ! covers (Aspect::clipboard))
        missing |= Aspect::clipboard;
    return missing;
}

void SampleMapDocument::setEditChecks (bool enabled, std::function<void (std::uint32_t)> onUndeclared)
{
    editChecksEnabled.store (enabled);
    undeclaredHandler() = std::move (onUndeclared);
}

bool SampleMapDocument::areEditChecksEnabled() noexcept
{
    return editChecksEnabled.load();
}

SampleMapDocument::Edit::Edit (SampleMapDocument& owner, bool undoable) : document (owner)
{
    if (undoable)
        stateBefore = document.captureSnapshot();
    if (areEditChecksEnabled())
    {
        checkedState = document.state;
        checkedClipboard = document.clipboard;
    }
}

void SampleMapDocument::Edit::changingRegion (int index)
{
    change.add (SampleMapChange::regionValues);
    const auto& regions = document.state.regions;
    if (! juce::isPositiveAndBelow (index, regions.size()))
    {
        anyRegionValues = true;
        return;
    }
    change.changedRegions.push_back (SampleMapChange::placeOf (index, regions.getReference (index)));
}

SampleMapChange SampleMapDocument::Edit::finish()
{
    // The named regions, each once with its place from before its first change; none
    // when region values also changed without a name.
    auto& named = change.changedRegions;
    if (std::exchange (anyRegionValues, false) || ! change.has (SampleMapChange::regionValues))
        named.clear();
    std::stable_sort (named.begin(), named.end(), [] (const auto& a, const auto& b)
                      { return a.index < b.index; });
    named.erase (std::unique (named.begin(), named.end(), [] (const auto& a, const auto& b)
                              { return a.index == b.index; }),
                 named.end());

    if (checkedState.has_value())
    {
        auto missing = undeclaredAspects (*checkedState, document.state, change.aspects, &*checkedClipboard,
                                          &document.clipboard);
        // A region changed beside the named ones: its observers would miss it.
        if (! named.empty() && checkedState->regions.size() == document.state.regions.size())
        {
            size_t next = 0;
            for (int i = 0; i < document.state.regions.size(); ++i)
            {
                if (next < named.size() && named[next].index == i)
                {
                    ++next;
                    continue;
                }
                if (! sample_map_region_edits::sameRegionValues (checkedState->regions.getReference (i),
                                                                 document.state.regions.getReference (i)))
                {
                    missing |= SampleMapChange::regionValues;
                    named.clear();
                    break;
                }
            }
        }
        checkedState.reset();
        checkedClipboard.reset();
        if (missing != SampleMapChange::none)
        {
            if (auto& handler = undeclaredHandler())
                handler (missing);
            else
                jassertfalse; // the edit changed more than it named: its observers miss it
        }
    }

    auto result = std::move (change);
    change = {};
    if (result.empty())
        return {};

    result.undoStep = std::move (stateBefore);
    stateBefore.reset();
    if (result.noEditOfTheMap)
        result.undoStep.reset();
    // A step to record that the gesture's rule does not record is no change at all.
    if (std::exchange (stepRequested, false) && result.aspects == SampleMapChange::history && ! result.undoStep.has_value())
        return {};
    if (result.undoStep.has_value() && gesture.has_value())
        result.gesture = gesture;
    return result;
}

void SampleMapDocument::Edit::rewriteRegionsOutsideTheMap (const std::function<bool (SampleMapRegion&)>& rewrite)
{
    // A step whose regions change holds another map than before: it takes a version
    // never given, so that undo or redo into it is never taken for a map saved under
    // its old one.
    // The steps share most of their regions: a run that one step showed to need no
    // rewrite is not looked at again, and only a region that changes gives its run a
    // copy of its own.
    std::unordered_set<const void*> untouchedRuns;
    const auto rewriteStep = [this, &rewrite, &untouchedRuns] (SampleMapUndoState& step)
    {
        bool stepChanged = false;
        auto& regions = step.regions;
        for (int chunk = 0, start = 0; chunk < regions.getNumChunks(); ++chunk)
        {
            const int runSize = regions.getChunkSize (chunk);
            if (untouchedRuns.count (regions.getChunkIdentity (chunk)) == 0)
            {
                bool runChanged = false;
                for (int i = start; i < start + runSize; ++i)
                {
                    auto region = std::as_const (regions).getReference (i);
                    if (rewrite (region))
                    {
                        regions.getReference (i) = std::move (region);
                        runChanged = true;
                    }
                }
                if (runChanged)
                    stepChanged = true;
                else
                    untouchedRuns.insert (regions.getChunkIdentity (chunk));
            }
            start += runSize;
        }
        if (stepChanged)
            step.mapVersion = ++document.lastMapVersion;
        return stepChanged;
    };

    bool historyChanged = false;
    for (auto* stack : { &document.undoStack, &document.redoStack })
        for (auto& step : *stack)
            historyChanged = rewriteStep (step) || historyChanged;

    if (document.pendingInstrumentStep.has_value())
        historyChanged = rewriteStep (*document.pendingInstrumentStep) || historyChanged;

    bool clipboardChanged = false;
    for (auto& region : document.clipboard)
        clipboardChanged = rewrite (region) || clipboardChanged;

    if (historyChanged)
    {
        ++document.historySerial;
        change.add (SampleMapChange::history);
    }
    if (clipboardChanged)
        change.add (SampleMapChange::clipboard);
}

void SampleMapDocument::Edit::forgetPendingInstrumentStep()
{
    if (! document.pendingInstrumentStep.has_value())
        return;
    document.pendingInstrumentStep.reset();
    change.add (SampleMapChange::history);
}

SampleMapDocument::Edit SampleMapDocument::beginGestureEdit (SampleMapGesture kind)
{
    const auto& gesture = gestures[index (kind)];
    const bool records = ! gesture.active || (kind != SampleMapGesture::instrumentPanel && ! gesture.stepTaken);
    Edit edit (*this, records);
    edit.inGesture (kind);
    return edit;
}

//==============================================================================
bool SampleMapDocument::commit (SampleMapChange change)
{
    if (change.empty())
        return true;

    const bool editOfTheMap = isEditOfTheMap (change);
    if (editOfTheMap && change.undoStep.has_value() && sizeLimit.refusal)
    {
        if (const auto refusal = sizeLimit.refusal (*change.undoStep, state, change); refusal.isNotEmpty())
        {
            applySnapshot (std::move (*change.undoStep));
            if (sizeLimit.refused)
                sizeLimit.refused (refusal);
            return false;
        }
    }

    if (change.undoStep.has_value())
    {
        bool record = true;
        bool gestureStep = false;
        if (change.gesture.has_value())
        {
            auto& gesture = gestures[index (*change.gesture)];
            if (gesture.active)
            {
                // The instrument panel records the state of its gesture's start when
                // the gesture ends; the other gestures record at their first change.
                if (*change.gesture == SampleMapGesture::instrumentPanel || gesture.stepTaken)
                    record = false;
                gesture.stepTaken = true;
                gestureStep = record;
            }
        }

        if (record)
        {
            // The step holds the map as it was before this change: the version it has still.
            auto displaced = pushStep (std::move (*change.undoStep), mapVersion);
            if (gestureStep)
                holdGestureStep (*change.gesture, std::move (displaced), editCount, mapVersion);
            change.undoRecorded = true;
            change.historyStep = getNewestUndoStep();
        }
    }

    change.undoStep.reset();
    if (editOfTheMap)
    {
        ++editCount;
        mapVersion = ++lastMapVersion;
    }
    notify (change);
    return true;
}

bool SampleMapDocument::isEditOfTheMap (const SampleMapChange& change) noexcept
{
    // An undoable change edits the map (a layer rename, a new layer); so does any change
    // of region values, regions or the instrument, also one inside a gesture whose step
    // was taken at its start. What is left (the selection, the shown and active layers,
    // the clipboard, a recorded step) only changes how the map is looked at. A live
    // preview without an undo step is no edit either.
    if ((change.livePreview || change.noEditOfTheMap) && ! change.undoStep.has_value())
        return false;
    if (change.aspects == SampleMapChange::history && ! change.fromHistory)
        return false;
    return change.undoStep.has_value() || change.fromHistory
           || change.has (SampleMapChange::regionValues | SampleMapChange::regionSet | SampleMapChange::instrument
                          | SampleMapChange::regionAudio);
}

SampleMapDocument::DisplacedSteps SampleMapDocument::pushStep (SampleMapUndoState step, std::uint64_t version)
{
    // An instrument gesture that has not recorded yet records nothing: this step
    // replaces it.
    pendingInstrumentStep.reset();
    ++historySerial;

    step.historyStep = ++lastStepNumber;
    step.mapVersion = version;

    DisplacedSteps displaced;
    undoStack.add (std::move (step));
    const int excess = undoStack.size() - sample_map_limits::maxUndoHistory;
    for (int i = 0; i < excess; ++i)
        displaced.oldestUndo.add (std::move (undoStack.getReference (i)));
    if (excess > 0)
        undoStack.removeRange (0, excess);
    displaced.redo.swapWith (redoStack);
    return displaced;
}

void SampleMapDocument::holdGestureStep (SampleMapGesture kind, DisplacedSteps displaced, std::uint64_t editCountBefore,
                                         std::uint64_t mapVersionBefore)
{
    if (kind == SampleMapGesture::instrumentPanel)
        return;

    auto& held = gestureSteps[index (kind)];
    held.held = true;
    held.historySerial = historySerial;
    held.editCountBefore = editCountBefore;
    held.mapVersionBefore = mapVersionBefore;
    held.displaced = std::move (displaced);
}

bool SampleMapDocument::mapMatches (const SampleMapUndoState& step) const
{
    if (step.regions.size() != state.regions.size() || step.layers.size() != state.layers.size()
        || instrumentDiffers (step, state))
        return false;

    if (! sameRegions (step.regions, state.regions))
        return false;
    for (int i = 0; i < step.layers.size(); ++i)
        if (! sample_map_region_edits::sameLayerValues (step.layers.getReference (i), state.layers.getReference (i)))
            return false;
    return true;
}

void SampleMapDocument::notify (const SampleMapChange& change)
{
    // An observer may remove itself (or another) while being told.
    const auto toTell = observers;
    for (auto* observer : toTell)
        if (std::find (observers.begin(), observers.end(), observer) != observers.end())
            observer->sampleMapDocumentChanged (change);
}

//==============================================================================
SampleMapChange SampleMapDocument::wholeStateChange (SampleMapChange::HistoryMove move, std::uint64_t step)
{
    SampleMapChange change;
    change.add (SampleMapChange::wholeMap | SampleMapChange::history);
    change.fromHistory = true;
    change.historyMove = move;
    change.historyStep = step;
    return change;
}

bool SampleMapDocument::holdsStep (std::uint64_t step) const noexcept
{
    const auto holds = [step] (const juce::Array<SampleMapUndoState>& stack)
    {
        return std::any_of (stack.begin(), stack.end(), [step] (const SampleMapUndoState& s)
                            { return s.historyStep == step; });
    };
    return step != 0 && (holds (undoStack) || holds (redoStack));
}

void SampleMapDocument::applySnapshot (SampleMapUndoState snapshot)
{
    state = std::move (snapshot);
    // The live state is no stored step; its version is the document's.
    state.historyStep = 0;
    state.mapVersion = 0;
    state.envelope = state.envelope.clamped();
    state.instrumentVolumeDb = sample_map_limits::instrumentVolumeDb.clamp (state.instrumentVolumeDb);
    state.velocitySensitivityDb = std::isnan (state.velocitySensitivityDb)
                                      ? sample_map_limits::velocitySensitivityDb.minimum
                                      : sample_map_limits::velocitySensitivityDb.clamp (state.velocitySensitivityDb);
}

bool SampleMapDocument::undo()
{
    return moveStep (undoStack, redoStack, SampleMapChange::HistoryMove::undo);
}

bool SampleMapDocument::redo()
{
    return moveStep (redoStack, undoStack, SampleMapChange::HistoryMove::redo);
}

bool SampleMapDocument::moveStep (juce::Array<SampleMapUndoState>& from, juce::Array<SampleMapUndoState>& to,
                                  SampleMapChange::HistoryMove move)
{
    if (from.isEmpty())
        return false;

    pendingInstrumentStep.reset();
    ++historySerial;

    // The live map goes to the other history as the same step, under the version it has:
    // moved there, as a capture stores it, not copied.
    const auto step = from.getLast().historyStep;
    auto live = std::move (state);
    live.envelope = live.envelope.clamped();
    live.instrumentVolumeDb = sample_map_limits::instrumentVolumeDb.clamp (live.instrumentVolumeDb);
    live.velocitySensitivityDb = sample_map_limits::velocitySensitivityDb.clamp (live.velocitySensitivityDb);
    live.historyStep = step;
    live.mapVersion = mapVersion;
    to.add (std::move (live));

    // Moved out, not copied: a large map is held once less at the peak.
    auto snapshot = std::move (from.getReference (from.size() - 1));
    from.removeLast();
    mapVersion = snapshot.mapVersion;
    applySnapshot (std::move (snapshot));
    ++editCount;
    notify (historyChange (to.getReference (to.size() - 1), move, step));
    return true;
}

SampleMapChange SampleMapDocument::historyChange (const SampleMapUndoState& before, SampleMapChange::HistoryMove move,
                                                  std::uint64_t step) const
{
    // Only region values changed (the same regions on the same layers, the layers, the
    // layer records and the instrument as they were, every region's audio the same
    // record): the regions whose values differ are named, found among the runs of
    // regions the two maps do not share. Anything else, or more regions than naming
    // saves work for, is a change of the whole map.
    constexpr size_t mostRegionsNamed = 4096;
    auto change = wholeStateChange (move, step);
    const auto& after = state;
    if (before.regions.size() != after.regions.size() || ! sameLayers (before, after) || ! sameLayerTemplates (before, after)
        || ! sameInstrument (before, after))
        return change;

    std::vector<SampleMapChange::RegionPlace> named;
    const bool onlyValues = SampleMapRegionList::visitUnsharedPairs (
        before.regions, after.regions, [&named] (int index, const SampleMapRegion& was, const SampleMapRegion& is)
        {
            if (sample_map_region_edits::sameRegionValues (was, is))
                return true;
            if (was.layerId != is.layerId || was.sampleData != is.sampleData || was.missingAudio != is.missingAudio
                || named.size() == mostRegionsNamed)
                return false;
            named.push_back (SampleMapChange::placeOf (index, was));
            return true; });
    if (! onlyValues || named.empty())
        return change;

    change.aspects = SampleMapChange::regionValues | SampleMapChange::history;
    if (before.selectedRegionIndices != after.selectedRegionIndices || before.primaryRegionIndex != after.primaryRegionIndex
        || ! sameLayerSelections (before, after) || primaryShowsOtherwise (before, after))
        change.add (SampleMapChange::selection);
    change.changedRegions = std::move (named);
    return change;
}

void SampleMapDocument::clearHistory()
{
    const bool heldSomething = ! undoStack.isEmpty() || ! redoStack.isEmpty() || pendingInstrumentStep.has_value();
    pendingInstrumentStep.reset();
    ++historySerial;
    gestureSteps = {};
    gestures[index (SampleMapGesture::instrumentPanel)] = {};
    undoStack.clear();
    redoStack.clear();
    if (! heldSomething)
        return;

    SampleMapChange change;
    change.add (SampleMapChange::history);
    change.historyCleared = true;
    notify (change);
}

//==============================================================================
void SampleMapDocument::beginGesture (SampleMapGesture kind)
{
    gestures[index (kind)] = { true, false };
    gestureSteps[index (kind)] = {};
    if (kind == SampleMapGesture::instrumentPanel)
    {
        pendingInstrumentStep = captureSnapshot();
        pendingInstrumentStep->mapVersion = mapVersion;
    }
}

void SampleMapDocument::endGesture (SampleMapGesture kind)
{
    gestures[index (kind)] = {};
    if (kind != SampleMapGesture::instrumentPanel)
    {
        // The gesture's step is taken back only while it is the newest change of the
        // histories and the map is as it holds it.
        auto held = std::exchange (gestureSteps[index (kind)], {});
        if (! held.held || held.historySerial != historySerial || undoStack.isEmpty() || ! mapMatches (undoStack.getLast()))
            return;

        ++historySerial;
        undoStack.removeLast();
        undoStack.insertArray (0, held.displaced.oldestUndo.begin(), held.displaced.oldestUndo.size());
        redoStack.swapWith (held.displaced.redo);
        editCount = held.editCountBefore;
        mapVersion = held.mapVersionBefore;

        SampleMapChange change;
        change.add (SampleMapChange::history);
        notify (change);
        return;
    }

    if (! pendingInstrumentStep.has_value())
        return;

    // Recorded only when the gesture left the instrument different from how it found
    // it: a drag that returns to its start is no step and keeps the redo history.
    auto step = std::move (*pendingInstrumentStep);
    pendingInstrumentStep.reset();
    if (! instrumentDiffers (step, capturedInstrument (state)))
    {
        // Back where it started: the map has the version it had then.
        if (mapMatches (step))
            mapVersion = step.mapVersion;
        return;
    }

    const auto startVersion = step.mapVersion;
    pushStep (std::move (step), startVersion);
    SampleMapChange change;
    change.add (SampleMapChange::history);
    change.undoRecorded = true;
    change.historyStep = getNewestUndoStep();
    notify (change);
}

bool SampleMapDocument::instrumentDiffers (const SampleMapUndoState& a, const SampleMapUndoState& b)
{
    return ! (a.envelope.clamped() == b.envelope.clamped()) || a.instrumentVolumeDb != b.instrumentVolumeDb
           || a.velocitySensitivityDb != b.velocitySensitivityDb || a.soundFontVelocityResponse != b.soundFontVelocityResponse
           || a.drumsPercussionMode != b.drumsPercussionMode;
}

//==============================================================================
void SampleMapDocument::addObserver (Observer* observer)
{
    if (observer != nullptr && std::find (observers.begin(), observers.end(), observer) == observers.end())
        observers.push_back (observer);
}

void SampleMapDocument::removeObserver (Observer* observer)
{
    observers.erase (std::remove (observers.begin(), observers.end(), observer), observers.end());
}
