// What a job reads for a region: its own file when nothing changes the sound, else a
// rendering in the cache's advanced-synthesis folder of its file; an edited clip range
// becomes a cached slice first.

#include "TestScratchFolder.h"
#include "project/CorvaneImportedAudioCache.h"
#include "synthesis/CorvaneAdvancedSynthesisSource.h"

#include <gtest/gtest.h>
#include <sndfile.h>

namespace
{
namespace detail = sample_map_view_transform_loop_detail;

// Returns false only when the file can't be opened for writing. Samples are interleaved, so the
// buffer holds frames times channels values: 4410 stereo frames need 8820 floats.
bool writeTone (const juce::File& file, int channels, int frames)
{
    SF_INFO info {};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (f == nullptr)
        return false;
    std::vector<float> data ((size_t) (frames * channels));
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = 0.25f * (float) std::sin ((double) i * 0.05);
    // This call counts frames, not single samples; passing the buffer's size here would read past
    // its end for stereo.
    sf_writef_float (f, data.data(), frames);
    sf_close (f);
    return true;
}

// Gives -1 for a file that can't be opened, so a missing rendering fails the length comparison
// instead of passing as an empty file.
sf_count_t framesOf (const juce::File& file)
{
    // libsndfile wants the format field zero when it opens a WAV for reading, then fills in the
    // rest, including the frame count returned below.
    SF_INFO info {};
    SNDFILE* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (f == nullptr)
        return -1;
    sf_close (f);
    return info.frames;
}

// Only records the path and never opens the file, so it also serves for a file that doesn't exist.
SampleMapRegion regionOf (const juce::File& file, int channels)
{
    SampleMapRegion r;
    r.filePath = file.getFullPathName();
    r.name = file.getFileName();
    r.rootNote = 60;
    r.sourceNumChannels = channels;
    r.channelModeId = channels < 2 ? 4 : 1;
    r.sampleRate = 44100;
    return r;
}
} // namespace

// The steps share one source file and one cache folder, so their order matters: the plain region
// must come first, while the folder is still empty.
TEST (AdvancedSynthesisSource, PlainRegionsAreReadDirectlyAndProcessedOnesRendered)
{
    const auto folder = test_scratch::freshFolder ("synthesis-source");
    const auto stereo = folder.getChildFile ("Pad.wav");
    ASSERT_TRUE (writeTone (stereo, 2, 4410));
    const auto cacheFolder = corvane::imported_audio_cache::getAdvancedSynthesisDirectoryForSource (stereo);

    auto plain = regionOf (stereo, 2);
    detail::PreparedAdvancedSynthesisSource prepared;
    juce::String error;
    ASSERT_TRUE (detail::prepareRegionForAdvancedSynthesis (plain, "Pad", prepared, error)) << error;
    EXPECT_EQ (prepared.renderedSourceFile, stereo) << "nothing changes the sound: the file itself";
    EXPECT_EQ (prepared.outputDirectory, cacheFolder.getFullPathName());
    EXPECT_EQ (prepared.outputStem, "Pad_r60");
    EXPECT_EQ (prepared.sourceDescriptor.kind, 1);
    EXPECT_EQ (prepared.sourceDescriptor.sourceFilePath, stereo.getFullPathName());
    EXPECT_TRUE (prepared.clipPoints.has_value());
    EXPECT_EQ (cacheFolder.getNumberOfChildFiles (juce::File::findFiles), 0) << "nothing written";

    auto louder = plain;
    // Gain is the sole difference from the plain region, enough to require a rendering. It changes
    // level but not length, hence the same 4410 frames.
    louder.processGainDb = 3.0f;
    detail::PreparedAdvancedSynthesisSource rendered;
    ASSERT_TRUE (detail::prepareRegionForAdvancedSynthesis (louder, "Pad", rendered, error)) << error;
    EXPECT_EQ (rendered.renderedSourceFile, cacheFolder.getChildFile ("Pad_r60_source.wav"));
    EXPECT_EQ (framesOf (rendered.renderedSourceFile), 4410);

    // An edited range: a slice descriptor with its range as id, the slice in the cache.
    auto clipped = plain;
    // Both ends of the range are included: 2999 - 1000 + 1 = 2000 frames.
    clipped.clipPointsOverride = WaveformClipPoints { 1000, 2999, -1, -1, 0, 0, 0 };
    detail::PreparedAdvancedSynthesisSource sliced;
    ASSERT_TRUE (detail::prepareRegionForAdvancedSynthesis (clipped, "Pad", sliced, error)) << error;
    EXPECT_EQ (sliced.sourceDescriptor.kind, 2);
    EXPECT_EQ (sliced.sourceDescriptor.sourceId, "1000:2999");
    // Stops the test on a null parent, which the next check dereferences.
    ASSERT_NE (sliced.sourceDescriptor.parent, nullptr);
    EXPECT_EQ (sliced.sourceDescriptor.parent->kind, 1);
    // The range joins the stem without its colon, keeping this output apart from the whole file's
    // "Pad_r60".
    EXPECT_EQ (sliced.outputStem, "Pad_r60_10002999");
    EXPECT_EQ (framesOf (sliced.sourceFile), 2000) << "the slice holds the edited range";
    // Holds because the region was copied from the plain one, without the 3 dB gain.
    EXPECT_EQ (sliced.renderedSourceFile, sliced.sourceFile) << "the slice needs nothing more";
    detail::PreparedAdvancedSynthesisSource again;
    ASSERT_TRUE (detail::prepareRegionForAdvancedSynthesis (clipped, "Pad", again, error)) << error;
    EXPECT_EQ (again.sourceFile, sliced.sourceFile) << "the slice is reused";

    // A missing file still prepares; the job reports it.
    auto gone = regionOf (folder.getChildFile ("Gone.wav"), 2);
    detail::PreparedAdvancedSynthesisSource missing;
    EXPECT_TRUE (detail::prepareRegionForAdvancedSynthesis (gone, "Gone", missing, error));
    // Since preparing succeeds either way, the empty clip points are what set this apart from the
    // readable file above, which has them.
    EXPECT_FALSE (missing.clipPoints.has_value());
}
