/*
 * Checks the helpers that work on source descriptors: the text key that identifies a descriptor
 * with its parents, the walk to the primary source file, the test for reusing a file directly in a
 * synthesis, and the lookup of imported samples by kind and id. The key and the walk both follow
 * parent links, so both are also run on chains that loop. Parents are shared pointers, so a test
 * that builds a loop has to break it again or the descriptors are never freed.
 */
#include "model/SampleMapProjectStateIO.h"
#include "model/SampleMapSourceHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
namespace helpers = sample_map_source_helpers;

using DescriptorPtr = std::shared_ptr<SampleMapSourceDescriptor>;

DescriptorPtr makeDescriptor (int kind, const juce::String& sourceFilePath, DescriptorPtr parent = {})
{
    auto d = std::make_shared<SampleMapSourceDescriptor>();
    d->kind = kind;
    d->sourceFilePath = sourceFilePath;
    d->parent = std::move (parent);
    return d;
}

// The order is kind, four texts (source path, source id, cache path, display name), the clip flag,
// seven clip points, channel mode, gain, crossfade curve, three hi-cut values, root note, velocity
// range and semitone offset. The four empty texts give the run of five bars. A changed default
// changes this text as well as a changed layout does.
constexpr const char* defaultKey = "0|||||0|0|0|-1|-1|0|0|0|1|0.000000|2|20000|1|-70|60|0|127|0";

TEST (SampleMapDescriptorKey, TheDefaultDescriptorsKey)
{
    EXPECT_EQ (helpers::makeDescriptorKey ({}), defaultKey);
}

// Every field of d is set away from its default, so one that is left out or swapped with a
// neighbour shows up in the text.
TEST (SampleMapDescriptorKey, EveryFieldInItsPlace)
{
    SampleMapSourceDescriptor parent;
    parent.kind = 1;
    parent.sourceFilePath = "/audio/Strings.wav";
    parent.displayName = "Strings";

    SampleMapSourceDescriptor d;
    d.kind = 5;
    d.sourceFilePath = "/audio/a|b.wav"; // a separator inside a path is copied as it is
    d.sourceId = "id 7";
    d.cacheFilePath = "/cache/x.wav";
    d.displayName = "Strings +2";
    d.parent = std::make_shared<SampleMapSourceDescriptor> (parent);
    d.hasRenderClipPoints = true;
    d.renderClipPoints = { 100, 90000, 4000, 80000, 512, 64, 128 };
    d.renderChannelModeId = 4;
    d.renderNormalizeGainDb = -1.5f;
    d.renderCrossfadeCurveId = 3;
    d.renderCrossfadeHiCutStartHz = 8000;
    d.renderCrossfadeHiCutCurveMode = 2;
    d.renderCrossfadeHiCutCurve = -100;
    d.recipeRootNote = 57;
    d.recipeLowVelocity = 10;
    d.recipeHighVelocity = 100;
    d.semitoneOffset = -3;

    // The parent comes last, as its own full key in braces. Its empty source id and cache path
    // still keep their places, hence the three bars before its display name.
    EXPECT_EQ (helpers::makeDescriptorKey (d),
               "5|/audio/a|b.wav|id 7|/cache/x.wav|Strings +2|1|100|90000|4000|80000|512|64|128|4|-1.500000"
               "|3|8000|2|-100|57|10|100|-3"
               "|parent{1|/audio/Strings.wav|||Strings|0|0|0|-1|-1|0|0|0|1|0.000000|2|20000|1|-70|60|0|127|0}");

    // Render clip points are written even when their flag is off.
    d.hasRenderClipPoints = false;
    d.parent = nullptr;
    // The 0 after the display name is the flag. Two descriptors with the flag off but different
    // points therefore have different keys.
    EXPECT_TRUE (helpers::makeDescriptorKey (d).contains ("|Strings +2|0|100|90000|4000|80000|512|64|128|4|"));
}

// Negative zero equals zero as a float but would print with a minus sign, so without special care
// two equal gains would give two keys.
TEST (SampleMapDescriptorKey, GainIsWrittenWithSixDecimals)
{
    struct Case
    {
        float gain;
        const char* text;
    };
    for (const auto& c : { Case { -1.5f, "|-1.500000|" }, Case { 0.25f, "|0.250000|" }, Case { 12.0f, "|12.000000|" },
                           Case { -0.0f, "|0.000000|" } })
    {
        SampleMapSourceDescriptor d;
        d.renderNormalizeGainDb = c.gain;
        const auto key = helpers::makeDescriptorKey (d);
        EXPECT_TRUE (key.contains (c.text)) << key;
        EXPECT_FALSE (key.contains ("-0.000000")) << key;
    }
}

TEST (SampleMapDescriptorKey, KeysAreEqualExactlyWhenTheWholeChainsAre)
{
    // Builds file, slice and synthesis afresh on each call, with only the start of the middle
    // link's clip open to change. A key that covered just the outermost descriptor would miss that
    // difference.
    const auto build = [] (int64_t parentSliceStart)
    {
        auto file = makeDescriptor (1, "/audio/Piano.wav");
        auto slice = makeDescriptor (2, "/audio/Piano.wav", file);
        slice->hasRenderClipPoints = true;
        slice->renderClipPoints = { parentSliceStart, 44100, -1, -1, 0, 0, 0 };
        auto synthesis = makeDescriptor (5, "/audio/Piano.wav", slice);
        synthesis->semitoneOffset = 2;
        return synthesis;
    };

    const auto a = build (0);
    const auto b = build (0);
    const auto c = build (1);
    // The objects are distinct, so the equal keys below come from their contents and not from
    // addresses.
    EXPECT_NE (a.get(), b.get());
    EXPECT_EQ (helpers::makeDescriptorKey (*a), helpers::makeDescriptorKey (*b));
    EXPECT_NE (helpers::makeDescriptorKey (*a), helpers::makeDescriptorKey (*c)) << "only a parent's render clip differs";

    // With and without a parent differ even when the parent is a default descriptor.
    SampleMapSourceDescriptor withParent;
    withParent.parent = std::make_shared<SampleMapSourceDescriptor>();
    EXPECT_EQ (helpers::makeDescriptorKey (withParent), juce::String (defaultKey) + "|parent{" + defaultKey + "}");
}

// The key stops after maxParentChainDepth parents, so a loop ends and a long chain cannot exhaust
// the stack.
TEST (SampleMapDescriptorKey, DamagedChainsAreCutAtTheDepthBound)
{
    // A chain that loops back on itself.
    auto looped = makeDescriptor (2, "/audio/loop.wav");
    looped->parent = looped;
    const auto key = helpers::makeDescriptorKey (*looped);
    looped->parent = nullptr; // break the cycle so the test frees it

    // Counts the parents by length: removing the 8 characters of "|parent{" shortens the key by 8
    // for each one, so three parents would make it 24 shorter.
    EXPECT_EQ (key.length() - key.replace ("|parent{", "").length(),
               helpers::maxParentChainDepth * juce::String ("|parent{").length());
    // Each brace that was opened is closed, even where the chain is cut.
    EXPECT_TRUE (key.endsWith (juce::String::repeatedString ("}", helpers::maxParentChainDepth)));

    // A very deep chain: no stack overflow, the same cut.
    DescriptorPtr deep = makeDescriptor (1, "/audio/root.wav");
    for (int i = 0; i < 100000; ++i)
        deep = makeDescriptor (2, {}, deep);
    const auto deepKey = helpers::makeDescriptorKey (*deep);
    EXPECT_EQ (deepKey.length() - deepKey.replace ("|parent{", "").length(),
               helpers::maxParentChainDepth * juce::String ("|parent{").length());

    // Release the chain from its root end so destruction does not recurse 100000 deep.
    std::vector<DescriptorPtr> links;
    // The vector holds every link, so clearing a parent pointer frees nothing by itself, and the
    // vector then destroys links that no longer own one another.
    for (auto link = deep; link != nullptr; link = link->parent)
        links.push_back (link);
    deep = nullptr;
    for (auto& link : links)
        link->parent = nullptr;
}

// The walk moves to the parent while the kind is 2 or 5 and a parent exists, then takes the path
// of the descriptor it stops at. In the first case it goes 5, 2, 1 and gives the Piano file,
// passing over the synth and slice paths. An empty path at the end gives the empty file, with no
// return to a path passed on the way.
TEST (SampleMapPrimarySourceFile, WalksThroughSlicesAndSynthesesOnly)
{
    struct Case
    {
        const char* name;
        DescriptorPtr descriptor;
        juce::String expected; // empty: the empty file
    };
    const Case cases[] = {
        { "synthesis of a slice of a file",
          makeDescriptor (5, "/audio/synth.wav", makeDescriptor (2, "/audio/slice.wav", makeDescriptor (1, "/audio/Piano.wav"))),
          "/audio/Piano.wav" },
        { "slice without a parent", makeDescriptor (2, "/audio/slice.wav"), "/audio/slice.wav" },
        { "file with a parent stops at itself", makeDescriptor (1, "/audio/own.wav", makeDescriptor (1, "/audio/other.wav")),
          "/audio/own.wav" },
        { "sf2 sample stops at itself", makeDescriptor (3, "/sf2/Kit.sf2", makeDescriptor (1, "/audio/other.wav")), "/sf2/Kit.sf2" },
        { "slice of an SF2 sample", makeDescriptor (2, {}, makeDescriptor (3, "/sf2/Kit.sf2")), "/sf2/Kit.sf2" },
        { "empty path at the end", makeDescriptor (5, "/audio/synth.wav", makeDescriptor (1, {})), {} },
        { "plain default", makeDescriptor (0, {}), {} },
    };

    for (const auto& c : cases)
    {
        const auto file = helpers::getPrimarySourceFile (*c.descriptor);
        if (c.expected.isEmpty())
            EXPECT_EQ (file, juce::File()) << c.name;
        else
            EXPECT_EQ (file.getFullPathName(), c.expected) << c.name;
    }
}

// Both kinds are followed, so the walk never meets an end and no path in the loop may be picked as
// the answer.
TEST (SampleMapPrimarySourceFile, ALoopOfSlicesGivesTheEmptyFile)
{
    auto a = makeDescriptor (2, "/audio/a.wav");
    auto b = makeDescriptor (5, "/audio/b.wav", a);
    a->parent = b;

    EXPECT_EQ (helpers::getPrimarySourceFile (*a), juce::File());

    // Breaking the loop frees the pair later and also gives the walk an end: from b it reaches a,
    // now a slice without a parent, whose own path counts.
    a->parent = nullptr;
    EXPECT_EQ (helpers::getPrimarySourceFile (*b).getFullPathName(), "/audio/a.wav");
}

// Reuse needs render settings that leave the audio as it is: no clip flag, zero gain, default
// crossfade and hi-cut values, and a channel mode that fits the file. That is mode 1 for stereo
// and mode 4 for mono, where a count of 0 is treated as mono.
TEST (SampleMapSynthesisSource, OnlyANeutralRecipeReusesTheParentFile)
{
    struct Case
    {
        const char* name;
        std::function<void (SampleMapSourceDescriptor&)> change;
        int channelCount;
        bool expected;
    };
    // Most cases move one setting by a small step, such as 19999 against the default 20000 or -69
    // against -70, so a comparison with a tolerance would fail here. The render clip case sets
    // only the flag and leaves the points at their defaults.
    const Case cases[] = {
        { "stereo default", [] (auto&) {}, 2, true },
        { "mono with mono mix", [] (auto& d)
          { d.renderChannelModeId = 4; },
          1, true },
        { "mono with stereo mode", [] (auto&) {}, 1, false },
        { "no channels counts as mono", [] (auto& d)
          { d.renderChannelModeId = 4; },
          0, true },
        { "stereo with mono mix", [] (auto& d)
          { d.renderChannelModeId = 4; },
          2, false },
        { "left channel", [] (auto& d)
          { d.renderChannelModeId = 2; },
          2, false },
        { "tiny gain", [] (auto& d)
          { d.renderNormalizeGainDb = 0.001f; },
          2, false },
        { "render clip", [] (auto& d)
          { d.hasRenderClipPoints = true; },
          2, false },
        { "curve", [] (auto& d)
          { d.renderCrossfadeCurveId = 1; },
          2, false },
        { "hi-cut start", [] (auto& d)
          { d.renderCrossfadeHiCutStartHz = 19999; },
          2, false },
        { "hi-cut mode", [] (auto& d)
          { d.renderCrossfadeHiCutCurveMode = 2; },
          2, false },
        { "hi-cut curve", [] (auto& d)
          { d.renderCrossfadeHiCutCurve = -69; },
          2, false },
        { "recipe notes do not matter", [] (auto& d)
          { d.recipeRootNote = 40; d.semitoneOffset = 5; },
          2, true },
    };

    for (const auto& c : cases)
    {
        SampleMapSourceDescriptor d;
        d.kind = 5;
        c.change (d);
        EXPECT_EQ (helpers::canReuseDirectFileAsAdvancedSynthesisSource (d, c.channelCount), c.expected) << c.name;
    }
}

// Kind and id must both match, and the earliest match in the list wins.
TEST (SampleMapFindImported, FirstInfoOfTheRequestedKindWithTheExactId)
{
    const auto makeInfo = [] (int kind, const juce::String& sourceId, const juce::String& fileName)
    {
        SampleMapImportedSampleInfo info;
        info.source.kind = kind;
        info.source.sourceId = sourceId;
        info.fileName = fileName;
        return info;
    };

    juce::Array<SampleMapImportedSampleInfo> infos;
    // Shares its id with the native samples and stands before them, so a lookup that ignored the
    // kind would return this one for a native request.
    infos.add (makeInfo (3, "7", "sf2 first"));
    infos.add (makeInfo (4, "7", "native first"));
    infos.add (makeInfo (4, "7", "native second"));
    infos.add (makeInfo (4, "Wave A", "native wave"));

    using sample_map_project_state_io::detail::findImportedBySourceId;
    using K = SampleMapSourceKind;

    const auto native = findImportedBySourceId (infos, K::perrowNativeSample, "7");
    // ASSERT ends the test here, since reading through an empty optional on the next line would be
    // undefined.
    ASSERT_TRUE (native.has_value());
    EXPECT_EQ (native->fileName, "native first");

    const auto sf2 = findImportedBySourceId (infos, K::sf2Sample, "7");
    ASSERT_TRUE (sf2.has_value());
    EXPECT_EQ (sf2->fileName, "sf2 first");

    EXPECT_FALSE (findImportedBySourceId (infos, K::perrowNativeSample, "wave a").has_value()) << "case matters";
    EXPECT_FALSE (findImportedBySourceId (infos, K::sfzSample, "7").has_value());
    EXPECT_FALSE (findImportedBySourceId (infos, K::perrowNativeSample, "").has_value());
    EXPECT_FALSE (findImportedBySourceId ({}, K::sf2Sample, "7").has_value());
}
} // namespace
