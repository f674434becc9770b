#pragma once

#include "plugins/PluginPickerList.h"
#include "ui/PluginPickerSelection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The Creator's plug-in picker: a combo box that never uses its own item list. It shows
// a shared picker list (display names, identifiers, vendors), given by the plug-in
// catalogue through setPluginMenuOptions, and on a click shows a menu with "None" and one
// sub-menu per vendor. For the instrument and processing-slot pickers (component IDs
// "creatorSourcePlugin" and "creatorProcessingSlotPlugin") a click in the right-most 30
// units raises onCogClicked instead, while a plug-in is selected. The combo box's
// onChange is raised when the menu changes the selection. Message thread only.
class PluginVendorMenuComboBox : public juce::ComboBox,
                                 public corvane::ui::PluginPickerSelection
{
public:
    PluginVendorMenuComboBox();
    ~PluginVendorMenuComboBox() override;

    std::function<void()> onCogClicked;

    // Keeps the list (shared, not copied), keeps selectedId only when it is one of its
    // identifiers, shows the selection (as being checked, PluginPickerList::checkingText, with
    // `checking`) and enables the box exactly when the list is not empty. An entry with
    // an empty identifier (the caller's "None") is never offered: the menu's own "None"
    // stands for it. A null list is an empty one.
    void setPluginMenuOptions (std::shared_ptr<const PluginPickerList> list, const juce::String& selectedId,
                               bool checking = false);
    // The same with a list made of the three given (vendors padded with empty strings
    // to the length of ids).
    void setPluginMenuOptions (const juce::StringArray& names, const juce::StringArray& ids,
                               const juce::StringArray& vendors, const juce::String& selectedId);

    // "None", or the name of the first entry whose identifier is selected (as being
    // checked while it is); no notification.
    void updateDisplayedText();

    bool isMouseOverCogRegion (juce::Point<int> p) const;

    juce::String getSelectedPluginIdentifier() const override { return selectedId; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // Whether a click may open the menu; a subclass may refuse it.
    virtual bool canOpenPluginMenu() const { return true; }

    // The vendor menu as it would open now, with the identifier each item id stands for
    // (index 0 holds nothing: a dismissed menu returns 0).
    struct VendorMenu
    {
        juce::PopupMenu menu;
        juce::StringArray resultIds;
    };
    VendorMenu buildVendorMenu() const;

    // What the menu's completion does with an item id.
    void applyMenuResult (int result, const juce::StringArray& resultIds);

private:
    void showVendorMenu();

    std::shared_ptr<const PluginPickerList> list = std::make_shared<const PluginPickerList>();
    juce::String selectedId;
    bool selectionChecking = false;
    bool cogPressed = false;
    bool menuPressed = false;

    JUCE_DECLARE_NON_COPYABLE (PluginVendorMenuComboBox)
};
