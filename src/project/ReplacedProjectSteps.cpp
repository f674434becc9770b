#include "project/ReplacedProjectSteps.h"

#include <algorithm>
#include <utility>

void ReplacedProjectSteps::remember (std::uint64_t step, ProjectIdentity before)
{
    if (step == 0)
        return;

    // A number is never given twice; one still held belongs to a history that was
    // emptied without telling (it can't be crossed again).
    steps.erase (std::remove_if (steps.begin(), steps.end(), [step] (const Step& s)
                                 { return s.number == step; }),
                 steps.end());
    steps.push_back ({ step, false, std::move (before) });
}

bool ReplacedProjectSteps::crosses (std::uint64_t step, bool undone) const noexcept
{
    // Already on the side the move leads to: nothing to exchange.
    return step != 0 && std::any_of (steps.begin(), steps.end(), [step, undone] (const Step& s)
                                     { return s.number == step && s.undone != undone; });
}

bool ReplacedProjectSteps::crossed (std::uint64_t step, bool undone, ProjectIdentity& current)
{
    for (auto& s : steps)
        if (step != 0 && s.number == step && s.undone != undone)
        {
            s.undone = undone;
            std::swap (current, s.otherSide);
            return true;
        }
    return false;
}

void ReplacedProjectSteps::keepOnly (const std::function<bool (std::uint64_t step)>& historyHolds)
{
    steps.erase (std::remove_if (steps.begin(), steps.end(), [&historyHolds] (const Step& s)
                                 { return ! historyHolds || ! historyHolds (s.number); }),
                 steps.end());
}
