/*
 * Checks how key presses become edits, first through the dispatcher alone and then on a real page.
 * The dispatcher test gives handleKeyPressed callbacks that write down what ran, so a row of the
 * table covers both the chosen action and the returned answer. The page tests put regions straight
 * into the document, notify the stack filter, and then read the selection, primary region and undo
 * stack after keys or "Select All". That notification comes before any selection, key or command.
 */
#include "samplemap/SampleMapEditCommandActions.h"
#include "samplemap/SampleMapPageTestSupport.h"

#include "app/SettingsTestFolder.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

// The page's key table, the arrow walk and "Select All".

using corvane::test::SettingsTestFolder;
using sample_map_page_test::makePage;

namespace
{
constexpr int none = 0;
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int alt = juce::ModifierKeys::altModifier;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
// JUCE gives commandModifier the value of ctrlModifier outside Apple platforms, so there the cmd
// rows below repeat the ctrl case; on macOS they are separate keys.
constexpr int cmd = juce::ModifierKeys::commandModifier;

// The defaults span the full velocity range on layer 1, so two regions with the same keys overlap
// unless a test narrows their velocities.
SampleMapRegion region (int lowNote, int highNote, int lowVelocity = 0, int highVelocity = 127, int layerId = 1)
{
    SampleMapRegion r;
    r.layerId = layerId;
    r.lowNote = lowNote;
    r.highNote = highNote;
    r.rootNote = lowNote;
    r.lowVelocity = lowVelocity;
    r.highVelocity = highVelocity;
    return r;
}
} // namespace

TEST (SampleMapEditCommandActions, TheKeyTable)
{
    namespace k = sample_map_edit_command_actions;
    using K = juce::KeyPress;
    struct Case
    {
        int code;
        int modifiers;
        const char* action; // what ran; "" for nothing
    };
    const Case cases[] = {
        { K::backspaceKey, none, "delete" },
        { K::deleteKey, none, "delete" },
        { K::backspaceKey, cmd, "" },
        { K::backspaceKey, ctrl, "" },
        { K::backspaceKey, shift, "" },
        { K::backspaceKey, alt, "" },
        { K::deleteKey, shift, "" },
        { K::upKey, none, "step 0 1" },
        { K::downKey, none, "step 0 -1" },
        { K::leftKey, none, "step -1 0" },
        { K::rightKey, none, "step 1 0" },
        { K::leftKey, alt, "step -1 0" },
        { K::upKey, alt, "step 0 1" },
        // Shift with an arrow is the application's (remap, loop length); Cmd as well.
        { K::leftKey, shift, "" },
        { K::upKey, shift, "" },
        { K::rightKey, cmd | shift, "" },
        { K::spaceKey, none, "forward 32" },
        { K::spaceKey, shift, "forward 32" },
        { K::spaceKey, alt, "forward 32" },
        { K::returnKey, none, "forward 13" },
        { K::returnKey, shift, "forward 13" },
        { K::spaceKey, ctrl, "" },
        { K::returnKey, cmd, "" },
        // The zoom keys and every other key travel on.
        { 't', none, "" },
        { 'r', shift, "" },
        { 'a', cmd, "" },
    };

    for (const auto& c : cases)
    {
        // Declared inside the loop so that every row starts empty. Text left from an earlier row
        // would break the rows that expect nothing to run.
        juce::String ran;
        k::KeyCallbacks callbacks;
        callbacks.deleteSelection = [&]
        { ran = "delete"; return true; };
        // dx counts to the right and dy upwards, so Down arrives as "step 0 -1".
        callbacks.selectAdjacent = [&] (int dx, int dy)
        { ran = "step " + juce::String (dx) + " " + juce::String (dy); return true; };
        // The key code is written in decimal: space gives "forward 32" and Return "forward 13".
        callbacks.forward = [&] (const juce::KeyPress& key)
        { ran = "forward " + juce::String (key.getKeyCode()); return true; };

        const juce::KeyPress key (c.code, juce::ModifierKeys (c.modifiers), 0);
        const bool used = k::handleKeyPressed (key, callbacks);
        EXPECT_EQ (ran, juce::String (c.action)) << key.getTextDescription();
        // The recording callbacks all return true, so the answer must be true exactly when one of
        // them ran. A key with no action must answer false to travel on.
        EXPECT_EQ (used, ran.isNotEmpty()) << key.getTextDescription();
    }

    // The callbacks' answers are the dispatcher's; missing callbacks answer false.
    k::KeyCallbacks refusing;
    // Only this callback is set. Delete therefore tests a refusal passed back, while space and Up
    // below reach callbacks that are empty.
    refusing.deleteSelection = []
    { return false; };
    EXPECT_FALSE (k::handleKeyPressed (juce::KeyPress (K::deleteKey), refusing));
    EXPECT_FALSE (k::handleKeyPressed (juce::KeyPress (K::spaceKey), refusing));
    EXPECT_FALSE (k::handleKeyPressed (juce::KeyPress (K::upKey), refusing));
}

TEST (SampleMapViewKeys, ThePageRunsItsKeysOnItsOwnState)
{
    SettingsTestFolder folder;
    auto page = makePage();
    // Index 0 at keys 10..19, index 1 at 30..39, index 2 above index 1.
    for (const auto& r : { region (10, 19, 0, 63), region (30, 39, 0, 63), region (30, 39, 64, 127) })
        sample_map_test::mutableRegions (*page).add (r);
    page->getStackFilter().noteRegionsReplaced();

    // No primary region: an arrow selects nothing.
    EXPECT_FALSE (page->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_TRUE (page->getSelectedRegionIndices().isEmpty());

    page->setSelection ({ 0 }, false);
    EXPECT_TRUE (page->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    // The step crosses the empty keys 20..29 and lands on index 1, which shares velocities 0..63
    // with index 0, not on index 2 at 64..127 over the same keys.
    EXPECT_EQ (page->getSelectedRegionIndices(), juce::Array<int> ({ 1 }));
    EXPECT_TRUE (page->keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys (alt), 0)));
    EXPECT_EQ (page->getPrimaryRegionIndex(), 2);
    // At the top edge: unchanged, false.
    EXPECT_FALSE (page->keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (page->getPrimaryRegionIndex(), 2);
    // Arrows record no undo step.
    EXPECT_TRUE (page->getUndoStack().isEmpty());

    // Space and Return go to the owner's callback; without one they are not used.
    EXPECT_FALSE (page->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    juce::Array<int> forwarded;
    page->onUnhandledKeyPress = [&] (const juce::KeyPress& key)
    {
        forwarded.add (key.getKeyCode());
        return true;
    };
    EXPECT_TRUE (page->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys (shift), 0)));
    EXPECT_TRUE (page->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (forwarded, juce::Array<int> ({ juce::KeyPress::spaceKey, juce::KeyPress::returnKey }));

    // Cmd+Backspace deletes nothing here; Backspace deletes the selected region.
    EXPECT_FALSE (page->keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey, juce::ModifierKeys (cmd), 0)));
    EXPECT_EQ (page->getRegions().size(), 3);
    // Index 2 is still selected from the arrow steps, so this takes the count from 3 to 2.
    EXPECT_TRUE (page->keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (page->getRegions().size(), 2);
    // False leaves the key state change unconsumed, so JUCE offers it to the parent component.
    EXPECT_FALSE (page->keyStateChanged (true));
}

TEST (SampleMapViewKeys, SelectAllTakesTheShownLayersAndTheChosenStack)
{
    SettingsTestFolder folder;
    auto page = makePage();
    // The layer is added but never selected, and that is what hides its region.
    SampleMapLayerState hidden;
    hidden.id = 2;
    sample_map_test::mutableLayers (*page).add (hidden);
    // Indices 0 and 1 overlap (two stacks); index 2 stands alone; index 3 is hidden.
    for (const auto& r : { region (10, 19), region (10, 19), region (40, 49), region (60, 69, 0, 127, 2) })
        sample_map_test::mutableRegions (*page).add (r);
    page->getStackFilter().noteRegionsReplaced();

    // Starting from index 2 shows that the primary is kept; a primary reset to the first selected
    // region would be 0.
    page->setSelection ({ 2 }, false);
    page->getRegionClipboardCommands().selectAllVisibleRegions();
    EXPECT_EQ (page->getSelectedRegionIndices(), juce::Array<int> ({ 0, 1, 2 }));
    // The primary stays when it is still selected.
    EXPECT_EQ (page->getPrimaryRegionIndex(), 2);
    EXPECT_TRUE (page->getUndoStack().isEmpty());

    // One stack chosen: only its regions.
    page->getStackFilter().refreshStackFilterState();
    // Two regions on keys 10..19 at full velocity cannot share a stack. The steps below need stack
    // 2, so the test stops here without it.
    ASSERT_GE (page->getStackFilter().getStackCount(), 2);
    page->setActiveStack (2);
    page->getRegionClipboardCommands().selectAllVisibleRegions();
    const auto inStackTwo = page->getSelectedRegionIndices();
    ASSERT_EQ (inStackTwo.size(), 1);
    // Either overlapping region may land in stack 2; the test does not fix which. Index 2 is no
    // longer selected, so the primary has to move to the one that is.
    EXPECT_TRUE (inStackTwo[0] == 0 || inStackTwo[0] == 1);
    EXPECT_EQ (page->getPrimaryRegionIndex(), inStackTwo[0]);

    // No shown layer: nothing.
    page->setSelectedLayers ({}, -1);
    page->getRegionClipboardCommands().selectAllVisibleRegions();
    EXPECT_TRUE (page->getSelectedRegionIndices().isEmpty());
    EXPECT_EQ (page->getPrimaryRegionIndex(), -1);
}
