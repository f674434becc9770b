// Synthesis jobs that start side by side on an empty imported-audio cache, as the
// regions of a selection and the neighbours of a reopened project do: every job
// finds or makes the cache's folders, however their attempts to make them meet.

#include "TestScratchFolder.h"
#include "model/SampleFileTestWav.h"
#include "project/CacheTestSupport.h"
#include "project/CorvaneImportedAudioCache.h"
#include "synthesis/CorvaneAdvancedSynthesis.h"
#include "synthesis/CorvaneAdvancedSynthesisSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <thread>
#include <vector>

namespace
{
namespace synthesis = corvane::advanced_synthesis;
namespace detail = sample_map_view_transform_loop_detail;

constexpr int rate = 44100;
constexpr int jobCount = 8;
constexpr int sourceCount = 4;

// 600 frames of a sine: a short source, shifted in moments, so that the targets of
// all jobs reach the cache's folders at nearly the same time.
constexpr int sourceFrames = 600;

bool writeSource (const juce::File& file, double hz)
{
    std::vector<float> samples ((size_t) sourceFrames);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * (float) std::sin (2.0 * M_PI * hz * (double) i / rate);
    return sample_file_test_wav::write (file, samples, SF_FORMAT_WAV | SF_FORMAT_PCM_24, rate);
}

SampleMapRegion regionOf (const juce::File& file, int root)
{
    SampleMapRegion r;
    r.filePath = file.getFullPathName();
    r.name = file.getFileNameWithoutExtension() + " r" + juce::String (root);
    r.rootNote = root;
    r.lowNote = r.highNote = root;
    r.sourceNumChannels = 1;
    r.channelModeId = 4;
    r.sampleRate = rate;
    return r;
}

struct Outcome
{
    juce::String error;
    synthesis::Result result;
};
} // namespace

TEST (AdvancedSynthesisFreshCacheThreaded, EightJobsStartedTogetherOnAnEmptyCacheAllMakeTheirNeighbours)
{
    // Eight jobs released together, two for each of four sources (root keys 60 and
    // 66), each filling its whole room of twelve keys below and above its root. Either every thread
    // asks the cache for its source's advanced-synthesis folder first (as preparing a
    // source does), or the jobs are given the advanced-synthesis folder of their source while no
    // folder of the cache exists yet, as a reopened project's missing neighbours are.
    for (const bool askTheCache : { true, false })
    {
        SCOPED_TRACE (askTheCache ? "folders asked of the cache on each thread" : "folders left to the jobs");
        const corvane::test::CacheTestSettings settings;
        ASSERT_FALSE (settings.cacheRoot().exists()) << "the cache starts empty";

        const auto folder = test_scratch::freshFolder (askTheCache ? "asked" : "left");
        std::vector<juce::File> sources;
        for (int s = 0; s < sourceCount; ++s)
        {
            sources.push_back (folder.getChildFile ("Tone" + juce::String (s) + ".wav"));
            ASSERT_TRUE (writeSource (sources.back(), 220.0 * (1 + s)));
        }

        std::vector<Outcome> outcomes (jobCount);
        std::latch start (jobCount);
        std::vector<std::thread> threads;
        for (int j = 0; j < jobCount; ++j)
            threads.emplace_back ([&, j]
                                  {
                                      const auto& source = sources[(size_t) (j % sourceCount)];
                                      const auto region = regionOf (source, j < sourceCount ? 60 : 66);
                                      const auto displayName = detail::getAdvancedSynthesisDisplayName (region);
                                      synthesis::JobInput input;
                                      input.sourceFile = source;
                                      input.renderedSourceFile = source;
                                      input.displayName = displayName;
                                      input.rootNote = region.rootNote;
                                      input.sourceDescriptor.kind = 1;
                                      input.sourceDescriptor.sourceFilePath = source.getFullPathName();
                                      input.outputStem = displayName;
                                      if (! askTheCache)
                                          input.outputDirectory = settings.cacheRoot()
                                                                      .getChildFile (corvane::imported_audio_cache::getFolderNameForSource (source))
                                                                      .getChildFile ("Advanced Synthesis")
                                                                      .getFullPathName();
                                      start.arrive_and_wait();

                                      auto& outcome = outcomes[(size_t) j];
                                      if (askTheCache)
                                      {
                                          const auto made = corvane::imported_audio_cache::getAdvancedSynthesisDirectoryForSource (source);
                                          if (! made.isDirectory())
                                          {
                                              outcome.error = "no advanced-synthesis folder for " + source.getFileName();
                                              return;
                                          }
                                          input.outputDirectory = made.getFullPathName();
                                      }
                                      outcome.result = synthesis::synthesise (input, { 12, 12 }, {}); });
        for (auto& thread : threads)
            thread.join();

        for (int j = 0; j < jobCount; ++j)
        {
            const auto& outcome = outcomes[(size_t) j];
            EXPECT_TRUE (outcome.error.isEmpty()) << "job " << j << ": " << outcome.error;
            EXPECT_TRUE (outcome.result.error.isEmpty()) << "job " << j << ": " << outcome.result.error;
            EXPECT_FALSE (outcome.result.cancelled) << "job " << j;
            ASSERT_EQ (outcome.result.generated.size(), 24) << "job " << j;
            for (const auto& generated : outcome.result.generated)
            {
                // In the cache, in an "Advanced Synthesis" folder, as long as its source.
                const auto file = generated.info.file;
                EXPECT_TRUE (file.isAChildOf (settings.cacheRoot())) << file.getFullPathName();
                EXPECT_EQ (file.getParentDirectory().getFileName(), "Advanced Synthesis");
                const auto read = sample_file_test_wav::readWithSndfile (file);
                EXPECT_EQ (read.info.frames, (sf_count_t) sourceFrames) << file.getFullPathName();
            }
        }
    }
}
