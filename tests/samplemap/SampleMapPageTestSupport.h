#pragma once

// Sample Map pages for tests: the settings go to the application's store, which a
// corvane::test::SettingsTestFolder points at a temporary folder.

#include "app/CorvaneAppSettingsStore.h"
#include "app/CorvaneSettingsPaths.h"
#include "samplemap/SampleMapView.h"

#include <memory>

namespace sample_map_page_test
{
inline sample_map_ui_settings::Storage appStorage()
{
    sample_map_ui_settings::Storage storage;
    storage.loadSection = [] (const juce::String& tag)
    { return corvane::app_settings_store::loadSection (tag); };
    storage.saveSection = [] (const juce::XmlElement& section)
    { return corvane::app_settings_store::saveSection (section); };
    storage.legacyFile = []
    { return corvane::settings_paths::getSettingsFile (sample_map_ui_settings::legacyFileName); };
    return storage;
}

inline std::unique_ptr<SampleMapView> makePage()
{
    SampleMapView::Services services;
    services.uiSettings = appStorage();
    return std::make_unique<SampleMapView> (std::move (services));
}

// The page's instrument imports run their job at once on the calling thread, never
// cancelled, as if the progress window had come and gone: an import has reported its
// outcome when importSfzFile / importSf2File returns.
inline void runInstrumentImportsInline (SampleMapView& page)
{
    page.getInstrumentImports().instrumentImportLauncher = [] (const juce::String&, SampleMapInstrumentImportController::Job job,
                                                               SampleMapInstrumentImportController::Completion completion)
    { completion (job ([] (double)
                       { return true; })); };
}

// An SFZ or SF2 import run inline; whether samples were handed on.
inline bool importInstrumentNow (SampleMapView& page, const juce::File& file)
{
    runInstrumentImportsInline (page);
    bool imported = false;
    const auto finished = [&imported] (bool done)
    { imported = done; };

    if (file.hasFileExtension (".sf2"))
        page.getInstrumentImports().importSf2File (file, finished);
    else
        page.getInstrumentImports().importSfzFile (file, finished);

    return imported;
}
} // namespace sample_map_page_test
