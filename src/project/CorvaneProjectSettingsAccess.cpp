#include "project/CorvaneProjectSettingsAccess.h"

#include <atomic>

namespace corvane::project_settings_access
{
namespace
{
// Each pointer on its own: a reader on a worker thread sees either the old or the
// new function, never a torn value.
std::atomic<decltype (Functions::getSettingsDirectory)> installedDirectory { nullptr };
std::atomic<decltype (Functions::getSettingsFile)> installedFile { nullptr };
std::atomic<decltype (Functions::loadSection)> installedLoad { nullptr };
std::atomic<decltype (Functions::saveMigratedSection)> installedSaveMigrated { nullptr };
} // namespace

void install (const Functions& functions)
{
    installedDirectory.store (functions.getSettingsDirectory);
    installedFile.store (functions.getSettingsFile);
    installedLoad.store (functions.loadSection);
    installedSaveMigrated.store (functions.saveMigratedSection);
}

Functions getInstalled()
{
    Functions functions;
    functions.getSettingsDirectory = installedDirectory.load();
    functions.getSettingsFile = installedFile.load();
    functions.loadSection = installedLoad.load();
    functions.saveMigratedSection = installedSaveMigrated.load();
    return functions;
}

juce::File getSettingsDirectory()
{
    if (auto* function = installedDirectory.load())
        return function();

    return {};
}

juce::File getSettingsFile (const juce::String& name)
{
    if (auto* function = installedFile.load())
        return function (name);

    return {};
}

std::unique_ptr<juce::XmlElement> loadSection (const juce::String& tag)
{
    if (auto* function = installedLoad.load())
        return function (tag);

    return nullptr;
}

bool saveMigratedSection (const juce::XmlElement& section, const juce::File& legacyFile)
{
    if (auto* function = installedSaveMigrated.load())
        return function (section, legacyFile);

    return false;
}
} // namespace corvane::project_settings_access
