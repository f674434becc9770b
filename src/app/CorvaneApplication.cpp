#include "app/CorvaneApplication.h"

#include "ui/CorvaneDialogStyle.h"

namespace
{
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
        auto content = std::make_unique<juce::Component>();
        content->setSize (1200, 805);
        setContentOwned (content.release(), true);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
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
    mainWindow = std::make_unique<PlaceholderMainWindow> (getApplicationName());
    corvane::ui::dialog_style::applyCustomWindowChrome (*mainWindow, true);
}

void CorvaneApplication::shutdown()
{
    // From here on no dialog opens; whatever is still open closes before the
    // window, and the window look goes while JUCE still runs.
    corvane::ui::dialog_style::setApplicationShuttingDown (true);
    corvane::ui::dialog_style::closeTrackedDialogs();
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
