#pragma once

#include "model/SampleMapLayerState.h"
#include "samplemap/SampleMapContextMenu.h"
#include "samplemap/SampleMapLayerPanelListener.h"
#include "samplemap/SampleMapStackSelector.h"
#include "ui/PanelComboBoxLookAndFeel.h"
#include "ui/WaveformContextMenuLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

// The list of the sample map's layers at the side of the Sample Map page: one row a
// layer with its name and the "S" (solo) and "M" (mute) toggles, selection by click,
// Shift-click (range) and Command-click (toggle), rename in place, the row and panel
// context menus, and the stack selector under the list.
//
// The panel keeps only a display copy of the layers and never changes the layer
// model: every user action goes out through one of the callbacks, and the page pushes
// its state back (items, selectedLayerIds, activeLayerId, then syncRowsToItems).
// An empty callback makes its action do nothing. Message thread only.
class SampleMapLayerPanel : public juce::Component,
                            private juce::ScrollBar::Listener
{
public:
    // One displayed layer.
    struct Item
    {
        int id = 1;
        juce::String name;
        bool solo = false;
        bool mute = false;
        bool noteOffTrigger = false;
    };

    SampleMapLayerPanel();
    ~SampleMapLayerPanel() override;

    //==============================================================================
    // What the page pushes in before syncRowsToItems.
    juce::Array<Item> items;
    juce::Array<int> selectedLayerIds;
    int activeLayerId = -1;
    // The last positive active id: where Shift-click ranges start; -1 until then.
    int anchorLayerId = -1;
    // Filled by "Copy" (row menu or the application's "Copy Layer"); never cleared.
    std::optional<Item> copiedLayer;

    // Brings the rows in line with items and the selection, then lays them out.
    void syncRowsToItems();
    // Refills the stack selector: "All" and "Stack 1" .. "Stack count", entry `active`
    // selected without notification; enabled only with two stacks or more.
    void setStackOptions (int count, int active);
    int getStackCount() const noexcept { return stackCount; }
    int getActiveStack() const noexcept { return activeStack; }
    // Adopts a new selection (ids in order, active id), resyncs and reports it.
    void emitSelectionChanged (const juce::Array<int>& ids, int activeId);
    // Selects that layer alone and opens its name editor; nothing for an unknown id.
    void beginRenameLayer (int layerId);
    // Opens a context menu at a screen position (layerId -1: the panel's own menu).
    void showMenu (std::unique_ptr<juce::PopupMenu> menu, juce::Point<int> screenPosition, int layerId);
    // Runs the command of a menu item as the menu's completion does (ids 1..8; others
    // do nothing), for the layers selected now. Public so tests reach the same path.
    void runMenuCommand (int itemId, int layerId);
    // The same for the layers that were selected when the menu opened: "Merge" merges
    // those and "Delete" counts them.
    void runMenuCommand (int itemId, int layerId, const juce::Array<int>& selectionAtOpen);
    // Places the rows and the scroll bar.
    void updateRowLayout();

    // The two menus as they would open now (panel menu: layerId -1).
    std::unique_ptr<juce::PopupMenu> buildPanelMenu() const;
    std::unique_ptr<juce::PopupMenu> buildRowMenu (int layerId) const;

    //==============================================================================
    // Callbacks, set by sample_map_layer_operations::initialiseLayerPanel (and
    // onStackChanged by the page).
    std::function<void (const juce::Array<int>&, int)> onSelectionChanged;
    std::function<void()> onEmptyAreaClicked;
    std::function<void (int, bool)> onSoloChanged;
    std::function<void (int, bool)> onMuteChanged;
    std::function<void (int, bool)> onNoteOffTriggerChanged;
    std::function<void (int, const juce::String&)> onRenameLayer;
    std::function<void()> onAddLayer;
    std::function<void (const Item&)> onPasteLayer;
    std::function<void (int)> onDeleteLayer;
    std::function<void()> onDeleteSelectedLayers;
    std::function<void (int)> onDuplicateLayer;
    std::function<void (const Item&)> onCopyLayer;
    std::function<void (const juce::Array<int>&)> onMergeLayers;
    std::function<void (int)> onStackChanged;

    //==============================================================================
    // One toggle of a row: a framed square with a letter, lit in its colour when on.
    class LayerToggleButton : public juce::Button
    {
    public:
        LayerToggleButton (const juce::String& text, juce::Colour colour);
        ~LayerToggleButton() override;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    private:
        juce::String text;
        juce::Colour colour;
    };

    // One row: the name (renamed in place on double-click) and the two toggles.
    class LayerRow : public juce::Component
    {
    public:
        LayerRow (SampleMapLayerPanel& owner, int layerId);
        ~LayerRow() override;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;

        // Where the badge of a note-off-trigger layer lies (empty for any other layer),
        // and what it says.
        juce::Rectangle<int> getNoteOffBadgeArea() const;
        static juce::String getNoteOffBadgeText();

        SampleMapLayerPanel& owner;
        int layerId;
        bool selected = false;
        bool noteOffTrigger = false;
        juce::Label nameLabel;
        LayerToggleButton soloButton { "S", juce::Colour (0xff55a05au) };
        LayerToggleButton muteButton { "M", juce::Colour (0xffb94141u) };

    private:
        // The editor asks for the keys as it opens, but a prompt or menu still closing can
        // hold them (a component under a modal one cannot take the focus) or take them
        // back as it goes. The row asks again every 50 ms for up to two seconds, until the
        // editor has them or has closed. The timer is the row's own, so nothing waits on
        // after the row has gone.
        struct EditorFocusKeeper : juce::Timer
        {
            explicit EditorFocusKeeper (juce::Label& labelToWatch) : label (labelToWatch) {}
            void start();
            void timerCallback() override;

            juce::Label& label;
            int triesLeft = 0;
        };
        EditorFocusKeeper editorFocusKeeper { nameLabel };
    };

    // For tests and the page: the rows, the list and the selector.
    // A row for every item. A row is made when it first comes into view or is asked
    // for, so a map of many thousands of layers makes only the few rows shown.
    int getNumRows() const noexcept { return rows.size(); }
    LayerRow* getRow (int index) const;
    juce::Rectangle<int> getListArea() const noexcept { return listArea; }
    juce::Rectangle<int> getStackArea() const noexcept { return stackArea; }
    double getScrollOffset() const noexcept { return scrollOffset; }
    int getContentHeight() const noexcept { return contentHeight; }
    juce::ScrollBar& getScrollBar() noexcept { return scrollBar; }
    // The menu that is open, or null; its generation grows with every showMenu.
    const juce::PopupMenu* getActiveMenu() const noexcept { return menuHolder.menu.get(); }
    juce::uint64 getMenuGeneration() const noexcept { return menuHolder.generation; }
    // What the completion of the menu with that generation does (the panel's path for
    // the asynchronous result; public for tests): destroys the menu when it is still
    // the one held, then runs the item for the selection the menu opened with.
    void completeMenu (juce::uint64 generation, int itemId, int layerId, const juce::Array<int>& selectionAtOpen);

    SampleMapStackSelector stackSelector;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    void rowClicked (int layerId, const juce::ModifierKeys& mods);
    void rowPopupClicked (int layerId, juce::Point<int> screenPosition);
    const Item* findItem (int layerId) const;
    void syncRow (LayerRow& row, const Item& item, bool selected) const;

    // Null where a row has not been made yet (see getRow).
    mutable juce::OwnedArray<LayerRow> rows;
    juce::Component rowsContainer;
    juce::ScrollBar scrollBar { true };
    double scrollOffset = 0.0;
    int contentHeight = 0;
    juce::Rectangle<int> listArea, stackArea;
    PanelComboBoxLookAndFeel comboLookAndFeel { juce::Colour (0xffc88c46u) };
    WaveformContextMenuLookAndFeel menuLookAndFeel;
    // The open menu and its generation: a completion acts only on the menu it opened
    // with, so a second menu opened while the first is pending is never destroyed or
    // emptied by the first one's completion.
    sample_map_context_menu::Holder menuHolder;
    bool rebuildingStackOptions = false;
    int stackCount = 0;
    int activeStack = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleMapLayerPanel)
};

namespace sample_map_layer_operations
{
// The layer a pasted panel item stands for: the defaults (levelling off, scan 0 to
// 100 %, tilt 0 dB, anchor 60) with the item's id, name, solo, mute and note-off trigger.
SampleMapLayerState layerFromPanelItem (const SampleMapLayerPanel::Item& item);

// The panel's entry of a layer.
SampleMapLayerPanel::Item panelItemFromLayer (const SampleMapLayerState& layer);

// Connects the panel's callbacks to the listener, which the callbacks share (it lives
// as long as they do). A pasted row reaches it as a layer built with
// layerFromPanelItem. The copy notification does nothing; onStackChanged is the
// page's own.
void initialiseLayerPanel (SampleMapLayerPanel& panel, std::shared_ptr<SampleMapLayerPanelListener> listener);
} // namespace sample_map_layer_operations
