// A region's root is the pitch its sample was recorded at, a note 0..127 of its own:
// banks often stretch one sample over keys far from it. Wherever the map takes a region
// from a file (an SF2 or SFZ instrument, the metadata of a dropped audio file, a saved
// project), the root arrives as the file gives it, also outside the region's keys.

#include "import/CorvaneDerivedAudioServices.h"
#include "model/SampleMapRegionList.h"
#include "import/CorvaneSf2Importer.h"
#include "import/CorvaneSfzImporter.h"
#include "import/SampleMapProjectImport.h"
#include "import/Sf2BankBuilder.h"
#include "model/SampleFileTestSupport.h"
#include "model/SampleMapFileOperations.h"
#include "model/SampleMapProjectStateIO.h"
#include "model/SampleMapRegionBuilding.h"
#include "project/CacheTestSupport.h"
#include "project/CorvaneProjectDocument.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
namespace actions = sample_map_project_import_command_actions;
using sample_file_test::Bytes;

struct Keys
{
    int low = -1, high = -1, root = -1;
    bool operator== (const Keys&) const = default;
};

std::ostream& operator<< (std::ostream& out, const Keys& k)
{
    return out << k.low << ".." << k.high << " root " << k.root;
}

std::vector<Keys> keysOf (const SampleMapRegionList& regions)
{
    std::vector<Keys> keys;
    for (const auto& r : regions)
        keys.push_back ({ r.lowNote, r.highNote, r.rootNote });
    return keys;
}

// What the page does with an imported instrument: one layer a group, regions made by
// the map's own rules.
SampleMapRegionList intoMap (const juce::Array<SampleMapImportedSampleInfo>& samples)
{
    juce::Array<SampleMapLayerState> layers;
    SampleMapRegionList regions;
    juce::Array<int> selectedLayerIds, selectedRegions;
    int activeLayer = -1, primary = -1;
    actions::applyImportedSamples (actions::detail::groupImportedSamples (samples), true,
                                   { layers, regions, selectedLayerIds, activeLayer, selectedRegions, primary });
    return regions;
}

// --- SoundFont 2 ----------------------------------------------------------------------
sf2_test::Sample sf2Sample (const std::string& name, uint8_t originalPitch)
{
    sf2_test::Sample s;
    s.name = name;
    s.originalPitch = originalPitch;
    s.data.assign (64, 0);
    for (size_t i = 0; i < s.data.size(); ++i)
        s.data[i] = (int16_t) ((int) (i * 517) % 20000 - 10000);
    return s;
}

SampleMapRegionList importSf2 (const juce::File& folder, const std::vector<sf2_test::Zone>& zones,
                               std::vector<sf2_test::Sample> samples)
{
    using namespace sf2_test;
    Bank bank;
    bank.samples = std::move (samples);
    bank.instruments = { { "Strings", zones } };
    bank.presets = { { "Strings", 0, 0, { { instrument (0) } } } };

    folder.createDirectory();
    const auto file = folder.getChildFile ("Bank.sf2");
    const auto bytes = build (bank).bytes;
    file.replaceWithData (bytes.data(), bytes.size());

    const auto result = corvane::sf2_import::importFile (file);
    EXPECT_EQ (result.error, juce::String());
    return intoMap (result.samples);
}

// --- SFZ ------------------------------------------------------------------------------
SampleMapRegionList importSfz (const juce::File& folder, const std::string& regionsText)
{
    folder.createDirectory();
    sample_file_test::writeBytes (folder.getChildFile ("tone.wav"), sample_file_test::simpleWav (1, 44100, 200));
    const auto file = folder.getChildFile ("inst.sfz");
    file.replaceWithText (juce::String (regionsText));

    const auto result = corvane::sfz_import::importFile (file);
    EXPECT_EQ (result.error, juce::String());
    return intoMap (result.samples);
}

// --- A dropped audio file -------------------------------------------------------------
// The instrument chunk: root, detune, gain, low and high key, low and high velocity.
Bytes instBody (int root, int lowKey, int highKey)
{
    Bytes b;
    b.u8 ((uint8_t) root).u8 (0).u8 (0).u8 ((uint8_t) lowKey).u8 ((uint8_t) highKey).u8 (0).u8 (127);
    return b;
}

SampleMapRegionList dropWav (const juce::File& folder, const std::vector<Bytes>& chunks)
{
    folder.createDirectory();
    const auto file = sample_file_test::writeBytes (folder.getChildFile ("drop.wav"), sample_file_test::simpleWav (1, 44100, 200, chunks));

    juce::Array<SampleMapImportedSampleInfo> infos;
    if (const auto info = sample_map_file_operations::readImportedSampleInfo (file, true, sample_map_file_operations::readFileMetadata))
        infos.add (*info);
    EXPECT_EQ (infos.size(), 1);

    SampleMapRegionList regions;
    sample_map_file_operations::appendRegionsToLayer (infos, 1, regions);
    return regions;
}

// --- A saved project ------------------------------------------------------------------
SampleMapRegionList loadProject (const juce::File& folder, const juce::String& regionAttributes)
{
    folder.createDirectory();
    const auto sample = sample_file_test::writeBytes (folder.getChildFile ("a.wav"), sample_file_test::simpleWav (1, 44100, 200));
    const auto file = folder.getChildFile ("Roots.SMP");
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<corvaneproject formatVersion=\"5\">\n"
                          "  <SampleMap selectedLayerId=\"1\">\n"
                          "    <Layers><Layer id=\"1\" name=\"Layer 1\"/></Layers>\n"
                          "    <Regions><Region filePath=\""
                          + sample.getFullPathName() + "\" layerId=\"1\" lowVelocity=\"0\" highVelocity=\"127\" "
                          + regionAttributes + "/></Regions>\n"
                                               "  </SampleMap>\n"
                                               "</corvaneproject>\n");

    CorvaneProjectDocument::Data data;
    juce::String error;
    EXPECT_TRUE (CorvaneProjectDocument::load (file, data, error)) << error;

    SampleMapUndoState live;
    sample_map_project_state_io::apply (data.sampleMap, corvane::derived_audio_services::makeDefault(), live);
    return live.regions;
}
} // namespace

TEST (RootOutsideKeys, EveryWayIntoTheMapKeepsTheRootTheFileGives)
{
    using namespace sf2_test;
    using sample_file_test::riffChunk;
    using sample_file_test::smplBody;

    struct Case
    {
        const char* name;
        std::function<SampleMapRegionList (const juce::File& folder)> import;
        std::vector<Keys> expected;
    };

    const Case cases[] {
        // The zone's own root key, far above its keys.
        { "SF2 zone root above its keys",
          [] (const juce::File& f)
          { return importSf2 (f, { { keyRange (40, 50), rootKey (90), sampleId (0) } }, { sf2Sample ("A", 60) }); },
          { { 40, 50, 90 } } },
        // No root key in the zone: the sample header's pitch, below the keys.
        { "SF2 sample pitch below the zone's keys",
          [] (const juce::File& f)
          { return importSf2 (f, { { keyRange (60, 70), sampleId (0) } }, { sf2Sample ("A", 20) }); },
          { { 60, 70, 20 } } },
        // An unpitched sample (pitch 255) plays as if recorded at 60.
        { "SF2 unpitched sample",
          [] (const juce::File& f)
          { return importSf2 (f, { { keyRange (30, 40), sampleId (0) } }, { sf2Sample ("Hit", 255) }); },
          { { 30, 40, 60 } } },
        { "SFZ pitch_keycenter above lokey..hikey",
          [] (const juce::File& f)
          { return importSfz (f, "<region> sample=tone.wav lokey=40 hikey=50 pitch_keycenter=90\n"); },
          { { 40, 50, 90 } } },
        { "SFZ pitch_keycenter as a note name below the keys",
          [] (const juce::File& f)
          { return importSfz (f, "<region> sample=tone.wav lokey=60 hikey=70 pitch_keycenter=c0\n"); },
          { { 60, 70, 12 } } },
        // Without pitch_keycenter the root is the region's low key, as before.
        { "SFZ without pitch_keycenter",
          [] (const juce::File& f)
          { return importSfz (f, "<region> sample=tone.wav lokey=40 hikey=50\n"); },
          { { 40, 50, 40 } } },
        // The sampler chunk's unity note and the instrument chunk's keys.
        { "WAV root above its key range",
          [] (const juce::File& f)
          { return dropWav (f, { riffChunk ("smpl", smplBody (90, 10, 100)), riffChunk ("inst", instBody (90, 40, 50)) }); },
          { { 40, 50, 90 } } },
        { "WAV root below its key range",
          [] (const juce::File& f)
          { return dropWav (f, { riffChunk ("smpl", smplBody (5, 10, 100)), riffChunk ("inst", instBody (5, 60, 72)) }); },
          { { 60, 72, 5 } } },
        // A file without mapping metadata takes the first free key, root on it.
        { "WAV without metadata", [] (const juce::File& f)
          { return dropWav (f, {}); },
          { { 0, 0, 0 } } },
        { "project region with its root above its keys",
          [] (const juce::File& f)
          { return loadProject (f, "lowNote=\"40\" highNote=\"50\" rootNote=\"90\""); },
          { { 40, 50, 90 } } },
        { "project region with its root below its keys",
          [] (const juce::File& f)
          { return loadProject (f, "lowNote=\"60\" highNote=\"70\" rootNote=\"3\""); },
          { { 60, 70, 3 } } },
        // A damaged value is brought to the nearest note, not into the keys.
        { "project root beyond the last note",
          [] (const juce::File& f)
          { return loadProject (f, "lowNote=\"40\" highNote=\"50\" rootNote=\"300\""); },
          { { 40, 50, 127 } } },
    };

    corvane::test::CacheTestSettings settings;
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = test_scratch::freshFolder ("case-" + juce::String (n++));
        EXPECT_EQ (keysOf (c.import (folder)), c.expected);
    }
}
