#pragma once

#include "document/SampleMapDocument.h"
#include "model/SampleMapRegionList.h"

#include <gtest/gtest.h>

// A test's way to set a document up in place: the live state changed without an edit,
// told to nobody and recording nothing, as a fixture needs it before the code under
// test runs. The application reaches the state only through SampleMapDocument::Edit.
struct SampleMapDocumentTestAccess
{
    static SampleMapUndoState& state (SampleMapDocument& document) noexcept { return document.state; }
    static juce::Array<SampleMapUndoState>& undoStack (SampleMapDocument& document) noexcept { return document.undoStack; }
    static juce::Array<SampleMapUndoState>& redoStack (SampleMapDocument& document) noexcept { return document.redoStack; }
};

namespace sample_map_test
{
inline SampleMapUndoState& mutableState (SampleMapDocument& document) noexcept
{
    return SampleMapDocumentTestAccess::state (document);
}

// The live regions of a page's document (any type with getDocument()).
template <typename Page>
SampleMapRegionList& mutableRegions (Page& page) noexcept
{
    return SampleMapDocumentTestAccess::state (page.getDocument()).regions;
}
template <typename Page>
juce::Array<SampleMapLayerState>& mutableLayers (Page& page) noexcept
{
    return SampleMapDocumentTestAccess::state (page.getDocument()).layers;
}

// What the tests do with an edit that changed more than it declared: the running test
// fails, naming the missing aspects (SampleMapChange::Aspect bits).
inline void failOnUndeclaredEdit (std::uint32_t missing)
{
    ADD_FAILURE() << "a document edit changed aspects it did not declare (SampleMapChange bits " << missing << ")";
}

// Records the page's current state as an undo step, as a command that leaves its step
// does (the page hears of the step: a running glide ends).
template <typename Page>
void recordUndoStep (Page& page)
{
    auto& document = page.getDocument();
    auto edit = document.beginEdit();
    edit.recordStep();
    document.commit (edit.finish());
}
} // namespace sample_map_test
