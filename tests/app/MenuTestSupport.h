#pragma once

// The command target and the menu-bar model of the menu tests (the application
// object is both in the running program), seams that record every operation the
// menus run, and a text listing of a built menu to compare with a golden file.

#include "app/CorvaneMenuBar.h"
#include "app/CorvaneMainWindow.h"
#include "app/CorvaneMenuCommands.h"
#include "app/MainComponent.h"
#include "app/MainMenuLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace menu_test
{
// Forwards to the command table for one main component, as the application does.
class CommandTarget final : public juce::ApplicationCommandTarget
{
public:
    MainComponent* mainComponent = nullptr;

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override
    {
        corvane::menu_commands::getAllCommands (commands);
    }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& result) override
    {
        corvane::menu_commands::getCommandInfo (id, result, mainComponent);
    }
    bool perform (const InvocationInfo& info) override
    {
        return corvane::menu_commands::perform (info.commandID, mainComponent);
    }
};

// Forwards to the menu bar for one main component, as the application does.
class MenuModel final : public juce::MenuBarModel
{
public:
    MenuModel (juce::ApplicationCommandManager& managerToUse) : manager (managerToUse) {}

    MainComponent* mainComponent = nullptr;
    std::vector<int> selected;

    juce::StringArray getMenuBarNames() override { return corvane::menu_bar::getMenuBarNames(); }
    juce::PopupMenu getMenuForIndex (int index, const juce::String&) override
    {
        return corvane::menu_bar::getMenuForIndex (index, mainComponent, manager);
    }
    void menuItemSelected (int id, int) override
    {
        selected.push_back (id);
        corvane::menu_bar::dispatch (id, mainComponent);
    }

private:
    juce::ApplicationCommandManager& manager;
};

// The values the recording seams answer with; tests change them between menus.
struct SeamState
{
    bool canUndo = false, canRedo = false, canPaste = false, canSelectAll = false, canUpdateSfz = false;
    int primaryRegion = -1;
    std::pair<std::int64_t, std::int64_t> timeSelection { -1, -1 };
    int activeLayer = -1;
    juce::Array<int> selectedLayers;
    bool layerInClipboard = false;
    int projectRegions = 0;
    juce::Array<juce::File> recentFiles;
};

// Installs a recording operation in every seam: each appends its name to the log.
inline void installRecordingSeams (MainComponentCommandActions& actions, std::shared_ptr<std::vector<std::string>> log,
                                   std::shared_ptr<SeamState> state)
{
    const auto rec = [log] (std::string name) { return [log, name] { log->push_back (name); }; };

    actions.project.newProject = rec ("project.new");
    actions.project.updateSourceSfz = rec ("project.updateSfz");
    actions.project.canUpdateSourceSfz = [state] { return state->canUpdateSfz; };
    actions.project.exportProject = rec ("project.export");
    actions.project.countProjectRegions = [state] { return state->projectRegions; };
    actions.project.getRecentProjectFiles = [state] { return state->recentFiles; };

    actions.imports.importSfz = rec ("import.sfz");
    actions.imports.importSf2 = rec ("import.sf2");
    actions.imports.importPerrowNative = rec ("import.msamp");
    actions.openSettings = rec ("settings.open");

    auto& s = actions.sampleMap;
    s.loadSamples = rec ("samples.load");
    s.saveSelectedSamples = rec ("samples.save");
    s.saveSelectedSamplesAs = rec ("samples.saveAs");
    s.canUndo = [state] { return state->canUndo; };
    s.canRedo = [state] { return state->canRedo; };
    s.undo = rec ("map.undo");
    s.redo = rec ("map.redo");
    s.canPaste = [state] { return state->canPaste; };
    s.pasteRegions = rec ("map.paste");
    s.canSelectAll = [state] { return state->canSelectAll; };
    s.selectAll = rec ("map.selectAll");
    s.copySelectedRegions = rec ("map.copy");
    s.cutSelectedRegions = rec ("map.cut");
    s.deleteSelectedRegion = rec ("map.delete");
    s.getPrimaryRegionIndex = [state] { return state->primaryRegion; };
    s.getWaveformTimeSelection = [state] { return state->timeSelection; };
    s.getActiveLayerId = [state] { return state->activeLayer; };
    s.getSelectedLayerIds = [state] { return state->selectedLayers; };
    s.hasLayerInClipboard = [state] { return state->layerInClipboard; };
    s.addLayer = rec ("layer.add");
    s.renameLayer = rec ("layer.rename");
    s.duplicateLayer = rec ("layer.duplicate");
    s.copyLayer = rec ("layer.copy");
    s.pasteLayer = rec ("layer.paste");
    s.deleteLayer = rec ("layer.delete");
    s.mergeLayers = [log] (const juce::Array<int>& ids)
    {
        std::string line = "layer.merge";
        for (const auto id : ids)
            line += " " + std::to_string (id);
        log->push_back (line);
    };

    auto& m = s.samplesMenu;
    const std::pair<std::function<void()>*, const char*> samples[] = {
        { &m.onRemapUpSemitone, "remapUpSemitone" }, { &m.onRemapDownSemitone, "remapDownSemitone" },
        { &m.onRemapUpOctave, "remapUpOctave" }, { &m.onRemapDownOctave, "remapDownOctave" },
        { &m.onRemapVelocities, "remapVelocities" }, { &m.onVelocityCurve, "velocityCurve" },
        { &m.onMirrorVelocities, "mirrorVelocities" }, { &m.onMirrorNotes, "mirrorNotes" },
        { &m.onPivotOnCorner, "pivotOnCorner" }, { &m.onExtend, "extend" },
        { &m.onExtendHorizontally, "extendHorizontally" }, { &m.onExtendVertically, "extendVertically" },
        { &m.onAutomapByMetadata, "automapByMetadata" }, { &m.onAutomapByFileName, "automapByFileName" },
        { &m.onAutomapByPitchDetection, "automapByPitchDetection" }, { &m.onOptimizeMapping, "optimizeMapping" },
        { &m.onSetRootKeyToCentreNote, "setRootKeyToCentreNote" }, { &m.onRootKeyWidthOnly, "rootKeyWidthOnly" },
        { &m.onAutoFindLoop, "autoFindLoop" }, { &m.onQuickSetLoop, "quickSetLoop" },
        { &m.onOneCycleLoop, "oneCycleLoop" }, { &m.onLoopFromSelection, "loopFromSelection" },
        { &m.onSearchSelectionForLoop, "searchSelectionForLoop" }, { &m.onDoubleLoopLength, "doubleLoopLength" },
        { &m.onHalfLoopLength, "halfLoopLength" }, { &m.onLoopEndMinusOneSample, "loopEndMinusOneSample" },
        { &m.onLoopEndPlusOneSample, "loopEndPlusOneSample" }, { &m.onRemoveLoop, "removeLoop" },
        { &m.onAddOptimizedCrossfade, "addOptimizedCrossfade" }, { &m.onRemoveCrossfade, "removeCrossfade" },
        { &m.onSetStartToLoopStart, "setStartToLoopStart" }, { &m.onSetEndToLoopEnd, "setEndToLoopEnd" },
        { &m.onSplitAtTransients, "splitAtTransients" }, { &m.onMapSplits, "mapSplits" },
        { &m.onAdvancedSynthesis, "advancedSynthesis" },
    };
    for (const auto& [member, name] : samples)
        *member = rec (std::string ("samples.") + name);

    const auto zoom = [log] (const char* canvas)
    {
        MainComponentCommandActions::CanvasZoom z;
        z.zoomKeysBy = [log, canvas] (double amount)
        { log->push_back (std::string (canvas) + ".zoomKeys " + juce::String (amount, 1).toStdString()); };
        z.zoomVelocitiesBy = [log, canvas] (int amount)
        { log->push_back (std::string (canvas) + ".zoomVelocities " + std::to_string (amount)); };
        return z;
    };
    actions.sampleMapCanvas = zoom ("mapCanvas");
    actions.creatorCanvas = zoom ("creatorCanvas");
}

// One line an item: "+" enabled or "-" disabled, the id, the text, the shortcut in
// brackets when there is one, "(command)" for a command item; a separator is a
// line of dashes; a sub-menu's items follow indented.
inline void appendListing (const juce::PopupMenu& menu, juce::StringArray& lines, const juce::String& indent = {})
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
        {
            lines.add (indent + "----");
            continue;
        }

        juce::String line = indent + (item.isEnabled ? "+ " : "- ") + juce::String (item.itemID) + " " + item.text;
        if (item.shortcutKeyDescription.isNotEmpty())
            line << " [" << item.shortcutKeyDescription << "]";
        if (item.commandManager != nullptr)
            line << " (command)";
        if (item.isTicked)
            line << " (ticked)";
        lines.add (line);

        if (item.subMenu != nullptr)
            appendListing (*item.subMenu, lines, indent + "    ");
    }
}

inline juce::String listMenus (MainComponent* mainComponent, juce::ApplicationCommandManager& manager)
{
    juce::StringArray lines;
    const auto names = corvane::menu_bar::getMenuBarNames();
    for (int i = 0; i < names.size(); ++i)
    {
        lines.add ("== " + names[i]);
        appendListing (corvane::menu_bar::getMenuForIndex (i, mainComponent, manager), lines);
    }
    return lines.joinIntoString ("\n") + "\n";
}
// The titles' centres in the menu bar, in design units: each title is as wide as
// the menu look's font makes it plus the bar's height (JUCE's layout of the bar).
inline std::vector<juce::Point<float>> titleCentres()
{
    struct Names final : public juce::MenuBarModel
    {
        juce::StringArray getMenuBarNames() override { return corvane::menu_bar::getMenuBarNames(); }
        juce::PopupMenu getMenuForIndex (int, const juce::String&) override { return {}; }
        void menuItemSelected (int, int) override {}
    } names;

    MainMenuLookAndFeel look;
    juce::MenuBarComponent bar (&names);
    bar.setLookAndFeel (&look);
    bar.setSize (CorvaneMainWindow::designWidth, CorvaneMainWindow::menuBarHeight);

    std::vector<juce::Point<float>> centres;
    int x = 0;
    const auto titles = corvane::menu_bar::getMenuBarNames();
    for (int i = 0; i < titles.size(); ++i)
    {
        const auto width = look.getMenuBarItemWidth (bar, i, titles[i]);
        centres.push_back ({ (float) x + (float) width / 2.0f, (float) CorvaneMainWindow::menuBarHeight / 2.0f });
        x += width;
    }
    bar.setLookAndFeel (nullptr);
    return centres;
}
} // namespace menu_test
