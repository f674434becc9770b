#include "samplemap/SampleMapPageTestSupport.h"

#include "MessageLoopTestSupport.h"
#include "TestScratchFolder.h"
#include "app/SettingsTestFolder.h"
#include "model/SampleFileTestWav.h"

#include <gtest/gtest.h>

// The page's sample files: the layer tilt on save, saving the selection back to its
// own files (refusals, one prompt at the first failure, the region taking over its
// rewritten file), the drop interest and the bit-depth probe. Files are written and
// read back with libsndfile.

using corvane::test::SettingsTestFolder;
using sample_map_page_test::makePage;
namespace wav = sample_file_test_wav;

namespace
{
constexpr int wav24 = SF_FORMAT_WAV | SF_FORMAT_PCM_24;

SampleMapRegion regionFor (const juce::File& file, int root, int layerId = 1)
{
    SampleMapRegion region;
    region.filePath = file.getFullPathName();
    region.source.kind = static_cast<int> (SampleMapSourceKind::audioFile);
    region.source.sourceFilePath = file.getFullPathName();
    region.name = file.getFileNameWithoutExtension();
    region.layerId = layerId;
    region.lowNote = region.highNote = region.rootNote = root;
    region.sampleRate = 48000;
    region.channelModeId = 4; // a mono file used unchanged
    return region;
}

SampleMapLayerState tiltedLayer (int id, int tilt, int anchor)
{
    SampleMapLayerState layer;
    layer.id = id;
    layer.name = "L" + juce::String (id);
    layer.tiltDb = tilt;
    layer.anchorNote = anchor;
    return layer;
}

class SampleMapViewSampleFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        page = makePage();
        page->showMessage = [this] (const juce::String& title, const juce::String& text) { messages.add (title + ": " + text); };
        scratch = test_scratch::freshFolder ("page-sample-files");
    }

    void setMap (const juce::Array<SampleMapRegion>& regions, const juce::Array<SampleMapLayerState>& layers)
    {
        page->getMutableLayers() = layers;
        page->getMutableRegions() = regions;
        page->noteRegionsReplaced();
    }

    juce::File makeWav (const juce::String& name, const std::vector<float>& samples, int format = wav24)
    {
        const auto file = scratch.getChildFile (name);
        EXPECT_TRUE (wav::write (file, samples, format));
        return file;
    }

    SettingsTestFolder settings;
    std::unique_ptr<SampleMapView> page;
    juce::StringArray messages;
    juce::File scratch;
};
} // namespace

// The layer's tilt is added to the region's gain on save. A constant 0.25 source, layer
// anchor 60; the expected gains are worked out by hand from the tilt rule:
//   tilt +6, root 127: +6 x (127-60)/(127-60) = +6 dB  -> 0.25 x 10^(6/20)  = 0.498813
//   tilt +6, root 60:  root on the anchor     =  0 dB  -> 0.25
//   tilt +6, root 30:  +6 x (30-60)/60         = -3 dB  -> 0.25 x 10^(-3/20) = 0.176987
//   tilt +20, root 127: clamped to +12 dB            -> 0.25 x 10^(12/20) = 0.995268
//   tilt +6 on another layer: no tilt                -> 0.25
TEST_F (SampleMapViewSampleFiles, TheLayerTiltIsAddedToTheGainOnSave)
{
    const auto source = makeWav ("flat.wav", std::vector<float> (2000, 0.25f));

    struct Case
    {
        int tilt, root, layerOfRegion;
        float expectedPeak;
    };
    const Case cases[] = {
        { 6, 127, 1, 0.498813f }, { 6, 60, 1, 0.25f }, { 6, 30, 1, 0.176987f }, { 20, 127, 1, 0.995268f }, { 6, 127, 2, 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tilt) + " dB at root " + juce::String (c.root) + " on layer " + juce::String (c.layerOfRegion));
        setMap ({ regionFor (source, c.root, c.layerOfRegion) }, { tiltedLayer (1, c.tilt, 60), tiltedLayer (2, 0, 60) });

        const auto target = scratch.getChildFile ("tilted.wav");
        juce::String error;
        ASSERT_TRUE (page->saveRegionToFile (page->getRegions().getReference (0), target, error)) << error;

        const auto written = wav::readWithSndfile (target);
        ASSERT_TRUE (written.opened);
        EXPECT_EQ (written.info.frames, 2000);
        EXPECT_NEAR (wav::peak (written), c.expectedPeak, 2.0e-5);
        // The page's region keeps its own gain.
        EXPECT_EQ (page->getRegions().getReference (0).processGainDb, 0.0f);
    }
}

// Saving back into its own file bakes the edits once: the region then reads the whole
// new file with neutral edits, so a second save writes the same bytes.
TEST_F (SampleMapViewSampleFiles, SavingBackTwiceWritesTheSameBytes)
{
    const auto file = makeWav ("piano.wav", wav::sine (4800));

    auto region = regionFor (file, 72);
    WaveformClipPoints clip;
    clip.sampleStart = 100;
    clip.sampleEnd = 3999;
    clip.loopStart = 1000;
    clip.loopEnd = 2999;
    clip.crossfadeLength = 200;
    clip.fadeInLength = 50;
    clip.fadeOutLength = 100;
    region.clipPointsOverride = clip;
    region.processGainDb = -3.0f;
    region.normalizeGainDb = -1.0f;
    region.pendingSplitMarkers = { 50, 600 };
    setMap ({ region }, { tiltedLayer (1, 6, 60) });
    page->setSelection ({ 0 }, false);

    page->saveSelectedSamples();
    ASSERT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");

    juce::MemoryBlock first;
    ASSERT_TRUE (file.loadFileAsData (first));
    const auto written = wav::readWithSndfile (file);
    ASSERT_TRUE (written.opened);
    EXPECT_EQ (written.info.frames, 3900); // frames 100..3999

    // Tilt +6 dB, anchor 60, root 72: +6 x 12/67 = 1.074627 dB, which the region's gain
    // now cancels; the loop counts from the old clip start 100.
    const auto& after = page->getRegions().getReference (0);
    ASSERT_TRUE (after.sourceClipPoints.has_value());
    EXPECT_FALSE (after.clipPointsOverride.has_value());
    EXPECT_EQ (after.sourceClipPoints->sampleStart, 0);
    EXPECT_EQ (after.sourceClipPoints->sampleEnd, 3899);
    EXPECT_EQ (after.sourceClipPoints->loopStart, 900);
    EXPECT_EQ (after.sourceClipPoints->loopEnd, 2899);
    EXPECT_EQ (after.sourceClipPoints->crossfadeLength, 0);
    EXPECT_EQ (after.sourceClipPoints->fadeInLength, 0);
    EXPECT_EQ (after.sourceClipPoints->fadeOutLength, 0);
    EXPECT_NEAR (after.processGainDb, -1.074627f, 1.0e-4);
    EXPECT_EQ (after.normalizeGainDb, 0.0f);
    EXPECT_EQ (after.pendingSplitMarkers, (juce::Array<int64_t> { 500 }));
    EXPECT_EQ (after.filePath, file.getFullPathName());
    ASSERT_NE (after.sampleData, nullptr);
    EXPECT_EQ ((int64_t) after.sampleData->channels.front().size(), 3900);

    page->saveSelectedSamples();
    ASSERT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");

    juce::MemoryBlock second;
    ASSERT_TRUE (file.loadFileAsData (second));
    EXPECT_TRUE (first == second) << "the second save changed the file";
}

// Two selected regions, the first of which can't be written: one "Save Samples"
// prompt, and the second region's file stays as it was.
TEST_F (SampleMapViewSampleFiles, TheFirstFailureStopsTheSaveWithOnePrompt)
{
    const auto kept = makeWav ("kept.wav", wav::sine (1000));
    juce::MemoryBlock before;
    ASSERT_TRUE (kept.loadFileAsData (before));

    auto keptRegion = regionFor (kept, 60);
    keptRegion.processGainDb = 6.0f;

    struct Case
    {
        const char* what;
        SampleMapRegion first;
        const char* expected;
    };

    auto missing = regionFor (scratch.getChildFile ("gone.wav"), 48);
    auto sharer = regionFor (kept, 50); // reads the second region's file
    sharer.name = "sharer";

    const Case cases[] = {
        { "missing source", missing, "Save Samples: Couldn't find source file for gone." },
        { "shared file", sharer, "Save Samples: Couldn't save kept.wav back to its file because another region of the map reads it." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        messages.clear();
        setMap ({ c.first, keptRegion }, { tiltedLayer (1, 0, 60) });
        page->setSelection ({ 0, 1 }, false);

        page->saveSelectedSamples();

        EXPECT_EQ (messages, juce::StringArray (c.expected));
        juce::MemoryBlock now;
        ASSERT_TRUE (kept.loadFileAsData (now));
        EXPECT_TRUE (now == before);
        EXPECT_EQ (page->getRegions().getReference (1).processGainDb, 6.0f);
    }
}

TEST_F (SampleMapViewSampleFiles, SavingIsEnabledOnlyWithASelection)
{
    const auto file = makeWav ("a.wav", wav::sine (100));
    setMap ({ regionFor (file, 60) }, { tiltedLayer (1, 0, 60) });

    page->setSelection ({}, false);
    EXPECT_FALSE (page->canSaveSelectedSamples());
    page->promptSaveSelectedSamplesAs(); // nothing to ask for
    page->setSelection ({ 0 }, false);
    EXPECT_TRUE (page->canSaveSelectedSamples());
}

// Several regions into a folder: each under its own file name, written as it sounds.
TEST_F (SampleMapViewSampleFiles, TheFolderSaveWritesEachRegionUnderItsFileName)
{
    const auto a = makeWav ("a.wav", std::vector<float> (500, 0.25f));
    const auto b = makeWav ("b.wav", std::vector<float> (700, 0.25f));
    auto second = regionFor (b, 127);
    setMap ({ regionFor (a, 60), second }, { tiltedLayer (1, 6, 60) });
    page->setSelection ({ 0, 1 }, false);

    const auto out = scratch.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());
    page->saveSelectedSamplesToDirectory (out.getChildFile ("missing")); // not a folder: nothing
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    page->saveSelectedSamplesToDirectory (out);
    const auto writtenA = wav::readWithSndfile (out.getChildFile ("a.wav"));
    const auto writtenB = wav::readWithSndfile (out.getChildFile ("b.wav"));
    ASSERT_TRUE (writtenA.opened && writtenB.opened);
    EXPECT_EQ (writtenA.info.frames, 500);
    EXPECT_EQ (writtenB.info.frames, 700);
    EXPECT_NEAR (wav::peak (writtenA), 0.25f, 2.0e-5);
    EXPECT_NEAR (wav::peak (writtenB), 0.498813f, 2.0e-5); // +6 dB of tilt at root 127
}

// A drop interests the page as soon as one path is an existing WAV, AIFF or FLAC file.
TEST_F (SampleMapViewSampleFiles, DropInterest)
{
    const auto audio = makeWav ("hit.wav", wav::sine (100));
    const auto upper = makeWav ("HIT2.WAV", wav::sine (100));
    const auto aiff = makeWav ("pad.aiff", wav::sine (100), SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    const auto text = scratch.getChildFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    const auto folderNamedWav = scratch.getChildFile ("x.wav");
    ASSERT_TRUE (folderNamedWav.createDirectory());

    const auto path = [] (const juce::File& f) { return f.getFullPathName(); };
    const struct
    {
        const char* what;
        juce::StringArray paths;
        bool interested;
    } cases[] = {
        { "nothing", {}, false },
        { "non-audio only", { path (text), path (scratch) }, false },
        { "a folder named x.wav", { path (folderNamedWav) }, false },
        { "a missing audio file", { path (scratch.getChildFile ("missing.wav")) }, false },
        { "a relative name", { "hit.wav" }, false },
        { "a mix", { path (text), path (folderNamedWav), path (audio) }, true },
        { "upper-case extension", { path (upper) }, true },
        { "an AIFF file", { path (aiff) }, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (page->isInterestedInFileDrag (c.paths), c.interested) << c.what;
}

TEST_F (SampleMapViewSampleFiles, ProbeBitDepth)
{
    const auto wav24File = makeWav ("deep.wav", wav::sine (100));
    const auto aiff16 = makeWav ("shallow.aiff", wav::sine (100), SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    const auto text = scratch.getChildFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    const auto folderNamedWav = scratch.getChildFile ("x.wav");
    ASSERT_TRUE (folderNamedWav.createDirectory());

    EXPECT_EQ (SampleMapView::probeBitDepth (wav24File), 24);
    EXPECT_EQ (SampleMapView::probeBitDepth (aiff16), 16);
    EXPECT_EQ (SampleMapView::probeBitDepth (text), 0);
    EXPECT_EQ (SampleMapView::probeBitDepth (folderNamedWav), 0);
    EXPECT_EQ (SampleMapView::probeBitDepth (scratch.getChildFile ("missing.wav")), 0);
    EXPECT_EQ (SampleMapView::probeBitDepth (juce::File()), 0);
}
