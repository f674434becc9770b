/*
 * Builds project data in memory and turns XML trees into bytes, so that tests can compare what is
 * written with stored golden files. The rich project is put together from a creator state and a
 * chain of sample descriptors, and then replaces a few creator values with ones the writer must
 * limit or leave out. Nothing is shared between calls: each one builds new objects, descriptor
 * parents included, so a test may change its copy freely. The golden files hold the written form
 * of these values, so changing a written value here means changing those files too.
 */
#pragma once

// Project data for the project-file tests and the benchmark: the default project and a
// rich one that sets every written field to a value other than its default.

#include "project/CorvaneProjectDocument.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace corvane::test
{
inline juce::File projectFixture (const char* name)
{
    // The macro is set when the tests are built and has to be an absolute path, as juce::File
    // expects one. Whether the file exists is not checked here; the golden tests notice a missing
    // one because its bytes come back empty.
    return juce::File (CORVANE_TEST_FIXTURES_DIR).getChildFile ("project").getChildFile (name);
}

inline WaveformClipPoints clipPoints (int64_t start, int64_t end, int64_t loopStart, int64_t loopEnd,
                                      int64_t crossfade, int64_t fadeIn, int64_t fadeOut)
{
    // The seven numbers are taken in order and not checked, so swapped arguments go unnoticed. For
    // example (10, 90000, 100, 80000, 256, 32, 64) is a clip from 10 to 90000, a loop from 100 to
    // 80000, a crossfade of 256 and fades of 32 and 64. Values such as -1 pass through as they
    // are.
    WaveformClipPoints points;
    points.sampleStart = start;
    points.sampleEnd = end;
    points.loopStart = loopStart;
    points.loopEnd = loopEnd;
    points.crossfadeLength = crossfade;
    points.fadeInLength = fadeIn;
    points.fadeOutLength = fadeOut;
    return points;
}

// Every Creator field away from its default, with values that read back unchanged.
inline CreatorProjectState richCreatorState()
{
    // A field added to this state needs a value here as well, or the rich project would not show
    // that the writer drops it.
    CreatorProjectState creator;
    creator.hasLoadedFile = true;
    creator.filePath = "/songs/Song/Takes/take 1.wav";
    creator.clipPoints = clipPoints (10, 90000, 100, 80000, 256, 32, 64);
    creator.hasTimeSelection = true;
    creator.timeSelectionStart = 1000;
    creator.timeSelectionEnd = 5000000000LL; // beyond 32 bits
    creator.channelModeId = 2;
    creator.hasExtendedState = true;
    creator.sourceModeId = 1;
    creator.hostedInstrumentPluginId = "VST3-Tone-1a2b";
    creator.hostedInstrumentStateBase64 = "12.abcdEFGH";
    // The angle brackets, ampersand and quotes all have to be escaped in an XML attribute.
    creator.onlineMidiOutputId = "Port <1> & \"Synth\"";
    creator.onlineMidiChannel = 16;
    creator.onlineAudioInputId = "stereo:0,1";
    creator.offlineRenderChannelCount = 1;
    // 0.8 has no exact float form, so the text written is that of the widened value,
    // 0.800000011920929.
    creator.processingMonitorGainLinear = 0.8f;
    creator.processingSlots.add ({ 0, "Gain", false, "4.AAAA" });
    creator.processingSlots.add ({ 3, "", true, "" });

    creator.hasState = true;
    auto& plan = creator.planSettings;
    plan.startMidiNote = 24;
    plan.endMidiNote = 108;
    plan.velocityLayers = 5;
    plan.roundRobinCount = 3;
    plan.noteStep = 6;
    plan.velocityCurveAmount = -40;
    plan.noteLengthSeconds = 2.5;
    plan.captureRelease = true;
    plan.releaseThresholdDb = -60;
    plan.fileSampleRate = 48000;
    plan.fileBitRate = 24;
    plan.noteCaptureDirection = 1;
    plan.velocityCaptureDirection = 1;
    creator.rootAnchorNote = 24;
    creator.selectedRegionIndex = 1;
    // Deliberately not in ascending order, so a writer that sorted the selection would be noticed.
    creator.selectedRegionIndices = { 1, 0 };

    SampleMapRegionProjectState cell;
    cell.filePath = "/songs/Song/Takes/C1 v64.wav";
    cell.name = "C1 v64";
    cell.lowNote = 24;
    cell.highNote = 29;
    cell.lowVelocity = 1;
    cell.highVelocity = 64;
    cell.rootNote = 24;
    creator.regions.add (cell);
    // The same object is filled in again for the second region, so whatever is not set here
    // carries over: notes 24 to 29 and root 24. The path must be cleared or it would still name
    // the first take. Velocities 65 to 127 follow on from 1 to 64 without a gap or overlap.
    cell.filePath = {};
    cell.name = "C1 v127";
    cell.lowVelocity = 65;
    cell.highVelocity = 127;
    creator.regions.add (cell);

    creator.capturedRegionIndices = { 1 };
    // Names are looked up by region index, not by position among the captured ones. Captured index
    // 1 therefore gets "C1 v127 rr1", and the empty first entry only holds the place of region 0.
    creator.capturedRegionDisplayNames = { "", "C1 v127 rr1" };
    return creator;
}

// A descriptor chain of kinds 5, 2 and 1 (advanced synthesis over an SF2 sample over
// an audio file), ending in a kind-0 parent that is never written.
inline SampleMapSourceDescriptor descriptorChain()
{
    // The chain is built from its far end, so that each descriptor can be given a finished parent.
    auto file = std::make_shared<SampleMapSourceDescriptor>();
    file->kind = 1;
    file->sourceFilePath = "/songs/Song/Samples/piano.wav";
    file->displayName = "piano";
    file->parent = std::make_shared<SampleMapSourceDescriptor>(); // kind 0
    // The path is set so that its absence from the file proves that the kind ends the chain, not a
    // lack of content.
    file->parent->sourceFilePath = "/never/written.wav";

    auto sf2 = std::make_shared<SampleMapSourceDescriptor>();
    sf2->kind = 2;
    sf2->sourceFilePath = "/songs/Banks/Grand.sf2";
    sf2->sourceId = "sample:12";
    sf2->cacheFilePath = "/songs/Song/Cache/grand-12.wav";
    sf2->parent = file;

    SampleMapSourceDescriptor synth;
    synth.kind = 5;
    synth.sourceFilePath = "/songs/Song/Samples/piano C4.wav";
    synth.sourceId = "synth:+2";
    // Outside the project folder /songs/Song, so its relative form has to climb: "../Cache/piano
    // D4.wav".
    synth.cacheFilePath = "/songs/Cache/piano D4.wav";
    synth.displayName = "Piano D4";
    synth.hasRenderClipPoints = true;
    synth.renderClipPoints = clipPoints (0, 44100, -1, -1, 0, 10, 20);
    synth.renderChannelModeId = 3;
    synth.renderNormalizeGainDb = -1.5f;
    synth.renderCrossfadeCurveId = 3;
    synth.renderCrossfadeHiCutStartHz = 8000;
    synth.renderCrossfadeHiCutCurveMode = 2;
    synth.renderCrossfadeHiCutCurve = 40;
    synth.recipeRootNote = 62;
    synth.recipeLowVelocity = 10;
    synth.recipeHighVelocity = 120;
    // Agrees with the "+2" in sourceId and with the step from C4 to D4 in the file names.
    synth.semitoneOffset = 2;
    synth.parent = sf2;
    return synth;
}

// The rich project. Besides every field set, it holds what the writer treats
// specially: a channel above 16, a name with a GUID suffix, captured indices -1 and
// beyond the name list, a kind-0 descriptor with paths, clip points behind a false
// flag, a path that is not absolute and an empty path.
inline CorvaneProjectDocument::Data richProjectData()
{
    CorvaneProjectDocument::Data data;
    // Spaces at both ends and a suffix of a dot and 32 hex digits in mixed case, so both kinds of
    // clean-up meet in one name.
    data.projectName = "  Strings.0123456789abcdefABCDEF0123456789 ";
    data.selectedTab = 1;
    data.creator = richCreatorState();
    // Replaces the valid 16 set by richCreatorState; the writer limits 17 to 16.
    data.creator.onlineMidiChannel = 17;
    // Three entries are written, but only index 1 finds a name. The other two get no displayName,
    // as the list holds just names 0 and 1.
    data.creator.capturedRegionIndices = { 1, -1, 7 };

    auto& map = data.sampleMap;
    // If the writer began to store either of these two, the golden comparison would fail.
    map.middleCStandard = MiddleCStandard::c3; // never written
    map.showRegionNames = true;                // never written
    map.envelope.attackMs = 10;
    map.envelope.holdMs = 20;
    map.envelope.decayMs = 300;
    map.envelope.sustainPercent = 80;
    map.envelope.releaseMs = 400;
    map.instrumentVolumeDb = -6;
    map.velocitySensitivityDb = -3.7f;
    map.drumsPercussionMode = true;
    map.selectedLayerId = 2;
    map.selectedLayerIds = { 1, 2 };
    map.selectedRegionIndex = 0;
    map.selectedRegionIndices = { 0, 2 };
    map.visibleNotes = 48.5;
    map.viewPositionX = 36;
    map.visibleLowVelocity = 1;
    map.visibleHighVelocity = 100;

    // The order of the regions matters: the structure test takes the first one as the piano and
    // the element after it as the kick.
    SampleMapRegionProjectState piano;
    piano.filePath = "/songs/Song/Samples/piano D4.wav";
    piano.source = descriptorChain();
    piano.name = "Piano D4";
    piano.layerId = 2;
    piano.lowNote = 61;
    piano.highNote = 63;
    piano.lowVelocity = 1;
    piano.highVelocity = 127;
    piano.rootNote = 62;
    piano.tune = -1;
    piano.fineTune = 12;
    piano.pitchCorrectionCents = -7;
    piano.pitchCorrectionEnabled = true;
    piano.volume = -3;
    piano.pan = 25;
    piano.crossfadeCurveId = 3;
    piano.crossfadeHiCutStartHz = 9000;
    piano.crossfadeHiCutCurveMode = 2;
    piano.crossfadeHiCutCurve = 30;
    piano.loopModeId = 2;
    piano.channelModeId = 3;
    piano.normalizeModeId = 2;
    piano.normalizeTargetTenthDbfs = -30;
    piano.normalizeGainDb = 2.5f;
    piano.processGainDb = -0.25f;
    piano.sampleRate = 48000;
    piano.sourceNumChannels = 2;
    piano.cameFromMetadata = true;
    piano.hasSourceClipPoints = true;
    piano.sourceClipPoints = clipPoints (0, 96000, 1000, 90000, 512, 0, 0);
    piano.hasClipPointsOverride = true;
    piano.clipPointsOverride = clipPoints (5, 95000, 2000, 85000, 1024, 16, 48);
    // The second marker does not fit in 32 bits, so a narrowing on the way out would change it.
    piano.pendingSplitMarkers = { 1200, 6000000000LL };
    map.regions.add (piano);

    SampleMapRegionProjectState plain;
    // A path that is not absolute is copied unchanged as its own relative form.
    plain.filePath = "Samples/kick.wav";
    plain.source.kind = 0;
    plain.source.sourceFilePath = "/songs/Song/Samples/kick.wav"; // kind 0: not written
    plain.sourceClipPoints = clipPoints (1, 2, 3, 4, 5, 6, 7);    // flag false: not written
    plain.name = "Kick";
    plain.lowNote = 36;
    plain.highNote = 36;
    plain.rootNote = 36;
    map.regions.add (plain);

    // Only the name is set, so the empty path gets no relative companion.
    SampleMapRegionProjectState empty;
    empty.name = "Unassigned";
    map.regions.add (empty);

    // Layer ids 1 and 2 are what the selection, the piano region and the templates below refer to,
    // so they have to change together.
    SampleMapLayerProjectState first;
    first.id = 1;
    first.name = "Soft";
    first.mute = true;
    map.layers.add (first);

    SampleMapLayerProjectState second;
    second.id = 2;
    second.name = "Hard & Bright";
    second.solo = true;
    second.noteOffTrigger = true;
    second.levelingEnabled = true;
    second.levelingScanStartPercent = 12.5;
    second.levelingScanEndPercent = 90.0;
    second.tiltDb = -3;
    second.anchorNote = 48;
    map.layers.add (second);

    CorvanePerrowNativeLayerTemplateState keyed;
    keyed.layerId = 2;
    keyed.sourceLayerKey = 3;
    keyed.layerName = "Hard";
    keyed.msampFileName = "Hard.msamp";
    keyed.msampDataBase64 = "8.AbCdEfGh";
    keyed.msplFileName = "Hard.mspl";
    // The empty name still counts: two elements are written for this list.
    keyed.embeddedWaveNames = { "a.wav", "" };
    keyed.msplSegments = { "4.QUJD" };
    map.perrowNativeLayerTemplates.add (keyed);

    // A new object and not a changed copy of keyed, so that the layer key and both lists stay
    // unset. The writer must then leave out the key attribute and all child elements.
    CorvanePerrowNativeLayerTemplateState bare;
    bare.layerId = 1;
    bare.layerName = "Soft";
    bare.msampFileName = "Soft.msamp";
    bare.msplFileName = "Soft.mspl";
    map.perrowNativeLayerTemplates.add (bare);
    return data;
}

// The text `save` writes for a tree (the default text format), as bytes.
inline juce::MemoryBlock projectBytes (const juce::XmlElement& root)
{
    // Going through bytes makes the line ends count: the default format writes CR LF, so a golden
    // file converted to bare LF no longer matches.
    juce::MemoryOutputStream stream;
    root.writeTo (stream, juce::XmlElement::TextFormat());
    return stream.getMemoryBlock();
}
} // namespace corvane::test
