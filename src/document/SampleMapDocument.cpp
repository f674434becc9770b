#include "document/SampleMapDocument.h"

#include "model/SampleMapLayerOperations.h"
#include "model/SampleMapUndoOperations.h"

#include <algorithm>
#include <cmath>

SampleMapDocument::SampleMapDocument()
{
    sample_map_layer_operations::ensureDefaultLayer (state.layers);
    state.selectedLayerId = state.layers.getFirst().id;
    state.selectedLayerIds.add (state.selectedLayerId);
}

SampleMapUndoState SampleMapDocument::captureSnapshot() const
{
    auto snapshot = sample_map_undo_operations::captureUndoState (state.regions, state.layers, state.layerSelections,
                                                                  state.envelope, state.instrumentVolumeDb,
                                                                  state.velocitySensitivityDb, state.drumsPercussionMode,
                                                                  state.selectedLayerId, state.selectedLayerIds,
                                                                  state.primaryRegionIndex, state.selectedRegionIndices);
    snapshot.perrowNativeLayerTemplates = state.perrowNativeLayerTemplates;
    snapshot.soundFontVelocityResponse = state.soundFontVelocityResponse;
    return snapshot;
}

//==============================================================================
SampleMapDocument::Edit::Edit (SampleMapDocument& owner, bool undoable) : document (owner)
{
    if (undoable)
        stateBefore = document.captureSnapshot();
}

SampleMapChange SampleMapDocument::Edit::finish()
{
    auto result = std::move (change);
    change = {};
    if (result.empty())
        return {};

    result.undoStep = std::move (stateBefore);
    stateBefore.reset();
    if (result.undoStep.has_value() && gesture.has_value())
        result.gesture = gesture;
    return result;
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
void SampleMapDocument::commit (SampleMapChange change)
{
    if (change.empty())
        return;

    if (change.undoStep.has_value())
    {
        bool record = true;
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
            }
        }

        if (record)
        {
            pushStep (std::move (*change.undoStep));
            change.undoRecorded = true;
        }
        change.undoStep.reset();
    }

    ++editCount;
    notify (change);
}

void SampleMapDocument::pushStep (SampleMapUndoState step)
{
    // An instrument gesture that has not recorded yet records nothing: this step
    // replaces it.
    pendingInstrumentStep.reset();
    undoStack.add (std::move (step));
    const int excess = undoStack.size() - sample_map_limits::maxUndoHistory;
    if (excess > 0)
        undoStack.removeRange (0, excess);
    redoStack.clear();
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
SampleMapChange SampleMapDocument::wholeStateChange()
{
    SampleMapChange change;
    change.add (SampleMapChange::wholeMap | SampleMapChange::history);
    change.fromHistory = true;
    return change;
}

void SampleMapDocument::applySnapshot (const SampleMapUndoState& snapshot)
{
    state = snapshot;
    state.envelope = snapshot.envelope.clamped();
    state.instrumentVolumeDb = sample_map_limits::instrumentVolumeDb.clamp (snapshot.instrumentVolumeDb);
    state.velocitySensitivityDb = std::isnan (snapshot.velocitySensitivityDb)
                                      ? sample_map_limits::velocitySensitivityDb.minimum
                                      : sample_map_limits::velocitySensitivityDb.clamp (snapshot.velocitySensitivityDb);
}

bool SampleMapDocument::undo()
{
    if (undoStack.isEmpty())
        return false;

    pendingInstrumentStep.reset();
    redoStack.add (captureSnapshot());
    const auto snapshot = undoStack.getLast();
    undoStack.removeLast();
    applySnapshot (snapshot);
    ++editCount;
    notify (wholeStateChange());
    return true;
}

bool SampleMapDocument::redo()
{
    if (redoStack.isEmpty())
        return false;

    pendingInstrumentStep.reset();
    undoStack.add (captureSnapshot());
    const auto snapshot = redoStack.getLast();
    redoStack.removeLast();
    applySnapshot (snapshot);
    ++editCount;
    notify (wholeStateChange());
    return true;
}

void SampleMapDocument::restore (const SampleMapUndoState& snapshot)
{
    applySnapshot (snapshot);
    ++editCount;
    auto change = wholeStateChange();
    change.aspects &= ~(std::uint32_t) SampleMapChange::history;
    notify (change);
}

void SampleMapDocument::clearHistory()
{
    pendingInstrumentStep.reset();
    gestures[index (SampleMapGesture::instrumentPanel)] = {};
    undoStack.clear();
    redoStack.clear();
}

void SampleMapDocument::recordUndoStep()
{
    pushStep (captureSnapshot());
}

void SampleMapDocument::recordUndoStepInGesture (SampleMapGesture kind)
{
    auto& gesture = gestures[index (kind)];
    if (gesture.active)
    {
        if (gesture.stepTaken)
            return;
        gesture.stepTaken = true;
    }
    recordUndoStep();
}

void SampleMapDocument::dropNewestUndoStep()
{
    if (! undoStack.isEmpty())
        undoStack.removeLast();
}

//==============================================================================
void SampleMapDocument::beginGesture (SampleMapGesture kind)
{
    gestures[index (kind)] = { true, false };
    if (kind == SampleMapGesture::instrumentPanel)
        pendingInstrumentStep = captureSnapshot();
}

void SampleMapDocument::endGesture (SampleMapGesture kind)
{
    gestures[index (kind)] = {};
    if (kind != SampleMapGesture::instrumentPanel || ! pendingInstrumentStep.has_value())
        return;

    // Recorded only when the gesture left the instrument different from how it found
    // it: a drag that returns to its start is no step and keeps the redo history.
    auto step = std::move (*pendingInstrumentStep);
    pendingInstrumentStep.reset();
    if (! instrumentDiffers (step, captureSnapshot()))
        return;

    pushStep (std::move (step));
    SampleMapChange change;
    change.add (SampleMapChange::history);
    change.undoRecorded = true;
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
