#include "samplemap/SampleMapView.h"
#include "model/SampleMapRegionList.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

// The page's stack filter (layout, frozen layout while one stack is shown), its undo
// snapshot rules and what the owner hears of the primary region. A fresh page shows
// its one layer, id 1.
namespace
{
SampleMapSampleDataPtr audio (int frames)
{
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign (1, std::vector<float> ((size_t) frames, 0.25f));
    return data;
}

SampleMapRegion region (int lowNote, int highNote, int lowVelocity = 0, int highVelocity = 127, int layerId = 1)
{
    SampleMapRegion r;
    r.filePath = "/Samples/n" + juce::String (lowNote) + "v" + juce::String (lowVelocity) + ".wav";
    r.layerId = layerId;
    r.lowNote = lowNote;
    r.highNote = highNote;
    r.rootNote = lowNote;
    r.lowVelocity = lowVelocity;
    r.highVelocity = highVelocity;
    r.sampleRate = 44100;
    r.sampleData = audio (64);
    return r;
}

juce::Array<int> stackOfEachRegion (SampleMapView& page)
{
    // The stack each region is shown in, from the visibility answer of every stack:
    // -1 when no stack shows it.
    juce::Array<int> result;
    const auto regions = page.getRegions();
    const int shown = page.getStackFilter().getActiveStack();
    page.getStackFilter().refreshStackFilterState();
    const int count = page.getStackFilter().getStackCount();
    for (int i = 0; i < regions.size(); ++i)
    {
        int found = -1;
        for (int s = 1; s <= count; ++s)
        {
            page.setActiveStack (s);
            if (page.getStackFilter().isRegionVisibleInActiveStack (i, regions.getReference (i)))
                found = s - 1;
        }
        result.add (found);
    }
    page.setActiveStack (shown);
    return result;
}

void replaceRegions (SampleMapView& page, const SampleMapRegionList& regions)
{
    // What an undo, a redo or a paste does to the region array.
    sample_map_test::mutableRegions (page) = regions;
    page.getStackFilter().noteRegionsReplaced();
}
} // namespace

TEST (SampleMapStackFilter, OverlappingRegionsAreSplitIntoStacksByFirstFit)
{
    struct Case
    {
        const char* name;
        SampleMapRegionList regions;
        int expectedStacks;
        juce::Array<int> expectedStackOfRegion; // 0-based, per region index
    };

    const Case cases[] = {
        // Sorted by low note: 0 (60-62), 1 (61), 3 (62-63), 2 (63-64).
        // 0 opens stack 0; 1 overlaps 0 -> stack 1; 3 touches 0 at key 62 -> not stack 0,
        // misses 1 (61 < 62) -> stack 1; 2 misses 0 (63 > 62) -> stack 0.
        { "keys only", { region (60, 62), region (61, 61), region (63, 64), region (62, 63) }, 2, { 0, 1, 0, 1 } },
        // Same key, velocity bands 0-63 and 64-127 do not overlap: one stack; a full-range
        // region on the key overlaps both -> stack 1.
        { "velocity bands", { region (60, 60, 0, 63), region (60, 60, 64, 127), region (60, 60) }, 2, { 0, 0, 1 } },
        // Touching velocities (63 and 63) overlap.
        { "touching velocities", { region (60, 60, 0, 63), region (60, 60, 63, 127) }, 2, { 0, 1 } },
        // Identical ranges: the lower index goes first.
        { "identical", { region (50, 55), region (50, 55), region (50, 55) }, 3, { 0, 1, 2 } },
        // Sorted: 0 (40-50), 1 (40-50), 2 (41-41), 3 (45-60), 4 (55-60).
        // 0 -> 0; 1 overlaps 0 -> 1; 2 overlaps 0 and 1 -> 2; 3 overlaps 0 and 1 but
        // misses 2 (41 < 45) -> stack 2; 4 misses 0 (55 > 50) -> stack 0.
        { "first fit reuses earlier stacks",
          { region (40, 50), region (40, 50), region (41, 41), region (45, 60), region (55, 60) },
          3,
          { 0, 1, 2, 2, 0 } },
        // A region of a layer that is not shown is in no stack.
        { "hidden layer", { region (60, 60), region (60, 60, 0, 127, 7) }, 1, { 0, -1 } },
    };

    for (const auto& c : cases)
    {
        SampleMapView page;
        replaceRegions (page, c.regions);
        page.getStackFilter().refreshStackFilterState();
        EXPECT_EQ (page.getStackFilter().getStackCount(), c.expectedStacks) << c.name;
        EXPECT_EQ (stackOfEachRegion (page), c.expectedStackOfRegion) << c.name;
    }
}

TEST (SampleMapStackFilter, TheShownStackStaysFrozenWhileRegionsMoveButNotAcrossAReplacement)
{
    SampleMapView page;
    // Sorted 0 (60), 1 (60), 2 (70): 0 -> stack 0, 1 -> stack 1, 2 -> stack 0.
    replaceRegions (page, { region (60, 60), region (60, 60), region (70, 70) });
    page.setActiveStack (2);
    ASSERT_EQ (page.getStackFilter().getStackCount(), 2);
    ASSERT_EQ (page.getStackFilter().getActiveStack(), 2);
    const auto visible = [&page] (int i)
    { return page.getStackFilter().isRegionVisibleInActiveStack (i, page.getRegions()[i]); };
    EXPECT_FALSE (visible (0));
    EXPECT_TRUE (visible (1));
    EXPECT_FALSE (visible (2));

    // A drag of region 2 onto key 60: it now overlaps both, but the frozen layout keeps
    // every region where it was, also across "All" and back.
    sample_map_test::mutableRegions (page).getReference (2).lowNote = 60;
    sample_map_test::mutableRegions (page).getReference (2).highNote = 60;
    page.getStackFilter().markStackLayoutDirty();
    EXPECT_EQ (page.getStackFilter().getStackCount(), 2);
    EXPECT_FALSE (visible (2));
    EXPECT_TRUE (visible (1));
    page.setActiveStack (0);
    page.setActiveStack (2);
    EXPECT_FALSE (visible (2));
    EXPECT_TRUE (visible (1));

    // An undo that brings back three regions of other ranges: same count, same layers.
    // Sorted 1 (60), 2 (60), 0 (70): 1 -> stack 0, 2 -> stack 1, 0 -> stack 0. The
    // stale layout would still show region 1 here.
    const auto generationBefore = page.getStackFilter().getRegionsGeneration();
    replaceRegions (page, { region (70, 70), region (60, 60), region (60, 60) });
    EXPECT_GT (page.getStackFilter().getRegionsGeneration(), generationBefore);
    EXPECT_FALSE (visible (0));
    EXPECT_FALSE (visible (1));
    EXPECT_TRUE (visible (2));
    EXPECT_EQ (page.getStackFilter().getActiveStack(), 2);

    // A delete and a paste of as many regions before the next rebuild: same count again.
    // Regions 64-64 (x2) and 80: sorted 0 (64), 1 (64), 2 (80) -> 0, 1, 0.
    replaceRegions (page, { region (64, 64), region (64, 64), region (80, 80) });
    EXPECT_FALSE (visible (0));
    EXPECT_TRUE (visible (1));
    EXPECT_FALSE (visible (2));

    // A replacement that leaves one stack drops the filter back to "All".
    replaceRegions (page, { region (10, 10), region (20, 20), region (30, 30) });
    page.getStackFilter().refreshStackFilterState();
    EXPECT_EQ (page.getStackFilter().getStackCount(), 1);
    EXPECT_EQ (page.getStackFilter().getActiveStack(), 0);
}

TEST (SampleMapStackFilter, NoShownLayerMeansNoStacksAndNothingVisible)
{
    SampleMapView page;
    replaceRegions (page, { region (60, 60), region (60, 60) });
    page.setActiveStack (2);
    page.setSelectedLayers ({}, -1);
    page.getStackFilter().refreshStackFilterState();
    EXPECT_EQ (page.getStackFilter().getStackCount(), 0);
    EXPECT_EQ (page.getStackFilter().getActiveStack(), 0);
    EXPECT_FALSE (page.getStackFilter().isRegionVisibleInActiveStack (0, page.getRegions()[0]));
    EXPECT_FALSE (page.getStackFilter().isRegionVisibleInActiveStack (1, page.getRegions()[1]));
}

TEST (SampleMapPageUndo, KeepsTheNewestHundredSnapshotsAndEndsTheAnimation)
{
    SampleMapView page;
    replaceRegions (page, { region (60, 60) });

    // Snapshot k records root key k, so the oldest kept one tells how many were dropped:
    // 101 pushes keep 1..100.
    for (int k = 0; k <= 100; ++k)
    {
        sample_map_test::mutableRegions (page).getReference (0).rootNote = k;
        page.getBoundsAnimation().active = true;
        sample_map_test::recordUndoStep (page);
        EXPECT_FALSE (page.getBoundsAnimation().active) << "push " << k;
    }

    ASSERT_EQ (page.getUndoStack().size(), 100);
    EXPECT_EQ (page.getUndoStack().getFirst().regions[0].rootNote, 1);
    EXPECT_EQ (page.getUndoStack().getLast().regions[0].rootNote, 100);
    EXPECT_TRUE (page.getRedoStack().isEmpty());
    // The snapshot shares the audio of the live region.
    EXPECT_EQ (page.getUndoStack().getLast().regions[0].sampleData.get(), page.getRegions()[0].sampleData.get());
}

namespace
{
// The waveform view's mouse as a pointer drives it.
juce::MouseEvent mirrorMouse (WaveformComponent& view, juce::Point<float> at, juce::Point<float> down, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view, now, down,
                             now, 1, dragged);
}

// A drag of the waveform view's sample-start flag through the given offsets (pixels
// from the grab point), released at the last.
void dragSampleStartFlag (WaveformComponent& mirror, std::initializer_list<float> offsets)
{
    // The flags' rectangles are laid out when the view paints.
    juce::Image image (juce::Image::ARGB, mirror.getWidth(), mirror.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    mirror.paint (g);

    const auto grab = mirror.interaction.flagBounds.sampleStartFlag.getCentre();
    mirror.mouseDown (mirrorMouse (mirror, grab, grab, false));
    auto at = grab;
    for (const auto dx : offsets)
    {
        at = grab.translated (dx, 0.0f);
        mirror.mouseDrag (mirrorMouse (mirror, at, grab, true));
    }
    mirror.mouseUp (mirrorMouse (mirror, at, grab, true));
}
} // namespace

TEST (SampleMapPageUndo, OneStepPerGestureAndOnePerCommitOutsideOne)
{
    // Each case makes three edits of the primary region's volume (through its row) or
    // of its clip points (through the waveform view): within one drag of the row or of a
    // flag they are one undo step, outside a drag one step each, and a drag of a flag
    // that comes back to where it began leaves no step.
    using P = SampleMapRegionProperty;
    struct Case
    {
        const char* name;
        std::function<void (SampleMapView&)> edit;
        int expectedSteps;
    };
    const Case cases[] = {
        { "volume row drag", [] (SampleMapView& page)
          {
              auto& row = *page.getRegionPropertiesPanel().getRow (P::volume);
              row.beginDrag (500);
              for (const int y : { 505, 510, 515 })
                  row.dragTo (y);
              row.endDrag();
          },
          1 },
        { "volume typed three times", [] (SampleMapView& page)
          {
              auto& row = *page.getRegionPropertiesPanel().getRow (P::volume);
              for (const auto* text : { "-3", "-6", "-9" })
                  row.commitTypedText (text);
          },
          3 },
        { "sample start flag drag", [] (SampleMapView& page)
          { dragSampleStartFlag (page.getWaveformMirror(), { 40.0f, 80.0f, 120.0f }); },
          1 },
        { "sample start flag drag back to its start", [] (SampleMapView& page)
          { dragSampleStartFlag (page.getWaveformMirror(), { 40.0f, 80.0f, 0.0f }); },
          0 },
        { "clip points reported three times", [] (SampleMapView& page)
          {
              auto& mirror = page.getWaveformMirror();
              for (const juce::int64 start : { 10, 20, 30 })
                  mirror.onClipPointsChanged ({ start, 999, -1, -1, 0, 0, 0 });
          },
          3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SampleMapView page;
        page.setSize (1500, 1006);
        auto longer = region (60, 60);
        longer.sampleData = audio (1000);
        longer.clipPointsOverride = WaveformClipPoints { 0, 999, -1, -1, 0, 0, 0 };
        replaceRegions (page, { longer });
        page.setSelection ({ 0 }, false);
        // The owner shows the primary region's audio in the waveform view.
        page.getPreview().setMirroredWaveformState ({}, longer.sampleData, longer.sampleRate, longer.clipPointsOverride, true);
        ASSERT_EQ (page.getWaveformMirror().totalFrames, 1000);
        const auto before = page.getRegions()[0];
        ASSERT_TRUE (page.getUndoStack().isEmpty());

        c.edit (page);
        EXPECT_EQ (page.getUndoStack().size(), c.expectedSteps);
        EXPECT_FALSE (page.isWaveformGestureActive());
        EXPECT_FALSE (page.getRegionPropertyCommits().isRegionPropertyGestureActive());
        if (c.expectedSteps == 0)
            continue;

        // The edit reached the region, and the first step holds it as it was before.
        const auto& after = page.getRegions()[0];
        EXPECT_TRUE (after.volume != before.volume || after.clipPointsOverride != before.clipPointsOverride);
        const auto& first = page.getUndoStack().getFirst().regions[0];
        EXPECT_EQ (first.volume, before.volume);
        EXPECT_EQ (first.clipPointsOverride, before.clipPointsOverride);

        // The next gesture takes a step of its own.
        dragSampleStartFlag (page.getWaveformMirror(), { 60.0f, 160.0f });
        EXPECT_EQ (page.getUndoStack().size(), c.expectedSteps + 1);
    }
}

TEST (SampleMapPrimarySelection, TheOwnerHearsOfOneValidPrimaryRegionOnly)
{
    SampleMapView page;
    auto edited = region (62, 62);
    edited.sourceClipPoints = WaveformClipPoints { 0, 63, -1, -1, 0, 0, 0 };
    edited.clipPointsOverride = WaveformClipPoints { 4, 40, -1, -1, 0, 0, 0 };
    replaceRegions (page, { region (60, 60), edited, region (64, 64) });

    std::vector<SampleMapPrimarySelectionPayload> payloads;
    int cleared = 0;
    page.onPrimarySelectionChanged = [&] (const SampleMapPrimarySelectionPayload& p)
    { payloads.push_back (p); };
    page.onPrimarySelectionCleared = [&]
    { ++cleared; };

    struct Case
    {
        const char* name;
        juce::Array<int> selection;
        bool reload;
        bool expectPayload;
        juce::String expectedPath;
        bool expectedReload;
    };
    const Case cases[] = {
        { "one region, reload", { 1 }, true, true, edited.filePath, true },
        { "one region", { 0 }, false, true, "/Samples/n60v0.wav", false },
        { "two regions", { 0, 2 }, true, false, {}, false },
        { "none", {}, true, false, {}, false },
    };
    for (const auto& c : cases)
    {
        payloads.clear();
        cleared = 0;
        page.setSelection (c.selection, c.reload);
        if (c.expectPayload)
        {
            ASSERT_EQ (payloads.size(), 1u) << c.name;
            EXPECT_EQ (cleared, 0) << c.name;
            EXPECT_EQ (payloads[0].filePath, c.expectedPath) << c.name;
            EXPECT_EQ (payloads[0].reload, c.expectedReload) << c.name;
            EXPECT_EQ (payloads[0].sampleRate, 44100) << c.name;
            EXPECT_EQ (payloads[0].sampleData.get(), page.getRegions()[c.selection[0]].sampleData.get()) << c.name;
        }
        else
        {
            EXPECT_TRUE (payloads.empty()) << c.name;
            EXPECT_EQ (cleared, 1) << c.name;
        }
    }

    // The edited clip points win over the imported ones.
    page.setSelection ({ 1 }, false);
    ASSERT_TRUE (payloads.back().clipPoints.has_value());
    EXPECT_EQ (payloads.back().clipPoints->sampleStart, 4);

    // Exactly one region selected but the primary index out of range: cleared.
    page.setSelection ({ 2 }, false);
    payloads.clear();
    cleared = 0;
    sample_map_test::mutableRegions (page).removeLast();
    page.notifyPrimarySelectionChanged (false);
    EXPECT_TRUE (payloads.empty());
    EXPECT_EQ (cleared, 1);
}

TEST (SampleMapPlayableMapPublishing, AnEditRepublishesWithoutCopyingAudio)
{
    SampleMapView page;
    SampleMapRegionList regions;
    for (int i = 0; i < 16; ++i)
        regions.add (region (i, i));
    replaceRegions (page, regions);
    page.getPreview().publishPlayableMap();
    const auto before = page.getPreview().getPlayableMapPublisher().current();

    sample_map_test::mutableRegions (page).getReference (3).highNote = 5;
    page.getPreview().publishPlayableMap();
    const auto after = page.getPreview().getPlayableMapPublisher().current();
    ASSERT_NE (before, after);

    struct Sink final : SampleMapPlayableMap::RegionSink
    {
        std::vector<SampleMapPlaybackRegion> found;
        void addRegion (const SampleMapPlaybackRegion& r) override { found.push_back (r); }
    };
    for (int note = 0; note < 16; ++note)
    {
        Sink sink;
        after->regionsForNote (note, 100, false, sink);
        ASSERT_FALSE (sink.found.empty()) << note;
        for (const auto& played : sink.found)
        {
            // Each played region holds the very buffer of a live region: no copy.
            bool shared = false;
            for (const auto& live : page.getRegions())
                shared = shared || played.sampleData.get() == live.sampleData.get();
            EXPECT_TRUE (shared) << note;
        }
    }
    // The edited region now sounds on key 5 too, with its own buffer.
    Sink five;
    after->regionsForNote (5, 100, false, five);
    EXPECT_EQ (five.found.size(), 2u);
}

TEST (SampleMapStackFilter, TheSelectorListsTheStacksAndChoosesOne)
{
    SampleMapView page;
    auto& selector = page.getLayerPanel().stackSelector;

    // One region: one stack; the selector lists "All" and "Stack 1" and is disabled.
    replaceRegions (page, { region (60, 60) });
    page.getStackFilter().refreshStackFilterState();
    EXPECT_EQ (selector.getNumItems(), 2);
    EXPECT_FALSE (selector.isEnabled());

    // Three identical regions: three stacks.
    replaceRegions (page, { region (60, 60), region (60, 60), region (60, 60) });
    page.getStackFilter().refreshStackFilterState();
    ASSERT_EQ (selector.getNumItems(), 4);
    EXPECT_EQ (selector.getItemText (0), "All");
    EXPECT_EQ (selector.getItemText (3), "Stack 3");
    EXPECT_TRUE (selector.isEnabled());
    EXPECT_EQ (selector.getSelectedItemIndex(), 0);

    // The user picks "Stack 2": the page shows region 1 only.
    selector.setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (page.getStackFilter().getActiveStack(), 2);
    EXPECT_EQ (selector.getSelectedItemIndex(), 2);
    EXPECT_TRUE (page.getStackFilter().isRegionVisibleInActiveStack (1, page.getRegions()[1]));
    EXPECT_FALSE (page.getStackFilter().isRegionVisibleInActiveStack (0, page.getRegions()[0]));

    // No layer shown: "All" only, disabled, back to "All".
    page.setSelectedLayers ({}, -1);
    EXPECT_EQ (selector.getNumItems(), 1);
    EXPECT_FALSE (selector.isEnabled());
    EXPECT_EQ (page.getStackFilter().getActiveStack(), 0);
}
