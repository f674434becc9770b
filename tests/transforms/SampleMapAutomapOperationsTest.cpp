#include "transforms/SampleMapAutomapOperations.h"
#include "model/SampleMapRegionList.h"

#include "transforms/TransformTestLayouts.h"

#include <gtest/gtest.h>

#include <optional>

// The automap layout on hand-worked descriptor lists, and whole sample sets named or
// tagged the way libraries ship them laid out into a map. The expected ranges are
// worked out by hand: keys between two roots split at their midpoint (the lower root
// takes the middle key), velocities between two layers likewise.

using transform_test::describe;
using transform_test::region;

namespace
{
using Descriptor = SampleMapAutomapDescriptor;

Descriptor withRoot (int index, int root)
{
    Descriptor d;
    d.regionIndex = index;
    d.rootKey = root;
    return d;
}

SampleMapRegionList fresh (int count)
{
    SampleMapRegionList regions;
    for (int i = 0; i < count; ++i)
        regions.add (region (0, 127, 60, 0, 127));
    return regions;
}

// The standard note names with C4 as MIDI 60, as a library's file names carry them.
juce::String noteName (int note)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return juce::String (names[note % 12]) + juce::String (note / 12 - 1);
}

SampleMapRegion named (const juce::String& fileName)
{
    auto r = region (0, 127, 60, 0, 127);
    r.filePath = "/library/Piano/" + fileName + ".wav";
    return r;
}

juce::Array<int> all (int count)
{
    juce::Array<int> indices;
    for (int i = 0; i < count; ++i)
        indices.add (i);
    return indices;
}
} // namespace

TEST (SampleMapAutomapOperations, DescriptorsBecomeKeyVelocityAndRootRanges)
{
    struct Case
    {
        const char* what;
        SampleMapRegionList regions;
        juce::Array<Descriptor> descriptors;
        juce::StringArray expected;
        bool changed;
    };

    Descriptor reversedKeys;
    reversedKeys.regionIndex = 0;
    reversedKeys.keyLow = 72;
    reversedKeys.keyHigh = 64;
    reversedKeys.rootKey = 80;

    Descriptor loneLow;
    loneLow.regionIndex = 0;
    loneLow.keyLow = 50;

    Descriptor reversedVelocities;
    reversedVelocities.regionIndex = 0;
    reversedVelocities.velLow = 100;
    reversedVelocities.velHigh = 20;

    auto quiet = withRoot (0, 60);
    quiet.velocityOrder = 100;
    auto loud = withRoot (1, 60);
    loud.velocityOrder = 30;

    Descriptor sameAsNow;
    sameAsNow.regionIndex = 0;
    sameAsNow.keyLow = 40;
    sameAsNow.keyHigh = 47;
    sameAsNow.rootKey = 47;
    sameAsNow.velLow = 10;
    sameAsNow.velHigh = 90;

    auto three = [] (int a, int b, int c)
    {
        juce::Array<Descriptor> list;
        for (const auto& [index, order] : { std::pair (0, a), std::pair (1, b), std::pair (2, c) })
        {
            Descriptor d;
            d.regionIndex = index;
            d.keyLow = d.keyHigh = d.rootKey = 60;
            d.velocityOrder = order;
            list.add (d);
        }
        return list;
    };

    auto equalOrders = three (64, 64, 64);
    equalOrders.removeLast();

    auto outside = withRoot (5, 48); // takes part in the split, writes nothing

    auto statedRoot = reversedKeys;
    statedRoot.rootOverride = 52;

    const Case cases[] = {
        { "one root spans the keyboard; velocities stay", { region (10, 20, 15, 30, 40) }, { withRoot (0, 60) }, { "0-127@60 v30-40" }, true },
        { "roots 36, 48, 60", fresh (3), { withRoot (0, 36), withRoot (1, 48), withRoot (2, 60) }, { "0-42@36 v0-127", "43-54@48 v0-127", "55-127@60 v0-127" }, true },
        { "roots 60 and 62: the middle key to the lower root", fresh (2), { withRoot (0, 60), withRoot (1, 62) }, { "0-61@60 v0-127", "62-127@62 v0-127" }, true },
        { "roots 60 and 63", fresh (2), { withRoot (0, 60), withRoot (1, 63) }, { "0-61@60 v0-127", "62-127@63 v0-127" }, true },
        { "an index outside the array still splits", fresh (1), { withRoot (0, 60), outside }, { "55-127@60 v0-127" }, true },
        { "same root, orders 100 and 30", fresh (2), { quiet, loud }, { "0-127@60 v66-127", "0-127@60 v0-65" }, true },
        { "orders 40, 80, 127", fresh (3), three (40, 80, 127), { "60-60@60 v0-60", "60-60@60 v61-103", "60-60@60 v104-127" }, true },
        { "equal orders go by region index", fresh (2), equalOrders, { "60-60@60 v0-64", "60-60@60 v65-127" }, true },
        { "reversed keys, root clamped into them", fresh (1), { reversedKeys }, { "64-72@72 v0-127" }, true },
        { "a root override stays outside the keys", fresh (1), { statedRoot }, { "64-72@52 v0-127" }, true },
        { "a lone low key is ignored", { region (10, 20, 15) }, { loneLow }, { "10-20@15 v0-127" }, false },
        { "reversed velocities", { region (10, 20, 15) }, { reversedVelocities }, { "10-20@15 v20-100" }, true },
        { "the layout as it is", { region (40, 47, 47, 10, 90) }, { sameAsNow }, { "40-47@47 v10-90" }, false },
        { "no descriptors", { region (40, 47, 47) }, {}, { "40-47@47 v0-127" }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto regions = c.regions;
        EXPECT_EQ (sample_map_automap_operations::applyDescriptors (regions, c.descriptors), c.changed);
        EXPECT_EQ (describe (regions), c.expected);
    }
}

TEST (SampleMapAutomapOperations, RegionsNotNamedAreLeftAloneWhateverTheirLayer)
{
    auto regions = SampleMapRegionList { region (10, 20, 15, 0, 127, 1), region (30, 40, 35, 5, 6, 2),
                                         region (50, 60, 55, 0, 127, 3) };
    // Roots of regions on different layers share one keyboard.
    EXPECT_TRUE (sample_map_automap_operations::applyDescriptors (regions, { withRoot (0, 36), withRoot (2, 48) }));
    EXPECT_EQ (describe (regions), (juce::StringArray { "0-42@36 v0-127", "30-40@35 v5-6", "43-127@48 v0-127" }));
    EXPECT_EQ (regions[1].layerId, 2);
}

// A full piano named by note, one file per key (A0..C8), into a map of fresh regions:
// one key each at its note.
TEST (SampleMapAutomapOperations, EightyEightFilesNamedByNoteGetOneKeyEach)
{
    SampleMapRegionList regions;
    for (int note = 21; note <= 108; ++note)
        regions.add (named ("Steinway_" + noteName (note) + "_v127"));

    const SampleMapAutomapPromptValues values { "_", 1, 2, false };
    const auto descriptors = sample_map_automap_operations::buildFileNameDescriptors (all (88), regions, values, MiddleCStandard::c4);
    ASSERT_EQ (descriptors.size(), 88);
    EXPECT_TRUE (sample_map_automap_operations::applyDescriptors (regions, descriptors));

    for (int i = 0; i < 88; ++i)
    {
        const int note = 21 + i;
        SCOPED_TRACE (noteName (note));
        EXPECT_EQ (describe ({ regions[i] }), juce::StringArray (juce::String (note) + "-" + juce::String (note) + "@"
                                                                 + juce::String (note) + " v0-127"));
    }

    // The same names read with C3 as middle C land an octave higher; the top octave is
    // clamped onto the last key.
    auto higher = regions;
    const auto shifted = sample_map_automap_operations::buildFileNameDescriptors (all (88), higher, values, MiddleCStandard::c3);
    sample_map_automap_operations::applyDescriptors (higher, shifted);
    EXPECT_EQ (higher[0].rootNote, 33);   // A0
    EXPECT_EQ (higher[39].rootNote, 72);  // C4
    EXPECT_EQ (higher[87].rootNote, 120); // C8
}

// Three velocity layers of the same 88 notes, named as pp/mf/ff libraries number them.
TEST (SampleMapAutomapOperations, ThreeVelocityLayersOfEachNoteMakeThreeRows)
{
    SampleMapRegionList regions;
    for (int note = 21; note <= 108; ++note)
        for (const int velocity : { 127, 32, 80 }) // the files of a note in no particular order
            regions.add (named ("Piano-" + noteName (note) + "-vel" + juce::String (velocity)));

    // Detected from an example as the prompt does: '-' separates, token 2 holds the
    // note and token 3 the velocity.
    const auto values = sample_map_automap_prompt_settings::initialValues ("Piano-A0-vel127", nullptr);
    EXPECT_EQ (values.separators, "-");
    EXPECT_EQ (values.noteStructureIndex, 1);
    EXPECT_EQ (values.velocityStructureIndex, 2);

    const auto descriptors = sample_map_automap_operations::buildFileNameDescriptors (all (264), regions, values, MiddleCStandard::c4);
    ASSERT_EQ (descriptors.size(), 264);
    EXPECT_TRUE (sample_map_automap_operations::applyDescriptors (regions, descriptors));

    for (int i = 0; i < 88; ++i)
    {
        const auto n = juce::String (21 + i);
        const auto key = n + "-" + n + "@" + n;
        SCOPED_TRACE (noteName (21 + i));
        // Orders 32, 80, 127: 0..56, 57..103, 104..127.
        EXPECT_EQ (describe ({ regions[3 * i], regions[3 * i + 1], regions[3 * i + 2] }),
                   (juce::StringArray { key + " v104-127", key + " v0-56", key + " v57-103" }));
    }
}

// Files that carry only their root (a loop-point "smpl" chunk, say), one every minor
// third from A0 to C8: the keyboard is shared between the roots.
TEST (SampleMapAutomapOperations, RootsOnlyShareTheKeyboardBetweenThem)
{
    SampleMapRegionList regions;
    juce::Array<int> roots;
    for (int note = 21; note <= 108; note += 3)
    {
        regions.add (region (0, 127, 60, 0, 127));
        roots.add (note);
    }
    ASSERT_EQ (roots.size(), 30);

    const auto descriptors = sample_map_automap_operations::buildMetadataDescriptors (
        all (30), [&]
        {
            auto withFiles = regions;
            for (int i = 0; i < withFiles.size(); ++i)
                withFiles.getReference (i).filePath = "/library/Root" + juce::String (i) + ".wav";
            return withFiles; }(),
        [&roots] (const juce::File& file) -> std::optional<SampleMapImportedSampleInfo>
        {
            SampleMapImportedSampleInfo info;
            info.rootNote = roots[file.getFileNameWithoutExtension().fromFirstOccurrenceOf ("Root", false, false).getIntValue()];
            return info;
        });
    ASSERT_EQ (descriptors.size(), 30);
    EXPECT_TRUE (sample_map_automap_operations::applyDescriptors (regions, descriptors));

    // A0 (21) from key 0 to 22, then each root from one above the lower midpoint to the
    // upper one: 24 takes 23..25, 27 takes 26..28, ..., C8 (108) takes 107..127.
    EXPECT_EQ (describe ({ regions[0] }), juce::StringArray ("0-22@21 v0-127"));
    EXPECT_EQ (describe ({ regions[1] }), juce::StringArray ("23-25@24 v0-127"));
    EXPECT_EQ (describe ({ regions[13] }), juce::StringArray ("59-61@60 v0-127"));
    EXPECT_EQ (describe ({ regions[29] }), juce::StringArray ("107-127@108 v0-127"));
    for (int i = 1; i < 30; ++i)
        EXPECT_EQ (regions[i].lowNote, regions[i - 1].highNote + 1) << "a gap or overlap below root " << roots[i];
}

TEST (SampleMapAutomapOperations, FileNameDescriptorsFromTokensWithTheWholeNameAsFallback)
{
    struct Case
    {
        const char* what;
        juce::StringArray files;
        SampleMapAutomapPromptValues values;
        juce::StringArray expected; // after applying, "-" for a region without descriptor
    };
    const Case cases[] = {
        { "three layers of C4 and one D4",
          { "Piano_C4_v40", "Piano_C4_v80", "Piano_C4_v127", "Piano_D4_v127" },
          { "_", 1, 2, false },
          { "60-60@60 v0-60", "60-60@60 v61-103", "60-60@60 v104-127", "62-62@62 v0-127" } },
        { "a name without velocity keeps its velocities",
          { "Harp_C4_v90", "Harp_C4" },
          { "_", 1, 2, false },
          { "60-60@60 v0-127", "60-60@60 v5-99" } },
        { "a structure index beyond a name's tokens falls back to the whole name",
          { "C4_v100", "Piano_Soft_C4_v100" },
          { "_", 5, 6, false },
          { "60-60@60 v0-100", "60-60@60 v101-127" } },
        { "no separators: one token, camel seam",
          { "PianoC4" },
          { "", 0, -1, false },
          { "60-60@60 v5-99" } },
        { "names without a note are skipped",
          { "Kick_36_127", "Snare_D1_v90" },
          { "_", 1, 2, false },
          { "-", "26-26@26 v0-127" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SampleMapRegionList regions;
        for (const auto& file : c.files)
        {
            auto r = named (file);
            r.lowVelocity = 5; // kept where no velocity is found
            r.highVelocity = 99;
            regions.add (r);
        }
        const auto descriptors = sample_map_automap_operations::buildFileNameDescriptors (all (regions.size()), regions,
                                                                                          c.values, MiddleCStandard::c4);
        sample_map_automap_operations::applyDescriptors (regions, descriptors);
        juce::StringArray got;
        for (int i = 0; i < regions.size(); ++i)
        {
            bool described = false;
            for (const auto& d : descriptors)
                described = described || d.regionIndex == i;
            got.add (described ? describe ({ regions[i] })[0] : juce::String ("-"));
        }
        EXPECT_EQ (got, c.expected);
    }

    // The velocity from the chosen token only: with token 2 ("v40") as the note token
    // nothing is found there, and the whole-name search finds the note.
    SampleMapRegionList regions { named ("Piano_C4_v40") };
    const auto d = sample_map_automap_operations::buildFileNameDescriptors ({ 0 }, regions, { "_", 2, 2, false }, MiddleCStandard::c4);
    ASSERT_EQ (d.size(), 1);
    EXPECT_EQ (d[0].keyLow, 60);
    EXPECT_EQ (d[0].velocityOrder, 40);
    EXPECT_FALSE (d[0].velLow.has_value());
}

TEST (SampleMapAutomapOperations, MetadataDescriptorsTakeWhatTheFileHolds)
{
    SampleMapImportedSampleInfo rootOnly, keysAndRoot, velocitiesOnly, nothing;
    rootOnly.rootNote = 36;
    keysAndRoot.keyLow = 40;
    keysAndRoot.keyHigh = 47;
    keysAndRoot.rootNote = 52;
    velocitiesOnly.lowVelocity = 100;
    velocitiesOnly.highVelocity = 20;

    EXPECT_FALSE (sample_map_automap_operations::descriptorFromSampleInfo (0, nothing).has_value());
    const auto a = sample_map_automap_operations::descriptorFromSampleInfo (3, rootOnly);
    ASSERT_TRUE (a.has_value());
    EXPECT_EQ (a->regionIndex, 3);
    EXPECT_EQ (a->rootKey, 36);
    EXPECT_EQ (a->rootOverride, 36);
    EXPECT_FALSE (a->keyLow || a->keyHigh || a->velLow || a->velHigh || a->velocityOrder);

    SampleMapRegionList regions { region (0, 127, 60), region (10, 20, 15, 0, 127), region (0, 127, 60) };
    for (int i = 0; i < 3; ++i)
        regions.getReference (i).filePath = "/library/" + juce::String (i) + ".wav";
    regions.getReference (2).filePath = "relative/2.wav"; // never read
    const SampleMapImportedSampleInfo infos[] = { keysAndRoot, velocitiesOnly };
    int reads = 0;
    const auto descriptors = sample_map_automap_operations::buildMetadataDescriptors (
        { 1, 0, 7, 2 }, regions,
        [&] (const juce::File& file) -> std::optional<SampleMapImportedSampleInfo>
        {
            ++reads;
            return infos[file.getFileNameWithoutExtension().getIntValue()];
        });
    EXPECT_EQ (reads, 2);
    ASSERT_EQ (descriptors.size(), 2);
    EXPECT_EQ (descriptors[0].regionIndex, 1); // in selection order
    EXPECT_TRUE (sample_map_automap_operations::applyDescriptors (regions, descriptors));
    // The file's root stays as it stands outside its keys, as the import keeps it.
    EXPECT_EQ (describe (regions), (juce::StringArray { "40-47@52 v0-127", "10-20@15 v20-100", "0-127@60 v0-127" }));
}

TEST (SampleMapAutomapOperations, PromptValuesFromTheExampleAndTheRememberedSection)
{
    // Detected: the characters outside the note and velocity that are neither letter,
    // digit nor '#'.
    struct Detected
    {
        const char* example;
        const char* separators;
        int note, velocity;
    };
    const Detected cases[] = {
        { "Piano_C4_v100", "_", 1, 2 },
        { "Bass_C-1_64", "_", 1, 2 },          // the '-' inside the note is not collected
        { "Vln note60.vel80", " .", 1, 2 },    // in order of appearance
        { "Str (G#4) [v3] a.b", " ()", 1, 2 }, // at most three: '[', ']' and '.' are left out
        { "PianoC4", "_- ", 0, -1 },           // nothing collected: the usual three
        { "", "_- ", -1, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.example);
        const auto values = sample_map_automap_prompt_settings::initialValues (c.example, nullptr);
        EXPECT_EQ (values.separators, juce::String (c.separators));
        EXPECT_EQ (values.noteStructureIndex, c.note);
        EXPECT_EQ (values.velocityStructureIndex, c.velocity);
        EXPECT_FALSE (values.rememberSettings);
    }

    // A section only counts when it says to remember; then each attribute present wins.
    juce::XmlElement section (sample_map_automap_prompt_settings::sectionTag);
    section.setAttribute ("rememberSettings", 0);
    section.setAttribute ("separators", ".");
    EXPECT_EQ (sample_map_automap_prompt_settings::initialValues ("Piano_C4_v100", &section).separators, "_");

    section.setAttribute ("rememberSettings", 1);
    section.setAttribute ("separators", "+=.~");
    section.setAttribute ("velocityStructureIndex", -1);
    auto remembered = sample_map_automap_prompt_settings::initialValues ("Piano_C4_v100", &section);
    EXPECT_EQ (remembered, (SampleMapAutomapPromptValues { "+=.", 1, -1, true }));

    section.setAttribute ("separators", "");
    section.setAttribute ("noteStructureIndex", "99999999999999999999"); // saturates, never overflows
    remembered = sample_map_automap_prompt_settings::initialValues ("Piano_C4_v100", &section);
    EXPECT_EQ (remembered.separators, "_");
    EXPECT_GT (remembered.noteStructureIndex, 1000);

    // The section written on "Apply" reads back as it was.
    const SampleMapAutomapPromptValues applied { "_-", 2, 3, true };
    const auto written = sample_map_automap_prompt_settings::makeSection (applied);
    EXPECT_EQ (written->getTagName(), "SampleMapAutomapPromptSettings");
    EXPECT_EQ (written->getStringAttribute ("rememberSettings"), "1");
    EXPECT_EQ (sample_map_automap_prompt_settings::initialValues ("x", written.get()), applied);
}
