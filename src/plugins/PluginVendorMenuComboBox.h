#pragma once

#include "ui/PluginPickerSelection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The Creator's plug-in picker: a combo box that never uses its own item list. It keeps
// three parallel lists (display names, identifiers, vendors), filled by the plug-in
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

    // Stores the lists (vendors padded with empty strings to the length of ids), keeps
    // selectedId only when it is one of ids, shows the selection and enables the box
    // exactly when ids is not empty. An entry with an empty identifier (the caller's
    // "None") is never offered: the menu's own "None" stands for it.
    void setPluginMenuOptions (const juce::StringArray& names, const juce::StringArray& ids,
                               const juce::StringArray& vendors, const juce::String& selectedId);

    // "None", or the name of the first entry whose identifier is selected; no notification.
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

    juce::StringArray names, ids, vendors;
    juce::String selectedId;
    bool cogPressed = false;
    bool menuPressed = false;

    JUCE_DECLARE_NON_COPYABLE (PluginVendorMenuComboBox)
};
