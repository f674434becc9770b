#include "samplemap/SampleMapPageTestSupport.h"
#include "model/SampleMapRegionList.h"

#include "app/SettingsTestFolder.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

// Copy, Cut, Paste and Delete of regions on the page; deleting one region selects its
// neighbour, so repeated deletes walk through the map.

using corvane::test::SettingsTestFolder;
using sample_map_page_test::makePage;

namespace
{
SampleMapRegion region (const juce::String& name, int lowNote, int highNote, int lowVelocity = 0, int highVelocity = 127,
                        int layerId = 1)
{
    SampleMapRegion r;
    r.name = name;
    r.filePath = "/no/such/folder/" + name + ".wav";
    r.layerId = layerId;
    r.lowNote = lowNote;
    r.highNote = highNote;
    r.rootNote = lowNote;
    r.lowVelocity = lowVelocity;
    r.highVelocity = highVelocity;
    r.clipPointsOverride = WaveformClipPoints { 0, 999, 100, 199, 10, 0, 0 };
    return r;
}

juce::StringArray namesOf (const SampleMapRegionList& regions)
{
    juce::StringArray names;
    for (const auto& r : regions)
        names.add (r.name);
    return names;
}

void fill (SampleMapView& page, const std::vector<SampleMapRegion>& regions)
{
    auto& live = sample_map_test::mutableRegions (page);
    live.clearQuick();
    for (const auto& r : regions)
        live.add (r);
    page.getStackFilter().noteRegionsReplaced();
}

// A second layer (id 2) that is not shown; layer 1 stays the active, only shown layer.
void addHiddenLayer (SampleMapView& page)
{
    SampleMapLayerState hidden;
    hidden.id = 2;
    hidden.name = "Hidden";
    sample_map_test::mutableLayers (page).add (hidden);
}
} // namespace

TEST (SampleMapViewClipboard, CopyTakesTheVisibleSelectionInSelectionOrder)
{
    SettingsTestFolder folder;
    auto page = makePage();
    addHiddenLayer (*page);
    fill (*page, { region ("a", 10, 19), region ("b", 30, 39), region ("c", 50, 59), region ("hidden", 70, 79, 0, 127, 2) });

    page->setSelection ({ 2, 3, 0 }, false);
    EXPECT_TRUE (page->getRegionClipboardCommands().copySelectedRegions());
    EXPECT_EQ (namesOf (page->getRegionClipboardCommands().getRegionClipboard()), juce::StringArray ({ "c", "a" }));
    // Copy changes neither the selection nor the undo history.
    EXPECT_EQ (page->getSelectedRegionIndices(), juce::Array<int> ({ 2, 3, 0 }));
    EXPECT_TRUE (page->getUndoStack().isEmpty());
    EXPECT_TRUE (page->getRegionClipboardCommands().canPasteRegions());

    // Nothing visible selected: the clipboard empties and Paste is off.
    page->setSelection ({ 3 }, false);
    EXPECT_FALSE (page->getRegionClipboardCommands().copySelectedRegions());
    EXPECT_TRUE (page->getRegionClipboardCommands().getRegionClipboard().isEmpty());
    EXPECT_FALSE (page->getRegionClipboardCommands().canPasteRegions());
    EXPECT_FALSE (page->getRegionClipboardCommands().pasteRegions());
}

TEST (SampleMapViewClipboard, PasteAddsSelectedCopiesToTheActiveLayerOneUndoStepEach)
{
    SettingsTestFolder folder;
    auto page = makePage();
    fill (*page, { region ("a", 10, 19, 0, 63), region ("b", 30, 39, 64, 127) });
    sample_map_test::mutableRegions (*page).getReference (0).sampleData = std::make_shared<SampleMapSampleData>();

    page->setSelection ({ 0, 1 }, false);
    ASSERT_TRUE (page->getRegionClipboardCommands().copySelectedRegions());

    ASSERT_TRUE (page->getRegionClipboardCommands().pasteRegions());
    ASSERT_TRUE (page->getRegionClipboardCommands().pasteRegions());
    EXPECT_EQ (namesOf (page->getRegions()), juce::StringArray ({ "a", "b", "a", "b", "a", "b" }));
    // The second paste's copies are selected, the last one primary.
    EXPECT_EQ (page->getSelectedRegionIndices(), juce::Array<int> ({ 4, 5 }));
    EXPECT_EQ (page->getPrimaryRegionIndex(), 5);
    // The copies lie exactly on their originals and share their audio.
    for (const int copy : { 2, 4 })
    {
        const auto& original = page->getRegions().getReference (0);
        const auto& pasted = page->getRegions().getReference (copy);
        EXPECT_EQ (pasted.lowNote, original.lowNote);
        EXPECT_EQ (pasted.highVelocity, original.highVelocity);
        EXPECT_EQ (pasted.clipPointsOverride, original.clipPointsOverride);
        EXPECT_EQ (pasted.sampleData, original.sampleData);
    }

    EXPECT_EQ (page->getUndoStack().size(), 2);
    ASSERT_TRUE (page->undo());
    EXPECT_EQ (page->getRegions().size(), 4);
    ASSERT_TRUE (page->undo());
    EXPECT_EQ (page->getRegions().size(), 2);
}

TEST (SampleMapViewClipboard, PasteIntoAnotherLayerChangesOnlyTheLayer)
{
    SettingsTestFolder folder;
    auto page = makePage();
    addHiddenLayer (*page);
    fill (*page, { region ("a", 10, 19, 20, 90) });
    page->setSelection ({ 0 }, false);
    ASSERT_TRUE (page->getRegionClipboardCommands().copySelectedRegions());

    page->setSelectedLayers ({ 2 }, 2);
    ASSERT_TRUE (page->getRegionClipboardCommands().canPasteRegions());
    ASSERT_TRUE (page->getRegionClipboardCommands().pasteRegions());
    auto expected = page->getRegions().getReference (0);
    expected.layerId = 2;
    const auto& pasted = page->getRegions().getReference (1);
    EXPECT_EQ (pasted.layerId, 2);
    EXPECT_EQ (pasted.lowNote, expected.lowNote);
    EXPECT_EQ (pasted.highNote, expected.highNote);
    EXPECT_EQ (pasted.lowVelocity, 20);
    EXPECT_EQ (pasted.highVelocity, 90);
    EXPECT_EQ (pasted.rootNote, expected.rootNote);
    EXPECT_EQ (pasted.clipPointsOverride, expected.clipPointsOverride);
}

TEST (SampleMapViewClipboard, WithoutAnActiveLayerNothingIsPasted)
{
    SettingsTestFolder folder;
    auto page = makePage();
    addHiddenLayer (*page);
    fill (*page, { region ("a", 10, 19) });
    page->setSelection ({ 0 }, false);
    ASSERT_TRUE (page->getRegionClipboardCommands().copySelectedRegions());

    // No shown layer: the active layer id becomes -1 and nothing can be pasted at all.
    page->setSelectedLayers ({}, -1);
    EXPECT_FALSE (page->getRegionClipboardCommands().canPasteRegions());
    EXPECT_FALSE (page->getRegionClipboardCommands().pasteRegions());
}

TEST (SampleMapViewClipboard, DeletingOneRegionSelectsItsNeighbourSoRepeatedDeletesWalkThroughTheMap)
{
    SettingsTestFolder folder;
    // Keys: a 10..19, b 30..39, c 50..59 on the low velocities; up 30..39 on the high
    // ones, above b.
    const auto layout = []
    {
        return std::vector<SampleMapRegion> { region ("a", 10, 19, 0, 63), region ("b", 30, 39, 0, 63),
                                              region ("c", 50, 59, 0, 63), region ("up", 30, 39, 64, 127) };
    };
    struct Case
    {
        const char* name;
        int arrowFrom;          // the region an arrow is pressed on first, -1 for none
        juce::Point<int> arrow; // that arrow, which lands on the region then deleted
        int deleted;
        const char* left;     // the regions left after the delete
        const char* selected; // the region selected afterwards, "" for none
    };
    const Case cases[] = {
        // Without an arrow the nearest region to the right takes over (c, renumbered from 2 to 1).
        { "no arrow", -1, {}, 1, "a,c,up", "c" },
        { "after the left arrow", 2, { -1, 0 }, 1, "a,c,up", "a" },
        { "after the right arrow", 0, { 1, 0 }, 1, "a,c,up", "c" },
        // Nothing above "up" and nothing below b: the nearest region to the right.
        { "after the up arrow", 1, { 0, 1 }, 3, "a,b,c", "c" },
        { "after the down arrow", 3, { 0, -1 }, 1, "a,c,up", "c" },
        // Nothing in the arrow's direction nor to the right: nothing is selected.
        { "at the right end", 1, { 1, 0 }, 2, "a,b,up", "" },
        { "at the right end without an arrow", -1, {}, 2, "a,b,up", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto page = makePage();
        fill (*page, layout());
        int cleared = 0, chosen = 0;
        page->onPrimarySelectionCleared = [&cleared]
        { ++cleared; };
        page->onPrimarySelectionChanged = [&chosen] (const SampleMapPrimarySelectionPayload&)
        { ++chosen; };

        if (c.arrowFrom >= 0)
        {
            page->setSelection ({ c.arrowFrom }, false);
            // The arrow as the user presses it.
            const int code = c.arrow.x < 0   ? juce::KeyPress::leftKey
                             : c.arrow.x > 0 ? juce::KeyPress::rightKey
                             : c.arrow.y > 0 ? juce::KeyPress::upKey
                                             : juce::KeyPress::downKey;
            ASSERT_TRUE (page->keyPressed (juce::KeyPress (code)));
        }
        else
        {
            page->setSelection ({ c.deleted }, false);
        }
        ASSERT_EQ (page->getSelectedRegionIndices(), juce::Array<int> ({ c.deleted }));
        chosen = cleared = 0;

        ASSERT_TRUE (page->getRegionClipboardCommands().deleteSelectedRegion());
        const auto names = namesOf (page->getRegions());
        EXPECT_EQ (names.joinIntoString (","), juce::String (c.left));

        const juce::String expected (c.selected);
        if (expected.isEmpty())
        {
            EXPECT_TRUE (page->getSelectedRegionIndices().isEmpty());
            EXPECT_EQ (page->getPrimaryRegionIndex(), -1);
            // The owner hears once that nothing is selected, and a second Delete removes nothing.
            EXPECT_EQ (cleared, 1);
            EXPECT_EQ (chosen, 0);
            EXPECT_FALSE (page->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
            EXPECT_EQ (namesOf (page->getRegions()).joinIntoString (","), juce::String (c.left));
            EXPECT_EQ (page->getUndoStack().size(), 1);
            continue;
        }

        const int expectedIndex = names.indexOf (expected);
        ASSERT_GE (expectedIndex, 0);
        EXPECT_EQ (page->getSelectedRegionIndices(), juce::Array<int> ({ expectedIndex }));
        EXPECT_EQ (page->getPrimaryRegionIndex(), expectedIndex);
        // The owner hears the new primary region once.
        EXPECT_EQ (chosen, 1);
        EXPECT_EQ (cleared, 0);

        // The next Delete (the key, as the user presses it) removes that neighbour, and
        // one Undo brings it back selected.
        EXPECT_TRUE (page->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
        EXPECT_FALSE (namesOf (page->getRegions()).contains (expected));
        EXPECT_EQ (page->getUndoStack().size(), 2);
        ASSERT_TRUE (page->undo());
        EXPECT_EQ (namesOf (page->getRegions()).joinIntoString (","), juce::String (c.left));
        EXPECT_EQ (page->getSelectedRegionIndices(), juce::Array<int> ({ expectedIndex }));
    }
}

TEST (SampleMapViewClipboard, DeletingSeveralLeavesNothingSelectedAndKeepsHiddenRegions)
{
    SettingsTestFolder folder;
    auto page = makePage();
    addHiddenLayer (*page);
    fill (*page, { region ("a", 10, 19), region ("b", 30, 39), region ("hidden", 50, 59, 0, 127, 2), region ("c", 70, 79) });
    page->setSelection ({ 0, 2, 1 }, false);

    // A running glide ends with the undo step of the delete.
    page->getAnimations().beginRegionBoundsAnimation (sample_map_region_animation::capture ({ 0 }, page->getRegions()));
    ASSERT_TRUE (page->getBoundsAnimation().active);

    ASSERT_TRUE (page->getRegionClipboardCommands().deleteSelectedRegion());
    EXPECT_FALSE (page->getBoundsAnimation().active);
    EXPECT_EQ (namesOf (page->getRegions()), juce::StringArray ({ "hidden", "c" }));
    EXPECT_TRUE (page->getSelectedRegionIndices().isEmpty());
    EXPECT_EQ (page->getPrimaryRegionIndex(), -1);
    EXPECT_EQ (page->getUndoStack().size(), 1);

    // Nothing visible selected: nothing happens, and the hidden region leaves the selection.
    page->setSelection ({ 0 }, false);
    EXPECT_FALSE (page->getRegionClipboardCommands().deleteSelectedRegion());
    EXPECT_TRUE (page->getSelectedRegionIndices().isEmpty());
    EXPECT_EQ (page->getRegions().size(), 2);
    EXPECT_EQ (page->getUndoStack().size(), 1);
}

TEST (SampleMapViewClipboard, CutIsOneUndoStepAndTheClipboardSurvivesItsUndo)
{
    SettingsTestFolder folder;
    auto page = makePage();
    addHiddenLayer (*page);
    fill (*page, { region ("a", 10, 19), region ("b", 30, 39), region ("hidden", 50, 59, 0, 127, 2) });

    // Nothing selected: nothing to cut.
    page->setSelection ({}, false);
    EXPECT_FALSE (page->getRegionClipboardCommands().cutSelectedRegions());

    // The hidden region is dropped from the selection, not cut.
    page->setSelection ({ 2, 1 }, false);
    ASSERT_TRUE (page->getRegionClipboardCommands().cutSelectedRegions());
    EXPECT_EQ (namesOf (page->getRegions()), juce::StringArray ({ "a", "hidden" }));
    EXPECT_EQ (namesOf (page->getRegionClipboardCommands().getRegionClipboard()), juce::StringArray ({ "b" }));
    EXPECT_EQ (page->getUndoStack().size(), 1);

    ASSERT_TRUE (page->undo());
    EXPECT_EQ (namesOf (page->getRegions()), juce::StringArray ({ "a", "b", "hidden" }));
    EXPECT_EQ (page->getSelectedRegionIndices(), juce::Array<int> ({ 1 }));
    EXPECT_EQ (namesOf (page->getRegionClipboardCommands().getRegionClipboard()), juce::StringArray ({ "b" }));

    // Only hidden regions selected: the selection narrows to nothing and nothing is cut.
    page->setSelection ({ 2 }, false);
    EXPECT_FALSE (page->getRegionClipboardCommands().cutSelectedRegions());
    EXPECT_TRUE (page->getSelectedRegionIndices().isEmpty());
    EXPECT_EQ (page->getRegions().size(), 3);
}
