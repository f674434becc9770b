/*
 * A combo box that shows the selected plug-in, or "None", and opens its own menu with one submenu
 * per vendor. The owner supplies a shared list and a selected id, from which the text and enabled
 * state are derived. A mouse press arms either the cog or the menu, and the release carries it
 * out. The menu is built from the list at that moment, and its asynchronous result is mapped back
 * to a plug-in id that becomes the selection and is announced through onChange.
 */
#include "plugins/PluginVendorMenuComboBox.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int menuItemHeight = 26;

bool isPopupClick (const juce::MouseEvent& e)
{
    // A control-click counts as a popup click on every platform, not just on macOS, where
    // isPopupMenu already covers it.
    return e.mods.isPopupMenu() || e.mods.isCtrlDown();
}
} // namespace

// Disabled and showing "None" until the catalogue offers plug-ins.
PluginVendorMenuComboBox::PluginVendorMenuComboBox()
{
    updateDisplayedText();
    setEnabled (false);
}

PluginVendorMenuComboBox::~PluginVendorMenuComboBox()
{
    selectedId = {};
    list.reset();
    onCogClicked = nullptr;
}

void PluginVendorMenuComboBox::setPluginMenuOptions (std::shared_ptr<const PluginPickerList> newList,
                                                     const juce::String& newSelectedId, bool checking)
{
    // A null list is replaced by an empty one, so the code that reads the list afterwards needs no
    // null test. The list is set first because the id is checked against the new one.
    list = newList != nullptr ? std::move (newList) : std::make_shared<const PluginPickerList>();
    // An id the new list does not contain is dropped without calling onChange, and the checking
    // state goes with it.
    selectedId = newSelectedId.isNotEmpty() && list->contains (newSelectedId) ? newSelectedId : juce::String();
    selectionChecking = checking && selectedId.isNotEmpty();
    updateDisplayedText();
    setEnabled (! list->isEmpty());
}

void PluginVendorMenuComboBox::setPluginMenuOptions (const juce::StringArray& newNames, const juce::StringArray& newIds,
                                                     const juce::StringArray& newVendors, const juce::String& newSelectedId)
{
    setPluginMenuOptions (std::make_shared<const PluginPickerList> (newNames, newIds, newVendors), newSelectedId);
}

void PluginVendorMenuComboBox::updateDisplayedText()
{
    juce::String text = "None";

    if (selectedId.isNotEmpty())
        if (const auto index = list->indexOf (selectedId); index >= 0)
            text = selectionChecking ? PluginPickerList::checkingText (list->getNames()[index]) : list->getNames()[index];

    // Sent without notification, so updates from the owner do not look like a user's choice;
    // applyMenuResult calls onChange itself.
    setText (text, juce::dontSendNotification);
}

bool PluginVendorMenuComboBox::isMouseOverCogRegion (juce::Point<int> p) const
{
    if (! corvane::ui::isPluginPicker (*this))
        return false;

    const int w = getWidth();
    // The right edge is exclusive: with a width of 200 and a cog region of 24, x from 176 to 199
    // is the cog. A box narrower than the region is cog all over.
    return juce::jmax (0, w - corvane::ui::pluginPickerCogRegionWidth) <= p.x && p.x < w && 0 <= p.y && p.y < getHeight();
}

void PluginVendorMenuComboBox::mouseDown (const juce::MouseEvent& e)
{
    // Both flags are cleared on each press, so a press arms at most one action and nothing carries
    // over from an earlier one.
    cogPressed = false;
    menuPressed = false;

    if (isPopupClick (e))
        return;

    // A press on the cog with no selection or no handler arms nothing; it does not fall through to
    // the menu.
    if (isMouseOverCogRegion (e.getPosition()))
        cogPressed = selectedId.isNotEmpty() && onCogClicked != nullptr;
    else
        menuPressed = canOpenPluginMenu();
}

void PluginVendorMenuComboBox::mouseUp (const juce::MouseEvent& e)
{
    if (cogPressed)
    {
        cogPressed = false;

        // The pointer must still be on the cog without having been dragged, and the handler is
        // tested again since it may have been cleared after the press.
        if (! e.mouseWasDraggedSinceMouseDown() && isMouseOverCogRegion (e.getPosition()) && onCogClicked != nullptr)
            onCogClicked();

        return;
    }

    if (menuPressed)
    {
        menuPressed = false;

        if (isPopupClick (e) || e.mouseWasDraggedSinceMouseDown() || isMouseOverCogRegion (e.getPosition())
            || ! canOpenPluginMenu())
            return;

        showVendorMenu();
    }
}

PluginVendorMenuComboBox::VendorMenu PluginVendorMenuComboBox::buildVendorMenu() const
{
    // An item's id is its index in resultIds, so each addItem must be paired with one add here.
    // With vendor B holding x and vendor A holding y and z, the ids are y 2, z 3 and x 4.
    VendorMenu result;
    result.resultIds.add ({}); // 0: dismissed
    result.resultIds.add ({}); // 1: "None"
    result.menu.addItem (1, "None", true, selectedId.isEmpty());

    const auto& names = list->getNames();
    const auto& ids = list->getIds();
    const auto& vendors = list->getVendors();
    const auto vendorOf = [&vendors] (int i)
    {
        const auto vendor = vendors[i].trim();
        return vendor.isEmpty() ? juce::String ("Unknown Vendor") : vendor;
    };

    // Each vendor's entries, the vendors in the order they are met (exact comparison);
    // one pass over the list, however many vendors it names.
    struct VendorEntries
    {
        juce::String vendor;
        std::vector<int> indices;
    };
    std::vector<VendorEntries> groups;
    std::unordered_map<juce::String, size_t> groupOf;
    for (int i = 0; i < ids.size(); ++i)
    {
        // An empty id already stands for "None" in the results, so such an entry could not be told
        // apart from it.
        if (ids[i].isEmpty())
            continue;
        auto vendor = vendorOf (i);
        // The stored value is the index the new group is about to get; for a known vendor the
        // existing index is kept. These indices hold only until the groups are sorted below.
        const auto [entry, added] = groupOf.try_emplace (vendor, groups.size());
        if (added)
            groups.push_back ({ std::move (vendor), {} });
        groups[entry->second].indices.push_back (i);
    }

    // Stable, so vendors that differ only in letter case keep the order they were met in.
    std::stable_sort (groups.begin(), groups.end(),
                      [] (const VendorEntries& a, const VendorEntries& b)
                      { return a.vendor.compareIgnoreCase (b.vendor) < 0; });

    int nextItemId = 2;

    for (auto& [vendor, indices] : groups)
    {
        // Sorts list indices rather than names, so each name stays tied to its id. Names equal but
        // for case keep their list order.
        std::stable_sort (indices.begin(), indices.end(),
                          [&names] (int a, int b)
                          { return names[a].compareIgnoreCase (names[b]) < 0; });

        juce::PopupMenu subMenu;
        for (const auto i : indices)
        {
            subMenu.addItem (nextItemId++, names[i], true, ids[i] == selectedId);
            result.resultIds.add (ids[i]);
        }

        result.menu.addSubMenu (vendor, subMenu);
    }

    return result;
}

void PluginVendorMenuComboBox::applyMenuResult (int result, const juce::StringArray& resultIds)
{
    if (result <= 0 || result >= resultIds.size())
        return;

    const auto chosen = resultIds[result];

    // Picking the current entry again changes nothing and does not call onChange.
    if (chosen == selectedId)
        return;

    // The new state is complete before onChange runs, so a handler that asks for the selection
    // gets the new one.
    selectedId = chosen;
    selectionChecking = false;
    updateDisplayedText();

    if (onChange != nullptr)
        onChange();
}

void PluginVendorMenuComboBox::showVendorMenu()
{
    auto vendorMenu = buildVendorMenu();
    vendorMenu.menu.setLookAndFeel (&getLookAndFeel());

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards)
                             .withStandardItemHeight (menuItemHeight);

    // The call returns at once and the box may be deleted while the menu is open; the safe pointer
    // is then null and the result is dropped. The ids are copied into the callback so that the
    // result is read against the menu as shown, even if the list has been replaced since.
    vendorMenu.menu.showMenuAsync (options, [safeThis = juce::Component::SafePointer<PluginVendorMenuComboBox> (this),
                                             resultIds = vendorMenu.resultIds] (int result)
                                   {
        if (auto* box = safeThis.getComponent())
            box->applyMenuResult (result, resultIds); });
}
