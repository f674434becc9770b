/*
 * Checks planProjectLayerAddition, which takes a page's layers, a loaded project's layers and the
 * layer id of each loaded region, and returns a plan holding the layers to add and one new layer
 * id per region. The tests feed it small literal arrays and compare ids, names and region ids
 * separately, through helpers that turn JUCE arrays into std::vector. Between them they cover
 * renumbering, unique names, regions that arrive without layers, empty input, and the fields that
 * must pass through unchanged.
 */
#include "project/ProjectLayerAddition.h"

#include "model/ImportedSampleTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using project_layer_addition::planProjectLayerAddition;

using import_test::layer;

// Lets a test write the page and the loaded project inline as braced lists; order is kept, which
// matters because the expected ids and names are compared by position.
juce::Array<SampleMapLayerState> layers (std::initializer_list<SampleMapLayerState> list)
{
    juce::Array<SampleMapLayerState> a;
    for (const auto& l : list)
        a.add (l);
    return a;
}

std::vector<int> idsOf (const juce::Array<SampleMapLayerState>& a)
{
    std::vector<int> ids;
    for (const auto& l : a)
        ids.push_back (l.id);
    return ids;
}

std::vector<juce::String> namesOf (const juce::Array<SampleMapLayerState>& a)
{
    std::vector<juce::String> names;
    for (const auto& l : a)
        names.push_back (l.name);
    return names;
}

std::vector<int> vec (const juce::Array<int>& a)
{
    return { a.begin(), a.end() };
}

// The region list repeats 2 on purpose: the result has one entry per region in input order, not
// one per distinct layer.
TEST (ProjectLayerAdditionTest, LoadedLayersTakeIdsAboveEveryIdInUseAndTheirRegionsFollowThem)
{
    // Page ids 1 and 3: the largest is 3, so the loaded layers 1 and 2 become 4 and 5.
    // Regions of loaded layer 2 go to 5; one naming no loaded layer (7) goes to 4.
    const auto plan = planProjectLayerAddition (layers ({ layer (1, "Keys"), layer (3, "Bass") }),
                                                layers ({ layer (1, "Strings"), layer (2, "Brass") }),
                                                juce::Array<int> { 2, 1, 7, 2 });

    EXPECT_EQ (idsOf (plan.newLayers), (std::vector<int> { 4, 5 }));
    EXPECT_EQ (namesOf (plan.newLayers), (std::vector<juce::String> { "Strings", "Brass" }));
    EXPECT_EQ (vec (plan.regionLayerIds), (std::vector<int> { 5, 4, 4, 5 }));
}

// In the first row the page holds "Pad", so the loaded "Pad" becomes "Pad 2"; "pad" then clashes
// with both, ignoring case, and becomes "pad 3" while keeping its own spelling.
TEST (ProjectLayerAdditionTest, NamesAreMadeUniqueIgnoringCaseAgainstThePageAndEachOther)
{
    struct Case
    {
        const char* what;
        juce::Array<SampleMapLayerState> page;
        juce::Array<SampleMapLayerState> loaded;
        std::vector<juce::String> names;
    };

    const Case cases[] = {
        { "Pad and pad beside a page Pad", layers ({ layer (1, "Pad") }), layers ({ layer (1, "Pad"), layer (2, "pad") }), { "Pad 2", "pad 3" } },
        { "names are trimmed first", layers ({ layer (1, "Keys") }), layers ({ layer (1, "  Strings ") }), { "Strings" } },
        { "a blank name becomes Layer", layers ({ layer (1, "Keys") }), layers ({ layer (1, "   ") }), { "Layer" } },
        { "Layer taken (any case)", layers ({ layer (1, "LAYER") }), layers ({ layer (1, ""), layer (2, " ") }), { "Layer 2", "Layer 3" } },
        { "a numbered name taken too", layers ({ layer (1, "Pad"), layer (2, "pad 2") }), layers ({ layer (5, "PAD") }), { "PAD 3" } },
        { "nothing taken on an empty page", {}, layers ({ layer (4, "Pad"), layer (9, "Lead") }), { "Pad", "Lead" } },
    };

    // No region ids are passed, so each row tests names alone; the label tells which row failed,
    // and the loop goes on to the rest.
    for (const auto& c : cases)
        EXPECT_EQ (namesOf (planProjectLayerAddition (c.page, c.loaded, {}).newLayers), c.names) << c.what;
}

TEST (ProjectLayerAdditionTest, RegionsWithoutLayersGetOneLayerNamedLayer)
{
    // The page's highest id is 2, so the one layer made gets 3, and all three regions go to it
    // whatever id they name, even -1. Its name "Layer" clashes with the page's "layer", hence
    // "Layer 2".
    const auto plan = planProjectLayerAddition (layers ({ layer (2, "layer") }), {}, juce::Array<int> { 1, 5, -1 });

    // Must be an ASSERT: the next line takes a reference to element 0, which has to exist.
    ASSERT_EQ (plan.newLayers.size(), 1);
    const auto& added = plan.newLayers.getReference (0);
    EXPECT_EQ (added.id, 3);
    EXPECT_EQ (added.name, "Layer 2");
    EXPECT_FALSE (added.solo);
    EXPECT_FALSE (added.mute);
    EXPECT_FALSE (added.noteOffTrigger);
    EXPECT_FALSE (added.levelingEnabled);
    EXPECT_EQ (added.levelingScanStartPercent, 0.0);
    EXPECT_EQ (added.levelingScanEndPercent, 100.0);
    EXPECT_EQ (added.tiltDb, 0);
    EXPECT_EQ (added.anchorNote, 60);
    EXPECT_EQ (vec (plan.regionLayerIds), (std::vector<int> { 3, 3, 3 }));

    // With nothing on the page, ids start at 1 and the name needs no number.
    const auto onEmptyPage = planProjectLayerAddition ({}, {}, juce::Array<int> { 1 });
    EXPECT_EQ (idsOf (onEmptyPage.newLayers), std::vector<int> { 1 });
    EXPECT_EQ (namesOf (onEmptyPage.newLayers), std::vector<juce::String> { "Layer" });
}

TEST (ProjectLayerAdditionTest, AProjectWithNeitherLayersNorRegionsAddsNothing)
{
    // The page has a layer, yet the plan is empty, because it holds only what is to be added.
    const auto plan = planProjectLayerAddition (layers ({ layer (1, "Keys") }), {}, {});
    EXPECT_TRUE (plan.isEmpty());
}

TEST (ProjectLayerAdditionTest, EveryOtherFieldOfALoadedLayerIsKept)
{
    // Each value set below differs from those expected of a newly made layer in the test above, so
    // a field reset on the way would show.
    auto loaded = layer (7, "Choir");
    loaded.solo = true;
    loaded.mute = true;
    loaded.noteOffTrigger = true;
    loaded.levelingEnabled = true;
    loaded.levelingScanStartPercent = 12.5;
    loaded.levelingScanEndPercent = 80.0;
    loaded.tiltDb = -3;
    loaded.anchorNote = 48;

    const auto plan = planProjectLayerAddition (layers ({ layer (1, "Keys") }), layers ({ loaded }), juce::Array<int> { 7 });
    ASSERT_EQ (plan.newLayers.size(), 1);
    const auto& added = plan.newLayers.getReference (0);
    // Only the id changes: the page's highest is 1, so 7 becomes 2, and the region that named 7
    // follows it.
    EXPECT_EQ (added.id, 2);
    EXPECT_TRUE (added.solo);
    EXPECT_TRUE (added.mute);
    EXPECT_TRUE (added.noteOffTrigger);
    EXPECT_TRUE (added.levelingEnabled);
    EXPECT_EQ (added.levelingScanStartPercent, 12.5);
    EXPECT_EQ (added.levelingScanEndPercent, 80.0);
    EXPECT_EQ (added.tiltDb, -3);
    EXPECT_EQ (added.anchorNote, 48);
    EXPECT_EQ (vec (plan.regionLayerIds), std::vector<int> { 2 });
}
} // namespace
