// A SoundFont 2 bank converted as the page does it, in one process that does nothing
// else, for timing a whole run from outside (/usr/bin/time -v) beside another program
// converting the same bank: the bank imported into a project, then exported without
// processing (each file's own rate, 16-bit) as one SoundFont 2 file, or with "sfz" as
// an SFZ file beside its samples.
//
// Usage: corvane_sf2_convert <bank.sf2> <output folder> <work folder> [sfz]
// The work folder (made when missing; the caller empties it, outside the timing) holds
// the settings and so the imported-audio cache, and is left for the caller. Prints the seconds of the import,
// of the map and of the export on one line.

#include "../../tests/support/ImportedBankProject.h"
#include "BankToolWorkFolder.h"
#include "export/CorvaneExporter.h"
#include "import/CorvaneSf2Importer.h"

#include <cstdio>

int main (int argc, char** argv)
{
    const bool toSfz = argc == 5 && juce::String (argv[4]) == "sfz";

    if ((argc != 4 && ! toSfz) || ! juce::File::isAbsolutePath (argv[1]) || ! juce::File::isAbsolutePath (argv[2]) || ! juce::File::isAbsolutePath (argv[3]))
    {
        std::fprintf (stderr, "Usage: corvane_sf2_convert <bank.sf2> <output folder> <work folder> [sfz] (absolute paths)\n");
        return 2;
    }

    const juce::File bank (argv[1]);
    const juce::File output (argv[2]);
    const juce::File work (argv[3]);
    const bank_tool::WorkFolder workFolder (work);
    const auto now = bank_tool::secondsNow;
    const auto start = now();
    const auto imported = corvane::sf2_import::importFile (bank);

    if (imported.samples.isEmpty())
    {
        std::fprintf (stderr, "%s\n", imported.error.toRawUTF8());
        return 1;
    }

    const auto imports = now();
    const auto data = corvane::test::projectOfImportedSamples (imported.samples, bank.getFileNameWithoutExtension());
    const auto mapped = now();

    const auto settings = corvane::test::unprocessedExport (toSfz);

    juce::String error;
    bool cancelled = false;

    if (! CorvaneExporter::exportProject (output, {}, data, settings, {}, {}, &cancelled, error))
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return 1;
    }

    const auto exported = now();
    std::printf ("import %.3f s, map %.3f s, export %.3f s, %d regions\n", imports - start, mapped - imports, exported - mapped,
                 data.sampleMap.regions.size());
    return 0;
}
