/*
 * Keeps a combo box's item list unbuilt until something depends on it. showStacks records the
 * count in `stacks` and puts just the chosen item in the box, leaving `filled` false unless that
 * one item is the whole list. The methods that depend on the list run fill() first, which rebuilds
 * it from `stacks` once, and then hand over to juce::ComboBox.
 */
#include "samplemap/SampleMapStackSelector.h"

SampleMapStackSelector::SampleMapStackSelector() = default;
SampleMapStackSelector::~SampleMapStackSelector() = default;

juce::String SampleMapStackSelector::itemText (int stack)
{
    return stack == 0 ? juce::String ("All") : "Stack " + juce::String (stack);
}

void SampleMapStackSelector::showStacks (int stackCount, int activeStack)
{
    // The count is clamped first because it is the upper limit for the choice: showStacks (3, 7)
    // selects stack 3, which has id 4.
    stackCount = juce::jmax (0, stackCount);
    activeStack = juce::jlimit (0, stackCount, activeStack);

    // An item's text depends on its number alone, so a complete list of the same length needs just
    // a new selection. An unfilled box may lack the new item and is rebuilt.
    if (filled && stackCount == stacks)
    {
        juce::ComboBox::setSelectedId (activeStack + 1, juce::dontSendNotification);
        return;
    }

    stacks = stackCount;
    juce::ComboBox::clear (juce::dontSendNotification);
    juce::ComboBox::addItem (itemText (activeStack), activeStack + 1);
    juce::ComboBox::setSelectedId (activeStack + 1, juce::dontSendNotification);
    // "All" alone is already the whole list.
    filled = stacks == 0;
}

void SampleMapStackSelector::fill() const
{
    if (filled)
        return;

    // The items are the box's contents as far as any caller can tell: making them
    // changes nothing that a const caller could see.
    auto& self = const_cast<SampleMapStackSelector&> (*this);
    // Read before clear(), which drops the selection. Ids don't depend on position, so the same id
    // finds the item again in the full list.
    const int chosen = self.juce::ComboBox::getSelectedId();
    self.juce::ComboBox::clear (juce::dontSendNotification);
    for (int stack = 0; stack <= stacks; ++stack)
        self.juce::ComboBox::addItem (itemText (stack), stack + 1);
    self.juce::ComboBox::setSelectedId (chosen, juce::dontSendNotification);
    filled = true;
}

int SampleMapStackSelector::getNumItems() const
{
    fill();
    return juce::ComboBox::getNumItems();
}

juce::String SampleMapStackSelector::getItemText (int index) const
{
    fill();
    return juce::ComboBox::getItemText (index);
}

int SampleMapStackSelector::getItemId (int index) const
{
    fill();
    return juce::ComboBox::getItemId (index);
}

int SampleMapStackSelector::indexOfItemId (int itemId) const
{
    fill();
    return juce::ComboBox::indexOfItemId (itemId);
}

int SampleMapStackSelector::getSelectedItemIndex() const
{
    // Before filling, the chosen item sits alone at index 0 whatever its number; afterwards stack
    // 5 is at index 5.
    fill();
    return juce::ComboBox::getSelectedItemIndex();
}

void SampleMapStackSelector::setSelectedItemIndex (int index, juce::NotificationType notification)
{
    fill();
    juce::ComboBox::setSelectedItemIndex (index, notification);
}

void SampleMapStackSelector::setSelectedId (int itemId, juce::NotificationType notification)
{
    fill();
    juce::ComboBox::setSelectedId (itemId, notification);
}

juce::PopupMenu* SampleMapStackSelector::getRootMenu()
{
    fill();
    return juce::ComboBox::getRootMenu();
}

void SampleMapStackSelector::showPopup()
{
    fill();
    juce::ComboBox::showPopup();
}

bool SampleMapStackSelector::keyPressed (const juce::KeyPress& key)
{
    fill();
    return juce::ComboBox::keyPressed (key);
}

void SampleMapStackSelector::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    fill();
    juce::ComboBox::mouseWheelMove (event, wheel);
}
