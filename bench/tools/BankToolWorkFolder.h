#pragma once

// What the bank tools (Sf2Convert, BankHeld) share: the run's settings, and so its
// imported-audio cache, kept in the work folder the caller names, and the clock their
// figures are read from.

#include "app/CorvaneProjectSettingsWiring.h"
#include "app/CorvaneSettingsPaths.h"

#include <juce_core/juce_core.h>

namespace bank_tool
{
class WorkFolder
{
public:
    explicit WorkFolder (const juce::File& work)
        : redirect (settingsFolderOf (work))
    {
        corvane::settings_wiring::installProjectSettingsAccess();
    }

private:
    static juce::File settingsFolderOf (const juce::File& work)
    {
        const auto settings = work.getChildFile ("settings");
        settings.createDirectory();
        return settings;
    }

    corvane::settings_paths::ScopedBaseDirectoryOverride redirect;
};

inline double secondsNow()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}
} // namespace bank_tool
