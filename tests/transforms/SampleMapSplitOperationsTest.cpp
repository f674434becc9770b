/*
 * A fixed region of 10000 frames is cut at its pending markers, and the returned pieces are
 * compared by frame range, key, name and inherited settings. The result holds pieces and an error
 * text: a region with nothing to cut gives neither, while too many pieces for the keyboard give an
 * error and no pieces.
 */
#include "transforms/SampleMapSplitOperations.h"
#include "model/SampleMapRegionList.h"

#include <gtest/gtest.h>

// Map splits: the pieces a region's pending markers cut it into, their ranges, keys
// and names.
namespace
{
namespace ops = sample_map_split_operations;

SampleMapRegion tenThousandFrames (int root, juce::Array<int64_t> markers)
{
    SampleMapRegion r;
    r.name = "Loop";
    r.filePath = "/Samples/loop.wav";
    r.rootNote = root;
    r.lowNote = 40;
    r.highNote = 80;
    r.lowVelocity = 20;
    r.highVelocity = 90;
    r.layerId = 3;
    r.tune = 2;
    r.volume = -4;
    r.pan = 10;
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign (1, std::vector<float> (10000, 0.1f));
    r.sampleData = data;
    // The range covers the whole sample, with a loop and a crossfade that the pieces must not
    // inherit.
    r.sourceClipPoints = WaveformClipPoints { 0, 9999, 2000, 8000, 100, 0, 0 };
    r.pendingSplitMarkers = markers;
    return r;
}

// "first..last@key name" of each piece.
juce::StringArray describe (const SampleMapRegionList& pieces)
{
    juce::StringArray lines;
    // Relies on the split giving each piece its own clip points.
    for (const auto& p : pieces)
        lines.add (juce::String (p.clipPointsOverride->sampleStart) + ".." + juce::String (p.clipPointsOverride->sampleEnd) + "@"
                   + juce::String (p.rootNote) + " " + p.name);
    return lines;
}
} // namespace

TEST (SplitOperations, PiecesFollowTheMarkersOnSuccessiveKeys)
{
    struct Case
    {
        const char* name;
        int root;
        juce::Array<int64_t> markers;
        std::optional<WaveformClipPoints> edited;
        juce::StringArray pieces;
    };
    // A marker begins a new piece at its own frame, so 1000 ends the one before at 999; order in
    // the list does not matter. Four pieces from root 126 would need key 129, so the base drops to
    // 128 - 4 = 124. With markers 1000 and 1001 the span 1000..1000 is dropped: its key 61 stays
    // free, but the names still count on from 1 to 2.
    const Case cases[] = {
        { "three pieces from root 60", 60, { 5000, 1000 }, std::nullopt, { "0..999@60 Loop 1", "1000..4999@61 Loop 2", "5000..9999@62 Loop 3" } },
        { "a marker on the last frame makes no one-frame piece", 60, { 1000, 9999 }, std::nullopt, { "0..999@60 Loop 1", "1000..9998@61 Loop 2" } },
        { "a one-frame span in the middle leaves its key free", 60, { 1000, 1001 }, std::nullopt, { "0..999@60 Loop 1", "1001..9999@62 Loop 2" } },
        { "markers outside the edited range are ignored", 60, { 500, 3000, 9000 }, WaveformClipPoints { 1000, 5999, -1, -1, 0, 0, 0 }, { "1000..2999@60 Loop 1", "3000..5999@61 Loop 2" } },
        { "near the top the base is lowered so every piece has its own key", 126, { 1000, 2000, 3000 }, std::nullopt, { "0..999@124 Loop 1", "1000..1999@125 Loop 2", "2000..2999@126 Loop 3", "3000..9999@127 Loop 4" } },
        { "a root above 127 counts as 127", 200, { 5000 }, std::nullopt, { "0..4999@126 Loop 1", "5000..9999@127 Loop 2" } },
        { "no marker inside the range: nothing", 60, { 0, 12000 }, std::nullopt, {} },
    };
    for (const auto& c : cases)
    {
        auto region = tenThousandFrames (c.root, c.markers);
        // An edited range, when set, replaces the source range as the span to be cut.
        region.clipPointsOverride = c.edited;
        const auto result = ops::splitAtPendingMarkers (region);
        EXPECT_EQ (describe (result.pieces), c.pieces) << c.name;
        EXPECT_TRUE (result.error.isEmpty()) << c.name;
    }
}

TEST (SplitOperations, PiecesKeepTheRegionButPlayTheirOwnSlice)
{
    const auto region = tenThousandFrames (60, { 4000 });
    const auto pieces = ops::splitAtPendingMarkers (region).pieces;
    ASSERT_EQ (pieces.size(), 2);
    for (const auto& p : pieces)
    {
        EXPECT_EQ (p.lowNote, p.rootNote);
        EXPECT_EQ (p.highNote, p.rootNote);
        // Velocity is opened to the full range, not kept at the source's 20..90.
        EXPECT_EQ (p.lowVelocity, 0);
        EXPECT_EQ (p.highVelocity, 127);
        EXPECT_EQ (p.layerId, 3);
        EXPECT_EQ (p.tune, 2);
        EXPECT_EQ (p.volume, -4);
        EXPECT_EQ (p.pan, 10);
        EXPECT_EQ (p.filePath, region.filePath);
        // Compares shared pointers: the pieces refer to the same sample data rather than to a
        // copy.
        EXPECT_EQ (p.sampleData, region.sampleData);
        EXPECT_TRUE (p.pendingSplitMarkers.isEmpty());
        EXPECT_EQ (p.sourceClipPoints, p.clipPointsOverride);
        EXPECT_FALSE (p.clipPointsOverride->hasLoop());
        EXPECT_EQ (p.clipPointsOverride->crossfadeLength, 0);
    }
}

TEST (SplitOperations, MoreThanOnePiecePerKeyIsRefused)
{
    juce::Array<int64_t> markers;
    for (int64_t m = 50; m < 9999; m += 50) // 199 markers: 200 pieces
        markers.add (m);
    const auto refused = ops::splitAtPendingMarkers (tenThousandFrames (60, markers));
    // Refused as a whole: no partial list of pieces.
    EXPECT_TRUE (refused.pieces.isEmpty());
    EXPECT_EQ (refused.error, "A region can be split into at most 128 pieces, one for each key, and this one has 200.");

    // 128 pieces fit on keys 0..127 whatever the root.
    markers.removeRange (127, markers.size());
    // The 127 markers left give 128 pieces, so the base has to drop from root 60 to key 0.
    const auto fitted = ops::splitAtPendingMarkers (tenThousandFrames (60, markers));
    ASSERT_EQ (fitted.pieces.size(), 128);
    EXPECT_EQ (fitted.pieces.getFirst().rootNote, 0);
    EXPECT_EQ (fitted.pieces.getLast().rootNote, 127);
}
