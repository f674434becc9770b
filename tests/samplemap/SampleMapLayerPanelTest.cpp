#include "samplemap/SampleMapLayerPanel.h"
#include "samplemap/SampleMapView.h"

#include "MessageLoopTestSupport.h"

#include <gtest/gtest.h>

// The layer panel on its own (layout, selection by click, menus, rename, stack
// selector, scrolling) and wired to the page.
namespace
{
const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys shiftLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys commandLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);
const juce::ModifierKeys shiftCommandLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier
                                           | juce::ModifierKeys::commandModifier);

juce::MouseEvent click (juce::Component& c, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at (4.0f, 4.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1, false);
}

// A panel of n layers, ids 1..n, named "Layer i".
struct Panel
{
    SampleMapLayerPanel panel;
    juce::Array<juce::Array<int>> reportedIds;
    juce::Array<int> reportedActive;

    explicit Panel (int n, int height = 200)
    {
        for (int id = 1; id <= n; ++id)
            panel.items.add ({ id, "Layer " + juce::String (id), false, false, false });
        panel.onSelectionChanged = [this] (const juce::Array<int>& ids, int active)
        {
            reportedIds.add (ids);
            reportedActive.add (active);
        };
        panel.setSize (260, height);
        panel.syncRowsToItems();
    }

    void clickRow (int index, juce::ModifierKeys mods)
    {
        auto* row = panel.getRow (index);
        row->mouseDown (click (*row, mods));
    }
};
} // namespace

TEST (SampleMapLayerPanel, LayoutPlacesListStackAreaAndSelector)
{
    Panel p (3, 200);
    auto& panel = p.panel;
    // W = 244, H = 184, T = 32, R = 152, S = 40: stack area (8, 152, 244, 40); the
    // selector 120 wide, right-aligned, 10 below its top; B = 10; L = 152 - 40 - 8 = 104.
    EXPECT_EQ (panel.getStackArea(), juce::Rectangle<int> (8, 152, 244, 40));
    EXPECT_EQ (panel.stackSelector.getBounds(), juce::Rectangle<int> (132, 162, 120, 30));
    EXPECT_EQ (panel.getListArea(), juce::Rectangle<int> (8, 40, 234, 104));
    EXPECT_EQ (panel.getRow (1)->getBounds(), juce::Rectangle<int> (0, 34, 234, 28));
    // Row children: M at the right edge, S 4 to its left, the label in what is left less 10 a side.
    const auto* row = panel.getRow (0);
    EXPECT_EQ (row->muteButton.getBounds(), juce::Rectangle<int> (210, 0, 24, 28));
    EXPECT_EQ (row->soloButton.getBounds(), juce::Rectangle<int> (182, 0, 24, 28));
    EXPECT_EQ (row->nameLabel.getBounds(), juce::Rectangle<int> (10, 0, 154, 28));
}

TEST (SampleMapLayerPanel, TenLayersScrollAndFiveFit)
{
    // A list 200 high: the panel is 200 + 8 + 8 + 32 + 40 + 8 = 296 high.
    Panel ten (10, 296);
    ASSERT_EQ (ten.panel.getListArea().getHeight(), 200);
    // 10 x 34 - 6 = 334; offsets 0..134.
    EXPECT_EQ (ten.panel.getContentHeight(), 334);
    EXPECT_TRUE (ten.panel.getScrollBar().isVisible());
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -2.0f; // 220 pixels down, limited to 134
    ten.panel.mouseWheelMove (click (ten.panel, left), wheel);
    EXPECT_EQ (ten.panel.getScrollOffset(), 134.0);
    EXPECT_EQ (ten.panel.getRow (0)->getY(), -134);

    Panel five (5, 296);
    // 5 x 34 - 6 = 164 rows: the content is the list height, no bar, offset 0.
    EXPECT_EQ (five.panel.getContentHeight(), 200);
    EXPECT_FALSE (five.panel.getScrollBar().isVisible());
    five.panel.mouseWheelMove (click (five.panel, left), wheel);
    EXPECT_EQ (five.panel.getScrollOffset(), 0.0);
}

TEST (SampleMapLayerPanel, ManyLayersMakeOnlyTheRowsInViewAndTheRestWhenNeeded)
{
    // A list 200 high shows the rows at 0, 34, ..., 170: six of 5,000.
    Panel many (5000, 296);
    auto& panel = many.panel;
    ASSERT_EQ (panel.getNumRows(), 5000);
    const auto* container = panel.getRow (0)->getParentComponent();
    ASSERT_NE (container, nullptr);
    EXPECT_EQ (container->getNumChildComponents(), 6);

    // A row asked for out of view is made as the list would show it.
    panel.emitSelectionChanged ({ 2500, 5000 }, 5000);
    const auto* middle = panel.getRow (2499);
    ASSERT_NE (middle, nullptr);
    EXPECT_EQ (middle->layerId, 2500);
    EXPECT_EQ (middle->nameLabel.getText(), "Layer 2500");
    EXPECT_TRUE (middle->selected);
    EXPECT_EQ (middle->getBounds(), juce::Rectangle<int> (0, 2499 * 34, 234, 28));
    EXPECT_FALSE (panel.getRow (2498)->selected);
    EXPECT_EQ (panel.getRow (5000), nullptr);

    // Scrolled to the end (5,000 x 34 - 6 - 200 = 169,794): the last rows are made,
    // in their places, with their items' state.
    panel.getScrollBar().setCurrentRangeStart (169794.0, juce::sendNotificationSync);
    ASSERT_EQ (panel.getScrollOffset(), 169794.0);
    const auto* last = panel.getRow (4999);
    EXPECT_EQ (last->getY(), 200 - 28);
    EXPECT_EQ (last->nameLabel.getText(), "Layer 5000");
    EXPECT_TRUE (last->selected);
    EXPECT_LE (container->getNumChildComponents(), 6 + 3 + 7);

    // A click on a row made late selects its layer.
    many.clickRow (4995, left);
    ASSERT_FALSE (many.reportedIds.isEmpty());
    EXPECT_EQ (many.reportedIds.getLast(), juce::Array<int> { 4996 });
}

TEST (SampleMapLayerPanel, ClicksSelectWithShiftRangesAndCommandToggles)
{
    Panel p (5);
    auto& panel = p.panel;

    // Shift-click with no positive active layer: the clicked layer alone.
    p.clickRow (2, shiftLeft);
    EXPECT_EQ (p.reportedIds.getLast(), juce::Array<int> ({ 3 }));
    EXPECT_EQ (p.reportedActive.getLast(), 3);

    // Plain click on layer 2, then Shift-click on layer 5: 2..5 in list order, 5 active.
    p.clickRow (1, left);
    p.clickRow (4, shiftLeft);
    EXPECT_EQ (p.reportedIds.getLast(), juce::Array<int> ({ 2, 3, 4, 5 }));
    EXPECT_EQ (p.reportedActive.getLast(), 5);

    // The anchor moved to 5: Shift-click on layer 1 selects 1..5.
    p.clickRow (0, shiftLeft);
    EXPECT_EQ (p.reportedIds.getLast(), juce::Array<int> ({ 1, 2, 3, 4, 5 }));

    // Command-click toggles: removing 3 leaves 3's neighbours, active the last.
    p.clickRow (2, commandLeft);
    EXPECT_EQ (p.reportedIds.getLast(), juce::Array<int> ({ 1, 2, 4, 5 }));
    EXPECT_EQ (p.reportedActive.getLast(), 5);
    p.clickRow (2, commandLeft);
    EXPECT_EQ (p.reportedIds.getLast(), juce::Array<int> ({ 1, 2, 4, 5, 3 }));
    EXPECT_EQ (p.reportedActive.getLast(), 3);

    // Shift wins over Command.
    p.clickRow (0, left);
    p.clickRow (1, shiftCommandLeft);
    EXPECT_EQ (p.reportedIds.getLast(), juce::Array<int> ({ 1, 2 }));

    // Command-click on the only selected layer leaves none, active -1.
    p.clickRow (3, left);
    p.clickRow (3, commandLeft);
    EXPECT_TRUE (p.reportedIds.getLast().isEmpty());
    EXPECT_EQ (p.reportedActive.getLast(), -1);
    EXPECT_TRUE (panel.selectedLayerIds.isEmpty());
}

TEST (SampleMapLayerPanel, MenusOfferWhatTheSelectionAllows)
{
    Panel p (3);
    auto& panel = p.panel;

    const auto texts = [] (const juce::PopupMenu& menu)
    {
        juce::StringArray result;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            result.add (item.isSeparator ? juce::String ("-")
                                         : item.text + (item.isEnabled ? "" : " (off)") + (item.isTicked ? " (ticked)" : ""));
        }
        return result;
    };

    EXPECT_EQ (texts (*panel.buildPanelMenu()), juce::StringArray ({ "Add Layer", "Paste (off)" }));

    panel.emitSelectionChanged ({ 2 }, 2);
    EXPECT_EQ (texts (*panel.buildRowMenu (2)),
               juce::StringArray ({ "Delete", "Duplicate", "Copy", "Rename", "-", "Note Off Trigger" }));

    // "Copy" fills the slot for the life of the panel.
    panel.runMenuCommand (5, 2);
    ASSERT_TRUE (panel.copiedLayer.has_value());
    EXPECT_EQ (panel.copiedLayer->name, "Layer 2");
    EXPECT_EQ (texts (*panel.buildPanelMenu()), juce::StringArray ({ "Add Layer", "Paste" }));

    panel.items.getReference (0).noteOffTrigger = true;
    panel.emitSelectionChanged ({ 1, 3 }, 3);
    EXPECT_EQ (texts (*panel.buildRowMenu (1)), juce::StringArray ({ "Merge", "Delete", "-", "Note Off Trigger (ticked)" }));

    // Commands with two selected: delete and merge act on the selection.
    int deletedSelected = 0;
    juce::Array<int> merged;
    std::pair<int, bool> noteOff { 0, false };
    panel.onDeleteSelectedLayers = [&]
    { ++deletedSelected; };
    panel.onMergeLayers = [&] (const juce::Array<int>& ids)
    { merged = ids; };
    panel.onNoteOffTriggerChanged = [&] (int id, bool value)
    { noteOff = { id, value }; };
    panel.runMenuCommand (3, 1);
    panel.runMenuCommand (7, 1);
    panel.runMenuCommand (8, 1);
    panel.runMenuCommand (42, 1); // not an item: nothing
    EXPECT_EQ (deletedSelected, 1);
    EXPECT_EQ (merged, juce::Array<int> ({ 1, 3 }));
    EXPECT_EQ (noteOff, std::make_pair (1, false));
    EXPECT_FALSE (panel.getRow (0)->noteOffTrigger);
}

TEST (SampleMapLayerPanel, AMenuCompletionNeverDestroysALaterMenu)
{
    Panel p (3);
    auto& panel = p.panel;
    juce::Array<int> added;
    panel.onAddLayer = [&]
    { added.add (1); };

    // The first menu opens, then a second one while the first is still pending.
    panel.showMenu (panel.buildPanelMenu(), { 10, 10 }, -1);
    const auto first = panel.getMenuGeneration();
    panel.showMenu (panel.buildPanelMenu(), { 20, 20 }, -1);
    const auto second = panel.getMenuGeneration();
    ASSERT_NE (first, second);
    ASSERT_NE (panel.getActiveMenu(), nullptr);

    // The first completes (dismissed): the second menu is still held.
    panel.completeMenu (first, 0, -1, {});
    EXPECT_NE (panel.getActiveMenu(), nullptr);

    // The second completes with "Add Layer": destroyed, then the command runs.
    panel.completeMenu (second, 1, -1, {});
    EXPECT_EQ (panel.getActiveMenu(), nullptr);
    EXPECT_EQ (added.size(), 1);
    juce::PopupMenu::dismissAllActiveMenus();

    // "Merge" acts on the layers selected when its menu opened, even when the selection
    // changed before it completed.
    juce::Array<int> merged;
    panel.onMergeLayers = [&] (const juce::Array<int>& ids)
    { merged = ids; };
    panel.emitSelectionChanged ({ 1, 2 }, 2);
    panel.showMenu (panel.buildRowMenu (2), { 10, 10 }, 2);
    const auto mergeMenu = panel.getMenuGeneration();
    panel.emitSelectionChanged ({ 3 }, 3);
    panel.completeMenu (mergeMenu, 7, 2, { 1, 2 });
    EXPECT_EQ (merged, juce::Array<int> ({ 1, 2 }));
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST (SampleMapLayerPanel, StackOptionsListTheStacks)
{
    Panel p (1);
    auto& panel = p.panel;
    juce::Array<int> chosen;
    panel.onStackChanged = [&] (int stack)
    { chosen.add (stack); };

    panel.setStackOptions (1, 0);
    EXPECT_EQ (panel.stackSelector.getNumItems(), 2);
    EXPECT_EQ (panel.stackSelector.getItemText (1), "Stack 1");
    EXPECT_EQ (panel.stackSelector.getSelectedId(), 1);
    EXPECT_FALSE (panel.stackSelector.isEnabled());

    panel.setStackOptions (3, 2);
    EXPECT_EQ (panel.stackSelector.getSelectedId(), 3);
    EXPECT_TRUE (panel.stackSelector.isEnabled());
    EXPECT_TRUE (chosen.isEmpty()); // refilling reports nothing

    panel.stackSelector.setSelectedId (1, juce::sendNotificationSync);
    panel.stackSelector.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (chosen, juce::Array<int> ({ 0, 3 }));
}

TEST (SampleMapLayerPanel, TheStackMenuOfThousandsOfStacksShowsAndChoosesEveryStack)
{
    Panel p (1);
    auto& panel = p.panel;
    auto& selector = panel.stackSelector;
    juce::Array<int> chosen;
    panel.onStackChanged = [&] (int stack)
    { chosen.add (stack); };

    // 40,000 stacks with stack 20,000 shown: the box says so at once.
    panel.setStackOptions (40000, 20000);
    EXPECT_EQ (selector.getText(), "Stack 20000");
    EXPECT_EQ (selector.getSelectedId(), 20001);
    EXPECT_TRUE (selector.isEnabled());

    // The arrow keys step to the neighbouring stack, and the page hears of it.
    EXPECT_TRUE (selector.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (selector.getText(), "Stack 20001");
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (chosen.isEmpty() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (chosen, juce::Array<int> ({ 20001 }));

    // Every stack is on the menu, in order, and the last one can be chosen.
    ASSERT_EQ (selector.getNumItems(), 40001);
    EXPECT_EQ (selector.getRootMenu()->getNumItems(), 40001);
    EXPECT_EQ (selector.getItemText (0), "All");
    EXPECT_EQ (selector.getItemText (1), "Stack 1");
    EXPECT_EQ (selector.getItemText (40000), "Stack 40000");
    EXPECT_EQ (selector.getSelectedItemIndex(), 20001);
    selector.setSelectedId (40001, juce::sendNotificationSync);
    EXPECT_EQ (chosen.getLast(), 40000);

    // A stack past the count shows the last one; "All" again, and the menu lists three.
    panel.setStackOptions (3, 7);
    EXPECT_EQ (selector.getText(), "Stack 3");
    panel.setStackOptions (3, 0);
    EXPECT_EQ (selector.getText(), "All");
    ASSERT_EQ (selector.getNumItems(), 4);
    EXPECT_EQ (selector.getItemText (3), "Stack 3");
    EXPECT_EQ (chosen.size(), 2); // refilling reports nothing
}

TEST (SampleMapLayerPanel, RenameOnThePageTrimsAndBlankRestores)
{
    SampleMapView page;
    page.setSize (1200, 900);
    auto& panel = page.getLayerPanel();
    ASSERT_EQ (panel.getNumRows(), 1);

    // The name editor commits "  Strings  ": stored trimmed.
    panel.beginRenameLayer (1);
    auto& label = panel.getRow (0)->nameLabel;
    ASSERT_TRUE (label.isBeingEdited());
    label.getCurrentTextEditor()->setText ("  Strings  ");
    label.hideEditor (false);
    EXPECT_EQ (page.getLayers()[0].name, "Strings");
    EXPECT_EQ (label.getText(), "Strings");
    EXPECT_EQ (page.getUndoStack().size(), 1);

    // Blanks only: the name stays and the row shows it again; nothing recorded.
    panel.beginRenameLayer (1);
    label.getCurrentTextEditor()->setText ("   ");
    label.hideEditor (false);
    EXPECT_EQ (page.getLayers()[0].name, "Strings");
    EXPECT_EQ (label.getText(), "Strings");
    EXPECT_EQ (page.getUndoStack().size(), 1);

    // An unknown id opens nothing.
    panel.beginRenameLayer (7);
    EXPECT_FALSE (label.isBeingEdited());
}

// Rename opened while its window cannot take the keys yet (it is not on the screen, as
// when another window of the program still holds them): the name editor stays open
// and takes the keys as soon as its window can, so the name can be typed without a
// click.
TEST (SampleMapLayerPanel, TheRenameEditorTakesTheKeysOnceItsWindowCan)
{
    using message_loop_test::pumpUntil;
    auto* page = new SampleMapView();
    page->setSize (1200, 900);
    juce::DocumentWindow window ("Page", juce::Colours::black, 0, true);
    window.setUsingNativeTitleBar (true);
    window.setContentOwned (page, true);

    auto& panel = page->getLayerPanel();
    panel.beginRenameLayer (1);
    auto& label = panel.getRow (0)->nameLabel;
    ASSERT_TRUE (label.isBeingEdited());
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_FALSE (editor->hasKeyboardFocus (false));

    window.setVisible (true);
    EXPECT_TRUE (pumpUntil ([&]
                            { return label.getCurrentTextEditor() == editor && editor->hasKeyboardFocus (false); }))
        << "the name editor never took the keys";
    label.hideEditor (true);
}

TEST (SampleMapLayerPanel, TogglesAndMenusDriveThePage)
{
    SampleMapView page;
    page.setSize (1200, 900);
    auto& panel = page.getLayerPanel();

    // Add Layer from the panel menu, then solo and mute through the row toggles.
    panel.runMenuCommand (1, -1);
    ASSERT_EQ (panel.getNumRows(), 2);
    EXPECT_EQ (panel.items[1].name, "Layer 2");
    EXPECT_EQ (panel.selectedLayerIds, juce::Array<int> ({ 2 }));

    // A toggle changed with a synchronous click notification runs its click handler.
    panel.getRow (1)->soloButton.setToggleState (true, juce::sendNotificationSync);
    panel.getRow (0)->muteButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (page.getLayers()[1].solo);
    EXPECT_TRUE (page.getLayers()[0].mute);
    EXPECT_EQ (page.getUndoStack().size(), 3); // add, solo, mute

    // Row menu "Note Off Trigger" on layer 1, then "Copy" and the panel's "Paste".
    panel.runMenuCommand (8, 1);
    EXPECT_TRUE (page.getLayers()[0].noteOffTrigger);
    EXPECT_TRUE (panel.getRow (0)->noteOffTrigger);
    panel.runMenuCommand (5, 1);
    panel.runMenuCommand (2, -1);
    ASSERT_EQ (page.getLayers().size(), 3);
    EXPECT_EQ (page.getLayers()[2].name, "Layer 1 Copy");
    EXPECT_TRUE (page.getLayers()[2].noteOffTrigger);
    EXPECT_FALSE (page.getLayers()[2].mute); // solo and mute never carry over
    // "Delete" with one layer selected removes the clicked one.
    panel.runMenuCommand (3, 3);
    EXPECT_EQ (page.getLayers().size(), 2);
    EXPECT_EQ (page.getUndoStack().size(), 6); // add, solo, mute, note-off, paste, delete

    // A click on empty list space clears the layer selection.
    panel.mouseDown (click (panel, left));
    EXPECT_TRUE (page.getSelectedLayerIds().isEmpty());
    EXPECT_EQ (page.getSelectedLayerId(), -1);
}

TEST (SampleMapLayerPanel, ANoteOffLayerCarriesABadgeThatItsNameStopsBefore)
{
    Panel p (2, 200);
    auto& panel = p.panel;
    panel.items.getReference (1).noteOffTrigger = true;
    panel.syncRowsToItems();

    // The plain layer keeps its whole name box; the note-off layer shows "Note Off" at
    // the right end of its name box (154 + 20 wide, ending 10 before "S").
    const auto* plain = panel.getRow (0);
    const auto* release = panel.getRow (1);
    EXPECT_TRUE (plain->getNoteOffBadgeArea().isEmpty());
    EXPECT_EQ (plain->nameLabel.getBounds(), juce::Rectangle<int> (10, 0, 154, 28));
    EXPECT_EQ (SampleMapLayerPanel::LayerRow::getNoteOffBadgeText(), "Note Off");

    const auto badge = release->getNoteOffBadgeArea();
    ASSERT_FALSE (badge.isEmpty());
    EXPECT_LE (badge.getRight(), 174);
    EXPECT_GE (badge.getY(), 0);
    EXPECT_LE (badge.getBottom(), 28);
    const juce::Font badgeFont (10.0f, juce::Font::bold);
    EXPECT_LE (badgeFont.getStringWidthFloat ("Note Off"), (float) badge.getWidth()) << "the badge's text shows whole";
    EXPECT_LE (release->nameLabel.getRight(), badge.getX()) << "the name never runs under the badge";
    EXPECT_GT (release->nameLabel.getWidth(), 60);

    // Switching the trigger off through the items gives the name its room back.
    panel.items.getReference (1).noteOffTrigger = false;
    panel.syncRowsToItems();
    EXPECT_TRUE (release->getNoteOffBadgeArea().isEmpty());
    EXPECT_EQ (release->nameLabel.getBounds(), juce::Rectangle<int> (10, 0, 154, 28));
}
