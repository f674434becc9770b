#pragma once

#include "model/ProgressCancelledMarker.h"
#include "ui/ProgressTaskBase.h"

#include <functional>
#include <utility>

namespace sample_map_batch_progress_ui
{
// Runs one long job on a worker thread of its own behind a modal progress
// window (title, status line, bar, "Cancel"), then hands the job's result to
// the completion on the message thread.
//
// Create it with new on the message thread and keep no pointer: it shows
// itself at once and deletes itself after the completion has run.
//
// - The job runs once on the worker and reports through its reporter, which
//   returns false once the user has cancelled; it then returns its cancelled
//   result (a cancelled flag, or the cancelledMarker text).
// - Cancel (the button, Return, the window's close request) only asks the job
//   to stop. The thread is never stopped by force: the window stays up showing
//   that it is cancelling until the job returns, and after cancelTimeoutMs it
//   says that it is still waiting. Escape does nothing.
// - The completion (may be empty) runs exactly once, at the first 100 ms tick
//   after the job has returned, after the window has been taken down, with the
//   job's own result, also after a cancel.
//
// Result: default-constructible and move-assignable.
template <typename Result>
class ProgressTask final : public ProgressTaskBase
{
public:
    using FractionJob = std::function<Result (const FractionReporter&)>;
    using StatusJob = std::function<Result (const StatusReporter&)>;
    using Completion = std::function<void (const Result&)>;

    // The job reports a fraction only; every report clears the status line.
    ProgressTask (const juce::String& windowTitle, juce::Component& centreOn, FractionJob job, Completion completion,
                  int timeoutMs)
        : ProgressTaskBase (windowTitle, centreOn, timeoutMs),
          work (withFractionOnly (std::move (job))),
          onComplete (std::move (completion))
    {
        launch();
    }

    // The job reports a fraction and a status line.
    ProgressTask (const juce::String& windowTitle, juce::Component& centreOn, StatusJob job, Completion completion,
                  int timeoutMs)
        : ProgressTaskBase (windowTitle, centreOn, timeoutMs),
          work (std::move (job)),
          onComplete (std::move (completion))
    {
        launch();
    }

private:
    // The task deletes itself.
    ~ProgressTask() override = default;

    static StatusJob withFractionOnly (FractionJob job)
    {
        return [job = std::move (job)] (const StatusReporter& report)
        {
            const FractionReporter fractionOnly = [&report] (double fraction)
            { return report (fraction, {}); };
            return job (fractionOnly);
        };
    }

    void runJob (const StatusReporter& report) override
    {
        if (work)
            result = work (report);
    }

    void deliverResult() override
    {
        if (onComplete)
            onComplete (result);
    }

    StatusJob work;
    Completion onComplete;
    Result result {};

    JUCE_DECLARE_NON_COPYABLE (ProgressTask)
};
} // namespace sample_map_batch_progress_ui
