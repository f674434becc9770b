/*
 * Forwards each settings request to a function pointer that install has stored, so callers depend
 * on a signature and not on the code behind it. The four pointers live in separate atomics shared
 * between threads. A request loads its pointer, calls it and hands the result back unchanged; when
 * the pointer is null it reports the gap and returns an empty value, so install has to come before
 * the first request.
 */
#include "project/CorvaneProjectSettingsAccess.h"

#include <atomic>
#include <cstdio>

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

// Loud, since running without the settings is a fault of the wiring: in debug builds
// an assertion, always a line on standard error.
void reportMissing (const char* function)
{
    std::fprintf (stderr, "[Settings] %s was called before the settings access was installed. %s\n", function,
                  getMissingAccessError().toRawUTF8());
    // Before the assertion, which can halt a debug build, so that the line is already out.
    std::fflush (stderr);
    jassertfalse;
}
} // namespace

void install (const Functions& functions)
{
    // Four separate stores, not one step: a call running on another thread meanwhile can meet the
    // new directory function and still the old load function.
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

bool isInstalled()
{
    return installedDirectory.load() != nullptr && installedFile.load() != nullptr && installedLoad.load() != nullptr
           && installedSaveMigrated.load() != nullptr;
}

juce::String getMissingAccessError()
{
    return "Corvane's settings folder is not known, so nothing can be kept in it.";
}

juce::File getSettingsDirectory()
{
    // Loaded once, so the pointer tested is the pointer called even when install stores null in
    // between.
    if (auto* function = installedDirectory.load())
        return function();

    reportMissing ("getSettingsDirectory");
    return {};
}

juce::File getSettingsFile (const juce::String& name)
{
    if (auto* function = installedFile.load())
        return function (name);

    reportMissing ("getSettingsFile");
    return {};
}

std::unique_ptr<juce::XmlElement> loadSection (const juce::String& tag)
{
    if (auto* function = installedLoad.load())
        return function (tag);

    reportMissing ("loadSection");
    return nullptr;
}

bool saveMigratedSection (const juce::XmlElement& section, const juce::File& legacyFile)
{
    if (auto* function = installedSaveMigrated.load())
        return function (section, legacyFile);

    reportMissing ("saveMigratedSection");
    return false;
}
} // namespace corvane::project_settings_access
