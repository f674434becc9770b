#include "samplemap/SampleMapPageTestSupport.h"
#include "model/SampleMapRegionList.h"

#include "MessageLoopTestSupport.h"
#include "TestScratchFolder.h"
#include "app/SettingsTestFolder.h"
#include "model/SampleFileTestWav.h"
#include "project/CacheTestSupport.h"
#include "ui/DialogTestSupport.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

#include <map>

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
        page->showMessage = [this] (const juce::String& title, const juce::String& text)
        { messages.add (title + ": " + text); };
        scratch = test_scratch::freshFolder ("page-sample-files");
    }

    void setMap (const SampleMapRegionList& regions, const juce::Array<SampleMapLayerState>& layers)
    {
        sample_map_test::mutableLayers (*page) = layers;
        sample_map_test::mutableRegions (*page) = regions;
        page->getStackFilter().noteRegionsReplaced();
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
        { 6, 127, 1, 0.498813f },
        { 6, 60, 1, 0.25f },
        { 6, 30, 1, 0.176987f },
        { 20, 127, 1, 0.995268f },
        { 6, 127, 2, 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tilt) + " dB at root " + juce::String (c.root) + " on layer " + juce::String (c.layerOfRegion));
        setMap ({ regionFor (source, c.root, c.layerOfRegion) }, { tiltedLayer (1, c.tilt, 60), tiltedLayer (2, 0, 60) });

        const auto target = scratch.getChildFile ("tilted.wav");
        juce::String error;
        ASSERT_TRUE (page->getSampleFiles().saveRegionToFile (page->getRegions().getReference (0), target, error)) << error;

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
    EXPECT_EQ ((int64_t) after.sampleData->floatChannels().front().size(), 3900);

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
    page->getSampleFiles().saveSelectedSamplesToDirectory (out.getChildFile ("missing")); // not a folder: nothing
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    page->getSampleFiles().saveSelectedSamplesToDirectory (out);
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

    const auto path = [] (const juce::File& f)
    { return f.getFullPathName(); };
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

//==============================================================================
// Saving back with an undo history: the regions of the history that read the file play
// a copy of its earlier bytes, kept in the imported-audio cache, so no sequence of undo,
// redo and save applies a region's processing to its file twice.
//
// The file is a ramp, frame i = i / 2048 (exact at 24 bit). The edit is a gain of +6 dB
// (x 10^(6/20) = 1.9952623) and the clip 100..599. Saved once, the file holds 500
// frames, frame k = (100 + k) / 2048 x 1.9952623: frame 0 = 0.0974249, frame 499 =
// 0.5835753. Applied twice it would hold 400 frames starting at 0.3887765.
namespace
{
constexpr float plusSixDb = 1.9952623f;

std::vector<float> ramp (int frames)
{
    std::vector<float> samples ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        samples[(size_t) i] = (float) i / 2048.0f;
    return samples;
}

class SampleMapViewSaveWithHistory : public testing::Test
{
protected:
    void SetUp() override
    {
        page = makePage();
        page->showMessage = [this] (const juce::String& title, const juce::String& text)
        { messages.add (title + ": " + text); };
        scratch = test_scratch::freshFolder ("page-save-with-history");
        file = scratch.getChildFile ("ramp.wav");
        ASSERT_TRUE (wav::write (file, ramp (1000), wav24));
        ASSERT_TRUE (file.loadFileAsData (original));

        // The edit, then one more (a tune change) after it: undoing that one returns to
        // a state that still carries the gain and the clip.
        sample_map_test::mutableLayers (*page) = { tiltedLayer (1, 0, 60) };
        sample_map_test::mutableRegions (*page) = { regionFor (file, 60) };
        page->getStackFilter().noteRegionsReplaced();
        page->setSelection ({ 0 }, false);

        sample_map_test::recordUndoStep (*page);
        auto& region = sample_map_test::mutableRegions (*page).getReference (0);
        region.processGainDb = 6.0f;
        WaveformClipPoints clip;
        clip.sampleStart = 100;
        clip.sampleEnd = 599;
        region.clipPointsOverride = clip;

        sample_map_test::recordUndoStep (*page);
        sample_map_test::mutableRegions (*page).getReference (0).tune = 3;
    }

    // The file as the first save writes it: 500 frames of the ramp from frame 100, +6 dB.
    static void expectSavedOnce (const juce::File& written)
    {
        const auto read = wav::readWithSndfile (written);
        ASSERT_TRUE (read.opened);
        ASSERT_EQ (read.info.frames, 500);
        EXPECT_NEAR (read.sample (0, 0), 0.0974249f, 2.0e-6);
        EXPECT_NEAR (read.sample (250, 0), 350.0f / 2048.0f * plusSixDb, 2.0e-6);
        EXPECT_NEAR (read.sample (499, 0), 0.5835753f, 2.0e-6);
    }

    juce::MemoryBlock bytesOf (const juce::File& f) const
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (f.loadFileAsData (bytes));
        return bytes;
    }

    corvane::test::CacheTestSettings cache;
    std::unique_ptr<SampleMapView> page;
    juce::StringArray messages;
    juce::File scratch, file;
    juce::MemoryBlock original;
};

TEST_F (SampleMapViewSaveWithHistory, SaveUndoSaveNeverAppliesTheEditTwice)
{
    page->saveSelectedSamples();
    ASSERT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
    expectSavedOnce (file);
    const auto savedOnce = bytesOf (file);

    // Undo: the region is back to its edit of the earlier audio and reads a copy of
    // that audio in the cache, not the rewritten file.
    ASSERT_TRUE (page->undo());
    const auto& undone = page->getRegions().getReference (0);
    EXPECT_EQ (undone.processGainDb, 6.0f);
    ASSERT_TRUE (undone.clipPointsOverride.has_value());
    const juce::File copy (undone.filePath);
    EXPECT_NE (copy, file);
    EXPECT_TRUE (copy.isAChildOf (cache.cacheRoot()));
    EXPECT_EQ (copy.getParentDirectory().getFileName(), "Earlier Versions");
    EXPECT_TRUE (bytesOf (copy) == original);
    EXPECT_EQ (undone.source.sourceFilePath, copy.getFullPathName());

    // Save Samples again: refused, the file stays as the first save wrote it.
    page->saveSelectedSamples();
    EXPECT_EQ (messages, juce::StringArray ("Save Samples: Couldn't save ramp.wav back to its file because the region plays an "
                                            "earlier version of it that was kept for undo; Save Samples As can write it."));
    EXPECT_TRUE (bytesOf (file) == savedOnce);
    EXPECT_TRUE (bytesOf (copy) == original);

    // Written elsewhere, the undone region sounds as it did before the save.
    const auto elsewhere = scratch.getChildFile ("elsewhere.wav");
    juce::String error;
    ASSERT_TRUE (page->getSampleFiles().saveRegionToFile (undone, elsewhere, error)) << error;
    expectSavedOnce (elsewhere);

    // Undoing further reaches the unedited region, which reads the same copy.
    ASSERT_TRUE (page->undo());
    EXPECT_EQ (page->getRegions().getReference (0).filePath, copy.getFullPathName());
    EXPECT_EQ (page->getRegions().getReference (0).processGainDb, 0.0f);
}

TEST_F (SampleMapViewSaveWithHistory, SaveUndoRedoSaveWritesTheSameBytes)
{
    page->saveSelectedSamples();
    ASSERT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
    const auto savedOnce = bytesOf (file);

    ASSERT_TRUE (page->undo());
    ASSERT_TRUE (page->redo());

    // Redo brings back the region that took over the rewritten file.
    EXPECT_EQ (page->getRegions().getReference (0).filePath, file.getFullPathName());
    page->saveSelectedSamples();
    ASSERT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
    expectSavedOnce (file);
    EXPECT_TRUE (bytesOf (file) == savedOnce);

    // Both saves kept what the history needed: undo still reaches the first copy.
    ASSERT_TRUE (page->undo());
    const juce::File copy (page->getRegions().getReference (0).filePath);
    EXPECT_TRUE (copy.isAChildOf (cache.cacheRoot()));
    EXPECT_TRUE (bytesOf (copy) == original);
}

// The map may name the file through a link while the history names it directly: it is
// one file, so the history is pointed at the copy all the same.
TEST_F (SampleMapViewSaveWithHistory, AFileSavedThroughALinkIsKeptForTheHistoryThatNamesItDirectly)
{
    const auto alias = scratch.getChildFile ("alias.wav");
    ASSERT_TRUE (file.createSymbolicLink (alias, true));
    auto& live = sample_map_test::mutableRegions (*page).getReference (0);
    live.filePath = alias.getFullPathName();
    live.source.sourceFilePath = alias.getFullPathName();

    page->saveSelectedSamples();
    ASSERT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
    expectSavedOnce (file);
    EXPECT_TRUE (alias.isSymbolicLink());

    ASSERT_TRUE (page->undo());
    const juce::File copy (page->getRegions().getReference (0).filePath);
    EXPECT_TRUE (copy.isAChildOf (cache.cacheRoot()));
    EXPECT_TRUE (bytesOf (copy) == original);
}

TEST_F (SampleMapViewSaveWithHistory, TheClipboardIsPointedAtTheCopyAndNothingIsKeptWithoutAHistory)
{
    page->getRegionClipboardCommands().copySelectedRegions();
    page->saveSelectedSamples();
    ASSERT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");

    ASSERT_EQ (page->getRegionClipboardCommands().getRegionClipboard().size(), 1);
    const juce::File copy (page->getRegionClipboardCommands().getRegionClipboard()[0].filePath);
    EXPECT_TRUE (copy.isAChildOf (cache.cacheRoot()));
    EXPECT_TRUE (bytesOf (copy) == original);

    // Nothing of the history or the clipboard reads another file: saving it keeps no copy.
    const auto other = scratch.getChildFile ("other.wav");
    ASSERT_TRUE (wav::write (other, ramp (300), wav24));
    page->clearUndoHistory();
    sample_map_test::mutableRegions (*page) = { regionFor (other, 60) };
    page->getStackFilter().noteRegionsReplaced();
    page->setSelection ({ 0 }, false);
    sample_map_test::mutableRegions (*page).getReference (0).processGainDb = 6.0f;
    page->saveSelectedSamples();
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
    EXPECT_NEAR (wav::peak (wav::readWithSndfile (other)), 299.0f / 2048.0f * plusSixDb, 2.0e-6);
    EXPECT_TRUE (cache.cacheRoot().findChildFiles (juce::File::findFiles, true, "other*").isEmpty());
}
} // namespace

//==============================================================================
// Several regions into a folder that already holds a file of one of their names: two
// regions named kick.wav (from two folders) and one snare.wav, into a folder that has
// a kick.wav of the user's. One question lists it; each answer does what it says.
namespace
{
class SampleMapViewFolderSaveQuestion : public dialog_test::DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        page = makePage();
        page->showMessage = [this] (const juce::String& title, const juce::String& text)
        { messages.add (title + ": " + text); };
        scratch = test_scratch::freshFolder ("page-folder-save-question");

        const auto a = scratch.getChildFile ("A");
        const auto b = scratch.getChildFile ("B");
        ASSERT_TRUE (a.createDirectory() && b.createDirectory());
        ASSERT_TRUE (wav::write (a.getChildFile ("kick.wav"), std::vector<float> (500, 0.25f), wav24));
        ASSERT_TRUE (wav::write (b.getChildFile ("kick.wav"), std::vector<float> (700, 0.25f), wav24));
        ASSERT_TRUE (wav::write (a.getChildFile ("snare.wav"), std::vector<float> (300, 0.25f), wav24));

        sample_map_test::mutableLayers (*page) = { tiltedLayer (1, 0, 60) };
        sample_map_test::mutableRegions (*page) = { regionFor (a.getChildFile ("kick.wav"), 36), regionFor (b.getChildFile ("kick.wav"), 37),
                                                    regionFor (a.getChildFile ("snare.wav"), 38) };
        page->getStackFilter().noteRegionsReplaced();
        page->setSelection ({ 0, 1, 2 }, false);
    }

    void TearDown() override
    {
        page.reset();
        DialogTest::TearDown();
    }

    // Frames of each file in the folder by name; -1 for a file libsndfile can't read.
    static std::map<juce::String, int64_t> framesIn (const juce::File& folder)
    {
        std::map<juce::String, int64_t> frames;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        {
            const auto read = wav::readWithSndfile (f);
            frames[f.getFileName()] = read.opened ? (int64_t) read.info.frames : -1;
        }
        return frames;
    }

    std::unique_ptr<SampleMapView> page;
    juce::StringArray messages;
    juce::File scratch;
};

TEST_F (SampleMapViewFolderSaveQuestion, EachAnswerDoesWhatItSays)
{
    using Frames = std::map<juce::String, int64_t>;

    struct Case
    {
        const char* name;
        std::function<void (juce::AlertWindow&)> answer;
        Frames expected;
    };

    const auto press = [] (const char* text)
    { return [text] (juce::AlertWindow& w)
      { w.triggerButtonClick (text); }; };
    const auto escape = [] (juce::AlertWindow& w)
    {
        EXPECT_TRUE (static_cast<juce::Component&> (w).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    };

    // -1: the user's own kick.wav, a text file, left as it was.
    const Case cases[] = {
        { "Replace", press ("Replace"), { { "kick.wav", 500 }, { "kick 2.wav", 700 }, { "snare.wav", 300 } } },
        { "Keep Both", press ("Keep Both"), { { "kick.wav", -1 }, { "kick 2.wav", 500 }, { "kick 3.wav", 700 }, { "snare.wav", 300 } } },
        { "Cancel", press ("Cancel"), { { "kick.wav", -1 } } },
        { "Escape", escape, { { "kick.wav", -1 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto out = scratch.getChildFile (juce::String ("out ") + c.name);
        ASSERT_TRUE (out.createDirectory());
        ASSERT_TRUE (out.getChildFile ("kick.wav").replaceWithText ("the user's own file"));

        page->getSampleFiles().saveSelectedSamplesToDirectory (out);
        EXPECT_EQ (framesIn (out), (Frames { { "kick.wav", -1 } })) << "written before the answer";

        auto* box = dynamic_cast<juce::AlertWindow*> (dialog_test::onlyOpenDialog());
        ASSERT_NE (box, nullptr);
        // The window describes itself as its title, ". " and its message.
        EXPECT_EQ (box->getDescription(), "Save Samples As. This file already exists in " + out.getFileName()
                                              + ":\nkick.wav\n\nDo you want to replace it, or keep it and save the sample under a new name?");
        c.answer (*box);
        ASSERT_TRUE (dialog_test::pumpUntil ([]
                                             { return dialog_test::onlyOpenDialog() == nullptr; }));
        ASSERT_TRUE (dialog_test::drainPostedMessages());

        EXPECT_EQ (framesIn (out), c.expected);
        if (c.expected.at ("kick.wav") == -1)
        {
            EXPECT_EQ (out.getChildFile ("kick.wav").loadFileAsString(), "the user's own file");
        }
        EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
    }
}
} // namespace
