// The arranger-native importer reads maps and payloads only from regular files, in
// bounded pieces, with the progress function asked between them: a pipe, a device, a
// file past the format's limits gives one sentence at once, and a payload of gigabytes
// is copied into the cache with little memory and stops at a cancel, reading no further
// piece.

#include "support/ProcessMemory.h"
#include "support/ProcessWork.h"
#include "import/CorvanePerrowNativeImporter.h"
#include "model/SampleFileTestWav.h"
#include "msamp/CorvanePerrowNativeFormat.h"
#include "project/CacheTestSupport.h"
#include "TestScratchFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fmt = corvane::perrow_native_format;
using Importer = CorvanePerrowNativeImporter;

using process_memory::currentKb;
using process_memory::peakKb;
using process_memory::resetPeak;

// A file of `size` bytes that takes no space: `head` at its start, zeros after.
bool writeSparse (const juce::File& file, uint64_t size, const juce::MemoryBlock& head = {})
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = ::ftruncate (fd, (off_t) size) == 0;
    if (ok && head.getSize() > 0)
        ok = ::pwrite (fd, head.getData(), head.getSize(), 0) == (ssize_t) head.getSize();
    ::close (fd);
    return ok;
}

fmt::RegionRecord wholeKeyboard (int64_t frames)
{
    fmt::RegionRecord r;
    r.lowKey = 0;
    r.highKey = 127;
    r.rootKey = 60;
    r.sampleEnd = frames;
    return r;
}

class PerrowNativeBoundedReadTest : public ::testing::Test
{
protected:
    corvane::test::CacheTestSettings settings;
    juce::File scratch = test_scratch::freshFolder ("perrow-bounded");
    juce::File sampleMaps = scratch.getChildFile ("SampleMaps");
    juce::File samples = scratch.getChildFile ("Samples");

    void SetUp() override
    {
        ASSERT_TRUE (sampleMaps.createDirectory().wasOk());
        ASSERT_TRUE (samples.createDirectory().wasOk());
    }

    juce::MemoryBlock mapBytes (const juce::String& payloadName, int64_t frames = 100)
    {
        juce::MemoryBlock map;
        juce::String error;
        EXPECT_TRUE (fmt::buildMapFile ({}, payloadName, { wholeKeyboard (frames) }, map, error)) << error;
        return map;
    }

    juce::File writeMapFile (const juce::String& stem, int64_t frames = 100)
    {
        const auto map = mapBytes (stem + ".mspl", frames);
        const auto file = sampleMaps.getChildFile (stem + ".msamp");
        EXPECT_TRUE (file.replaceWithData (map.getData(), map.getSize()));
        return file;
    }

    juce::MemoryBlock payloadOf (const juce::MemoryBlock& wav, const juce::String& name)
    {
        juce::MemoryBlock payload;
        juce::String error;
        EXPECT_TRUE (fmt::buildMonolithicFile ({ { fmt::wavType, name, wav.getData(), wav.getSize() } }, payload, error)) << error;
        return payload;
    }

    juce::MemoryBlock wavOf (int frames)
    {
        const auto file = scratch.getChildFile ("tone.wav");
        EXPECT_TRUE (sample_file_test_wav::write (file, sample_file_test_wav::sine (frames), SF_FORMAT_WAV | SF_FORMAT_PCM_24));
        juce::MemoryBlock bytes;
        EXPECT_TRUE (file.loadFileAsData (bytes));
        file.deleteFile();
        return bytes;
    }

    juce::StringArray cacheEntries() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (settings.cacheRoot(), true, "*", juce::File::findFiles))
            names.add (entry.getFile().getFileName());
        return names;
    }
};

// Each refused without reading it whole: the sentence names the file, comes at once
// (little is read and little processor time used, whatever the machine's load) and
// takes no memory to speak of.
TEST_F (PerrowNativeBoundedReadTest, PipesDevicesAndOversizedFilesAreRefusedWithASentence)
{
    enum class Make
    {
        fifo,
        linkToDevZero,
        sparseFiveGb
    };

    const struct
    {
        const char* what;
        bool isMap; // else the payload
        Make make;
        const char* message;
        long long mostBytesRead; // the map, the payload's head: never the odd file's whole
    } cases[] = {
        { "a payload that is a FIFO", false, Make::fifo, Importer::irregularPayloadMessage, 64 << 10 },
        { "a payload linked to /dev/zero", false, Make::linkToDevZero, Importer::irregularPayloadMessage, 64 << 10 },
        // The head it reads to find that the payload is not laid out as written (16 MB
        // here), not its 5 GB.
        { "a 5 GB payload of another form", false, Make::sparseFiveGb, Importer::oversizedPayloadMessage, 32 << 20 },
        { "a map that is a FIFO", true, Make::fifo, Importer::irregularMapMessage, 64 << 10 },
        { "a map linked to /dev/zero", true, Make::linkToDevZero, Importer::irregularMapMessage, 64 << 10 },
        { "a 5 GB map", true, Make::sparseFiveGb, Importer::oversizedMapMessage, 64 << 10 },
    };

    int index = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto stem = "Piano" + juce::String (++index);
        const auto msamp = sampleMaps.getChildFile (stem + ".msamp");
        const auto mspl = samples.getChildFile (stem + ".mspl");
        const auto& odd = c.isMap ? msamp : mspl;

        if (c.isMap)
        {
            ASSERT_TRUE (writeSparse (mspl, 0, payloadOf (wavOf (100), "a.wav")));
        }
        else
            writeMapFile (stem);

        switch (c.make)
        {
            case Make::fifo:
                ASSERT_EQ (::mkfifo (odd.getFullPathName().toRawUTF8(), 0600), 0);
                break;
            case Make::linkToDevZero:
                ASSERT_EQ (::symlink ("/dev/zero", odd.getFullPathName().toRawUTF8()), 0);
                break;
            case Make::sparseFiveGb:
                ASSERT_TRUE (writeSparse (odd, 5ull << 30));
                break;
        }

        const bool measured = resetPeak();
        const auto before = currentKb();
        const auto readBefore = process_work::bytesRead();
        const auto cpuBefore = process_work::cpuMs();
        const auto result = Importer::importFiles ({ msamp }, [] (double)
                                                   { return true; });
        const auto cpuMs = process_work::cpuMs() - cpuBefore;
        const auto readAfter = process_work::bytesRead();

        EXPECT_EQ (result.error, msamp.getFileName() + ": " + c.message);
        EXPECT_TRUE (result.samples.isEmpty());
        // A read of the odd file whole would take gigabytes, or never end.
        if (readBefore && readAfter)
        {
            EXPECT_LT (*readAfter - *readBefore, c.mostBytesRead) << "bytes read";
        }
        EXPECT_LT (cpuMs, 1000.0) << "ms of processor time";
        if (measured && peakKb())
        {
            EXPECT_LT (*peakKb() - before, 64 * 1024) << "kB more at the peak";
        }
        EXPECT_TRUE (cacheEntries().isEmpty()) << cacheEntries().joinIntoString (", ");
    }
}

// A payload of the written form holding one embedded file of almost 4 GB (sparse, so
// it takes no disk): the copy into the cache goes piece by piece, holds little memory,
// and a cancel during it ends the import before another piece is read, with no file
// left in the cache.
TEST_F (PerrowNativeBoundedReadTest, AHugeEmbeddedFileIsCopiedInPiecesAndACancelStopsItAtOnce)
{
    const auto msamp = writeMapFile ("Huge");

    // The header as the writer lays it out, with a CHNK length of 2^32 - 1.
    juce::MemoryOutputStream head;
    head.writeInt (fmt::monolithicMagic);
    head.write ("HDER", 4);
    const juce::String name ("Huge.wav");
    const auto headerLength = (uint32_t) (4 + 4 + 4 + name.getNumBytesAsUTF8() + 1);
    head.writeIntBigEndian ((int) headerLength);
    head.writeInt (fmt::monolithicVersion);
    head.writeInt (1);
    head.writeInt (fmt::wavType);
    head.write (name.toRawUTF8(), name.getNumBytesAsUTF8() + 1);
    head.write ("CHNK", 4);
    head.writeIntBigEndian ((int) 0xffffffffu);
    const uint64_t size = head.getDataSize() + 0xffffffffull;
    ASSERT_TRUE (writeSparse (samples.getChildFile ("Huge.mspl"), size, head.getMemoryBlock()));

    int calls = 0;
    std::optional<long long> readAtCancel;
    bool cancelled = false;
    const bool measured = resetPeak();
    const auto before = currentKb();
    const auto result = Importer::importFiles ({ msamp }, [&] (double)
                                               {
        // The file's start, the map's one piece, the record, then the copy's pieces.
        if (++calls < 12)
            return true;
        if (! cancelled)
            readAtCancel = process_work::bytesRead();
        cancelled = true;
        return false; });
    const auto readAtEnd = process_work::bytesRead();

    ASSERT_TRUE (cancelled);
    EXPECT_TRUE (result.cancelled);
    EXPECT_EQ (result.error, "");
    EXPECT_TRUE (result.samples.isEmpty());
    if (readAtCancel && readAtEnd)
    {
        EXPECT_LT (*readAtEnd - *readAtCancel, 64 * 1024) << "bytes read after the cancel: not another piece";
    }
    EXPECT_EQ (calls, 12) << "nothing more was asked after the cancel";
    if (measured && peakKb())
    {
        EXPECT_LT (*peakKb() - before, 64 * 1024) << "kB more at the peak";
    }
    EXPECT_TRUE (cacheEntries().isEmpty()) << "the cancelled copy leaves no file: " << cacheEntries().joinIntoString (", ");
}

// An embedded file larger than one piece comes out of the payload whole, byte for
// byte, whether the payload is of the written form (read from the file) or of another
// (searched in memory).
TEST_F (PerrowNativeBoundedReadTest, EmbeddedFilesLargerThanAPieceArriveWhole)
{
    const int frames = 600000; // 24-bit mono: 1.8 MB, almost two pieces
    const auto wav = wavOf (frames);
    ASSERT_GT (wav.getSize(), (size_t) 1 << 20);

    for (const bool writtenForm : { true, false })
    {
        SCOPED_TRACE (writtenForm ? "written form" : "another form");
        const juce::String stem (writtenForm ? "Written" : "Scanned");
        const auto msamp = writeMapFile (stem, frames);
        auto payload = payloadOf (wav, "Tone.wav");

        if (! writtenForm)
        {
            // One byte before the first CHNK breaks the written form (it is then
            // searched for signatures).
            const auto* bytes = static_cast<const char*> (payload.getData());
            const std::string_view text (bytes, payload.getSize());
            const auto chunk = text.find ("CHNK");
            ASSERT_NE (chunk, std::string_view::npos);
            payload.insert ("x", 1, chunk);
        }

        ASSERT_TRUE (samples.getChildFile (stem + ".mspl").replaceWithData (payload.getData(), payload.getSize()));

        const auto result = Importer::importFiles ({ msamp });
        ASSERT_EQ (result.error, "");
        ASSERT_EQ (result.samples.size(), 1);
        juce::MemoryBlock cached;
        ASSERT_TRUE (juce::File (result.samples[0].source.cacheFilePath).loadFileAsData (cached));
        EXPECT_TRUE (cached == wav) << "the cached file holds the embedded file's bytes";
        EXPECT_EQ (result.layerTemplates[0].msplSegments.isEmpty(), writtenForm);
    }
}
} // namespace
