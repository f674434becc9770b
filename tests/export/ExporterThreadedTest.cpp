// Exports started at the same moment into one folder that does not exist yet: each of
// them makes the folders it needs while the others make the same ones.

#include "export/ExportTestSupport.h"

#include "export/CorvaneExporter.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

namespace es = corvane::export_settings;

TEST (ExporterThreaded, EightExportsIntoOneNewFolderAtOnceAllSucceed)
{
    constexpr int exports = 8;
    constexpr int rounds = 4;
    const auto root = test_scratch::freshFolder ("eight-exports");
    const auto source = root.getChildFile ("sources").getChildFile ("Tone.wav");
    ASSERT_TRUE (export_test::writeWav (source, export_test::constantChannels ({ 0.25f }, 300), 44100));

    // The project copy, SFZ and native maps with their samples: the export folder, the
    // samples folder and the native maps' folders are all made while the others make
    // them too. Each export writes under a name of its own.
    es::Settings settings;
    settings.exportSmp = true;
    settings.exportSfz = true;
    settings.exportSf2 = false;
    settings.exportPerrowNative = true;
    settings.exportSamples = true;

    for (int round = 0; round < rounds; ++round)
    {
        // Two levels that do not exist yet, for the export folder and the native maps.
        const auto target = root.getChildFile ("round " + juce::String (round)).getChildFile ("Export");
        const auto nativeFolder = root.getChildFile ("native " + juce::String (round)).getChildFile ("Maps");

        std::latch start (exports);
        std::vector<juce::String> errors ((size_t) exports);
        std::vector<int> succeeded ((size_t) exports, 0);
        std::vector<std::thread> threads;
        for (int e = 0; e < exports; ++e)
            threads.emplace_back ([&, e]
                                  {
                CorvaneProjectDocument::Data data;
                data.projectName = "Song " + juce::String (e + 1);
                data.sampleMap.layers.add (export_test::layer (1, "Keys"));
                data.sampleMap.regions.add (export_test::regionFor (source, 60));
                juce::String error;
                bool cancelled = false;
                start.arrive_and_wait();
                succeeded[(size_t) e] = CorvaneExporter::exportProject (target, data.projectName, data, settings, nativeFolder, {},
                                                                        &cancelled, error)
                                            ? 1
                                            : 0;
                errors[(size_t) e] = error; });
        for (auto& thread : threads)
            thread.join();

        for (int e = 0; e < exports; ++e)
        {
            EXPECT_EQ (succeeded[(size_t) e], 1) << "round " << round << ", export " << e + 1 << ": " << errors[(size_t) e];
            const auto stem = "Song " + juce::String (e + 1);
            EXPECT_TRUE (target.getChildFile (stem + ".sfz").existsAsFile()) << stem;
            EXPECT_TRUE (target.getChildFile (stem + ".SMP").existsAsFile()) << stem;
            EXPECT_TRUE (target.getChildFile (stem + " Samples").isDirectory()) << stem;
        }
    }
}
