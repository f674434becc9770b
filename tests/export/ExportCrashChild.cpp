// A helper of the export tests, started as a child process: an export with "Replace"
// that the program does not survive. It sets the existing entries of an SFZ and
// samples export of "Song" into <target> aside, then, once the samples are rendered
// and the SFZ file is about to be written, kills itself with SIGKILL, as a crash or a
// kill -9 would end the program. Nothing of it puts the entries back.
//
//   corvane_export_crash_child <target folder> <source audio file>
//
// Exit status 2 for wrong arguments, 3 when the entries couldn't be set aside, 4 when
// the export ended without reaching the kill.

#include "export/CorvaneExportReplacement.h"
#include "export/CorvaneExporter.h"

#include <csignal>
#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 3)
        return 2;

    const juce::File target (juce::String::fromUTF8 (argv[1]));
    const juce::File source (juce::String::fromUTF8 (argv[2]));

    CorvaneProjectDocument::Data data;
    data.projectName = "Song";
    SampleMapRegionProjectState region;
    region.filePath = source.getFullPathName();
    region.name = source.getFileNameWithoutExtension();
    region.lowNote = region.highNote = region.rootNote = 60;
    data.sampleMap.regions.add (region);

    corvane::export_settings::Settings settings;
    settings.exportSmp = false;
    settings.exportSfz = settings.exportSamples = true;

    // Never destroyed: its destructor would put the entries back.
    auto* replacement = new CorvaneExportReplacement();
    juce::String error;

    if (! replacement->moveAside (CorvaneExportReplacement::existingEntries (CorvaneExporter::getPlannedOutputs (target, "Song", data, settings, {})),
                                  error))
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return 3;
    }

    std::printf ("set aside: %d\n", replacement->getMoved().size());
    std::fflush (stdout);

    CorvaneExporter::exportProject (
        target, "Song", data, settings, {}, [] (double fraction)
        {
        if (fraction >= 0.8)
            std::raise (SIGKILL);
        return true; },
        nullptr, error);

    return 4;
}
