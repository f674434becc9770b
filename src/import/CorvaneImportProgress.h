#pragma once

#include <cstddef>
#include <functional>

// How an instrument importer reports how far it has come and learns that it should
// stop: a function given the fraction of the import's items done (above 0, rising, 1
// once the last is done) that returns false to cancel. It is called on the importing
// thread between items, never while a file is half written. Empty: no report and no
// cancel.
namespace corvane::import_progress
{
using Progress = std::function<bool (double fraction)>;

// Reports `done` items out of `total` in steps of a hundredth at most, so an import of
// any size reports no more than about a hundred times, and always once the last item
// is done. Remembers a cancel: once the function has returned false, every later step
// is refused without asking it again.
class Steps
{
public:
    Steps (const Progress& progressFunction, std::size_t totalItems) noexcept
        : progress (progressFunction), total (totalItems)
    {
    }

    // After an item: false once the import is to stop.
    bool itemDone (std::size_t done)
    {
        if (cancelled)
            return false;

        if (! progress || total == 0)
            return true;

        const auto step = done >= total ? 100 : (done * 100) / total;

        if (step == lastStep)
            return true;

        lastStep = step;
        cancelled = ! progress (done >= total ? 1.0 : (double) done / (double) total);
        return ! cancelled;
    }

    bool wasCancelled() const noexcept { return cancelled; }

private:
    const Progress& progress;
    const std::size_t total;
    std::size_t lastStep = 0;
    bool cancelled = false;
};
} // namespace corvane::import_progress
