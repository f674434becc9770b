// A SoundFont 2 bank imported as the page does it and its audio loaded into the map's
// regions, in one process that does nothing else, for measuring the whole program's
// memory from outside (/usr/bin/time -v) beside another program holding the same bank:
// the bank imported, each region's audio read (regions of one file share one read),
// and the playable map made from them as the sampler gets it.
//
// Usage: corvane_bank_held <bank.sf2> <work folder>
// The work folder (made when missing; the caller empties it, outside the measure)
// holds the settings and so the imported-audio cache. Prints the regions, the bytes of
// audio the map holds and the seconds of the import and of the load on one line.

#include "../../tests/support/ImportedBankProject.h"
#include "BankToolWorkFolder.h"
#include "audio/SampleMapPlayableMap.h"
#include "import/CorvaneSf2Importer.h"
#include "model/SampleMapSharedAudioReads.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 3 || ! juce::File::isAbsolutePath (argv[1]) || ! juce::File::isAbsolutePath (argv[2]))
    {
        std::fprintf (stderr, "Usage: corvane_bank_held <bank.sf2> <work folder> (absolute paths)\n");
        return 2;
    }

    const juce::File bank (argv[1]);
    const juce::File work (argv[2]);
    const bank_tool::WorkFolder workFolder (work);
    const auto now = bank_tool::secondsNow;
    const auto start = now();
    auto imported = corvane::sf2_import::importFile (bank);

    if (imported.samples.isEmpty())
    {
        std::fprintf (stderr, "%s\n", imported.error.toRawUTF8());
        return 1;
    }

    const auto imports = now();
    SampleMapSharedAudioReads reads;
    std::vector<SampleMapPlayableMap::Region> playable;
    playable.reserve ((size_t) imported.samples.size());

    for (auto& info : imported.samples)
    {
        SampleMapRegion region;
        region.filePath = info.file.getFullPathName();

        if (! reads.ensureRegionSampleDataLoaded (region))
        {
            std::fprintf (stderr, "The audio of %s couldn't be read.\n", region.filePath.toRawUTF8());
            return 1;
        }

        SampleMapPlayableMap::Region entry;
        entry.lowNote = info.keyLow.value_or (0);
        entry.highNote = info.keyHigh.value_or (127);
        entry.playback.sampleData = region.sampleData;
        entry.playback.sampleRate = info.sampleRate;
        playable.push_back (std::move (entry));
    }

    imported.samples.clear();
    const SampleMapPlayableMap map (std::move (playable), { SampleMapPlayableMap::Layer {} }, 0, {});
    const auto loaded = now();
    std::printf ("%d regions, %.1f MB of audio held, import %.3f s, load %.3f s\n", map.size(),
                 (double) map.sampleDataBytes() / 1.0e6, imports - start, loaded - imports);
    return 0;
}
