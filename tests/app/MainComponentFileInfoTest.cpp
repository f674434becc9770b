/*
 * Checks the texts the main component shows for a file or region, and the two label helpers they
 * share their formats with. The first two tests run tables of cases: each builds its regions or
 * plan cells once, then compares whole text structs for different selections. File reading is
 * replaced by a probe function there, so the paths need not exist; the last test writes real WAV
 * files for the real probe. In both places a bit depth of 0 means it could not be read.
 */
#include "app/MainComponentFileInfo.h"
#include "model/SampleMapRegionList.h"
#include "samplemap/SampleMapFileInfoLabels.h"

#include "TestScratchFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace info = main_component_file_info;

namespace
{
SampleMapRegion region (const juce::String& path, int sampleRate, const juce::String& name = {})
{
    SampleMapRegion r;
    r.filePath = path;
    r.sampleRate = sampleRate;
    r.name = name;
    return r;
}

// Bit depths by file name, as a probe; unknown files read as unreadable (0).
info::BitDepthProbe probeFrom (std::map<juce::String, int> depths)
{
    // The map is captured by copy, since the returned function outlives the parameter. Only the
    // file name is looked up, so the folder part of a region's path plays no part.
    return [depths] (const juce::File& file)
    {
        const auto found = depths.find (file.getFileName());
        return found != depths.end() ? found->second : 0;
    };
}

TEST (MainComponentFileInfo, SampleMapTexts)
{
    SampleMapRegionList regions;
    regions.add (region ("/s/Piano C4.wav", 44100));
    regions.add (region ("/s/Piano D4.wav", 48000));
    regions.add (region ("/s/Piano E4.wav", 44100));
    // Region 3 has no path and a rate of 0, so its name is all there is to show. The list ends at
    // index 5, which makes 7, 8 and 9 in the cases below invalid.
    regions.add (region ("", 0, "Slice 3"));
    regions.add (region ("/s/broken.wav", 44100));
    regions.add (region ("C:\\win\\Pad.wav", 32000));
    // "broken.wav" and "Pad.wav" are left out on purpose: their depth probes as 0 while their
    // regions still carry a rate.
    const auto probe = probeFrom ({ { "Piano C4.wav", 16 }, { "Piano D4.wav", 24 }, { "Piano E4.wav", 16 } });

    SampleEditorSampleInfo editor;
    editor.file = juce::File ("/s/Loaded.aif");
    editor.sampleRate = 96000.0;
    editor.bitDepth = 24;
    editor.numChannels = 2;
    editor.numFrames = 1000;

    // Has a rate but leaves depth, channels and frames at their defaults. The expected "-- kHz"
    // shows that a rate alone is not enough to be displayed.
    SampleEditorSampleInfo editorWithoutAudio;
    editorWithoutAudio.file = juce::File ("/s/Loaded.aif");
    editorWithoutAudio.sampleRate = 96000.0;

    struct Case
    {
        juce::Array<int> selected;
        SampleEditorSampleInfo editorSample;
        info::FileModeTexts expected;
        const char* what;
    };

    // Rates and depths are merged differently. For { 3, 4 } the rates 0 and 44100 differ, so an
    // unset rate counts and gives "MUL"; the depths are both 0 and are skipped, which leaves "--
    // bit". For { 0, 4 } the depths 16 and 0 give "16 bit".
    const Case cases[] = {
        { {}, {}, { "NO FILE", "-- kHz", "-- bit" }, "nothing selected, nothing loaded" },
        { {}, editor, { "Loaded.aif", "96 kHz", "24 bit" }, "nothing selected: the editor's sample" },
        { {}, editorWithoutAudio, { "Loaded.aif", "-- kHz", "-- bit" }, "an editor without audio shows only its file" },
        { { 0 }, editor, { "Piano C4.wav", "44.1 kHz", "16 bit" }, "one region" },
        { { 3 }, {}, { "Slice 3", "-- kHz", "-- bit" }, "no file path: the region's name" },
        { { 4 }, {}, { "broken.wav", "44.1 kHz", "-- bit" }, "unreadable file keeps the depth default" },
        { { 5 }, {}, { "Pad.wav", "32 kHz", "-- bit" }, "a foreign path still gives its file name" },
        { { 9 }, editor, { "NO FILE", "-- kHz", "-- bit" }, "an invalid index leaves the defaults" },
        { { 0, 2 }, {}, { "Multiple Samples Selected", "44.1 kHz", "16 bit" }, "equal rates and depths" },
        { { 0, 1 }, {}, { "Multiple Samples Selected", "MUL", "MUL" }, "different rates and depths" },
        { { 0, 4 }, {}, { "Multiple Samples Selected", "44.1 kHz", "16 bit" }, "an unreadable depth does not count" },
        { { 3, 4 }, {}, { "Multiple Samples Selected", "MUL", "-- bit" }, "no depth at all keeps the default" },
        { { 7, 8 }, {}, { "Multiple Samples Selected", "-- kHz", "-- bit" }, "only invalid indices" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (info::describeSampleMapSelection (regions, c.selected, c.editorSample, probe), c.expected) << c.what;
}

TEST (MainComponentFileInfo, CreatorTexts)
{
    CreatorPlanCellInfo plain;
    plain.rootKey = 60;
    plain.lowKey = 60;
    plain.highKey = 60;
    plain.lowVelocity = 1;
    plain.highVelocity = 127;

    // The padded name must come out trimmed. Keys -5 and 200 are clamped to 0 and 127, which read
    // C-2 and G8 with middle C as C3.
    CreatorPlanCellInfo captured = plain;
    captured.captureName = "  Cello A#2 ff  ";
    captured.lowKey = -5;
    captured.highKey = 200;
    captured.lowVelocity = 64;
    captured.highVelocity = 100;

    CreatorPlanCellInfo outOfRange = plain;
    outOfRange.rootKey = 300;

    const juce::Array<CreatorPlanCellInfo> cells { plain, captured, outOfRange };
    // The function under test gets the cell count and this accessor instead of the array, so index
    // 5 has to be rejected against the count of 3.
    const auto at = [&cells] (int i)
    { return cells[i]; };

    struct Case
    {
        int primary;
        juce::Array<int> selected;
        info::RegionModeTexts expected;
        const char* what;
    };

    // The selection decides whether there is any text: a primary of 0 with nothing selected gives
    // empty texts, while a primary of -1 falls back to the first selected cell.
    const Case cases[] = {
        { 0, { 0 }, { "Root 60", "Note C3 to C3", "Vel 1 to 127" }, "one cell without a capture" },
        { 1, { 1 }, { "Cello A#2 ff", "Note C-2 to G8", "Vel 64 to 100" }, "the capture's name, keys clamped" },
        { -1, { 2 }, { "Root 127", "Note C3 to C3", "Vel 1 to 127" }, "no primary: the first selected" },
        { 0, { 0, 1 }, { "Multiple Selection", "", "" }, "several cells" },
        { -1, {}, {}, "nothing selected" },
        { 5, { 5 }, {}, "an index beyond the plan" },
        { 0, {}, {}, "a primary without a selection" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (info::describeCreatorSelection (c.primary, c.selected, cells.size(), at, MiddleCStandard::c3), c.expected) << c.what;
}

TEST (MainComponentFileInfo, KeyNamesFollowTheMiddleCSetting)
{
    const auto c3 = MiddleCStandard::c3, c4 = MiddleCStandard::c4;
    // The octave is key / 12 minus 2 for c3 and minus 1 for c4. Key 61 is 5 * 12 + 1, so C#3; key
    // 127 is 10 * 12 + 7, so G8 or G9. Keys below 0 read as key 0.
    EXPECT_EQ (info::describeKey (0, c3), "C-2");
    EXPECT_EQ (info::describeKey (61, c3), "C#3");
    EXPECT_EQ (info::describeKey (69, c3), "A3");
    EXPECT_EQ (info::describeKey (127, c3), "G8");
    EXPECT_EQ (info::describeKey (-1, c3), "C-2");
    EXPECT_EQ (info::describeKey (0, c4), "C-1");
    EXPECT_EQ (info::describeKey (36, c4), "C2");
    EXPECT_EQ (info::describeKey (60, c4), "C4");
    EXPECT_EQ (info::describeKey (127, c4), "G9");
}

TEST (SampleMapFileInfoLabels, RateLabelsAndBitDepthProbe)
{
    using namespace sample_map_file_info_labels;
    EXPECT_EQ (formatSampleRateLabel (44100.0), "44.1 kHz");
    EXPECT_EQ (formatSampleRateLabel (48000.0), "48 kHz");
    EXPECT_EQ (formatSampleRateLabel (96000.0), "96 kHz");
    EXPECT_EQ (formatSampleRateLabel (88200.0), "88.2 kHz");

    const auto folder = test_scratch::freshFolder ("probe");
    ASSERT_TRUE (folder.isDirectory());

    // The writer is destroyed when the lambda returns, which completes the header and closes the
    // file before the probe opens it.
    const auto writeWav = [&folder] (const char* name, int bits)
    {
        const auto file = folder.getChildFile (name);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, bits, {}, 0));
        // Without a writer there is no valid audio in the file, so the caller's depth check fails
        // instead of the test crashing here.
        if (writer == nullptr)
            return file;
        juce::AudioBuffer<float> buffer (1, 64);
        buffer.clear();
        writer->writeFromAudioSampleBuffer (buffer, 0, 64);
        return file;
    };

    EXPECT_EQ (probeBitDepth (writeWav ("sixteen.wav", 16)), 16);
    EXPECT_EQ (probeBitDepth (writeWav ("twentyfour.wav", 24)), 24);

    // The .wav extension alone must not yield a depth; the content has to parse as audio.
    const auto text = folder.getChildFile ("text.wav");
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    EXPECT_EQ (probeBitDepth (text), 0);
    EXPECT_EQ (probeBitDepth (folder.getChildFile ("missing.wav")), 0);
    EXPECT_EQ (probeBitDepth (folder), 0);
    EXPECT_EQ (probeBitDepth (juce::File()), 0);
}
} // namespace
