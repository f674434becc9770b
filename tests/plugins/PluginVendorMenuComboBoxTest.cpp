// The vendor-grouped plug-in picker: its options and selection, the vendor menu it builds,
// and which presses open the menu or raise the editor request.

#include "MessageLoopTestSupport.h"
#include "plugins/PluginVendorMenuComboBox.h"

#include <gtest/gtest.h>

namespace
{
// Plain copies of the item fields the tests compare, so that rows can be indexed, which the
// forward-only menu iterator doesn't allow.
struct MenuItemView
{
    juce::String text;
    int itemId = 0;
    bool ticked = false;
};

// The top level of a menu (sub-menus as their text with id 0) and one sub-menu's items.
std::vector<MenuItemView> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItemView> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.push_back ({ it.getItem().text, it.getItem().itemID, it.getItem().isTicked });
    return items;
}

// Finds a sub-menu by the exact text of its item, so "acme" doesn't find "Acme". The result is
// nullptr when no item has the text or the item has no sub-menu. The menu keeps ownership, so the
// pointer is good only as long as the menu lives.
const juce::PopupMenu* subMenuOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem().subMenu.get();
    return nullptr;
}

TEST (PluginVendorMenuComboBox, OptionsKeepOnlyAnOfferedSelection)
{
    PluginVendorMenuComboBox box;
    EXPECT_FALSE (box.isEnabled()) << "nothing to offer before the catalogue fills it";
    EXPECT_EQ (box.getText(), "None");

    // "id:other" is not among the identifiers, so the selection falls back to the empty one and
    // the text to "None". The box is enabled all the same, because there is a plug-in to choose.
    box.setPluginMenuOptions ({ "None", "Gain (VST)" }, { "", "id:gain" }, {}, "id:other");
    EXPECT_TRUE (box.getSelectedPluginIdentifier().isEmpty());
    EXPECT_EQ (box.getText(), "None");
    EXPECT_TRUE (box.isEnabled());

    box.setPluginMenuOptions ({ "None", "Gain (VST)" }, { "", "id:gain" }, {}, "id:gain");
    EXPECT_EQ (box.getSelectedPluginIdentifier(), "id:gain");
    EXPECT_EQ (box.getText(), "Gain (VST)");

    // Asking again for the identifier selected before doesn't keep it: with empty options there is
    // nothing it could match.
    box.setPluginMenuOptions ({}, {}, {}, "id:gain");
    EXPECT_FALSE (box.isEnabled());
    EXPECT_EQ (box.getText(), "None");
}

// Vendors group by exact name and sort ignoring case; a blank or missing vendor is
// "Unknown Vendor"; items sort by name; the caller's own "None" entry is not offered.
TEST (PluginVendorMenuComboBox, VendorMenu)
{
    PluginVendorMenuComboBox box;
    // The arrays run in parallel: entry i of names, identifiers and vendors describes one plug-in.
    // The vendors array is one shorter than the others to cover the missing entry.
    box.setPluginMenuOptions ({ "None", "Zeta", "alpha", "Beta", "Gamma", "Delta" },
                              { "", "z", "a", "b", "g", "d" },
                              { "", "acme", "Acme", "acme", "  " }, // Delta's vendor is missing
                              "b");
    // Kept in a variable for the whole test, since the menu reference and the sub-menu pointers
    // below point into it.
    const auto vendorMenu = box.buildVendorMenu();
    const auto& menu = vendorMenu.menu;
    const auto top = itemsOf (menu);

    ASSERT_EQ (top.size(), 4u);
    EXPECT_EQ (top[0].text, "None");
    EXPECT_EQ (top[0].itemId, 1);
    EXPECT_FALSE (top[0].ticked);
    // "acme" and "Acme" compare equal ignoring case; the sort keeps the order they were met in.
    EXPECT_EQ (top[1].text, "acme");
    EXPECT_EQ (top[2].text, "Acme");
    EXPECT_EQ (top[3].text, "Unknown Vendor");

    const auto lower = itemsOf (*subMenuOf (menu, "acme"));
    // Zeta and Beta have the vendor "acme"; alpha belongs to "Acme" and must not turn up here.
    ASSERT_EQ (lower.size(), 2u);
    EXPECT_EQ (lower[0].text, "Beta");
    EXPECT_TRUE (lower[0].ticked);
    EXPECT_EQ (lower[1].text, "Zeta");

    // The item id is the index into resultIds: 0 for a dismissed menu, 1 for "None" and 2 to 6 for
    // the five plug-ins, which makes 7 entries.
    ASSERT_EQ (vendorMenu.resultIds.size(), 7); // nothing, None, then one per plug-in
    EXPECT_EQ (vendorMenu.resultIds[lower[0].itemId], "b");
    EXPECT_EQ (vendorMenu.resultIds[lower[1].itemId], "z");

    const auto unknown = itemsOf (*subMenuOf (menu, "Unknown Vendor"));
    ASSERT_EQ (unknown.size(), 2u);
    EXPECT_EQ (unknown[0].text, "Delta");
    EXPECT_EQ (unknown[1].text, "Gamma");
}

// The menu as lines: "<id> <text>" with "*" for a tick at the top level, a sub-menu
// as its vendor followed by its items indented, each with the identifier it stands for.
juce::StringArray listing (const PluginVendorMenuComboBox::VendorMenu& vendorMenu)
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it (vendorMenu.menu); it.next();)
    {
        const auto& item = it.getItem();
        // Only vendor rows carry a sub-menu; a row without one is a choice by itself and gets its
        // id printed.
        if (item.subMenu == nullptr)
        {
            lines.add (juce::String (item.itemID) + " " + item.text + (item.isTicked ? " *" : ""));
            continue;
        }
        lines.add (item.text);
        for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
            lines.add ("  " + juce::String (sub.getItem().itemID) + " " + sub.getItem().text + " = "
                       + vendorMenu.resultIds[sub.getItem().itemID] + (sub.getItem().isTicked ? " *" : ""));
    }
    return lines;
}

TEST (PluginVendorMenuComboBox, VendorMenuTable)
{
    struct Case
    {
        const char* what;
        juce::StringArray names, ids, vendors;
        juce::String selected;
        juce::StringArray expected;
    };
    // Ids are given after sorting and run on across the sub-menus. In the row with four plug-ins "
    // zeta " is trimmed, B's vendor is blank and D's is missing, so the vendors sort as Alpha,
    // Unknown Vendor, zeta and the ids are C 2, B 3, D 4 and A 5.
    const Case cases[] {
        { "nothing offered", {}, {}, {}, "", { "1 None *" } },
        { "only the caller's None", { "None" }, { "" }, { "" }, "", { "1 None *" } },
        { "one vendor, items by name, the chosen one ticked",
          { "None", "Organ (VST)", "bass (VST)" },
          { "", "o", "b" },
          { "", "Vostrel Audio", "Vostrel Audio" },
          "o",
          { "1 None", "Vostrel Audio", "  2 bass (VST) = b", "  3 Organ (VST) = o *" } },
        { "vendors sorted ignoring case, blank and missing ones unknown, trimmed",
          { "None", "A", "B", "C", "D" },
          { "", "a", "b", "c", "d" },
          { "", " zeta ", "", "Alpha" },
          "",
          { "1 None *", "Alpha", "  2 C = c", "Unknown Vendor", "  3 B = b", "  4 D = d", "zeta", "  5 A = a" } },
        { "a selection that is not offered ticks None",
          { "None", "A" },
          { "", "a" },
          { "", "V" },
          "gone",
          { "1 None *", "V", "  2 A = a" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PluginVendorMenuComboBox box;
        box.setPluginMenuOptions (c.names, c.ids, c.vendors, c.selected);
        // Joined into one string, so a failure prints the whole menu and not just the first row
        // that differs.
        EXPECT_EQ (listing (box.buildVendorMenu()).joinIntoString ("\n"), c.expected.joinIntoString ("\n"));
    }
}

TEST (PluginVendorMenuComboBox, MenuResultChangesTheSelectionOnce)
{
    PluginVendorMenuComboBox box;
    box.setPluginMenuOptions ({ "None", "Gain" }, { "", "id:gain" }, { "", "Acme" }, "id:gain");
    int changes = 0;
    // Set after the options are filled in, so only changes made through applyMenuResult are
    // counted.
    box.onChange = [&]
    { ++changes; };
    // resultIds holds three entries here: 0 for nothing, 1 for "None" and 2 for "id:gain".
    const auto menu = box.buildVendorMenu();

    box.applyMenuResult (0, menu.resultIds);  // dismissed
    box.applyMenuResult (99, menu.resultIds); // out of range
    box.applyMenuResult (2, menu.resultIds);  // already selected
    EXPECT_EQ (changes, 0);

    // The selection goes from "id:gain" to empty, a real change. The count is read right after the
    // call without running the message loop, so onChange has to be called within applyMenuResult.
    box.applyMenuResult (1, menu.resultIds); // "None"
    EXPECT_EQ (changes, 1);
    EXPECT_TRUE (box.getSelectedPluginIdentifier().isEmpty());
    EXPECT_EQ (box.getText(), "None");
}

// Builds an event as the component itself would get it, with both positions relative to the
// component. The press position is separate from the current one, so a release can be tested
// against where the press began.
juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<int> position, juce::Point<int> downPosition,
                             juce::ModifierKeys mods, bool dragged)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                             juce::Time::getCurrentTime(), downPosition.toFloat(), juce::Time::getCurrentTime(), 1, dragged);
}

struct Press
{
    const char* name;
    // Both points are relative to the picker, not to the parent or the screen.
    juce::Point<int> down, up;
    bool rightButton;
    bool selected;
    // 1 only in the row where press and release are both in the cog region and a plug-in is
    // selected; the next three rows each break one of these conditions.
    int expectedCogClicks;
    // True only for the left click on the text. A right click at the same point opens nothing.
    bool expectedMenu;
};

// A 200 x 24 picker: the cog region is x 170..199.
const Press presses[] = {
    { "cog click", { 180, 10 }, { 182, 12 }, false, true, 1, false },
    { "cog click without a plug-in", { 180, 10 }, { 180, 10 }, false, false, 0, false },
    { "pressed on the cog, released outside", { 180, 10 }, { 100, 10 }, false, true, 0, false },
    { "pressed outside, released on the cog", { 100, 10 }, { 180, 10 }, false, true, 0, false },
    { "right click", { 100, 10 }, { 100, 10 }, true, true, 0, false },
    { "click on the text", { 100, 10 }, { 100, 10 }, false, true, 0, true },
};

// A popup menu's window is a plain component on the desktop, not a TopLevelWindow, so leaving
// those out skips ordinary windows and dialogs. Other plain components are still counted, so the
// number means something only next to an earlier count.
int countMenuWindows()
{
    int count = 0;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = juce::Desktop::getInstance().getComponent (i); c != nullptr
                                                                     && dynamic_cast<juce::TopLevelWindow*> (c) == nullptr)
            ++count;
    return count;
}

TEST (PluginVendorMenuComboBox, PressesTableOnADisplayOfItsOwn)
{
    for (const auto& press : presses)
    {
        SCOPED_TRACE (press.name);
        juce::Component parent;
        parent.setBounds (100, 100, 300, 100);
        PluginVendorMenuComboBox box;
        // The cog region exists only for certain component IDs; without this one the cog rows
        // would act as presses on the text.
        box.setComponentID ("creatorProcessingSlotPlugin");
        box.setBounds (0, 0, 200, 24);
        parent.addAndMakeVisible (box);
        parent.addToDesktop (0);
        parent.setVisible (true);

        box.setPluginMenuOptions ({ "None", "Gain" }, { "", "id:gain" }, { "", "Acme" }, press.selected ? "id:gain" : "");
        int cogClicks = 0;
        box.onCogClicked = [&]
        { ++cogClicks; };

        // Taken after the parent is on the desktop: the parent is a plain component and counts
        // too, so it has to be in both numbers.
        const int menusBefore = countMenuWindows();
        const auto mods = press.rightButton ? juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)
                                            : juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        // Mirrors a small tolerance for hand movement: from (180, 10) to (182, 12) is about 2.8
        // pixels and still a click, while from (180, 10) to (100, 10) is 80 and a drag.
        const bool dragged = press.down.getDistanceFrom (press.up) > 4;
        box.mouseDown (mouseEvent (box, press.down, press.down, mods, false));
        box.mouseUp (mouseEvent (box, press.up, press.down, mods, dragged));
        // The menu window goes on the desktop within mouseUp, if at all.
        EXPECT_EQ (countMenuWindows() > menusBefore, press.expectedMenu);
        // Runs what the press has posted before the clicks are counted, so a request raised
        // through the message queue is seen as well.
        message_loop_test::drainPostedMessages();
        EXPECT_EQ (cogClicks, press.expectedCogClicks);
        juce::PopupMenu::dismissAllActiveMenus();
        // Waits until the menu's window is gone. One left open would be part of the next row's
        // menusBefore and could outlive the box it belongs to.
        message_loop_test::pumpUntil ([&]
                                      { return countMenuWindows() <= menusBefore; });
    }
}

TEST (PluginVendorMenuComboBox, CogRegionOnlyOnThePluginPickers)
{
    PluginVendorMenuComboBox box;
    box.setSize (200, 24);
    EXPECT_FALSE (box.isMouseOverCogRegion ({ 180, 10 }));

    box.setComponentID ("creatorSourcePlugin");
    // The region is the rightmost 30 pixels over the full height. For 200 x 24 that makes 170 and
    // 199 the first and last x and 23 the last y; 169, 200 and y 24 are just outside.
    EXPECT_TRUE (box.isMouseOverCogRegion ({ 170, 0 }));
    EXPECT_TRUE (box.isMouseOverCogRegion ({ 199, 23 }));
    EXPECT_FALSE (box.isMouseOverCogRegion ({ 169, 10 }));
    EXPECT_FALSE (box.isMouseOverCogRegion ({ 200, 10 }));
    EXPECT_FALSE (box.isMouseOverCogRegion ({ 180, 24 }));

    // The left edge would lie at 20 - 30 = -10, so even x 0 is within the region.
    box.setSize (20, 24); // narrower than the region: all of it
    EXPECT_TRUE (box.isMouseOverCogRegion ({ 0, 5 }));
}
} // namespace
