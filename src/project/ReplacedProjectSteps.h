#pragma once

#include "project/SavedProjectSnapshot.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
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

// The project's identity on both sides of the steps of the map's undo history that
// replaced the project (an instrument imported with Replace, a Creator run committed
// with Replace). Undoing such a step gives back the project that was open before it,
// with its file, its name and its saved state; redoing it gives back the replacing
// project as it was when the step was undone (renamed or saved meanwhile, it stays so).
//
// A step is known by the number the map's history gave it (SampleMapDocument's step
// numbers). Only the identity of the side that is not shown is kept: crossing a step
// exchanges it with the current one. Message thread; a plain value.
class ReplacedProjectSteps
{
public:
    // `step` just replaced the project whose identity was `before`; the replacing
    // project is the current one.
    void remember (std::uint64_t step, ProjectIdentity before);

    // Undo took `step` back (undone) or redo did it again: when the step is one of
    // these and the move leaves the side the current identity belongs to, `current`
    // becomes the identity of the other side and its own is kept in its place. True
    // when `current` changed.
    bool crossed (std::uint64_t step, bool undone, ProjectIdentity& current);
    // Whether crossed would change the current identity.
    bool crosses (std::uint64_t step, bool undone) const noexcept;

    // Forgets every step for which `historyHolds` answers false: nothing can cross it
    // any more.
    void keepOnly (const std::function<bool (std::uint64_t step)>& historyHolds);

    void clear() noexcept { steps.clear(); }
    int size() const noexcept { return (int) steps.size(); }

private:
    struct Step
    {
        std::uint64_t number = 0;
        // The step is taken back: the project it replaced is the current one.
        bool undone = false;
        // The identity of the side that is not current.
        ProjectIdentity otherSide;
    };
    std::vector<Step> steps;
};
