#include "app/CorvaneApplication.h"

#include "app/CorvaneProjectSettingsWiring.h"
#include "app/CorvaneSettingsPaths.h"
#include "app/HalvekAsyncTask.h"
#include "app/MainComponent.h"
#include "app/MainComponentUpdateCheck.h"
#include "ui/CorvaneDialogStyle.h"

namespace
{
// The main window until its own class with the menu bar lands: the main component
// as its only content.
class PlaceholderMainWindow final : public juce::DocumentWindow
{
public:
    explicit PlaceholderMainWindow (const juce::String& name)
        : juce::DocumentWindow (name,
                                juce::Colour (0xff1e1f22),
                                juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setResizable (true, false);
        auto content = std::make_unique<MainComponent>();
        content->setSize (1200, 805);
        setContentOwned (content.release(), true);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
    }

    MainComponent* getMainComponent() const
    {
        return dynamic_cast<MainComponent*> (getContentComponent());
    }

    void closeButtonPressed() override
    {
        juce::JUCEApplication::getInstance()->systemRequestedQuit();
    }
};
} // namespace

CorvaneApplication::CorvaneApplication() = default;
CorvaneApplication::~CorvaneApplication() = default;

const juce::String CorvaneApplication::getApplicationName()
{
    return "Corvane";
}

const juce::String CorvaneApplication::getApplicationVersion()
{
    return "1.0.0";
}

bool CorvaneApplication::moreThanOneInstanceAllowed()
{
    // JUCE's own single-instance lock is machine-wide; instances are coordinated per user instead.
    return true;
}

void CorvaneApplication::initialise (const juce::String&)
{
    corvane::ui::dialog_style::setApplicationShuttingDown (false);

    // Creates the settings folder and merges the legacy folders before any worker
    // thread exists.
    corvane::settings_paths::getSettingsDirectory();
    corvane::settings_wiring::installProjectSettingsAccess();

    mainWindow = std::make_unique<PlaceholderMainWindow> (getApplicationName());
    corvane::ui::dialog_style::applyCustomWindowChrome (*mainWindow, true);

    juce::Component::SafePointer<juce::Component> window (mainWindow.get());
    juce::MessageManager::callAsync ([window]
                                     {
                                         if (window != nullptr)
                                             main_component_actions::triggerStartupVersionCheck (window.getComponent());
                                     });
}

void CorvaneApplication::shutdown()
{
    // From here on no dialog opens; whatever is still open closes before the
    // window, and the window look goes while JUCE still runs.
    corvane::ui::dialog_style::setApplicationShuttingDown (true);

    // The engine, the editors and the preview sampler go before any dialog or window.
    if (auto* window = dynamic_cast<PlaceholderMainWindow*> (mainWindow.get()))
        if (auto* mainComponent = window->getMainComponent())
            mainComponent->prepareForShutdown();

    corvane::ui::dialog_style::closeTrackedDialogs();

    // A running update check may block in its request for up to 10 s: ask it to stop
    // and wait a bounded time rather than leave it running into the exit.
    halvek::async_tasks::abortAllAndWait (2000);
    mainWindow.reset();
    corvane::ui::dialog_style::releaseWindowChrome();
}

void CorvaneApplication::systemRequestedQuit()
{
    quit();
}

void CorvaneApplication::anotherInstanceStarted (const juce::String&)
{
}
