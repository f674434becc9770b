/*
 * Builds one top-level menu at a time from the state of the main component, and later turns the id
 * of a chosen plain item into an operation and runs it. getMenuForIndex picks a builder; the
 * builders add command items by id, and hand plain items to addPlainItem together with an enabling
 * rule. Both addPlainItem and dispatch ask getPlainItemAction for the operation, so an item is
 * enabled and performed through the same lookup. No menu state is kept between building and
 * choosing, so conditions that may have changed meanwhile are read again when the choice arrives.
 */
#include "app/CorvaneMenuBar.h"

#include "app/CorvaneMenuCommands.h"
#include "app/MainComponent.h"

namespace corvane::menu_bar
{
namespace
{
namespace commands = corvane::menu_commands;
namespace items = corvane::samples_menu;

// With a count of 0 no index passes, and a "none" index of -1 fails as well, so callers can test
// an index before getReference without a separate check for an empty array.
bool isValidIndex (int index, int count)
{
    return index >= 0 && index < count;
}

// An empty function stands for "no operation" throughout this code; calling one would throw
// std::bad_function_call, so it is tested first.
bool hasAction (const std::function<void()>& action)
{
    return static_cast<bool> (action);
}

// A snapshot of the layer facts that the Layers menu needs, read once per build so that its items
// agree with each other. The defaults leave every item that depends on a layer or the clipboard
// disabled.
struct LayerState
{
    // -1 means no active layer; activeLayerIsSelected accepts ids above 0.
    int activeLayerId = -1;
    juce::Array<int> selectedLayerIds;
    bool clipboardHoldsLayer = false;
};

// Without the page's commands: no active layer, none selected, an empty clipboard.
LayerState readLayerState (const MainComponent& mainComponent)
{
    LayerState state;
    if (const auto* page = mainComponent.getCommandTargets().sampleMap)
    {
        state.activeLayerId = page->activeLayer();
        state.selectedLayerIds = page->selectedLayers();
        state.clipboardHoldsLayer = page->layerClipboardFilled();
    }
    return state;
}

// The recent projects through the project commands; none without them.
juce::Array<juce::File> recentProjectFiles (const MainComponent& mainComponent)
{
    const auto* project = mainComponent.getCommandTargets().project;
    return project != nullptr ? project->getRecentProjectFiles() : juce::Array<juce::File>();
}

// Without project commands the count is 0, which keeps Export disabled.
int projectRegionCount (const MainComponent& mainComponent)
{
    const auto* project = mainComponent.getCommandTargets().project;
    return project != nullptr ? project->countProjectRegions() : 0;
}

// The item's import through the import commands, or empty when the format has none.
std::function<void()> importAction (const MainComponent& mainComponent, InstrumentImportCommands::Format format)
{
    // This runs when the menu is built and again when the item is chosen, so the format's
    // availability is asked both times.
    auto* imports = mainComponent.getCommandTargets().imports;
    if (imports == nullptr || ! imports->canImportInstrument (format))
        return {};
    // The action holds a plain pointer and does not own the import commands, so it must be run
    // while they still exist. dispatch runs it at once; addPlainItem just tests it and drops it.
    return [imports, format]
    { imports->importInstrument (format); };
}

// The call on the page's commands, or empty without them.
std::function<void()> onPage (const MainComponent& mainComponent, void (SampleMapPageCommands::*call)())
{
    auto* page = mainComponent.getCommandTargets().sampleMap;
    if (page == nullptr)
        return {};
    // The parentheses around page->*call are needed, because a function call binds tighter than
    // ->*.
    return [page, call]
    { (page->*call)(); };
}

bool activeLayerIsSelected (const LayerState& layers)
{
    // With active layer 3, a selection of 2 and 3 passes and a selection of 2 alone does not. Ids
    // of 0 or below fail whatever is selected.
    return layers.activeLayerId > 0 && layers.selectedLayerIds.contains (layers.activeLayerId);
}

// The ids that act only while the Sample Map page is shown.
bool needsSampleMapPage (int id)
{
    // A Samples menu item is recognised by having a text in that menu's own table, so its ids need
    // not be listed here.
    if (items::getItemText (id).isNotEmpty())
        return true;
    // This relies on the layer ids being consecutive, 8704 to 8710. A layer item with an id
    // outside that range would not be held back by this test, and settings at 8711 is rightly
    // outside it.
    return id >= addLayer && id <= mergeLayers;
}

void addPlainItem (juce::PopupMenu& menu, MainComponent* mainComponent, int id, const juce::String& text, bool rule)
{
    // The order matters: the null test protects the dereference, and the lookup is skipped when
    // the rule already fails. The action is fetched to see whether there is one; it is not run
    // here.
    const bool enabled = mainComponent != nullptr && rule && hasAction (getPlainItemAction (id, *mainComponent));
    menu.addItem (id, text, enabled, false);
}

// Item ids encode the position in the recent list, which getPlainItemAction turns back into an
// index when the item is chosen.
juce::PopupMenu buildRecentMenu (MainComponent* mainComponent)
{
    juce::PopupMenu recent;
    if (mainComponent == nullptr)
        return recent;

    const auto files = recentProjectFiles (*mainComponent);
    if (files.isEmpty())
    {
        // The placeholder borrows the first recent id, but it is disabled and so cannot be chosen.
        recent.addItem (firstRecentProject, "No Recent", false, false);
        return recent;
    }

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    // The cap keeps ids inside the range that getPlainItemAction accepts: 150 files give 100
    // items, with ids 12288 to 12387. The cast gives jmin two arguments of the same type.
    for (int i = 0; i < juce::jmin (files.size(), (int) maximumRecentProjects); ++i)
        recent.addItem (firstRecentProject + i, getRecentProjectText (files.getReference (i), home), true, false);
    return recent;
}

juce::PopupMenu buildFileMenu (MainComponent* mainComponent, juce::ApplicationCommandManager& commandManager)
{
    juce::PopupMenu menu;
    // addCommandItem adds nothing for an id the command manager does not know, so the commands
    // must be registered before this menu is built.
    menu.addCommandItem (&commandManager, commands::newProject);
    menu.addCommandItem (&commandManager, commands::openProject);
    menu.addSubMenu ("Recent", buildRecentMenu (mainComponent));
    menu.addSeparator();
    menu.addCommandItem (&commandManager, commands::saveProject);
    menu.addCommandItem (&commandManager, commands::saveProjectAs);
    menu.addCommandItem (&commandManager, commands::updateSfz);
    // The selected samples written back to their files, or to a chosen file or folder.
    menu.addCommandItem (&commandManager, commands::saveSamples, "Save Samples");
    addPlainItem (menu, mainComponent, saveSamplesAs, "Save Samples As",
                  mainComponent != nullptr && mainComponent->canSaveSamples());
    menu.addSeparator();

    // Evaluated once for the four import items; it is false without a main component, so none of
    // them is enabled then.
    const bool sampleMapShown = mainComponent != nullptr && mainComponent->isSampleMapPageShown();
    juce::PopupMenu import;
    addPlainItem (import, mainComponent, importSfz, "SFZ", sampleMapShown);
    addPlainItem (import, mainComponent, importSf2, "SF2", sampleMapShown);
    addPlainItem (import, mainComponent, importPerrowNative, "MSAMP", sampleMapShown);
    import.addSeparator();
    addPlainItem (import, mainComponent, importSamples, "Samples", sampleMapShown);
    // The sub-menu is passed by value, so it must be filled before this call; items added to it
    // afterwards would not appear.
    menu.addSubMenu ("Import", import);

    // Export needs at least one region in the project, whichever page is shown.
    addPlainItem (menu, mainComponent, exportProject, "Export",
                  mainComponent != nullptr && projectRegionCount (*mainComponent) > 0);
    menu.addSeparator();
    menu.addCommandItem (&commandManager, commands::quit);
    return menu;
}

// Needs no main component: these are all command items, whose enabled state reaches them through
// the command manager.
juce::PopupMenu buildEditMenu (juce::ApplicationCommandManager& commandManager)
{
    juce::PopupMenu menu;
    for (const auto id : { commands::undo, commands::redo, commands::selectAll })
        menu.addCommandItem (&commandManager, id);
    menu.addSeparator();
    for (const auto id : { commands::copy, commands::paste, commands::cut, commands::deleteRegions })
        menu.addCommandItem (&commandManager, id);
    return menu;
}

// A View item: performed by the command manager, showing the key of the command
// table as this platform describes it. It is enabled as its command is, so that a
// zoom with no canvas behind it cannot be chosen.
void addViewCommandItem (juce::PopupMenu& menu, juce::ApplicationCommandManager& commandManager, int commandId,
                         const juce::String& text, const juce::String& shortcutText)
{
    juce::ApplicationCommandInfo info (commandId);
    // getTargetForCommand also fills info with the target's current state, so it has to run before
    // the flags are read; && guarantees that order. No target means the item is disabled.
    const bool enabled = commandManager.getTargetForCommand (commandId, info) != nullptr
                         && (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;

    // The item is put together by hand because addCommandItem offers no way to pass a shortcut
    // text.
    juce::PopupMenu::Item item;
    item.itemID = commandId;
    item.text = text;
    // With the manager set, choosing the item makes the framework invoke the command, so dispatch
    // must not perform it too.
    item.commandManager = &commandManager;
    item.shortcutKeyDescription = shortcutText;
    item.isEnabled = enabled;
    item.isTicked = false;
    menu.addItem (std::move (item));
}

// Describes the first default key in the command table, not a key reassigned in the command
// manager. A command that is unknown or has no default key gives an empty text.
juce::String describeDefaultKey (int commandId)
{
    if (const auto* command = commands::findCommand (commandId); command != nullptr && ! command->defaultKeys.empty())
        return command->defaultKeys.front().getTextDescription();
    return {};
}

juce::PopupMenu buildViewMenu (juce::ApplicationCommandManager& commandManager)
{
    juce::PopupMenu menu;
    const auto add = [&] (int id, const char* text)
    { addViewCommandItem (menu, commandManager, id, text, describeDefaultKey (id)); };
    add (commands::zoomIn, "Zoom In");
    add (commands::zoomOut, "Zoom Out");
    menu.addSeparator();
    add (commands::zoomInHorizontally, "Zoom In Horizontally");
    add (commands::zoomOutHorizontally, "Zoom Out Horizontally");
    add (commands::zoomInVertically, "Zoom In Vertically");
    add (commands::zoomOutVertically, "Zoom Out Vertically");
    return menu;
}

juce::PopupMenu buildSamplesMenu (MainComponent* mainComponent, juce::ApplicationCommandManager& commandManager)
{
    juce::PopupMenu menu;
    // Without the page's commands every plain item is disabled.
    auto* page = mainComponent != nullptr ? mainComponent->getCommandTargets().sampleMap : nullptr;
    // The local keeps the page's actions alive while populateMenu reads them through the pointer;
    // it is gone once this function returns.
    const auto available = page != nullptr ? page->samplesMenuActions() : items::Callbacks {};
    items::populateMenu (menu, getSamplesMenuState (mainComponent), &commandManager, &available);
    return menu;
}

juce::PopupMenu buildLayersMenu (MainComponent* mainComponent)
{
    juce::PopupMenu menu;
    const bool shown = mainComponent != nullptr && mainComponent->isSampleMapPageShown();
    // shown is true only with a main component, so the dereference is reached with a valid
    // pointer. Off the page the default state is used and the page is not asked.
    const auto layers = shown ? readLayerState (*mainComponent) : LayerState {};
    const bool activeSelected = activeLayerIsSelected (layers);

    addPlainItem (menu, mainComponent, addLayer, "Add Layer", shown);
    menu.addSeparator();
    // Rename, Duplicate and Copy work on the active layer, which must also be part of the
    // selection.
    addPlainItem (menu, mainComponent, renameLayer, "Rename Layer", shown && activeSelected);
    addPlainItem (menu, mainComponent, duplicateLayer, "Duplicate Layer", shown && activeSelected);
    menu.addSeparator();
    addPlainItem (menu, mainComponent, copyLayer, "Copy Layer", shown && activeSelected);
    addPlainItem (menu, mainComponent, pasteLayer, "Paste Layer", shown && layers.clipboardHoldsLayer);
    menu.addSeparator();
    // Delete works on the whole selection, so one selected layer is enough and none need be
    // active; Merge needs two or more.
    addPlainItem (menu, mainComponent, deleteLayer, "Delete Layer", shown && ! layers.selectedLayerIds.isEmpty());
    addPlainItem (menu, mainComponent, mergeLayers, "Merge Layers", shown && layers.selectedLayerIds.size() >= 2);
    return menu;
}

juce::PopupMenu buildOptionsMenu (MainComponent* mainComponent)
{
    juce::PopupMenu menu;
    // The rule is constant, so the item is enabled exactly when the settings interface is present.
    addPlainItem (menu, mainComponent, settings, "Settings", true);
    return menu;
}

juce::PopupMenu buildHelpMenu (MainComponent* mainComponent)
{
    juce::PopupMenu menu;
    addPlainItem (menu, mainComponent, aboutCorvane, "About Corvane", true);
    addPlainItem (menu, mainComponent, userManual, "User Manual", true);
    addPlainItem (menu, mainComponent, checkForUpdates, "Check for Updates", true);
    return menu;
}
} // namespace

// The order must match MenuIndex, because a menu is later requested by its position: "Samples" is
// at 3, the value of samplesMenu.
juce::StringArray getMenuBarNames()
{
    return { "File", "Edit", "View", "Samples", "Layers", "Options", "Help" };
}

juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, MainComponent* mainComponent,
                                 juce::ApplicationCommandManager& commandManager)
{
    switch (topLevelMenuIndex)
    {
        case fileMenu:
            return buildFileMenu (mainComponent, commandManager);
        case editMenu:
            return buildEditMenu (commandManager);
        case viewMenu:
            return buildViewMenu (commandManager);
        case samplesMenu:
            return buildSamplesMenu (mainComponent, commandManager);
        case layersMenu:
            return buildLayersMenu (mainComponent);
        case optionsMenu:
            return buildOptionsMenu (mainComponent);
        case helpMenu:
            return buildHelpMenu (mainComponent);
        default:
            return {};
    }
}

// An id counts as performed by the manager when it is in the command table. Without the exception,
// dispatch would drop a chosen Mirror Notes, since its id is in that table too.
bool isPerformedByCommandManager (int menuItemId)
{
    return commands::findCommand (menuItemId) != nullptr && menuItemId != items::mirrorNotes;
}

// Ids are tried in turn as command ids, Samples menu ids, fixed items and recent projects. An
// empty result disables the item in addPlainItem and makes dispatch do nothing.
std::function<void()> getPlainItemAction (int menuItemId, MainComponent& mainComponent)
{
    if (isPerformedByCommandManager (menuItemId))
        return {};

    // The actions below capture this pointer by value, so the main component must outlive them.
    auto* main = &mainComponent;
    const auto& targets = mainComponent.getCommandTargets();
    using Format = InstrumentImportCommands::Format;
    using Page = SampleMapPageCommands;

    if (items::getItemText (menuItemId).isNotEmpty())
    {
        if (targets.sampleMap == nullptr)
            return {};
        const auto actions = targets.sampleMap->samplesMenuActions();
        const auto* action = items::findAction (menuItemId, actions);
        // The action is copied out because the pointer leads into the local actions, which end
        // with this call.
        return action != nullptr ? *action : std::function<void()>();
    }

    switch (menuItemId)
    {
        case importSamples:
        case saveSamplesAs:
        {
            auto* files = targets.sampleFiles;
            if (files == nullptr)
                return {};
            if (menuItemId == importSamples)
                return [files]
                { files->loadSample(); };
            return [files]
            { files->saveSampleAs(); };
        }
        case importSfz:
            return importAction (mainComponent, Format::sfz);
        case importSf2:
            return importAction (mainComponent, Format::sf2);
        case importPerrowNative:
            return importAction (mainComponent, Format::perrowNative);
        case exportProject:
            if (auto* project = targets.project)
                return [project]
                { project->exportProject(); };
            return {};
        case addLayer:
            return onPage (mainComponent, &Page::addNewLayer);
        case renameLayer:
            return onPage (mainComponent, &Page::renameActiveLayer);
        case duplicateLayer:
            return onPage (mainComponent, &Page::duplicateActiveLayer);
        case copyLayer:
            return onPage (mainComponent, &Page::copyActiveLayer);
        case deleteLayer:
            return onPage (mainComponent, &Page::deleteSelectedLayers);
        case settings:
            if (auto* dialog = targets.settings)
                return [dialog]
                { dialog->openSettings(); };
            return {};
        case aboutCorvane:
            return [main]
            { main->openAbout(); };
        case userManual:
            return [main]
            { main->openUserManual(); };
        case checkForUpdates:
            return [main]
            { main->checkForUpdates(); };

        case pasteLayer:
            if (targets.sampleMap == nullptr)
                return {};
            // The clipboard is tested when the action runs, as the item's enabled flag dates from
            // when the menu was built.
            return [main]
            {
                if (auto* page = main->getCommandTargets().sampleMap; page != nullptr && page->layerClipboardFilled())
                    page->pasteCopiedLayer();
            };

        case mergeLayers:
            if (targets.sampleMap == nullptr)
                return {};
            return [main]
            {
                // The layers merged are those selected when the action runs, not when the menu was
                // built. A missing page gives an empty selection, so the size test also protects
                // the call on page.
                auto* page = main->getCommandTargets().sampleMap;
                const auto selected = page != nullptr ? page->selectedLayers() : juce::Array<int>();
                if (selected.size() >= 2)
                    page->mergeLayerSet (selected);
            };

        default:
            break;
    }

    // The upper bound is exclusive: 12291 gives position 3, and 12388 is no recent project.
    if (menuItemId >= firstRecentProject && menuItemId < firstRecentProject + maximumRecentProjects)
    {
        // The list is read again when the item is chosen: a stale menu opens the file
        // now at that position, or nothing.
        const auto position = menuItemId - firstRecentProject;
        return [main, position]
        {
            // The list is a local copy, so the file handed to openRecentFile stays valid even if
            // opening it changes the recent list.
            const auto files = recentProjectFiles (*main);
            if (isValidIndex (position, files.size()))
                main->openRecentFile (files.getReference (position));
        };
    }

    return {};
}

void dispatch (int menuItemId, MainComponent* mainComponent)
{
    if (mainComponent == nullptr || isPerformedByCommandManager (menuItemId))
        return;

    // The page may have changed since the menu was built, so the enabled flag shown then is not
    // enough.
    if (needsSampleMapPage (menuItemId) && ! mainComponent->isSampleMapPageShown())
        return;

    if (const auto action = getPlainItemAction (menuItemId, *mainComponent))
        action();
}

// The rules here are separate from those in the command table's ruleHolds; a change to when a
// Samples item is available may have to be made in both.
items::State getSamplesMenuState (const MainComponent* mainComponent)
{
    items::State state;
    if (mainComponent == nullptr || ! mainComponent->isSampleMapPageShown())
        return state;

    const auto& regions = mainComponent->getSampleMapRegions();
    const auto selected = mainComponent->getSelectedRegionIndices();
    const auto primary = mainComponent->getPrimaryRegionIndex();
    const bool hasSelection = ! selected.isEmpty();

    // These five flags ask for a selection and do not check its indices.
    state.mappingEnabled = hasSelection;
    state.automapEnabled = hasSelection;
    state.autoLoopEnabled = hasSelection;
    state.cycleLoopEnabled = hasSelection;
    state.splitAtTransientsEnabled = hasSelection;

    const auto* page = mainComponent->getCommandTargets().sampleMap;
    const auto range = page != nullptr ? page->waveformTimeSelection() : std::pair<std::int64_t, std::int64_t> (-1, -1);
    // The two ends may come in either order: 500 to 200 counts as a range, while 300 to 300 is
    // empty and does not. The pair of -1 used without a page fails the sign tests.
    const bool rangeSelected = primary >= 0 && range.first >= 0 && range.second >= 0 && range.first != range.second;
    state.loopFromSelectionEnabled = rangeSelected;
    state.searchSelectionEnabled = rangeSelected;

    // Starting from hasSelection makes an empty selection false, where the loop alone would leave
    // it true. With 5 regions, a selection of 1 and 7 fails on 7.
    bool allValid = hasSelection;
    for (const auto index : selected)
        allValid = allValid && isValidIndex (index, regions.size());

    state.loopEditEnabled = mainComponent->hasValidLoop();
    state.crossfadeEnabled = state.loopEditEnabled;

    // The index test must come first, since getReference needs an index inside the array.
    state.mapSplitsEnabled = isValidIndex (primary, regions.size())
                             && ! regions.getReference (primary).pendingSplitMarkers.isEmpty();
    state.advancedSynthesisEnabled = allValid;
    return state;
}

juce::String getRecentProjectText (const juce::File& file, const juce::String& homePath)
{
    const auto path = file.getFullPathName();
    // An empty home would otherwise match the leading "/" of an absolute path and put "~" in front
    // of it.
    if (homePath.isEmpty())
        return path;
    if (path == homePath)
        return "~";
    // The added "/" prevents a match inside a folder name. With home "/home/me", "/home/me/kit/a"
    // becomes "~/kit/a" and "/home/mel/a" stays whole.
    if (path.startsWith (homePath + "/"))
        return "~" + path.substring (homePath.length());
    return path;
}
} // namespace corvane::menu_bar
