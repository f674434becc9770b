#include "plugins/PluginVendorMenuComboBox.h"

#include <algorithm>

namespace
{
constexpr int menuItemHeight = 26;

bool isPopupClick (const juce::MouseEvent& e)
{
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
    names.clear();
    ids.clear();
    vendors.clear();
    onCogClicked = nullptr;
}

void PluginVendorMenuComboBox::setPluginMenuOptions (const juce::StringArray& newNames, const juce::StringArray& newIds,
                                                     const juce::StringArray& newVendors, const juce::String& newSelectedId)
{
    names = newNames;
    ids = newIds;
    vendors = newVendors;

    while (vendors.size() < ids.size())
        vendors.add ({});

    selectedId = ids.contains (newSelectedId) && newSelectedId.isNotEmpty() ? newSelectedId : juce::String();
    updateDisplayedText();
    setEnabled (! ids.isEmpty());
}

void PluginVendorMenuComboBox::updateDisplayedText()
{
    juce::String text = "None";

    if (selectedId.isNotEmpty())
        if (const auto index = ids.indexOf (selectedId); index >= 0)
            text = names[index];

    setText (text, juce::dontSendNotification);
}

bool PluginVendorMenuComboBox::isMouseOverCogRegion (juce::Point<int> p) const
{
    if (! corvane::ui::isPluginPicker (*this))
        return false;

    const int w = getWidth();
    return juce::jmax (0, w - corvane::ui::pluginPickerCogRegionWidth) <= p.x && p.x < w && 0 <= p.y && p.y < getHeight();
}

void PluginVendorMenuComboBox::mouseDown (const juce::MouseEvent& e)
{
    cogPressed = false;
    menuPressed = false;

    if (isPopupClick (e))
        return;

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
    VendorMenu result;
    result.resultIds.add ({}); // 0: dismissed
    result.resultIds.add ({}); // 1: "None"
    result.menu.addItem (1, "None", true, selectedId.isEmpty());

    const auto vendorOf = [this] (int i)
    {
        const auto vendor = vendors[i].trim();
        return vendor.isEmpty() ? juce::String ("Unknown Vendor") : vendor;
    };

    juce::StringArray vendorList;
    for (int i = 0; i < ids.size(); ++i)
        if (ids[i].isNotEmpty())
            vendorList.addIfNotAlreadyThere (vendorOf (i)); // exact comparison

    // Stable, so vendors that differ only in letter case keep the order they were met in.
    std::stable_sort (vendorList.begin(), vendorList.end(),
                      [] (const juce::String& a, const juce::String& b)
                      { return a.compareIgnoreCase (b) < 0; });

    int nextItemId = 2;

    for (const auto& vendor : vendorList)
    {
        std::vector<int> indices;
        for (int i = 0; i < ids.size(); ++i)
            if (ids[i].isNotEmpty() && vendorOf (i) == vendor)
                indices.push_back (i);

        std::stable_sort (indices.begin(), indices.end(),
                          [this] (int a, int b)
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

    if (chosen == selectedId)
        return;

    selectedId = chosen;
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

    vendorMenu.menu.showMenuAsync (options, [safeThis = juce::Component::SafePointer<PluginVendorMenuComboBox> (this),
                                             resultIds = vendorMenu.resultIds] (int result)
                                   {
        if (auto* box = safeThis.getComponent())
            box->applyMenuResult (result, resultIds); });
}
