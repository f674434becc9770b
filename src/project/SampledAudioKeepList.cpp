#include "project/SampledAudioKeepList.h"

#include "project/CorvaneSampledAudioCache.h"
#include "project/ProjectRunFolderScan.h"

#include <map>

namespace corvane::sampled_audio_cache
{
KeepListDecision decideKeepList (const KeepListInputs& inputs, const std::function<bool()>& shouldStop)
{
    KeepListDecision decision;
    const auto stopped = [&shouldStop]
    { return shouldStop && shouldStop(); };
    const auto keepEverything = [&inputs, &decision]
    {
        decision.kept = inputs.present;
        decision.going.clear();
        return decision;
    };

    for (const auto& run : inputs.held)
        if (inputs.present.count (run) != 0)
            decision.kept.insert (run);

    // Each project file is read once, however many runs record it.
    std::map<juce::String, ProjectScan> scans;
    const auto scanOf = [&] (const juce::File& project) -> const ProjectScan&
    {
        const auto key = project.getFullPathName();
        auto found = scans.find (key);
        if (found == scans.end())
            found = scans.emplace (key, scanProjectForRuns (project, inputs.present, maximumScannedProjectBytes, shouldStop)).first;
        return found->second;
    };

    bool aKnownProjectIsUnreadable = false;
    for (const auto& project : inputs.projects)
    {
        if (stopped())
            return keepEverything();
        const auto& scan = scanOf (project);
        if (scan.outcome == ProjectScan::Outcome::unreadable)
        {
            aKnownProjectIsUnreadable = true;
            decision.unreadableProjects.addIfNotAlreadyThere (project);
        }
        decision.kept.insert (scan.runs.begin(), scan.runs.end());
    }

    for (const auto& run : inputs.present)
    {
        if (decision.kept.count (run) != 0)
            continue;
        if (stopped())
            return keepEverything();

        const auto record = readRunRecord (run);
        bool keep = record.full || (record.projects.isEmpty() && aKnownProjectIsUnreadable);
        for (int i = 0; ! keep && i < record.projects.size(); ++i)
        {
            const auto& scan = scanOf (record.projects.getReference (i));
            keep = scan.outcome == ProjectScan::Outcome::unreadable || scan.runs.count (run) != 0;
        }
        if (keep)
            decision.kept.insert (run);
    }

    if (stopped())
        return keepEverything();
    // A project read for one run's sake keeps every run it names.
    for (const auto& [path, scan] : scans)
        decision.kept.insert (scan.runs.begin(), scan.runs.end());
    for (const auto& run : inputs.present)
        if (decision.kept.count (run) == 0)
            decision.going.insert (run);
    return decision;
}
} // namespace corvane::sampled_audio_cache
