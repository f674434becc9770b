#include "project/ReplacedProjectSteps.h"

#include <algorithm>
#include <utility>

ReplacedProjectSteps::Step& ReplacedProjectSteps::stepNumbered (std::uint64_t step)
{
    // A step number is never given twice, and a step is remembered just after it was
    // recorded: it is the newest one here when it is here at all.
    if (steps.empty() || steps.back().number != step)
        steps.push_back ({ step, false, {}, {} });
    return steps.back();
}

void ReplacedProjectSteps::remember (std::uint64_t step, ProjectIdentity before)
{
    if (step != 0)
        stepNumbered (step).otherProject = std::move (before);
}

void ReplacedProjectSteps::rememberCreatorRecord (std::uint64_t step, CreatorProjectState before)
{
    if (step != 0)
        stepNumbered (step).otherCreatorRecord = std::move (before);
}

ReplacedProjectSteps::OtherSide ReplacedProjectSteps::cross (std::uint64_t step, bool undone)
{
    const auto found = std::find_if (steps.begin(), steps.end(), [step] (const Step& s)
                                     { return s.number == step; });
    // Already on the side the move leads to: nothing to exchange.
    if (step == 0 || found == steps.end() || found->undone == undone)
        return {};

    found->undone = undone;
    OtherSide other;
    if (found->otherProject.has_value())
        other.project = &*found->otherProject;
    if (found->otherCreatorRecord.has_value())
        other.creatorRecord = &*found->otherCreatorRecord;
    return other;
}

void ReplacedProjectSteps::keepOnly (const std::function<bool (std::uint64_t step)>& historyHolds)
{
    steps.erase (std::remove_if (steps.begin(), steps.end(), [&historyHolds] (const Step& s)
                                 { return ! historyHolds || ! historyHolds (s.number); }),
                 steps.end());
}

void ReplacedProjectSteps::exchangeCreatorRecord (CreatorProjectState& a, CreatorProjectState& b)
{
    if (a.regions.size() != b.regions.size())
        return;

    std::swap (a.capturedRegionIndices, b.capturedRegionIndices);
    std::swap (a.capturedRegionDisplayNames, b.capturedRegionDisplayNames);
    for (int i = 0; i < a.regions.size(); ++i)
    {
        auto& x = a.regions.getReference (i);
        auto& y = b.regions.getReference (i);
        std::swap (x.filePath, y.filePath);
        std::swap (x.cameFromMetadata, y.cameFromMetadata);
        std::swap (x.sampleRate, y.sampleRate);
        std::swap (x.sourceNumChannels, y.sourceNumChannels);
        std::swap (x.channelModeId, y.channelModeId);
    }
}
