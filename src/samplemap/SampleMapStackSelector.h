#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The stack menu under the layer list: "All" (id 1) and "Stack 1" .. "Stack n" (ids
// 2 .. n + 1). A map of many thousands of layers has as many stacks, so the items are
// made only when something needs them: the popup opens, a key or the mouse wheel
// moves the choice, or a caller asks about the items. Until then the box holds the
// chosen item alone, so its text and selected id are right at once.
//
// The item queries below stand for juce::ComboBox's own (call them on this type).
// Message thread only.
class SampleMapStackSelector : public juce::ComboBox
{
public:
    SampleMapStackSelector();
    ~SampleMapStackSelector() override;

    // Lists `stackCount` stacks with `activeStack` chosen (0: "All"), without notifying.
    void showStacks (int stackCount, int activeStack);

    int getNumItems() const;
    juce::String getItemText (int index) const;
    int getItemId (int index) const;
    int indexOfItemId (int itemId) const;
    int getSelectedItemIndex() const;
    void setSelectedItemIndex (int index, juce::NotificationType notification = juce::sendNotificationAsync);
    void setSelectedId (int itemId, juce::NotificationType notification = juce::sendNotificationAsync);
    juce::PopupMenu* getRootMenu();

    void showPopup() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    static juce::String itemText (int stack);
    // Makes every item, keeping the choice (no notification).
    void fill() const;

    int stacks = 0;
    mutable bool filled = true;

    JUCE_DECLARE_NON_COPYABLE (SampleMapStackSelector)
};
