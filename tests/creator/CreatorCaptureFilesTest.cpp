// The Creator's capture files: note names, the stem with its base-36 tag (drawn again
// while the capture folder already holds that stem), region names, the layers of a
// run, the WAV written through the sample writer and read back by libsndfile, and the
// region state of a written capture.

#include "creator/CreatorCaptureFiles.h"
#include "TestScratchFolder.h"
#include "model/SampleFileTestWav.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>

namespace
{
using namespace corvane::creator;

// Sets only the root and the velocity range, which the stem and region name tests below vary; the
// other fields keep the defaults of CaptureCell. Nothing is clamped here, so a test can pass a
// root of 130 or a velocity of 200 to see how the code under test limits it.
CaptureCell cellAt (int root, int low, int high)
{
    CaptureCell cell;
    cell.rootKey = root;
    cell.lowVelocity = low;
    cell.highVelocity = high;
    return cell;
}

// All five arguments are plain ints in the order low key, high key, root, low velocity, high
// velocity, so a swapped pair would still compile. Fields not set here keep the defaults of
// SampleMapRegion.
SampleMapRegion planRegion (int lowKey, int highKey, int root, int lowVelocity, int highVelocity)
{
    SampleMapRegion r;
    r.lowNote = lowKey;
    r.highNote = highKey;
    r.rootNote = root;
    r.lowVelocity = lowVelocity;
    r.highVelocity = highVelocity;
    return r;
}

// Each value an exact 24-bit step, so a 24-bit file holds it unchanged.
juce::AudioBuffer<float> testTone (int channels, int frames)
{
    // Channel 0 peaks near 0.5 and any further channel near -0.25, so swapped or duplicated
    // channels show up in a comparison. Multiplying by 8388608 (2^23), rounding and dividing again
    // puts each sample on a 24-bit step.
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, std::round ((c == 0 ? 0.5f : -0.25f) * (float) std::sin (0.05 * i) * 8388608.0f) / 8388608.0f);
    return buffer;
}

// The RIFF "inst" chunk of a WAV file, found by walking the chunks of the file's bytes
// (libsndfile reads a WAV file's mapping from its "smpl" chunk only): unshifted note,
// fine tune, gain, low and high note, low and high velocity.
std::optional<std::array<int, 7>> instrumentChunkOf (const juce::File& file)
{
    const auto bytes = test_scratch::bytesOf (file);
    // The 12-byte header is "RIFF", a four-byte size and "WAVE". The length is checked first, so a
    // short or empty file gives nullopt before a comparison reaches past its end.
    if (bytes.size() < 12 || bytes.compare (0, 4, "RIFF") != 0 || bytes.compare (8, 4, "WAVE") != 0)
        return std::nullopt;
    size_t at = 12;
    // Needs a whole chunk header, a four-byte id and a four-byte size, before the loop reads
    // either of them.
    while (at + 8 <= bytes.size())
    {
        // The size is little-endian. Each byte goes through uint8_t first, because a plain char of
        // 0x80 or more may be negative and would then fill the higher bits of the sum with ones.
        const auto size = (size_t) (uint8_t) bytes[at + 4] | (size_t) (uint8_t) bytes[at + 5] << 8 | (size_t) (uint8_t) bytes[at + 6] << 16
                          | (size_t) (uint8_t) bytes[at + 7] << 24;
        // An "inst" chunk that is shorter than seven bytes, or cut off by the end of the file, is
        // stepped over like any other chunk, so the reads below stay inside the bytes.
        if (bytes.compare (at, 4, "inst") == 0 && size >= 7 && at + 8 + 7 <= bytes.size())
        {
            std::array<int, 7> fields {};
            // The fields are read as signed bytes, since fine tune and gain can be negative. Notes
            // and velocities of 0..127 come out the same either way.
            for (size_t i = 0; i < 7; ++i)
                fields[i] = (int) (signed char) bytes[at + 8 + i];
            return fields;
        }
        // RIFF pads a chunk of odd size with one byte that its size does not count. A seven-byte
        // "inst" chunk therefore takes 8 + 7 + 1 = 16 bytes; without the padding step the walk
        // would read the next id one byte early.
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

// The tag is random, so tests compare the rest of the stem. The 4 must match the length of the tag
// that captureFileTag gives.
juce::String withoutTag (const juce::String& stem)
{
    return stem.dropLastCharacters (4);
}
} // namespace

TEST (CreatorCaptureFiles, NoteNamesUseSharpsWithMiddleCAsC3)
{
    // The octave is note / 12 - 2: 37 is 3 * 12 + 1, hence C#1, and 127 is 10 * 12 + 7, hence G8.
    // The last two cases show that notes outside 0..127 are held at the nearest end.
    const std::pair<int, const char*> cases[] = { { 0, "C-2" }, { 1, "C#-2" }, { 37, "C#1" }, { 60, "C3" }, { 70, "A#3" }, { 127, "G8" }, { -4, "C-2" }, { 300, "G8" } };
    for (const auto& [note, name] : cases)
        EXPECT_EQ (captureNoteName (note), juce::String (name)) << note;
}

TEST (CreatorCaptureFiles, TagsAreTheFourLowestBase36DigitsLeastSignificantFirst)
{
    EXPECT_EQ (captureFileTag (0), "0000");
    EXPECT_EQ (captureFileTag (35), "Z000");
    EXPECT_EQ (captureFileTag (36), "0100");
    EXPECT_EQ (captureFileTag (4 + 3 * 36 + 2 * 1296 + 5 * 46656), "4325");
    EXPECT_EQ (captureFileTag (36LL * 36 * 36 * 36 + 7), "7000"); // the fifth digit is dropped
    EXPECT_EQ (captureFileTag (-1), "FSGS");                      // read as 2^64 - 1
}

TEST (CreatorCaptureFiles, StemTable)
{
    struct Case
    {
        int root, high, roundRobin, count;
        const char* prefix;
    };
    // The RR prefix appears only when the count is above one. The round robin number is held to
    // 1..10, so 15 becomes RR10 and -3 becomes RR1; root 130 and velocity 200 are held at 127.
    const Case cases[] = {
        { 37, 50, 1, 1, "C#1-50-" },
        { 60, 127, 2, 3, "RR2-C3-127-" },
        { 0, 0, 1, 1, "C-2-1-" }, // velocity 0 is named 1
        { 60, 127, 15, 12, "RR10-C3-127-" },
        { 60, 127, -3, 2, "RR1-C3-127-" },
        { 130, 200, 1, 1, "G8-127-" },
    };
    for (const auto& c : cases)
    {
        const auto stem = CorvaneCreatorAutosampleController::buildAutoSampleFileStem (cellAt (c.root, 0, c.high), c.roundRobin, c.count);
        EXPECT_EQ (withoutTag (stem), juce::String (c.prefix));
        EXPECT_TRUE (stem.getLastCharacters (4).containsOnly ("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")) << stem;
    }

    // Each call draws a new tag: many stems for one cell are not all the same.
    juce::StringArray stems;
    // Only distinct stems are added. Repeats among the 20 draws are allowed, as four base-36
    // digits give 1679616 tags and a repeat is possible; the test fails only if all 20 are equal.
    for (int i = 0; i < 20; ++i)
        stems.addIfNotAlreadyThere (CorvaneCreatorAutosampleController::buildAutoSampleFileStem (cellAt (60, 0, 100), 1, 1));
    EXPECT_GT (stems.size(), 1);
}

// A stem that a file in the capture folder already has is not used again: writing it
// would replace an earlier capture. The same seed draws the same tag first, so the
// second stem must come from a further draw.
TEST (CreatorCaptureFiles, AStemThatAFileInTheFolderHasIsDrawnAgain)
{
    const auto folder = test_scratch::freshFolder ("creator-stems");
    const auto cell = cellAt (60, 0, 100);

    juce::Random first (1234);
    const auto taken = CorvaneCreatorAutosampleController::buildAutoSampleFileStem (cell, 1, 1, folder, first);
    // Building a stem only returns a name, so the test has to create the file itself before the
    // folder counts as holding that stem.
    ASSERT_TRUE (folder.getChildFile (taken + ".wav").replaceWithText ("earlier capture"));

    // A fresh generator with the same seed repeats the sequence from its start. Passing `first`
    // again would carry on with later numbers and would give another tag even without a look in
    // the folder.
    juce::Random again (1234);
    const auto next = CorvaneCreatorAutosampleController::buildAutoSampleFileStem (cell, 1, 1, folder, again);
    EXPECT_NE (next, taken);
    // A further draw changes the tag alone; the note and velocity part stays as it was.
    EXPECT_EQ (withoutTag (next), "C3-100-");

    // A release file holds the stem as well.
    juce::Random third (99);
    // No plain .wav with this stem is created, so only the "-release.wav" file can cause the new
    // draw checked below.
    const auto releaseTaken = CorvaneCreatorAutosampleController::buildAutoSampleFileStem (cell, 1, 1, folder, third);
    ASSERT_TRUE (folder.getChildFile (releaseTaken + "-release.wav").replaceWithText ("earlier tail"));
    juce::Random thirdAgain (99);
    EXPECT_NE (CorvaneCreatorAutosampleController::buildAutoSampleFileStem (cell, 1, 1, folder, thirdAgain), releaseTaken);

    // The earlier capture is untouched.
    EXPECT_EQ (folder.getChildFile (taken + ".wav").loadFileAsString(), "earlier capture");
}

TEST (CreatorCaptureFiles, RegionNamesShowTheStoredVelocities)
{
    EXPECT_EQ (makeAutoSampleRegionName (cellAt (60, 90, 127)), "C3 Vel 90-127");
    // Velocity 0 is shown as 0 here, whereas the file stem names it 1.
    EXPECT_EQ (makeAutoSampleRegionName (cellAt (0, 0, 0)), "C-2 Vel 0-0");
}

TEST (CreatorCaptureFiles, LayerTable)
{
    struct Layer
    {
        int id;
        const char* name;
        bool noteOff;
    };
    struct Case
    {
        int count;
        bool release;
        std::vector<Layer> layers;
    };
    // Without release the ids run 1..count. With release each round robin n takes two: 2n - 1 for
    // the note and 2n for its release, so RR3 has 5 and 6. A count of 0 is treated as one, and a
    // single round robin gets names without an RR number.
    const Case cases[] = {
        { 1, false, { { 1, "Layer 1", false } } },
        { 1, true, { { 1, "Note On", false }, { 2, "Release", true } } },
        { 0, false, { { 1, "Layer 1", false } } },
        { 2, false, { { 1, "RR1", false }, { 2, "RR2", false } } },
        { 3, true, { { 1, "RR1", false }, { 2, "RR1 Release", true }, { 3, "RR2", false }, { 4, "RR2 Release", true }, { 5, "RR3", false }, { 6, "RR3 Release", true } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.count) + (c.release ? " with release" : ""));
        juce::Array<SampleMapLayerProjectState> layers;
        juce::Array<int> ids;
        CorvaneCreatorRoundRobin::appendLayerStates (layers, ids, c.count, c.release);
        // Stops the test on a wrong count, because the loop below indexes the expected vector with
        // positions from the actual list.
        ASSERT_EQ (layers.size(), (int) c.layers.size());
        for (int i = 0; i < layers.size(); ++i)
        {
            EXPECT_EQ (layers[i].id, c.layers[(size_t) i].id);
            EXPECT_EQ (layers[i].name, juce::String (c.layers[(size_t) i].name));
            EXPECT_EQ (layers[i].noteOffTrigger, c.layers[(size_t) i].noteOff);
            EXPECT_FALSE (layers[i].solo);
            EXPECT_FALSE (layers[i].mute);
            EXPECT_EQ (layers[i].tiltDb, 0);
            EXPECT_EQ (layers[i].anchorNote, 60);
            EXPECT_EQ (ids[i], c.layers[(size_t) i].id);
        }
    }

    // Above ten round robins: ten layers; ids already listed are not listed twice.
    juce::Array<SampleMapLayerProjectState> layers;
    // The id already listed keeps its place at the front and the missing ones follow in ascending
    // order. Only the id list skips it: the layer with id 3 is still added, which makes ten
    // layers.
    juce::Array<int> ids { 3 };
    CorvaneCreatorRoundRobin::appendLayerStates (layers, ids, 14, false);
    EXPECT_EQ (layers.size(), 10);
    EXPECT_EQ (layers.getLast().name, "RR10");
    EXPECT_EQ (ids, (juce::Array<int> { 3, 1, 2, 4, 5, 6, 7, 8, 9, 10 }));

    // Round robin 12 is held at 10 before the id is worked out: 10 without release, 2 * 10 - 1 =
    // 19 for the note with release, and 2 * 10 = 20 for the release layer. These ids have to agree
    // with those from appendLayerStates, or a region would point at the wrong layer.
    EXPECT_EQ (CorvaneCreatorRoundRobin::noteLayerId (12, false), 10);
    EXPECT_EQ (CorvaneCreatorRoundRobin::noteLayerId (12, true), 19);
    EXPECT_EQ (CorvaneCreatorRoundRobin::releaseLayerId (12), 20);
}

TEST (CreatorCaptureFiles, ChannelSamplesCopyEveryFrameOfEveryChannel)
{
    const auto buffer = testTone (2, 100);
    const auto channels = CorvaneCreatorCapture::toChannelSamples (buffer);
    // The outer vector is indexed by channel and the inner one by frame. Both sizes are asserted
    // before the element access below, since operator[] on a vector checks no bounds.
    ASSERT_EQ (channels.size(), 2u);
    ASSERT_EQ (channels[1].size(), 100u);
    EXPECT_EQ (channels[1][57], buffer.getSample (1, 57));
    // A buffer with two channels but no frames gives an empty outer vector, not two empty
    // channels, so callers can test for audio with a single empty().
    EXPECT_TRUE (CorvaneCreatorCapture::toChannelSamples (juce::AudioBuffer<float> (2, 0)).empty());
    EXPECT_TRUE (CorvaneCreatorCapture::toChannelSamples (juce::AudioBuffer<float>()).empty());
}

TEST (CreatorCaptureFiles, AWrittenCaptureReadsBackWithItsAudioRootAndKeyRange)
{
    const auto folder = test_scratch::freshFolder ("creator-wav");
    // The five values all differ, so a field written in the wrong place of the chunk is noticed.
    const auto region = planRegion (40, 43, 41, 51, 89);

    struct Case
    {
        int channels, bitDepth, subtype;
    };
    // The last case asks for 32 bits and expects a 24-bit file. The bit depth is also part of the
    // file name, so the three cases do not overwrite each other.
    const Case cases[] = { { 2, 24, SF_FORMAT_PCM_24 }, { 1, 16, SF_FORMAT_PCM_16 }, { 2, 32, SF_FORMAT_PCM_24 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels, " + juce::String (c.bitDepth) + " bit");
        const auto buffer = testTone (c.channels, 4800);
        const auto file = folder.getChildFile ("capture-" + juce::String (c.bitDepth) + ".wav");
        juce::String error;
        ASSERT_TRUE (capture_writer::writeBufferToFile (buffer, file, region, 48000, 48000, c.bitDepth, error)) << error;
        EXPECT_TRUE (error.isEmpty());

        const auto read = sample_file_test_wav::readWithSndfile (file);
        ASSERT_TRUE (read.opened);
        EXPECT_EQ (read.info.samplerate, 48000);
        EXPECT_EQ (read.info.channels, c.channels);
        EXPECT_EQ (read.info.frames, 4800);
        EXPECT_EQ (read.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
        EXPECT_EQ (read.info.format & SF_FORMAT_SUBMASK, c.subtype);

        // One 24-bit step is 2^-23, about 1.19e-7, so a tolerance of 1e-7 rejects a sample that is
        // one step off. The tone is not aligned to 16-bit steps, so that case may differ by one
        // step of 1/32768.
        const float tolerance = c.bitDepth == 16 ? 1.0f / 32768.0f : 1.0e-7f;
        // Includes the first and the last frame, where a shifted or shortened file would show.
        for (int frame : { 0, 1, 777, 4799 })
            for (int channel = 0; channel < c.channels; ++channel)
                EXPECT_NEAR (read.sample (frame, channel), buffer.getSample (channel, frame), tolerance) << frame;

        // The root through libsndfile, no loop; root, keys and velocities in the file's own chunk.
        ASSERT_TRUE (read.hasInstrument);
        EXPECT_EQ (read.instrument.basenote, 41);
        EXPECT_EQ (read.instrument.loop_count, 0);
        const auto inst = instrumentChunkOf (file);
        ASSERT_TRUE (inst.has_value());
        EXPECT_EQ ((*inst)[0], 41);
        EXPECT_EQ ((*inst)[3], 40);
        EXPECT_EQ ((*inst)[4], 43);
        EXPECT_EQ ((*inst)[5], 51);
        EXPECT_EQ ((*inst)[6], 89);
    }
}

TEST (CreatorCaptureFiles, WriteFailuresAreReportedInOneSentence)
{
    const auto folder = test_scratch::freshFolder ("creator-wav-errors");
    juce::String error;
    // The buffer has channels but no frames. That is a failure with a message, and no file is left
    // behind, as checked below.
    EXPECT_FALSE (capture_writer::writeBufferToFile (juce::AudioBuffer<float> (2, 0), folder.getChildFile ("a.wav"), {}, 44100, 44100, 16,
                                                     error));
    EXPECT_EQ (error, "Capture finished without any audio to write.");
    EXPECT_FALSE (folder.getChildFile ("a.wav").exists());

    // A folder where the file should go: the writer's own sentence, and the folder stays.
    const auto blocked = folder.getChildFile ("blocked.wav");
    ASSERT_TRUE (blocked.createDirectory());
    // The tone has 64 frames, so this call gets past the check for empty audio and fails because
    // of the path.
    EXPECT_FALSE (capture_writer::writeBufferToFile (testTone (1, 64), blocked, {}, 44100, 44100, 16, error));
    EXPECT_TRUE (error.endsWithChar ('.')) << error;
    EXPECT_FALSE (error.isEmpty());
    EXPECT_TRUE (blocked.isDirectory());
}

TEST (CreatorCaptureFiles, RegionStatesOfWrittenCaptures)
{
    const auto region = planRegion (36, 39, 37, 0, 50);
    // The test never creates this file: the state is filled from the arguments alone, and the path
    // is only stored.
    const auto file = juce::File ("/tmp/somewhere/C#1-50-ABCD.wav");

    const auto mono = capture_writer::makeRegionState (file, "C#1 Vel 0-50", 3, region, 48000, 1);
    EXPECT_EQ (mono.filePath, file.getFullPathName());
    EXPECT_EQ (mono.name, "C#1 Vel 0-50");
    EXPECT_EQ (mono.layerId, 3);
    EXPECT_EQ (mono.lowNote, 36);
    EXPECT_EQ (mono.highNote, 39);
    EXPECT_EQ (mono.rootNote, 37);
    EXPECT_EQ (mono.lowVelocity, 0);
    EXPECT_EQ (mono.highVelocity, 50);
    EXPECT_EQ (mono.sampleRate, 48000);
    EXPECT_EQ (mono.sourceNumChannels, 1);
    EXPECT_EQ (mono.channelModeId, 4); // the mean of both channels, as any mono file
    EXPECT_TRUE (mono.cameFromMetadata);
    // Compared with a default-constructed state, so the test holds whichever kind is the default.
    EXPECT_EQ (mono.source.kind, SampleMapRegionProjectState().source.kind);

    // A sample rate of 0 is stored as 1, and below a channel count of 0 is also stored as 1, so
    // the region state holds neither as zero.
    const auto stereo = capture_writer::makeRegionState (file, "x", 1, region, 0, 2);
    EXPECT_EQ (stereo.channelModeId, 1);
    EXPECT_EQ (stereo.sampleRate, 1);
    const auto none = capture_writer::makeRegionState (file, "x", 1, region, 44100, 0);
    EXPECT_EQ (none.sourceNumChannels, 1);
    EXPECT_EQ (captureChannelModeId (1), 4);
    EXPECT_EQ (captureChannelModeId (2), 1);
}

TEST (CreatorCaptureFiles, TheWriterNamesWritesAndPlacesSustainAndReleaseFiles)
{
    const auto folder = test_scratch::freshFolder ("creator-writer");
    const auto sustain = testTone (2, 2000);
    const auto release = testTone (2, 500);

    CorvaneCreatorCaptureWriter::Request request;
    request.captureFolder = folder;
    // Root 60, velocities 90..127 and keys 58..61, the same ranges as the plan region on the next
    // line. The stem and the region name checked below show this root and these velocities.
    request.cell = { 60, 4, 90, 127, 4, 58, 61 };
    request.planRegion = planRegion (58, 61, 60, 90, 127);
    request.roundRobin = 2;
    request.roundRobinCount = 3;
    request.captureRelease = true;
    request.sampleRate = 44100;
    request.bitDepth = 16;
    // The request holds pointers to the buffers, so they must outlive each write that uses it.
    request.sustain = &sustain;
    request.release = &release;

    juce::String error;
    const auto result = CorvaneCreatorCaptureWriter::write (request, error);
    ASSERT_TRUE (result.has_value()) << error;
    EXPECT_TRUE (result->sustainFile.existsAsFile());
    EXPECT_TRUE (result->sustainFile.getFileName().startsWith ("RR2-C3-127-"));
    // The release file reuses the stem of the sustain file, tag included, which keeps the pair
    // recognisable in the folder.
    EXPECT_EQ (result->releaseFile.getFileName(), result->sustainFile.getFileNameWithoutExtension() + "-release.wav");
    EXPECT_EQ (sample_file_test_wav::readWithSndfile (result->releaseFile).info.frames, 500);
    // Round robin 2 with release capture: 2 * 2 - 1 = 3 for the sustain layer and 2 * 2 = 4 for
    // the release layer.
    EXPECT_EQ (result->sustainRegion.layerId, 3);
    EXPECT_EQ (result->sustainRegion.name, "C3 Vel 90-127");
    ASSERT_TRUE (result->releaseRegion.has_value());
    EXPECT_EQ (result->releaseRegion->layerId, 4);
    EXPECT_EQ (result->releaseRegion->name, "C3 Vel 90-127 Release");
    EXPECT_EQ (result->releaseRegion->filePath, result->releaseFile.getFullPathName());

    // Without release capture, or with an empty tail, only the sustain file is written.
    request.captureRelease = false;
    auto plain = CorvaneCreatorCaptureWriter::write (request, error);
    ASSERT_TRUE (plain.has_value()) << error;
    EXPECT_EQ (plain->releaseFile, juce::File());
    EXPECT_FALSE (plain->releaseRegion.has_value());
    // With release off the ids are no longer interleaved, so round robin 2 is simply layer 2.
    EXPECT_EQ (plain->sustainRegion.layerId, 2);

    const juce::AudioBuffer<float> emptyTail (2, 0);
    request.captureRelease = true;
    request.release = &emptyTail;
    auto noTail = CorvaneCreatorCaptureWriter::write (request, error);
    ASSERT_TRUE (noTail.has_value()) << error;
    EXPECT_FALSE (noTail->releaseRegion.has_value());

    // Two files from the first write and one from each of the other two make four. All three
    // writes use the same cell, so the count also shows that each drew a new stem instead of
    // replacing an earlier capture.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.wav").size(), 4);
}
