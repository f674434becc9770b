#pragma once

#include "plugins/PluginInventoryRows.h"
#include "plugins/PluginScanExchangeFiles.h"
#include "ui/CorvaneControlStyle.h"
#include "ui/CorvaneDialogStyle.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The Plugins page of the settings dialog: a "Paths" tab that edits the folders plug-in
// scans search (kept on the page until "Save Paths"), a "Plugins" tab with the known
// plug-ins in a filtered table, and the scan controls with the progress of a running
// scan. The page holds no catalogue: its owner binds the four callbacks and writes the
// scan state into it (MainComponentPluginCatalog). Message thread only.
class PluginsSettingsComponent : public juce::Component
{
public:
    std::function<void (const juce::FileSearchPath&)> onSavePaths;
    std::function<void (bool clearCache)> onScanRequested;
    std::function<void (bool useSingleWorker)> onSingleWorkerChanged;
    // The table of the known plug-ins as it stands, with the selected instrument: made
    // where the list was read or changed, so that taking it costs the page nothing that
    // grows with the list.
    std::function<plugin_inventory::Inventory()> inventoryProvider;
    // "Scan Again" on a skipped plug-in, with its identifier.
    std::function<void (const juce::String& identifier)> onRescanSkipped;

    PluginsSettingsComponent();
    ~PluginsSettingsComponent() override;

    void resized() override;

    // Replaces the folder list by the path's folders that exist, in order, and selects
    // the first; the list then holds no unsaved edits.
    void setPluginSearchPath (const juce::FileSearchPath& path);
    // Enables the scan controls exactly when not running, makes the progress
    // indeterminate, shows the progress bar exactly while running (emptying the
    // headline when not), then lays the page out again.
    void setPluginScanRunning (bool running);
    // Takes the inventory and refreshes the table and its summary. The table's rows are
    // read as they are painted: with a blank filter nothing here grows with the list.
    void refreshPluginInventory();
    // Replaces the summary above the table until the next refresh (the list is still
    // being read).
    void setInventorySummaryText (const juce::String& text);
    // The rows shown for the filter's text, over the table last taken.
    void rebuildFilteredPluginRows();
    // Appends the folder unless one with the same full path (ignoring case) is listed,
    // and selects it. True when it was added.
    bool addPath (const juce::File& folder);

    // Whether the folder list was changed (added, removed, moved) since it was last set
    // or saved.
    bool hasUnsavedPathEdits() const noexcept { return pathsEdited; }

    // The progress display and the status line, written by the owner and the scan.
    void setScanProgress (double progress, const juce::String& headline);
    void setStatusText (const juce::String& text);
    void setSingleWorker (bool useSingleWorker);
    // The plug-ins scans skip, each with its reason; shown under the table while there
    // are any.
    void setSkippedPlugins (const juce::Array<main_component_plugin_scan::SkippedPlugin>& entries);

    static constexpr double uiScale = 1.0;

    // When set, every change of the status line or the skipped list prints one line to
    // standard output with what the page now shows (shownTextReport): the process tests
    // read the program's page from it.
    bool reportShownText = false;
    // "Plugins page shows: <status, line feeds as " / "> | skipped: <each row's text,
    // joined by "; ", or "none" while the list is hidden>".
    juce::String shownTextReport() const;

    // What the tests look at and press.
    enum class Tab
    {
        paths = 0,
        plugins = 1
    };
    void showTab (Tab tab);
    Tab getShownTab() const;
    const std::vector<juce::File>& getListedFolders() const noexcept { return pathListModel.paths; }
    int getSelectedFolderRow() const { return pathList.getSelectedRow(); }
    void selectFolderRow (int row) { pathList.selectRow (row); }
    // What the table shows.
    const plugin_inventory::View& getInventoryView() const noexcept { return inventoryView; }
    juce::TextButton& getAddSystemPathsButton() noexcept { return addSystemPathsButton; }
    juce::TextButton& getRemovePathButton() noexcept { return removePathButton; }
    juce::TextButton& getMoveUpButton() noexcept { return movePathUpButton; }
    juce::TextButton& getMoveDownButton() noexcept { return movePathDownButton; }
    juce::TextButton& getSavePathsButton() noexcept { return savePathsButton; }
    juce::TextButton& getScanButton() noexcept { return scanButton; }
    juce::TextButton& getClearCacheScanButton() noexcept { return clearCacheScanButton; }
    juce::ToggleButton& getSingleWorkerToggle() noexcept { return singleWorkerToggle; }
    juce::TextEditor& getFilterEditor() noexcept { return filterEditor; }
    juce::ProgressBar& getProgressBar() noexcept { return progressBar; }
    const juce::Label& getStatusLabel() const noexcept { return statusLabel; }
    const juce::Label& getProgressHeadlineLabel() const noexcept { return progressHeadlineLabel; }
    const juce::Label& getInventorySummaryLabel() const noexcept { return inventorySummaryLabel; }
    double getScanProgress() const noexcept { return scanProgress; }
    juce::TableListBox& getPluginTable() noexcept { return pluginTable; }
    const juce::Array<main_component_plugin_scan::SkippedPlugin>& getSkippedPlugins() const noexcept
    {
        return skippedListModel.entries;
    }
    // The text a row of the skipped list shows: "Name: reason".
    static juce::String describeSkipped (const main_component_plugin_scan::SkippedPlugin& entry);
    juce::ListBox& getSkippedList() noexcept { return skippedList; }
    juce::TextButton& getScanAgainButton() noexcept { return scanAgainButton; }

    // The system folders this platform looks in: every one that exists as a folder is
    // added; the status line says how many were.
    void addSystemPaths();

private:
    class PathListModel final : public juce::ListBoxModel
    {
    public:
        explicit PathListModel (PluginsSettingsComponent& ownerPage) : page (ownerPage) {}
        ~PathListModel() override = default;
        int getNumRows() override { return (int) paths.size(); }
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;

        PluginsSettingsComponent& page;
        std::vector<juce::File> paths;
    };

    class SkippedListModel final : public juce::ListBoxModel
    {
    public:
        ~SkippedListModel() override = default;
        int getNumRows() override { return entries.size(); }
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;

        juce::Array<main_component_plugin_scan::SkippedPlugin> entries;
    };

    class PluginTableModel final : public juce::TableListBoxModel
    {
    public:
        explicit PluginTableModel (PluginsSettingsComponent& ownerPage) : page (ownerPage) {}
        ~PluginTableModel() override = default;
        int getNumRows() override { return page.inventoryView.size(); }
        void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
        void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;

        PluginsSettingsComponent& page;
    };

    class TabsLookAndFeel final : public juce::LookAndFeel_V4
    {
    public:
        int getTabButtonBestWidth (juce::TabBarButton&, int) override { return 132; }
        void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;

        float fontHeight = 15.0f;
    };

    class TabControl final : public juce::TabbedComponent
    {
    public:
        TabControl() : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop) {}
        ~TabControl() override = default;
        void currentTabChanged (int newIndex, const juce::String&) override
        {
            if (onTabChanged)
                onTabChanged (newIndex);
        }

        std::function<void (int)> onTabChanged;
    };

    class InvertedPanel final : public juce::Component
    {
    public:
        ~InvertedPanel() override = default;
        void paint (juce::Graphics&) override;
    };

    class ScanProgressLookAndFeel final : public juce::LookAndFeel_V4
    {
    public:
        void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                              const juce::String& textToShow) override;

        juce::Colour fill { 0xb2c88c46u }, background { 0x400a0a0au }, text { 0xe6e6e6e6u };
    };

    void initialiseUi();
    void layOutPathsPage();
    void layOutPluginsPage();
    void updatePathList();
    void removeSelectedPath();
    void moveSelectedPath (int delta);
    void chooseFolderToAdd();
    void updateToggleColour();
    void reportShown() const;

    corvane::ui::dialog_style::DialogButtonLookAndFeel buttonLookAndFeel;
    juce::Label headerLabel;
    TabsLookAndFeel tabsLookAndFeel;
    TabControl tabs;
    juce::Component pathsPage, pluginsPage;
    juce::Label pathsTitleLabel;
    PathListModel pathListModel { *this };
    InvertedPanel pathListPanel;
    juce::ListBox pathList;
    juce::TextButton addPathButton, addSystemPathsButton, removePathButton, movePathUpButton, movePathDownButton,
        savePathsButton;
    juce::Label filterLabel;
    juce::TextEditor filterEditor;
    juce::Label inventorySummaryLabel;
    PluginTableModel pluginTableModel { *this };
    juce::TableListBox pluginTable;
    juce::Label skippedTitleLabel;
    SkippedListModel skippedListModel;
    juce::ListBox skippedList;
    juce::TextButton scanAgainButton;
    juce::TextButton scanButton, clearCacheScanButton;
    corvane::ui::control_style::AccentFrameToggleButtonLookAndFeel toggleLookAndFeel;
    juce::ToggleButton singleWorkerToggle;
    double scanProgress = -1.0;
    ScanProgressLookAndFeel progressLookAndFeel;
    juce::ProgressBar progressBar { scanProgress };
    juce::Label progressHeadlineLabel;
    juce::Label statusLabel;
    std::unique_ptr<juce::FileChooser> pathChooser;
    plugin_inventory::View inventoryView;
    bool pathsEdited = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginsSettingsComponent)
};
