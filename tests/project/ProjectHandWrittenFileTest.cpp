// Reading a project file that the writer did not make: a file written by hand from the
// format description (tests/fixtures/project/hand-written.SMP) with every expected
// value worked out from that description, so that a writer and reader agreeing on the
// same mistake are still caught.

#include "project/ProjectDocumentTestSupport.h"

#include "TestScratchFolder.h"

#include <gtest/gtest.h>

using corvane::test::projectFixture;

namespace
{
WaveformClipPoints points (int64_t start, int64_t end, int64_t loopStart, int64_t loopEnd)
{
    WaveformClipPoints p;
    p.sampleStart = start;
    p.sampleEnd = end;
    p.loopStart = loopStart;
    p.loopEnd = loopEnd;
    return p;
}
} // namespace

TEST (ProjectHandWrittenFile, ReadsEveryValueAsTheFormatDescribes)
{
    // The project sits in folder P as "Hand Made.SMP"; P/Takes/take.wav exists, P/Samples/a.wav
    // and the stored absolute paths do not.
    const auto folder = test_scratch::freshFolder ("project-hand-written");
    const auto file = folder.getChildFile ("Hand Made.SMP");
    ASSERT_TRUE (projectFixture ("hand-written.SMP").copyFileTo (file));
    ASSERT_TRUE (folder.getChildFile ("Takes").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Takes/take.wav").create());

    CorvaneProjectDocument::Data data;
    juce::String error = "untouched";
    ASSERT_TRUE (CorvaneProjectDocument::load (file, data, error));
    EXPECT_EQ (error, "untouched");

    // The file's own name wins over the stored "Hand & Made"; 'creator' selects page 1.
    EXPECT_EQ (data.projectName, "Hand Made");
    EXPECT_EQ (data.selectedTab, 1);

    const auto& creator = data.creator;
    // Relative companion found on disk: P/Takes/take.wav.
    EXPECT_EQ (creator.filePath, folder.getChildFile ("Takes").getChildFile ("take.wav").getFullPathName());
    EXPECT_FALSE (creator.hasLoadedFile);             // missing: false
    EXPECT_TRUE (creator.hasTimeSelection);           // "yes": first character y
    EXPECT_EQ (creator.timeSelectionStart, 0);        // missing: 0
    EXPECT_EQ (creator.timeSelectionEnd, 5000000000); // beyond 32 bits, read on 64
    EXPECT_EQ (creator.channelModeId, 1);             // missing: unchanged default 1
    EXPECT_TRUE (creator.hasExtendedState);           // "0", but PlanSettings and Workspace are present
    EXPECT_EQ (creator.sourceModeId, 1);
    EXPECT_EQ (creator.onlineMidiChannel, 1);         // 0 clamped to 1..16
    EXPECT_EQ (creator.offlineRenderChannelCount, 2); // missing: unchanged default 2
    EXPECT_EQ (creator.processingMonitorGainLinear, 1.0f);
    EXPECT_TRUE (creator.hostedInstrumentPluginId.isEmpty());
    EXPECT_TRUE (creator.processingSlots.isEmpty());
    EXPECT_EQ (creator.clipPoints, WaveformClipPoints()); // no clipPoints child: unchanged

    EXPECT_EQ (creator.planSettings.noteLengthSeconds, 2.5); // "2.5e0"
    EXPECT_EQ (creator.planSettings.startMidiNote, 24);      // " 24": leading blank skipped
    EXPECT_EQ (creator.planSettings.endMidiNote, 108);       // "108abc": digits up to the first other character
    EXPECT_EQ (creator.planSettings.velocityLayers, 4);      // missing: unchanged default 4

    EXPECT_TRUE (creator.hasState);         // "True"
    EXPECT_EQ (creator.rootAnchorNote, 36); // missing: unchanged default 36
    EXPECT_EQ (creator.selectedRegionIndex, 2);
    ASSERT_EQ (creator.regions.size(), 1);
    EXPECT_EQ (creator.regions[0].name, "Plan A");
    EXPECT_EQ (creator.regions[0].lowNote, 36);
    EXPECT_EQ (creator.regions[0].highNote, 47);
    EXPECT_EQ (creator.regions[0].layerId, 1);
    EXPECT_TRUE (creator.regions[0].filePath.isEmpty());
    // Index 0 twice keeps one entry and the second name; -1 and a missing index add nothing.
    EXPECT_EQ (creator.capturedRegionIndices, juce::Array<int> ({ 0 }));
    EXPECT_EQ (creator.capturedRegionDisplayNames, juce::StringArray ({ "second" }));

    const auto& map = data.sampleMap;
    EXPECT_EQ (map.visibleNotes, 64.5);
    EXPECT_EQ (map.selectedLayerId, 2);
    EXPECT_EQ (map.selectedRegionIndex, -1); // missing: -1
    EXPECT_EQ (map.viewPositionX, 0);
    EXPECT_EQ (map.visibleLowVelocity, 0);
    EXPECT_EQ (map.visibleHighVelocity, 127);

    // Present but nearly empty envelope: decay and release read 0 (not 5000 and 35),
    // sustain 150 clamps to 100, release -5 to 0.
    EXPECT_EQ (map.envelope.attackMs, 0);
    EXPECT_EQ (map.envelope.holdMs, 0);
    EXPECT_EQ (map.envelope.decayMs, 0);
    EXPECT_EQ (map.envelope.sustainPercent, 100);
    EXPECT_EQ (map.envelope.releaseMs, 0);
    EXPECT_EQ (map.instrumentVolumeDb, 0);
    EXPECT_EQ (map.velocitySensitivityDb, -30.0f);
    EXPECT_FALSE (map.drumsPercussionMode);
    EXPECT_FALSE (map.soundFontVelocityResponse); // a file from before it existed

    ASSERT_EQ (map.layers.size(), 2);
    EXPECT_EQ (map.layers[0].id, 2);
    EXPECT_EQ (map.layers[0].name, "Soft <p>");
    EXPECT_TRUE (map.layers[0].mute);
    EXPECT_FALSE (map.layers[0].solo);
    EXPECT_EQ (map.layers[0].levelingScanStartPercent, 0.0);
    EXPECT_EQ (map.layers[0].levelingScanEndPercent, 87.5);
    EXPECT_EQ (map.layers[0].anchorNote, 60);
    EXPECT_EQ (map.layers[1].id, 1); // empty Layer: every default
    EXPECT_EQ (map.layers[1].name, "Layer 1");
    EXPECT_EQ (map.layers[1].levelingScanEndPercent, 100.0);

    // The Layer inside Regions is not a region; the lower-case "region" is one.
    ASSERT_EQ (map.regions.size(), 2);
    const auto& a = map.regions[0];
    // Neither P/Samples/a.wav nor /nowhere/a.wav exists: the relative candidate is kept.
    EXPECT_EQ (a.filePath, folder.getChildFile ("Samples").getChildFile ("a.wav").getFullPathName());
    EXPECT_EQ (a.layerId, 2);                                                          // the first of two layerId attributes counts
    EXPECT_EQ (a.name, juce::String (juce::CharPointer_UTF8 ("A \xc3\xa9t\xc3\xa9"))); // &#233; and &#xE9; are both U+00E9
    EXPECT_EQ (a.lowNote, 60);
    EXPECT_EQ (a.highNote, 64);
    EXPECT_EQ (a.rootNote, 62);
    EXPECT_EQ (a.lowVelocity, 1);
    EXPECT_EQ (a.highVelocity, 100);
    EXPECT_EQ (a.tune, 0);
    EXPECT_EQ (a.fineTune, -7);
    EXPECT_EQ (a.normalizeGainDb, -3.5f);
    EXPECT_EQ (a.processGainDb, 0.0f);
    EXPECT_EQ (a.crossfadeCurveId, 2);
    EXPECT_EQ (a.crossfadeHiCutStartHz, 20000);
    EXPECT_EQ (a.crossfadeHiCutCurveMode, 1);
    EXPECT_EQ (a.crossfadeHiCutCurve, -70);
    EXPECT_EQ (a.loopModeId, 1);
    EXPECT_EQ (a.normalizeTargetTenthDbfs, -1);
    EXPECT_EQ (a.sampleRate, 44100);
    EXPECT_EQ (a.sourceNumChannels, 1);
    EXPECT_TRUE (a.hasSourceClipPoints);
    EXPECT_EQ (a.sourceClipPoints, points (10, 44100, 0, 0)); // missing loop points read 0, not -1
    EXPECT_FALSE (a.hasClipPointsOverride);
    EXPECT_EQ (a.clipPointsOverride, WaveformClipPoints()); // flag 0: the child is not read
    EXPECT_EQ (a.pendingSplitMarkers, juce::Array<int64_t> ({ 22050, 0, 6000000000 }));

    EXPECT_EQ (a.source.kind, 5);
    EXPECT_EQ (a.source.sourceFilePath, "/elsewhere/rec.wav"); // no relative companion: as stored
    EXPECT_TRUE (a.source.cacheFilePath.isEmpty());
    EXPECT_TRUE (a.source.hasRenderClipPoints);
    EXPECT_EQ (a.source.renderClipPoints, points (0, 88200, 100, 0));
    EXPECT_EQ (a.source.recipeRootNote, 61);
    EXPECT_EQ (a.source.recipeHighVelocity, 127);
    EXPECT_EQ (a.source.renderChannelModeId, 1);
    EXPECT_EQ (a.source.semitoneOffset, 0);
    ASSERT_NE (a.source.parent, nullptr);
    EXPECT_EQ (a.source.parent->kind, 1);
    EXPECT_EQ (a.source.parent->sourceFilePath, "/elsewhere/rec.wav");
    EXPECT_EQ (a.source.parent->displayName, "Recorded");
    EXPECT_EQ (a.source.parent->parent, nullptr);

    const auto& second = map.regions[1];
    EXPECT_EQ (second.name, "second");
    EXPECT_EQ (second.source.kind, 0);
    EXPECT_EQ (second.highVelocity, 127);

    folder.deleteRecursively();
}
