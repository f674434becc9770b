#include "model/SampleFileTestSupport.h"
#include "model/SampleFileTestWav.h"

#include "model/SampleMapFileOperations.h"
#include "model/files/SampleFileReader.h"
#include "model/files/SampleFileStructureCheck.h"
#include "model/files/WaveformFileIO.h"
#include "model/files/WaveformFileSave.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <functional>
#include <fcntl.h>
#include <future>
#include <iostream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

// Sample files as other programs and damaged disks leave them: written by libsndfile,
// chunks in any order, cut short, hostile counts, odd chunk layouts, paths that are not
// regular files.
namespace
{
using namespace sample_file_test;

//==============================================================================
struct SndfileFileShape
{
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    int channels = 1;
    int frames = 0;
    bool instrument = false;
    int basenote = 0, detune = 0, gain = 0;
    int keyLow = 0, keyHigh = 127, velocityLow = 1, velocityHigh = 127;
    int loopStart = -1, loopEnd = -1; // as SF_INSTRUMENT takes them
};

// A ramp written through libsndfile's own API, with its instrument record when asked.
juce::File writeWithSndfile (const juce::File& file, const SndfileFileShape& shape)
{
    file.deleteFile();
    SF_INFO info {};
    info.samplerate = 44100;
    info.channels = shape.channels;
    info.format = shape.format;

    SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    EXPECT_NE (sf, nullptr) << sf_strerror (nullptr);

    if (sf == nullptr)
        return file;

    if (shape.instrument)
    {
        SF_INSTRUMENT inst {};
        inst.basenote = (char) shape.basenote;
        inst.detune = (char) shape.detune;
        inst.gain = shape.gain;
        inst.key_lo = (char) shape.keyLow;
        inst.key_hi = (char) shape.keyHigh;
        inst.velocity_lo = (char) shape.velocityLow;
        inst.velocity_hi = (char) shape.velocityHigh;

        if (shape.loopStart >= 0)
        {
            inst.loop_count = 1;
            inst.loops[0].mode = SF_LOOP_FORWARD;
            inst.loops[0].start = (unsigned int) shape.loopStart;
            inst.loops[0].end = (unsigned int) shape.loopEnd;
            inst.loops[0].count = 0;
        }

        EXPECT_EQ (sf_command (sf, SFC_SET_INSTRUMENT, &inst, sizeof (inst)), SF_TRUE);
    }

    std::vector<short> samples ((size_t) (shape.frames * shape.channels));

    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (short) ((int) (i * 37) % 20000 - 10000);

    EXPECT_EQ (sf_writef_short (sf, samples.data(), shape.frames), shape.frames);
    sf_close (sf);
    return file;
}

// An RF64 file: "ds64" gives `ds64DataLength`, the "data" chunk says 0xFFFFFFFF.
Bytes rf64File (int64_t ds64DataLength, const Bytes& audio)
{
    Bytes body;
    body.id ("WAVE");
    Bytes ds64;
    ds64.le32 (0).le32 (0).le32 (uint32_t (ds64DataLength)).le32 (uint32_t (uint64_t (ds64DataLength) >> 32));
    ds64.le32 (0).le32 (0).le32 (0);
    body.append (riffChunk ("ds64", ds64));
    body.append (riffChunk ("fmt ", wavFmtBody (1, 44100, 16)));
    body.id ("data").le32 (0xffffffffu).append (audio);

    Bytes file;
    file.id ("RF64").le32 (0xffffffffu).append (body);
    // The RIFF size of "ds64": the whole file less the first 8 bytes.
    const auto riffSize = uint64_t (file.size() - 8);

    for (int i = 0; i < 4; ++i)
        file.data[20 + (size_t) i] = uint8_t (riffSize >> (8 * i));

    return file;
}

struct ReadOutcome
{
    bool loaded = false;
    int64_t frames = -1;
    juce::String message; // the warning when loaded, else the error
    WaveformClipPoints clip;
    std::optional<int> root;
};

ReadOutcome readBothWays (const juce::File& file)
{
    ReadOutcome outcome;
    waveform_file_io::LoadedWaveformData data;
    juce::String error;
    outcome.loaded = waveform_file_io::loadFromFile (file, data, error);
    outcome.frames = outcome.loaded ? data.totalFrames : -1;
    outcome.message = outcome.loaded ? data.warning : error;
    outcome.clip = data.clipPoints;

    // The import reads the same file the same way, with and without its audio.
    juce::String importError;
    const auto info = sample_map_file_operations::readImportedSampleInfo (file, true, 0, importError);
    const auto light = sample_map_file_operations::readImportedSampleInfo (file, false, 0);
    EXPECT_EQ (info.has_value(), outcome.loaded) << importError;
    EXPECT_EQ (light.has_value(), info.has_value());

    if (info.has_value())
    {
        EXPECT_NE (info->sampleData, nullptr);

        if (info->sampleData != nullptr)
        {
            for (const auto& channel : info->sampleData->floatChannels())
                EXPECT_EQ ((int64_t) channel.size(), outcome.frames);
        }

        EXPECT_EQ (info->warning, outcome.message);
        EXPECT_EQ (info->clipPoints, outcome.clip);
        outcome.root = info->rootNote;
    }
    else
    {
        EXPECT_EQ (importError, outcome.message);
    }

    return outcome;
}

const juce::String noFrames;

juce::String shortened (int present, int declared)
{
    return "The sample file is shorter than its header claims: it holds " + juce::String (present) + " of the "
           + juce::String (declared) + " frames its header gives, and only those were read.";
}
} // namespace

//==============================================================================
// Files other programs write, and files cut short: the frames read, the loop and root
// found, and the warning (or the refusal). The frame counts are the ones written (by
// libsndfile or by hand); a cut file keeps the whole frames it holds.
TEST (SampleFileReading, FilesWrittenElsewhereAndFilesCutShort)
{
    const auto folder = scratchFolder ("read-elsewhere");
    const auto comm100 = aiffChunk ("COMM", aiffCommBody (1, 100, 16, 44100));
    const auto fmtStereo = riffChunk ("fmt ", wavFmtBody (2, 44100, 16));

    // 1000 stereo frames declared (4000 bytes), 250 present.
    Bytes wavCut;
    wavCut.append (fmtStereo).id ("data").le32 (4000).append (pcm16Ramp (2, 250));

    // The same with half a frame more: still 250 whole frames.
    Bytes wavCutMidFrame = wavCut;
    wavCutMidFrame.u8 (1).u8 (2);

    // COMM says 100 frames; the SSND chunk says 208 bytes (100 frames) but the file ends
    // after 40.
    Bytes aiffCut;
    aiffCut.append (comm100).id ("SSND").be32 (208).append (aiffSsndBody (1, 40));

    // Complete audio, then the file ends 3 bytes into the next chunk's header.
    Bytes wavCutInNextHeader;
    wavCutInNextHeader.append (fmtStereo).append (riffChunk ("data", pcm16Ramp (2, 300))).id ("smpl").u8 (0).u8 (0);

    // The file ends inside the "data" chunk's own header.
    Bytes wavCutInDataHeader;
    wavCutInDataHeader.append (fmtStereo).id ("data").u8 (0x90);

    Bytes aiffCutInSsndHeader;
    aiffCutInSsndHeader.append (comm100).id ("SSND").u8 (0);

    // The sampler chunks before the audio, and after it as most writers place them:
    // here after 501 frames of 8-bit audio, an odd chunk with its pad byte. The
    // instrument chunk's body is odd too (7 bytes: root, detune, gain, keys, velocities).
    const auto smpl = riffChunk ("smpl", smplBody (41, 100, 399));
    const auto inst = riffChunk ("inst", Bytes().u8 (41).u8 (0).u8 (0).u8 (36).u8 (47).u8 (10).u8 (99));
    const auto metadataFirst = wavFile ({ riffChunk ("fmt ", wavFmtBody (1, 44100, 16)), smpl, inst, riffChunk ("data", pcm16Ramp (1, 500)) });
    Bytes oddAudio;
    oddAudio.data.assign (501, 0x80);
    const auto metadataLast = wavFile ({ riffChunk ("fmt ", wavFmtBody (1, 44100, 8)), riffChunk ("data", oddAudio), smpl, inst });

    struct Case
    {
        const char* name;
        std::function<juce::File (const juce::File&)> make;
        int64_t frames; // -1: refused
        juce::String message;
        int64_t loopStart = -1, loopEnd = -1;
        std::optional<int> root = std::nullopt;
    };

    const auto hand = [] (Bytes b)
    { return std::function<juce::File (const juce::File&)> ([b] (const juce::File& f)
                                                            { return writeBytes (f, b); }); };
    const auto lib = [] (SndfileFileShape shape)
    { return std::function<juce::File (const juce::File&)> ([shape] (const juce::File& f)
                                                            { return writeWithSndfile (f, shape); }); };

    SndfileFileShape wavLoop { SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 3000, true, 41, 0, 0, 36, 47, 10, 99, 1000, 2501 };
    SndfileFileShape aiffLoop = wavLoop;
    aiffLoop.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    aiffLoop.loopEnd = 2500;
    SndfileFileShape flac { SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 5000 };
    SndfileFileShape plainWav { SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 777 };
    SndfileFileShape floatWav { SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 640 };
    SndfileFileShape aifc { SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 1, 512 };

    const Case cases[] = {
        // libsndfile: the WAV loop end it is given is one past the last frame (its "smpl"
        // chunk holds end - 1, as sndfile-info shows). Its AIFF writer stores no
        // instrument data at all (no "INST", no "MARK"), so that file has no loop or root.
        { "libsndfile-loop.wav", lib (wavLoop), 3000, noFrames, 1000, 2500, 41 },
        { "libsndfile-loop.aiff", lib (aiffLoop), 3000, noFrames, -1, -1, std::nullopt },
        { "libsndfile.flac", lib (flac), 5000, noFrames },
        { "libsndfile-plain.wav", lib (plainWav), 777, noFrames },
        { "libsndfile-float.wav", lib (floatWav), 640, noFrames },
        { "libsndfile-float.aiff", lib (aifc), 512, noFrames },
        // By hand.
        { "metadata-before-data.wav", hand (metadataFirst), 500, noFrames, 100, 399, 41 },
        { "metadata-after-data.wav", hand (metadataLast), 501, noFrames, 100, 399, 41 },
        { "ssnd-first.aif", hand (aiffFile ({ aiffChunk ("SSND", aiffSsndBody (1, 100)), comm100 })), 100, noFrames },
        { "ssnd-first-shorter.aif", hand (aiffFile ({ aiffChunk ("SSND", aiffSsndBody (1, 60)), comm100 })), 60, noFrames },
        { "wav-cut.wav", hand (wavFile ({ wavCut })), 250, shortened (250, 1000) },
        { "wav-cut-mid-frame.wav", hand (wavFile ({ wavCutMidFrame })), 250, shortened (250, 1000) },
        { "aiff-cut.aif", hand (aiffFile ({ aiffCut })), 40, shortened (40, 100) },
        { "cut-in-next-header.wav", hand (wavFile ({ wavCutInNextHeader })), 300, noFrames },
        { "cut-in-data-header.wav", hand (wavFile ({ wavCutInDataHeader })), -1, "The sample file holds no audio: it has no \"data\" chunk." },
        { "cut-in-ssnd-header.aif", hand (aiffFile ({ aiffCutInSsndHeader })), -1,
          "The sample file is damaged: it has a format chunk but no audio data chunk." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = c.make (folder.getChildFile (c.name));
        const auto outcome = readBothWays (file);
        EXPECT_EQ (outcome.frames, c.frames);
        EXPECT_EQ (outcome.message, c.message);

        if (outcome.loaded)
        {
            EXPECT_EQ (outcome.clip.sampleEnd, c.frames - 1);
            EXPECT_EQ (outcome.clip.loopStart, c.loopStart);
            EXPECT_EQ (outcome.clip.loopEnd, c.loopEnd);
            EXPECT_EQ (outcome.root, c.root);
        }
    }
}

// A loop as other programs store it. An AIFF marker lies between frames and the
// sustain loop runs from its start marker up to its end marker, excluding the frame
// after it; a WAV sampler chunk holds the last looped frame, and libsndfile, taking a
// loop end one past the last frame, writes that end less one. So markers at 1000 and
// 10000 in an AIFF and a libsndfile WAV given 1000..10000 hold the same loop, frames
// 1000..9999, and libsndfile reads both back as 1000..10000. (libsndfile writes no
// instrument data into an AIFF, so the AIFF is built by hand: COMM, MARK, INST, SSND.)
TEST (SampleFileReading, AiffLoopEndsAtItsEndMarkerAsInAWavFromTheSameLoop)
{
    const auto folder = scratchFolder ("read-aiff-loop");
    constexpr int frames = 12000;

    struct Marker
    {
        uint16_t id;
        uint32_t position;
    };

    struct Case
    {
        const char* name;
        std::vector<Marker> markers;
        uint16_t startId, endId;
        int64_t loopStart, loopEnd; // the loop's first and last frame
    };

    const Case cases[] = {
        { "markers-1000-10000", { { 1, 1000 }, { 2, 10000 } }, 1, 2, 1000, 9999 },
        { "end-marker-first", { { 3, 10000 }, { 4, 1 }, { 7, 1000 } }, 7, 3, 1000, 9999 },
        { "to-the-last-frame", { { 1, 1000 }, { 2, (uint32_t) frames } }, 1, 2, 1000, frames - 1 },
        { "one-frame-from-0", { { 1, 0 }, { 2, 1 } }, 1, 2, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        Bytes mark;
        mark.be16 (uint16_t (c.markers.size()));

        for (const auto& m : c.markers)
            mark.be16 (m.id).be32 (m.position).u8 (0).u8 (0); // an empty name, padded to even

        Bytes inst;
        inst.u8 (60).u8 (0).u8 (0).u8 (127).u8 (1).u8 (127).be16 (0); // root, detune, keys, velocities, gain
        inst.be16 (1).be16 (c.startId).be16 (c.endId);                // sustain loop: forward
        inst.be16 (0).be16 (0).be16 (0);                              // no release loop

        const auto aiff = writeBytes (folder.getChildFile (juce::String (c.name) + ".aif"),
                                      aiffFile ({ aiffChunk ("COMM", aiffCommBody (1, frames, 16, 44100)), aiffChunk ("MARK", mark),
                                                  aiffChunk ("INST", inst), aiffChunk ("SSND", aiffSsndBody (1, frames)) }));

        SndfileFileShape wavShape { SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, frames, true, 60 };
        wavShape.loopStart = (int) c.loopStart;
        wavShape.loopEnd = (int) c.loopEnd + 1;
        const auto wav = writeWithSndfile (folder.getChildFile (juce::String (c.name) + ".wav"), wavShape);

        for (const auto& file : { aiff, wav })
        {
            SCOPED_TRACE (file.getFileName().toStdString());

            // The independent reader finds the loop the file means.
            const auto view = sample_file_test_wav::readWithSndfile (file);
            ASSERT_TRUE (view.opened);
            ASSERT_TRUE (view.hasInstrument);
            ASSERT_EQ (view.instrument.loop_count, 1);
            EXPECT_EQ (view.instrument.loops[0].start, (unsigned int) c.loopStart);
            EXPECT_EQ (view.instrument.loops[0].end, (unsigned int) c.loopEnd + 1);

            const auto outcome = readBothWays (file);
            ASSERT_EQ (outcome.frames, frames);
            EXPECT_EQ (outcome.clip.loopStart, c.loopStart);
            EXPECT_EQ (outcome.clip.loopEnd, c.loopEnd);
        }
    }
}

// A file cut short gives exactly the frames it holds, sample for sample, and never
// zeros in place of the missing ones.
TEST (SampleFileReading, ACutFileKeepsItsOwnFramesExactly)
{
    const auto folder = scratchFolder ("read-cut-exact");
    Bytes cut;
    cut.append (riffChunk ("fmt ", wavFmtBody (2, 44100, 16))).id ("data").le32 (4000).append (pcm16Ramp (2, 250));
    const auto file = writeBytes (folder.getChildFile ("cut.wav"), wavFile ({ cut }));

    waveform_file_io::LoadedWaveformData data;
    juce::String error;
    ASSERT_TRUE (waveform_file_io::loadFromFile (file, data, error)) << error;
    ASSERT_EQ (data.channels.size(), 2u);
    ASSERT_EQ (data.channels[0].size(), 250u);

    // pcm16Ramp: frame j, channel c holds (j * 37 + c * 1000) % 20000 - 10000.
    for (int j = 0; j < 250; ++j)
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (data.channels[(size_t) ch][(size_t) j], (float) ((j * 37 + ch * 1000) % 20000 - 10000) / 32768.0f) << j;
}

// The part of a frame after the last whole one is never read as chunks: here it holds a
// "smpl" header claiming 2 GB (a chunk the structure check never saw, as the file's own
// size field points past it).
TEST (SampleFileReading, TheBytesAfterACutFileLastFrameAreNotChunks)
{
    const auto folder = scratchFolder ("read-cut-tail");
    // 32 channels of 16 bits: 64 bytes a frame; 100 frames declared, 10 present.
    Bytes cut;
    cut.append (riffChunk ("fmt ", wavFmtBody (32, 44100, 16))).id ("data").le32 (6400).append (pcm16Ramp (32, 10));
    cut.id ("smpl").le32 (0x7ffffff0u).zeros (32);
    const auto file = writeBytes (folder.getChildFile ("tail.wav"), wavFile ({ cut }));

    const auto opened = sample_file_reader::open (file);
    ASSERT_NE (opened.reader, nullptr) << opened.error;
    EXPECT_EQ (opened.reader->lengthInSamples, 10);
    EXPECT_FALSE (opened.reader->metadataValues.containsKey ("NumSampleLoops"));
    EXPECT_FALSE (opened.reader->metadataValues.containsKey ("MidiUnityNote"));
    EXPECT_EQ (opened.warning, shortened (10, 100));
    EXPECT_EQ (readBothWays (file).frames, 10);
}

//==============================================================================
// A path that is not a regular file is refused at once, never read and never opened
// in a way that waits: opening a FIFO for reading blocks until a writer comes.
TEST (SampleFileReading, PipesAndDevicesAreRefusedWithoutBlocking)
{
    const auto folder = scratchFolder ("read-fifo");
    const auto fifo = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const juce::String expected = sample_file_reader::notRegularFile;

    for (const auto& file : { fifo, juce::File ("/dev/null") })
    {
        SCOPED_TRACE (file.getFullPathName());

        auto reads = std::async (std::launch::async, [file]
                                 {
            waveform_file_io::LoadedWaveformData data;
            juce::String loadError, importError, lightError;
            const bool loaded = waveform_file_io::loadFromFile (file, data, loadError);
            const bool imported = sample_map_file_operations::readImportedSampleInfo (file, true, 0, importError).has_value();
            const bool light = sample_map_file_operations::readImportedSampleInfo (file, false, 1, lightError).has_value();
            const auto opened = sample_file_reader::open (file);
            return std::make_tuple (loaded, loadError, imported, importError, light, lightError, opened.error); });

        if (reads.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
        {
            // Release the blocked reader so the test can end, then fail.
            const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            reads.wait();

            if (fd >= 0)
                ::close (fd);

            FAIL() << "a read blocked on a path that is not a regular file";
        }

        const auto [loaded, loadError, imported, importError, light, lightError, openError] = reads.get();
        EXPECT_FALSE (loaded);
        EXPECT_EQ (loadError, expected);
        EXPECT_EQ (openError, expected);

        // The import looks at the extension first: /dev/null has none it takes.
        if (file == fifo)
        {
            EXPECT_FALSE (imported);
            EXPECT_EQ (importError, expected);
            EXPECT_FALSE (light);
            EXPECT_EQ (lightError, expected);
        }
    }
}

//==============================================================================
// Lists of loops, cue points and markers reach the format library only up to a few
// entries, so a small file that lists hundreds of thousands loads at once; the first
// loop (the one the system uses) still reads.
TEST (SampleFileReading, HugeLoopCueAndMarkerListsAreBounded)
{
    const auto folder = scratchFolder ("read-huge-lists");
    constexpr uint32_t many = 400000;

    // 441 frames with a "smpl" chunk of 400,000 loops: 36 + 24 x 400,000 bytes (9.6 MB).
    Bytes smpl;
    smpl.le32 (0).le32 (0).le32 (0).le32 (62).le32 (0).le32 (0).le32 (0).le32 (many).le32 (0);

    for (uint32_t i = 0; i < many; ++i)
        smpl.le32 (i).le32 (0).le32 (100 + (i % 50)).le32 (300).le32 (0).le32 (0);

    // The same number of cue points: 4 + 24 x 400,000 bytes.
    Bytes cue;
    cue.le32 (many);

    for (uint32_t i = 0; i < many; ++i)
        cue.le32 (i).le32 (i).id ("data").le32 (0).le32 (0).le32 (i % 441);

    // An AIFF with the most markers a "MARK" chunk can count (65535), each 8 bytes; the
    // loop is markers 1 and 2, from frame 50 up to the marker at 300 (last frame 299).
    constexpr int markers = 65535;
    Bytes mark;
    mark.be16 (markers);

    for (int i = 0; i < markers; ++i)
        mark.be16 (uint16_t (i + 1)).be32 (uint32_t (i == 1 ? 300 : 50 + i % 100)).u8 (0).u8 (0);

    Bytes inst;
    inst.u8 (60).u8 (0).u8 (0).u8 (127).u8 (1).u8 (127).be16 (0);
    inst.be16 (1).be16 (1).be16 (2).be16 (0).be16 (0).be16 (0);

    struct Case
    {
        const char* name;
        Bytes bytes;
        const char* countKey;
        juce::String keptCount;
        int64_t loopStart, loopEnd;
    };

    const Case cases[] = {
        { "loops.wav", simpleWav (1, 44100, 441, { riffChunk ("smpl", smpl) }), "NumSampleLoops",
          juce::String (sample_file_structure::maxLoopsKept), 100, 300 },
        { "cues.wav", simpleWav (1, 44100, 441, { riffChunk ("cue ", cue) }), "NumCuePoints",
          juce::String (sample_file_structure::maxCuePointsKept), -1, -1 },
        { "markers.aif",
          aiffFile ({ aiffChunk ("COMM", aiffCommBody (1, 441, 16, 44100)), aiffChunk ("MARK", mark), aiffChunk ("INST", inst),
                      aiffChunk ("SSND", aiffSsndBody (1, 441)) }),
          "NumCuePoints", juce::String (sample_file_structure::maxCuePointsKept), 50, 299 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeBytes (folder.getChildFile (c.name), c.bytes);

        const auto started = std::chrono::steady_clock::now();
        waveform_file_io::LoadedWaveformData data;
        juce::String error;
        ASSERT_TRUE (waveform_file_io::loadFromFile (file, data, error)) << error;
        const auto took = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
        std::cout << c.name << " (" << file.getSize() << " bytes) loaded in " << took << " ms\n";

        EXPECT_EQ (data.totalFrames, 441);
        EXPECT_EQ (data.clipPoints.loopStart, c.loopStart);
        EXPECT_EQ (data.clipPoints.loopEnd, c.loopEnd);

        const auto opened = sample_file_reader::open (file);
        ASSERT_NE (opened.reader, nullptr) << opened.error;
        EXPECT_EQ (opened.reader->metadataValues.getValue (c.countKey, {}), c.keptCount);
        EXPECT_LT (opened.reader->metadataValues.size(), 1000);
    }
}

//==============================================================================
// Every AIFF "cate" chunk is renamed before the library sees it, whatever its length:
// an empty one made the library's tag reader run past its buffer.
TEST (SampleFileReading, AiffCateChunksAreNeverParsed)
{
    // The 25-byte file the fuzzer found (also in the fuzz corpus).
    const uint8_t reproduction[] = { 0x46, 0x4f, 0x52, 0x4d, 0x00, 0x00, 0x00, 0x10, 0x41, 0x49, 0x46, 0x46, 0x63,
                                     0x61, 0x74, 0x65, 0x00, 0x00, 0x00, 0x00, 0x2e, 0x2e, 0x2e, 0x2e, 0x41 };

    juce::MemoryInputStream in (reproduction, sizeof (reproduction), false);
    const auto structure = sample_file_structure::check (in);
    // The "cate" id, then the 5-byte header fragment after it.
    ASSERT_EQ (structure.overrides.size(), 2u);
    EXPECT_EQ (structure.overrides[0].offset, 12);
    EXPECT_EQ (structure.overrides[1].offset, 20);
    EXPECT_EQ (std::string (structure.overrides[0].bytes.data(), 4), "JUNK");

    waveform_file_io::LoadedWaveformData data;
    juce::String error;
    EXPECT_FALSE (waveform_file_io::loadFromStream (std::make_unique<juce::MemoryInputStream> (reproduction, sizeof (reproduction), false),
                                                    data, error));
    EXPECT_FALSE (error.isEmpty());

    // Empty and short tag lists between the format and the audio: the audio still reads.
    const auto folder = scratchFolder ("read-cate");

    for (int length : { 0, 2, 5 })
    {
        SCOPED_TRACE (length);
        const auto file = writeBytes (folder.getChildFile ("tags-" + juce::String (length) + ".aif"),
                                      aiffFile ({ aiffChunk ("COMM", aiffCommBody (1, 100, 16, 44100)),
                                                  aiffChunk ("cate", Bytes().zeros ((size_t) length)),
                                                  aiffChunk ("SSND", aiffSsndBody (1, 100)) }));
        const auto outcome = readBothWays (file);
        EXPECT_EQ (outcome.frames, 100);
    }
}

//==============================================================================
// A WAV without usable audio is refused by the loader and the import alike (never a
// sample of 0 frames); with two "data" chunks the first is the audio.
TEST (SampleFileReading, WavWithoutUsableDataIsRefusedAndTheFirstDataChunkIsRead)
{
    const auto folder = scratchFolder ("read-data-chunks");
    const auto fmt = riffChunk ("fmt ", wavFmtBody (1, 44100, 16));
    const auto audio = pcm16Ramp (1, 200);

    // An odd-length chunk without its pad byte: the walk lands one byte into "data".
    Bytes unpadded;
    unpadded.append (fmt).id ("abcd").le32 (3).u8 (1).u8 (2).u8 (3).append (riffChunk ("data", audio));

    struct Case
    {
        const char* name;
        Bytes bytes;
        const char* message;
    };

    const Case cases[] = {
        { "no-data.wav", wavFile ({ fmt }), "The sample file holds no audio: it has no \"data\" chunk." },
        { "data-first.wav", wavFile ({ riffChunk ("data", audio), fmt }),
          "The sample file holds no audio: its audio data comes before its format chunk." },
        { "unpadded.wav", wavFile ({ unpadded }), "The sample file holds no audio: it has no \"data\" chunk." },
        { "rf64-zero.wav", rf64File (0, audio), "The sample file is damaged: its RF64 header gives an impossible audio length." },
        { "rf64-negative.wav", rf64File (-400, audio), "The sample file is damaged: its RF64 header gives an impossible audio length." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeBytes (folder.getChildFile (c.name), c.bytes);
        const auto outcome = readBothWays (file);
        EXPECT_FALSE (outcome.loaded);
        EXPECT_EQ (outcome.message, c.message);
    }

    // An RF64 whose "ds64" gives the length reads like a WAV.
    EXPECT_EQ (readBothWays (writeBytes (folder.getChildFile ("rf64.wav"), rf64File ((int64_t) audio.size(), audio))).frames, 200);

    // Two "data" chunks: 200 frames of the ramp, then 50 frames of silence.
    const auto two = writeBytes (folder.getChildFile ("two.wav"),
                                 wavFile ({ fmt, riffChunk ("data", audio), riffChunk ("data", Bytes().zeros (100)) }));
    waveform_file_io::LoadedWaveformData data;
    juce::String error;
    ASSERT_TRUE (waveform_file_io::loadFromFile (two, data, error)) << error;
    ASSERT_EQ (data.totalFrames, 200);
    EXPECT_EQ (data.channels[0][1], (float) (37 - 10000) / 32768.0f);
}
