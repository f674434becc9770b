// The room a region has for neighbours, the names they are made under, and the
// prompt's reading of its editors: tables worked out by hand from the keyboard.

#include "MessageLoopTestSupport.h"
#include "model/SampleMapRegionList.h"
#include "samplemap/SampleMapAdvancedSynthesisPrompt.h"
#include "synthesis/CorvaneAdvancedSynthesis.h"
#include "synthesis/CorvaneAdvancedSynthesisSource.h"

#include <gtest/gtest.h>

namespace
{
namespace detail = sample_map_view_transform_loop_detail;

// One row of a test map, filled in the order layer, low key, high key, root key: { 1, 62, 64, 63 }
// is a region in layer 1 on keys 62 to 64 whose sample sounds at 63. The root may lie outside the
// range, and some cases need that.
struct Zone
{
    int layer, low, high, root;
};

// Passes the numbers on unclamped, so that a root of 140 or a range of 200 to 300 reaches the
// bounds code as written and its own clamping is what gets tested. The name only helps to tell
// regions apart.
SampleMapRegion regionFor (const Zone& z)
{
    SampleMapRegion r;
    r.layerId = z.layer;
    r.lowNote = z.low;
    r.highNote = z.high;
    r.rootNote = z.root;
    r.name = "R" + juce::String (z.root);
    return r;
}

// The refusals are compared as whole strings, so a change of wording in the prompt's code has to
// be made here too.
const juce::String occupied = "Advanced Synthesis can't expand from this root key because another region already occupies it.";
const juce::String unique = "Advanced Synthesis requires unique root notes inside each layer.";

// One question to the bounds code: a map, the selected regions and the region whose room is asked
// for.
struct BoundsCase
{
    const char* what;
    std::vector<Zone> zones;
    // Positions in zones. Each case selects a run that starts at 0, so index names the same region
    // in either list.
    std::vector<int> selected;
    int index;
    // A negative maxDown makes the loop expect a refusal, and maxUp is then not looked at. Zero is
    // a real answer: the region is accepted but has no free key on that side.
    int maxDown, maxUp; // -1: no room
    // Compared only when a refusal is expected; a case with room requires an empty message
    // instead.
    juce::String error;
};
} // namespace

TEST (AdvancedSynthesisBounds, RoomFollowsTheNeighboursOfTheLayer)
{
    // Room is counted in keys from the root, at most 12 each way and never past 0 or 127: a root
    // of 124 has 127 - 124 = 3 above. An unselected neighbour blocks its whole range, so one that
    // starts at 62 leaves 60 only key 61. Two selected regions share the gap between their roots,
    // and the middle key goes to the lower one: of 61, 62 and 63 between 60 and 64, the lower
    // takes two and the upper one.
    const std::vector<BoundsCase> cases {
        { "alone at 60", { { 1, 60, 60, 60 } }, { 0 }, 0, 12, 12, {} },
        { "alone at 5: the keyboard ends below", { { 1, 5, 5, 5 } }, { 0 }, 0, 5, 12, {} },
        { "alone at 124: the keyboard ends above", { { 1, 124, 124, 124 } }, { 0 }, 0, 12, 3, {} },
        { "alone at 0", { { 1, 0, 0, 0 } }, { 0 }, 0, 0, 12, {} },
        { "alone at 127", { { 1, 127, 127, 127 } }, { 0 }, 0, 12, 0, {} },
        { "unselected 62..64 above: keys up to 61", { { 1, 60, 60, 60 }, { 1, 62, 64, 63 } }, { 0 }, 0, 12, 1, {} },
        { "unselected 55..58 below: keys down to 59", { { 1, 60, 60, 60 }, { 1, 55, 58, 56 } }, { 0 }, 0, 1, 12, {} },
        { "unselected neighbour in another layer is ignored", { { 1, 60, 60, 60 }, { 2, 61, 61, 61 } }, { 0 }, 0, 12, 12, {} },
        { "unselected covering the root refuses", { { 1, 60, 60, 60 }, { 1, 58, 62, 59 } }, { 0 }, 0, -1, -1, occupied },
        { "its own range may cover the root", { { 1, 50, 70, 60 } }, { 0 }, 0, 12, 12, {} },
        { "selected 60 and 64: 60 fills up to 62", { { 1, 60, 60, 60 }, { 1, 64, 64, 64 } }, { 0, 1 }, 0, 12, 2, {} },
        { "selected 60 and 64: 64 fills down to 63", { { 1, 60, 60, 60 }, { 1, 64, 64, 64 } }, { 0, 1 }, 1, 1, 12, {} },
        { "selected 60 and 61: no key between", { { 1, 60, 60, 60 }, { 1, 61, 61, 61 } }, { 0, 1 }, 0, 12, 0, {} },
        { "selected 60 and 61 seen from 61", { { 1, 60, 60, 60 }, { 1, 61, 61, 61 } }, { 0, 1 }, 1, 0, 12, {} },
        { "selected neighbours on both sides touching: {0, 0}", { { 1, 59, 59, 59 }, { 1, 60, 60, 60 }, { 1, 61, 61, 61 } }, { 0, 1, 2 }, 1, 0, 0, {} },
        { "selected twins refuse", { { 1, 60, 60, 60 }, { 1, 40, 40, 60 } }, { 0, 1 }, 0, -1, -1, unique },
        { "roots above 127 clamp to 127 and collide", { { 1, 127, 127, 127 }, { 1, 127, 127, 140 } }, { 0, 1 }, 0, -1, -1, unique },
        { "the first failing region decides the message",
          { { 1, 60, 60, 60 }, { 1, 60, 60, 60 }, { 1, 59, 61, 59 } },
          { 0, 1 },
          0,
          -1,
          -1,
          unique },
        { "unselected ranges clamp into 0..127", { { 1, 60, 60, 60 }, { 1, 200, 300, 70 } }, { 0 }, 0, 12, 12, {} },
    };

    for (const auto& c : cases)
    {
        SampleMapRegionList regions;
        for (const auto& z : c.zones)
            regions.add (regionFor (z));
        juce::Array<int> selected;
        for (auto i : c.selected)
            selected.add (i);
        // Fresh for each case, so a message left by an earlier refusal can't satisfy or spoil this
        // one.
        juce::String error;
        const auto room = detail::getAdvancedSynthesisBoundsForRegion (regions, selected, c.index, error);
        if (c.maxDown < 0)
        {
            EXPECT_FALSE (room.has_value()) << c.what;
            EXPECT_EQ (error, c.error) << c.what;
        }
        else
        {
            // Has to stop the test, because the next lines read through the optional, which is
            // undefined when it is empty. The message is printed to show why the room was refused.
            ASSERT_TRUE (room.has_value()) << c.what << ": " << error;
            EXPECT_EQ (room->first, c.maxDown) << c.what;
            EXPECT_EQ (room->second, c.maxUp) << c.what;
            EXPECT_TRUE (error.isEmpty()) << c.what;
        }
    }

    // With no regions, index 0 is already out of range. The answer is no room and no message, so a
    // missing room alone doesn't mean there is a sentence to show.
    juce::String error;
    EXPECT_FALSE (detail::getAdvancedSynthesisBoundsForRegion ({}, {}, 0, error).has_value());
    EXPECT_TRUE (error.isEmpty()) << "an invalid index is no refusal";
}

TEST (AdvancedSynthesisBounds, DisplayNamesAndStems)
{
    // The file matters only in the last row, where the name is blank.
    struct NameCase
    {
        const char* name;
        const char* file;
        const char* expected;
    };
    // Outer spaces go, then the last extension only, so "a.b.c" keeps "a.b". A dot at the very
    // start begins no extension, which keeps ".hidden" whole. A name of spaces alone falls back to
    // the file's name without its extension.
    for (const auto& c : std::vector<NameCase> { { "Piano C4.wav", "/s/a.wav", "Piano C4" },
                                                 { "  Pad  ", "/s/a.wav", "Pad" },
                                                 { ".hidden", "/s/a.wav", ".hidden" },
                                                 { "a.b.c", "/s/a.wav", "a.b" },
                                                 { "   ", "/s/Cello A2.aif", "Cello A2" } })
    {
        SampleMapRegion r;
        r.name = c.name;
        r.filePath = c.file;
        EXPECT_EQ (detail::getAdvancedSynthesisDisplayName (r), juce::String (c.expected)) << c.name;
    }

    // The stem is the display name, "_r" with the root clamped into 0 to 127, and "_" with the id
    // if there is one. An empty display name is replaced by the source file's name, here Cello.
    struct StemCase
    {
        const char* display;
        int root;
        const char* id;
        const char* expected;
    };
    // A legal file name drops ":"; "?" leaves nothing, so its hash is used: 63 = 0x3f.
    for (const auto& c : std::vector<StemCase> { { "Pad", 60, "", "Pad_r60" },
                                                 { "Pad", 200, "", "Pad_r127" },
                                                 { "Pad", -3, "", "Pad_r0" },
                                                 { "", 60, "", "Cello_r60" },
                                                 { "Pad", 60, "100:2000", "Pad_r60_1002000" },
                                                 { "Pad", 60, "?", "Pad_r60_3f" } })
    {
        SampleMapRegion r;
        r.filePath = "/s/Cello.wav";
        r.rootNote = c.root;
        const auto stem = detail::makeAdvancedSynthesisStem (r, c.display, c.id);
        EXPECT_EQ (stem, juce::String (c.expected)) << c.display << " " << c.root << " " << c.id;
    }
}

TEST (AdvancedSynthesisBounds, TargetsAndFileNames)
{
    using corvane::advanced_synthesis::targetOffsets;
    // These values give up first and down second, the reverse of the pair the bounds code returns.
    // Down 12 from key 5 is cut to 5 because key 0 is the last one, and offset 0, the source
    // itself, is left out. The offsets come in ascending order.
    EXPECT_EQ (targetOffsets (5, { 3, 12 }), juce::Array<int> ({ -5, -4, -3, -2, -1, 1, 2, 3 }));
    EXPECT_EQ (targetOffsets (60, { 20, 0 }).size(), 12) << "up 20 counts as 12";
    EXPECT_TRUE (targetOffsets (60, { 0, 0 }).isEmpty());
    // Key 127 has nothing above it, so a request for three keys up ends with no target at all.
    EXPECT_TRUE (targetOffsets (127, { 3, 0 }).isEmpty());

    corvane::advanced_synthesis::JobInput input;
    input.outputDirectory = "/cache/Advanced Synthesis";
    input.outputStem = "Pad_r60";
    // The sign of the offset becomes a word in the name: -3 gives "down3" and 12 gives "up12". The
    // last argument is the number of targets in the job.
    EXPECT_EQ (corvane::advanced_synthesis::targetFileFor (input, -3, 2).getFullPathName(),
               "/cache/Advanced Synthesis/Pad_r60_advanced_synthesis_down3.wav");
    EXPECT_EQ (corvane::advanced_synthesis::targetFileFor (input, 12, 2).getFileName(), "Pad_r60_advanced_synthesis_up12.wav");
    // A named file can hold just one result, so it counts only when the job has a single target;
    // with more, every target needs a name of its own from the stem.
    input.outputFile = "/cache/Advanced Synthesis/saved.wav";
    EXPECT_EQ (corvane::advanced_synthesis::targetFileFor (input, 2, 1).getFileName(), "saved.wav") << "one target: the named file";
    EXPECT_EQ (corvane::advanced_synthesis::targetFileFor (input, 2, 2).getFileName(), "Pad_r60_advanced_synthesis_up2.wav")
        << "two targets: the named file is ignored";
}

TEST (AdvancedSynthesisBounds, PromptReadsAndLimitsItsEditors)
{
    using corvane::advanced_synthesis::readPromptNumber;
    struct Case
    {
        const char* text;
        int value;
    };
    // Reads the leading digits after trimming and limits them to 0 to 12: "15" becomes 12, "5x"
    // gives 5, and text without a leading number gives 0.
    for (const auto& c : std::vector<Case> { { "7", 7 }, { " 3 ", 3 }, { "15", 12 }, { "abc", 0 }, { "-4", 0 }, { "5x", 5 }, { "", 0 } })
        EXPECT_EQ (readPromptNumber (c.text), c.value) << c.text;

    corvane::advanced_synthesis::PromptComponent prompt ({ 0, 0 }, {});
    EXPECT_FALSE (prompt.getCreateButton().isEnabled()) << "nothing to fill";
    // The editor tells of a change through the message loop.
    const auto pump = []
    { ASSERT_TRUE (message_loop_test::drainPostedMessages()); };
    // The text is out of range on purpose: the prompt has to correct the editor itself and move
    // the slider to the same value, so the two can't disagree.
    prompt.getUpEditor().setText ("15", juce::sendNotification);
    pump();
    EXPECT_EQ (prompt.getUpEditor().getText(), "12");
    EXPECT_EQ (prompt.getUpSlider().getValue(), 12.0);
    EXPECT_TRUE (prompt.getCreateButton().isEnabled());
    prompt.getUpEditor().setText ("letters", juce::sendNotification);
    pump();
    EXPECT_EQ (prompt.getUpEditor().getText(), "0");
    EXPECT_FALSE (prompt.getCreateButton().isEnabled());
    // A synchronous notification runs the prompt's handler before setValue returns, so no pump is
    // needed before the editor is read.
    prompt.getDownSlider().setValue (4.0, juce::sendNotificationSync);
    EXPECT_EQ (prompt.getDownEditor().getText(), "4");
    EXPECT_EQ (prompt.currentValues().down, 4);
    // Up is still 0 here; room on one side is enough to enable the button.
    EXPECT_TRUE (prompt.getCreateButton().isEnabled());

    // The layout at 420 by 140.
    EXPECT_EQ (prompt.getUpLabel().getBounds(), juce::Rectangle<int> (16, 16, 110, 28));
    // Across the row, the label ends at 16 + 110 = 126, the slider runs from 136 to 322 and the
    // editor starts at 332 and ends at 404, which leaves 16 of the 420. Rows are 28 high and start
    // 38 apart, at 16, 54 and 92.
    EXPECT_EQ (prompt.getUpSlider().getBounds(), juce::Rectangle<int> (136, 16, 186, 28));
    EXPECT_EQ (prompt.getDownEditor().getBounds(), juce::Rectangle<int> (332, 54, 72, 28));
    // The buttons are laid out from the right: Cancel ends at 308 + 96 = 404, in line with the
    // editors, and Create ends at 300, 8 before it.
    EXPECT_EQ (prompt.getCreateButton().getBounds(), juce::Rectangle<int> (204, 92, 96, 28));
    EXPECT_EQ (prompt.getCancelButton().getBounds(), juce::Rectangle<int> (308, 92, 96, 28));
}
