// An edit of a few regions' values redoes only what those regions touch: the change
// names them with their places before it, the stack layout stays unless one of them
// moved in keys, velocities or layer, the sampler's picture is made again for them
// alone (and equals a whole build), and the canvas repaints their boxes only.

#include "samplemap/SampleMapPageTestSupport.h"

#include "app/SettingsTestFolder.h"
#include "document/SampleMapDocumentRegionEdits.h"
#include "model/SampleMapStackLayout.h"
#include "samplemap/SampleMapCanvasGeometry.h"
#include "samplemap/SampleMapPlayableMapBuilding.h"
#include "samplemap/SampleMapStackFilter.h"
#include "support/ProjectLimitCases.h"
#include "support/SampleMapDocumentTestAccess.h"
#include "support/SampleMapTestData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using corvane::test::SettingsTestFolder;
using sample_map_page_test::makePage;
using sample_map_test_data::constantAudio;
using sample_map_test_data::regionWithAudio;

namespace
{
using RegionEdit = std::function<void (SampleMapRegion&)>;

// Layers: 1 plain, 2 release (note-off trigger), 3 muted.
juce::Array<SampleMapLayerState> threeLayers()
{
    juce::Array<SampleMapLayerState> result;
    // Ids run from 1, so the layer with id n sits at array index n - 1: the tests that write
    // getReference (0) on the layers reach layer 1, the plain one.
    for (int id = 1; id <= 3; ++id)
    {
        SampleMapLayerState layer;
        layer.id = id;
        layer.noteOffTrigger = id == 2;
        layer.mute = id == 3;
        result.add (layer);
    }
    return result;
}

// Builds one region from its place on the map. The root is put on the low key, so the places the
// tests expect carry the low note twice, as in { 0, 60, 62, 0, 127, 60, 1 }. With loaded false the
// region keeps its place but loses its audio, which leaves it a zone in the playable map without a
// playback record.
SampleMapRegion placed (int layerId, int lowNote, int highNote, int lowVelocity, int highVelocity, bool loaded = true)
{
    auto r = regionWithAudio (layerId, lowNote, highNote);
    r.lowVelocity = lowVelocity;
    r.highVelocity = highVelocity;
    r.rootNote = lowNote;
    if (! loaded)
        r.sampleData = nullptr;
    return r;
}

// index: keys, velocities, layer     stack (all layers shown, first fit)
//   0: 60..62,   0..127, layer 1    0
//   1: 61..61,   0..63,  layer 1    1 (overlaps 0)
//   2: 61..61,  64..127, layer 1    1 (overlaps 0, not 1)
//   3: 40..44,   0..127, layer 2    0
//   4: 70..70,   0..127, layer 3    0
//   5: 80..81,   0..127, layer 1    0, audio not loaded yet
juce::Array<SampleMapRegion> sixRegions()
{
    // The tests below address these regions by index, so the order is part of the fixture. Regions
    // 1 and 2 share a key and split the velocities to give a second stack, and region 4 stands
    // apart on key 70 so that its box touches no other.
    juce::Array<SampleMapRegion> result;
    result.add (placed (1, 60, 62, 0, 127));
    result.add (placed (1, 61, 61, 0, 63));
    result.add (placed (1, 61, 61, 64, 127));
    result.add (placed (2, 40, 44, 0, 127));
    result.add (placed (3, 70, 70, 0, 127));
    result.add (placed (1, 80, 81, 0, 127, false));
    return result;
}

juce::Array<int> allLayerIds()
{
    return { 1, 2, 3 };
}

// What a provider hands on for a note: each record's identity and sound, in order.
struct Collected final : SampleMapPlayableMap::RegionSink
{
    // One string per record, in the order the map hands them over, so comparing two lists also
    // compares the order. The sample data's address stands for the sound: both maps are built from
    // the same regions and so share the same audio objects.
    std::vector<std::string> found;
    void addRegion (const SampleMapPlaybackRegion& r) override
    {
        found.push_back (std::to_string ((std::uintptr_t) r.sampleData.get()) + "/" + std::to_string (r.volume) + "/"
                         + std::to_string (r.fineTune) + "/" + std::to_string (r.loopModeId) + "/"
                         + std::to_string (r.releaseTrigger));
    }
};

// Compares two maps in two passes: first the stored zones and playback records by index, then the
// answers to note lookups. The second pass is needed because equal records don't prove that a
// changed map finds them again on the right keys. An ASSERT here leaves this helper, not the test
// that called it.
void expectSameMap (const SampleMapPlayableMap& updated, const SampleMapPlayableMap& whole)
{
    ASSERT_EQ (updated.size(), whole.size());
    for (int i = 0; i < whole.size(); ++i)
    {
        SCOPED_TRACE ("region " + std::to_string (i));
        const auto& a = updated.zone (i);
        const auto& b = whole.zone (i);
        EXPECT_EQ (a.lowNote, b.lowNote);
        EXPECT_EQ (a.highNote, b.highNote);
        EXPECT_EQ (a.lowVelocity, b.lowVelocity);
        EXPECT_EQ (a.highVelocity, b.highVelocity);
        EXPECT_EQ (a.layerId, b.layerId);
        EXPECT_EQ (a.stackIndex, b.stackIndex);
        const auto* x = updated.playback (i);
        const auto* y = whole.playback (i);
        // Both maps must agree on which regions have a record before either pointer is read.
        // Region 5 has no audio, so both are null there and the field checks are skipped.
        ASSERT_EQ (x == nullptr, y == nullptr);
        if (x == nullptr)
            continue;
        EXPECT_EQ (x->sampleData, y->sampleData);
        EXPECT_EQ (x->rootNote, y->rootNote);
        EXPECT_EQ (x->tune, y->tune);
        EXPECT_EQ (x->fineTune, y->fineTune);
        EXPECT_EQ (x->volume, y->volume);
        EXPECT_EQ (x->pan, y->pan);
        EXPECT_EQ (x->clipPoints, y->clipPoints);
        EXPECT_EQ (x->loopModeId, y->loopModeId);
        EXPECT_EQ (x->processGainDb, y->processGainDb);
        EXPECT_EQ (x->envelope, y->envelope);
        EXPECT_EQ (x->releaseTrigger, y->releaseTrigger);
    }
    // Goes over the whole key range, not just the keys of the edited region, since an update has
    // to clear the old keys as well as fill the new ones. Moving region 0 from 60..62 to 20..30
    // must change the answers in both places.
    for (int note = 0; note < 128; ++note)
    {
        EXPECT_EQ (updated.findRegionForNote (note), whole.findRegionForNote (note)) << "note " << note;
        // 63 and 64 lie on either side of the split between regions 1 and 2 on key 61, 0 and 127
        // are the ends of the range, and 100 is the low velocity that the "velocities" case sets.
        for (const int velocity : { 0, 63, 64, 100, 127 })
        {
            EXPECT_EQ (updated.findRegionForNoteAndVelocity (note, velocity), whole.findRegionForNoteAndVelocity (note, velocity))
                << "note " << note << " velocity " << velocity;
            // Ordinary and note-off lookups are asked separately, because a region moved into
            // layer 2 has to leave the first and turn up in the second.
            for (const bool release : { false, true })
            {
                Collected fromUpdate, fromWhole;
                updated.regionsForNote (note, velocity, release, fromUpdate);
                whole.regionsForNote (note, velocity, release, fromWhole);
                EXPECT_EQ (fromUpdate.found, fromWhole.found) << "note " << note << " velocity " << velocity;
            }
        }
    }
}
} // namespace

//==============================================================================
TEST (SampleMapPlayableMapUpdate, TheRegionsMadeAgainGiveTheMapAWholeBuildGives)
{
    // One edit of one region. index names the region that is changed and passed to update;
    // activeStack is 0 for all stacks, otherwise the shown stack counted from 1, so 2 shows the
    // regions whose stack index is 1.
    struct Case
    {
        const char* name;
        int index;
        int activeStack;
        RegionEdit edit;
    };
    // Some edits reach past their own region. "keys" takes region 0 off key 61, so regions 1 and 2
    // fall from stack 1 to 0. "velocities" leaves region 1 at 100..63, low above high, which the
    // update must treat just as a whole build does. "keys within the shown stack" widens region 2
    // to 60..61, where it still overlaps region 0 and not region 1, so no stack index changes and
    // the update can be made.
    const Case cases[] = {
        { "volume", 0, 0, [] (SampleMapRegion& r)
          { r.volume = -12; } },
        { "tuning", 1, 0, [] (SampleMapRegion& r)
          { r.fineTune = 37; r.tune = -2; } },
        { "loop", 2, 0, [] (SampleMapRegion& r)
          {
              r.loopModeId = 2;
              r.clipPointsOverride = WaveformClipPoints { 5, 90, 20, 80, 4, 0, 0 };
          } },
        { "keys", 0, 0, [] (SampleMapRegion& r)
          { r.lowNote = 20; r.highNote = 30; } },
        { "velocities", 1, 0, [] (SampleMapRegion& r)
          { r.lowVelocity = 100; } },
        { "to the release layer", 0, 0, [] (SampleMapRegion& r)
          { r.layerId = 2; } },
        { "to the muted layer", 2, 0, [] (SampleMapRegion& r)
          { r.layerId = 3; } },
        { "from the muted layer", 4, 0, [] (SampleMapRegion& r)
          { r.layerId = 1; } },
        { "release region's volume", 3, 0, [] (SampleMapRegion& r)
          { r.volume = 6; } },
        { "in the shown stack", 1, 2, [] (SampleMapRegion& r)
          { r.volume = -3; } },
        { "outside the shown stack", 0, 2, [] (SampleMapRegion& r)
          { r.volume = -3; } },
        { "keys within the shown stack", 2, 2, [] (SampleMapRegion& r)
          { r.lowNote = 60; } },
        { "without audio", 5, 0, [] (SampleMapRegion& r)
          { r.highNote = 90; } },
    };

    const auto layers = threeLayers();
    SampleMapInstrumentEnvelopeSettings envelope;
    envelope.releaseMs = 250;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Made afresh for each case: the edit below writes into the list, and a case must not
        // start from the one before it.
        auto regions = sixRegions();
        const auto before = sample_map_stack_layout::computeLayout (regions, allLayerIds());
        const auto built = sample_map_playable_map_building::build (regions, layers, before.regionStackIndices, c.activeStack, envelope);

        c.edit (regions.getReference (c.index));
        // The layout is computed a second time because the edit may have moved the region. Update
        // and the whole build it is compared with must get the same stack indices, or a difference
        // would say nothing about the update.
        const auto after = sample_map_stack_layout::computeLayout (regions, allLayerIds());
        const auto updated = sample_map_playable_map_building::update (*built, { c.index }, regions, layers,
                                                                       after.regionStackIndices, c.activeStack, envelope);
        ASSERT_NE (updated, nullptr);
        expectSameMap (*updated, *sample_map_playable_map_building::build (regions, layers, after.regionStackIndices,
                                                                           c.activeStack, envelope));
        // The records of the other regions are the built map's own, not copies.
        for (int i = 0; i < regions.size(); ++i)
        {
            // The edited region is left out because its record is meant to be replaced. Regions
            // without a record are left out too, as two null pointers would be equal without
            // showing that anything was shared.
            if (i != c.index && built->playback (i) != nullptr)
            {
                EXPECT_EQ (updated->playback (i), built->playback (i)) << "region " << i;
            }
        }
    }
}

// When update can't bring the built map up to date it returns null, and the caller has to build
// the whole map. Each step below sets up one such reason and then takes it back, so that the next
// null has a single cause.
TEST (SampleMapPlayableMapUpdate, WhatItCannotMakeAgainIsLeftToAWholeBuild)
{
    const auto layers = threeLayers();
    const SampleMapInstrumentEnvelopeSettings envelope;
    auto regions = sixRegions();
    const auto layout = sample_map_stack_layout::computeLayout (regions, allLayerIds());
    // Built with the second stack shown, because a region that changes stack matters here while
    // one stack is shown. The "keys" case above moves two regions between stacks with all of them
    // shown, and its update is made.
    const auto built = sample_map_playable_map_building::build (regions, layers, layout.regionStackIndices, 2, envelope);
    // Captures by reference, so each call sees the regions as they are at that moment, including
    // the audio and the extra region changed between the calls.
    const auto update = [&] (const std::vector<int>& indices, const juce::Array<int>& stacks, int activeStack)
    { return sample_map_playable_map_building::update (*built, indices, regions, layers, stacks, activeStack, envelope); };

    // Another stack shown, or a region moved into another stack while one is shown.
    EXPECT_EQ (update ({ 0 }, layout.regionStackIndices, 1), nullptr);
    auto moved = layout.regionStackIndices;
    // Region 3 goes from stack 0 to 1 although only region 0 is named below: the stack indices are
    // checked for regions outside the named ones too.
    moved.set (3, 1);
    EXPECT_EQ (update ({ 0 }, moved, 2), nullptr);
    // A region index outside the map.
    EXPECT_EQ (update ({ 6 }, layout.regionStackIndices, 2), nullptr);
    // A region whose audio arrived, or went.
    regions.getReference (5).sampleData = constantAudio (10);
    EXPECT_EQ (update ({ 5 }, layout.regionStackIndices, 2), nullptr);
    // Region 5 is put back without audio before region 0 loses its own, so the next null comes
    // from region 0 alone.
    regions.getReference (5).sampleData = nullptr;
    regions.getReference (0).sampleData = nullptr;
    EXPECT_EQ (update ({ 0 }, layout.regionStackIndices, 2), nullptr);
    // This is a new audio object, not the one the map was built with, and region 0 is still
    // accepted at the end of the test. What is refused is audio appearing or disappearing, not one
    // loaded sample taking the place of another.
    regions.getReference (0).sampleData = constantAudio (10);
    // Another region count, or other layers.
    regions.add (placed (1, 10, 10, 0, 127));
    EXPECT_EQ (update ({ 0 }, layout.regionStackIndices, 2), nullptr);
    regions.removeLast();
    // A copy with layer 1 soloed. The helper above is tied to the unchanged layers, so update is
    // called directly with this list.
    auto soloed = threeLayers();
    soloed.getReference (0).solo = true;
    EXPECT_EQ (sample_map_playable_map_building::update (*built, { 0 }, regions, soloed, layout.regionStackIndices, 2, envelope),
               nullptr);
    // What is left is made again.
    EXPECT_NE (update ({ 0 }, layout.regionStackIndices, 2), nullptr);
}

TEST (SampleMapPlayableMapUpdate, RecordsReplacedSinceTheWholeBuildAreBounded)
{
    const auto layers = threeLayers();
    const SampleMapInstrumentEnvelopeSettings envelope;
    juce::Array<SampleMapRegion> regions;
    // One region more than the limit, so that naming them all is refused and naming all but the
    // last is just allowed.
    const int count = (int) SampleMapPlayableMap::mostReplacedRecords + 1;
    const auto audio = constantAudio (10);
    for (int i = 0; i < count; ++i)
    {
        // The keys repeat after 128 regions, so many regions share a key. That does no harm, as no
        // stack is shown and the stack list passed below is empty. The regions start without audio
        // and then share one sample object.
        auto r = placed (1, i % 128, i % 128, 0, 127, false);
        r.sampleData = audio;
        regions.add (r);
    }
    const juce::Array<int> noStacks;
    const auto built = sample_map_playable_map_building::build (regions, layers, noStacks, 0, envelope);

    std::vector<int> all (regions.size());
    for (int i = 0; i < regions.size(); ++i)
        all[(size_t) i] = i;
    // No region has changed yet, and the update is still refused: the limit counts the regions
    // named, not those whose values differ.
    EXPECT_EQ (sample_map_playable_map_building::update (*built, all, regions, layers, noStacks, 0, envelope), nullptr);
    all.pop_back();
    // The last region is changed as well, although its index was just taken off the list. Its
    // record must keep volume 0 below: update remakes what it is told about, so a caller has to
    // name each region it changed.
    for (auto& r : regions)
        r.volume = -1;
    const auto updated = sample_map_playable_map_building::update (*built, all, regions, layers, noStacks, 0, envelope);
    ASSERT_NE (updated, nullptr);
    EXPECT_EQ (updated->playback (0)->volume, -1);
    EXPECT_EQ (updated->playback (count - 1)->volume, 0);
}

//==============================================================================
TEST (SampleMapNamedRegionChange, AnEditNamesTheRegionsItChangedWithTheirPlacesBefore)
{
    SampleMapDocument document;
    sample_map_test::mutableState (document).regions = sixRegions();

    // The indices are given out of order and with 2 twice. The change must hold each region once,
    // in ascending order: 0, 2, 4.
    const auto change = sample_map_region_edits::editRegions (document, { 2, 0, 2, 4 }, [] (SampleMapRegion& r)
                                                              {
                                                                  r.volume = -6;
                                                                  r.lowNote = 10; });
    ASSERT_TRUE (change.regionsNamed());
    ASSERT_EQ (change.changedRegions.size(), 3u);
    // The fields are index, low and high key, low and high velocity, root key and layer. The edit
    // has already set the low key to 10, yet 60 is expected here: the place is taken before the
    // edit writes, so that the area a region has left can still be worked out.
    EXPECT_EQ (change.changedRegions[0], (SampleMapChange::RegionPlace { 0, 60, 62, 0, 127, 60, 1 }));
    EXPECT_EQ (change.changedRegions[1], (SampleMapChange::RegionPlace { 2, 61, 61, 64, 127, 61, 1 }));
    EXPECT_EQ (change.changedRegions[2], (SampleMapChange::RegionPlace { 4, 70, 70, 0, 127, 70, 3 }));

    // Region values also changed without a name: any region may have changed.
    auto edit = document.beginEdit();
    // Called before the region is written, since it notes the region's place as it was. Region 3
    // is then written without such a call, and the general regionValues declaration covers it.
    edit.changingRegion (1);
    edit.state().regions.getReference (1).volume = -1;
    edit.state().regions.getReference (3).volume = -1;
    // Declares that region values changed without saying where. This outweighs the name given for
    // region 1, because observers that trusted that name would miss region 3.
    edit.changed (SampleMapChange::regionValues);
    const auto unnamed = edit.finish();
    EXPECT_TRUE (unnamed.changedRegions.empty());
    EXPECT_FALSE (unnamed.regionsNamed());
    document.commit (unnamed);

    // A change of the region set or of the layers names no regions either.
    auto layered = document.beginEdit();
    // Region 0 is named properly here, but the declared layers aspect alone is enough to make the
    // change a whole one.
    layered.changingRegion (0);
    layered.state().regions.getReference (0).volume = 3;
    layered.state().layers.getReference (0).name = "Renamed";
    layered.changed (SampleMapChange::layers);
    EXPECT_FALSE (layered.finish().regionsNamed());
}

TEST (SampleMapNamedRegionChange, TheEditChecksCatchARegionChangedBesideTheNamedOnes)
{
    SampleMapDocument document;
    sample_map_test::mutableState (document).regions = sixRegions();
    // Collects the aspects that the check reports as changed but not declared. They are joined as
    // bits, so several reports would add up rather than replace each other.
    std::uint32_t reported = 0;
    SampleMapDocument::setEditChecks (true, [&reported] (std::uint32_t missing)
                                      { reported |= missing; });

    auto edit = document.beginEdit();
    edit.changingRegion (1);
    edit.state().regions.getReference (1).volume = -1;
    // Neither named nor declared, so only a comparison of the state before and after can find it.
    // That happens in finish, which reports regionValues and drops the name of region 1.
    edit.state().regions.getReference (4).volume = -1;
    const auto change = edit.finish();

    // The checks are set for the class, not for this document, and the handler above refers to a
    // local variable. It has to be replaced before the test ends, or a later edit would call it
    // after that variable is gone.
    SampleMapDocument::setEditChecks (true, sample_map_test::failOnUndeclaredEdit);
    EXPECT_EQ (reported, (std::uint32_t) SampleMapChange::regionValues);
    // Its observers rebuild everything instead.
    EXPECT_TRUE (change.changedRegions.empty());
}

namespace
{
struct RecordingObserver : SampleMapDocument::Observer
{
    // Holds copies, because the tests look at the changes after undo and redo have returned.
    std::vector<SampleMapChange> changes;
    void sampleMapDocumentChanged (const SampleMapChange& change) override { changes.push_back (change); }
};

// 5,000 regions in one layer (many runs of the list), region i on key i % 128 and
// velocities by i / 128.
SampleMapRegionList manyRegions()
{
    SampleMapRegionList regions;
    for (int i = 0; i < 5000; ++i)
    {
        // Region 700 lies on key 60 (700 - 5 * 128) with velocities 15..127, and region 4000 on
        // key 32 with 93..127. The last row is 4999 / 128 = 39, which gives a low velocity of 117,
        // so the low end stays below the fixed top of 127.
        auto region = placed (1, i % 128, i % 128, (i / 128) * 3 % 128, 127);
        region.name = "r" + juce::String (i);
        regions.add (region);
    }
    return regions;
}
} // namespace

// Undo and redo of an edit of a few region values name the regions they give back,
// with their places before, as the edit did; what changed more is a whole change.
TEST (SampleMapNamedRegionChange, UndoAndRedoNameTheRegionsTheyGiveBack)
{
    using Change = std::function<SampleMapChange (SampleMapDocument&)>;
    // Wraps an edit made through editRegions, which names its regions. The indices and the edit
    // are captured by value because the returned function runs later, in the loop over the cases.
    const auto editOf = [] (juce::Array<int> indices, RegionEdit edit) -> Change
    {
        return [indices, edit] (SampleMapDocument& d)
        { return sample_map_region_edits::editRegions (d, indices, edit); };
    };
    // Wraps an edit that writes the state directly and declares just the given aspects, naming no
    // region. It serves for changes editRegions has no way to make, such as adding a region or
    // renaming a layer.
    const auto wholeEdit = [] (std::function<void (SampleMapUndoState&)> write, std::uint32_t aspects) -> Change
    {
        return [write, aspects] (SampleMapDocument& d)
        {
            auto edit = d.beginEdit();
            write (edit.state());
            edit.changed (aspects);
            return edit.finish();
        };
    };
    struct Case
    {
        const char* name;
        Change change;
        // In ascending order, as the change lists them: the case that edits { 4000, 3 } expects {
        // 3, 4000 }.
        std::vector<int> named; // empty: a whole change
    };
    const Case cases[] = {
        { "one volume", editOf ({ 700 }, [] (SampleMapRegion& r)
                                { r.volume = -6; }),
          { 700 } },
        { "keys of regions in two runs", editOf ({ 4000, 3 }, [] (SampleMapRegion& r)
                                                 { r.lowNote = 0; r.highNote = 127; }),
          { 3, 4000 } },
        { "the audio", editOf ({ 12 }, [] (SampleMapRegion& r)
                               { r.sampleData = constantAudio (10); }),
          {} },
        { "another layer", wholeEdit ([] (SampleMapUndoState& s)
                                      { s.regions.getReference (12).layerId = 2; },
                                      SampleMapChange::regionSet),
          {} },
        { "more regions than named", editOf ([]
                                             {
                                                 juce::Array<int> all;
                                                 for (int i = 0; i < 5000; ++i)
                                                     all.add (i);
                                                 return all; }(),
                                             [] (SampleMapRegion& r)
                                             { r.fineTune = 3; }),
          {} },
        { "a region added", wholeEdit ([] (SampleMapUndoState& s)
                                       { s.regions.add (placed (1, 1, 1, 0, 127)); },
                                       SampleMapChange::regionSet),
          {} },
        { "a layer renamed beside a volume", wholeEdit ([] (SampleMapUndoState& s)
                                                        {
                                                            s.regions.getReference (5).volume = -3;
                                                            s.layers.getReference (0).name = "Renamed"; },
                                                        SampleMapChange::regionValues | SampleMapChange::layers),
          {} },
        { "the instrument beside a volume", wholeEdit ([] (SampleMapUndoState& s)
                                                       {
                                                           s.regions.getReference (5).volume = -3;
                                                           s.instrumentVolumeDb = -10; },
                                                       SampleMapChange::regionValues | SampleMapChange::instrument),
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SampleMapDocument document;
        auto& state = sample_map_test::mutableState (document);
        state.layers = threeLayers();
        state.regions = manyRegions();
        // Copies of the region list before and after the edit are needed, because undo and redo
        // rewrite the document's own list and the places expected below are read from the state
        // each move started from.
        const auto original = state.regions;
        document.commit (c.change (document));
        ASSERT_TRUE (document.canUndo());
        const auto edited = document.getState().regions;

        // Added after the edit was committed, so that the observer records the undo and the redo
        // and nothing else.
        RecordingObserver observer;
        document.addObserver (&observer);
        ASSERT_TRUE (document.undo());
        ASSERT_TRUE (document.redo());
        document.removeObserver (&observer);
        ASSERT_EQ (observer.changes.size(), 2u);

        // Undo goes from the edited map to the original, redo back.
        const std::pair<const SampleMapRegionList*, const SampleMapChange*> moves[] = {
            { &edited, &observer.changes[0] },
            { &original, &observer.changes[1] },
        };
        // The same region has a different place in each direction. For region 4000 in the two-runs
        // case, undo starts from keys 0..127 and redo from 32..32, so mixing up the two lists
        // would fail here.
        for (const auto& [before, change] : moves)
        {
            EXPECT_TRUE (change->fromHistory);
            EXPECT_TRUE (change->has (SampleMapChange::history));
            if (c.named.empty())
            {
                // A case in this group may itself have been made by a naming edit: new audio for
                // region 12 is one. What undo names depends on what differs between the two
                // states, not on how the edit was described.
                EXPECT_FALSE (change->regionsNamed());
                EXPECT_TRUE (change->has (SampleMapChange::regionSet | SampleMapChange::layers | SampleMapChange::regionAudio));
                continue;
            }
            EXPECT_TRUE (change->regionsNamed());
            EXPECT_FALSE (change->has (SampleMapChange::selection | SampleMapChange::instrument | SampleMapChange::regionAudio));
            std::vector<SampleMapChange::RegionPlace> expected;
            for (const int index : c.named)
                expected.push_back (SampleMapChange::placeOf (index, before->getReference (index)));
            EXPECT_EQ (change->changedRegions, expected);
        }
        EXPECT_EQ (observer.changes[0].historyMove, SampleMapChange::HistoryMove::undo);
        EXPECT_EQ (observer.changes[1].historyMove, SampleMapChange::HistoryMove::redo);
    }
}

// Undo of an edit of the primary region's clip points, loop or tuning tells its owner
// of the primary region again (as the edit did), an edit of its volume does not; both
// name the region.
TEST (SampleMapNamedRegionChange, UndoTellsTheOwnerOfThePrimaryRegionWhenWhatItShowsChanged)
{
    struct Case
    {
        const char* name;
        RegionEdit edit;
        // Whether the undo change carries the selection aspect, which is how the owner hears that
        // the primary region's displayed values have changed.
        bool toldAgain;
    };
    const Case cases[] = {
        { "volume", [] (SampleMapRegion& r)
          { r.volume = -6; },
          false },
        { "clip points", [] (SampleMapRegion& r)
          { r.clipPointsOverride = WaveformClipPoints { 0, 50, -1, -1, 0, 0, 0 }; },
          true },
        { "loop", [] (SampleMapRegion& r)
          { r.loopModeId = 3; },
          true },
        { "fine tuning", [] (SampleMapRegion& r)
          { r.fineTune = 12; },
          true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SampleMapDocument document;
        auto& state = sample_map_test::mutableState (document);
        state.layers = threeLayers();
        state.regions = manyRegions();
        // Region 700 is both selected and primary here, and it is also the region edited. The
        // selection is written before the edit is committed, so the edit and its undo both see it
        // as primary.
        state.selectedRegionIndices = { 700 };
        state.primaryRegionIndex = 700;
        document.commit (sample_map_region_edits::editRegions (document, { 700 }, c.edit));

        RecordingObserver observer;
        document.addObserver (&observer);
        ASSERT_TRUE (document.undo());
        document.removeObserver (&observer);
        ASSERT_EQ (observer.changes.size(), 1u);
        EXPECT_TRUE (observer.changes[0].regionsNamed());
        EXPECT_EQ (observer.changes[0].has (SampleMapChange::selection), c.toldAgain);
    }
}

//==============================================================================
TEST (SampleMapNamedRegionChange, TheStackLayoutIsLaidOutAgainOnlyWhenANamedRegionMoved)
{
    struct Case
    {
        const char* name;
        RegionEdit edit;
        // Depends on the field that was edited, not on the outcome. With keys 61..65 or velocities
        // 10..63, region 1 still ends up in stack 1, so the indices alone couldn't show whether a
        // new layout was made; the filter's counter can.
        bool laidOutAgain;
    };
    const Case cases[] = {
        { "volume", [] (SampleMapRegion& r)
          { r.volume = -12; },
          false },
        { "tuning", [] (SampleMapRegion& r)
          { r.fineTune = 12; },
          false },
        { "loop", [] (SampleMapRegion& r)
          { r.loopModeId = 3; },
          false },
        { "root key", [] (SampleMapRegion& r)
          { r.rootNote = 64; },
          false },
        { "keys", [] (SampleMapRegion& r)
          { r.highNote = 65; },
          true },
        { "velocities", [] (SampleMapRegion& r)
          { r.lowVelocity = 10; },
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SampleMapDocument document;
        auto& state = sample_map_test::mutableState (document);
        state.layers = threeLayers();
        state.selectedLayerIds = allLayerIds();
        state.regions = sixRegions();
        SampleMapStackFilter filter (document);
        // The regions were written straight into the state without a change being sent, so the
        // filter has to be told. The refresh that follows makes the first layout, and the count is
        // read after it so that the cases measure their own edit alone.
        filter.noteRegionsReplaced();
        filter.refreshStackFilterState();
        const auto computed = filter.getLayoutsComputed();

        document.commit (sample_map_region_edits::editRegions (document, { 1 }, c.edit));
        filter.refreshStackFilterState();
        EXPECT_EQ (filter.getLayoutsComputed() - computed, c.laidOutAgain ? 1u : 0u);
        // Kept or not, the layout is the one the regions have now.
        const auto fresh = sample_map_stack_layout::computeLayout (state.regions, state.selectedLayerIds);
        // Guards the other side of keeping a layout: skipping the work is right only if the kept
        // indices equal a fresh computation on the edited regions.
        EXPECT_EQ (filter.getRegionStackIndices(), fresh.regionStackIndices);
        EXPECT_EQ (filter.getStackCount(), fresh.stackCount);
    }
}

TEST (SampleMapNamedRegionChange, AnEditThatNamesNoRegionLaysTheStacksOutAgain)
{
    SampleMapDocument document;
    auto& state = sample_map_test::mutableState (document);
    state.layers = threeLayers();
    state.selectedLayerIds = allLayerIds();
    state.regions = sixRegions();
    SampleMapStackFilter filter (document);
    filter.noteRegionsReplaced();
    filter.refreshStackFilterState();
    const auto computed = filter.getLayoutsComputed();

    auto edit = document.beginEdit();
    // The same kind of edit as the "volume" case above, which keeps the layout. Here no region is
    // named, so the filter can't tell that nothing moved and has to lay the stacks out again.
    edit.state().regions.getReference (1).volume = -3;
    edit.changed (SampleMapChange::regionValues);
    document.commit (edit.finish());
    filter.refreshStackFilterState();
    EXPECT_EQ (filter.getLayoutsComputed() - computed, 1u);
}

//==============================================================================
namespace
{
// A page showing the six regions with all three layers selected. The folder is declared before the
// page, so it exists when makePage runs and is removed after the page has been destroyed.
struct PageWithRegions
{
    SettingsTestFolder folder;
    std::unique_ptr<SampleMapView> page = makePage();

    PageWithRegions()
    {
        // The size comes first because boxes and repaint areas are worked out from the canvas
        // content's width and map area.
        page->setSize (1500, 1006);
        sample_map_test::mutableLayers (*page) = threeLayers();
        sample_map_test::mutableRegions (*page) = sixRegions();
        // Regions and layers were written behind the page's back, so the stack filter is told
        // before the layer selection is set.
        page->getStackFilter().noteRegionsReplaced();
        page->setSelectedLayers (allLayerIds(), 1);
    }

    // Works out the box from the region's present values. A test that needs the box from before an
    // edit has to ask for it before making the edit.
    juce::Rectangle<float> boxOf (int index)
    {
        auto& content = page->getCanvasContent();
        return sample_map_canvas_geometry::getRegionBounds (page->getRegions().getReference (index),
                                                            sample_map_canvas_geometry::keyWidthForContentWidth (content.getWidth()),
                                                            content.getMapArea(), content.getVelocityWindow());
    }

    // A reference to the latest repaint area, which the next repaint overwrites. Read it directly
    // after the step under test, or copy it.
    const juce::RectangleList<int>& repainted() { return page->getCanvasContent().getLastRepaintArea(); }
    std::shared_ptr<const SampleMapPlayableMap> published() { return page->getPreview().getPlayableMapPublisher().current(); }
};

// Whether the area holds the box (its whole pixels) and stays within 4 pixels of it.
bool coversJust (const juce::RectangleList<int>& area, juce::Rectangle<float> box)
{
    // A box from x = 10.3 to 15.6 fills the pixels 10..16, which the area must hold in full.
    // Widened by 4 it runs from 6.3 to 19.6, so the area's bounds must stay within 6..20. Using
    // the bounds means that one stray rectangle elsewhere on the canvas fails the check.
    const auto pixels = box.getSmallestIntegerContainer();
    return area.containsRectangle (pixels) && box.expanded (4.0f).getSmallestIntegerContainer().contains (area.getBounds());
}
} // namespace

TEST (SampleMapNamedRegionChange, TheCanvasRepaintsOnlyTheBoxesOfTheRegionsChanged)
{
    PageWithRegions p;
    auto& content = p.page->getCanvasContent();
    // An unsized canvas would make the boxes empty or tiny and the area checks below meaningless,
    // so the test stops here in that case.
    ASSERT_GT (content.getWidth(), 500);
    ASSERT_GT (content.getMapArea().getHeight(), 100);
    p.page->setSelection ({ 4 }, false);
    // Selecting repaints the whole content as one rectangle. This gives a known starting point:
    // the small areas seen later must come from the edits themselves.
    EXPECT_EQ (p.repainted().getBounds(), content.getLocalBounds());
    EXPECT_EQ (p.repainted().getNumRectangles(), 1);
    const auto layoutsBefore = p.page->getStackFilter().getLayoutsComputed();
    // Held by shared pointer, which keeps this map and its records alive. The later comparisons of
    // record addresses therefore can't match by chance on reused memory.
    const auto mapBefore = p.published();

    // A volume click: the region's box, nothing else; the stacks stay and the sampler's
    // picture shares the other regions' records.
    p.page->getRegionPropertyCommits().commitRegionPropertySelection (SampleMapRegionProperty::volume, -9, false, 0);
    ASSERT_EQ (p.page->getRegions().getReference (4).volume, -9);
    EXPECT_TRUE (coversJust (p.repainted(), p.boxOf (4)));
    EXPECT_FALSE (p.repainted().intersectsRectangle (p.boxOf (3).getSmallestIntegerContainer()));
    EXPECT_EQ (p.page->getStackFilter().getLayoutsComputed(), layoutsBefore);
    const auto mapAfter = p.published();
    ASSERT_NE (mapAfter, mapBefore);
    EXPECT_EQ (mapAfter->playback (4)->volume, -9);
    // The same address, not just equal values: region 0's record was carried over instead of being
    // made again.
    EXPECT_EQ (mapAfter->playback (0), mapBefore->playback (0));

    // A drag of its top velocity edge: where the box was and where it is now.
    const auto boxBefore = p.boxOf (4);
    // The drag is applied to the regions as they were at its start, keyed by index. The top
    // velocity goes from 127 by -40 to 87.
    SampleMapDragStartRegions dragStart { { 4, p.page->getRegions().getReference (4) } };
    p.page->getCanvasController().beginCanvasEditGesture (false);
    p.page->getCanvasController().applyCanvasSelectionDrag (SampleMapDragMode::highVelocityEdge, 0, -40, dragStart);
    ASSERT_EQ (p.page->getRegions().getReference (4).highVelocity, 87);
    const auto boxAfter = p.boxOf (4);
    EXPECT_TRUE (p.repainted().containsRectangle (boxBefore.getSmallestIntegerContainer()));
    EXPECT_TRUE (p.repainted().containsRectangle (boxAfter.getSmallestIntegerContainer()));
    // Lowering the top edge shrinks the box, so the new box lies inside the old one. The old box
    // with its margin therefore bounds the whole repaint, and undo, which grows the box back, can
    // be held to the same limit.
    EXPECT_TRUE (boxBefore.expanded (4.0f).getSmallestIntegerContainer().contains (p.repainted().getBounds()));
    // One layout more than at the start: the volume edit added none, and this drag moved a
    // velocity edge.
    EXPECT_EQ (p.page->getStackFilter().getLayoutsComputed(), layoutsBefore + 1);
    EXPECT_EQ (p.published()->zone (4).highVelocity, 87);

    // Undo and redo name the region they give back: its box where it was and where it
    // is, and the picture made again for it alone.
    p.page->getCanvasController().endCanvasEditGesture();
    ASSERT_TRUE (p.page->undo());
    ASSERT_EQ (p.page->getRegions().getReference (4).highVelocity, 127);
    EXPECT_TRUE (p.repainted().containsRectangle (boxBefore.getSmallestIntegerContainer()));
    EXPECT_TRUE (p.repainted().containsRectangle (boxAfter.getSmallestIntegerContainer()));
    EXPECT_TRUE (boxBefore.expanded (4.0f).getSmallestIntegerContainer().contains (p.repainted().getBounds()));
    EXPECT_EQ (p.published()->zone (4).highVelocity, 127);
    // Still the record of the map published before the first edit, after a volume edit, a drag and
    // an undo. A whole build anywhere in between would have put a new record here.
    EXPECT_EQ (p.published()->playback (0), mapBefore->playback (0));
    ASSERT_TRUE (p.page->redo());
    EXPECT_TRUE (boxBefore.expanded (4.0f).getSmallestIntegerContainer().contains (p.repainted().getBounds()));
    EXPECT_EQ (p.published()->zone (4).highVelocity, 87);
    EXPECT_EQ (p.published()->playback (0), mapBefore->playback (0));
    // Several updates have been laid on top of one another by now. The result must still equal a
    // map built from scratch out of the page's current state, so small differences can't pile up
    // along the way.
    expectSameMap (*p.published(), *sample_map_playable_map_building::build (p.page->getRegions(), p.page->getLayers(),
                                                                             p.page->getStackFilter().getRegionStackIndices(),
                                                                             p.page->getStackFilter().getActiveStack(),
                                                                             p.page->getInstrumentEnvelope()));
}

// A project at its element limit: a value edit that writes no more elements is made,
// one that makes a region write one more (its own clip points) is refused, also when
// the edit names its regions.
TEST (SampleMapNamedRegionChange, AValueEditIsHeldToTheLimitByWhatItsRegionsWrite)
{
    PageWithRegions p;
    juce::StringArray messages;
    p.page->showMessage = [&messages] (const juce::String& title, const juce::String& text)
    { messages.add (title + ": " + text); };
    auto& document = p.page->getDocument();
    // Gives region 3 clip points of its own before the limit is set up, so that the cases have one
    // element they can take away and put back.
    p.page->getDocument().commit (sample_map_region_edits::editRegions (document, { 3 }, [] (SampleMapRegion& r)
                                                                        { r.clipPointsOverride = WaveformClipPoints { 0, 50, -1, -1, 0, 0, 0 }; }));
    ASSERT_TRUE (document.getState().regions.getReference (3).clipPointsOverride.has_value());
    const auto inMap = project_size_limits::sizeOf (document.getState());
    p.page->setProjectSizeOutsideMap ([inMap]
                                      {
                                          auto outside = project_size_limits::sizeOutsideMap ({});
                                          // Fills the project exactly to the limit: if the map
                                          // writes 40 elements, the rest counts as the maximum
                                          // less 40. An edit that adds no element still fits, and
                                          // one more element is one too many.
                                          outside.elements = CorvaneProjectDocument::Limits::maximumXmlElements - inMap.elements;
                                          return outside; });

    const auto clipPoints = [] (std::optional<WaveformClipPoints> points)
    {
        return [points] (SampleMapRegion& r)
        { r.clipPointsOverride = points; };
    };
    struct Case
    {
        const char* name;
        int region;
        sample_map_region_edits::RegionEdit edit;
        bool made;
    };
    // The cases run in order on one document and build on each other. Taking region 3's points
    // away frees one element, giving them back uses it again, and so the last case meets a full
    // project just as the second one did.
    const Case cases[] = {
        { "a volume", 0, [] (SampleMapRegion& r)
          { r.volume = -4; },
          true },
        { "clip points of its own", 1, clipPoints (WaveformClipPoints { 0, 40, -1, -1, 0, 0, 0 }), false },
        { "its clip points moved", 3, clipPoints (WaveformClipPoints { 0, 30, -1, -1, 0, 0, 0 }), true },
        { "its clip points taken away", 3, clipPoints (std::nullopt), true },
        { "clip points again, to the limit", 3, clipPoints (WaveformClipPoints { 0, 20, -1, -1, 0, 0, 0 }), true },
        { "clip points of another, past it", 1, clipPoints (WaveformClipPoints { 0, 40, -1, -1, 0, 0, 0 }), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        messages.clear();
        // A copy, because the region in the document is written by the edit before commit decides
        // whether to keep it.
        const auto before = document.getState().regions.getReference (c.region);
        const auto steps = document.getUndoStack().size();
        auto change = sample_map_region_edits::editRegions (document, { c.region }, c.edit);
        ASSERT_TRUE (change.regionsNamed());
        EXPECT_EQ (document.commit (std::move (change)), c.made);
        const auto& after = document.getState().regions.getReference (c.region);
        if (c.made)
        {
            EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
            EXPECT_EQ (document.getUndoStack().size(), steps + 1);
            // Shows that the accepted edit really changed the region; one that changed nothing
            // would also have gone through without a message.
            EXPECT_FALSE (sample_map_region_edits::sameRegionValues (before, after));
            continue;
        }
        EXPECT_EQ (messages, juce::StringArray ("Sample Map: " + project_limit_test::additionLimits()[2].sentence));
        EXPECT_EQ (document.getUndoStack().size(), steps);
        // A refusal has to restore the region as well as return false, since the new clip points
        // had already been written when commit turned them down.
        EXPECT_TRUE (sample_map_region_edits::sameRegionValues (before, after));
    }
}

TEST (SampleMapNamedRegionChange, ARootKeyMovedRepaintsTheKeyboardStripToo)
{
    PageWithRegions p;
    p.page->setSelection ({ 0 }, false);
    p.page->getRegionPropertyCommits().commitRegionPropertySelection (SampleMapRegionProperty::rootKey, 61, false, 0);
    ASSERT_EQ (p.page->getRegions().getReference (0).rootNote, 61);
    // The strip lies apart from the region's box, so this test asks for both rectangles
    // separately. coversJust would fail here, as the bounds of the two together reach beyond the
    // box.
    const auto strip = p.page->getCanvasContent().getKeyboardRenderer().getBounds();
    EXPECT_TRUE (p.repainted().containsRectangle (strip));
    EXPECT_TRUE (p.repainted().containsRectangle (p.boxOf (0).getSmallestIntegerContainer()));
}

TEST (SampleMapNamedRegionChange, WithOneStackShownItsFrozenLayoutKeepsTheRepaintToTheBoxes)
{
    PageWithRegions p;
    // Shows stack 2, the regions with stack index 1, which are regions 1 and 2.
    p.page->getStackFilter().showStack (2);
    p.page->setSelection ({ 1 }, false);

    // Values only: the box.
    p.page->getRegionPropertyCommits().commitRegionPropertySelection (SampleMapRegionProperty::volume, -4, false, 0);
    EXPECT_TRUE (coversJust (p.repainted(), p.boxOf (1)));

    // Keys moved: the shown stack's layout stays frozen, so the boxes are enough.
    SampleMapDragStartRegions dragStart { { 1, p.page->getRegions().getReference (1) } };
    p.page->getCanvasController().beginCanvasEditGesture (false);
    // Moves region 1 ten keys up, from 61 to 71, and its root with it. A new layout would find
    // nothing overlapping it there and put it in stack 0, out of the shown stack. The frozen
    // layout keeps it at index 1, as the last check confirms.
    p.page->getCanvasController().applyCanvasSelectionDrag (SampleMapDragMode::move, 10, 0, dragStart);
    ASSERT_EQ (p.page->getRegions().getReference (1).lowNote, 71);
    // The map's part of it: the two boxes (the strip is repainted too: the root moved).
    auto onTheMap = p.repainted();
    // Clipped on a copy, because the full area is needed again below. With the keyboard strip
    // included, the width would say nothing about the boxes on the map.
    onTheMap.clipTo (p.page->getCanvasContent().getMapArea());
    EXPECT_LT (onTheMap.getBounds().getWidth(), p.page->getCanvasContent().getWidth() / 4);
    EXPECT_TRUE (p.repainted().containsRectangle (p.page->getCanvasContent().getKeyboardRenderer().getBounds()));
    EXPECT_EQ (p.published()->zone (1).lowNote, 71);
    EXPECT_EQ (p.published()->zone (1).stackIndex, 1);
}

TEST (SampleMapNamedRegionChange, ADragOnTheCanvasRepaintsTheBoxAndTheVelocityReadoutOnly)
{
    PageWithRegions p;
    auto& content = p.page->getCanvasContent();
    const auto box = p.boxOf (4);
    // One pixel inside the top of the box, so that the press takes hold of the top velocity edge
    // rather than the body of the region.
    const auto press = juce::Point<float> (box.getCentreX(), box.getY() + 1.0f);
    // Makes the events by hand and passes them straight to the content. The press point goes into
    // both kinds as the mouse-down position, so a drag is measured from there, and the last flag
    // marks the mouse as having moved.
    const auto event = [&content, press] (juce::Point<float> at, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
                                 0.0f, 0.0f, 0.0f, 0.0f, &content, &content, now, press, now, 1, dragged);
    };

    // The top velocity edge of region 4 dragged down by a quarter of the map.
    content.mouseDown (event (press, false));
    const auto to = press.translated (0.0f, (float) content.getMapArea().getHeight() / 4.0f);
    content.mouseDrag (event (to, true));
    // The exact velocity depends on the pixel geometry, so a range is checked. Where the map shows
    // the full velocity range, a quarter of it is 32 steps, which leaves the edge near 95.
    const int high = p.page->getRegions().getReference (4).highVelocity;
    ASSERT_LT (high, 127);
    ASSERT_GT (high, 64);

    // Read before the mouse is released, because the area is that of the latest repaint and the
    // release could bring another.
    const auto& area = p.repainted();
    EXPECT_TRUE (area.containsRectangle (p.boxOf (4).getSmallestIntegerContainer()));
    EXPECT_FALSE (area.intersectsRectangle (p.boxOf (3).getSmallestIntegerContainer()));
    // The readout needs room beside the box, more than the 4 pixels coversJust allows, so the
    // width is held to a quarter of the canvas instead.
    EXPECT_LT (area.getBounds().getWidth(), content.getWidth() / 4);
    // The readout beside the dragged edge is in it.
    EXPECT_GT (area.getBounds().getRight(), p.boxOf (4).getRight() + 8.0f);
    content.mouseUp (event (to, true));
}
