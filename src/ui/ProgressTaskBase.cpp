#include "ui/ProgressTaskBase.h"

#include "ui/CorvaneControlStyle.h"

#include <iostream>
#include <system_error>

namespace sample_map_batch_progress_ui
{
const juce::String ProgressTaskBase::cancellingText { "Cancelling..." };
const juce::String ProgressTaskBase::stillCancellingText { "Still cancelling, waiting for the current step to finish..." };

namespace
{
constexpr int tickPeriodMs = 100;
} // namespace

// The modal progress window: title, status line, bar and one "Cancel" button.
// Return presses Cancel; Escape does nothing; the window manager's close
// request counts as Cancel. Cancel only asks the job to stop: the window stays
// until the task closes it.
class ProgressTaskBase::Window final : public juce::AlertWindow
{
public:
    // JUCE's AlertWindow keeps its associated component as a plain pointer and uses it
    // to re-centre whenever it lays out while hidden; none is given, and the task
    // centres the window itself through a weak reference.
    Window (const juce::String& title, double& shownProgressValue, std::function<void()> onCancelRequested)
        : juce::AlertWindow (title, juce::String(), juce::MessageBoxIconType::NoIcon, nullptr),
          cancelRequested (std::move (onCancelRequested))
    {
        setEscapeKeyCancels (false);
        addProgressBarComponent (shownProgressValue);
        addButton ("Cancel", 1, juce::KeyPress (juce::KeyPress::returnKey));

        for (auto* child : getChildren())
        {
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
            {
                // Keys go to the window; a click must not end the modal state.
                button->setWantsKeyboardFocus (false);
                button->onClick = [this]
                { cancelRequested(); };
                cancelButton = button;
            }
        }

        // The window itself holds the focus, so Return reaches its shortcut.
        setWantsKeyboardFocus (true);
    }

    void userTriedToCloseWindow() override
    {
        cancelRequested();
    }

    juce::TextButton* cancelButton = nullptr;

private:
    std::function<void()> cancelRequested;

    JUCE_DECLARE_NON_COPYABLE (Window)
};

ProgressTaskBase::ProgressTaskBase (const juce::String& windowTitle, juce::Component& centreOn, int timeoutMs)
    : title (windowTitle),
      cancelTimeoutMs (timeoutMs),
      centreTarget (&centreOn)
{
    window = std::make_unique<Window> (title, shownProgress, [this]
                                       { requestCancel(); });
    corvane::ui::control_style::prepareProgressWindow (*window, buttonLookAndFeel);
    reporter = [this] (double fraction, const juce::String& status)
    { return report (fraction, status); };
}

ProgressTaskBase::~ProgressTaskBase()
{
    stopTimer();

    // Only reached once the job has returned (finish), so this never waits
    // on a running job and never stops a thread by force.
    if (worker.joinable())
        worker.join();

    if (window != nullptr)
        for (auto* child : window->getChildren())
            if (&child->getLookAndFeel() == &buttonLookAndFeel)
                child->setLookAndFeel (nullptr);

    window.reset();
}

juce::AlertWindow* ProgressTaskBase::getWindow() const noexcept
{
    return window.get();
}

void ProgressTaskBase::launch()
{
    try
    {
        worker = std::thread ([this]
                              {
            try
            {
                runJob (reporter);
            }
            catch (...)
            {
                std::cerr << "[Progress] job ended by an exception | title=" << title << std::endl;
            }

            jobReturned.store (true); });
    }
    catch (const std::system_error& e)
    {
        std::cerr << "[Progress] job thread could not start | title=" << title << " | error=" << e.what()
                  << std::endl;
        jobReturned.store (true);
    }

    startTimer (tickPeriodMs);
    // The status is empty at first; setting it also lays the styled button out.
    window->setMessage (shownStatus);
    if (centreTarget != nullptr)
        window->centreAroundComponent (centreTarget.getComponent(), window->getWidth(), window->getHeight());
    window->enterModalState (true, nullptr, false);
}

bool ProgressTaskBase::report (double fraction, const juce::String& status)
{
    latestFraction.store (fraction);

    if (! (status.isEmpty() && latestStatusEmpty.load()))
    {
        auto text = status;
        const juce::ScopedLock sl (statusLock);
        latestStatus.swapWith (text);
        latestStatusEmpty.store (latestStatus.isEmpty());
    }

    return ! cancelRequested.load();
}

void ProgressTaskBase::requestCancel()
{
    if (jobReturned.load() || cancelRequested.exchange (true))
        return;

    cancelRequestedAtMs = juce::Time::getMillisecondCounter();

    if (window->cancelButton != nullptr)
        window->cancelButton->setEnabled (false);

    shownStatus = cancellingText;
    window->setMessage (shownStatus);
}

void ProgressTaskBase::timerCallback()
{
    if (jobReturned.load())
    {
        finish();
        return;
    }

    shownProgress = latestFraction.load();

    juce::String text;

    if (cancelRequested.load())
    {
        const auto waitedMs = juce::Time::getMillisecondCounter() - cancelRequestedAtMs;
        text = waitedMs >= (juce::uint32) juce::jmax (0, cancelTimeoutMs) ? stillCancellingText : cancellingText;

        if (text == stillCancellingText && shownStatus != stillCancellingText)
            std::cerr << "[Progress] job still running after the cancel time-out | title=" << title
                      << " | timeoutMs=" << cancelTimeoutMs << std::endl;
    }
    else
    {
        const juce::ScopedLock sl (statusLock);
        text = latestStatus;
    }

    if (text != shownStatus)
    {
        shownStatus = text;
        window->setMessage (shownStatus);
    }
}

void ProgressTaskBase::finish()
{
    stopTimer();

    // The job has returned; the thread only unwinds, so this join is brief.
    if (worker.joinable())
        worker.join();

    window->exitModalState (0);
    window->setVisible (false);

    deliverResult();
    delete this;
}
} // namespace sample_map_batch_progress_ui
