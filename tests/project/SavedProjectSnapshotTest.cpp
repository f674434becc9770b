// The dirty test's snapshot: it must answer exactly as comparing the serialised texts
// does, in particular never "unchanged" while the texts differ.

#include "project/ProjectDocumentTestSupport.h"
#include "project/SavedProjectSnapshot.h"

#include <gtest/gtest.h>

#include <functional>

using corvane::test::richProjectData;
using Data = CorvaneProjectDocument::Data;

namespace
{
bool textsDiffer (const Data& a, const Data& b)
{
    return CorvaneProjectDocument::serialise (a) != CorvaneProjectDocument::serialise (b);
}
} // namespace

TEST (SavedProjectSnapshot, AnUnchangedProjectIsUnchanged)
{
    const auto saved = richProjectData();
    SavedProjectSnapshot snapshot;
    snapshot.remember (saved);

    EXPECT_FALSE (snapshot.differsFrom (saved));
    EXPECT_FALSE (snapshot.differsFrom (richProjectData())); // an equal value made anew
    EXPECT_EQ (snapshot.text(), CorvaneProjectDocument::serialise (saved));
}

// The remembered text is made when it is first needed: it must still be the text of
// the project as it was remembered, whatever became of the value given then, and a
// second remember replaces it.
TEST (SavedProjectSnapshot, TheTextIsThatOfTheProjectWhenRemembered)
{
    auto project = richProjectData();
    const auto savedText = CorvaneProjectDocument::serialise (project);
    SavedProjectSnapshot snapshot;
    snapshot.remember (project);

    project.projectName = "Renamed";
    project.sampleMap.regions.getReference (0).rootNote += 1;
    auto& parent = project.sampleMap.regions.getReference (0).source.parent;
    ASSERT_NE (parent, nullptr);
    parent->sourceFilePath = "/elsewhere.wav"; // in place: the snapshot shares no parent

    EXPECT_EQ (snapshot.text(), savedText);
    EXPECT_TRUE (snapshot.differsFrom (project));

    snapshot.remember (project);
    EXPECT_EQ (snapshot.text(), CorvaneProjectDocument::serialise (project));
    EXPECT_FALSE (snapshot.differsFrom (project));
}

TEST (SavedProjectSnapshot, NothingRememberedComparesWithAnEmptyText)
{
    const SavedProjectSnapshot snapshot;
    EXPECT_TRUE (snapshot.differsFrom (Data()));
}

// Each change is one the file shows, so the project is changed; the texts are
// compared as well, to be sure the case really is one the file shows.
TEST (SavedProjectSnapshot, EveryWrittenChangeIsSeen)
{
    struct Case
    {
        const char* what;
        std::function<void (Data&)> change;
    };

    const Case cases[] = {
        { "project name", [] (Data& d)
          { d.projectName = "Other"; } },
        { "page shown", [] (Data& d)
          { d.selectedTab = 0; } },
        { "Creator MIDI channel", [] (Data& d)
          { d.creator.onlineMidiChannel = 3; } },
        { "Creator monitor gain", [] (Data& d)
          { d.creator.processingMonitorGainLinear = 0.5f; } },
        { "plan note length", [] (Data& d)
          { d.creator.planSettings.noteLengthSeconds = 3.0; } },
        { "plan note length 0.0 to -0.0", [] (Data& d)
          { d.creator.planSettings.noteLengthSeconds = 0.0; } },
        { "processing slot bypass", [] (Data& d)
          { d.creator.processingSlots.getReference (0).bypassed = ! d.creator.processingSlots[0].bypassed; } },
        { "Creator region key", [] (Data& d)
          { d.creator.regions.getReference (0).lowNote += 1; } },
        { "captured name", [] (Data& d)
          { d.creator.capturedRegionDisplayNames.set (1, "renamed"); } },
        { "envelope release", [] (Data& d)
          { d.sampleMap.envelope.releaseMs += 1; } },
        { "velocity sensitivity", [] (Data& d)
          { d.sampleMap.velocitySensitivityDb = -4.0f; } },
        { "visible notes", [] (Data& d)
          { d.sampleMap.visibleNotes = 49.0; } },
        { "selected layers", [] (Data& d)
          { d.sampleMap.selectedLayerIds.add (3); } },
        { "region file", [] (Data& d)
          { d.sampleMap.regions.getReference (0).filePath = "/elsewhere/piano.wav"; } },
        { "region gain", [] (Data& d)
          { d.sampleMap.regions.getReference (0).processGainDb = 0.25f; } },
        { "region override point", [] (Data& d)
          { d.sampleMap.regions.getReference (0).clipPointsOverride.loopEnd += 1; } },
        { "region split marker", [] (Data& d)
          { d.sampleMap.regions.getReference (0).pendingSplitMarkers.add (100); } },
        { "region source kind", [] (Data& d)
          { d.sampleMap.regions.getReference (0).source.kind = 1; } },
        { "region order", [] (Data& d)
          { d.sampleMap.regions.swap (0, 1); } },
        { "region removed", [] (Data& d)
          { d.sampleMap.regions.removeLast(); } },
        { "layer name", [] (Data& d)
          { d.sampleMap.layers.getReference (0).name = "Renamed"; } },
        { "layer scan end", [] (Data& d)
          { d.sampleMap.layers.getReference (0).levelingScanEndPercent = 90.0; } },
    };

    for (const auto& c : cases)
    {
        auto saved = richProjectData();
        if (std::string (c.what) == "plan note length 0.0 to -0.0")
            saved.creator.planSettings.noteLengthSeconds = -0.0; // written "-0.0", while 0.0 writes "0.0"

        SavedProjectSnapshot snapshot;
        snapshot.remember (saved);

        auto current = saved;
        c.change (current);
        ASSERT_TRUE (textsDiffer (saved, current)) << c.what << ": not a change the file shows";
        EXPECT_TRUE (snapshot.differsFrom (current)) << c.what;
    }
}

// A parent descriptor is shared between copies of a region; changed in place after
// the save, it must not change the snapshot along with the project.
TEST (SavedProjectSnapshot, AParentChangedInPlaceIsSeen)
{
    auto project = richProjectData();
    auto& source = project.sampleMap.regions.getReference (0).source;
    ASSERT_NE (source.parent, nullptr);

    SavedProjectSnapshot snapshot;
    snapshot.remember (project);

    const auto before = CorvaneProjectDocument::serialise (project);
    source.parent->displayName = "changed in place";
    ASSERT_NE (CorvaneProjectDocument::serialise (project), before);
    EXPECT_TRUE (snapshot.differsFrom (project));
}

// What the file does not show leaves the project unchanged, as the text comparison says.
TEST (SavedProjectSnapshot, ChangesTheFileDoesNotShowLeaveItUnchanged)
{
    const auto saved = richProjectData();
    SavedProjectSnapshot snapshot;
    snapshot.remember (saved);

    auto current = saved;
    current.sampleMap.middleCStandard = MiddleCStandard::c4;
    current.sampleMap.showRegionNames = ! current.sampleMap.showRegionNames;
    ASSERT_FALSE (textsDiffer (saved, current));
    EXPECT_FALSE (snapshot.differsFrom (current));
}

// The test behind the title's mark and the unsaved-project question: what the user
// looks at (the page shown, the canvas view, the selections of the map and of the
// Creator plan) is nothing to save, while every other change the file shows counts.
TEST (SavedProjectSnapshot, BeyondTheViewOnlyOtherChangesCount)
{
    struct Case
    {
        const char* what;
        std::function<void (Data&)> change;
        bool unsaved;
    };

    const Case cases[] = {
        { "regions selected", [] (Data& d)
          { d.sampleMap.selectedRegionIndices = { 1 }; d.sampleMap.selectedRegionIndex = 1; },
          false },
        { "layers shown", [] (Data& d)
          { d.sampleMap.selectedLayerIds.add (3); d.sampleMap.selectedLayerId = 3; },
          false },
        { "other page", [] (Data& d)
          { d.selectedTab = 1 - d.selectedTab; },
          false },
        { "zoomed", [] (Data& d)
          { d.sampleMap.visibleNotes = 24.0; },
          false },
        { "scrolled", [] (Data& d)
          { d.sampleMap.viewPositionX = 700; },
          false },
        { "velocities zoomed", [] (Data& d)
          { d.sampleMap.visibleLowVelocity = 40; d.sampleMap.visibleHighVelocity = 90; },
          false },
        { "plan cells selected", [] (Data& d)
          { d.creator.selectedRegionIndices = { 0 }; d.creator.selectedRegionIndex = 0; },
          false },
        { "region key", [] (Data& d)
          { d.sampleMap.regions.getReference (0).lowNote += 1; },
          true },
        { "project name", [] (Data& d)
          { d.projectName = "Other"; },
          true },
        { "plan note step", [] (Data& d)
          { d.creator.planSettings.noteStep += 1; },
          true },
        { "plan cell key", [] (Data& d)
          { d.creator.regions.getReference (0).highNote -= 1; },
          true },
        { "audio input", [] (Data& d)
          { d.creator.onlineAudioInputId = "mono:0"; },
          true },
        { "layer muted", [] (Data& d)
          { d.sampleMap.layers.getReference (0).mute = ! d.sampleMap.layers[0].mute; },
          true },
    };

    const auto saved = richProjectData();
    SavedProjectSnapshot snapshot;
    snapshot.remember (saved);

    for (const auto& c : cases)
    {
        auto current = saved;
        c.change (current);
        ASSERT_TRUE (textsDiffer (saved, current)) << c.what << ": not a change the file shows";
        EXPECT_EQ (snapshot.differsBeyondView (current), c.unsaved) << c.what;

        // A view change beside an edit hides nothing.
        auto zoomedToo = current;
        zoomedToo.sampleMap.visibleNotes = 12.0;
        zoomedToo.selectedTab = 1 - zoomedToo.selectedTab;
        EXPECT_EQ (snapshot.differsBeyondView (zoomedToo), c.unsaved) << c.what << " (and zoomed)";
    }

    // Nothing remembered: everything differs, as in differsFrom.
    EXPECT_TRUE (SavedProjectSnapshot().differsBeyondView (saved));
}

// The region count answers only when it alone makes the project changed; with the
// count unchanged, an edited region is left to the full test, which still sees it.
TEST (SavedProjectSnapshot, TheMapRegionCountAnswersOnlyForAnotherCount)
{
    struct Case
    {
        const char* what;
        std::function<void (Data&)> change;
        bool countDiffers;
        bool unsaved;
    };

    const Case cases[] = {
        { "unchanged", [] (Data&) {}, false, false },
        { "region added", [] (Data& d)
          { d.sampleMap.regions.add (d.sampleMap.regions.getFirst()); },
          true, true },
        { "region removed", [] (Data& d)
          { d.sampleMap.regions.removeLast(); },
          true, true },
        { "map emptied", [] (Data& d)
          { d.sampleMap.regions.clearQuick(); },
          true, true },
        { "region key, same count", [] (Data& d)
          { d.sampleMap.regions.getReference (0).lowNote += 1; },
          false, true },
        { "one region replaced by another", [] (Data& d)
          { d.sampleMap.regions.set (0, d.sampleMap.regions[1]); },
          false, true },
        { "zoomed, same count", [] (Data& d)
          { d.sampleMap.visibleNotes = 24.0; },
          false, false },
    };

    const auto saved = richProjectData();
    ASSERT_GE (saved.sampleMap.regions.size(), 2);
    SavedProjectSnapshot snapshot;
    snapshot.remember (saved);

    for (const auto& c : cases)
    {
        auto current = saved;
        c.change (current);
        EXPECT_EQ (snapshot.differsInMapRegionCount (current.sampleMap.regions.size()), c.countDiffers) << c.what;
        EXPECT_EQ (snapshot.differsBeyondView (current), c.unsaved) << c.what;
    }

    // Nothing remembered: every count differs, as every project does.
    EXPECT_TRUE (SavedProjectSnapshot().differsInMapRegionCount (0));
}
