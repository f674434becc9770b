// Hand-made projects with values no map can hold (a volume of 120 dB, a pan of 400, a
// transpose of 2147483647, gains that are not numbers): opening them puts every value
// into its field's range, the sampler plays them as finite samples at a bounded
// level, and an export writes only values in range. The expected ranges are the
// fields' own (keys and velocities 0..127, tune -48..48 semitones, fine tune and
// pitch correction -100..100 cents, volume -60..12 dB, pan -100..100, normalise and
// process gains -96..96 dB), written out here rather than taken from the code.

#include "TestScratchFolder.h"
#include "audio/SampleMapSamplerTestSupport.h"
#include "export/CorvaneExporter.h"
#include "model/RegionAudioTestSupport.h"
#include "model/SampleMapFileOperations.h"
#include "model/SampleMapProjectStateIO.h"
#include "project/CorvaneProjectDocument.h"
#include "samplemap/SampleMapPlayableMapBuilding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

namespace
{
using region_audio_test::constantSignal;
using region_audio_test::writeSample;

// A project of one layer and one region that plays `sample` on key 60, with the
// region's attributes as given (they replace the key and velocity ones) and the same
// region in the Creator's plan. `instrument` goes into the InstrumentEnvelope element.
juce::File writeProject (const juce::File& folder, const juce::File& sample, const juce::String& regionAttributes,
                         const juce::String& instrument = {}, const juce::String& sourceElement = {})
{
    // The key and velocity attributes the case does not set itself.
    juce::String mapping;
    for (const auto* attribute : { "lowNote=\"60\"", "highNote=\"60\"", "rootNote=\"60\"", "lowVelocity=\"0\"", "highVelocity=\"127\"" })
        if (! regionAttributes.contains (juce::String (attribute).upToFirstOccurrenceOf ("=", true, false)))
            mapping << " " << attribute;

    const auto region = "<Region filePath=\"" + sample.getFullPathName() + "\" name=\"Tone\" layerId=\"1\"" + mapping + " "
                        + regionAttributes + ">" + sourceElement + "</Region>";
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CorvaneProject formatVersion=\"5\" projectName=\"Hostile\" selectedTab=\"sampleMap\">"
                      "<Creator><Workspace hasState=\"1\"><Regions>"
                      + region + "</Regions></Workspace></Creator>"
                                 "<SampleMap selectedLayerId=\"1\"><InstrumentEnvelope "
                      + instrument + "/><Regions>" + region + "</Regions>"
                                                              "<Layers><Layer id=\"1\" name=\"Layer 1\"/></Layers></SampleMap></CorvaneProject>\n";
    const auto file = folder.getChildFile ("Hostile.SMP");
    EXPECT_TRUE (file.replaceWithText (text));
    return file;
}

struct OpenedProject
{
    CorvaneProjectDocument::Data data;
    SampleMapUndoState live;
};

// Loads the file and applies it as the open command does.
OpenedProject open (const juce::File& file, const SampleMapDerivedAudioServices& services = {})
{
    OpenedProject p;
    juce::String error;
    EXPECT_TRUE (CorvaneProjectDocument::load (file, p.data, error)) << error;
    sample_map_project_state_io::apply (p.data.sampleMap, services, p.live);
    return p;
}

const float nan = std::numeric_limits<float>::quiet_NaN();

//==============================================================================
// Each hostile value, on its own, enters the map in its field's range: in the loaded
// project (both the map's region and the Creator's planned one) and in the live map.
TEST (ProjectHostileValues, EachRegionValueEntersTheMapInItsRange)
{
    const auto folder = test_scratch::freshFolder ("project");
    const auto sample = writeSample (folder.getChildFile ("tone.wav"), constantSignal (1, 4410, 0.5f));

    struct Case
    {
        const char* attributes;
        std::function<bool (const SampleMapRegionProjectState&)> saved;
        std::function<bool (const SampleMapRegion&)> live;
    };

    using S = const SampleMapRegionProjectState&;
    using L = const SampleMapRegion&;

    const Case cases[] = {
        { "volume=\"120\"", [] (S r)
          { return r.volume == 12; },
          [] (L r)
          { return r.volume == 12; } },
        { "volume=\"-400\"", [] (S r)
          { return r.volume == -60; },
          [] (L r)
          { return r.volume == -60; } },
        { "pan=\"400\"", [] (S r)
          { return r.pan == 100; },
          [] (L r)
          { return r.pan == 100; } },
        { "pan=\"-400\"", [] (S r)
          { return r.pan == -100; },
          [] (L r)
          { return r.pan == -100; } },
        { "lowNote=\"-5\" highNote=\"400\"", [] (S r)
          { return r.lowNote == 0 && r.highNote == 127; },
          [] (L r)
          { return r.lowNote == 0 && r.highNote == 127; } },
        { "lowNote=\"400\" highNote=\"-5\"", [] (S r)
          { return r.lowNote == 0 && r.highNote == 127; },
          [] (L r)
          { return r.lowNote == 0 && r.highNote == 127; } },
        { "rootNote=\"400\"", [] (S r)
          { return r.rootNote == 127; },
          [] (L r)
          { return r.rootNote == 127; } },
        { "rootNote=\"-5\"", [] (S r)
          { return r.rootNote == 0; },
          [] (L r)
          { return r.rootNote == 0; } },
        { "lowVelocity=\"-5\" highVelocity=\"400\"", [] (S r)
          { return r.lowVelocity == 0 && r.highVelocity == 127; },
          [] (L r)
          { return r.lowVelocity == 0 && r.highVelocity == 127; } },
        { "tune=\"2147483647\"", [] (S r)
          { return r.tune == 48; },
          [] (L r)
          { return r.tune == 48; } },
        { "tune=\"-2147483648\"", [] (S r)
          { return r.tune == -48; },
          [] (L r)
          { return r.tune == -48; } },
        { "fineTune=\"99999\"", [] (S r)
          { return r.fineTune == 100; },
          [] (L r)
          { return r.fineTune == 100; } },
        { "pitchCorrectionCents=\"-99999\"", [] (S r)
          { return r.pitchCorrectionCents == -100; },
          [] (L r)
          { return r.pitchCorrectionCents == -100; } },
        { "processGainDb=\"1e30\"", [] (S r)
          { return r.processGainDb == 96.0f; },
          [] (L r)
          { return r.processGainDb == 96.0f; } },
        { "processGainDb=\"-1e30\"", [] (S r)
          { return r.processGainDb == -96.0f; },
          [] (L r)
          { return r.processGainDb == -96.0f; } },
        { "processGainDb=\"nan\"", [] (S r)
          { return r.processGainDb == 0.0f; },
          [] (L r)
          { return r.processGainDb == 0.0f; } },
        { "processGainDb=\"inf\"", [] (S r)
          { return r.processGainDb == 0.0f; },
          [] (L r)
          { return r.processGainDb == 0.0f; } },
        { "processGainDb=\"1e999\"", [] (S r)
          { return r.processGainDb == 0.0f; },
          [] (L r)
          { return r.processGainDb == 0.0f; } },
        { "processGainDb=\"-1e999\"", [] (S r)
          { return r.processGainDb == 0.0f; },
          [] (L r)
          { return r.processGainDb == 0.0f; } },
        { "normalizeGainDb=\"1e30\"", [] (S r)
          { return r.normalizeGainDb == 96.0f; },
          [] (L r)
          { return r.normalizeGainDb == 96.0f; } },
        { "normalizeGainDb=\"nan\"", [] (S r)
          { return r.normalizeGainDb == 0.0f; },
          [] (L r)
          { return r.normalizeGainDb == 0.0f; } },
        { "crossfadeCurveId=\"9\" loopModeId=\"0\" channelModeId=\"7\" normalizeModeId=\"-1\"",
          [] (S r)
          { return r.crossfadeCurveId == 1 && r.loopModeId == 1 && r.channelModeId == 1 && r.normalizeModeId == 1; },
          [] (L r)
          { return r.crossfadeCurveId == 1 && r.loopModeId == 1 && r.channelModeId == 1 && r.normalizeModeId == 1; } },
        { "crossfadeHiCutStartHz=\"5\" crossfadeHiCutCurveMode=\"3\" crossfadeHiCutCurve=\"-400\" normalizeTargetTenthDbfs=\"500\"",
          [] (S r)
          { return r.crossfadeHiCutStartHz == 20 && r.crossfadeHiCutCurveMode == 1 && r.crossfadeHiCutCurve == -100 && r.normalizeTargetTenthDbfs == 0; },
          [] (L r)
          { return r.crossfadeHiCutStartHz == 20 && r.crossfadeHiCutCurveMode == 1 && r.crossfadeHiCutCurve == -100 && r.normalizeTargetTenthDbfs == 0; } },
        // A rate beyond any audio plays at the highest rate; one below 1 takes the file's.
        { "sampleRate=\"2147483647\" sourceNumChannels=\"100000\"", [] (S r)
          { return r.sampleRate == 768000 && r.sourceNumChannels == 64; },
          [] (L r)
          { return r.sampleRate == 768000 && r.sourceNumChannels == 64; } },
        { "sampleRate=\"-5\"", [] (S r)
          { return r.sampleRate == 0; },
          [] (L r)
          { return r.sampleRate == 44100; } },
    };

    for (const auto& c : cases)
    {
        const auto project = open (writeProject (folder, sample, c.attributes));
        ASSERT_EQ (project.data.sampleMap.regions.size(), 1) << c.attributes;
        ASSERT_EQ (project.data.creator.regions.size(), 1) << c.attributes;
        ASSERT_EQ (project.live.regions.size(), 1) << c.attributes;
        EXPECT_TRUE (c.saved (project.data.sampleMap.regions[0])) << c.attributes;
        EXPECT_TRUE (c.saved (project.data.creator.regions[0])) << c.attributes << " (the Creator's plan)";
        EXPECT_TRUE (c.live (project.live.regions[0])) << c.attributes << " (the live map)";
    }
}

// Clip points and the source descriptor's recipe come in bounded too, at every level
// of the parent chain.
TEST (ProjectHostileValues, ClipPointsAndSourceRecipesEnterInTheirRanges)
{
    const auto folder = test_scratch::freshFolder ("project");
    const auto sample = writeSample (folder.getChildFile ("tone.wav"), constantSignal (1, 4410, 0.5f));

    const juce::String clip = "<sourceClipPoints sampleStart=\"-9223372036854775807\" sampleEnd=\"9223372036854775807\" loopStart=\"-50\""
                              " loopEnd=\"9223372036854775807\" crossfadeSamples=\"-7\" fadeInSamples=\"9223372036854775807\" fadeOutSamples=\"-1\"/>";
    const juce::String recipe = " renderNormalizeGainDb=\"inf\" renderChannelModeId=\"9\" renderCrossfadeCurveId=\"0\" renderCrossfadeHiCutStartHz=\"99999\""
                                " renderCrossfadeHiCutCurveMode=\"5\" renderCrossfadeHiCutCurve=\"400\" recipeRootNote=\"-5\" recipeLowVelocity=\"400\""
                                " recipeHighVelocity=\"-5\" semitoneOffset=\"2147483647\"";
    const juce::String source = "<Source kind=\"1\" sourceFilePath=\"" + sample.getFullPathName() + "\"" + recipe + "><ParentSource kind=\"1\""
                                + recipe + "/></Source>";

    const auto project = open (writeProject (folder, sample, "hasSourceClipPoints=\"1\"", {}, source + clip));
    ASSERT_EQ (project.data.sampleMap.regions.size(), 1);
    const auto& region = project.data.sampleMap.regions[0];

    const int64_t largest = int64_t { 1 } << 30; // the largest sample file the reader takes
    EXPECT_EQ (region.sourceClipPoints, (WaveformClipPoints { 0, largest, -1, largest, 0, largest, 0 }));

    for (const SampleMapSourceDescriptor* d : { &region.source, static_cast<const SampleMapSourceDescriptor*> (region.source.parent.get()) })
    {
        ASSERT_NE (d, nullptr);
        EXPECT_EQ (d->renderNormalizeGainDb, 0.0f);
        EXPECT_EQ (d->renderChannelModeId, 1);
        EXPECT_EQ (d->renderCrossfadeCurveId, 1);
        EXPECT_EQ (d->renderCrossfadeHiCutStartHz, 20000);
        EXPECT_EQ (d->renderCrossfadeHiCutCurveMode, 1);
        EXPECT_EQ (d->renderCrossfadeHiCutCurve, 100);
        EXPECT_EQ (d->recipeRootNote, 0);
        EXPECT_EQ (d->recipeLowVelocity, 0);
        EXPECT_EQ (d->recipeHighVelocity, 127);
        EXPECT_EQ (d->semitoneOffset, 12);
    }
}

// The instrument's own values and the view's zoom: in range, and a value that is not a
// number takes the field's default.
TEST (ProjectHostileValues, InstrumentAndViewValuesEnterInTheirRanges)
{
    const auto folder = test_scratch::freshFolder ("project");
    const auto sample = writeSample (folder.getChildFile ("tone.wav"), constantSignal (1, 4410, 0.5f));

    struct Case
    {
        const char* instrument;
        int volume;
        float sensitivity;
    };

    const Case cases[] = {
        { "instrumentVolumeDb=\"400\" velocitySensitivityDb=\"1e30\"", 0, 0.0f },
        { "instrumentVolumeDb=\"-400\" velocitySensitivityDb=\"-1e30\"", -60, -60.0f },
        { "velocitySensitivityDb=\"nan\"", 0, -30.0f },
        { "velocitySensitivityDb=\"-1e999\"", 0, -30.0f },
    };

    for (const auto& c : cases)
    {
        const auto project = open (writeProject (folder, sample, {}, c.instrument));
        EXPECT_EQ (project.data.sampleMap.instrumentVolumeDb, c.volume) << c.instrument;
        EXPECT_EQ (project.data.sampleMap.velocitySensitivityDb, c.sensitivity) << c.instrument;
        EXPECT_EQ (project.live.instrumentVolumeDb, c.volume) << c.instrument;
        EXPECT_EQ (project.live.velocitySensitivityDb, c.sensitivity) << c.instrument;
    }

    const auto view = folder.getChildFile ("View.SMP");
    ASSERT_TRUE (view.replaceWithText ("<CorvaneProject><SampleMap visibleNotes=\"1e999\"/>"
                                       "<Creator processingMonitorGainLinear=\"1e999\"/></CorvaneProject>"));
    CorvaneProjectDocument::Data data;
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::load (view, data, error)) << error;
    EXPECT_EQ (data.sampleMap.visibleNotes, 128.0);
    EXPECT_EQ (data.creator.processingMonitorGainLinear, 1.0f);
}

//==============================================================================
// The project of the attack: every value of the played region out of range at once.
// Opened and played, the sampler gives finite samples only, the voice's gain is the
// largest the ranges allow (+12 dB volume and a +96 dB sample gain: 10^(108 / 20)),
// and no sample leaves louder than the sampler's ceiling.
TEST (ProjectHostileValues, TheSamplerPlaysOnlyFiniteSamplesAtABoundedLevel)
{
    const auto folder = test_scratch::freshFolder ("project");
    const auto sample = writeSample (folder.getChildFile ("tone.wav"), constantSignal (2, 44100, 0.5f));
    const auto project = open (writeProject (folder, sample,
                                             "volume=\"120\" pan=\"400\" tune=\"0\" fineTune=\"99999\" processGainDb=\"1e30\""
                                             " normalizeGainDb=\"nan\" sampleRate=\"2147483647\"",
                                             "instrumentVolumeDb=\"400\" velocitySensitivityDb=\"inf\""));

    auto regions = project.live.regions;
    ASSERT_EQ (regions.size(), 1);
    ASSERT_TRUE (sample_map_file_operations::ensureRegionSampleDataLoaded (regions.getReference (0)));
    const auto map = sample_map_playable_map_building::build (regions, project.live.layers, {}, 0, project.live.envelope);
    ASSERT_EQ (map->size(), 1);
    ASSERT_NE (map->playback (0), nullptr);
    const auto& playback = *map->playback (0);
    ASSERT_NE (playback.sampleData, nullptr);

    sample_map_sampler_test::StartedEngine started (44100.0);
    auto& engine = *started.engine;
    engine.instrumentVolumeDb = project.live.instrumentVolumeDb;
    engine.velocitySensitivityDb = project.live.velocitySensitivityDb;
    engine.triggerRegion (playback, 1.0f, 60, 60, 1, true);
    started.applyCommands();
    ASSERT_EQ (engine.getNumVoices(), 1);
    EXPECT_NEAR (engine.getVoice (0).gain / std::pow (10.0f, 108.0f / 20.0f), 1.0f, 1.0e-4f);

    const auto out = started.render (4096);
    float peak = 0.0f;

    for (const auto& channel : out)
        for (const float s : channel)
        {
            ASSERT_TRUE (std::isfinite (s));
            peak = std::max (peak, std::abs (s));
        }

    EXPECT_GT (peak, 0.0f) << "the region plays";
    EXPECT_LE (peak, SampleMapSamplerEngine::maxOutputLevel);
}

// The sampler's own guards, for records that never went through the map: a rate or
// tuning whose pitch ratio overflows plays nothing, a gain that overflows plays
// silence, and sample data that is not a number ends its voice; what does play
// around them stays finite.
TEST (ProjectHostileValues, TheSamplerKeepsItsOutputFiniteWhateverItIsHanded)
{
    using sample_map_sampler_test::constantData;
    using sample_map_sampler_test::plainRegion;

    sample_map_sampler_test::StartedEngine started (44100.0);
    auto& engine = *started.engine;

    auto overflowingPitch = plainRegion (constantData (1000, 0.5f), 44100);
    overflowingPitch.tune = std::numeric_limits<int>::max();
    overflowingPitch.rootNote = std::numeric_limits<int>::min();
    engine.triggerRegion (overflowingPitch, 1.0f, 60, 60, 1, true);

    auto overflowingGain = plainRegion (constantData (1000, 0.5f), 44100);
    overflowingGain.volume = 1000;
    overflowingGain.processGainDb = std::numeric_limits<float>::infinity();
    overflowingGain.normalizeGainDb = 1.0e30f;
    engine.triggerRegion (overflowingGain, 1.0f, 61, 61, 1, true);

    auto damaged = constantData (1000, 0.5f);
    damaged->channels[0][100] = nan;
    damaged->channels[0][101] = std::numeric_limits<float>::infinity();
    engine.triggerRegion (plainRegion (damaged, 44100), 1.0f, 62, 60, 1, true);

    engine.triggerRegion (plainRegion (constantData (1000, 0.25f), 44100), 1.0f, 63, 60, 1, true);

    started.applyCommands();
    EXPECT_EQ (engine.getNumVoices(), 3) << "the overflowing pitch starts no voice";

    const auto out = started.render (2048, 64);

    for (const auto& channel : out)
        for (const float s : channel)
            ASSERT_TRUE (std::isfinite (s));

    // The plain voice keeps playing after the damaged one has ended.
    EXPECT_NEAR (out[0][500], 0.25f, 1.0e-5f);
}

//==============================================================================
// The export of the hostile project writes only values in range. The SFZ text is read
// back here word by word, not through the system's SFZ reader.
TEST (ProjectHostileValues, TheExportWritesOnlyInRangeOpcodes)
{
    const auto folder = test_scratch::freshFolder ("project");
    const auto sample = writeSample (folder.getChildFile ("tone.wav"), constantSignal (1, 4410, 0.5f));
    const auto file = writeProject (folder, sample,
                                    "volume=\"400\" pan=\"400\" lowNote=\"400\" highNote=\"-5\" rootNote=\"400\" lowVelocity=\"-5\""
                                    " highVelocity=\"400\" tune=\"2147483647\" fineTune=\"-99999\" processGainDb=\"1e30\"");

    CorvaneProjectDocument::Data data;
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::load (file, data, error)) << error;

    corvane::export_settings::Settings settings;
    settings.exportSmp = false;
    settings.exportSfz = true;
    settings.exportSf2 = false;
    const auto target = folder.getChildFile ("Export");
    ASSERT_TRUE (CorvaneExporter::exportProject (target, "Hostile", data, settings, {}, {}, nullptr, error)) << error;

    const auto sfzFiles = target.findChildFiles (juce::File::findFiles, true, "*.sfz");
    ASSERT_EQ (sfzFiles.size(), 1);

    struct Bound
    {
        int low, high;
    };

    const std::map<juce::String, Bound> bounds {
        { "lokey", { 0, 127 } },
        { "hikey", { 0, 127 } },
        { "pitch_keycenter", { 0, 127 } },
        { "lovel", { 0, 127 } },
        { "hivel", { 0, 127 } },
        { "transpose", { -48, 48 } },
        { "tune", { -100, 100 } },
        { "pan", { -100, 100 } },
        { "volume", { -120, 12 } }, // a region's -60..12 plus the instrument's -60..0
    };

    std::map<juce::String, juce::StringArray> seen;

    for (const auto& line : juce::StringArray::fromLines (sfzFiles[0].loadFileAsString()))
    {
        for (const auto& word : juce::StringArray::fromTokens (line.upToFirstOccurrenceOf ("//", false, false), " \t", "\""))
        {
            const auto opcode = word.upToFirstOccurrenceOf ("=", false, false);
            const auto value = word.fromFirstOccurrenceOf ("=", false, false);

            if (const auto bound = bounds.find (opcode); bound != bounds.end())
            {
                ASSERT_TRUE (value.containsOnly ("-0123456789") && value.isNotEmpty()) << word;
                EXPECT_GE (value.getLargeIntValue(), bound->second.low) << word;
                EXPECT_LE (value.getLargeIntValue(), bound->second.high) << word;
                seen[opcode].add (value);
            }
        }
    }

    // The clamped values themselves: the keys swapped into order, the rest at the ends
    // of their ranges.
    EXPECT_EQ (seen["lokey"], juce::StringArray ("0"));
    EXPECT_EQ (seen["hikey"], juce::StringArray ("127"));
    EXPECT_EQ (seen["pitch_keycenter"], juce::StringArray ("127"));
    EXPECT_EQ (seen["hivel"], juce::StringArray ("127"));
    EXPECT_EQ (seen["transpose"], juce::StringArray ("48"));
    EXPECT_EQ (seen["tune"], juce::StringArray ("-100"));
    EXPECT_EQ (seen["volume"].contains ("12"), true);
    EXPECT_EQ (seen["pan"], juce::StringArray ("100"));
}

} // namespace
