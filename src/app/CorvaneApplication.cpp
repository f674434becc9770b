#include "app/CorvaneApplication.h"

#include "app/CorvaneAppSettingsStore.h"
#include "app/CorvaneChildProcessModes.h"
#include "app/CorvaneCommandLine.h"
#include "instance/CorvaneInstanceHandover.h"
#include "model/AtomicFileReplacement.h"
#include "app/CorvaneMainWindow.h"
#include "app/CorvaneMenuBar.h"
#include "app/CorvaneMenuCommands.h"
#include "app/DesktopWindowSystem.h"
#include "app/CorvaneProjectSettingsWiring.h"
#include "app/CorvaneSettingsPaths.h"
#include "app/CorvaneVersionCheck.h"
#include "app/HalvekAsyncTask.h"
#include "app/MainComponent.h"
#include "app/MainComponentStartup.h"
#include "app/MainComponentUpdateCheck.h"
#include "ui/CenteredMessagePrompt.h"
#include "ui/CorvaneDialogStyle.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace
{
using corvane::app_command_line::ProcessMode;
using corvane::instance_handover::CorvaneInstanceHandover;

// The settings folder without creating it or merging the legacy folders, which only
// the running instance does.
juce::File settingsFolderForHandOver()
{
    return corvane::settings_paths::getConfigurationBaseDirectory().getChildFile ("Vostrel Audio").getChildFile ("Corvane");
}

const juce::String openFileTitle { "Open File" };

juce::File fileForArgument (const juce::String& path)
{
    return path.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
} // namespace

CorvaneApplication::CorvaneApplication() = default;
CorvaneApplication::~CorvaneApplication()
{
    // The menu-bar model's own destructor would stop watching the command manager
    // only after that member has gone.
    setApplicationCommandManagerToWatch (nullptr);
}

const juce::String CorvaneApplication::getApplicationName()
{
    return "Corvane";
}

const juce::String CorvaneApplication::getApplicationVersion()
{
    return main_component_actions::getInstalledVersion();
}

bool CorvaneApplication::moreThanOneInstanceAllowed()
{
    // JUCE's own lock is one file for the whole machine, and its hand-over does nothing
    // here: instances are coordinated per user through CorvaneInstanceHandover.
    return true;
}

void CorvaneApplication::endWithoutRunning (int status)
{
    setApplicationReturnValue (status);
    quit();
}

void CorvaneApplication::initialise (const juce::String&)
{
    const auto arguments = getCommandLineParameterArray();

    switch (corvane::app_command_line::chooseProcessMode (arguments))
    {
        case ProcessMode::pluginScan:
        {
            // A worker has had plug-ins loaded into it: it ends at once, without the
            // orderly shutdown that would run their code again.
            const int status = corvane::app_child_modes::runPluginScanWorker (arguments);
            setApplicationReturnValue (status);
            std::fflush (nullptr);
            std::_Exit (status);
        }

        case ProcessMode::pluginLoadProbe:
        {
            // Like the worker, the probe has had a plug-in loaded into it and ends at once.
            const auto stateArgument = corvane::app_command_line::getArgValue (arguments, "--plugin-state").trim();
            const int status = corvane::app_child_modes::runPluginLoadProbe (
                fileForArgument (corvane::app_command_line::getProbeDescriptionPath (arguments)),
                fileForArgument (stateArgument));
            setApplicationReturnValue (status);
            std::fflush (nullptr);
            std::_Exit (status);
        }

        case ProcessMode::normal:
            break;
    }

    // One normal instance per user: a later start hands its files over and ends. The
    // names go over as the bytes the process was given, whatever their encoding.
    char workingFolder[PATH_MAX + 1] {};
    const auto paths = CorvaneInstanceHandover::findCandidatePaths (
        CorvaneInstanceHandover::getProcessArgumentBytes(),
        ::getcwd (workingFolder, sizeof (workingFolder)) != nullptr ? std::string (workingFolder) : std::string());

    instanceHandover = std::make_unique<CorvaneInstanceHandover> (settingsFolderForHandOver());

    switch (instanceHandover->claimOrHandOver (paths))
    {
        case CorvaneInstanceHandover::Role::handedOver:
            instanceHandover.reset();
            endWithoutRunning (0);
            return;

        case CorvaneInstanceHandover::Role::handOverFailed:
            std::fprintf (stderr, "%s\n", instanceHandover->getLastError().toRawUTF8());
            instanceHandover.reset();
            endWithoutRunning (startFailedStatus);
            return;

        case CorvaneInstanceHandover::Role::running:
            break;
    }

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        const char* display = std::getenv ("DISPLAY");
        std::fprintf (stderr, "Corvane needs a graphical display, and none could be opened (DISPLAY=%s).\n",
                      display != nullptr ? display : "");
        instanceHandover.reset();
        endWithoutRunning (startFailedStatus);
        return;
    }

    runningNormally = true;
    corvane::ui::dialog_style::setApplicationShuttingDown (false);

    // A SIGTERM (a logout, a kill) during a save leaves no temporary file behind.
    AtomicFileReplacement::installTerminationCleanup();

    // Creates the settings folder and merges the legacy folders before any worker
    // thread exists.
    corvane::settings_paths::getSettingsDirectory();
    // An earlier version's known list leaves the settings file on a thread of its own
    // before anything reads the file, while the rest of the start-up runs beside it.
    corvane::app_settings_store::runFirst ([]
                                           { main_component_startup::moveKnownListOut(); });
    corvane::settings_wiring::installProjectSettingsAccess();

    commandManager.registerAllCommandsForTarget (this);
    commandManager.setFirstCommandTarget (this);
    commandManager.getKeyMappings()->resetToDefaultMappings();
    setApplicationCommandManagerToWatch (&commandManager);

    auto mainComponent = std::make_unique<MainComponent>();
    mainComponent->onMenuItemsChanged = [this]
    { menuItemsChanged(); };
    mainWindow = std::make_unique<CorvaneMainWindow> (getApplicationName(), this, std::move (mainComponent), &commandManager);
    // The window under a progress window or prompt that closes repaints at once, not
    // at the next pointer move.
    pendingEventsWatch = std::make_unique<desktop_window_system::PendingEventsWatch> (*mainWindow);

#if JUCE_MAC
    macAppMenuItems.clear();
    macAppMenuItems.addItem (corvane::menu_bar::aboutCorvane, "About Corvane");
    macAppMenuItems.addItem (corvane::menu_bar::settings, "Settings");
    juce::MenuBarModel::setMacMainMenu (this, &macAppMenuItems);
#endif

    instanceHandover->setReceiver ([this] (const juce::StringArray& handedOver)
                                   {
                                       std::fprintf (stderr, "[Handover] received | files=%d\n", handedOver.size());

                                       // The user asked from outside to open these files: the
                                       // window comes forward to show them, also when the file
                                       // is the project that is open already, which the
                                       // handler does not open over itself.
                                       if (! handedOver.isEmpty() && mainWindow != nullptr)
                                           desktop_window_system::bringToFront (*mainWindow);

                                       handleAssociatedFiles (handedOver); });

    handleAssociatedFiles (arguments);

    // JUCE got only a readable copy of a name that is not UTF-8, which names no file:
    // such a file is not opened, and the window says why.
    const auto namesNotUtf8 = CorvaneInstanceHandover::describeNamesNotUtf8 (CorvaneInstanceHandover::findNamesNotUtf8 (paths));

    juce::Component::SafePointer<CorvaneMainWindow> window (mainWindow.get());
    juce::MessageManager::callAsync ([window, namesNotUtf8]
                                     {
                                         if (window == nullptr)
                                             return;

                                         if (namesNotUtf8.isNotEmpty())
                                         {
                                             std::fprintf (stderr, "%s\n", namesNotUtf8.toRawUTF8());
                                             corvane::ui::showCenteredMessagePrompt (window.getComponent(), openFileTitle,
                                                                                     namesNotUtf8, "OK", 1.0f, {});
                                         }

                                         // Settings of an earlier version that couldn't be moved or
                                         // saved stay where they were, a damaged settings file was
                                         // repaired: the user learns so once. While the known list is
                                         // still being read, its arrival says them with its own news
                                         // (a damaged list), in one message.
                                         auto* main = window != nullptr ? window->getMainComponent() : nullptr;
                                         const bool listStillLoading = main != nullptr && ! main->getPluginCatalog().isKnownListLoaded();
                                         if (const auto settingsProblems = listStillLoading ? juce::StringArray()
                                                                                            : corvane::settings_paths::takeMigrationProblems();
                                             ! settingsProblems.isEmpty())
                                         {
                                             const auto text = settingsProblems.joinIntoString ("\n\n");
                                             std::fprintf (stderr, "%s\n", text.toRawUTF8());
                                             corvane::ui::showCenteredMessagePrompt (window.getComponent(), "Settings", text, "OK", 1.0f, {});
                                         }

                                         main_component_actions::triggerStartupVersionCheck (window.getComponent()); });
}

void CorvaneApplication::shutdown()
{
    if (! runningNormally)
        return;

    // A later start from here on becomes the running instance itself.
    instanceHandover.reset();

    // From here on no dialog opens; whatever is still open closes before the
    // window, and the window look goes while JUCE still runs.
    corvane::ui::dialog_style::setApplicationShuttingDown (true);

    // The engine, the editors and the preview sampler go before any dialog or window.
    if (mainWindow != nullptr)
        if (auto* mainComponent = mainWindow->getMainComponent())
            mainComponent->prepareForShutdown();

    corvane::ui::dialog_style::closeTrackedDialogs();

    // A start-up check still waiting for its delay would otherwise outlive JUCE.
    main_component_actions::cancelPendingStartupVersionChecks();

    // A running update check may block in its request for up to 10 s: ask it to stop
    // and wait a bounded time rather than leave it running into the exit.
    halvek::async_tasks::abortAllAndWait (2000);

#if JUCE_MAC
    juce::MenuBarModel::setMacMainMenu (nullptr);
#endif

    pendingEventsWatch.reset();
    mainWindow.reset();
    corvane::ui::dialog_style::releaseWindowChrome();
}

void CorvaneApplication::systemRequestedQuit()
{
    auto* mainComponent = mainWindow != nullptr ? mainWindow->getMainComponent() : nullptr;

    if (mainComponent == nullptr)
    {
        quit();
        return;
    }

    // The main component asks about unsaved work and then quits (quitApplication).
    mainComponent->requestQuit();
}

void CorvaneApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    // Documents the system asks to open arrive here as one command line.
    juce::StringArray arguments;
    for (const auto& token : corvane::app_command_line::tokenise (commandLine))
        arguments.add (corvane::app_command_line::stripSurroundingQuotes (token));

    handleAssociatedFiles (arguments);
}

void CorvaneApplication::handleAssociatedFiles (const juce::StringArray& arguments)
{
    associatedFileHandler.handleArgumentsOpenedLater (
        arguments,
        [this] (const juce::File& file, std::function<void (bool)> opened)
        { openFile (file, std::move (opened)); },
        [this] (const juce::File& file)
        {
            auto* mainComponent = mainWindow != nullptr ? mainWindow->getMainComponent() : nullptr;
            return mainComponent != nullptr && mainComponent->isCurrentProjectFile (file);
        });
}

void CorvaneApplication::openFile (const juce::File& file, std::function<void (bool opened)> onOpened)
{
    auto* mainComponent = mainWindow != nullptr ? mainWindow->getMainComponent() : nullptr;

    if (mainComponent == nullptr || ! file.existsAsFile())
    {
        onOpened (false);
        return;
    }

    mainComponent->openRecentFile (file, std::move (onOpened));
}

//==============================================================================
MainComponent* CorvaneApplication::getMainComponent() const
{
    return mainWindow != nullptr ? mainWindow->getMainComponent() : nullptr;
}

juce::ApplicationCommandTarget* CorvaneApplication::getNextCommandTarget()
{
    return nullptr;
}

void CorvaneApplication::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    corvane::menu_commands::getAllCommands (commands);
}

void CorvaneApplication::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    corvane::menu_commands::getCommandInfo (commandID, result, getMainComponent());
}

bool CorvaneApplication::perform (const InvocationInfo& info)
{
    // File > Quit is the application's quit request, also without a main component.
    if (info.commandID == corvane::menu_commands::quit)
    {
        systemRequestedQuit();
        return true;
    }

    return corvane::menu_commands::perform (info.commandID, getMainComponent());
}

//==============================================================================
juce::StringArray CorvaneApplication::getMenuBarNames()
{
    return corvane::menu_bar::getMenuBarNames();
}

juce::PopupMenu CorvaneApplication::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    return corvane::menu_bar::getMenuForIndex (topLevelMenuIndex, getMainComponent(), commandManager);
}

void CorvaneApplication::menuItemSelected (int menuItemID, int)
{
    corvane::menu_bar::dispatch (menuItemID, getMainComponent());
}
