#pragma once

#include "ui/CorvaneSamplesMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MainComponent;

// The menu bar's seven menus, built afresh from the main component's live state
// each time one is shown, and the dispatcher of their plain items. The application
// object is the menu-bar model and forwards to these functions.
//
// Two kinds of item: command items, bound to the application's command manager,
// whose text, shortcut and enabled state come from the command table and which the
// command manager performs; and plain items, carried out by dispatch(). The
// framework reports every choice to the model, command items included, so
// dispatch() ignores the ids the command manager performs and each choice runs once.
//
// A plain item whose interface is absent (MainComponentCommandTargets) is disabled.
// Without a main component every plain item is disabled, the "Recent" sub-menu is
// empty, and dispatch() does nothing.
//
// Message thread only.
namespace corvane::menu_bar
{
enum ItemId : int
{
    importSamples = 8192,
    importSfz = 8193,
    importSf2 = 8194,
    importPerrowNative = 8195,
    saveSamplesAs = 9473,
    exportProject = 9479,
    addLayer = 8704,
    renameLayer = 8705,
    duplicateLayer = 8706,
    copyLayer = 8707,
    pasteLayer = 8708,
    deleteLayer = 8709,
    mergeLayers = 8710,
    settings = 8711,
    aboutCorvane = 8712,
    userManual = 8714,
    checkForUpdates = 8715,
    firstRecentProject = 12288,
    maximumRecentProjects = 100
};

enum MenuIndex : int
{
    fileMenu,
    editMenu,
    viewMenu,
    samplesMenu,
    layersMenu,
    optionsMenu,
    helpMenu
};

// "File", "Edit", "View", "Samples", "Layers", "Options", "Help".
juce::StringArray getMenuBarNames();

// The menu of a top-level index; an empty menu for any other index.
juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, MainComponent* mainComponent,
                                 juce::ApplicationCommandManager& commandManager);

// Carries out a chosen plain item; nothing for the ids the command manager performs,
// for unknown ids and without a main component.
void dispatch (int menuItemId, MainComponent* mainComponent);

// Whether the menus show the id as a command item, which the command manager
// performs. "Mirror Notes" is a plain item in the menus although its key is a command.
bool isPerformedByCommandManager (int menuItemId);

// The plain item's operation on the main component as it is now, or empty when it
// has none (its interface is absent, or the id is not a plain item).
std::function<void()> getPlainItemAction (int menuItemId, MainComponent& mainComponent);

// The Samples menu's enable flags for the menu bar; all false without a main
// component or off the Sample Map page.
corvane::samples_menu::State getSamplesMenuState (const MainComponent* mainComponent);

// The text of a recent project's item: the path with the home folder shortened to
// "~" (only at a whole folder name), else the full path.
juce::String getRecentProjectText (const juce::File& file, const juce::String& homePath);
} // namespace corvane::menu_bar
