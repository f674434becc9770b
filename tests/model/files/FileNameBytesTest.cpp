// Extensions judged on the bytes a path holds: names written by other programs in
// bytes that are not UTF-8 keep their extension, and a sample so named can be dropped
// and read. Expected answers are worked out by hand from the bytes.

#include "model/SampleFileTestWav.h"
#include "model/SampleMapFileOperations.h"
#include "model/files/FileNameBytes.h"

#include "TestScratchFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A path held as the bytes given, as a dropped or listed name reaches the program.
juce::String rawPath (const std::string& bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes.c_str()));
}
} // namespace

TEST (FileNameBytes, TheExtensionIsTheBytesAfterTheLastDotOfTheName)
{
    struct Case
    {
        const char* what;
        std::string path;
        std::string extension;
        const char* list;
        bool listed;
    };
    const Case cases[] = {
        { "plain", "/s/Kick.wav", ".wav", ".wav;.aif;.aiff;.flac", true },
        { "upper case", "/s/KICK.WAV", ".wav", ".wav;.aif", true },
        { "a Latin-1 byte before the dot", "/s/caf\xe9.wav", ".wav", ".wav;.aif", true },
        { "a Latin-1 byte as the last letter of the extension", "/s/caf.wa\xe9", ".wa\xe9", ".wav", false },
        { "a surrogate's bytes before the dot", "/s/s\xed\xa0\x80.flac", ".flac", ".wav;.flac", true },
        { "a lead byte just before the dot", "/s/\xf0.aiff", ".aiff", "aiff", true },
        { "a dot in the folder, none in the name", "/s.wav/Kick", "", ".wav", false },
        { "two dots", "/s/Kick.wav.txt", ".txt", ".wav", false },
        { "a list without dots", "/s/Pads.SMP", ".smp", "smp;sfz", true },
        { "a longer extension that starts alike", "/s/x.wave", ".wave", ".wav", false },
        { "a shorter extension that starts alike", "/s/x.wa", ".wa", ".wav", false },
        { "no extension asked for", "/s/Kick", "", "", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::File file (rawPath (c.path));
        EXPECT_EQ (corvane::lowerCaseExtensionBytes (file), c.extension);
        EXPECT_EQ (corvane::hasFileExtensionBytes (file, c.list), c.listed);
    }
}

// A sample whose name holds a Latin-1 byte is taken as an audio file and read.
TEST (FileNameBytes, ASampleNamedInLatin1IsReadLikeAnyOther)
{
    const auto folder = test_scratch::freshFolder ("file-name-bytes");
    const juce::File sample (rawPath (folder.getFullPathName().toStdString() + "/caf\xe9.wav"));
    ASSERT_TRUE (sample_file_test_wav::write (sample, sample_file_test_wav::sine (4800), SF_FORMAT_WAV | SF_FORMAT_PCM_24));

    EXPECT_TRUE (sample_map_file_operations::isSupportedAudioFile (sample));
    juce::String error;
    const auto info = sample_map_file_operations::readImportedSampleInfo (sample, false, sample_map_file_operations::readFileMetadata, error);
    ASSERT_TRUE (info.has_value()) << error;
    EXPECT_EQ (info->sampleRate, 48000);
    ASSERT_TRUE (info->clipPoints.has_value());
    EXPECT_EQ (info->clipPoints->sampleEnd, 4799);
}
