#include "project/ReplacedProjectSteps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

// The project on each side of the map's undo steps that replaced one: crossing a step
// exchanges the current identity with the one kept for the other side, so undo gives
// the replaced project back (file, name, saved state) and redo the replacing one as it
// was left.

namespace
{
// A project whose saved state has the given name, so that the saved state that comes
// back can be told apart.
ProjectIdentity identity (const juce::String& name, const juce::String& path)
{
    ProjectIdentity id;
    id.name = name;
    id.file = path.isEmpty() ? juce::File() : juce::File (path);
    CorvaneProjectDocument::Data saved;
    saved.projectName = name;
    id.saved.remember (saved);
    return id;
}

CorvaneProjectDocument::Data savedAs (const juce::String& name)
{
    CorvaneProjectDocument::Data data;
    data.projectName = name;
    return data;
}

// Whether the identity is `name` at `path` (empty: no file), saved as `savedName`
// (empty: nothing remembered).
void expectIdentity (const ProjectIdentity& id, const juce::String& name, const juce::String& path, const juce::String& savedName)
{
    EXPECT_EQ (id.name, name);
    EXPECT_EQ (id.file, path.isEmpty() ? juce::File() : juce::File (path));
    if (savedName.isEmpty())
        EXPECT_TRUE (id.saved.differsFrom (CorvaneProjectDocument::Data())) << "nothing remembered differs from every project";
    else
        EXPECT_FALSE (id.saved.differsFrom (savedAs (savedName))) << "saved as " << savedName;
}
} // namespace

TEST (ReplacedProjectSteps, UndoGivesTheReplacedProjectBackAndRedoTheReplacingOneAsItWasLeft)
{
    ReplacedProjectSteps steps;
    // Step 7 replaced the project "Piano" at /p/Piano.smp with "Organ", which has no file.
    steps.remember (7, identity ("Piano", "/p/Piano.smp"));
    ProjectIdentity current;
    current.name = "Organ";
    EXPECT_TRUE (steps.crosses (7, true));
    EXPECT_FALSE (steps.crosses (7, false)) << "not undone: redo can't cross it";
    EXPECT_FALSE (steps.crosses (6, true));

    ASSERT_TRUE (steps.crossed (7, true, current));
    EXPECT_FALSE (steps.crosses (7, true));
    EXPECT_TRUE (steps.crosses (7, false));
    expectIdentity (current, "Piano", "/p/Piano.smp", "Piano");

    // Undone again (it can't be) or another step: nothing changes.
    EXPECT_FALSE (steps.crossed (7, true, current));
    EXPECT_FALSE (steps.crossed (6, false, current));
    EXPECT_FALSE (steps.crossed (0, false, current));
    expectIdentity (current, "Piano", "/p/Piano.smp", "Piano");

    // Saved meanwhile (the Piano side is current): redo brings "Organ" back, undo again
    // the Piano as it was saved last.
    current.saved.remember (savedAs ("Piano saved again"));
    ASSERT_TRUE (steps.crossed (7, false, current));
    expectIdentity (current, "Organ", "", "");

    current.name = "Organ Renamed";
    current.file = juce::File ("/p/Organ.smp");
    current.saved.remember (savedAs ("Organ Renamed"));
    ASSERT_TRUE (steps.crossed (7, true, current));
    expectIdentity (current, "Piano", "/p/Piano.smp", "Piano saved again");
    ASSERT_TRUE (steps.crossed (7, false, current));
    expectIdentity (current, "Organ Renamed", "/p/Organ.smp", "Organ Renamed");
}

TEST (ReplacedProjectSteps, TwoReplacesUndoneAndRedoneInTurn)
{
    // A (file a) replaced by B at step 3, B replaced by C at step 9; undo 9, undo 3,
    // redo 3, redo 9.
    ReplacedProjectSteps steps;
    steps.remember (3, identity ("A", "/a.smp"));
    steps.remember (9, identity ("B", ""));
    auto current = identity ("C", "");

    struct Move
    {
        std::uint64_t step;
        bool undone;
        const char* name;
    };
    for (const auto& m : { Move { 9, true, "B" }, Move { 3, true, "A" }, Move { 3, false, "B" }, Move { 9, false, "C" } })
    {
        SCOPED_TRACE (juce::String (m.undone ? "undo " : "redo ") + juce::String ((juce::int64) m.step));
        ASSERT_TRUE (steps.crossed (m.step, m.undone, current));
        EXPECT_EQ (current.name, m.name);
        EXPECT_EQ (current.file, juce::String (m.name) == "A" ? juce::File ("/a.smp") : juce::File());
        EXPECT_FALSE (current.saved.differsFrom (savedAs (m.name)));
    }
    EXPECT_EQ (steps.size(), 2);
}

TEST (ReplacedProjectSteps, StepsTheHistoryNoLongerHoldsAreForgotten)
{
    ReplacedProjectSteps steps;
    steps.remember (0, identity ("None", "")); // no step to key to
    EXPECT_EQ (steps.size(), 0);

    for (const std::uint64_t step : { 2u, 4u, 8u })
        steps.remember (step, identity ("P" + juce::String ((juce::int64) step), ""));
    EXPECT_EQ (steps.size(), 3);

    const std::set<std::uint64_t> held { 4 };
    steps.keepOnly ([&held] (std::uint64_t step)
                    { return held.count (step) > 0; });
    EXPECT_EQ (steps.size(), 1);

    auto current = identity ("Now", "");
    EXPECT_FALSE (steps.crossed (2, true, current));
    EXPECT_FALSE (steps.crossed (8, true, current));
    ASSERT_TRUE (steps.crossed (4, true, current));
    EXPECT_EQ (current.name, "P4");

    steps.clear();
    EXPECT_EQ (steps.size(), 0);
    EXPECT_FALSE (steps.crossed (4, false, current));
    EXPECT_EQ (current.name, "P4");
}
