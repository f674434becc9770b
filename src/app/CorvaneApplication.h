#pragma once

#include "app/CorvaneAssociatedFileHandler.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class CorvaneMainWindow;
class MainComponent;

namespace corvane::instance_handover
{
class CorvaneInstanceHandover;
}

namespace desktop_window_system
{
class PendingEventsWatch;
}

// The application object of the one executable. It chooses the mode the process
// runs in (the normal application, or one of the two child modes the running
// application starts as copies of itself), builds the normal application (settings
// folder, command manager, main window), opens the files it is given on its command
// line or handed over by a later start, asks before quitting with unsaved work, and
// takes the normal application down in a fixed order.
//
// One normal instance runs per user: a later normal start hands its files to the
// running one and ends with status 0. Only the child modes run beside it.
//
// Message thread only.
class CorvaneApplication final : public juce::JUCEApplication,
                                 public juce::MenuBarModel
{
public:
    CorvaneApplication();
    ~CorvaneApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

    // ApplicationCommandTarget: the application is the only target of its commands.
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    // MenuBarModel of the main window's menu bar.
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    CorvaneMainWindow* getMainWindow() const noexcept { return mainWindow.get(); }
    juce::ApplicationCommandManager& getCommandManager() noexcept { return commandManager; }

    // Exit status of a normal start that could not reach the running instance, or
    // that has no display to show its window on.
    static constexpr int startFailedStatus = 1;

private:
    // Ends the process with the status once the message loop runs; shutdown then does
    // nothing.
    void endWithoutRunning (int status);

    // Opens the first openable file the arguments name (the process arguments or the
    // paths of a hand-over).
    void handleAssociatedFiles (const juce::StringArray& arguments);
    // Opens the file in the main component; onOpened hears whether it did, once that is
    // known (an instrument import answers after its progress window).
    void openFile (const juce::File& file, std::function<void (bool opened)> onOpened);

    // The main window's main component, or null before the window exists and after it
    // has gone.
    MainComponent* getMainComponent() const;

    std::unique_ptr<CorvaneMainWindow> mainWindow;
    // Goes before the window it watches.
    std::unique_ptr<desktop_window_system::PendingEventsWatch> pendingEventsWatch;
    juce::ApplicationCommandManager commandManager;
    corvane::app_associated_files::CorvaneAssociatedFileHandler associatedFileHandler;
    std::unique_ptr<corvane::instance_handover::CorvaneInstanceHandover> instanceHandover;
#if JUCE_MAC
    juce::PopupMenu macAppMenuItems;
#endif
    bool runningNormally = false;
};
