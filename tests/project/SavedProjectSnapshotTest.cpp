// The unsaved mark's snapshot: the map by its version, the rest of the project field by
// field; beyond what the user looks at, the comparison must answer as comparing the
// serialised texts does, in particular never "unchanged" while the texts differ.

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
    snapshot.remember (7, saved);

    EXPECT_FALSE (snapshot.differsFrom (7, saved));
    EXPECT_FALSE (snapshot.differsFrom (7, richProjectData())); // an equal value made anew
    EXPECT_TRUE (snapshot.differsFrom (8, saved)) << "another version of the map";

    // A map that is not the one the file holds matches no version.
    snapshot.remember (std::nullopt, saved);
    EXPECT_TRUE (snapshot.differsFrom (7, saved));
    EXPECT_TRUE (snapshot.differsFrom (0, saved));
}

// The map is known by its version alone: its lists are neither kept nor compared, so
// a check costs no copy of a large map.
TEST (SavedProjectSnapshot, TheMapIsKnownByItsVersion)
{
    const auto saved = richProjectData();
    ASSERT_FALSE (saved.sampleMap.regions.isEmpty());
    SavedProjectSnapshot snapshot;
    snapshot.remember (3, saved);

    auto settingsOnly = saved;
    settingsOnly.sampleMap.regions.clear();
    settingsOnly.sampleMap.layers.clear();
    settingsOnly.sampleMap.perrowNativeLayerTemplates.clear();
    EXPECT_FALSE (snapshot.differsFrom (3, settingsOnly));
    EXPECT_TRUE (snapshot.differsFrom (4, settingsOnly));
}

// What is remembered is a copy of its own: a project changed afterwards, a Creator
// cell's parent descriptor in place among it, differs; remembered again, it does not.
TEST (SavedProjectSnapshot, WhatIsRememberedIsACopyOfItsOwn)
{
    auto project = richProjectData();
    auto& source = project.creator.regions.getReference (0).source;
    source.kind = 2;
    source.sourceFilePath = "/samples/take.wav";
    source.parent = std::make_shared<SampleMapSourceDescriptor>();
    source.parent->kind = 1;
    source.parent->sourceFilePath = "/samples/parent.wav";

    SavedProjectSnapshot snapshot;
    snapshot.remember (1, project);
    const auto rememberedText = CorvaneProjectDocument::serialise (project);
    source.parent->sourceFilePath = "/elsewhere.wav"; // in place: the snapshot shares no parent
    ASSERT_NE (CorvaneProjectDocument::serialise (project), rememberedText) << "not a change the file shows";
    EXPECT_TRUE (snapshot.differsFrom (1, project));

    project.projectName = "Renamed";
    snapshot.remember (1, project);
    EXPECT_FALSE (snapshot.differsFrom (1, project));
}

TEST (SavedProjectSnapshot, NothingRememberedDiffersFromEveryProject)
{
    const SavedProjectSnapshot snapshot;
    EXPECT_TRUE (snapshot.differsFrom (0, Data()));
}

// Each change is one the file shows (the texts are compared as well, to be sure the
// case really is one): beyond the view it is seen, field by field or, for the map's
// lists, by the map's version, which the page's document moves at every edit; what
// the user looks at counts for nothing.
TEST (SavedProjectSnapshot, EveryWrittenChangeIsSeen)
{
    enum class Seen
    {
        byField,
        byVersion,
        asView // not at all
    };
    struct Case
    {
        const char* what;
        std::function<void (Data&)> change;
        Seen seen = Seen::byField;
    };

    const Case cases[] = {
        { "project name", [] (Data& d)
          { d.projectName = "Other"; } },
        { "page shown", [] (Data& d)
          { d.selectedTab = 0; },
          Seen::asView },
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
          { d.sampleMap.visibleNotes = 49.0; },
          Seen::asView },
        { "selected layers", [] (Data& d)
          { d.sampleMap.selectedLayerIds.add (3); },
          Seen::asView },
        { "region file", [] (Data& d)
          { d.sampleMap.regions.getReference (0).filePath = "/elsewhere/piano.wav"; },
          Seen::byVersion },
        { "region gain", [] (Data& d)
          { d.sampleMap.regions.getReference (0).processGainDb = 0.25f; },
          Seen::byVersion },
        { "region override point", [] (Data& d)
          { d.sampleMap.regions.getReference (0).clipPointsOverride.loopEnd += 1; },
          Seen::byVersion },
        { "region split marker", [] (Data& d)
          { d.sampleMap.regions.getReference (0).pendingSplitMarkers.add (100); },
          Seen::byVersion },
        { "region source kind", [] (Data& d)
          { d.sampleMap.regions.getReference (0).source.kind = 1; },
          Seen::byVersion },
        { "region order", [] (Data& d)
          { d.sampleMap.regions.swap (0, 1); },
          Seen::byVersion },
        { "region removed", [] (Data& d)
          { d.sampleMap.regions.removeLast(); },
          Seen::byVersion },
        { "layer name", [] (Data& d)
          { d.sampleMap.layers.getReference (0).name = "Renamed"; },
          Seen::byVersion },
        { "layer scan end", [] (Data& d)
          { d.sampleMap.layers.getReference (0).levelingScanEndPercent = 90.0; },
          Seen::byVersion },
    };

    for (const auto& c : cases)
    {
        auto saved = richProjectData();
        if (std::string (c.what) == "plan note length 0.0 to -0.0")
            saved.creator.planSettings.noteLengthSeconds = -0.0; // written "-0.0", while 0.0 writes "0.0"

        auto current = saved;
        c.change (current);
        ASSERT_TRUE (textsDiffer (saved, current)) << c.what << ": not a change the file shows";

        SavedProjectSnapshot snapshot;
        snapshot.remember (1, saved);
        // The map's edits move its version, as the page's document does for every edit.
        const std::uint64_t version = c.seen == Seen::byVersion ? 2 : 1;
        EXPECT_EQ (snapshot.differsFrom (version, current), c.seen != Seen::asView) << c.what;
    }
}

// What the file does not show leaves the project unchanged, as the text comparison says.
TEST (SavedProjectSnapshot, ChangesTheFileDoesNotShowLeaveItUnchanged)
{
    const auto saved = richProjectData();
    SavedProjectSnapshot snapshot;
    snapshot.remember (1, saved);

    auto current = saved;
    current.sampleMap.middleCStandard = MiddleCStandard::c4;
    current.sampleMap.showRegionNames = ! current.sampleMap.showRegionNames;
    ASSERT_FALSE (textsDiffer (saved, current));
    EXPECT_FALSE (snapshot.differsFrom (1, current));
}

// The test behind the title's mark and the unsaved-project question: what the user
// looks at (the page shown, the canvas view, the selections of the map and of the
// Creator plan) is nothing to save, while every other change the file shows counts
// (the map's through its version, the rest field by field).
TEST (SavedProjectSnapshot, BeyondTheViewOnlyOtherChangesCount)
{
    struct Case
    {
        const char* what;
        std::function<void (Data&)> change;
        bool unsaved;
        bool editsMap = false;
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
          true, true },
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
          true, true },
    };

    const auto saved = richProjectData();
    SavedProjectSnapshot snapshot;
    snapshot.remember (1, saved);

    for (const auto& c : cases)
    {
        auto current = saved;
        c.change (current);
        ASSERT_TRUE (textsDiffer (saved, current)) << c.what << ": not a change the file shows";
        // The map's edits move its version, as the page's document does for every edit.
        const std::uint64_t version = c.editsMap ? 2 : 1;
        EXPECT_EQ (snapshot.differsFrom (version, current), c.unsaved) << c.what;

        // A view change beside an edit hides nothing.
        auto zoomedToo = current;
        zoomedToo.sampleMap.visibleNotes = 12.0;
        zoomedToo.selectedTab = 1 - zoomedToo.selectedTab;
        EXPECT_EQ (snapshot.differsFrom (version, zoomedToo), c.unsaved) << c.what << " (and zoomed)";
    }

    // Nothing remembered: everything differs.
    EXPECT_TRUE (SavedProjectSnapshot().differsFrom (1, saved));
}
