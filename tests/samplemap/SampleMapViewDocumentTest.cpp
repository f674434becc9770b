/*
 * Drives a page through its selection, its document, its imports and its undo, then looks at the
 * far ends: the callbacks to the owner, the controls in the panels and the state the sampler
 * reads. A change starts either as a call on the page or as an edit committed to the document it
 * holds, and the checks follow it outward from there. The undo and redo stacks are counted along
 * the way, because a step too many or too few would otherwise stay hidden behind a correct map.
 */
#include "samplemap/SampleMapPageTestSupport.h"

#include "app/SettingsTestFolder.h"
#include "document/SampleMapDocumentOperations.h"
#include "support/SampleMapTestData.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

// The page as the observer of its document: whatever commits a change, the page
// brings the owner, the panels, the menus and the sampler in line with it.

using corvane::test::SettingsTestFolder;
using sample_map_page_test::makePage;
using sample_map_test_data::constantAudio;
using sample_map_test_data::importedSample;
using sample_map_test_data::regionWithAudio;

namespace
{
// Returns -1 when no map has been published at all, so an expected 0 proves that an empty map
// really was published.
int playableRegionCount (const SampleMapView& page)
{
    const auto map = page.getPreview().getPlayableMapPublisher().current();
    return map != nullptr ? map->size() : -1;
}
} // namespace

TEST (SampleMapViewDocument, ClearingTheSelectionTellsTheOwnerEveryTime)
{
    SettingsTestFolder folder;
    auto page = makePage();
    // The region goes straight into the state, with no edit and no undo step. That is why the
    // stack filter is told by hand.
    sample_map_test::mutableRegions (*page).add (regionWithAudio (1, 60, 62));
    page->getStackFilter().noteRegionsReplaced();
    int cleared = 0, chosen = 0;
    page->onPrimarySelectionCleared = [&cleared]
    { ++cleared; };
    page->onPrimarySelectionChanged = [&chosen] (const SampleMapPrimarySelectionPayload&)
    { ++chosen; };

    page->setSelection ({ 0 }, false);
    EXPECT_EQ (chosen, 1);
    // An empty selection (the empty-canvas click) tells the owner, also when the
    // selection was empty already.
    page->setSelection ({}, false);
    EXPECT_EQ (cleared, 1);
    page->setSelection ({}, false);
    EXPECT_EQ (cleared, 2);
    EXPECT_TRUE (page->getSelectedRegionIndices().isEmpty());
    EXPECT_TRUE (page->getUndoStack().isEmpty());
}

TEST (SampleMapViewDocument, AChangeCommittedToTheDocumentReachesTheOwnerPanelsAndSampler)
{
    SettingsTestFolder folder;
    auto page = makePage();
    int chosen = 0;
    page->onPrimarySelectionChanged = [&chosen] (const SampleMapPrimarySelectionPayload&)
    { ++chosen; };
    auto& document = page->getDocument();

    // Two regions added and the second selected, committed straight to the document.
    auto edit = document.beginEdit();
    edit.state().regions.add (regionWithAudio (1, 40, 49));
    edit.state().regions.add (regionWithAudio (1, 60, 69));
    // Both values are indices into the regions just added, so 1 names the second region; the flags
    // passed to changed() cover the two kinds of change made here.
    edit.state().selectedRegionIndices = { 1 };
    edit.state().primaryRegionIndex = 1;
    edit.changed (SampleMapChange::regionSet | SampleMapChange::selection);
    document.commit (edit.finish());

    EXPECT_EQ (chosen, 1);
    EXPECT_EQ (playableRegionCount (*page), 2);
    EXPECT_EQ (page->getUndoStack().size(), 1);
    // The ranges 40 to 49 and 60 to 69 do not overlap, and one stack is enough for both.
    EXPECT_EQ (page->getStackFilter().getStackCount(), 1);

    // Undo is a change like any other: the owner, the sampler and the panels follow.
    ASSERT_TRUE (page->undo());
    EXPECT_EQ (playableRegionCount (*page), 0);
    EXPECT_EQ (page->getPrimaryRegionIndex(), -1);
    ASSERT_TRUE (page->redo());
    EXPECT_EQ (playableRegionCount (*page), 2);
    // Commit and redo each report a primary region; the undo between them leaves none and does not
    // count here, so the total is 2 and not 3.
    EXPECT_EQ (chosen, 2);
}

TEST (SampleMapViewDocument, InstrumentSettingsReachTheSamplerAndThePanel)
{
    SettingsTestFolder folder;
    auto page = makePage();
    auto& document = page->getDocument();

    document.commit (sample_map_document_operations::setInstrumentVolume (document, -12));
    EXPECT_EQ (page->getPreview().getSamplerEngine().instrumentVolumeDb.load(), -12);
    EXPECT_EQ (page->getInstrumentPanel().volumeSlider.getValue(), -12.0);
    EXPECT_EQ (page->getUndoStack().size(), 1);

    document.commit (sample_map_document_operations::setDrumsPercussionMode (document, true));
    EXPECT_TRUE (page->getInstrumentPanel().drumsToggle.getToggleState());

    // Each commit is a step of its own, so it takes two undos to get back: the first restores the
    // drums mode, the second the volume.
    ASSERT_TRUE (page->undo());
    ASSERT_TRUE (page->undo());
    EXPECT_EQ (page->getPreview().getSamplerEngine().instrumentVolumeDb.load(), 0);
    EXPECT_EQ (page->getInstrumentPanel().volumeSlider.getValue(), 0.0);
    EXPECT_FALSE (page->getInstrumentPanel().drumsToggle.getToggleState());
}

TEST (SampleMapViewDocument, AnAudioImportThatAddsLayersShowsThemInTheLayerPanel)
{
    SettingsTestFolder folder;
    auto page = makePage();

    page->getInstrumentImports().importSampleInfos ({ importedSample ("a.wav", 48, constantAudio (100), "Strings"), importedSample ("b.wav", 60, constantAudio (100), "Brass") }, "Load Samples");

    // The page starts with one layer, and the two layer names add one each; the new layers
    // therefore sit at positions 1 and 2 of the panel.
    ASSERT_EQ (page->getLayers().size(), 3);
    const auto& panel = page->getLayerPanel();
    ASSERT_EQ (panel.items.size(), 3);
    EXPECT_EQ (panel.items[1].name, "Strings");
    EXPECT_EQ (panel.items[2].name, "Brass");
    EXPECT_EQ (panel.selectedLayerIds, page->getSelectedLayerIds());
}

TEST (SampleMapViewDocument, AnInstrumentImportWithoutSamplesLeavesTheHistoryAlone)
{
    SettingsTestFolder folder;
    auto page = makePage();
    // Two additions and one undo leave one step on each stack and two layers. The redo step is the
    // sensitive part: recording anything new would clear it, even if the layers came out the same.
    page->getLayerCommands().addLayer();
    page->getLayerCommands().addLayer();
    ASSERT_TRUE (page->undo());
    ASSERT_EQ (page->getUndoStack().size(), 1);
    ASSERT_EQ (page->getRedoStack().size(), 1);

    page->getInstrumentImports().importProjectSampleInfos ({}, false);

    EXPECT_EQ (page->getUndoStack().size(), 1);
    EXPECT_EQ (page->getRedoStack().size(), 1);
    EXPECT_EQ (page->getLayers().size(), 2);
}
