#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class MainComponent;

// The application's command table: the 39 commands in the order they are
// registered, with the name, category, default keys and enabling rule each
// reports, and the operation each runs on the main component. The application
// object is the only command target and forwards to these functions; the menus
// show the commands as command items, so their texts, shortcuts and enabled states
// come from here.
//
// A command is enabled when its rule holds and the interface that carries it out
// (MainComponentCommandTargets) is present and has an operation for it; a command
// whose interface is absent stays disabled.
//
// Message thread only; nothing is cached between calls.
namespace corvane::menu_commands
{
enum CommandId : int
{
    newProject = 9477,
    openProject = 9478,
    saveSamples = 9472,
    saveProject = 9474,
    saveProjectAs = 9475,
    updateSfz = 9476,
    quit = juce::StandardApplicationCommandIDs::quit,
    undo = 9480,
    redo = 9481,
    selectAll = 10240,
    copy = 9482,
    paste = 9483,
    cut = 9484,
    deleteRegions = 9485,
    zoomIn = 10496,
    zoomOut = 10497,
    zoomInHorizontally = 10498,
    zoomOutHorizontally = 10499,
    zoomInVertically = 10500,
    zoomOutVertically = 10501,
    // The Samples menu's commands keep their item ids (corvane::samples_menu).
};

enum class Rule
{
    always,
    selection,
    loop,
    splits,
    synthesis,
    undo,
    redo,
    paste,
    selectAll,
    saveSamples,
    updateSfz
};

struct Command
{
    juce::CommandID id;
    const char* name;
    const char* category;
    std::vector<juce::KeyPress> defaultKeys;
    Rule rule;
    // Runs only while the Sample Map page is shown.
    bool needsSampleMapPage;
};

// The 39 commands in registration order.
const std::vector<Command>& getCommandTable();

// The command with the id, or null.
const Command* findCommand (juce::CommandID id);

void getAllCommands (juce::Array<juce::CommandID>& commands);

// Fills the information of a command of the table: name, empty description,
// category, the default keys in table order, and only the disabled flag, from the
// rule and the operation the command's interface offers. Leaves the information
// unchanged for any other id. Without a main component every command is disabled.
void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& result, const MainComponent* mainComponent);

// Whether the rule holds now (the operation aside).
bool ruleHolds (Rule rule, const MainComponent* mainComponent);

// The operation the command runs on the main component as it is now (the shown
// page picks the canvas of the zoom commands); empty when its interface is absent.
std::function<void()> getOperation (juce::CommandID id, const MainComponent& mainComponent);

// Runs the command. False without a main component and for an id not in the table;
// otherwise true, also when the page check or a missing operation let it do nothing.
bool perform (juce::CommandID id, MainComponent* mainComponent);
} // namespace corvane::menu_commands
