#include "project/ReplacedProjectSteps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>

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
    id.saved.remember (1, saved);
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
        EXPECT_TRUE (id.saved.differsFrom (1, CorvaneProjectDocument::Data())) << "nothing remembered differs from every project";
    else
        EXPECT_FALSE (id.saved.differsFrom (1, savedAs (savedName))) << "saved as " << savedName;
}

// Crosses the step as the main component does: what it gives back becomes current, and
// the current identity is kept in its place. True when anything was exchanged.
bool crossed (ReplacedProjectSteps& steps, std::uint64_t step, bool undone, ProjectIdentity& current)
{
    const auto other = steps.cross (step, undone);
    if (other.project != nullptr)
        std::swap (current, *other.project);
    return ! other.empty();
}
} // namespace

TEST (ReplacedProjectSteps, UndoGivesTheReplacedProjectBackAndRedoTheReplacingOneAsItWasLeft)
{
    ReplacedProjectSteps steps;
    // Step 7 replaced the project "Piano" at /p/Piano.smp with "Organ", which has no file.
    steps.remember (7, identity ("Piano", "/p/Piano.smp"));
    ProjectIdentity current;
    current.name = "Organ";
    EXPECT_TRUE (steps.cross (7, false).empty()) << "not undone: redo can't cross it";
    EXPECT_TRUE (steps.cross (6, true).empty());

    ASSERT_TRUE (crossed (steps, 7, true, current));
    expectIdentity (current, "Piano", "/p/Piano.smp", "Piano");

    // Undone again (it can't be) or another step: nothing changes.
    EXPECT_FALSE (crossed (steps, 7, true, current));
    EXPECT_FALSE (crossed (steps, 6, false, current));
    EXPECT_FALSE (crossed (steps, 0, false, current));
    expectIdentity (current, "Piano", "/p/Piano.smp", "Piano");

    // Saved meanwhile (the Piano side is current): redo brings "Organ" back, undo again
    // the Piano as it was saved last.
    current.saved.remember (1, savedAs ("Piano saved again"));
    ASSERT_TRUE (crossed (steps, 7, false, current));
    expectIdentity (current, "Organ", "", "");

    current.name = "Organ Renamed";
    current.file = juce::File ("/p/Organ.smp");
    current.saved.remember (1, savedAs ("Organ Renamed"));
    ASSERT_TRUE (crossed (steps, 7, true, current));
    expectIdentity (current, "Piano", "/p/Piano.smp", "Piano saved again");
    ASSERT_TRUE (crossed (steps, 7, false, current));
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
        ASSERT_TRUE (crossed (steps, m.step, m.undone, current));
        EXPECT_EQ (current.name, m.name);
        EXPECT_EQ (current.file, juce::String (m.name) == "A" ? juce::File ("/a.smp") : juce::File());
        EXPECT_FALSE (current.saved.differsFrom (1, savedAs (m.name)));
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
    EXPECT_FALSE (crossed (steps, 2, true, current));
    EXPECT_FALSE (crossed (steps, 8, true, current));
    ASSERT_TRUE (crossed (steps, 4, true, current));
    EXPECT_EQ (current.name, "P4");

    steps.clear();
    EXPECT_EQ (steps.size(), 0);
    EXPECT_FALSE (crossed (steps, 4, false, current));
    EXPECT_EQ (current.name, "P4");
}

// A Creator run's step gives back the Creator's record of its cells on each side, and
// only that record: a plan setting changed since stays as it is.
TEST (ReplacedProjectSteps, ACreatorRunStepExchangesTheRecordOfItsCells)
{
    const auto cell = [] (const juce::String& file, int rate, int channels)
    {
        SampleMapRegionProjectState region;
        region.filePath = file;
        region.sampleRate = rate;
        region.sourceNumChannels = channels;
        return region;
    };

    CreatorProjectState before;
    before.regions = { cell ({}, 44100, 1), cell ({}, 44100, 1) };
    CreatorProjectState current = before;
    current.regions = { cell ("/cache/run/c1.wav", 48000, 2), cell ("/cache/run/c2.wav", 48000, 2) };
    current.capturedRegionIndices = { 0, 1 };
    current.capturedRegionDisplayNames = { "C1", "C2" };
    current.planSettings.noteLengthSeconds = 3.5; // changed after the run

    ReplacedProjectSteps steps;
    steps.rememberCreatorRecord (5, before);

    auto other = steps.cross (5, true);
    ASSERT_NE (other.creatorRecord, nullptr);
    EXPECT_EQ (other.project, nullptr) << "an Add run replaced no project";
    ReplacedProjectSteps::exchangeCreatorRecord (current, *other.creatorRecord);
    EXPECT_EQ (current.regions[0].filePath, "");
    EXPECT_EQ (current.regions[1].sampleRate, 44100);
    EXPECT_EQ (current.regions[1].sourceNumChannels, 1);
    EXPECT_TRUE (current.capturedRegionIndices.isEmpty());
    EXPECT_EQ (current.planSettings.noteLengthSeconds, 3.5);

    other = steps.cross (5, false);
    ASSERT_NE (other.creatorRecord, nullptr);
    ReplacedProjectSteps::exchangeCreatorRecord (current, *other.creatorRecord);
    EXPECT_EQ (current.regions[1].filePath, "/cache/run/c2.wav");
    EXPECT_EQ (current.regions[0].sampleRate, 48000);
    EXPECT_EQ (current.capturedRegionIndices, juce::Array<int> ({ 0, 1 }));
    EXPECT_EQ (current.capturedRegionDisplayNames, juce::StringArray ({ "C1", "C2" }));

    // A plan rebuilt to another number of cells keeps its own record.
    CreatorProjectState rebuilt;
    rebuilt.regions = { cell ("/x.wav", 22050, 1) };
    ReplacedProjectSteps::exchangeCreatorRecord (rebuilt, current);
    EXPECT_EQ (rebuilt.regions[0].filePath, "/x.wav");
    EXPECT_EQ (current.regions.size(), 2);
}
