#include "samplemap/SampleMapLoopCommandActions.h"
#include "model/SampleMapRegionList.h"

#include <gtest/gtest.h>

#include <vector>

// The direct loop edits on clip points and their walk over a list of regions.

namespace
{
using Command = sample_map_loop_command_actions::Command;
using sample_map_loop_command_actions::applyToPoints;

WaveformClipPoints points (int64_t s, int64_t e, int64_t a, int64_t b, int64_t x)
{
    return { s, e, a, b, x, 7, 9 };
}

SampleMapRegion regionWith (std::optional<WaveformClipPoints> override, std::optional<WaveformClipPoints> source, int frames = 0)
{
    SampleMapRegion region;
    region.clipPointsOverride = override;
    region.sourceClipPoints = source;
    if (frames > 0)
    {
        region.sampleData = std::make_shared<SampleMapSampleData>();
        region.sampleData->channels.push_back (std::vector<float> ((size_t) frames, 0.0f));
    }
    return region;
}

struct Recorder
{
    std::vector<std::string> calls;
    sample_map_loop_command_actions::Callbacks callbacks()
    {
        sample_map_loop_command_actions::Callbacks c;
        c.pushUndo = [this]
        { calls.push_back ("undo"); };
        c.refreshPrimary = [this] (bool reload)
        { calls.push_back (reload ? "primary(true)" : "primary"); };
        c.refreshCanvas = [this]
        { calls.push_back ("canvas"); };
        c.syncProperties = [this]
        { calls.push_back ("properties"); };
        c.updateMenus = [this]
        { calls.push_back ("menus"); };
        return c;
    }
};
} // namespace

TEST (SampleMapLoopCommandActions, EachCommandChangesThePointsAsWorkedOut)
{
    struct Case
    {
        const char* name;
        Command command;
        int64_t amount, divisor;
        WaveformClipPoints before;
        bool changes;
        WaveformClipPoints after;
    };

    // Loop 100..199 (len 100) in a sample ending at 250, crossfade 300 unless said.
    const Case cases[] = {
        // halve: n = (100 + 1) / 2 = 50 -> end 149; X = min(300, 50) = 50.
        { "half", Command::scaleLoopLength, 1, 2, points (0, 250, 100, 199, 300), true, points (0, 250, 100, 149, 50) },
        // double: n = min(200, 250 - 100 + 1 = 151) = 151 -> end 250; X = min(300, 151).
        { "double", Command::scaleLoopLength, 2, 1, points (0, 250, 100, 199, 300), true, points (0, 250, 100, 250, 151) },
        // a loop that already reaches the sample end does not double.
        { "double at end", Command::scaleLoopLength, 2, 1, points (0, 250, 100, 250, 0), false, points (0, 250, 100, 250, 0) },
        // a one-frame loop stays when halved: (1 + 1) / 2 = 1.
        { "half of one", Command::scaleLoopLength, 1, 2, points (0, 250, 100, 100, 0), false, points (0, 250, 100, 100, 0) },
        // E = A: no room to scale.
        { "scale without room", Command::scaleLoopLength, 2, 1, points (0, 100, 100, 100, 0), false, points (0, 100, 100, 100, 0) },
        { "scale without loop", Command::scaleLoopLength, 2, 1, points (0, 250, -1, -1, 0), false, points (0, 250, -1, -1, 0) },
        { "nudge +1", Command::nudgeLoopEnd, 1, 1, points (0, 250, 100, 199, 0), true, points (0, 250, 100, 200, 0) },
        // nudge -1 leaves len 99, so X = 99.
        { "nudge -1", Command::nudgeLoopEnd, -1, 1, points (0, 250, 100, 199, 300), true, points (0, 250, 100, 198, 99) },
        { "nudge +1 at end", Command::nudgeLoopEnd, 1, 1, points (0, 250, 100, 250, 0), false, points (0, 250, 100, 250, 0) },
        { "nudge -1 on A = B", Command::nudgeLoopEnd, -1, 1, points (0, 250, 100, 100, 0), false, points (0, 250, 100, 100, 0) },
        // below the loop start the end stops at the start: 199 - 500 < 100 -> 100, X = 1.
        { "nudge far down", Command::nudgeLoopEnd, -500, 1, points (0, 250, 100, 199, 30), true, points (0, 250, 100, 100, 1) },
        // set end: E = 199, X = min(300, 100).
        { "end to loop end", Command::setEndToLoopEnd, 0, 1, points (10, 250, 100, 199, 300), true, points (10, 199, 100, 199, 100) },
        { "end to loop end, none", Command::setEndToLoopEnd, 0, 1, points (10, 250, -1, -1, 0), false, points (10, 250, -1, -1, 0) },
        { "start to loop start", Command::setStartToLoopStart, 0, 1, points (10, 250, 100, 199, 300), true, points (100, 250, 100, 199, 100) },
        { "start to loop start, already", Command::setStartToLoopStart, 0, 1, points (100, 250, 100, 199, 20), false, points (100, 250, 100, 199, 20) },
        { "remove crossfade", Command::removeCrossfade, 0, 1, points (0, 250, 100, 199, 30), true, points (0, 250, 100, 199, 0) },
        { "remove crossfade, none", Command::removeCrossfade, 0, 1, points (0, 250, 100, 199, 0), false, points (0, 250, 100, 199, 0) },
        { "remove loop", Command::removeLoop, 0, 1, points (0, 250, 100, 199, 30), true, points (0, 250, -1, -1, 0) },
        // a lone loop start still counts as a loop to remove.
        { "remove half loop", Command::removeLoop, 0, 1, points (0, 250, 100, -1, 0), true, points (0, 250, -1, -1, 0) },
        { "remove loop, none", Command::removeLoop, 0, 1, points (0, 250, -1, -1, 0), false, points (0, 250, -1, -1, 0) },
    };

    for (const auto& c : cases)
    {
        auto p = c.before;
        EXPECT_EQ (applyToPoints (c.command, p, c.amount, c.divisor), c.changes) << c.name;
        EXPECT_EQ (p, c.after) << c.name;
        EXPECT_EQ (p.fadeInLength, 7) << c.name;
        EXPECT_EQ (p.fadeOutLength, 9) << c.name;
    }
}

TEST (SampleMapLoopCommandActions, OverridesComeFromTheImportedPointsWhichStayUntouched)
{
    const auto source = points (0, 250, 100, 199, 0);
    SampleMapRegionList regions { regionWith ({}, source), regionWith ({}, {}, 300) };
    Recorder recorder;

    EXPECT_TRUE (sample_map_loop_command_actions::nudgeLoopEndForSelectedRegions ({ 0, 1, 5, -1 }, 0, regions, 1, recorder.callbacks()));
    EXPECT_EQ (*regions[0].clipPointsOverride, points (0, 250, 100, 200, 0));
    EXPECT_EQ (*regions[0].sourceClipPoints, source);
    // Neither override nor imported points and no loop: nothing to nudge, nothing written.
    EXPECT_FALSE (regions[1].clipPointsOverride.has_value());
    EXPECT_EQ (recorder.calls, (std::vector<std::string> { "undo", "primary", "canvas", "properties", "menus" }));
}

TEST (SampleMapLoopCommandActions, UndoIsPushedOnceBeforeTheFirstChangeAndNotWithoutOne)
{
    const auto looped = points (0, 250, 100, 199, 0);
    SampleMapRegionList regions { regionWith (points (0, 250, -1, -1, 0), {}), regionWith (looped, {}),
                                  regionWith (looped, {}) };
    Recorder recorder;
    sample_map_loop_command_actions::Callbacks callbacks = recorder.callbacks();
    // The snapshot must see the regions as they were: record region 1's end at the push.
    int64_t endAtPush = -2;
    callbacks.pushUndo = [&]
    { endAtPush = regions[1].clipPointsOverride->loopEnd; recorder.calls.push_back ("undo"); };

    EXPECT_TRUE (sample_map_loop_command_actions::scaleLoopLengthForSelectedRegions ({ 0, 1, 2 }, -1, regions, 1, 2, callbacks));
    EXPECT_EQ (endAtPush, 199);
    EXPECT_EQ (regions[1].clipPointsOverride->loopEnd, 149);
    EXPECT_EQ (regions[2].clipPointsOverride->loopEnd, 149);
    // No valid primary: no primary step.
    EXPECT_EQ (recorder.calls, (std::vector<std::string> { "undo", "canvas", "properties", "menus" }));

    // Remove loop on regions without loops: no undo step. Remove crossfade: always one.
    SampleMapRegionList plain { regionWith (points (0, 250, -1, -1, 0), {}) };
    Recorder second;
    EXPECT_FALSE (sample_map_loop_command_actions::runCommand (Command::removeLoop, { 0 }, 0, plain, second.callbacks()));
    EXPECT_TRUE (second.calls.empty());
    EXPECT_FALSE (sample_map_loop_command_actions::runCommand (Command::removeCrossfade, { 0 }, 0, plain, second.callbacks()));
    EXPECT_EQ (second.calls, (std::vector<std::string> { "undo" }));

    // Empty lists and a zero nudge do nothing at all.
    Recorder third;
    EXPECT_FALSE (sample_map_loop_command_actions::runCommand (Command::removeCrossfade, {}, 0, plain, third.callbacks()));
    EXPECT_FALSE (sample_map_loop_command_actions::nudgeLoopEndForSelectedRegions ({ 0 }, 0, regions, 0, third.callbacks()));
    EXPECT_TRUE (third.calls.empty());
}

TEST (SampleMapLoopCommandActions, ToLoopCommandsSkipRegionsWithoutStoredPointsOthersUseTheWholeSample)
{
    // 300 frames, no stored points: effective points 0..299 without a loop.
    SampleMapRegionList regions { regionWith ({}, {}, 300) };
    Recorder recorder;
    EXPECT_FALSE (sample_map_loop_command_actions::runCommand (Command::setEndToLoopEnd, { 0 }, 0, regions, recorder.callbacks()));
    EXPECT_FALSE (sample_map_loop_command_actions::runCommand (Command::setStartToLoopStart, { 0 }, 0, regions, recorder.callbacks()));
    EXPECT_FALSE (regions[0].clipPointsOverride.has_value());

    EXPECT_EQ (sample_map_loop_command_actions::effectiveClipPoints (regions[0]), (WaveformClipPoints { 0, 299, -1, -1, 0, 0, 0 }));
    EXPECT_EQ (sample_map_loop_command_actions::effectiveClipPoints (regionWith ({}, {})), (WaveformClipPoints { 0, 0, -1, -1, 0, 0, 0 }));

    // The "to loop" refresh has no properties step.
    SampleMapRegionList looped { regionWith ({}, points (0, 250, 100, 199, 0)) };
    Recorder second;
    EXPECT_TRUE (sample_map_loop_command_actions::runCommand (Command::setEndToLoopEnd, { 0 }, 0, looped, second.callbacks()));
    EXPECT_EQ (second.calls, (std::vector<std::string> { "undo", "primary", "canvas", "menus" }));
}
