#pragma once

#include "project/CreatorProjectState.h"
#include "project/SavedProjectSnapshot.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// What makes the open project the one it is: its file (the empty file for a project
// that has none), its name, and the project as it was last saved or opened, against
// which the unsaved mark and every unsaved question compare it.
struct ProjectIdentity
{
    juce::File file;
    juce::String name;
    SavedProjectSnapshot saved;
};

// What lies on the other side of the steps of the map's undo history that did more
// than change the map: a step that replaced the project (an instrument imported with
// Replace, a Creator run committed with Replace) gives back, when undone, the project
// that was open before it, with its file, its name and its saved state, and when
// redone the replacing project as it was when the step was undone (renamed or saved
// meanwhile, it stays so); a Creator run's step (Add or Replace) gives back the
// Creator's record of its cells as it was on that side (the captured cells, their
// files, rates and channels).
//
// A step is known by the number the map's history gave it (SampleMapDocument's step
// numbers). Only the side that is not shown is kept: crossing a step exchanges it
// with the current one. Message thread; a plain value.
class ReplacedProjectSteps
{
public:
    // `step` just replaced the project whose identity was `before`; the replacing
    // project is the current one.
    void remember (std::uint64_t step, ProjectIdentity before);
    // `step` just committed a Creator run; `before` is the Creator's workspace before
    // the run began (only its record of the cells counts).
    void rememberCreatorRecord (std::uint64_t step, CreatorProjectState before);

    // What crossing a step gives back, kept in place of what the caller hands over in
    // exchange: each pointer, when set, is to be swapped with the current one.
    struct OtherSide
    {
        ProjectIdentity* project = nullptr;
        CreatorProjectState* creatorRecord = nullptr;
        bool empty() const noexcept { return project == nullptr && creatorRecord == nullptr; }
    };
    // Undo took `step` back (undone) or redo did it again: the other side of that step,
    // now counted as crossed; empty when the step is none of these or the move does not
    // leave the side the current project is on.
    OtherSide cross (std::uint64_t step, bool undone);

    // Forgets every step for which `historyHolds` answers false: nothing can cross it
    // any more.
    void keepOnly (const std::function<bool (std::uint64_t step)>& historyHolds);

    void clear() noexcept { steps.clear(); }
    int size() const noexcept { return (int) steps.size(); }

    // Exchanges the Creator's record of its cells between two workspaces: which cells
    // are captured and their names, and each cell's file, rate, channels and channel
    // mode. Nothing when the plans hold different numbers of cells (the plan was
    // rebuilt since: the record belongs to cells that are gone).
    static void exchangeCreatorRecord (CreatorProjectState& a, CreatorProjectState& b);

private:
    struct Step
    {
        std::uint64_t number = 0;
        // The step is taken back: the side before it is the current one.
        bool undone = false;
        // What the side that is not current holds.
        std::optional<ProjectIdentity> otherProject;
        std::optional<CreatorProjectState> otherCreatorRecord;
    };
    Step& stepNumbered (std::uint64_t step);
    std::vector<Step> steps;
};
