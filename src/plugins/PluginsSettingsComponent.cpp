/*
 * Builds, lays out and runs a settings page with two tabs, one editing an ordered list of plug-in
 * search folders and one showing a filterable table of plug-ins, with scan controls below that
 * stay visible on both. The page neither saves paths nor scans by itself: clicks go out through
 * callbacks such as onSavePaths and onScanRequested, and state comes back through the setters. The
 * list models hold the rows, so after changing them the code calls updateContent before selecting
 * a row. Layout depends on the progress bar's visibility and on the skipped entries, so the
 * setters that change these call resized.
 */
#include "plugins/PluginsSettingsComponent.h"

#include "plugins/VostrelPluginSearchPaths.h"
#include "ui/vostrel/PanelFrameBorder.h"

#include <cmath>
#include <iostream>

namespace
{
// Given as alpha, red, green, blue. The selection tints and the filter's focus outline repeat the
// same c88c46 with lower alphas as literals, so a change of accent has to be made there as well.
const juce::Colour accent (0xffc88c46u);

// The cast picks the withAlpha overload that takes 0 to 255 rather than the one that takes a 0 to
// 1 fraction: 0xd1 is 209 of 255, about 82 % opaque.
juce::Colour whiteAt (int alpha)
{
    return juce::Colours::white.withAlpha ((juce::uint8) alpha);
}

// Takes an unscaled height and applies uiScale itself, so callers pass plain numbers such as 15
// and must not scale them first.
juce::Font fontOf (float height, bool bold = false)
{
    return juce::Font (height * (float) PluginsSettingsComponent::uiScale, bold ? juce::Font::bold : juce::Font::plain);
}

// Turns an unscaled design length into pixels. Each length is rounded separately, so a sum of
// scaled parts can differ by a pixel or so from the scaled sum.
int scaled (int length)
{
    return juce::roundToInt ((double) length * PluginsSettingsComponent::uiScale);
}

// Takes `amount` off the top of the area, or what is left of it.
juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int amount)
{
    return area.removeFromTop (juce::jmin (amount, area.getHeight()));
}

// Cuts a strip off the left of the area, which shrinks by the same amount. The width is held
// between 0 and what is left, so a row that runs out of room gives its later items narrow or empty
// bounds instead of overlapping ones.
juce::Rectangle<int> takeLeft (juce::Rectangle<int>& area, int amount)
{
    return area.removeFromLeft (juce::jmax (0, juce::jmin (amount, area.getWidth())));
}

// Ids that tie the header columns to the cases in paintCell. They start at 1 because a JUCE table
// header does not accept 0 as a column id.
enum Column
{
    nameColumn = 1,
    formatColumn,
    vendorColumn,
    statusColumn,
    locationColumn
};
} // namespace

//==============================================================================
PluginsSettingsComponent::PluginsSettingsComponent()
{
    initialiseUi();
}

// Detaches the look-and-feel objects from the components that were given them, since JUCE
// components keep only a pointer and must not be left with one to a destroyed object. A component
// that gets a look-and-feel in initialiseUi needs a matching reset here.
PluginsSettingsComponent::~PluginsSettingsComponent()
{
    for (auto* button : { &addPathButton, &addSystemPathsButton, &removePathButton, &movePathUpButton,
                          &movePathDownButton, &savePathsButton, &scanButton, &clearCacheScanButton, &scanAgainButton })
        button->setLookAndFeel (nullptr);
    singleWorkerToggle.setLookAndFeel (nullptr);
    tabs.setLookAndFeel (nullptr);
    tabs.getTabbedButtonBar().setLookAndFeel (nullptr);
    progressBar.setLookAndFeel (nullptr);
}

// Runs once, from the constructor. It fills both tab pages, adds the shared controls to the
// component itself and connects the callbacks, then lays everything out at the end, when all
// children exist.
void PluginsSettingsComponent::initialiseUi()
{
    using namespace corvane::ui::control_style;

    buttonLookAndFeel.fontHeight = 15.0f;
    buttonLookAndFeel.accent = accent;

    configureLabel (headerLabel, "PLUGINS", juce::Colour (0xd9e6e6e6u), 16.0f, 1, juce::Justification::centredLeft);
    headerLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (headerLabel);

    tabsLookAndFeel.fontHeight = 15.0f;
    tabs.setLookAndFeel (&tabsLookAndFeel);
    tabs.getTabbedButtonBar().setLookAndFeel (&tabsLookAndFeel);
    // A factor of 1 keeps JUCE from squeezing the tab buttons below their natural width when the
    // bar is short of room.
    tabs.getTabbedButtonBar().setMinimumTabScaleFactor (1.0);
    tabs.setTabBarDepth (scaled (28));
    tabs.setOutline (0);
    tabs.setIndent (0);
    // The final false tells the tab control not to delete the pages, which belong to this
    // component. The order matters: index 0 is Paths and index 1 is Plugins, as onTabChanged,
    // showTab and getShownTab assume.
    tabs.addTab ("Paths", juce::Colours::transparentBlack, &pathsPage, false);
    tabs.addTab ("Plugins", juce::Colours::transparentBlack, &pluginsPage, false);
    tabs.onTabChanged = [this] (int index)
    {
        // The inventory is fetched anew each time the Plugins tab comes to the front, so the table
        // is not left with rows from an earlier visit.
        if (index == 1)
            refreshPluginInventory();
    };
    addAndMakeVisible (tabs);

    for (auto* label : { &pathsTitleLabel, &filterLabel })
        configureLabel (*label, label == &pathsTitleLabel ? "Plugin Search Paths" : "Filter", juce::Colour (0xb2e6e6e6u),
                        15.0f, 0, juce::Justification::centredLeft);
    pathsTitleLabel.setInterceptsMouseClicks (false, false);

    pathList.setModel (&pathListModel);
    pathList.setOutlineThickness (0);
    pathList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    pathList.setColour (juce::ListBox::outlineColourId, juce::Colour (0x59000000u));
    pathList.setRowHeight (scaled (28));
    pathsPage.addAndMakeVisible (pathsTitleLabel);
    // Added before the list so that it lies behind it: JUCE paints later siblings on top.
    pathsPage.addAndMakeVisible (pathListPanel);
    pathsPage.addAndMakeVisible (pathList);

    const std::pair<juce::TextButton*, const char*> buttons[] = {
        { &addPathButton, "Add..." },
        { &addSystemPathsButton, "Add system paths" },
        { &removePathButton, "Remove" },
        { &movePathUpButton, "Up" },
        { &movePathDownButton, "Down" },
        { &savePathsButton, "Save Paths" },
        { &scanButton, "Scan" },
        { &clearCacheScanButton, "Clear Cache + Scan" },
    };
    for (const auto& [button, text] : buttons)
    {
        prepareDialogActionButton (*button, buttonLookAndFeel, text);
        // Neither the Tab key nor a click moves keyboard focus to these buttons, so focus stays
        // where it was while they are used.
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
    }
    for (auto* button : { &addPathButton, &addSystemPathsButton, &removePathButton, &movePathUpButton,
                          &movePathDownButton, &savePathsButton })
        pathsPage.addAndMakeVisible (button);

    toggleLookAndFeel.accent = accent;
    prepareSettingsToggleButton (singleWorkerToggle, toggleLookAndFeel, "Slow safer scan (single worker)", false);
    singleWorkerToggle.setWantsKeyboardFocus (false);
    singleWorkerToggle.setMouseClickGrabsKeyboardFocus (false);
    updateToggleColour();

    filterEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff181818u));
    filterEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff1e1e1eu));
    filterEditor.setColour (juce::TextEditor::textColourId, whiteAt (0xd1));
    filterEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xb2c88c46u));
    filterEditor.setColour (juce::CaretComponent::caretColourId, whiteAt (0xe6));
    filterEditor.setFont (fontOf (15.0f));
    filterEditor.setTextToShowWhenEmpty ("Filter by name, vendor, format...", whiteAt (0x59));
    // Typing filters the table already held by the view and does not ask inventoryProvider again.
    // The row count may change, hence updateContent; the repaint covers the case where it stays
    // the same but the rows differ.
    filterEditor.onTextChange = [this]
    {
        rebuildFilteredPluginRows();
        pluginTable.updateContent();
        pluginTable.repaint();
    };

    configureLabel (inventorySummaryLabel, {}, juce::Colour (0x8ce6e6e6u), 15.0f, 0, juce::Justification::centredRight);

    pluginTable.setModel (&pluginTableModel);
    pluginTable.setOutlineThickness (1);
    pluginTable.setColour (juce::ListBox::backgroundColourId, juce::Colour (0x400a0a0au));
    pluginTable.setColour (juce::ListBox::outlineColourId, juce::Colour (0x59000000u));
    pluginTable.setRowHeight (scaled (28));
    auto& header = pluginTable.getHeader();
    const auto columnFlags = juce::TableHeaderComponent::defaultFlags;
    // The three numbers are the starting, smallest and largest widths, and they are not passed
    // through scaled.
    header.addColumn ("Name", nameColumn, 160, 80, 600, columnFlags);
    header.addColumn ("Format", formatColumn, 70, 60, 90, columnFlags);
    header.addColumn ("Vendor", vendorColumn, 120, 80, 240, columnFlags);
    header.addColumn ("Status", statusColumn, 90, 70, 120, columnFlags);
    header.addColumn ("Location", locationColumn, 400, 120, 5000, columnFlags);
    // Makes the columns share the full table width. Location, with a limit of 5000, can go on
    // growing when the other four have reached their limits, which add up to 1050.
    header.setStretchToFitActive (true);

    pluginsPage.addAndMakeVisible (filterLabel);
    pluginsPage.addAndMakeVisible (filterEditor);
    pluginsPage.addAndMakeVisible (inventorySummaryLabel);
    pluginsPage.addAndMakeVisible (pluginTable);

    configureLabel (skippedTitleLabel, "Skipped by scans (not loaded):", juce::Colour (0xbfe6e6e6u), 15.0f, 0,
                    juce::Justification::centredLeft);
    skippedList.setModel (&skippedListModel);
    skippedList.setRowHeight (scaled (22));
    skippedList.setColour (juce::ListBox::backgroundColourId, juce::Colour (0x400a0a0au));
    skippedList.setColour (juce::ListBox::outlineColourId, juce::Colour (0x59000000u));
    scanAgainButton.setButtonText ("Scan Again");
    scanAgainButton.setLookAndFeel (&buttonLookAndFeel);
    scanAgainButton.onClick = [this]
    {
        const int row = skippedList.getSelectedRow();
        // With no selection the row is -1, so the button does nothing. The handler gets the stored
        // identifier, not the shortened name shown in the row.
        if (onRescanSkipped && row >= 0 && row < skippedListModel.entries.size())
            onRescanSkipped (skippedListModel.entries.getReference (row).identifier);
    };
    // Added hidden; setSkippedPlugins shows these three together once there is an entry to list.
    for (auto* child : std::initializer_list<juce::Component*> { &skippedTitleLabel, &skippedList, &scanAgainButton })
        pluginsPage.addChildComponent (child);

    progressBar.setLookAndFeel (&progressLookAndFeel);
    progressBar.setPercentageDisplay (true);
    configureLabel (progressHeadlineLabel, {}, juce::Colour (0x8ce6e6e6u), 15.0f, 0, juce::Justification::centredLeft);
    configureLabel (statusLabel, {}, juce::Colour (0xa6e6e6e6u), 15.0f, 0, juce::Justification::centredLeft);
    statusLabel.setBorderSize ({ scaled (2), scaled (4), scaled (2), scaled (4) });

    // These are children of the component rather than of a tab page, which is why a scan can be
    // started and its status read from either tab.
    for (auto* child : std::initializer_list<juce::Component*> { &scanButton, &clearCacheScanButton, &singleWorkerToggle,
                                                                 &statusLabel })
        addAndMakeVisible (child);
    // The headline and the bar stay hidden until setPluginScanRunning (true), and resized gives
    // them no space until then.
    addChildComponent (progressHeadlineLabel);
    addChildComponent (progressBar);

    for (auto* unfocused : std::initializer_list<juce::Component*> { &tabs, &pathList, &pluginTable })
    {
        unfocused->setWantsKeyboardFocus (false);
        unfocused->setMouseClickGrabsKeyboardFocus (false);
    }
    tabs.getTabbedButtonBar().setWantsKeyboardFocus (false);

    addPathButton.onClick = [this]
    { chooseFolderToAdd(); };
    addSystemPathsButton.onClick = [this]
    { addSystemPaths(); };
    removePathButton.onClick = [this]
    { removeSelectedPath(); };
    movePathUpButton.onClick = [this]
    { moveSelectedPath (-1); };
    movePathDownButton.onClick = [this]
    { moveSelectedPath (1); };
    savePathsButton.onClick = [this]
    {
        // Without a handler nothing is saved, so this returns before pathsEdited is cleared and
        // the edits still count as unsaved.
        if (! onSavePaths)
            return;
        juce::FileSearchPath path;
        // Folders are appended in list order, so the order set with Up and Down is the order in
        // the search path handed over.
        for (const auto& folder : pathListModel.paths)
            path.add (folder);
        // Cleared before the handler runs, so code called from it already sees the list as
        // unedited.
        pathsEdited = false;
        onSavePaths (path);
    };
    scanButton.onClick = [this]
    {
        // The argument tells the handler whether to clear the cache first: false for Scan, true
        // for Clear Cache + Scan.
        if (onScanRequested)
            onScanRequested (false);
    };
    clearCacheScanButton.onClick = [this]
    {
        if (onScanRequested)
            onScanRequested (true);
    };
    singleWorkerToggle.onClick = [this]
    {
        // JUCE flips the toggle before it calls onClick, so the state read here and passed on is
        // the new one.
        updateToggleColour();
        if (onSingleWorkerChanged)
            onSingleWorkerChanged (singleWorkerToggle.getToggleState());
    };

    resized();
    repaint();
}

// The text is brighter while the toggle is on. The colour does not follow the state by itself, so
// this has to be called after each change of state, whether by a click or by setSingleWorker.
void PluginsSettingsComponent::updateToggleColour()
{
    singleWorkerToggle.setColour (juce::ToggleButton::textColourId, whiteAt (singleWorkerToggle.getToggleState() ? 0xd1 : 0x73));
}

//==============================================================================
void PluginsSettingsComponent::setPluginSearchPath (const juce::FileSearchPath& path)
{
    pathListModel.paths.clear();
    for (int i = 0; i < path.getNumPaths(); ++i)
        if (path[i].exists())
            pathListModel.paths.push_back (path[i]);

    pathsEdited = false;
    updatePathList();
    if (! pathListModel.paths.empty())
        pathList.selectRow (0);
}

// Called with true when a scan starts and false when it ends. The scan controls are locked
// meanwhile, while the path buttons stay usable. Visibility has to be set before resized, which
// reads it to decide whether to reserve the progress rows.
void PluginsSettingsComponent::setPluginScanRunning (bool running)
{
    scanButton.setEnabled (! running);
    clearCacheScanButton.setEnabled (! running);
    singleWorkerToggle.setEnabled (! running);
    // A value below zero means that the amount done is not known yet; drawProgressBar paints it as
    // a moving segment instead of a percentage.
    scanProgress = -1.0;
    progressBar.setVisible (running);
    progressHeadlineLabel.setVisible (running);
    // Only the end of a scan clears the headline, so a text set before the start is kept.
    if (! running)
        progressHeadlineLabel.setText ({}, juce::dontSendNotification);
    resized();
    repaint();
}

// Replaces the skipped entries while keeping the user's selection on the same plug-in where
// possible. The selected identifier has to be read before the entries are overwritten, because its
// row number may mean another plug-in afterwards.
void PluginsSettingsComponent::setSkippedPlugins (const juce::Array<main_component_plugin_scan::SkippedPlugin>& entries)
{
    const auto selected = skippedList.getSelectedRow();
    const auto selectedId = selected >= 0 && selected < skippedListModel.entries.size()
                                ? skippedListModel.entries.getReference (selected).identifier
                                : juce::String();
    skippedListModel.entries = entries;
    skippedList.updateContent();

    // Row 0 is the fallback when the old selection is gone. With A, B, C and B selected, a new
    // list B, C gives row 0 and a new list C, A, B gives row 2. If an identifier occurs twice, the
    // last one wins.
    int keep = 0;
    for (int i = 0; i < entries.size(); ++i)
        if (entries.getReference (i).identifier == selectedId)
            keep = i;
    if (! entries.isEmpty())
        skippedList.selectRow (keep);

    // Has to come before reportShown, because shownTextReport lists the entries only while the
    // list is visible.
    for (auto* child : std::initializer_list<juce::Component*> { &skippedTitleLabel, &skippedList, &scanAgainButton })
        child->setVisible (! entries.isEmpty());
    resized();
    repaint();
    reportShown();
}

// Puts the page's status and skipped entries on one line. A status of two lines, "Done" and "3
// found", with nothing skipped gives "Plugins page shows: Done / 3 found | skipped: none". The
// test looks at the list's own visible flag, so the result does not depend on which tab is in
// front.
juce::String PluginsSettingsComponent::shownTextReport() const
{
    juce::StringArray rows;
    if (skippedList.isVisible())
        for (const auto& entry : skippedListModel.entries)
            rows.add (describeSkipped (entry));

    return "Plugins page shows: " + statusLabel.getText().replace ("\n", " / ")
           + " | skipped: " + (rows.isEmpty() ? juce::String ("none") : rows.joinIntoString ("; "));
}

// Writes the report to standard output when reportShownText is set; std::endl flushes it, so a
// reader of the output gets the line at once.
void PluginsSettingsComponent::reportShown() const
{
    if (reportShownText)
        std::cout << shownTextReport() << std::endl;
}

// Makes "name: reason". An identifier taken as a path is cut down to its file name without
// extension, so /x/Foo.vst3 with the reason "crashed" reads "Foo: crashed". If that leaves no
// name, the whole identifier is used, and an empty reason becomes "skipped".
juce::String PluginsSettingsComponent::describeSkipped (const main_component_plugin_scan::SkippedPlugin& entry)
{
    const auto id = entry.identifier.trim();
    const auto name = main_component_plugin_scan::isPathLikeIdentifier (id) ? juce::File (id).getFileNameWithoutExtension() : id;
    return (name.isNotEmpty() ? name : id) + ": " + (entry.reason.isNotEmpty() ? entry.reason : juce::String ("skipped"));
}

void PluginsSettingsComponent::SkippedListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height,
                                                                   bool selected)
{
    if (selected)
    {
        g.setColour (juce::Colour (0x3dc88c46u));
        g.fillRect (0, 0, width, height);
    }
    // The list can ask for a row that the entries no longer have, so the index is checked before
    // it is used.
    if (row < 0 || row >= entries.size())
        return;

    const auto& entry = entries.getReference (row);
    const int textWidth = juce::jmax (0, width - scaled (20));
    // The description gets the left half and the full identifier the right. An odd pixel goes to
    // the right: 281 splits into 140 and 141.
    const int half = textWidth / 2;
    g.setColour (juce::Colour (selected ? 0xf2e6e6e6u : 0xbfe6e6e6u));
    g.setFont (fontOf (15.0f));
    g.drawFittedText (describeSkipped (entry), scaled (10), 0, half, height, juce::Justification::centredLeft, 1);
    g.setColour (juce::Colour (0x8ce6e6e6u));
    g.setFont (fontOf (13.0f));
    g.drawFittedText (entry.identifier, scaled (10) + half, 0, textWidth - half, height, juce::Justification::centredRight, 1);
}

void PluginsSettingsComponent::setScanProgress (double progress, const juce::String& headline)
{
    scanProgress = progress;
    progressHeadlineLabel.setText (headline, juce::dontSendNotification);
    progressBar.repaint();
}

// The report is made only when the text differs from the one shown, so setting the same status
// repeatedly does not print it again.
void PluginsSettingsComponent::setStatusText (const juce::String& text)
{
    const bool changed = text != statusLabel.getText();
    statusLabel.setText (text, juce::dontSendNotification);
    if (changed)
        reportShown();
}

// Sets the state without a notification, so onSingleWorkerChanged is not called back. The click
// handler does not run either, which is why the colour is updated here.
void PluginsSettingsComponent::setSingleWorker (bool useSingleWorker)
{
    singleWorkerToggle.setToggleState (useSingleWorker, juce::dontSendNotification);
    updateToggleColour();
}

// Asks inventoryProvider for the current table and selected instrument and builds a new view with
// the filter text as it stands, so a filter survives a refresh. Without a provider both the rows
// and the summary are emptied. The table keeps its own row count, so updateContent has to follow.
void PluginsSettingsComponent::refreshPluginInventory()
{
    if (inventoryProvider)
    {
        const auto inventory = inventoryProvider();
        inventoryView = plugin_inventory::View (inventory.table, inventory.selectedInstrumentId, filterEditor.getText());
        inventorySummaryLabel.setText (inventoryView.summaryText(), juce::dontSendNotification);
    }
    else
    {
        inventoryView = {};
        inventorySummaryLabel.setText ({}, juce::dontSendNotification);
    }

    pluginTable.updateContent();
    pluginTable.repaint();
}

// Replaces only the label's text; the next refreshPluginInventory overwrites it.
void PluginsSettingsComponent::setInventorySummaryText (const juce::String& text)
{
    inventorySummaryLabel.setText (text, juce::dontSendNotification);
}

// Applies the current filter text to the table and instrument that the old view already holds. It
// changes the view alone, so the caller has to update the table component.
void PluginsSettingsComponent::rebuildFilteredPluginRows()
{
    inventoryView = plugin_inventory::View (inventoryView.getTable(), inventoryView.getSelectedInstrumentId(), filterEditor.getText());
}

// Appends a folder, selects it and returns true, or returns false and changes nothing if it is
// already listed. Paths are compared without regard to case, so C:\VST and c:\vst count as the
// same folder.
bool PluginsSettingsComponent::addPath (const juce::File& folder)
{
    for (const auto& listed : pathListModel.paths)
        if (listed.getFullPathName().equalsIgnoreCase (folder.getFullPathName()))
            return false;

    pathListModel.paths.push_back (folder);
    pathsEdited = true;
    updatePathList();
    // Works only after updatePathList: until the list box has read the new row count, it does not
    // accept the new last row.
    pathList.selectRow ((int) pathListModel.paths.size() - 1);
    return true;
}

// Adds the system folders that exist and are not listed yet, and counts just those. With three
// folders, one missing and one already listed, the status says "Added 1 system path". The change
// stays in the list until Save Paths is clicked.
void PluginsSettingsComponent::addSystemPaths()
{
    int added = 0;
    for (const auto& path : vostrel::mixer::plugins::getSystemPluginSearchPaths())
        if (const juce::File folder (path); folder.isDirectory() && addPath (folder))
            ++added;

    setStatusText (added == 0 ? juce::String ("No system paths found on this machine.")
                              : "Added " + juce::String (added) + " system path" + (added == 1 ? "" : "s")
                                    + ". Remember to Save Paths.");
}

void PluginsSettingsComponent::chooseFolderToAdd()
{
    // Kept in a member because the dialog is asynchronous and the chooser has to outlive this
    // method.
    pathChooser = std::make_unique<juce::FileChooser> ("Select a plugin folder", juce::File(), "*");
    // The callback may run after this component has been deleted; the safe pointer then reads as
    // null and the choice is dropped.
    juce::Component::SafePointer<PluginsSettingsComponent> self (this);
    pathChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                              [self] (const juce::FileChooser& chooser)
                              {
                                  const auto chosen = chooser.getResult();
                                  // A cancelled dialog gives an empty file, whose path is empty,
                                  // so nothing is added.
                                  if (self != nullptr && chosen.getFullPathName().isNotEmpty() && chosen.isDirectory())
                                      self->addPath (chosen);
                              });
}

// updateContent covers a changed number of rows. The repaint is needed for moveSelectedPath, which
// swaps texts while the number stays the same.
void PluginsSettingsComponent::updatePathList()
{
    pathList.updateContent();
    pathList.repaint();
}

// Removes the selected folder and selects the one that moved into its row, or the new last row. Of
// three folders, removing row 0 keeps row 0 selected, and removing row 2 selects row 1.
void PluginsSettingsComponent::removeSelectedPath()
{
    const int row = pathList.getSelectedRow();
    if (row < 0 || row >= (int) pathListModel.paths.size())
        return;

    pathListModel.paths.erase (pathListModel.paths.begin() + row);
    pathsEdited = true;
    updatePathList();

    if (pathListModel.paths.empty())
        pathList.deselectAllRows();
    else
        pathList.selectRow (juce::jmin (row, (int) pathListModel.paths.size() - 1));
}

// Swaps the selected folder with its neighbour, delta being -1 for up and 1 for down. At either
// end nothing happens. The selection follows the folder, so repeated clicks carry it further.
void PluginsSettingsComponent::moveSelectedPath (int delta)
{
    const int row = pathList.getSelectedRow();
    const int target = row + delta;
    // The test on row is needed besides those on target: with no selection row is -1, and moving
    // down would give target 0, which is in range.
    if (row < 0 || target < 0 || target >= (int) pathListModel.paths.size())
        return;

    std::swap (pathListModel.paths[(size_t) row], pathListModel.paths[(size_t) target]);
    pathsEdited = true;
    updatePathList();
    pathList.selectRow (target);
}

// The enumerator is used directly as the tab index, so its values have to match the order of the
// addTab calls.
void PluginsSettingsComponent::showTab (Tab tab)
{
    tabs.setCurrentTabIndex ((int) tab);
}

PluginsSettingsComponent::Tab PluginsSettingsComponent::getShownTab() const
{
    return tabs.getCurrentTabIndex() == 1 ? Tab::plugins : Tab::paths;
}

//==============================================================================
void PluginsSettingsComponent::resized()
{
    const int width = getWidth();
    auto area = getLocalBounds().reduced (juce::jmin (scaled (2), width / 2), juce::jmin (scaled (2), getHeight() / 2));

    headerLabel.setBounds (takeTop (area, scaled (22)));
    takeTop (area, scaled (8));

    const int room = area.getHeight();
    // Half the room plus 80, held between 220 and 420 and never more than the room itself. At a
    // scale of 1, a room of 600 gives 380, 800 gives 420 and 200 gives 200.
    tabs.setBounds (takeTop (area, juce::jmin (room, juce::jlimit (scaled (220), scaled (420), room / 2 + scaled (80)))));
    takeTop (area, scaled (10));

    // 320 is exactly the two scan buttons and their gap, 110 + 10 + 200; a narrow window leaves 8
    // at each side instead.
    const int rowWidth = juce::jmax (0, juce::jmin (width - scaled (16), scaled (320)));
    {
        auto row = takeTop (area, scaled (28)).withX (scaled (8)).withWidth (rowWidth);
        scanButton.setBounds (takeLeft (row, scaled (110)));
        takeLeft (row, scaled (10));
        clearCacheScanButton.setBounds (takeLeft (row, scaled (200)));
    }
    takeTop (area, scaled (10));
    singleWorkerToggle.setBounds (takeTop (area, scaled (28)).withX (scaled (8)).withWidth (rowWidth));
    takeTop (area, scaled (10));

    if (progressBar.isVisible())
    {
        progressHeadlineLabel.setBounds (takeTop (area, scaled (28)));
        takeTop (area, scaled (4));
        progressBar.setBounds (takeTop (area, scaled (28)));
        takeTop (area, scaled (10));
    }
    else
    {
        progressHeadlineLabel.setBounds ({});
        progressBar.setBounds ({});
    }

    // A status containing a line break gets two rows of 28 instead of one.
    statusLabel.setBounds (takeTop (area, scaled (statusLabel.getText().containsChar ('\n') ? 56 : 28)));

    // Both pages take their size from the tab control, so they have to be laid out after its
    // bounds are set above.
    layOutPathsPage();
    layOutPluginsPage();
}

void PluginsSettingsComponent::layOutPathsPage()
{
    // The tab's content area, as the tab control will give it to the page.
    const auto content = tabs.getLocalBounds().withTrimmedTop (juce::jmin (tabs.getTabBarDepth(), tabs.getHeight()));
    pathsPage.setBounds (content);

    // The margin is limited to half the page, so a page that is still very small or empty does not
    // get a negative size.
    auto inner = pathsPage.getLocalBounds().reduced (juce::jmin (scaled (6), content.getWidth() / 2),
                                                     juce::jmin (scaled (6), content.getHeight() / 2));
    const int iw = content.getWidth() - scaled (12);
    // The common width of Add, Remove, Up and Down: a fifth of the usable width, held between 70
    // and 120. At a scale of 1, 500 gives 100 and 900 gives 120.
    const int small = juce::jlimit (scaled (70), scaled (120), iw / 5);

    pathsTitleLabel.setBounds (takeTop (inner, scaled (28)));
    takeTop (inner, scaled (6));

    // The two button rows are taken from the bottom up, the save row first, so that the list gets
    // all the height between them and the title.
    auto bottom = inner.removeFromBottom (juce::jmin (scaled (28), inner.getHeight()));
    savePathsButton.setBounds (takeLeft (bottom, juce::jlimit (scaled (110), scaled (170), iw / 3)));
    inner.removeFromBottom (juce::jmin (scaled (10), inner.getHeight()));

    auto buttons = inner.removeFromBottom (juce::jmin (scaled (28), inner.getHeight()));
    addPathButton.setBounds (takeLeft (buttons, small));
    takeLeft (buttons, scaled (10));
    addSystemPathsButton.setBounds (takeLeft (buttons, juce::jlimit (scaled (130), scaled (220), iw / 3)));
    for (auto* button : { &removePathButton, &movePathUpButton, &movePathDownButton })
    {
        takeLeft (buttons, scaled (10));
        button->setBounds (takeLeft (buttons, small));
    }
    inner.removeFromBottom (juce::jmin (scaled (10), inner.getHeight()));

    pathListPanel.setBounds (inner);
    // Inset by one pixel so that the edge of the panel behind the list stays visible as its frame.
    pathList.setBounds (inner.reduced (juce::jmin (1, inner.getWidth() / 2), juce::jmin (1, inner.getHeight() / 2)));
}

void PluginsSettingsComponent::layOutPluginsPage()
{
    const auto content = tabs.getLocalBounds().withTrimmedTop (juce::jmin (tabs.getTabBarDepth(), tabs.getHeight()));
    pluginsPage.setBounds (content);

    auto inner = pluginsPage.getLocalBounds().reduced (juce::jmin (scaled (6), content.getWidth() / 2),
                                                       juce::jmin (scaled (6), content.getHeight() / 2));
    const int iw = content.getWidth() - scaled (12);

    auto top = takeTop (inner, scaled (28));
    filterLabel.setBounds (takeLeft (top, juce::jlimit (scaled (40), scaled (70), iw / 8)));
    takeLeft (top, scaled (8));
    // The summary takes half the usable width, between 220 and 420, and the filter box gets the
    // rest. At a scale of 1 with 600 usable, the label takes 70, the summary 300 and the filter
    // box 214 after two gaps of 8.
    const int summaryWidth = juce::jmin (top.getWidth(), juce::jlimit (scaled (220), scaled (420), iw / 2));
    inventorySummaryLabel.setBounds (top.removeFromRight (summaryWidth));
    top.removeFromRight (juce::jmin (scaled (8), top.getWidth()));
    filterEditor.setBounds (top);
    takeTop (inner, scaled (6));

    if (! skippedListModel.entries.isEmpty())
    {
        // Up to four rows are shown and further entries are reached by scrolling. At a scale of 1,
        // six entries ask for 30 + 4 * 22 + 4 = 122, where 30 is the title row of 28 and a gap of
        // 2. The area never takes more than half the height, so the table keeps at least the other
        // half.
        const int rows = juce::jlimit (1, 4, skippedListModel.entries.size());
        auto area = inner.removeFromBottom (juce::jmin (inner.getHeight() / 2, scaled (30) + rows * scaled (22) + scaled (4)));
        auto titleRow = takeTop (area, scaled (28));
        scanAgainButton.setBounds (titleRow.removeFromRight (juce::jmin (titleRow.getWidth(), scaled (120))).reduced (0, scaled (2)));
        skippedTitleLabel.setBounds (titleRow);
        skippedList.setBounds (area.withTrimmedTop (juce::jmin (scaled (2), area.getHeight())));
        inner.removeFromBottom (juce::jmin (scaled (6), inner.getHeight()));
    }
    pluginTable.setBounds (inner);
}

//==============================================================================
void PluginsSettingsComponent::TabsLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool, bool)
{
    const juce::Rectangle<int> box (1, 1, button.getWidth() - 2, button.getHeight() - 2);
    if (box.isEmpty())
        return;

    const bool front = button.isFrontTab();
    const auto face = front ? accent : juce::Colour (0xff1c1c1cu);
    g.setColour (face);
    g.fillRect (box);
    vostrel::ui::drawPanelFrameBorder (g, box.toFloat(), juce::Colour (0xff0f0f0fu), juce::Colour (0xcc464646u), 1.0f);

    // The text colour of the front tab is derived from its fill, so it stays readable if the
    // accent changes.
    g.setColour (front ? face.contrasting (0.95f) : juce::Colour (0xa6e6e6e6u));
    g.setFont (juce::Font (fontHeight, juce::Font::bold));
    g.drawFittedText (button.getButtonText(), juce::Rectangle<int> (9, box.getY(), juce::jmax (0, box.getWidth() - 16), box.getHeight()),
                      juce::Justification::centred, 1);
}

void PluginsSettingsComponent::InvertedPanel::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    g.fillAll (juce::Colour (0xff1e1e1eu));
    vostrel::ui::drawPanelFrameBorderNegative (g, getLocalBounds().toFloat(), juce::Colour (0xff0f0f0fu),
                                               juce::Colour (0xcc464646u), 1.0f);
}

// Draws either a moving segment, for a progress below zero, or a filled bar with a text. It keeps
// no state between calls.
void PluginsSettingsComponent::ScanProgressLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar&, int width,
                                                                         int height, double progress,
                                                                         const juce::String& textToShow)
{
    const auto bar = juce::Rectangle<int> (width, height).toFloat();
    g.setColour (background);
    g.fillRoundedRectangle (bar, 4.0f);

    if (progress < 0.0)
    {
        const float segment = juce::jmax (0.18f * (float) width, 10.0f);
        // The position comes from the clock, one pass taking 900 ms. For a width of 200 the
        // segment is 36 wide: at t = 0 it starts at -36, just out of sight, at t = 0.5 it is at
        // 82, and near t = 1 it leaves at 200.
        const double t = std::fmod ((double) juce::Time::getMillisecondCounter() / 900.0, 1.0);
        const float left = (float) (((double) width + segment) * t) - segment;
        g.setColour (fill.withAlpha (juce::jlimit (0.25f, 0.85f, fill.getFloatAlpha())));
        g.fillRoundedRectangle ({ left, 0.0f, segment, (float) height }, 4.0f);
        return;
    }

    // Progress above 1 is drawn as full. For a width of 200, 0.25 fills 50 pixels and reads "25%"
    // unless the caller supplies a text of its own.
    const double p = juce::jmin (1.0, progress);
    g.setColour (fill);
    g.fillRoundedRectangle (bar.withWidth ((float) (p * width)), 4.0f);

    g.setColour (text);
    g.setFont (juce::Font (0.55f * (float) height));
    g.drawText (textToShow.isNotEmpty() ? textToShow : juce::String (juce::roundToInt (100.0 * p)) + "%", bar,
                juce::Justification::centred, false);
}

// The selection is drawn before the row is checked, so a selected row without a path shows its
// highlight but no text.
void PluginsSettingsComponent::PathListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height,
                                                                bool selected)
{
    if (selected)
    {
        g.setColour (juce::Colour (0x3dc88c46u));
        g.fillRect (0, 0, width, height);
        g.setColour (juce::Colour (0x8cc88c46u));
        g.drawRect (0, 0, width, height, 1);
    }

    if (row < 0 || row >= (int) paths.size())
        return;

    g.setColour (juce::Colour (selected ? 0xf2e6e6e6u : 0xbfe6e6e6u));
    g.setFont (fontOf (15.0f));
    g.drawFittedText (paths[(size_t) row].getFullPathName(), scaled (10), 0, width > scaled (20) ? width - scaled (20) : 0,
                      height, juce::Justification::centredLeft, 1);
}

void PluginsSettingsComponent::PathListModel::listBoxItemClicked (int, const juce::MouseEvent&)
{
    page.repaint();
}

// A selected row gets a tint and a frame. Of the others, the even rows 0, 2, 4 are darkened for
// striping and the odd ones show the table's background.
void PluginsSettingsComponent::PluginTableModel::paintRowBackground (juce::Graphics& g, int row, int width, int height,
                                                                     bool selected)
{
    if (selected && width > 0 && height > 0)
    {
        g.setColour (juce::Colour (0x33c88c46u));
        g.fillRect (0, 0, width, height);
        vostrel::ui::drawPanelFrameBorder (g, juce::Rectangle<int> (width, height).toFloat(), juce::Colours::black.withAlpha ((juce::uint8) 0x59),
                                           juce::Colour (0xcc464646u), 1.0f);
    }
    else if (! selected && row % 2 == 0)
    {
        g.setColour (juce::Colour (0x14000000u));
        g.fillRect (0, 0, width, height);
    }
}

// Draws one cell of the filtered view, so row counts the rows that pass the filter, not those of
// the whole table. A row the view does not have gives a null pointer and draws nothing.
void PluginsSettingsComponent::PluginTableModel::paintCell (juce::Graphics& g, int row, int columnId, int width, int height,
                                                            bool)
{
    const auto& view = page.inventoryView;
    const auto* shown = view.getRow (row);
    if (shown == nullptr)
        return;

    const auto& entry = *shown;
    juce::String text;
    // Entries not marked as known are drawn fainter. The status column replaces this colour with
    // its own.
    juce::Colour colour (entry.known ? 0xc7e6e6e6u : 0x8ce6e6e6u);

    switch (columnId)
    {
        case nameColumn:
            text = entry.name;
            break;
        case formatColumn:
            text = entry.format;
            break;
        case vendorColumn:
            text = entry.vendor;
            break;
        case locationColumn:
            text = entry.fileOrIdentifier;
            break;
        case statusColumn:
            text = view.statusText (row);
            // Blacklisted wins over active: red for a blacklisted entry even if it is active,
            // green for an active one and grey for the rest.
            colour = juce::Colour (entry.blacklisted ? 0xd9dc5a5au : (view.isActive (row) ? 0xd978c878u : 0x8ce6e6e6u));
            break;
        default:
            return;
    }

    g.setColour (colour);
    g.setFont (fontOf (15.0f));
    g.drawFittedText (text, scaled (6), 0, width > scaled (12) ? width - scaled (12) : 0, height,
                      juce::Justification::centredLeft, 1);
}
