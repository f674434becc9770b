#pragma once

#include "app/CorvaneSettingsPaths.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

namespace corvane::test
{
// A fresh private folder that stands in for the user's configuration folder while
// the object lives: the settings folder, the legacy folders and the settings file
// all resolve inside it. Deleted with everything in it afterwards.
class SettingsTestFolder
{
public:
    SettingsTestFolder() : base (makeUniqueFolder()), override_ (base)
    {
        // A fresh folder is a fresh start: problems an earlier test's folder reported
        // and nobody took are not this one's.
        settings_paths::takeMigrationProblems();
    }

    ~SettingsTestFolder()
    {
        base.deleteRecursively();
    }

    const juce::File& getBase() const { return base; }
    juce::File settingsFolder() const { return base.getChildFile ("Vostrel Audio").getChildFile ("Corvane"); }
    juce::File legacyFolderA() const { return base.getChildFile ("Corvane"); }
    juce::File legacyFolderB() const { return base.getChildFile ("Brannoch").getChildFile ("Corvane"); }
    juce::File settingsFile() const { return settingsFolder().getChildFile ("app-settings.xml"); }

private:
    static juce::File makeUniqueFolder()
    {
        const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
        temp.createDirectory();
        std::string pattern = (temp.getFullPathName() + "/corvane-settings-XXXXXX").toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
            return temp.getNonexistentChildFile ("corvane-settings", "", false);
        return juce::File (pattern);
    }

    juce::File base;
    settings_paths::ScopedBaseDirectoryOverride override_;
};

inline bool writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    return file.replaceWithText (text, false, false, nullptr);
}
} // namespace corvane::test
