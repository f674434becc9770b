#include "app/MainComponent.h"

#include "samplemap/SampleMapShellPage.h"

// The instrument imports of the main component: the File menu's "SFZ" and "SF2" items
// open the Sample Map page's choosers; .sfz and .sf2 files named on the command line,
// handed over, dropped or picked from the recent files are imported through the same
// page (openRecentFile shows the page first), each behind the page's progress window.
// Message thread.

void MainComponent::importSfz()
{
    if (! isSampleMapPageShown())
        return;

    if (auto* importer = sampleMapPage->getInstrumentImporter())
        importer->promptImportSfz();
}

void MainComponent::importSf2()
{
    if (! isSampleMapPageShown())
        return;

    if (auto* importer = sampleMapPage->getInstrumentImporter())
        importer->promptImportSf2();
}

void MainComponent::importPerrowNative()
{
    if (! isSampleMapPageShown())
        return;

    if (auto* importer = sampleMapPage->getInstrumentImporter())
        importer->promptImportPerrowNativeSampleMaps();
}

bool MainComponent::canImportInstrument (Format) const
{
    // Only the real page imports; with a placeholder page the items stay disabled.
    return sampleMapPage->getInstrumentImporter() != nullptr;
}

void MainComponent::importInstrument (Format format)
{
    if (! canImportInstrument (format))
        return;

    if (format == Format::sfz)
        importSfz();
    else if (format == Format::sf2)
        importSf2();
    else
        importPerrowNative();
}

void MainComponent::installInstrumentImport()
{
    // Only the real page imports; with a placeholder page opening an instrument file
    // fails. Actions handed in with the parts (tests) are kept.
    auto* page = sampleMapPage->getInstrumentImporter();

    if (page == nullptr)
        return;

    // The page outlives these functions: the main component owns both. The page runs
    // the importer behind its progress window and answers once it has reported.
    if (! importActions.importSfz)
        importActions.importSfz = [page] (const juce::File& file, InstrumentImportActions::Done done)
        { page->importSfzFile (file, std::move (done)); };
    if (! importActions.importSf2)
        importActions.importSf2 = [page] (const juce::File& file, InstrumentImportActions::Done done)
        { page->importSf2File (file, std::move (done)); };
    if (! importActions.importPerrowNative)
        importActions.importPerrowNative = [page] (const juce::File& file, InstrumentImportActions::Done done)
        { page->importPerrowNativeSampleMapFiles ({ file }, std::move (done)); };
}
