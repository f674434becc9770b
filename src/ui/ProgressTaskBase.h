#pragma once

#include "ui/CorvaneDialogStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace sample_map_batch_progress_ui
{
// The reporter a job calls between items, on its worker thread: the fraction
// done (outside 0..1 the bar shows a busy state) and the status line. It
// returns false once the user has cancelled; the job then stops and returns
// its cancelled result.
using StatusReporter = std::function<bool (double fraction, const juce::String& status)>;

// The reporter of jobs without a status line: each report clears the line.
using FractionReporter = std::function<bool (double fraction)>;

// The window, worker thread and cancel handling behind ProgressTask; see there.
// The worker is never stopped by force: after Cancel the window stays up,
// showing that it is cancelling, until the job has returned.
class ProgressTaskBase : private juce::Timer
{
public:
    // Shown after Cancel, and once the cancel time-out has passed.
    static const juce::String cancellingText;
    static const juce::String stillCancellingText;

    // For tests and diagnostics; message thread; valid until the completion runs.
    juce::AlertWindow* getWindow() const noexcept;
    bool isCancelling() const noexcept { return cancelRequested.load(); }
    double getShownProgress() const noexcept { return shownProgress; }
    const juce::String& getShownStatus() const noexcept { return shownStatus; }

    // The Cancel button, Return in the window and the window's close request.
    // Message thread.
    void requestCancel();

protected:
    // Message thread. Builds the window; launch() starts it.
    ProgressTaskBase (const juce::String& title, juce::Component& centreOn, int cancelTimeoutMs);
    ~ProgressTaskBase() override;

    // Starts the worker and the 100 ms tick and shows the window modally.
    // Called by the derived constructor once everything the job uses exists.
    void launch();

private:
    // Worker thread, once: runs the job and keeps its result.
    virtual void runJob (const StatusReporter& report) = 0;
    // Message thread, once, after the job has returned and the window is gone.
    virtual void deliverResult() = 0;

    bool report (double fraction, const juce::String& status);
    void timerCallback() override;
    void finish();

    class Window;

    const juce::String title;
    const int cancelTimeoutMs;
    // Declared before the window, which uses it for its button.
    corvane::ui::dialog_style::DialogButtonLookAndFeel buttonLookAndFeel;
    std::unique_ptr<Window> window;
    // What the window is centred on when it opens. Held weakly: the component may be
    // deleted while the job runs, and the window must never reach it afterwards.
    juce::Component::SafePointer<juce::Component> centreTarget;
    StatusReporter reporter;

    std::thread worker;
    std::atomic<bool> cancelRequested { false };
    std::atomic<bool> jobReturned { false };
    std::atomic<double> latestFraction { 0.0 };
    juce::CriticalSection statusLock;
    juce::String latestStatus; // guarded by statusLock
    // Whether latestStatus is empty, so that a report without a status line (an offline
    // render asks before every block) takes no lock while the line is already clear.
    std::atomic<bool> latestStatusEmpty { true };

    // Message thread.
    double shownProgress = 0.0;
    juce::String shownStatus;
    juce::uint32 cancelRequestedAtMs = 0;

    JUCE_DECLARE_NON_COPYABLE (ProgressTaskBase)
};
} // namespace sample_map_batch_progress_ui
