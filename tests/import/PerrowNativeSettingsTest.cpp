// The arranger's sample-maps folder setting: its path text, where "~" is the home
// folder only alone or before a separator, and its section with the one-time move of
// the legacy file.

#include "ScopedEnvironment.h"
#include "TestScratchFolder.h"
#include "app/CorvaneAppSettingsStore.h"
#include "app/MainComponentExport.h"
#include "import/CorvanePerrowNativeSettingsState.h"
#include "project/CacheTestSupport.h"

#include <gtest/gtest.h>

namespace
{
namespace settings = corvane::perrow_native_settings;
const char* const defaultText = "~/Library/Application Support/Brannoch/Sulvo/SampleMaps";
} // namespace

TEST (PerrowNativeSettings, ATildeBeforeANameIsAFolderBelowHomeNeverAnotherUsersHome)
{
    const auto home = test_scratch::freshFolder ("perrow-home");
    ScopedEnvironment homeVariable ("HOME", home.getFullPathName().toRawUTF8());

    struct Case
    {
        juce::String typed;
        juce::File folder;
        juce::String stored;
    };

    // "root" exists on every system: looking it up would give /root. (The expected
    // folders are spelt out as text: juce::File itself would look the name up.)
    const juce::File tildeRoot (home.getFullPathName() + "/~root");
    const Case cases[] = {
        { "~root/maps", juce::File (tildeRoot.getFullPathName() + "/maps"), "~/~root/maps" },
        { "~root", tildeRoot, "~/~root" },
        { "~/~root", tildeRoot, "~/~root" },
        { "~\\~root\\maps", juce::File (tildeRoot.getFullPathName() + "/maps"), "~/~root/maps" },
        { "~", home, "~" },
        { " ~/Maps ", home.getChildFile ("Maps"), "~/Maps" },
        { "Maps/Here", home.getChildFile ("Maps").getChildFile ("Here"), "~/Maps/Here" },
        { "/opt/maps", juce::File ("/opt/maps"), "/opt/maps" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        EXPECT_EQ (settings::expandHomeDirectory (c.typed).getFullPathName(), c.folder.getFullPathName());
        EXPECT_EQ (settings::normalisePathText (c.typed), c.stored);
        EXPECT_EQ (settings::expandHomeDirectory (c.stored).getFullPathName(), c.folder.getFullPathName()) << "the stored text names the same folder";
        EXPECT_EQ (main_component_export::arrangerFolderFromPathText (c.typed).getFullPathName(), c.folder.getFullPathName())
            << "the export writes where the setting says";
    }

    EXPECT_EQ (main_component_export::arrangerFolderFromPathText ("  ").getFullPathName(),
               home.getChildFile ("Library/Application Support/Brannoch/Sulvo/SampleMaps").getFullPathName());
}

TEST (PerrowNativeSettings, LoadReadsTheSectionOrMovesTheLegacyFileInOnce)
{
    const auto home = test_scratch::freshFolder ("perrow-home");
    ScopedEnvironment homeVariable ("HOME", home.getFullPathName().toRawUTF8());
    corvane::test::CacheTestSettings folder;
    const auto legacy = folder.folder().settingsFolder().getChildFile ("perrow-native-settings.xml");
    ASSERT_TRUE (legacy.getParentDirectory().createDirectory().wasOk());

    // Nothing stored: the default.
    EXPECT_EQ (settings::load(), defaultText);

    // A legacy file that doesn't parse, or has another root, stays and gives the default.
    ASSERT_TRUE (legacy.replaceWithText ("<PerrowNativeSettings sampleMapsPath="));
    EXPECT_EQ (settings::load(), defaultText);
    ASSERT_TRUE (legacy.replaceWithText ("<Other sampleMapsPath=\"/x\"/>"));
    EXPECT_EQ (settings::load(), defaultText);
    EXPECT_TRUE (legacy.existsAsFile());
    EXPECT_EQ (corvane::app_settings_store::loadSection ("PerrowNativeSettings"), nullptr);

    // A root tag differing only in case is moved into the section and deleted.
    ASSERT_TRUE (legacy.replaceWithText ("<perrownativesettings sampleMapsPath=\"" + home.getFullPathName() + "/Old\\Maps \"/>"));
    EXPECT_EQ (settings::load(), "~/Old/Maps");
    EXPECT_FALSE (legacy.exists());
    const auto section = corvane::app_settings_store::loadSection ("PerrowNativeSettings");
    ASSERT_NE (section, nullptr);
    EXPECT_EQ (section->getTagName(), "PerrowNativeSettings");

    // With the section present a legacy file is ignored; a section without the
    // attribute gives the default.
    ASSERT_TRUE (legacy.replaceWithText ("<PerrowNativeSettings sampleMapsPath=\"/elsewhere\"/>"));
    EXPECT_EQ (settings::load(), "~/Old/Maps");
    EXPECT_TRUE (legacy.existsAsFile());
    ASSERT_TRUE (corvane::app_settings_store::saveSection (juce::XmlElement ("PerrowNativeSettings")));
    EXPECT_EQ (settings::load(), defaultText);
}
