/*
 * Reads sample files through two paths and checks what each returns: a full load into a
 * LoadedWaveformData record, and an import that yields an optional sample record, with or without
 * its audio. Each test builds its files in a scratch folder, mostly byte by byte, so that a header
 * can claim things the file doesn't hold. Records handed to failing loads start out filled with
 * leftovers, and a shared check then demands the default values. The damaged files go through both
 * paths and must give the same sentence from each. The two differ on a valid file without frames,
 * which the load refuses and the import accepts.
 */
#include "model/SampleFileTestSupport.h"

#include "model/SampleMapFileOperations.h"
#include "model/files/WaveformFileIO.h"
#include "model/files/WaveformFileSave.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
using namespace sample_file_test;
using waveform_file_io::LoadedWaveformData;

// The state a failed load must leave behind. It isn't all zeros: the channel list is empty while
// the channel count is 1, and rate and bit depth stand at 44100 and 24. A changed default has to
// be changed here too.
void expectDefaults (const LoadedWaveformData& d)
{
    EXPECT_TRUE (d.analysisSamples.empty());
    EXPECT_TRUE (d.channels.empty());
    EXPECT_TRUE (d.filePath.isEmpty());
    EXPECT_EQ (d.sampleRate, 44100);
    EXPECT_EQ (d.bitDepth, 24);
    EXPECT_EQ (d.numChannels, 1);
    EXPECT_EQ (d.totalFrames, 0);
    EXPECT_EQ (d.clipPoints, WaveformClipPoints {});
}

// A record left over from an earlier read, so a failed read must reset it.
LoadedWaveformData staleRecord()
{
    // The values set here differ from the ones expectDefaults demands, for instance rate 8000
    // against 44100 and 2 frames against 0, so a field that a failed load forgets to reset shows
    // up.
    LoadedWaveformData d;
    d.channels = { { 1.0f, 2.0f } };
    d.analysisSamples = { 1.0f, 2.0f };
    d.filePath = "/old";
    d.sampleRate = 8000;
    d.totalFrames = 2;
    d.clipPoints.loopStart = 1;
    return d;
}

TEST (WaveformFileIO, ReadsEveryChannelRateAndBitDepth)
{
    const auto folder = scratchFolder ("read-channels");
    // The samples must survive a 24-bit file without rounding, because the loaded channels are
    // compared below for exact equality.
    const auto channels = gridChannels (6, 777, 24, 21);
    std::cout << "seed 21\n";

    waveform_file_io::SaveRequest request;
    request.targetFile = folder.getChildFile ("six.wav");
    request.channelSamples = &channels;
    request.sourceSampleRate = 96000;
    request.totalFrames = 777;
    // The range end is inclusive: 776 is the last of 777 frames. One less would drop a frame and
    // fail the frame count below.
    request.rangeEnd = 776;
    juce::String error;
    ASSERT_TRUE (waveform_file_io::saveRangeToFile (request, error)) << error;

    // Starting from leftovers also tests the successful read: the old path, rate and loop start of
    // 1 must be replaced, the loop start by -1 because this file has no loop.
    auto data = staleRecord();
    ASSERT_TRUE (waveform_file_io::loadFromFile (request.targetFile, data, error)) << error;
    EXPECT_EQ (data.numChannels, 6);
    EXPECT_EQ (data.channels, channels);
    EXPECT_EQ (data.sampleRate, 96000);
    EXPECT_EQ (data.bitDepth, 24);
    EXPECT_EQ (data.totalFrames, 777);
    EXPECT_EQ (data.filePath, request.targetFile.getFullPathName());
    // The values go by position: sample start, sample end, loop start, loop end, then three that
    // stay 0 here. Ends are inclusive, and -1 means no loop.
    EXPECT_EQ (data.clipPoints, (WaveformClipPoints { 0, 776, -1, -1, 0, 0, 0 }));

    ASSERT_EQ (data.analysisSamples.size(), 777u);

    for (size_t j = 0; j < 777; ++j)
    {
        // The mix is compared exactly, so this repeats its arithmetic: a float sum in channel
        // order, then a multiplication by 1/6. Adding in another order or dividing by 6 could
        // round differently in the last bit and fail.
        float sum = 0.0f;

        for (const auto& c : channels)
            sum += c[j];

        ASSERT_EQ (data.analysisSamples[j], sum * (1.0f / 6.0f)) << j;
    }
}

TEST (WaveformFileIO, OneFrameFileAndContentOverExtension)
{
    const auto folder = scratchFolder ("read-one-frame");

    // A one-frame WAV with a loop far beyond it: the loop becomes that one frame.
    const auto one = writeBytes (folder.getChildFile ("one.wav"),
                                 simpleWav (1, 44100, 1, { riffChunk ("smpl", smplBody (60, 5, 9)) }));
    // One record serves both reads in this test, so the second must replace the single frame and
    // the 0..0 loop of the first.
    LoadedWaveformData data;
    ASSERT_TRUE (waveform_file_io::loadFromFile (one, data));
    EXPECT_EQ (data.totalFrames, 1);
    EXPECT_EQ (data.clipPoints, (WaveformClipPoints { 0, 0, 0, 0, 0, 0, 0 }));

    // No extension check: AIFF content under a .wav name reads.
    const auto disguised = writeBytes (folder.getChildFile ("aiff-inside.wav"),
                                       aiffFile ({ aiffChunk ("COMM", aiffCommBody (2, 50, 16, 48000)),
                                                   aiffChunk ("SSND", aiffSsndBody (2, 50)) }));
    ASSERT_TRUE (waveform_file_io::loadFromFile (disguised, data));
    EXPECT_EQ (data.numChannels, 2);
    EXPECT_EQ (data.totalFrames, 50);
    EXPECT_EQ (data.sampleRate, 48000);
    EXPECT_EQ (data.bitDepth, 16);
    // Frame 0 of the second channel is stored as 1000 - 10000 = -9000, and 16-bit samples are
    // divided by 32768, which gives about -0.2747. Checking channel 1 rather than 0 also catches
    // swapped channels.
    EXPECT_FLOAT_EQ (data.channels[1][0], (1000 - 10000) / 32768.0f);
}

TEST (WaveformFileIO, MissingFoldersAndEmptyFilesFail)
{
    const auto folder = scratchFolder ("read-missing");
    // A folder whose name ends like a sample file, so the load has to look at what is there and
    // not at the name.
    folder.getChildFile ("kick.wav").createDirectory();
    // This file has a valid header and zero frames, while nothing.wav below has no bytes at all.
    // The first is recognised as audio and refused for being empty; the second isn't recognised as
    // a format.
    writeBytes (folder.getChildFile ("empty.wav"), simpleWav (2, 44100, 0));
    folder.getChildFile ("text.wav").replaceWithText ("not audio at all");
    folder.getChildFile ("nothing.wav").replaceWithText ("");

    struct Case
    {
        juce::File file;
        const char* message;
    };

    const Case cases[] = {
        { juce::File(), "The sample file doesn't exist." },
        { folder.getChildFile ("absent.wav"), "The sample file doesn't exist." },
        { folder.getChildFile ("kick.wav"), "That path is a folder, not a sample file." },
        { folder.getChildFile ("empty.wav"), "The sample file holds no audio." },
        { folder.getChildFile ("text.wav"), "The file isn't in a readable audio format." },
        { folder.getChildFile ("nothing.wav"), "The file isn't in a readable audio format." },
    };

    for (const auto& c : cases)
    {
        auto data = staleRecord();
        juce::String error;
        EXPECT_FALSE (waveform_file_io::loadFromFile (c.file, data, error)) << c.file.getFullPathName();
        EXPECT_EQ (error, c.message);
        expectDefaults (data);

        // The overload without an error text gets its own leftovers, since the record used above
        // has already been reset and would prove nothing.
        auto quiet = staleRecord();
        EXPECT_FALSE (waveform_file_io::loadFromFile (c.file, quiet));
        expectDefaults (quiet);
    }
}

// A FLAC stream header whose STREAMINFO claims `totalSamples` frames, without any audio.
Bytes flacHeaderOnly (uint64_t totalSamples)
{
    Bytes b;
    // After the stream marker, 0x80 flags the last metadata block with type 0, STREAMINFO, and the
    // next three bytes give its length, 34. Those 34 bytes are 2 + 2 for the block sizes, 3 + 3
    // for the frame sizes, 8 for the packed fields and 16 for the checksum.
    b.id ("fLaC").u8 (0x80).u8 (0).u8 (0).u8 (34);
    // Smallest and largest block are both 4096 samples; a frame size of 0 means unknown in this
    // format.
    b.be16 (4096).be16 (4096).u8 (0).u8 (0).u8 (0).u8 (0).u8 (0).u8 (0);
    // 20 bits rate (44100), 3 bits channels-1 (0), 5 bits bps-1 (15), 36 bits total samples
    const uint64_t packed = (uint64_t (44100) << 44) | (uint64_t (0) << 41) | (uint64_t (15) << 36) | (totalSamples & 0xfffffffffull);

    // FLAC stores its numbers with the high byte first, so the top byte goes out first.
    for (int shift = 56; shift >= 0; shift -= 8)
        b.u8 (uint8_t (packed >> shift));

    return b.zeros (16);
}

// Damaged and incomplete files give their sentence and never a crash, a huge
// allocation or silence in place of missing audio.
TEST (WaveformFileIO, DamagedFilesGiveAClearError)
{
    const auto folder = scratchFolder ("read-damaged");
    const auto fmt = riffChunk ("fmt ", wavFmtBody (2, 44100, 16));
    // 100 stereo frames of 16 bits make 100 x 4 = 400 bytes, a sound data chunk. In the cases that
    // include it, the fault lies in another chunk.
    const auto data400 = riffChunk ("data", pcm16Ramp (2, 100));

    // The count says 1000 cue points, but the 24 bytes after it have room for just one.
    Bytes cueTooMany;
    cueTooMany.le32 (1000).zeros (24);

    // The count says 50 markers and one follows: id 1, position 10 and a one-letter name with its
    // length byte in front.
    Bytes markTooMany;
    markTooMany.be16 (50).be16 (1).be32 (10).u8 (1).u8 ('a');

    const auto comm = aiffChunk ("COMM", aiffCommBody (1, 100, 16, 44100));

    // The offset field is unsigned, so -1000 is stored as 4294966296, far beyond the 200 bytes
    // that follow. Read as signed, it would point before the chunk's data instead.
    Bytes ssndNegativeOffset;
    ssndNegativeOffset.be32 (uint32_t (-1000)).be32 (0).zeros (200);

    struct Case
    {
        const char* name;
        Bytes bytes;
        const char* message;
    };

    // The numbers are picked to strain size arithmetic. 0x10000000 loops of 24 bytes come to
    // 6442450944 bytes, which no longer fits 32 bits and would wrap to a smaller size. The two
    // FLAC files are 42 bytes long: one claims 100000000 frames, more than it can hold, the other
    // 4294967280, which also exceeds a signed 32-bit count and must give the "too large" sentence.
    const Case cases[] = {
        { "smpl-past-end.wav", wavFile ({ fmt, data400, riffChunk ("smpl", smplBody (60, 0, 10), 0x7ffffff0) }),
          "The sample file is damaged: its \"smpl\" chunk runs past the end of the file." },
        { "smpl-loops.wav", wavFile ({ fmt, riffChunk ("smpl", smplBody (60, 0, 10, 0x10000000)), data400 }),
          "The sample file is damaged: its \"smpl\" chunk lists more loops than it holds." },
        { "smpl-short.wav", wavFile ({ fmt, riffChunk ("smpl", Bytes().zeros (20)), data400 }),
          "The sample file is damaged: its \"smpl\" chunk is too short." },
        { "cue.wav", wavFile ({ fmt, riffChunk ("cue ", cueTooMany), data400 }),
          "The sample file is damaged: its \"cue\" chunk lists more cue points than it holds." },
        { "inst.wav", wavFile ({ fmt, data400, riffChunk ("inst", Bytes().zeros (7), 1000000000) }),
          "The sample file is damaged: its \"inst\" chunk runs past the end of the file." },
        { "channels.wav", wavFile ({ riffChunk ("fmt ", wavFmtBody (100, 44100, 16)), riffChunk ("data", Bytes().zeros (2000)) }),
          "The sample file has 100 channels; at most 64 can be loaded." },
        { "bits.wav", wavFile ({ riffChunk ("fmt ", wavFmtBody (2, 44100, 12)), riffChunk ("data", Bytes().zeros (300)) }),
          "The sample file's bit depth of 12 bits can't be read." },
        { "mark.aif", aiffFile ({ comm, aiffChunk ("MARK", markTooMany), aiffChunk ("SSND", aiffSsndBody (1, 100)) }),
          "The sample file is damaged: its \"MARK\" chunk lists more markers than it holds." },
        { "no-ssnd.aif", aiffFile ({ comm }), "The sample file is damaged: it has a format chunk but no audio data chunk." },
        { "data-header-only.wav", wavFile ({ fmt, riffChunk ("data", Bytes(), 4000) }),
          "The sample file is incomplete: its audio data ends before the length its header gives." },
        { "ssnd-offset.aif", aiffFile ({ comm, aiffChunk ("SSND", ssndNegativeOffset) }),
          "The sample file is damaged: its \"SSND\" chunk points outside its audio data." },
        { "inst.aif", aiffFile ({ comm, aiffChunk ("SSND", aiffSsndBody (1, 100)), aiffChunk ("INST", Bytes().zeros (20), 0x7fffffff) }),
          "The sample file is damaged: its \"INST\" chunk runs past the end of the file." },
        { "claims.flac", flacHeaderOnly (100000000), "The sample file is damaged: its header claims more audio than the file can hold." },
        { "huge.flac", flacHeaderOnly (0xfffffff0u), "The sample file is too large to load." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeBytes (folder.getChildFile (c.name), c.bytes);

        auto data = staleRecord();
        juce::String error;
        EXPECT_FALSE (waveform_file_io::loadFromFile (file, data, error));
        EXPECT_EQ (error, c.message);
        expectDefaults (data);

        juce::String importError;
        EXPECT_FALSE (sample_map_file_operations::readImportedSampleInfo (file, true, 0, importError).has_value());
        // The last argument 1 makes the import ignore metadata, and no audio is asked for either,
        // yet the file must still be refused: damage in a loop or marker chunk counts even when
        // its contents wouldn't be used.
        EXPECT_FALSE (sample_map_file_operations::readImportedSampleInfo (file, false, 1).has_value());
        EXPECT_EQ (importError, c.message);
    }
}

// Chunks the system never consults but whose parsing is unbounded (deeply nested XML,
// label lists of empty entries) are skipped; the loop after them still reads.
TEST (WaveformFileIO, UnboundedMetadataChunksAreSkipped)
{
    const auto folder = scratchFolder ("read-skipped");

    Bytes nestedXml;
    nestedXml.raw ("<?xml version=\"1.0\"?>", 21);

    // The tags are never closed, so a recursive parser would descend 200000 levels and could
    // exhaust the stack.
    for (int i = 0; i < 200000; ++i)
        nestedXml.raw ("<a>", 3);

    Bytes labels;
    labels.id ("adtl");

    // Each entry is only a name and a length of 0, 8 bytes in all, so 100000 of them fit in 800
    // kB. A reader that advanced by the stated length alone would never move on.
    for (int i = 0; i < 100000; ++i)
        labels.id ("labl").le32 (0);

    Bytes shortTags;
    shortTags.zeros (5);

    const auto wav = writeBytes (folder.getChildFile ("skipped.wav"),
                                 simpleWav (1, 44100, 2000, { riffChunk ("iXML", nestedXml), riffChunk ("axml", nestedXml), riffChunk ("LIST", labels), riffChunk ("smpl", smplBody (62, 100, 1500)) }));

    // The clock starts after the file is written, so the limit below covers just the load and the
    // import. Five seconds is generous for 2000 frames but leaves room for slow machines.
    const auto started = std::chrono::steady_clock::now();
    LoadedWaveformData data;
    juce::String error;
    ASSERT_TRUE (waveform_file_io::loadFromFile (wav, data, error)) << error;
    EXPECT_EQ (data.totalFrames, 2000);
    EXPECT_EQ (data.clipPoints.loopStart, 100);
    EXPECT_EQ (data.clipPoints.loopEnd, 1500);
    EXPECT_EQ (sample_map_file_operations::readImportedSampleInfo (wav, false, 0)->rootNote, 62);
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (5));

    // An AIFF tag list shorter than one tag.
    const auto aif = writeBytes (folder.getChildFile ("tags.aif"),
                                 aiffFile ({ aiffChunk ("COMM", aiffCommBody (1, 100, 16, 44100)), aiffChunk ("cate", shortTags),
                                             aiffChunk ("SSND", aiffSsndBody (1, 100)) }));
    ASSERT_TRUE (waveform_file_io::loadFromFile (aif, data, error)) << error;
    EXPECT_EQ (data.totalFrames, 100);
}

//==============================================================================
TEST (SampleMapFileOperations, SupportedFilesByExtension)
{
    const auto folder = scratchFolder ("supported");
    // Every name gets the same valid WAV bytes, so the answers below can differ only through the
    // extension. The mixed case shows that upper and lower case count alike.
    const auto wav = simpleWav (2, 48000, 10);

    for (const char* name : { "kick.wav", "kick.AIFF", "kick.aif", "kick.FLAC", "kick.MP3", "kick" })
        writeBytes (folder.getChildFile (name), wav);

    folder.getChildFile ("dir.wav").createDirectory();

    using sample_map_file_operations::isSupportedAudioFile;
    EXPECT_TRUE (isSupportedAudioFile (folder.getChildFile ("kick.wav")));
    EXPECT_TRUE (isSupportedAudioFile (folder.getChildFile ("kick.AIFF")));
    EXPECT_TRUE (isSupportedAudioFile (folder.getChildFile ("kick.aif")));
    EXPECT_TRUE (isSupportedAudioFile (folder.getChildFile ("kick.FLAC")));
    EXPECT_FALSE (isSupportedAudioFile (folder.getChildFile ("kick.MP3")));
    EXPECT_FALSE (isSupportedAudioFile (folder.getChildFile ("kick")));
    EXPECT_FALSE (isSupportedAudioFile (folder.getChildFile ("dir.wav")));
    EXPECT_FALSE (isSupportedAudioFile (folder.getChildFile ("absent.wav")));
    EXPECT_FALSE (isSupportedAudioFile (juce::File()));

    EXPECT_FALSE (sample_map_file_operations::readImportedSampleInfo (folder.getChildFile ("kick.MP3"), true, 0).has_value());
    EXPECT_FALSE (sample_map_file_operations::readImportedSampleInfo (folder.getChildFile ("dir.wav"), true, 0).has_value());

    // The extension decides support; the content decides the reader.
    const auto info = sample_map_file_operations::readImportedSampleInfo (folder.getChildFile ("kick.AIFF"), false, 0);
    ASSERT_TRUE (info.has_value());
    EXPECT_EQ (info->numChannels, 2);
}

// The import opens the file once and answers every refusal from that opening: each
// path gives the sentence of what is there, and a link reads as the file it names.
TEST (SampleMapFileOperations, EachRefusalGivesItsSentence)
{
    const auto folder = scratchFolder ("import-refusals");
    const auto kick = writeBytes (folder.getChildFile ("kick.wav"), simpleWav (2, 48000, 10));
    // Its contents would read as a WAV, so the refusal can come only from the extension.
    writeBytes (folder.getChildFile ("kick.mp3"), simpleWav (2, 48000, 10));
    folder.getChildFile ("dir.wav").createDirectory();
    folder.getChildFile ("text.wav").replaceWithText ("not audio at all");
    const auto link = folder.getChildFile ("link.wav");
    const auto dangling = folder.getChildFile ("dangling.wav");
    ASSERT_TRUE (kick.createSymbolicLink (link, true));
    // gone.wav is never created, so this link exists but leads nowhere. The call is made on the
    // target and takes the link to create as its argument.
    ASSERT_TRUE (folder.getChildFile ("gone.wav").createSymbolicLink (dangling, true));

    const juce::String notSupported = "The file isn't a WAV, AIFF or FLAC file.";
    struct Case
    {
        const char* what;
        juce::File file;
        juce::String error; // empty: the file reads
    };

    const Case cases[] = {
        { "a WAV file", kick, {} },
        { "a link to it", link, {} },
        { "another extension", folder.getChildFile ("kick.mp3"), notSupported },
        { "a folder", folder.getChildFile ("dir.wav"), notSupported },
        { "nothing there", folder.getChildFile ("absent.wav"), notSupported },
        { "a dangling link", dangling, notSupported },
        { "no path", juce::File(), notSupported },
        { "no audio inside", folder.getChildFile ("text.wav"), "The file isn't in a readable audio format." },
    };

    // Both modes must give the same answer, so leaving out the audio can't turn a refusal into a
    // record.
    for (const auto& c : cases)
        for (const bool withAudio : { false, true })
        {
            SCOPED_TRACE (juce::String (c.what) + (withAudio ? ", with its audio" : ", header only"));
            // A successful import must clear this text, as the two readable cases expect an empty
            // error.
            juce::String error = "stale";
            const auto info = sample_map_file_operations::readImportedSampleInfo (c.file, withAudio, 0, error);
            EXPECT_EQ (error, c.error);
            ASSERT_EQ (info.has_value(), c.error.isEmpty());

            if (info.has_value())
            {
                // The record keeps the path that was asked for: for the link it is link.wav, not
                // kick.wav, though the audio comes from the latter.
                EXPECT_EQ (info->file, c.file);
                EXPECT_EQ (info->numChannels, 2);
                EXPECT_EQ (info->sampleRate, 48000);
                EXPECT_EQ (info->sampleData != nullptr, withAudio);
                if (withAudio)
                {
                    EXPECT_EQ (info->sampleData->getNumFrames(), 10);
                }
            }
        }
}

TEST (SampleMapFileOperations, ImportedSampleRecord)
{
    const auto folder = scratchFolder ("imported");
    const auto file = writeBytes (folder.getChildFile ("Piano C3.wav"),
                                  simpleWav (2, 48000, 300, { riffChunk ("smpl", smplBody (48, 20, 250)) }));

    const auto info = sample_map_file_operations::readImportedSampleInfo (file, true, 0);
    ASSERT_TRUE (info.has_value());
    EXPECT_EQ (info->file, file);
    EXPECT_EQ (info->fileName, "Piano C3.wav");
    EXPECT_EQ (info->source.kind, 1);
    EXPECT_EQ (info->source.sourceFilePath, file.getFullPathName());
    EXPECT_EQ (info->source.displayName, "Piano C3");
    EXPECT_TRUE (info->groupName.isEmpty());
    EXPECT_FALSE (info->groupIndex.has_value());
    EXPECT_FALSE (info->loopModeId.has_value());
    EXPECT_EQ (info->sampleRate, 48000);
    EXPECT_EQ (info->numChannels, 2);
    EXPECT_EQ (info->rootNote, 48);
    // The last of 300 frames is 299, and the loop 20..250 is taken from the "smpl" chunk as it
    // stands, since it lies within the file.
    EXPECT_EQ (info->clipPoints, (WaveformClipPoints { 0, 299, 20, 250, 0, 0, 0 }));
    ASSERT_NE (info->sampleData, nullptr);
    ASSERT_EQ (info->sampleData->getNumChannels(), 2);
    EXPECT_EQ (info->sampleData->getNumFrames(), 300);
    // Channel 0, frame 1 is stored as 37 - 10000 = -9963, which divided by 32768 gives about
    // -0.3040.
    EXPECT_FLOAT_EQ (info->sampleData->floatChannels()[0][1], (37 - 10000) / 32768.0f);

    // Without the data: no audio, the rest filled.
    const auto light = sample_map_file_operations::readImportedSampleInfo (file, false, 0);
    ASSERT_TRUE (light.has_value());
    EXPECT_EQ (light->sampleData, nullptr);
    EXPECT_EQ (light->sampleRate, 48000);
    EXPECT_EQ (light->clipPoints, info->clipPoints);

    // Metadata ignored: the whole file, no loop, no mapping.
    const auto plain = sample_map_file_operations::readImportedSampleInfo (file, false, 1);
    ASSERT_TRUE (plain.has_value());
    EXPECT_EQ (plain->clipPoints, (WaveformClipPoints { 0, 299, -1, -1, 0, 0, 0 }));
    // The file is still named "Piano C3" here, so a root note isn't taken from the name when the
    // metadata is ignored.
    EXPECT_FALSE (plain->rootNote.has_value());

    // A supported file without frames still gives a record, with empty channels.
    const auto empty = writeBytes (folder.getChildFile ("empty.wav"), simpleWav (2, 44100, 0));
    const auto none = sample_map_file_operations::readImportedSampleInfo (empty, true, 0);
    ASSERT_TRUE (none.has_value());
    EXPECT_EQ (none->clipPoints->sampleStart, 0);
    // The usual last frame, count minus 1, would be -1 for an empty file; the end is held at 0
    // instead.
    EXPECT_EQ (none->clipPoints->sampleEnd, 0);
    // Asking for audio gives a data object even without frames: two channels of length 0, not
    // null, which is kept for imports that didn't ask for audio.
    ASSERT_NE (none->sampleData, nullptr);
    EXPECT_EQ (none->sampleData->getNumChannels(), 2);
    EXPECT_EQ (none->sampleData->getNumFrames(), 0);
}
} // namespace
