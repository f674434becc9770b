#pragma once

#include "app/CorvaneProjectSettingsWiring.h"
#include "app/CorvaneSettingsPaths.h"
#include "project/CorvaneProjectSettingsAccess.h"

// The settings (and so the imported-audio cache) under a folder of the benchmark's
// own, never the user's.
class ScopedSettingsBase
{
public:
    explicit ScopedSettingsBase (const juce::File& folder) : redirect (folder)
    {
        corvane::settings_wiring::installProjectSettingsAccess();
    }

    ~ScopedSettingsBase() { corvane::project_settings_access::install ({}); }

private:
    corvane::settings_paths::ScopedBaseDirectoryOverride redirect;
};
