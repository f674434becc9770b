// What the settings dialog's changes do to the stored settings, without a window: the
// sections written, the legacy files removed, failed saves reported, the imported-audio
// cache emptied without leaving it, and the values the dialog opens with.

#include "app/CorvaneAppSettingsStore.h"
#include "app/CorvaneSettingsBindings.h"
#include "app/CorvaneWindowPlacement.h"
#include "import/CorvanePerrowNativePathText.h"
#include "project/CacheTestSupport.h"
#include "support/FullDiskTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
namespace bindings = corvane::settings_bindings;
namespace path_text = corvane::perrow_native_path;
using corvane::test::CacheTestSettings;

// Reads back through the store, not from the file's text. The two markers keep a missing section
// apart from a missing attribute, so a failed comparison shows which one was absent.
juce::String storedAttribute (const juce::String& section, const juce::String& attribute)
{
    const auto element = corvane::app_settings_store::loadSection (section);
    return element != nullptr ? element->getStringAttribute (attribute, "<missing>") : juce::String ("<no section>");
}

// Makes the parent folders first, so callers can name a file in folders that don't exist yet. The
// check is an EXPECT because gtest's ASSERT macros can't be used in a function that returns a
// value. The default text is no real WAV data: tests that use it look only at whether the file is
// there.
juce::File writeFile (const juce::File& file, const juce::String& text = "audio")
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithText (text));
    return file;
}

TEST (SettingsBindings, CacheSizeIsStoredAsOneOfTheFourLimits)
{
    CacheTestSettings settings;

    // Values outside 1, 2, 4 and 8 become 2, not the nearest limit: 16 is not lowered to 8, and -4
    // is not raised to 1. The 3 follows the 8, so its "2" can't be left over from the save before
    // it.
    const std::pair<int, const char*> cases[] = { { 1, "1" }, { 2, "2" }, { 4, "4" }, { 8, "8" }, { 3, "2" }, { 0, "2" }, { 16, "2" }, { -4, "2" } };
    for (const auto& [chosen, stored] : cases)
    {
        SCOPED_TRACE (chosen);
        // A value outside the four is still a successful save; the caller is not told that 2 was
        // stored in its place.
        EXPECT_TRUE (bindings::saveCacheSize (chosen).ok);
        EXPECT_EQ (storedAttribute ("CacheSettings", "maxCacheSizeGb"), stored);
    }
}

TEST (SettingsBindings, ASavedCacheSizeRemovesTheLegacyFileAndPrunesTheCacheAtOnce)
{
    CacheTestSettings settings;
    // The legacy file says 8 while the test saves 1, so the value read back later can only come
    // from the new save.
    const auto legacy = writeFile (settings.folder().settingsFolder().getChildFile ("cache-settings.xml"),
                                   "<cachesettings maxCacheSizeGb=\"8\"/>");

    // 1.5 GiB in two files, the older stamped first: a 1 GB limit leaves only the newer.
    constexpr int64_t half = int64_t { 768 } << 20;
    const auto older = settings.cacheRoot().getChildFile ("a").getChildFile ("older.wav");
    const auto newer = settings.cacheRoot().getChildFile ("b").getChildFile ("newer.wav");
    // Sparse files have the full length without taking up that much disk. One file of 805,306,368
    // bytes fits within 1 GB and the two together, 1,610,612,736 bytes, do not, so exactly one has
    // to go.
    ASSERT_TRUE (corvane::test::makeSparseFile (older, half));
    ASSERT_TRUE (corvane::test::makeSparseFile (newer, half));
    const auto now = corvane::test::nowMs();
    // The times are set after both files are made, since making a file stamps it with the current
    // time. Sixty seconds against one second leaves no doubt about which is older.
    ASSERT_TRUE (corvane::test::setTimesMs (older, now - 60'000));
    ASSERT_TRUE (corvane::test::setTimesMs (newer, now - 1'000));

    // Nothing waits between this call and the checks below, so the pruning must be finished when
    // the save returns.
    EXPECT_TRUE (bindings::saveCacheSize (1).ok);

    EXPECT_EQ (storedAttribute ("CacheSettings", "maxCacheSizeGb"), "1");
    EXPECT_FALSE (legacy.exists());
    EXPECT_FALSE (older.exists());
    EXPECT_TRUE (newer.existsAsFile());
}

// Each save through the dialog reports a settings file that could not be written,
// instead of showing the new value as saved; a legacy file stays for the next start.
TEST (SettingsBindings, AFailedSaveIsReportedWithTheSettingsFile)
{
    CacheTestSettings settings;
    // Written before the size limit below is set, because that limit would make this write fail
    // too.
    const auto legacy = writeFile (settings.folder().settingsFolder().getChildFile ("perrow-native-settings.xml"),
                                   "<PerrowNativeSettings sampleMapsPath=\"~/Old\"/>");
    // A full disk fails every save.
    const test_support::ScopedFileSizeLimit full (0);

    // Each text is the exact wording the message must carry after "Couldn't save ", so changing a
    // message in the bindings means changing it here.
    const std::pair<const char*, std::function<bindings::Outcome()>> saves[] = {
        { "the cache size", []
          { return bindings::saveCacheSize (4); } },
        { "the Perrow Native Sampler folder", []
          { return bindings::savePerrowNativePath ("~/Maps"); } },
        { "the window size option", []
          { return bindings::saveAlwaysStartWithDefaultWindowSize (false); } },
    };

    for (const auto& [what, save] : saves)
    {
        SCOPED_TRACE (what);
        const auto outcome = save();
        EXPECT_FALSE (outcome.ok);
        EXPECT_TRUE (outcome.message.startsWith (juce::String ("Couldn't save ") + what)) << outcome.message;
        EXPECT_TRUE (outcome.message.contains (settings.folder().settingsFile().getFullPathName())) << outcome.message;
        // The path closes the message, with no full stop or other text after it.
        EXPECT_TRUE (outcome.message.endsWith ("app-settings.xml"));
    }

    // One of the failed saves was for the folder this legacy file holds. The file may be removed
    // only after the new value is safely written, or the user's old setting would be lost.
    EXPECT_TRUE (legacy.existsAsFile());
}

TEST (SettingsBindings, TheArrangerPathAndWindowOptionAreStoredNormalised)
{
    CacheTestSettings settings;
    const auto legacy = writeFile (settings.folder().settingsFolder().getChildFile ("perrow-native-settings.xml"),
                                   "<PerrowNativeSettings sampleMapsPath=\"~/Old\"/>");

    // Three changes in one text: the outer spaces go, backslashes become slashes, and the tilde is
    // stored as typed instead of being expanded to the home folder.
    EXPECT_TRUE (bindings::savePerrowNativePath ("  ~\\Samples\\Maps  ").ok);
    EXPECT_EQ (storedAttribute ("PerrowNativeSettings", "sampleMapsPath"), "~/Samples/Maps");
    EXPECT_FALSE (legacy.exists());

    // Starts from the opposite flag and an unusual width, so the save has to change the flag and
    // carry over the width it was not given.
    corvane::window_settings::writeSettings ({ true, 1234 });
    EXPECT_TRUE (bindings::saveAlwaysStartWithDefaultWindowSize (false).ok);
    const auto stored = corvane::window_settings::load();
    EXPECT_FALSE (stored.alwaysStartWithDefaultWindowSize);
    EXPECT_EQ (stored.lastWindowWidth, 1234) << "the remembered width is kept";
}

TEST (SettingsBindings, PathTextsAreNormalisedWithTheHomeFolderAsTilde)
{
    // Looked up at run time, since the expected texts depend on the account that runs the test.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    // With a home of /home/me, "/home/me/Maps/Here" becomes "~/Maps/Here", but "/home/mex/maps"
    // must stay whole: a plain prefix match would turn it into "~x/maps". Blank texts get the
    // default folder.
    const std::pair<juce::String, juce::String> cases[] = {
        { "  ~\\Samples\\Maps  ", "~/Samples/Maps" },
        { "", "~/Library/Application Support/Brannoch/Sulvo/SampleMaps" },
        { "   ", "~/Library/Application Support/Brannoch/Sulvo/SampleMaps" },
        { "~", "~" },
        { home + "/Maps/Here", "~/Maps/Here" },
        { "/opt/maps", "/opt/maps" },
        // Beside the home folder, with a name that only begins like it: kept whole, so
        // that it names the same folder when expanded again.
        { home + "x/maps", home + "x/maps" },
    };

    for (const auto& [typed, stored] : cases)
    {
        SCOPED_TRACE (typed);
        EXPECT_EQ (path_text::normalisePathText (typed), stored);
        // Normalising must not change which folder is meant, so the typed and the stored text have
        // to expand to the same path. A blank text names no folder itself, so the stored default
        // stands in for it.
        EXPECT_EQ (path_text::expandHomeDirectory (stored).getFullPathName(),
                   path_text::expandHomeDirectory (typed.trim().isEmpty() ? stored : typed).getFullPathName());
    }
}

TEST (SettingsBindings, ClearingTheCacheEmptiesItAndNeverFollowsALinkOut)
{
    CacheTestSettings settings;
    const auto root = settings.cacheRoot();
    // One file lies two folders deep and one at the top, so clearing has to go down into
    // subfolders as well.
    const auto cached = writeFile (root.getChildFile ("abc").getChildFile ("Mapped Splits").getChildFile ("a_0_10.wav"));
    writeFile (root.getChildFile ("top.wav"));

    // The user's own folder and file, reached from inside the cache through links.
    const auto userFolder = settings.folder().getBase().getChildFile ("User Samples");
    const auto userFile = writeFile (userFolder.getChildFile ("keep.wav"), "the user's");
    // One link leads to a folder and sits in a subfolder, the other leads to a file and sits at
    // the top. Clearing must remove the links themselves and leave their targets alone. Without
    // the links the later checks would prove nothing, hence the ASSERT.
    ASSERT_EQ (::symlink (userFolder.getFullPathName().toRawUTF8(),
                          root.getChildFile ("abc").getChildFile ("linked folder").getFullPathName().toRawUTF8()),
               0);
    ASSERT_EQ (::symlink (userFile.getFullPathName().toRawUTF8(), root.getChildFile ("linked.wav").getFullPathName().toRawUTF8()), 0);

    const auto outcome = bindings::clearImportedAudioCache();

    EXPECT_TRUE (outcome.ok) << outcome.message;
    EXPECT_EQ (outcome.message, "Imported audio cache cleared.");
    EXPECT_TRUE (root.isDirectory()) << "the cache folder itself stays";
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 0);
    EXPECT_FALSE (cached.exists());
    EXPECT_TRUE (userFile.existsAsFile());
    // The text is compared too, since a file emptied through the link would still exist.
    EXPECT_EQ (userFile.loadFileAsString(), "the user's");
    EXPECT_TRUE (userFolder.isDirectory());
}

TEST (SettingsBindings, ClearingALinkedCacheFolderIsRefusedAndAMissingOneIsMade)
{
    {
        CacheTestSettings settings;
        const auto userFolder = settings.folder().getBase().getChildFile ("Elsewhere");
        const auto userFile = writeFile (userFolder.getChildFile ("keep.wav"));
        // symlink makes no parent folders and fails if the name is already taken, so the settings
        // folder is made here and the cache folder is not.
        settings.folder().settingsFolder().createDirectory();
        ASSERT_EQ (::symlink (userFolder.getFullPathName().toRawUTF8(), settings.cacheRoot().getFullPathName().toRawUTF8()), 0);

        // A link inside the cache is simply removed, but when the cache folder itself is a link
        // the whole request is refused and nothing behind it is touched.
        const auto outcome = bindings::clearImportedAudioCache();
        EXPECT_FALSE (outcome.ok);
        EXPECT_TRUE (outcome.message.startsWith ("Couldn't clear the imported audio cache folder, because it is a link"))
            << outcome.message;
        EXPECT_TRUE (userFile.existsAsFile());
    }
    {
        CacheTestSettings settings;
        settings.folder().settingsFolder().createDirectory();
        ASSERT_FALSE (settings.cacheRoot().exists());

        // A missing cache folder is no error: the call makes it and gives the same message as a
        // real clearing.
        const auto outcome = bindings::clearImportedAudioCache();
        EXPECT_TRUE (outcome.ok) << outcome.message;
        EXPECT_EQ (outcome.message, "Imported audio cache cleared.");
        EXPECT_TRUE (settings.cacheRoot().isDirectory());
    }
}

TEST (SettingsBindings, OnlyFilesInsideTheCacheCountAsPlayedFromIt)
{
    CacheTestSettings settings;
    const auto inCache = writeFile (settings.cacheRoot().getChildFile ("abc").getChildFile ("one.wav"));
    const auto user = writeFile (settings.folder().getBase().getChildFile ("mine.wav"));
    // Its path lies inside the cache but the file is never written, so it must not be counted.
    const auto missing = settings.cacheRoot().getChildFile ("gone.wav");
    // The cache reached through a link outside it is still the cache.
    const auto linkToCache = settings.folder().getBase().getChildFile ("cache link");
    ASSERT_EQ (::symlink (settings.cacheRoot().getFullPathName().toRawUTF8(), linkToCache.getFullPathName().toRawUTF8()), 0);
    const auto throughLink = linkToCache.getChildFile ("abc").getChildFile ("one.wav");

    // Five files go in and two come out: the user's file is outside, the missing one does not
    // exist, and the second inCache is a repeat. The path through the link stays although it
    // reaches the same file as inCache, so repeats are judged by path, and the results keep the
    // order and spelling given.
    const auto inside = bindings::filesInsideImportedAudioCache ({ inCache, user, missing, throughLink, inCache });
    EXPECT_EQ (inside, (juce::Array<juce::File> { inCache, throughLink }));

    // The whole text is pinned for one sample, and only the opening for three, where "sample" must
    // turn into "samples".
    EXPECT_EQ (bindings::clearCacheInUseQuestion (1),
               "The open sample map plays 1 sample from the imported audio cache. Clearing the cache deletes it, and "
               "the map can no longer play it once it is saved and opened again. Clear the cache anyway?");
    EXPECT_TRUE (bindings::clearCacheInUseQuestion (3).startsWith ("The open sample map plays 3 samples from"));
}

// A damaged settings file, a nested one, an out-of-range value or a folder that is gone:
// the dialog opens with what could be read and says what it skipped.
TEST (SettingsBindings, TheDialogOpensWithWhatCouldBeReadAndSaysWhatWasSkipped)
{
    struct Case
    {
        const char* name;
        std::function<juce::String()> settingsText; // null: no file
        juce::String arrangerPath;
        int cacheSizeGb;
        // The beginnings of the expected messages, in order. An empty list means that nothing may
        // be reported as skipped.
        juce::StringArray skippedStarts;
    };

    // The cache section stands before the 5000 nested elements, so its 8 can still be read
    // although the nesting is rejected.
    const auto nested = []
    {
        juce::String text ("<CorvaneSettings version=\"1\"><CacheSettings maxCacheSizeGb=\"8\"/>");
        for (int i = 0; i < 5000; ++i)
            text << "<a>";
        for (int i = 0; i < 5000; ++i)
            text << "</a>";
        return text + "</CorvaneSettings>";
    };

    const Case cases[] = {
        { "no file", nullptr, "", 2, {} },
        { "good file", []
          { return juce::String ("<CorvaneSettings version=\"1\"><CacheSettings maxCacheSizeGb=\"8\"/></CorvaneSettings>"); },
          "",
          8,
          {} },
        // A damaged file keeps the sections that read whole: the cache size survives.
        { "cut short", []
          { return juce::String ("<CorvaneSettings version=\"1\"><CacheSettings maxCacheSizeGb=\"8\"/><Win"); },
          "",
          8,
          { "The settings file is damaged or cut short" } },
        { "nested too deep", nested, "", 8, { "The settings file nests too deeply" } },
        { "cache size out of range",
          []
          { return juce::String ("<CorvaneSettings version=\"1\"><CacheSettings maxCacheSizeGb=\"3\"/></CorvaneSettings>"); },
          "",
          2,
          { "The stored cache size \"3\" is not 1, 2, 4 or 8 GB, so 2 GB is shown." } },
        { "cache size not a number",
          []
          { return juce::String ("<CorvaneSettings version=\"1\"><CacheSettings maxCacheSizeGb=\"lots\"/></CorvaneSettings>"); },
          "",
          2,
          { "The stored cache size \"lots\"" } },
        { "arranger folder gone", nullptr, "/nonexistent/corvane/maps", 2, { "The Perrow Native Sampler folder does not exist: /nonexistent/corvane/maps" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Made anew for every case, so that the cases without a settings file don't find the one
        // an earlier case wrote.
        CacheTestSettings settings;
        settings.folder().settingsFolder().createDirectory();
        if (c.settingsText != nullptr)
        {
            ASSERT_TRUE (settings.folder().settingsFile().replaceWithText (c.settingsText()));
        }

        // The folder path is handed in by the caller, not taken from the settings text. The cases
        // that pass an empty one expect no message about a missing folder.
        const auto values = bindings::loadDialogValues (c.arrangerPath);

        EXPECT_EQ (values.cacheSizeGb, c.cacheSizeGb);
        // The counts must agree before the messages are compared by index; this also catches a
        // message that no case expects.
        ASSERT_EQ (values.skipped.size(), c.skippedStarts.size()) << values.skipped.joinIntoString ("\n");
        for (int i = 0; i < c.skippedStarts.size(); ++i)
            EXPECT_TRUE (values.skipped[i].startsWith (c.skippedStarts[i])) << values.skipped[i];
    }
}
} // namespace
