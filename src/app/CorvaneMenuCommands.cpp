/*
 * Describes the application's commands in one table and answers from it which commands exist, how
 * each is shown and whether it is active, and carries out a command by id. getCommandInfo marks a
 * command active when its table rule holds, getOperation finds something to call, and the page it
 * needs is shown. perform fetches the operation afresh and runs it, checking the page again but
 * not the rule. The table is built once and never changed; the rest is read from the main
 * component at each call.
 */
#include "app/CorvaneMenuCommands.h"

#include "app/MainComponent.h"
#include "ui/CorvaneSamplesMenu.h"

namespace corvane::menu_commands
{
namespace
{
namespace items = corvane::samples_menu;

// The text character is left at 0, which JUCE's key comparison treats as matching whatever
// character the key press carries.
juce::KeyPress key (int code, int modifiers = 0)
{
    return juce::KeyPress (code, juce::ModifierKeys (modifiers), 0);
}

// commandModifier is the Command key on macOS and Ctrl on other desktop platforms, so one table
// serves them all.
constexpr int cmd = juce::ModifierKeys::commandModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;

// Each row gives the id, name, category, default keys, enabling rule and whether the Sample Map
// page must be shown. Ids must be unique, since findCommand stops at the first match, and no
// default key is used by two rows.
std::vector<Command> makeTable()
{
    using K = juce::KeyPress;
    // The zoom rows do not ask for the Sample Map page because shownCanvas finds a canvas for
    // either page. The name "Samples" of saveSamples is replaced by the File menu, which passes
    // its own text.
    return {
        { newProject, "New Project", "File", { key ('n', cmd) }, Rule::always, false },
        { openProject, "Open Project", "File", { key ('o', cmd) }, Rule::always, false },
        { saveSamples, "Samples", "File", {}, Rule::saveSamples, false },
        { saveProject, "Save Project", "File", { key ('s', cmd) }, Rule::always, false },
        { saveProjectAs, "Save Project As", "File", { key ('s', cmd | shift) }, Rule::always, false },
        { updateSfz, "Update SFZ", "File", {}, Rule::updateSfz, false },
        { quit, "Quit", "File", { key ('q', cmd) }, Rule::always, false },
        { undo, "Undo", "Edit", { key ('z', cmd) }, Rule::undo, true },
        { redo, "Redo", "Edit", { key ('z', cmd | shift) }, Rule::redo, true },
        { selectAll, "Select All", "Edit", { key ('a', cmd) }, Rule::selectAll, false },
        { copy, "Copy", "Edit", { key ('c', cmd) }, Rule::selection, true },
        { paste, "Paste", "Edit", { key ('v', cmd) }, Rule::paste, true },
        { cut, "Cut", "Edit", { key ('x', cmd) }, Rule::selection, true },
        { deleteRegions, "Delete", "Edit", { key (K::deleteKey), key (K::backspaceKey) }, Rule::selection, true },
        { zoomIn, "Zoom In", "View", { key ('t', cmd | shift) }, Rule::always, false },
        { zoomOut, "Zoom Out", "View", { key ('r', cmd | shift) }, Rule::always, false },
        { zoomInHorizontally, "Zoom In Horizontally", "View", { key ('t') }, Rule::always, false },
        { zoomOutHorizontally, "Zoom Out Horizontally", "View", { key ('r') }, Rule::always, false },
        { zoomInVertically, "Zoom In Vertically", "View", { key ('t', shift) }, Rule::always, false },
        { zoomOutVertically, "Zoom Out Vertically", "View", { key ('r', shift) }, Rule::always, false },
        { items::automapByMetadata, "Automap by Metadata", "Sample", { key ('a', shift) }, Rule::selection, true },
        { items::remapUpSemitone, "Remap Up by 1 Semitone", "Sample", { key (K::rightKey, cmd | shift) }, Rule::selection, true },
        { items::remapDownSemitone, "Remap Down by 1 Semitone", "Sample", { key (K::leftKey, cmd | shift) }, Rule::selection, true },
        { items::remapUpOctave, "Remap Up by 1 Octave", "Sample", { key (K::rightKey, shift) }, Rule::selection, true },
        { items::remapDownOctave, "Remap Down by 1 Octave", "Sample", { key (K::leftKey, shift) }, Rule::selection, true },
        { items::remapVelocities, "Remap Velocities", "Sample", {}, Rule::selection, true },
        { items::velocityCurve, "Velocity Curve", "Sample", {}, Rule::selection, true },
        { items::mirrorVelocities, "Mirror Velocities", "Sample", { key ('m', shift) }, Rule::selection, true },
        { items::mirrorNotes, "Mirror Notes", "Sample", { key ('n', shift) }, Rule::selection, true },
        { items::pivotOnCorner, "Pivot On Corner", "Sample", { key ('p', shift) }, Rule::selection, true },
        { items::extend, "Extend", "Sample", { key ('e', shift) }, Rule::selection, true },
        { items::extendHorizontally, "Extend Horizontally", "Sample", { key ('h', shift) }, Rule::selection, true },
        { items::extendVertically, "Extend Vertically", "Sample", { key ('v', shift) }, Rule::selection, true },
        { items::splitAtTransients, "Split at Transients", "Sample", {}, Rule::selection, true },
        { items::mapSplits, "Map Splits", "Sample", {}, Rule::splits, true },
        { items::advancedSynthesis, "Advanced Synthesis", "Sample", {}, Rule::synthesis, true },
        { items::doubleLoopLength, "Double Loop Length", "Sample", { key (K::upKey, shift) }, Rule::loop, true },
        { items::halfLoopLength, "Half Loop Length", "Sample", { key (K::downKey, shift) }, Rule::loop, true },
        { items::removeLoop, "Remove Loop", "Sample", {}, Rule::loop, true },
    };
}

// An empty region list rejects any index, so callers need no separate test for it.
bool isValidIndex (int index, int count)
{
    return index >= 0 && index < count;
}

// The shown page's canvas zoom: the Creator's on the Creator page, else the Sample
// Map's; null when that page has no canvas.
CanvasZoomCommands* shownCanvas (const MainComponent& mainComponent)
{
    const auto& targets = mainComponent.getCommandTargets();
    // The choice is made when an operation is looked up, so a zoom acts on the page shown at that
    // time.
    return mainComponent.isSampleMapPageShown() ? targets.sampleMapCanvas : targets.creatorCanvas;
}

// Negative amounts serve the zoom-in commands and positive ones zoom-out. Without a canvas the
// result is empty, which leaves the command inactive although its rule is Rule::always.
std::function<void()> zoomKeys (const MainComponent& mainComponent, double amount)
{
    auto* canvas = shownCanvas (mainComponent);
    if (canvas == nullptr)
        return {};
    return [canvas, amount]
    { canvas->zoomKeysBy (amount); };
}

std::function<void()> zoomVelocities (const MainComponent& mainComponent, int amount)
{
    auto* canvas = shownCanvas (mainComponent);
    if (canvas == nullptr)
        return {};
    return [canvas, amount]
    { canvas->zoomVelocitiesBy (amount); };
}

// Both directions act on the one canvas found here, so the two steps cannot land on different
// pages.
std::function<void()> zoomBoth (const MainComponent& mainComponent, double keys, int velocities)
{
    auto* canvas = shownCanvas (mainComponent);
    if (canvas == nullptr)
        return {};
    return [canvas, keys, velocities]
    {
        canvas->zoomKeysBy (keys);
        canvas->zoomVelocitiesBy (velocities);
    };
}

// The call on the page's commands, or empty without them.
std::function<void()> onPage (const MainComponent& mainComponent, void (SampleMapPageCommands::*call)())
{
    auto* page = mainComponent.getCommandTargets().sampleMap;
    if (page == nullptr)
        return {};
    return [page, call]
    { (page->*call)(); };
}

// The counterpart of onPage for project commands. The result keeps a plain pointer, so it has to
// be run while those commands exist; perform runs it straight after fetching it.
std::function<void()> onProject (const MainComponent& mainComponent, void (ProjectCommands::*call)())
{
    auto* project = mainComponent.getCommandTargets().project;
    if (project == nullptr)
        return {};
    return [project, call]
    { (project->*call)(); };
}
} // namespace

const std::vector<Command>& getCommandTable()
{
    // Built on first use and constant afterwards, so the pointers that findCommand returns into it
    // stay valid until the program ends.
    static const std::vector<Command> table = makeTable();
    return table;
}

// Returns null for an id outside the table. The menu bar also uses this to tell command items from
// plain ones.
const Command* findCommand (juce::CommandID id)
{
    for (const auto& command : getCommandTable())
        if (command.id == id)
            return &command;
    return nullptr;
}

// Appends in table order and leaves entries already in the array alone.
void getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (const auto& command : getCommandTable())
        commands.add (command.id);
}

bool ruleHolds (Rule rule, const MainComponent* mainComponent)
{
    // Answered before the null test, so this rule holds even without a main component;
    // getCommandInfo tests for the component itself.
    if (rule == Rule::always)
        return true;

    if (mainComponent == nullptr)
        return false;

    const auto& main = *mainComponent;
    const auto* page = main.getCommandTargets().sampleMap;
    const auto* project = main.getCommandTargets().project;
    const bool shown = main.isSampleMapPageShown();

    switch (rule)
    {
        case Rule::always:
            return true;

        // The selection counts just while the Sample Map page is shown, so a selection left behind
        // on a hidden page does not enable these commands.
        case Rule::selection:
            return shown && ! main.getSelectedRegionIndices().isEmpty();

        // This rule does not look at the page. The rows that use it set needsSampleMapPage, which
        // getCommandInfo and perform check for themselves.
        case Rule::loop:
            return main.hasValidLoop();

        case Rule::splits:
        {
            if (! shown)
                return false;
            const auto& regions = main.getSampleMapRegions();
            const auto primary = main.getPrimaryRegionIndex();
            // The index is checked before the region is read; a primary index of -1 or one past
            // the end means no splits to map.
            return isValidIndex (primary, regions.size()) && ! regions.getReference (primary).pendingSplitMarkers.isEmpty();
        }

        case Rule::synthesis:
        {
            if (! shown)
                return false;
            const auto selected = main.getSelectedRegionIndices();
            const auto count = main.getSampleMapRegions().size();
            // An empty selection has to be refused here, as the loop below would find nothing
            // wrong with it. With 4 regions, a selection of 0 and 4 fails because the last valid
            // index is 3.
            if (selected.isEmpty())
                return false;
            for (const auto index : selected)
                if (! isValidIndex (index, count))
                    return false;
            return true;
        }

        // Undo needs the page shown, its commands present and a step to undo, tested in that order
        // so that a null page is not called.
        case Rule::undo:
            return shown && page != nullptr && page->canUndoStep();

        case Rule::redo:
            return shown && page != nullptr && page->canRedoStep();

        case Rule::paste:
            return main.canPaste();

        case Rule::selectAll:
            return main.canSelectAll();

        case Rule::saveSamples:
            return main.canSaveSamples();

        case Rule::updateSfz:
            return project != nullptr && project->canUpdateSourceSfz();
    }

    return false;
}

// Finds what a command would do without doing it. The switch covers the commands that have a case
// of their own; the Samples menu's commands fall through to the page's actions. An empty result
// makes the command inactive in getCommandInfo and turns perform into a no-op.
std::function<void()> getOperation (juce::CommandID id, const MainComponent& mainComponent)
{
    const auto& project = mainComponent.getProjectActions();
    using Page = SampleMapPageCommands;

    switch (id)
    {
        case newProject:
            return onProject (mainComponent, &ProjectCommands::newProject);
        // This is a copy of a stored function, which may itself be empty; the caller tests for
        // that.
        case openProject:
            return project.loadProject;
        case saveSamples:
            if (auto* files = mainComponent.getCommandTargets().sampleFiles)
                return [files]
                { files->saveSample(); };
            return {};
        case saveProject:
            return project.saveProject;
        case saveProjectAs:
            return project.saveProjectAs;
        case updateSfz:
            return onProject (mainComponent, &ProjectCommands::updateSourceSfz);
        case quit:
            return onProject (mainComponent, &ProjectCommands::requestQuit);
        case undo:
            return onPage (mainComponent, &Page::undoStep);
        case redo:
            return onPage (mainComponent, &Page::redoStep);
        case selectAll:
            return onPage (mainComponent, &Page::selectAllRegions);
        case copy:
            return onPage (mainComponent, &Page::copySelectedRegionsToClipboard);
        case paste:
            return onPage (mainComponent, &Page::pasteClipboard);
        case cut:
            return onPage (mainComponent, &Page::cutSelectedRegionsToClipboard);
        case deleteRegions:
            return onPage (mainComponent, &Page::removeSelectedRegions);
        // A step is 12 in both directions, passed as a double for keys and an int for velocities;
        // zooming out uses the same step with the opposite sign.
        case zoomIn:
            return zoomBoth (mainComponent, -12.0, -12);
        case zoomOut:
            return zoomBoth (mainComponent, 12.0, 12);
        case zoomInHorizontally:
            return zoomKeys (mainComponent, -12.0);
        case zoomOutHorizontally:
            return zoomKeys (mainComponent, 12.0);
        case zoomInVertically:
            return zoomVelocities (mainComponent, -12);
        case zoomOutVertically:
            return zoomVelocities (mainComponent, 12);
        default:
            break;
    }

    // The Samples menu's commands: the page's action for the item, which may be empty.
    if (auto* page = mainComponent.getCommandTargets().sampleMap; page != nullptr && findCommand (id) != nullptr)
    {
        // Ids outside the command table do not get this far, even if the Samples menu knows them.
        // The actions are a local, so the one found is returned as a copy.
        const auto actions = page->samplesMenuActions();
        if (const auto* action = corvane::samples_menu::findAction (id, actions))
            return *action;
    }

    return {};
}

void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& result, const MainComponent* mainComponent)
{
    const auto* command = findCommand (id);
    // An unknown id leaves result untouched.
    if (command == nullptr)
        return;

    result.shortName = command->name;
    result.description = {};
    result.categoryName = command->category;
    // The flags start from 0 so that nothing is carried over from an earlier use of the same
    // object; setActive then sets or clears the disabled bit.
    result.flags = 0;
    // Cleared first, or filling the same info twice would list the default keys twice.
    result.defaultKeypresses.clear();
    for (const auto& keyPress : command->defaultKeys)
        result.defaultKeypresses.add (keyPress);

    // The operation is looked up on the component as it is now; it is not run here.
    bool enabled = mainComponent != nullptr && ruleHolds (command->rule, mainComponent)
                   && getOperation (id, *mainComponent) != nullptr;
    // Needed besides the rule because a rule such as Rule::loop may hold while another page is
    // shown.
    if (command->needsSampleMapPage && mainComponent != nullptr && ! mainComponent->isSampleMapPageShown())
        enabled = false;

    result.setActive (enabled);
}

// The result tells whether the command was recognised, not whether anything happened: false for an
// unknown id or without a main component, otherwise true.
bool perform (juce::CommandID id, MainComponent* mainComponent)
{
    const auto* command = findCommand (id);
    if (mainComponent == nullptr || command == nullptr)
        return false;

    // Off the page the command counts as handled and does nothing.
    if (command->needsSampleMapPage && ! mainComponent->isSampleMapPageShown())
        return true;

    // Looked up again instead of reusing what getCommandInfo saw, so it acts on the current page
    // and interfaces; an empty operation is skipped.
    if (const auto operation = getOperation (id, *mainComponent))
        operation();

    return true;
}
} // namespace corvane::menu_commands
