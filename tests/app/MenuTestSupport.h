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
#include <map>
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
    // Not owned, and null until the test sets it. It is read afresh on each call, so pointing it
    // at another component takes effect with the next query or command.
    MainComponent* mainComponent = nullptr;

    // Ends the chain of targets here: a command this target does not perform is not passed on to a
    // further one.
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
        // The result matters to JUCE: false means the command was not handled here, and the search
        // for a target goes on.
        return corvane::menu_commands::perform (info.commandID, mainComponent);
    }
};

// Forwards to the menu bar for one main component, as the application does.
class MenuModel final : public juce::MenuBarModel
{
public:
    // Keeps a reference to the manager, which must outlive the model.
    MenuModel (juce::ApplicationCommandManager& managerToUse) : manager (managerToUse) {}

    MainComponent* mainComponent = nullptr;
    // The ids in the order they were chosen, repeats included; nothing here clears it between
    // menus.
    std::vector<int> selected;

    juce::StringArray getMenuBarNames() override { return corvane::menu_bar::getMenuBarNames(); }
    juce::PopupMenu getMenuForIndex (int index, const juce::String&) override
    {
        // Builds the menu anew on each call from the component's present state, so a menu fetched
        // earlier does not follow later changes. The index is the position in getMenuBarNames();
        // the title passed along is ignored.
        return corvane::menu_bar::getMenuForIndex (index, mainComponent, manager);
    }
    void menuItemSelected (int id, int) override
    {
        // Noted before the dispatch, so the id is on record even when the dispatch has no visible
        // effect.
        selected.push_back (id);
        corvane::menu_bar::dispatch (id, mainComponent);
    }

private:
    juce::ApplicationCommandManager& manager;
};

// The values the recording seams answer with; tests change them between menus.
struct SeamState
{
    // A fresh state says no to each of these questions and has empty lists and no regions, so a
    // test switches on just what its menu needs.
    bool canUndo = false, canRedo = false, canPaste = false, canSelectAll = false, canUpdateSfz = false;
    int primaryRegion = -1;
    std::pair<std::int64_t, std::int64_t> timeSelection { -1, -1 };
    int activeLayer = -1;
    juce::Array<int> selectedLayers;
    bool layerInClipboard = false;
    int projectRegions = 0;
    juce::Array<juce::File> recentFiles;
};

// Every command interface, each operation appending its name to the log and each
// state answered from the SeamState.
class RecordingCommands final : public ProjectCommands,
                                public SampleFileCommands,
                                public InstrumentImportCommands,
                                public SettingsCommands,
                                public SampleMapPageCommands
{
public:
    // The canvases are built from the member log, not from the parameter, which has been moved
    // from by then. This works because log is declared before them: members are initialised in
    // order of declaration, and moving the canvases above it would hand them an uninitialised
    // pointer.
    RecordingCommands (std::shared_ptr<std::vector<std::string>> logToUse, std::shared_ptr<SeamState> stateToUse)
        : log (std::move (logToUse)), state (std::move (stateToUse)), mapCanvas (log, "mapCanvas"), creatorCanvas (log, "creatorCanvas")
    {
    }

    // Points every interface of the targets at this recorder.
    void installOn (MainComponentCommandTargets& targets)
    {
        // The targets get addresses of this object and of two of its members, so the recorder must
        // not be copied or moved elsewhere in place of the installed one.
        targets.project = this;
        targets.sampleFiles = this;
        targets.imports = this;
        targets.settings = this;
        targets.sampleMap = this;
        // One recorder for each canvas, so that the name at the front of a log line tells which of
        // the two a zoom command reached.
        targets.sampleMapCanvas = &mapCanvas;
        targets.creatorCanvas = &creatorCanvas;
    }

    void newProject() override { record ("project.new"); }
    bool canUpdateSourceSfz() const override { return state->canUpdateSfz; }
    void updateSourceSfz() override { record ("project.updateSfz"); }
    void exportProject() override { record ("project.export"); }
    int countProjectRegions() const override { return state->projectRegions; }
    juce::Array<juce::File> getRecentProjectFiles() const override { return state->recentFiles; }
    void requestQuit() override { record ("project.quit"); }

    void loadSample() override { record ("samples.load"); }
    void saveSample() override { record ("samples.save"); }
    void saveSampleAs() override { record ("samples.saveAs"); }

    // The one answer that does not come from the state: importing is possible in each format,
    // whatever the test sets.
    bool canImportInstrument (Format) const override { return true; }
    void importInstrument (Format format) override
    {
        // A format other than sfz and sf2 is logged as "import.msamp", so a newly added format
        // would appear under that name until it gets a case of its own.
        record (format == Format::sfz ? "import.sfz" : format == Format::sf2 ? "import.sf2"
                                                                             : "import.msamp");
    }

    void openSettings() override { record ("settings.open"); }

    bool canUndoStep() const override { return state->canUndo; }
    bool canRedoStep() const override { return state->canRedo; }
    void undoStep() override { record ("map.undo"); }
    void redoStep() override { record ("map.redo"); }
    bool canPasteClipboard() const override { return state->canPaste; }
    void pasteClipboard() override { record ("map.paste"); }
    void copySelectedRegionsToClipboard() override { record ("map.copy"); }
    void cutSelectedRegionsToClipboard() override { record ("map.cut"); }
    void removeSelectedRegions() override { record ("map.delete"); }
    bool canSelectAllRegions() const override { return state->canSelectAll; }
    void selectAllRegions() override { record ("map.selectAll"); }
    int primarySelectedRegion() const override { return state->primaryRegion; }
    std::pair<std::int64_t, std::int64_t> waveformTimeSelection() const override { return state->timeSelection; }

    corvane::samples_menu::Callbacks samplesMenuActions() override
    {
        corvane::samples_menu::Callbacks m;
        // Pairs the address of each callback in the local m with its log name. A callback missing
        // from this table keeps its initial value and leaves no line in the log, so a new menu
        // action needs a row here.
        const std::pair<std::function<void()>*, const char*> samples[] = {
            { &m.onRemapUpSemitone, "remapUpSemitone" },
            { &m.onRemapDownSemitone, "remapDownSemitone" },
            { &m.onRemapUpOctave, "remapUpOctave" },
            { &m.onRemapDownOctave, "remapDownOctave" },
            { &m.onRemapVelocities, "remapVelocities" },
            { &m.onVelocityCurve, "velocityCurve" },
            { &m.onMirrorVelocities, "mirrorVelocities" },
            { &m.onMirrorNotes, "mirrorNotes" },
            { &m.onPivotOnCorner, "pivotOnCorner" },
            { &m.onExtend, "extend" },
            { &m.onExtendHorizontally, "extendHorizontally" },
            { &m.onExtendVertically, "extendVertically" },
            { &m.onAutomapByMetadata, "automapByMetadata" },
            { &m.onAutomapByFileName, "automapByFileName" },
            { &m.onAutomapByPitchDetection, "automapByPitchDetection" },
            { &m.onOptimizeMapping, "optimizeMapping" },
            { &m.onSetRootKeyToCentreNote, "setRootKeyToCentreNote" },
            { &m.onRootKeyWidthOnly, "rootKeyWidthOnly" },
            { &m.onAutoFindLoop, "autoFindLoop" },
            { &m.onQuickSetLoop, "quickSetLoop" },
            { &m.onOneCycleLoop, "oneCycleLoop" },
            { &m.onLoopFromSelection, "loopFromSelection" },
            { &m.onSearchSelectionForLoop, "searchSelectionForLoop" },
            { &m.onDoubleLoopLength, "doubleLoopLength" },
            { &m.onHalfLoopLength, "halfLoopLength" },
            { &m.onLoopEndMinusOneSample, "loopEndMinusOneSample" },
            { &m.onLoopEndPlusOneSample, "loopEndPlusOneSample" },
            { &m.onRemoveLoop, "removeLoop" },
            { &m.onAddOptimizedCrossfade, "addOptimizedCrossfade" },
            { &m.onRemoveCrossfade, "removeCrossfade" },
            { &m.onSetStartToLoopStart, "setStartToLoopStart" },
            { &m.onSetEndToLoopEnd, "setEndToLoopEnd" },
            { &m.onSplitAtTransients, "splitAtTransients" },
            { &m.onMapSplits, "mapSplits" },
            { &m.onAdvancedSynthesis, "advancedSynthesis" },
        };
        // Each callback holds its own share of the log and its finished line, such as
        // "samples.extend", and no pointer to the recorder. It therefore stays usable after m is
        // returned by value, and even after the recorder is gone.
        for (const auto& [member, name] : samples)
            *member = [l = log, line = std::string ("samples.") + name]
            { l->push_back (line); };
        return m;
    }

    int activeLayer() const override { return state->activeLayer; }
    juce::Array<int> selectedLayers() const override { return state->selectedLayers; }
    bool layerClipboardFilled() const override { return state->layerInClipboard; }
    void addNewLayer() override { record ("layer.add"); }
    void renameActiveLayer() override { record ("layer.rename"); }
    void duplicateActiveLayer() override { record ("layer.duplicate"); }
    void copyActiveLayer() override { record ("layer.copy"); }
    void pasteCopiedLayer() override { record ("layer.paste"); }
    void deleteSelectedLayers() override { record ("layer.delete"); }
    void mergeLayerSet (const juce::Array<int>& ids) override
    {
        // The ids follow in the order given: 2 and 5 give "layer.merge 2 5", and an empty array
        // gives "layer.merge" alone.
        std::string line = "layer.merge";
        for (const auto id : ids)
            line += " " + std::to_string (id);
        record (line);
    }

private:
    class RecordingCanvas final : public CanvasZoomCommands
    {
    public:
        RecordingCanvas (std::shared_ptr<std::vector<std::string>> logToUse, std::string canvasName)
            : log (std::move (logToUse)), name (std::move (canvasName))
        {
        }

        void zoomKeysBy (double amount) override
        {
            // Written with one decimal, so 1.5 on the map canvas gives "mapCanvas.zoomKeys 1.5";
            // amounts that differ only beyond the first decimal look the same in the log.
            log->push_back (name + ".zoomKeys " + juce::String (amount, 1).toStdString());
        }
        void zoomVelocitiesBy (int amount) override { log->push_back (name + ".zoomVelocities " + std::to_string (amount)); }

    private:
        std::shared_ptr<std::vector<std::string>> log;
        std::string name;
    };

    void record (const std::string& line) { log->push_back (line); }

    // Shared with the test, which reads it, with both canvases and with the callbacks handed out
    // by samplesMenuActions().
    std::shared_ptr<std::vector<std::string>> log;
    std::shared_ptr<SeamState> state;
    RecordingCanvas mapCanvas, creatorCanvas;
};

// Points every interface of the targets at a new recorder, which the caller keeps for
// as long as the targets are used.
inline std::unique_ptr<RecordingCommands> installRecordingSeams (MainComponentCommandTargets& targets,
                                                                 std::shared_ptr<std::vector<std::string>> log,
                                                                 std::shared_ptr<SeamState> state)
{
    auto seams = std::make_unique<RecordingCommands> (std::move (log), std::move (state));
    // The recorder lives on the heap, so the addresses installed here stay good when the owning
    // pointer is returned to the caller. Discarding the result destroys the recorder at once and
    // leaves the targets dangling.
    seams->installOn (targets);
    return seams;
}

// One line an item: "+" enabled or "-" disabled, the id, the text, the shortcut in
// brackets when there is one, "(command)" for a command item; a separator is a
// line of dashes; a sub-menu's items follow indented.
inline void appendListing (const juce::PopupMenu& menu, juce::StringArray& lines, const juce::String& indent = {})
{
    // The iterator visits this menu's own items only; sub-menus are reached by the recursion at
    // the end of the loop, which is what lets each level have its own indent.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
        {
            lines.add (indent + "----");
            continue;
        }

        // For example, an enabled, ticked item with id 7, text "Snap" and shortcut "S" becomes "+
        // 7 Snap [S] (ticked)".
        juce::String line = indent + (item.isEnabled ? "+ " : "- ") + juce::String (item.itemID) + " " + item.text;
        if (item.shortcutKeyDescription.isNotEmpty())
            line << " [" << item.shortcutKeyDescription << "]";
        if (item.commandManager != nullptr)
            line << " (command)";
        if (item.isTicked)
            line << " (ticked)";
        lines.add (line);

        // Comes after the parent's own line is added, so the sub-menu's items stand directly
        // beneath it, four spaces further in.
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
        // The menu is a temporary that lives until appendListing returns; the lines are strings of
        // their own and keep nothing of it.
        appendListing (corvane::menu_bar::getMenuForIndex (i, mainComponent, manager), lines);
    }
    // Joining puts line breaks only between lines, so the last one is added to end the text with a
    // newline.
    return lines.joinIntoString ("\n") + "\n";
}
// Where each item of a menu lies, as a share of the menu window's height: the middle
// of the item, counting the look's item and separator heights and the border. The
// window's own height then gives the place whatever the scale.
inline std::map<int, double> itemCentres (const juce::PopupMenu& menu)
{
    MainMenuLookAndFeel look;
    const double border = look.getPopupMenuBorderSize();
    std::vector<std::pair<int, int>> heights; // id (0 for a separator), height
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        int width = 0, height = 0;
        look.getIdealPopupMenuItemSize (item.text, item.isSeparator, -1, width, height);
        // A separator gets id 0: its height still pushes the later items down, but it receives no
        // centre. An item whose own id is 0 is treated the same way.
        heights.push_back ({ item.isSeparator ? 0 : item.itemID, height });
    }
    // The full height has to be known before any share can be worked out, hence two passes. With a
    // border of 2 and heights 20, 10 (a separator) and 20, the total is 54 and the centres are
    // 12/54 and 42/54.
    double total = 2.0 * border;
    for (const auto& entry : heights)
        total += entry.second;

    std::map<int, double> centres;
    double top = border;
    for (const auto& [id, height] : heights)
    {
        // If two items share an id, the lower one's centre replaces the upper one's.
        if (id != 0)
            centres[id] = (top + height / 2.0) / total;
        top += height;
    }
    return centres;
}

// The titles' centres in the menu bar, in design units: each title is as wide as
// the menu look's font makes it plus the bar's height (JUCE's layout of the bar).
inline std::vector<juce::Point<float>> titleCentres()
{
    // Supplies the real titles but empty menus, as the bar is only measured and no menu is opened.
    // Declared ahead of the bar, it outlives the pointer the bar keeps to it.
    struct Names final : public juce::MenuBarModel
    {
        juce::StringArray getMenuBarNames() override { return corvane::menu_bar::getMenuBarNames(); }
        juce::PopupMenu getMenuForIndex (int, const juce::String&) override { return {}; }
        void menuItemSelected (int, int) override {}
    } names;

    MainMenuLookAndFeel look;
    juce::MenuBarComponent bar (&names);
    bar.setLookAndFeel (&look);
    // Must come before the widths are asked for: they include the bar's height, which is 0 until a
    // size is set.
    bar.setSize (CorvaneMainWindow::designWidth, CorvaneMainWindow::menuBarHeight);

    std::vector<juce::Point<float>> centres;
    int x = 0;
    const auto titles = corvane::menu_bar::getMenuBarNames();
    for (int i = 0; i < titles.size(); ++i)
    {
        const auto width = look.getMenuBarItemWidth (bar, i, titles[i]);
        // Titles stand side by side from the left edge without gaps: widths of 60 and 50 give
        // centres at x = 30 and 85, both at half the bar's height. The result has the order of
        // getMenuBarNames().
        centres.push_back ({ (float) x + (float) width / 2.0f, (float) CorvaneMainWindow::menuBarHeight / 2.0f });
        x += width;
    }
    // Detaches the look while both objects still exist, since JUCE expects no component to be
    // using a look when it is destroyed.
    bar.setLookAndFeel (nullptr);
    return centres;
}
} // namespace menu_test
