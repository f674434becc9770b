/*
 * Checks the settings access in two states: emptied, where calls give empty results and write a
 * line to stderr, and installed, where folders are found without one. The installed functions are
 * shared state that outlasts a call, so each test first sets the state it needs.
 */
#include "project/CacheTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
namespace access = corvane::project_settings_access;
namespace cache = corvane::imported_audio_cache;

// Running without the settings is a wiring fault, and says so: each access writes a
// line (and asserts in debug builds) instead of quietly having no folder.
TEST (ProjectSettingsAccess, WithoutInstallationEveryAccessSaysSo)
{
    access::install ({});
    EXPECT_FALSE (access::isInstalled());

    // `function` is the name the line must give, not always the call made: the last row asks the
    // cache for its root and expects getSettingsDirectory, through which the cache looks for its
    // folder.
    const struct
    {
        const char* function;
        std::function<void()> call;
    } calls[] = {
        { "getSettingsDirectory", []
          { EXPECT_TRUE (access::getSettingsDirectory().getFullPathName().isEmpty()); } },
        { "getSettingsFile", []
          { EXPECT_TRUE (access::getSettingsFile ("x.xml").getFullPathName().isEmpty()); } },
        { "loadSection", []
          { EXPECT_EQ (access::loadSection ("CacheSettings"), nullptr); } },
        { "saveMigratedSection", []
          { EXPECT_FALSE (access::saveMigratedSection (juce::XmlElement ("A"), juce::File())); } },
        { "getSettingsDirectory", []
          { EXPECT_TRUE (cache::getImportedAudioCacheRootDirectory().getFullPathName().isEmpty()); } },
    };

    for (const auto& c : calls)
    {
        // Captured anew for each row, so a line from an earlier call cannot satisfy a later one.
        testing::internal::CaptureStderr();
        c.call();
        const auto output = testing::internal::GetCapturedStderr();
        EXPECT_NE (output.find (std::string ("[Settings] ") + c.function + " was called before the settings access was installed."),
                   std::string::npos)
            << c.function << ": " << output;
        EXPECT_NE (output.find (access::getMissingAccessError().toStdString()), std::string::npos) << output;
    }

    EXPECT_TRUE (access::getMissingAccessError().endsWithChar ('.'));
}

TEST (ProjectSettingsAccess, InstalledAccessIsQuietAndReachesTheSettingsFolder)
{
    corvane::test::CacheTestSettings settings;
    EXPECT_TRUE (access::isInstalled());

    // One capture spans both calls, so a line from either would fail the check below.
    testing::internal::CaptureStderr();
    const auto folder = access::getSettingsDirectory();
    const auto root = cache::getImportedAudioCacheRootDirectory();
    const auto output = testing::internal::GetCapturedStderr();

    EXPECT_EQ (folder, settings.folder().settingsFolder());
    EXPECT_EQ (root, settings.cacheRoot());
    EXPECT_EQ (output.find ("[Settings]"), std::string::npos) << output;

    // One function missing is no installation.
    auto partial = access::getInstalled();
    // The other functions stay as installed, so only the null one can turn isInstalled() false.
    partial.loadSection = nullptr;
    access::install (partial);
    EXPECT_FALSE (access::isInstalled());
}
} // namespace
