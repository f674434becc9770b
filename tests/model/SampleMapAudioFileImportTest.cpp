/*
 * These tests follow audio files from a folder into the sample map. A fixture writes a mixed
 * folder to disk, prepareImport reads the usable files in the order given while reporting
 * progress, and importSampleInfos turns the results into a layer, regions and a selection. The
 * order changes on the way: preparation keeps the order of the files, while placement arranges
 * regions by key and velocity. Further tests cover cancelling through the progress callback and
 * the filtering of dropped paths before anything is read.
 */
#include "ImportedSampleTestSupport.h"
#include "model/SampleMapRegionList.h"
#include "SampleFileTestSupport.h"

#include "model/SampleMapFileDrops.h"
#include "model/SampleMapFileOperations.h"
#include "model/SampleMapImportPlacement.h"
#include "model/SampleMapImportPreparation.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace import_test;
using sample_map_region_file_actions::prepareImport;

// A folder as a user might pick it: WAV, AIFF and FLAC files, some carrying key and
// velocity metadata, some not, plus files that are no samples.
struct SampleFolder
{
    juce::File folder;
    // Deliberately unsorted and mixed with unusable entries, since the tests check both the
    // reading order and the skipping against this sequence.
    juce::Array<juce::File> files;

    // Each test its own folder: the tests may run side by side.
    explicit SampleFolder (const juce::String& name) : folder (sample_file_test::scratchFolder (name))
    {
        files.add (writeTone (folder.getChildFile ("Pad 10.flac"), 2, 900));
        // The braces hold low key, high key, low velocity, high velocity and root key, as the
        // expected regions below show: keys 60-62, velocities 64-127, root 61.
        files.add (writeTone (folder.getChildFile ("Piano C4 loud.aiff"), 2, 1200, { 60, 62, 64, 127, 61 }));
        // The system's WAV writer always stores a root key; a plain WAV has none.
        files.add (sample_file_test::writeBytes (folder.getChildFile ("pad 1.wav"), sample_file_test::simpleWav (2, 44100, 700)));
        files.add (folder.getChildFile ("notes.txt"));
        // getLast() returns a copy of the juce::File, which is enough here: a File is only a path,
        // so writing through the copy creates the file that the array entry names.
        files.getLast().replaceWithText ("not audio");
        // Only the root key is given; -1 leaves the other four unset. The import then maps the
        // file to key 72 alone, with velocities 0-127.
        files.add (writeTone (folder.getChildFile ("Bell.wav"), 1, 500, { -1, -1, -1, -1, 72 }));
        // The extension is a supported one but the content is not readable audio, so this file can
        // only be rejected by trying to read it.
        files.add (folder.getChildFile ("broken.wav"));
        files.getLast().replaceWithText ("RIFF....WAVEjunk");
        files.add (writeTone (folder.getChildFile ("Piano C4.wav"), 2, 1100, { 60, 62, 0, 63, 60 }));
        files.add (writeTone (folder.getChildFile ("Noise.flac"), 1, 300));
        // A directory with an audio extension: the name alone must not make it a sample.
        files.add (folder.getChildFile ("Sub Folder.wav"));
        files.getLast().createDirectory();
        files.add (writeTone (folder.getChildFile ("Pad 2.aif"), 2, 800));
    }
};

TEST (SampleMapAudioFileImport, AFolderOfSampleFilesBecomesOneLayerWithMappedAndAutomaticKeys)
{
    SampleFolder folder ("import-folder");
    std::vector<double> reports;

    const auto prepared = prepareImport (folder.files, [&] (double fraction)
                                         {
        reports.push_back (fraction);
        return true; });

    EXPECT_FALSE (prepared.cancelled);
    // Ten entries go in and three are skipped. Asserted, because the later checks make no sense
    // with another number.
    ASSERT_EQ (prepared.samples.size(), 7);

    // Read in the order given; the text file, the damaged file and the folder are skipped.
    juce::StringArray read;
    for (const auto& info : prepared.samples)
        read.add (info.fileName);
    EXPECT_EQ (read, juce::StringArray ({ "Pad 10.flac", "Piano C4 loud.aiff", "pad 1.wav", "Bell.wav", "Piano C4.wav",
                                          "Noise.flac", "Pad 2.aif" }));

    // One report comes before each entry, skipped ones included, and a last one at the end. With
    // ten entries that makes eleven: notes.txt at index 3 is announced with 0.3, and the final
    // report is 1.0.
    ASSERT_EQ (reports.size(), (size_t) folder.files.size() + 1);
    for (size_t i = 0; i < (size_t) folder.files.size(); ++i)
        EXPECT_DOUBLE_EQ (reports[i], (double) i / folder.files.size());
    EXPECT_DOUBLE_EQ (reports.back(), 1.0);

    // Starts from an empty map with nothing selected; the call below fills all of these through
    // references.
    juce::Array<SampleMapLayerState> layers;
    SampleMapRegionList regions;
    int selectedLayerId = -1, selectedRegionIndex = -1;
    juce::Array<int> selectedLayerIds, selectedRegionIndices;
    std::vector<juce::String> messages;

    const auto outcome = sample_map_import_placement::importSampleInfos (
        prepared.samples, "Load Samples", layers, selectedLayerId, selectedLayerIds, regions, selectedRegionIndex,
        selectedRegionIndices, {}, [&] (const juce::String&, const juce::String& m)
        { messages.push_back (m); });

    EXPECT_EQ (outcome, sample_map_import_placement::ImportOutcome::imported);
    EXPECT_TRUE (messages.empty());
    ASSERT_EQ (layers.size(), 1);
    EXPECT_EQ (layers[0].name, "Layer 1");

    struct Expected
    {
        const char* name;
        int lowNote, highNote, rootNote, lowVelocity, highVelocity;
        bool fromMetadata;
        int channelMode;
    };

    // Files without key metadata come first, one key each from 0 upwards, sorted by name without
    // regard to case and with numbers compared by value, so Pad 2 precedes Pad 10. Mapped files
    // keep their own keys and are listed by key and then velocity, which puts Piano C4 (0-63)
    // before its loud version (64-127). The channel mode is 4 for the files written with 1 as the
    // channel argument and 1 for those written with 2.
    const Expected expected[] = {
        { "Noise.flac", 0, 0, 0, 0, 127, false, 4 },
        { "pad 1.wav", 1, 1, 1, 0, 127, false, 1 },
        { "Pad 2.aif", 2, 2, 2, 0, 127, false, 1 },
        { "Pad 10.flac", 3, 3, 3, 0, 127, false, 1 },
        { "Piano C4.wav", 60, 62, 60, 0, 63, true, 1 },
        { "Piano C4 loud.aiff", 60, 62, 61, 64, 127, true, 1 },
        { "Bell.wav", 72, 72, 72, 0, 127, true, 4 },
    };

    // Has to stop the test on a mismatch, as the loop indexes `expected` by region.
    ASSERT_EQ (regions.size(), (int) std::size (expected));

    for (int i = 0; i < regions.size(); ++i)
    {
        const auto& region = regions.getReference (i);
        const auto& e = expected[i];
        SCOPED_TRACE (e.name);
        EXPECT_EQ (region.name, e.name);
        EXPECT_EQ (region.filePath, folder.folder.getChildFile (e.name).getFullPathName());
        EXPECT_EQ (region.lowNote, e.lowNote);
        EXPECT_EQ (region.highNote, e.highNote);
        EXPECT_EQ (region.rootNote, e.rootNote);
        EXPECT_EQ (region.lowVelocity, e.lowVelocity);
        EXPECT_EQ (region.highVelocity, e.highVelocity);
        EXPECT_EQ (region.cameFromMetadata, e.fromMetadata);
        EXPECT_EQ (region.channelModeId, e.channelMode);
        EXPECT_EQ (region.layerId, 1);
        ASSERT_NE (region.sampleData, nullptr);
        EXPECT_GT (region.sampleData->getNumFrames(), 0);
    }

    // All the new regions end up selected, and the last of them becomes the single current one.
    EXPECT_EQ (selectedRegionIndices, juce::Array<int> ({ 0, 1, 2, 3, 4, 5, 6 }));
    EXPECT_EQ (selectedRegionIndex, 6);
    EXPECT_EQ (selectedLayerId, 1);
}

TEST (SampleMapAudioFileImport, CancellingStopsBeforeTheNextFileAndSaysSo)
{
    SampleFolder folder ("import-cancel");
    int reportsSeen = 0;
    // The callback agrees five times and refuses the sixth. Five entries have been handled by
    // then, but notes.txt yields nothing, so four samples remain; they stay in the result although
    // it is marked as cancelled.
    const auto prepared = prepareImport (folder.files, [&] (double)
                                         { return ++reportsSeen <= 5; });

    EXPECT_TRUE (prepared.cancelled);
    EXPECT_EQ (reportsSeen, 6); // no report after the one that answered false

    juce::StringArray read;
    for (const auto& info : prepared.samples)
        read.add (info.fileName);
    EXPECT_EQ (read, juce::StringArray ({ "Pad 10.flac", "Piano C4 loud.aiff", "pad 1.wav", "Bell.wav" }));

    // Only unsupported files: nothing read, not cancelled.
    const auto none = prepareImport ({ folder.folder.getChildFile ("notes.txt"), folder.folder.getChildFile ("broken.wav") }, {});
    EXPECT_FALSE (none.cancelled);
    EXPECT_TRUE (none.samples.isEmpty());

    // Neither an empty list nor an empty progress callback is an error.
    EXPECT_TRUE (prepareImport ({}, {}).samples.isEmpty());
}

TEST (SampleMapAudioFileImport, DropsPassOnlySupportedAudioFilesInDropOrder)
{
    SampleFolder folder ("import-drops");
    // The extension in capitals checks that the filter ignores case. This file is not in the
    // fixture's list; it exists only in the folder.
    const auto second = writeTone (folder.folder.getChildFile ("B.FLAC"), 1, 100);
    const auto first = folder.folder.getChildFile ("Pad 10.flac");

    // One entry per callback call, so the size tells how often the callback ran and not how many
    // files it received.
    std::vector<juce::Array<juce::File>> handed;
    const auto onFiles = [&] (const juce::Array<juce::File>& files)
    { handed.push_back (files); };
    const auto accept = [] (const juce::File& f)
    { return sample_map_file_operations::isSupportedAudioFile (f); };

    // Only two of the six paths may get through. The folder, the text file, the relative path and
    // the empty string are dropped without disturbing the order of the rest.
    sample_map_file_command_actions::handleFilesDropped ({ folder.folder.getFullPathName(), second.getFullPathName(),
                                                           folder.folder.getChildFile ("notes.txt").getFullPathName(),
                                                           first.getFullPathName(), "relative/x.wav", "" },
                                                         accept, onFiles);
    ASSERT_EQ (handed.size(), 1u);
    EXPECT_EQ (handed[0], juce::Array<juce::File> ({ second, first }));

    // When nothing usable remains, the callback must not run at all, not even with an empty array.
    handed.clear();
    sample_map_file_command_actions::handleFilesDropped ({ folder.folder.getFullPathName(),
                                                           folder.folder.getChildFile ("notes.txt").getFullPathName() },
                                                         accept, onFiles);
    sample_map_file_command_actions::handleFilesDropped ({}, accept, onFiles);
    EXPECT_TRUE (handed.empty());
}
} // namespace
