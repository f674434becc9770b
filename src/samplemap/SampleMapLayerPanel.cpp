/*
 * Shows the layers as a scrolling list with multiple selection, renaming in place, context menus
 * and a stack selector below. The panel works on its own items and selection: a click or menu
 * command usually updates these first and then reports through a callback, and the owner may
 * answer by pushing new items. After items or selectedLayerIds change, syncRowsToItems must run to
 * bring the rows in line. A row component stands for the item at its index and is made when it
 * first comes into view or is asked for. The functions at the end convert between items and layer
 * states and connect the callbacks to a listener.
 */
#include "samplemap/SampleMapLayerPanel.h"

#include "ui/ComponentOnScreenScale.h"
#include "ui/vostrel/PanelFrameBorder.h"

#include <cmath>
#include <unordered_set>

namespace
{
constexpr int rowHeight = 28;
constexpr int rowPitch = 34; // a row and the 6-pixel gap under it

const juce::Colour accent { 0xffc88c46u };
const juce::Colour panelFill { 0xff181818u };
const juce::Colour frameOutline { 0xff050505u };
const juce::Colour frameBevel { 0xcc464646u };
const juce::Colour boxFill { 0xff141414u };
const juce::Colour listFill { 0xe6121212u };
const juce::Colour noteOffOutline { 0xff377ddcu };

juce::Colour white (int alpha)
{
    return juce::Colours::white.withAlpha ((juce::uint8) alpha);
}

// The name box of a row w wide: what the "S" and "M" toggles and their gaps leave.
int nameBoxWidth (int w)
{
    // These are the widths LayerRow::resized() takes off the right edge, so the two must change
    // together. A row 200 wide leaves 200 - 60 = 140; a row narrower than 60 leaves 0.
    for (const int step : { 24, 4, 24, 8 })
        w = juce::jmax (0, w - step);
    return w;
}

// The badge that marks a note-off-trigger layer, at the right end of its name box.
const juce::String noteOffBadgeText { "Note Off" };

juce::Font noteOffBadgeFont()
{
    return juce::Font (10.0f, juce::Font::bold);
}

// Keeps 6 pixels free at the right end of the name box. With a box 140 wide and a badge 52 wide, x
// is 140 - 6 - 52 = 82; in a row 28 high the badge is 16 high and starts at y 6. In a narrow box x
// stops at 0 and the width shrinks, down to an empty area.
juce::Rectangle<int> noteOffBadgeArea (int nameBoxWidth, int h)
{
    const int width = (int) std::ceil (noteOffBadgeFont().getStringWidthFloat (noteOffBadgeText)) + 10;
    const int height = juce::jmin (16, juce::jmax (0, h - 8));
    const int x = juce::jmax (0, nameBoxWidth - 6 - width);
    return { x, (h - height) / 2, juce::jmin (width, juce::jmax (0, nameBoxWidth - 6 - x)), height };
}
} // namespace

//==============================================================================
SampleMapLayerPanel::LayerToggleButton::LayerToggleButton (const juce::String& buttonText, juce::Colour buttonColour)
    : juce::Button (buttonText), text (buttonText), colour (buttonColour)
{
    // The state flips before onClick runs, so the row's handlers read the new value from
    // getToggleState().
    setClickingTogglesState (true);
}

SampleMapLayerPanel::LayerToggleButton::~LayerToggleButton() = default;

void SampleMapLayerPanel::LayerToggleButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = getLocalBounds().toFloat();
    const bool on = getToggleState();

    auto fill = on ? colour.withAlpha ((juce::uint8) 0xe6) : juce::Colour (0xff181818u);
    if (highlighted)
        fill = fill.brighter (0.04f);
    if (down)
        fill = fill.brighter (0.08f);
    g.setColour (fill);
    g.fillRoundedRectangle (b, 4.0f);

    g.setColour (on ? colour.withAlpha ((juce::uint8) 0xe6) : juce::Colour (0xe65c5c5cu));
    g.drawRoundedRectangle (b.reduced (0.5f), 4.0f, 1.0f);

    g.setColour (white (0xd6));
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}

void SampleMapLayerPanel::LayerRow::EditorFocusKeeper::start()
{
    // 40 tries 50 ms apart keep asking for about two seconds. Starting again resets the count for
    // the newly opened editor.
    triesLeft = 40;
    startTimer (50);
}

void SampleMapLayerPanel::LayerRow::EditorFocusKeeper::timerCallback()
{
    // Fetched anew at each tick, because the label deletes its editor when the edit ends. A closed
    // or hidden editor, or one that already has the focus, ends the tries.
    auto* open = label.getCurrentTextEditor();
    if (open == nullptr || ! open->isShowing() || open->hasKeyboardFocus (false))
    {
        stopTimer();
        return;
    }
    open->grabKeyboardFocus();
    if (open->hasKeyboardFocus (false) || --triesLeft <= 0)
        stopTimer();
}

//==============================================================================
SampleMapLayerPanel::LayerRow::LayerRow (SampleMapLayerPanel& ownerPanel, int id) : owner (ownerPanel), layerId (id)
{
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setColour (juce::Label::textColourId, white (0xdb));
    // Opened by the row's double-click; losing the focus commits the edit.
    nameLabel.setEditable (false, false, false);
    // Clicks reach the row; only the open editor takes them.
    nameLabel.setInterceptsMouseClicks (false, true);
    nameLabel.onEditorShow = [this]
    {
        // The label makes a new editor for each edit, so the colours are set every time. The name
        // is already in the editor by now and setColour affects only text added later, hence
        // applyColourToAllText.
        if (auto* editor = nameLabel.getCurrentTextEditor())
        {
            editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff181818u));
            editor->setColour (juce::TextEditor::outlineColourId, accent);
            editor->setColour (juce::TextEditor::focusedOutlineColourId, accent);
            editor->setColour (juce::TextEditor::textColourId, white (0xe6));
            editor->applyColourToAllText (white (0xe6));
            editor->selectAll();
            editorFocusKeeper.start();
        }
    };
    // Called only for a committed edit that changed the text.
    nameLabel.onTextChange = [this]
    {
        if (owner.onRenameLayer)
            owner.onRenameLayer (layerId, nameLabel.getText());
    };

    // The handlers read layerId when they run instead of capturing its value, because syncRow can
    // give this row to another layer.
    soloButton.onClick = [this]
    {
        if (owner.onSoloChanged)
            owner.onSoloChanged (layerId, soloButton.getToggleState());
    };
    muteButton.onClick = [this]
    {
        if (owner.onMuteChanged)
            owner.onMuteChanged (layerId, muteButton.getToggleState());
    };

    addAndMakeVisible (nameLabel);
    addAndMakeVisible (soloButton);
    addAndMakeVisible (muteButton);
}

SampleMapLayerPanel::LayerRow::~LayerRow() = default;

void SampleMapLayerPanel::LayerRow::mouseDown (const juce::MouseEvent& e)
{
    // The popup button acts on release. Handling its press as a click would reduce a multiple
    // selection to one row before the menu could use it.
    if (e.mods.isPopupMenu())
        return;
    owner.rowClicked (layerId, e.mods);
}

void SampleMapLayerPanel::LayerRow::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        owner.rowPopupClicked (layerId, e.getScreenPosition());
}

void SampleMapLayerPanel::LayerRow::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The presses of the double-click have already gone through rowClicked, so a plain
    // double-click finds the row selected and only the editor is left to open.
    if (! e.mods.isPopupMenu())
        nameLabel.showEditor();
}

void SampleMapLayerPanel::LayerRow::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const int nameWidth = nameBoxWidth (w);

    const juce::Rectangle<float> box (0.0f, 0.0f, (float) nameWidth, (float) h);
    g.setColour (selected ? juce::Colour (0x3dc88c46u) : juce::Colour (0xff1e1e1eu));
    g.fillRoundedRectangle (box, 5.0f);
    // The note-off outline wins over the selection outline; a selected note-off row can still be
    // told by its fill.
    g.setColour (noteOffTrigger ? noteOffOutline : (selected ? accent : juce::Colour (0xcc464646u)));
    g.drawRoundedRectangle (box.reduced (0.5f), 5.0f, 1.0f);

    // A layer that plays at note-off carries a badge saying so.
    if (noteOffTrigger)
    {
        const auto badge = getNoteOffBadgeArea();
        g.setColour (noteOffOutline.withAlpha ((juce::uint8) 0xd9));
        g.fillRoundedRectangle (badge.toFloat(), 4.0f);
        g.setColour (white (0xf0));
        g.setFont (noteOffBadgeFont());
        g.drawFittedText (noteOffBadgeText, badge, juce::Justification::centred, 1);
    }
}

juce::Rectangle<int> SampleMapLayerPanel::LayerRow::getNoteOffBadgeArea() const
{
    // resized() relies on the empty area to give the name its full width when there is no badge.
    if (! noteOffTrigger)
        return {};
    return noteOffBadgeArea (nameBoxWidth (getWidth()), getHeight());
}

juce::String SampleMapLayerPanel::LayerRow::getNoteOffBadgeText()
{
    return noteOffBadgeText;
}

void SampleMapLayerPanel::LayerRow::resized()
{
    // Works from the right edge and limits every cut to what is left, so no width goes negative.
    // In a row 200 wide the mute button starts at 176, the solo button at 148, and the name label
    // runs from 10 to 130.
    auto area = getLocalBounds();
    muteButton.setBounds (area.removeFromRight (juce::jmin (24, area.getWidth())));
    area.removeFromRight (juce::jmin (4, area.getWidth()));
    soloButton.setBounds (area.removeFromRight (juce::jmin (24, area.getWidth())));
    area.removeFromRight (juce::jmin (8, area.getWidth()));
    auto name = area.withTrimmedLeft (juce::jmin (10, area.getWidth()))
                    .withTrimmedRight (juce::jmin (10, juce::jmax (0, area.getWidth() - 10)));
    // The name ends before the note-off badge.
    if (const auto badge = getNoteOffBadgeArea(); ! badge.isEmpty())
        name.setRight (juce::jmax (name.getX(), juce::jmin (name.getRight(), badge.getX() - 4)));
    nameLabel.setBounds (name);
}

//==============================================================================
SampleMapLayerPanel::SampleMapLayerPanel()
{
    // The container lets clicks through between and below the rows, so they reach the panel's own
    // mouseDown and mouseUp as clicks on the empty area.
    rowsContainer.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (rowsContainer);

    scrollBar.setSingleStepSize (18.0);
    scrollBar.setColour (juce::ScrollBar::thumbColourId, accent);
    scrollBar.setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff1e1e1eu));
    scrollBar.setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff161616u));
    scrollBar.setAutoHide (true);
    scrollBar.addListener (this);
    // Added hidden; updateRowLayout shows it once the rows are higher than the list.
    addChildComponent (scrollBar);

    stackSelector.setLookAndFeel (&comboLookAndFeel);
    stackSelector.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff181818u));
    stackSelector.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff1e1e1eu));
    stackSelector.setColour (juce::ComboBox::textColourId, white (0xd1));
    stackSelector.setColour (juce::ComboBox::arrowColourId, accent);
    stackSelector.onChange = [this]
    {
        // Filling the selector in setStackOptions must not be reported as a choice by the user.
        if (rebuildingStackOptions || ! onStackChanged)
            return;
        const int id = stackSelector.getSelectedId();
        // Id 0 means nothing is selected and is not reported. Id 1 reports 0, the choice without a
        // single stack, and id 2 reports stack 1.
        if (id >= 1)
            onStackChanged (id == 1 ? 0 : id - 1);
    };
    addAndMakeVisible (stackSelector);
    setStackOptions (0, 0);
}

SampleMapLayerPanel::~SampleMapLayerPanel()
{
    // A LookAndFeel must not be destroyed while a component or menu still refers to it, so these
    // references are cleared before the members are destroyed.
    if (menuHolder.menu != nullptr)
        menuHolder.menu->setLookAndFeel (nullptr);
    menuHolder.menu.reset();
    stackSelector.setLookAndFeel (nullptr);
    scrollBar.removeListener (this);
}

//==============================================================================
void SampleMapLayerPanel::syncRow (LayerRow& row, const Item& item, bool selected) const
{
    // Rows belong to positions, not to layers, so even the id is rewritten. The values are set
    // without notification; otherwise showing a stored state would be reported back as an edit.
    row.layerId = item.id;
    row.selected = selected;
    // The badge takes room from the name label. The row keeps its size when the flag changes, so
    // no layout would follow unless resized() is called here.
    if (row.noteOffTrigger != item.noteOffTrigger)
    {
        row.noteOffTrigger = item.noteOffTrigger;
        row.resized();
    }
    // A refresh during a rename must not replace the text being typed.
    if (! row.nameLabel.isBeingEdited())
        row.nameLabel.setText (item.name, juce::dontSendNotification);
    row.soloButton.setToggleState (item.solo, juce::dontSendNotification);
    row.muteButton.setToggleState (item.mute, juce::dontSendNotification);
    row.repaint();
}

SampleMapLayerPanel::LayerRow* SampleMapLayerPanel::getRow (int index) const
{
    // Between a change of items and the next syncRowsToItems the two lists can differ in length;
    // only an index valid in both has a row.
    if (! juce::isPositiveAndBelow (index, juce::jmin (rows.size(), items.size())))
        return nullptr;

    // An empty slot is a row not made yet. Asking for it makes it, which is why this const method
    // casts const away below.
    if (auto* made = rows.getUnchecked (index))
        return made;

    // Made as syncRowsToItems would have left it, in its place in the list.
    const auto& item = items.getReference (index);
    auto* row = new LayerRow (const_cast<SampleMapLayerPanel&> (*this), item.id);
    rows.set (index, row);
    syncRow (*row, item, selectedLayerIds.contains (item.id));
    // The same formula as in updateRowLayout, so a row made late lands among its neighbours: index
    // 3 at scroll offset 20 gets y = 34 * 3 - 20 = 82.
    row->setBounds (0, rowPitch * index - juce::roundToInt (scrollOffset), rowsContainer.getWidth(), rowHeight);
    const_cast<juce::Component&> (rowsContainer).addAndMakeVisible (row);
    return row;
}

void SampleMapLayerPanel::syncRowsToItems()
{
    // The slot count must match items before the loop below indexes both. Surplus slots go from
    // the end and the remaining rows are refilled: when the first of three layers is removed, rows
    // 0 and 1 take the next items and row 2 is dropped.
    while (rows.size() < items.size())
        rows.add (nullptr);
    while (rows.size() > items.size())
        rows.removeLast();

    // One lookup per row, however many layers are selected; rows not made yet are made
    // from their items when they are needed.
    const std::unordered_set<int> selected (selectedLayerIds.begin(), selectedLayerIds.end());
    for (int i = 0; i < rows.size(); ++i)
        if (auto* row = rows.getUnchecked (i))
            syncRow (*row, items.getReference (i), selected.count (items.getReference (i).id) != 0);

    updateRowLayout();
}

void SampleMapLayerPanel::setStackOptions (int count, int active)
{
    stackCount = juce::jmax (0, count);
    // 0 stands for no single stack and stays valid for any count. With 3 stacks, an active value
    // of 5 becomes 3.
    activeStack = juce::jlimit (0, stackCount, active);

    rebuildingStackOptions = true;
    // The page reports after every refresh, and with thousands of layers shown there
    // are as many stacks: the selector makes its items only when they are needed.
    stackSelector.showStacks (stackCount, activeStack);
    rebuildingStackOptions = false;
    // With fewer than two stacks there is nothing to choose between; paint also dims the "Stack"
    // caption then.
    stackSelector.setEnabled (stackCount >= 2);
    resized();
    repaint();
}

void SampleMapLayerPanel::emitSelectionChanged (const juce::Array<int>& ids, int activeId)
{
    // The panel shows the new selection before it reports, so an owner that pushes its own state
    // back in the callback has the last word.
    selectedLayerIds = ids;
    activeLayerId = activeId;
    // Deselecting the last row passes -1, and the anchor then stays where it was for the next
    // shift-click.
    if (activeId > 0)
        anchorLayerId = activeId;
    syncRowsToItems();
    repaint();
    if (onSelectionChanged)
        onSelectionChanged (selectedLayerIds, activeLayerId);
}

const SampleMapLayerPanel::Item* SampleMapLayerPanel::findItem (int layerId) const
{
    for (const auto& item : items)
        if (item.id == layerId)
            return &item;
    return nullptr;
}

void SampleMapLayerPanel::rowClicked (int layerId, const juce::ModifierKeys& mods)
{
    juce::Array<int> ids;
    int active = layerId;

    if (mods.isShiftDown())
    {
        // The range starts at the anchor, else at the active layer, else at the clicked row
        // itself. With items 5, 6, 7, 8 and anchor 6, a shift-click on 8 selects 6, 7 and 8. The
        // clicked row then becomes the anchor, so a shift-click on 5 afterwards selects all four.
        const int anchor = anchorLayerId > 0 ? anchorLayerId : (activeLayerId > 0 ? activeLayerId : layerId);
        int anchorPos = -1, clickedPos = -1;
        for (int i = 0; i < items.size(); ++i)
        {
            if (items.getReference (i).id == anchor && anchorPos < 0)
                anchorPos = i;
            if (items.getReference (i).id == layerId && clickedPos < 0)
                clickedPos = i;
        }

        // Ids are collected in list order whichever end was clicked. If the anchor layer is no
        // longer in the list, only the clicked row is selected.
        if (anchorPos >= 0 && clickedPos >= 0)
            for (int i = juce::jmin (anchorPos, clickedPos); i <= juce::jmax (anchorPos, clickedPos); ++i)
                ids.addIfNotAlreadyThere (items.getReference (i).id);
        else
            ids.add (layerId);
    }
    else if (mods.isCommandDown())
    {
        ids = selectedLayerIds;
        if (ids.contains (layerId))
            ids.removeAllInstancesOf (layerId);
        else
            ids.add (layerId);
        // A row toggled off cannot stay active, so the last id left takes over. From 5 and 7,
        // toggling 7 off makes 5 active; toggling 5 off too leaves an empty selection and -1.
        active = ids.contains (layerId) ? layerId : (ids.isEmpty() ? -1 : ids.getLast());
    }
    else
    {
        ids.add (layerId);
    }

    emitSelectionChanged (ids, active);
}

void SampleMapLayerPanel::rowPopupClicked (int layerId, juce::Point<int> screenPosition)
{
    // A popup click inside the selection keeps it, so Merge and Delete can act on all of it.
    // Outside, the row is selected first, because buildRowMenu chooses its items by the size of
    // the selection.
    if (! selectedLayerIds.contains (layerId))
        emitSelectionChanged ({ layerId }, layerId);
    showMenu (buildRowMenu (layerId), screenPosition, layerId);
}

std::unique_ptr<juce::PopupMenu> SampleMapLayerPanel::buildPanelMenu() const
{
    auto menu = std::make_unique<juce::PopupMenu>();
    // The item ids of both menus share one numbering, the cases of runMenuCommand, so an id must
    // keep its meaning in all three places. Paste is enabled once a layer has been copied.
    menu->addItem (1, "Add Layer", true);
    menu->addItem (2, "Paste", copiedLayer.has_value());
    return menu;
}

std::unique_ptr<juce::PopupMenu> SampleMapLayerPanel::buildRowMenu (int layerId) const
{
    const auto* item = findItem (layerId);
    // The tick shows the clicked layer only, and the command toggles only that layer, even when
    // several are selected.
    const bool ticked = item != nullptr && item->noteOffTrigger;

    auto menu = std::make_unique<juce::PopupMenu>();
    if (selectedLayerIds.size() >= 2)
    {
        menu->addItem (7, "Merge", true);
        menu->addItem (3, "Delete", true);
    }
    else
    {
        menu->addItem (3, "Delete", ! items.isEmpty());
        menu->addItem (4, "Duplicate", true);
        menu->addItem (5, "Copy", true);
        menu->addItem (6, "Rename", true);
    }
    menu->addSeparator();
    menu->addItem (8, "Note Off Trigger", true, ticked);
    return menu;
}

void SampleMapLayerPanel::showMenu (std::unique_ptr<juce::PopupMenu> menu, juce::Point<int> screenPosition, int layerId)
{
    if (menu == nullptr)
        return;

    // The completion runs the item for the selection the menu opened with.
    sample_map_context_menu::showHeld (menuHolder, std::move (menu), menuLookAndFeel, *this, screenPosition,
                                       [this, layerId, selection = selectedLayerIds] (int result)
                                       {
                                           runMenuCommand (result, layerId, selection);
                                       });
}

void SampleMapLayerPanel::completeMenu (juce::uint64 generation, int itemId, int layerId,
                                        const juce::Array<int>& selectionAtOpen)
{
    sample_map_context_menu::complete (this, menuHolder, generation, itemId, [this, layerId, &selectionAtOpen] (int result)
                                       { runMenuCommand (result, layerId, selectionAtOpen); });
}

void SampleMapLayerPanel::runMenuCommand (int itemId, int layerId)
{
    // A copy, because the callbacks can replace selectedLayerIds while the command is still
    // running.
    const auto selection = selectedLayerIds;
    runMenuCommand (itemId, layerId, selection);
}

void SampleMapLayerPanel::runMenuCommand (int itemId, int layerId, const juce::Array<int>& selectionAtOpen)
{
    switch (itemId)
    {
        case 1:
            if (onAddLayer)
                onAddLayer();
            break;
        case 2:
            if (copiedLayer.has_value() && onPasteLayer)
                onPasteLayer (*copiedLayer);
            break;
        case 3:
            // For two or more layers the report carries no ids, so the listener has to know the
            // selection itself. Without that callback, or for a smaller selection, only the
            // clicked layer is reported.
            if (selectionAtOpen.size() >= 2 && onDeleteSelectedLayers)
                onDeleteSelectedLayers();
            else if (onDeleteLayer)
                onDeleteLayer (layerId);
            break;
        case 4:
            if (onDuplicateLayer)
                onDuplicateLayer (layerId);
            break;
        case 5:
            if (const auto* item = findItem (layerId))
            {
                // Stores a copy of the item, so Paste still works after the layer is changed or
                // deleted, and can be repeated.
                copiedLayer = *item;
                if (onCopyLayer)
                    onCopyLayer (*copiedLayer);
            }
            break;
        case 6:
            beginRenameLayer (layerId);
            break;
        case 7:
            if (selectionAtOpen.size() >= 2 && onMergeLayers)
                onMergeLayers (selectionAtOpen);
            break;
        case 8:
            for (int i = 0; i < items.size(); ++i)
            {
                if (items.getReference (i).id != layerId)
                    continue;
                // The page answers by pushing its items back, so nothing of `items` is
                // held across the callback.
                const bool value = ! items.getReference (i).noteOffTrigger;
                items.getReference (i).noteOffTrigger = value;
                if (onNoteOffTriggerChanged)
                    onNoteOffTriggerChanged (layerId, value);
                // Shows whatever items hold after the callback: the flag set above, or the owner's
                // answer if it pushed its items back.
                syncRowsToItems();
                repaint();
                break;
            }
            break;
        default:
            break;
    }
}

void SampleMapLayerPanel::beginRenameLayer (int layerId)
{
    // Every row stands for the item at its index.
    const auto indexOfLayer = [this, layerId]
    {
        for (int i = 0; i < juce::jmin (rows.size(), items.size()); ++i)
            if (items.getReference (i).id == layerId)
                return i;
        return -1;
    };

    // An id without a row must not become the selection.
    if (indexOfLayer() < 0)
        return;

    emitSelectionChanged ({ layerId }, layerId);
    // The page may have pushed its own rows back meanwhile: look the row up again.
    if (auto* row = getRow (indexOfLayer()))
        row->nameLabel.showEditor();
}

//==============================================================================
void SampleMapLayerPanel::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;
    if (onEmptyAreaClicked)
        onEmptyAreaClicked();
}

void SampleMapLayerPanel::mouseUp (const juce::MouseEvent& e)
{
    // The panel menu belongs to no layer; its commands, Add Layer and Paste, never use the -1.
    if (e.mods.isPopupMenu())
        showMenu (buildPanelMenu(), e.getScreenPosition(), -1);
}

void SampleMapLayerPanel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const int listHeight = listArea.getHeight();
    if (contentHeight <= listHeight)
        return;

    // The axis with the larger movement counts, so a sideways wheel scrolls the list too. A
    // positive delta moves towards the top: 0.5 gives d = -55 pixels.
    const float delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? wheel.deltaX : wheel.deltaY;
    const double d = (double) delta * -110.0;
    const double maximum = (double) juce::jmax (0, contentHeight - listHeight);
    if (wheel.isInertial && ((scrollOffset <= 0.0 && d > 0.0) || (scrollOffset >= maximum && d < 0.0)))
        return;

    scrollOffset = juce::jlimit (0.0, maximum, scrollOffset + d);
    updateRowLayout();
}

void SampleMapLayerPanel::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    scrollOffset = newRangeStart;
    // The layout limits the offset and sets the bar again without notification, so this does not
    // call itself back.
    updateRowLayout();
}

void SampleMapLayerPanel::updateRowLayout()
{
    const int n = rows.size();
    const int listHeight = listArea.getHeight();
    // The last row has no gap under it: five rows take 5 * 34 - 6 = 164 pixels. In a list 100 high
    // the offset can then reach 64.
    const int rowsHeight = n > 0 ? n * rowPitch - 6 : 0;
    contentHeight = juce::jmax (listHeight, rowsHeight);
    // Pulls the offset back when rows were removed or the list grew, so the view never stays past
    // the end.
    scrollOffset = juce::jlimit (0.0, (double) juce::jmax (0, contentHeight - listHeight), scrollOffset);

    // The rows in view are made; the rows made before keep their places in the list.
    const int width = rowsContainer.getWidth();
    const int offset = juce::roundToInt (scrollOffset);
    // At offset 50 in a list 100 high, the loop starts at row 50 / 34 = 1, whose lower 12 pixels
    // still show, and ends at row 4, at y 86. Without a size nothing is in view and no row is
    // made.
    if (listHeight > 0 && width > 0)
        for (int i = juce::jmax (0, offset / rowPitch); i < n && rowPitch * i - offset < listHeight; ++i)
            getRow (i);

    // Rows out of view must move too; left at their old places they would cover the rows now shown
    // there.
    for (int i = 0; i < n; ++i)
        if (auto* row = rows.getUnchecked (i))
            row->setBounds (0, rowPitch * i - offset, width, rowHeight);

    scrollBar.setVisible (rowsHeight > listHeight);
    // The limits come first because the bar fits its current range into them.
    scrollBar.setRangeLimits (0.0, (double) juce::jmax (contentHeight, listHeight), juce::dontSendNotification);
    scrollBar.setCurrentRange (scrollOffset, (double) listHeight, juce::dontSendNotification);
    repaint();
}

//==============================================================================
void SampleMapLayerPanel::resized()
{
    // The title takes its share of the height first, then the stack area, and the list gets the
    // rest. A panel of 216 by 316 has W 200 and H 300: the list lies at y 40 with height 220, and
    // the stack area at y 268 with height 40. In a very low panel the list height reaches 0 before
    // the stack area shrinks.
    const int W = juce::jmax (0, getWidth() - 16);
    const int H = juce::jmax (0, getHeight() - 16);
    const int T = juce::jmin (H, 32);
    const int R = H - T;
    const int S = juce::jmin (R, 40);
    stackArea = { 8, 8 + H - S, W, S };

    const int selectorWidth = juce::jmin (W, 120);
    stackSelector.setBounds (stackArea.getRight() - selectorWidth, stackArea.getY() + juce::jmin (R, 10), selectorWidth,
                             S - juce::jmin (R, 10));

    const int B = juce::jmin (W, 10);
    const int L = R - S - juce::jmin (R - S, 8);
    scrollBar.setBounds (8 + W - B, 8 + T, B, L);

    listArea = { 8, 8 + T, W - B, L };
    rowsContainer.setBounds (listArea);
    for (auto* row : rows)
        if (row != nullptr)
            row->setSize (listArea.getWidth(), rowHeight);
    // Must come last, since the rows, the scroll range and the offset depend on the new listArea.
    updateRowLayout();
}

void SampleMapLayerPanel::paint (juce::Graphics& g)
{
    const int W = juce::jmax (0, getWidth() - 16);
    const int H = juce::jmax (0, getHeight() - 16);

    if (getWidth() > 0 && getHeight() > 0)
    {
        g.fillAll (panelFill);
        vostrel::ui::drawPanelFrameBorder (g, getLocalBounds().toFloat(), frameOutline, frameBevel,
                                           vostrel::ui::panelFrameThickness);
    }

    const int h = juce::jmin (H, 24);
    g.setColour (boxFill);
    g.fillRoundedRectangle (juce::Rectangle<float> (8.0f, 8.0f, (float) W, (float) h), 5.0f);
    g.setColour (white (0xd1));
    g.setFont (juce::Font (13.0f));
    g.drawText ("Layers", juce::Rectangle<int> (8, 8, W, h), juce::Justification::centred, false);

    // The title box of 24 and the gap of 8 together equal the 32 that resized() reserves, so the
    // fill starts where listArea does. It runs down to the lower margin, and the stack box is
    // painted over it.
    const int listTop = 8 + h + juce::jmin (H - h, 8);
    g.setColour (listFill);
    g.fillRoundedRectangle (juce::Rectangle<float> (8.0f, (float) listTop, (float) W, (float) (8 + H - listTop)), 5.0f);

    const auto s = stackArea;
    const int lineGap = juce::jmin (s.getHeight(), 4);
    g.setColour (white (0x14));
    g.fillRect (juce::Rectangle<float> ((float) s.getX(), (float) s.getY() + (float) lineGap / 2.0f, (float) s.getWidth(), 1.0f));
    g.setColour (boxFill);
    g.fillRoundedRectangle (juce::Rectangle<float> ((float) s.getX(), (float) (s.getY() + lineGap), (float) s.getWidth(),
                                                    (float) (s.getHeight() - lineGap)),
                            5.0f);

    const int top = juce::jmin (4, s.getHeight()) + juce::jmin (10, juce::jmax (0, s.getHeight() - 4));
    const juce::Rectangle<int> textBox (s.getX() + 8, s.getY() + top,
                                        juce::jmax (0, s.getWidth() - juce::jmin (s.getWidth(), 128) - 16),
                                        juce::jmax (0, s.getHeight() - top));
    g.setColour (white (stackSelector.isEnabled() ? 0xad : 0x59));
    g.setFont (juce::Font (12.0f));
    g.drawText ("Stack", textBox, juce::Justification::centredLeft, false);
}

//==============================================================================
namespace sample_map_layer_operations
{
SampleMapLayerState layerFromPanelItem (const SampleMapLayerPanel::Item& item)
{
    // An item carries only these five values; anything else in the layer state keeps its default.
    SampleMapLayerState layer;
    layer.id = item.id;
    layer.name = item.name;
    layer.solo = item.solo;
    layer.mute = item.mute;
    layer.noteOffTrigger = item.noteOffTrigger;
    return layer;
}

SampleMapLayerPanel::Item panelItemFromLayer (const SampleMapLayerState& layer)
{
    // The values are matched by position, so their order must follow the members of Item. The
    // compiler would not notice two swapped flags.
    return { layer.id, layer.name, layer.solo, layer.mute, layer.noteOffTrigger };
}

void initialiseLayerPanel (SampleMapLayerPanel& panel, std::shared_ptr<SampleMapLayerPanelListener> listener)
{
    // Checked in debug builds only; the callbacks below use the listener without testing it. Each
    // holds its own shared pointer, so the caller need not keep one.
    jassert (listener != nullptr);
    panel.onSelectionChanged = [listener] (const juce::Array<int>& ids, int active)
    { listener->layerSelectionChanged (ids, active); };
    panel.onEmptyAreaClicked = [listener]
    { listener->layerPanelEmptyAreaClicked(); };
    panel.onSoloChanged = [listener] (int id, bool value)
    { listener->layerSoloChanged (id, value); };
    panel.onMuteChanged = [listener] (int id, bool value)
    { listener->layerMuteChanged (id, value); };
    panel.onNoteOffTriggerChanged = [listener] (int id, bool value)
    { listener->layerNoteOffTriggerChanged (id, value); };
    panel.onRenameLayer = [listener] (int id, const juce::String& name)
    { listener->layerRenamed (id, name); };
    panel.onAddLayer = [listener]
    { listener->layerAddRequested(); };
    panel.onPasteLayer = [listener] (const SampleMapLayerPanel::Item& item)
    { listener->layerPasteRequested (layerFromPanelItem (item)); };
    panel.onDeleteLayer = [listener] (int id)
    { listener->layerDeleteRequested (id); };
    panel.onDeleteSelectedLayers = [listener]
    { listener->selectedLayersDeleteRequested(); };
    panel.onDuplicateLayer = [listener] (int id)
    { listener->layerDuplicateRequested (id); };
    // Nothing to pass on: the panel has already kept the copy that Paste later hands to the
    // listener.
    panel.onCopyLayer = [] (const SampleMapLayerPanel::Item&) {};
    panel.onMergeLayers = [listener] (const juce::Array<int>& ids)
    { listener->layersMergeRequested (ids); };
}
} // namespace sample_map_layer_operations
