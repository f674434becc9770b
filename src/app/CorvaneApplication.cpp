#include "app/CorvaneApplication.h"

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
    mainWindow = std::make_unique<PlaceholderMainWindow> (getApplicationName());
}

void CorvaneApplication::shutdown()
{
    mainWindow.reset();
}

void CorvaneApplication::systemRequestedQuit()
{
    quit();
}

void CorvaneApplication::anotherInstanceStarted (const juce::String&)
{
}
