/*
 * Runs the imported-audio cache against real files, links and owners in a temporary settings
 * folder, and checks what it names, creates, stamps, deletes and refuses. Most tests start by
 * building a CacheTestSettings, which has to exist before the first cache call because the cache
 * root is found through the access it installs. They then lay out files with chosen sizes and
 * times, call one cache function and look at the disk again. Times carry much of the meaning: a
 * file's modification time is part of its source's folder name and, inside the cache, the record
 * of its last use. The last tests cover the stored size setting that becomes the limit for
 * maintenance.
 */
#include "import/CorvaneDerivedAudioServices.h"
#include "model/RegionAudioTestSupport.h"
#include "model/SampleMapProjectStateIO.h"
#include "project/CacheTestSupport.h"
#include "project/CorvaneCacheSettings.h"
#include "project/CorvaneImportedAudioCache.h"
#include "project/CorvaneImportedAudioCacheClear.h"
#include "project/CorvaneProjectDocument.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace cache = corvane::imported_audio_cache;
using corvane::test::CacheTestSettings;
using corvane::test::makeFile;
using corvane::test::makeSparseFile;
using corvane::test::modificationMs;
using corvane::test::setTimesMs;
using region_audio_test::constantSignal;
using region_audio_test::writeSample;

namespace
{
// 1,073,741,824 bytes. The shift is done in 64 bits because multiples such as 8 * gib
// (8,589,934,592) don't fit in 32.
constexpr int64_t gib = int64_t { 1 } << 30;
// 86,400,000 milliseconds. The LL carries the arithmetic in 64 bits, which 40 * day
// (3,456,000,000) needs.
constexpr int64_t day = 24LL * 60 * 60 * 1000;

//==============================================================================
TEST (ImportedAudioCacheNaming, FolderNameIsTheHashOfPathAndModificationTime)
{
    CacheTestSettings settings;

    // A source that does not exist has the time 0: "/a.wav|0".
    EXPECT_EQ (cache::getFolderNameForSource (juce::File ("/a.wav")), "1245137b70ceb8");
    // The same hash in decimal: 5142499558477496 is 1245137b70ceb8 in hexadecimal. If this line
    // fails, the hash function itself has changed; if just the line above fails, the text being
    // hashed or the way it is printed has.
    EXPECT_EQ ((uint64_t) juce::String ("/a.wav|0").hashCode64(), 5142499558477496ULL);

    const auto source = settings.folder().getBase().getChildFile ("Bank.sf2");
    // The file has to exist before its time is set, since utimensat creates nothing.
    ASSERT_TRUE (source.replaceWithText ("bank"));
    // A time with a part below one second: 1,700,000,000 s and 123,000,000 ns. A name built from
    // whole seconds would hash a text ending in 000 and miss the expected value.
    ASSERT_TRUE (setTimesMs (source, 1'700'000'000'123));

    // The temporary folder's path isn't known in advance, so the expected name is worked out here
    // from the path, a bar and the time in milliseconds, rather than written down as a constant.
    const auto expected = juce::String::toHexString (
        (juce::int64) (source.getFullPathName() + "|1700000000123").hashCode64());
    EXPECT_EQ (cache::getFolderNameForSource (source), expected.toLowerCase());

    // Asking for the directory also makes it, together with the root above it, which the checks
    // below rely on.
    const auto folder = cache::getCacheDirectoryForSource (source);
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder.getParentDirectory(), settings.cacheRoot());
    EXPECT_EQ (folder.getFileName(), expected.toLowerCase());
    EXPECT_EQ (cache::getCacheDirectoryForSource (source), folder) << "same path and time, same folder";

    // One millisecond later is another source.
    ASSERT_TRUE (setTimesMs (source, 1'700'000'000'124));
    // The hashed text now ends in 124 instead of 123, so an edited source doesn't pick up audio
    // derived from its earlier content.
    EXPECT_NE (cache::getCacheDirectoryForSource (source), folder);

    // The source carries the later time by now, so the parent is compared with a fresh lookup and
    // not with `folder`, which belongs to the earlier time.
    const auto synthesis = cache::getAdvancedSynthesisDirectoryForSource (source);
    EXPECT_TRUE (synthesis.isDirectory());
    EXPECT_EQ (synthesis.getFileName(), "Advanced Synthesis");
    EXPECT_EQ (synthesis.getParentDirectory(), cache::getCacheDirectoryForSource (source));
}

TEST (ImportedAudioCacheNaming, FolderNamesHaveNoLeadingZeros)
{
    // Hashes are printed as lower-case hex digits without padding (sources that do not
    // exist, so their time is 0).
    for (const char* path : { "", "/nonexistent-corvane", "/a", "/Samples/Piano C4.wav" })
    {
        const juce::File file = juce::String (path).isEmpty() ? juce::File() : juce::File (path);
        const auto name = cache::getFolderNameForSource (file);
        // The time part is 0 for a source that can't be found, so "/a" is hashed as "/a|0".
        const auto text = file.getFullPathName() + "|0";
        EXPECT_EQ (name, juce::String::toHexString ((juce::int64) text.hashCode64()).toLowerCase()) << path;
        // A name may begin with 0 in one case: when the whole hash is zero and prints as a single
        // digit.
        EXPECT_TRUE (name == "0" || ! name.startsWith ("0")) << path;
        EXPECT_TRUE (name.containsOnly ("0123456789abcdef")) << path;
    }
}

TEST (ImportedAudioCacheNaming, SliceFilesAndStems)
{
    CacheTestSettings settings;
    const juce::File source ("/nowhere/Snare Hit.wav");
    // The source is never created. Its stem, "Snare Hit", is what blank slice names fall back to.
    const auto splits = cache::getCacheDirectoryForSource (source).getChildFile ("Mapped Splits");

    struct Case
    {
        const char* name;
        juce::int64 start;
        juce::int64 end;
        const char* expected;
    };

    const Case cases[] = {
        { "Kick", 0, 44099, "Kick_0_44099.wav" },
        { "  Kick  ", 10, 20, "Kick_10_20.wav" },
        { "   ", 0, 10, "Snare Hit_0_10.wav" }, // blank: the source's name
        { "", 5, 6, "Snare Hit_5_6.wav" },
        { "//??**", 0, 1, "ImportedSample_0_1.wav" }, // nothing legal left
        { "a/b:c", -5, 9000000000LL, "abc_-5_9000000000.wav" },
    };

    for (const auto& c : cases)
    {
        const auto file = cache::getMaterializedSliceFileForSource (source, c.name, c.start, c.end);
        EXPECT_EQ (file, splits.getChildFile (c.expected)) << c.name;
        EXPECT_FALSE (file.exists()) << "the slice file itself is not created";
    }

    // The folder is made by the calls in the loop although the slice files aren't, so a caller can
    // write to the returned path straight away.
    EXPECT_TRUE (splits.isDirectory());

    EXPECT_EQ (cache::sanitiseStem ("  Violin A4  "), "Violin A4");
    // Each character in this string is one the stem may not contain, so nothing remains and the
    // fallback name is used.
    EXPECT_EQ (cache::sanitiseStem ("\"#@,;:<>*^|?\\/"), "ImportedSample");
    EXPECT_EQ (cache::sanitiseStem (""), "ImportedSample");
    // 300 characters are cut to 128, which leaves room for the start, the end and the extension in
    // a file name.
    EXPECT_EQ (cache::sanitiseStem (juce::String::repeatedString ("x", 300)).length(), 128);
}

// A folder of the cache that can't be made (a file stands where it belongs) is no
// folder at all: nothing is handed out to write into, and the file in the way stays.
TEST (ImportedAudioCacheNaming, AFolderThatCantBeMadeGivesNoFolder)
{
    // The source needn't exist: its folder name is then hashed with the time 0, so what fails
    // below is the making of folders and not the lookup.
    const juce::File source ("/nowhere/Kick.wav");
    // "No folder" is a File with an empty path. Callers have to test for that before adding a
    // child name or writing.
    const auto isNone = [] (const juce::File& f)
    { return f.getFullPathName().isEmpty(); };

    {
        // Each half has its own block, so the first settings object is gone and the previous
        // access is back before the second one is made.
        CacheTestSettings settings;
        // The root's parent is the settings folder. It is made by hand because a cache call would
        // also make the root, and the blocking file couldn't take its place.
        ASSERT_TRUE (settings.cacheRoot().getParentDirectory().createDirectory());
        ASSERT_TRUE (settings.cacheRoot().replaceWithText ("not a folder"));

        EXPECT_TRUE (isNone (cache::getImportedAudioCacheRootDirectory()));
        EXPECT_TRUE (isNone (cache::getCacheDirectoryForSource (source)));
        EXPECT_TRUE (isNone (cache::getAdvancedSynthesisDirectoryForSource (source)));
        EXPECT_TRUE (isNone (cache::getEarlierVersionsDirectoryForSource (source)));
        EXPECT_TRUE (isNone (cache::getMaterializedSliceFileForSource (source, "Kick", 0, 10)));
        // The path is spelled like an earlier version below the root, but with no usable root
        // nothing counts as one.
        EXPECT_FALSE (cache::isEarlierVersionFile (settings.cacheRoot().getChildFile ("x/Earlier Versions/a.wav")));
        // The content is read back to show that none of the calls replaced or emptied the file in
        // the way.
        EXPECT_EQ (settings.cacheRoot().loadFileAsString(), "not a folder");
    }

    {
        // The source folder is made; a file stands where its sub-folders belong.
        CacheTestSettings settings;
        // The source folder has to be made successfully first, so that the failures below come
        // from the sub-folders alone.
        const auto folder = cache::getCacheDirectoryForSource (source);
        ASSERT_TRUE (folder.isDirectory());

        for (const char* name : { "Mapped Splits", "Advanced Synthesis", "Earlier Versions" })
            ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("in the way"));

        EXPECT_TRUE (isNone (cache::getMaterializedSliceFileForSource (source, "Kick", 0, 10)));
        EXPECT_TRUE (isNone (cache::getAdvancedSynthesisDirectoryForSource (source)));
        EXPECT_TRUE (isNone (cache::getEarlierVersionsDirectoryForSource (source)));
    }
}

TEST (ImportedAudioCacheNaming, WithoutSettingsThereIsNoRoot)
{
    // The runner's own wiring is put back afterwards, for the tests run after this one.
    const auto previous = corvane::project_settings_access::getInstalled();
    // Installs an empty set of functions, so the cache has no way to learn where the settings
    // folder is. The copy of the earlier set has to be taken before this line.
    corvane::project_settings_access::install ({});

    EXPECT_TRUE (cache::getImportedAudioCacheRootDirectory().getFullPathName().isEmpty());
    EXPECT_TRUE (cache::getCacheDirectoryForSource (juce::File ("/a.wav")).getFullPathName().isEmpty());
    EXPECT_TRUE (cache::getMaterializedSliceFileForSource (juce::File ("/a.wav"), "x", 0, 1).getFullPathName().isEmpty());
    EXPECT_TRUE (cache::getEarlierVersionsDirectoryForSource (juce::File ("/a.wav")).getFullPathName().isEmpty());
    EXPECT_FALSE (cache::isEarlierVersionFile (juce::File ("/a.wav")));
    // Maintenance without a root does nothing and reports zero deletions; it doesn't fail.
    EXPECT_EQ (cache::runMaintenance().deletedForAge, 0);
    // With no settings to read, the size falls back to the default of 2.
    EXPECT_EQ (corvane::cache_settings::load(), 2);

    // The checks above are EXPECT and not ASSERT because a failing ASSERT would return from the
    // test and leave later tests without settings.
    corvane::project_settings_access::install (previous);
}

//==============================================================================
TEST (ImportedAudioCacheStamp, MarksOnlyRegularFiles)
{
    CacheTestSettings settings;
    const auto root = cache::getImportedAudioCacheRootDirectory();
    const auto file = root.getChildFile ("x").getChildFile ("a.wav");
    // Far enough in the past that a stamp with the present time can't be mistaken for the original
    // one.
    const int64_t old = corvane::test::nowMs() - 40 * day;
    ASSERT_TRUE (makeFile (file, 10, old));

    cache::markCacheFileUsed (file);
    // Allows 5,000 ms between the stamp and this check, so a slow machine doesn't fail the test.
    EXPECT_GE (modificationMs (file), corvane::test::nowMs() - 5000);
    // makeFile gave the file the same old time for access and modification, so an unchanged access
    // time shows that the stamp touches the modification time alone.
    EXPECT_EQ (corvane::test::accessMs (file), old) << "the access time stays";

    // A folder, a missing file and a link are left as they are.
    const auto folder = root.getChildFile ("x");
    // Done after a.wav was created in it, because adding an entry to a folder renews the folder's
    // own modification time.
    ASSERT_TRUE (setTimesMs (folder, old));
    cache::markCacheFileUsed (folder);
    EXPECT_EQ (modificationMs (folder), old);

    cache::markCacheFileUsed (root.getChildFile ("missing.wav"));
    EXPECT_FALSE (root.getChildFile ("missing.wav").exists());

    const auto outside = settings.folder().getBase().getChildFile ("outside.wav");
    ASSERT_TRUE (makeFile (outside, 10, old));
    const auto link = root.getChildFile ("link.wav");
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    cache::markCacheFileUsed (link);
    // The target is checked, not the link: changing a time normally follows a link, and that would
    // have altered the file outside.
    EXPECT_EQ (modificationMs (outside), old);
}

// Only files inside the cache are stamped, decided by where they really are: a user's
// file named directly, through a path that climbs into and out of the cache, through
// a linked folder inside the cache, or hard-linked into the cache keeps its time; a
// cache file named through a link from outside is a cache file and is stamped.
TEST (ImportedAudioCacheStamp, FilesOutsideTheCacheAreNeverStamped)
{
    CacheTestSettings settings;
    const auto root = cache::getImportedAudioCacheRootDirectory();
    const auto base = settings.folder().getBase();
    const int64_t old = corvane::test::nowMs() - 40 * day;

    const auto user = base.getChildFile ("Samples").getChildFile ("kick.wav");
    ASSERT_TRUE (makeFile (user, 10, old));
    // This file also brings the folder "ab" into being, which the links below need because symlink
    // and link don't create parents.
    const auto cacheFile = root.getChildFile ("ab").getChildFile ("kick_0.wav");
    ASSERT_TRUE (makeFile (cacheFile, 10, old));

    const auto linkedFolder = root.getChildFile ("ab").getChildFile ("Samples Link");
    ASSERT_EQ (::symlink (user.getParentDirectory().getFullPathName().toRawUTF8(), linkedFolder.getFullPathName().toRawUTF8()), 0);
    // A hard link is a second name for the same file, with one shared set of times. Its path lies
    // truly inside the cache, so the place alone can't give it away; the file's having more than
    // one name can.
    const auto hardLink = root.getChildFile ("ab").getChildFile ("kick_hard.wav");
    ASSERT_EQ (::link (user.getFullPathName().toRawUTF8(), hardLink.getFullPathName().toRawUTF8()), 0);
    const auto outsideLinkToCache = base.getChildFile ("Cache Link");
    ASSERT_EQ (::symlink (root.getChildFile ("ab").getFullPathName().toRawUTF8(), outsideLinkToCache.getFullPathName().toRawUTF8()), 0);

    // Four ways to name one user file. The text of the second begins with the cache root's own
    // path, so comparing the start of that text would wrongly accept it.
    const juce::File userSpellings[] = {
        user,
        juce::File (root.getFullPathName() + "/ab/../" + user.getRelativePathFrom (root)), // starts inside, ends outside
        linkedFolder.getChildFile ("kick.wav"),
        hardLink,
    };

    for (const auto& spelling : userSpellings)
    {
        cache::markCacheFileUsed (spelling);
        // `user` is checked for each spelling because all four lead to the same file; a stamp
        // through one of them would show here.
        EXPECT_EQ (modificationMs (user), old) << spelling.getFullPathName();
    }

    // The reverse case: the path as written lies outside the cache but the file is inside, so it
    // must be stamped. It also shows that the refusals above don't come from a function that never
    // stamps.
    cache::markCacheFileUsed (outsideLinkToCache.getChildFile ("kick_0.wav"));
    EXPECT_GE (modificationMs (cacheFile), corvane::test::nowMs() - 5000);
}

//==============================================================================
// Where a project's derived audio may be made again: only at paths that really lie in
// the cache, also in folders maintenance has removed, and never over a link or a file
// with a second name.
TEST (ImportedAudioCacheWritePaths, OnlyPathsInsideTheCacheMayBeWritten)
{
    CacheTestSettings settings;
    const auto root = cache::getImportedAudioCacheRootDirectory();
    const auto base = settings.folder().getBase();

    const auto user = base.getChildFile ("Music").getChildFile ("Piano_source.wav");
    ASSERT_TRUE (makeFile (user, 27, corvane::test::nowMs()));
    const auto cacheFile = root.getChildFile ("ab").getChildFile ("Advanced Synthesis").getChildFile ("Pad_r60_advanced_synthesis_up1.wav");
    ASSERT_TRUE (makeFile (cacheFile, 10, corvane::test::nowMs()));
    const auto ab = root.getChildFile ("ab");
    const auto linkedFolder = ab.getChildFile ("Music Link");
    ASSERT_EQ (::symlink (user.getParentDirectory().getFullPathName().toRawUTF8(), linkedFolder.getFullPathName().toRawUTF8()), 0);
    // Unlike the linked folder above, here the last part of the path is itself the link, so
    // writing to it would overwrite the user's file.
    const auto linkedFile = ab.getChildFile ("linked.wav");
    ASSERT_EQ (::symlink (user.getFullPathName().toRawUTF8(), linkedFile.getFullPathName().toRawUTF8()), 0);
    const auto hardLink = ab.getChildFile ("hard.wav");
    ASSERT_EQ (::link (user.getFullPathName().toRawUTF8(), hardLink.getFullPathName().toRawUTF8()), 0);
    const auto outsideLinkToCache = base.getChildFile ("Cache Link");
    ASSERT_EQ (::symlink (ab.getFullPathName().toRawUTF8(), outsideLinkToCache.getFullPathName().toRawUTF8()), 0);

    // Existence doesn't decide the answer, the real place does. "gone/Advanced Synthesis/x.wav"
    // has none of its parts on disk and is allowed, while "Nowhere/Deeper/x.wav" is just as absent
    // but lies outside and is refused. "Imported Audio Cache.wav" beside the root catches a
    // comparison that checks the root's path as a prefix without requiring a separator after it.
    const struct
    {
        juce::File path;
        bool mayWrite;
        const char* what;
    } cases[] = {
        { cacheFile, true, "a cache file" },
        { ab.getChildFile ("Mapped Splits").getChildFile ("Kick_0_99.wav"), true, "a missing file in the cache" },
        { root.getChildFile ("gone").getChildFile ("Advanced Synthesis").getChildFile ("x.wav"), true, "in folders maintenance removed" },
        { outsideLinkToCache.getChildFile ("new.wav"), true, "the cache reached through a link from outside" },
        { user, false, "a user's file" },
        { user.getSiblingFile ("Piano_advanced_synthesis_up5.wav"), false, "a missing file in a user's folder" },
        { base.getChildFile ("Nowhere").getChildFile ("Deeper").getChildFile ("x.wav"), false, "missing folders outside the cache" },
        { linkedFolder.getChildFile ("new.wav"), false, "a user's folder linked into the cache" },
        { linkedFile, false, "a link in the cache to a user's file" },
        { hardLink, false, "a user's file hard-linked into the cache" },
        { juce::File (root.getFullPathName() + "/gone/../../Music/x.wav"), false, "a path that climbs out of the cache" },
        { cacheFile.getChildFile ("x.wav"), false, "below a file, not a folder" },
        { root.getParentDirectory().getChildFile ("Imported Audio Cache.wav"), false, "beside the root" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (cache::mayWriteCacheFile (c.path), c.mayWrite) << c.what << ": " << c.path.getFullPathName();

    EXPECT_FALSE (cache::mayWriteCacheFile (juce::File())) << "no path";
    // Asking must not make parent folders, neither next to the user's sample nor in the cache,
    // since the caller may decide not to write at all.
    EXPECT_FALSE (user.getParentDirectory().getChildFile ("Piano_advanced_synthesis_up5.wav").exists()) << "asking creates nothing";
    EXPECT_FALSE (root.getChildFile ("gone").exists());
}

//==============================================================================
// Opening a project stamps the cache files it takes as used, and nothing else: the
// user's samples that regions name as their file or as their "cache" file keep their
// modification times.
TEST (ImportedAudioCacheStamp, OpeningAProjectStampsOnlyCacheFiles)
{
    CacheTestSettings settings;
    const auto root = corvane::imported_audio_cache::getImportedAudioCacheRootDirectory();
    const auto base = settings.folder().getBase();
    const int64_t old = corvane::test::nowMs() - 40 * day;

    const auto kick = writeSample (base.getChildFile ("Samples").getChildFile ("kick.wav"), constantSignal (1, 441, 0.5f));
    const auto snare = writeSample (base.getChildFile ("Samples").getChildFile ("snare.wav"), constantSignal (1, 441, 0.5f));
    const auto hat = writeSample (base.getChildFile ("Samples").getChildFile ("hat.wav"), constantSignal (1, 441, 0.5f));
    const auto cached = writeSample (root.getChildFile ("ab12").getChildFile ("piano_0.wav"), constantSignal (1, 441, 0.5f));

    // The times are set after the samples are written, because writing gives a file the current
    // time.
    for (const auto& f : { kick, snare, hat, cached })
        ASSERT_TRUE (corvane::test::setTimesMs (f, old));

    // Builds one region on a single key. The paths go into the attributes unescaped, so they must
    // contain no quotes, ampersands or angle brackets.
    const auto regionOf = [] (const juce::File& file, int note, const juce::String& source)
    {
        const auto n = juce::String (note);
        return "<Region filePath=\"" + file.getFullPathName() + "\" layerId=\"1\" lowNote=\"" + n + "\" highNote=\"" + n + "\" rootNote=\"" + n
               + "\">" + source + "</Region>";
    };
    // The cache path is separate from the region's own filePath. The regions below name the same
    // file in both places, so a stamp through either attribute would show.
    const auto sourceOf = [] (int kind, const juce::File& cacheFile, const juce::String& sourceFile)
    {
        return "<Source kind=\"" + juce::String (kind) + "\" sourceFilePath=\"" + sourceFile + "\" cacheFilePath=\"" + cacheFile.getFullPathName() + "\"/>";
    };

    // Three of the four regions lead to user files, and two of those claim them as cache files.
    // The project's word for it must not be enough: the file's real place decides whether it is
    // stamped.
    const auto text = "<CorvaneProject><SampleMap><Regions>"
                      + regionOf (kick, 36, {})                                                                        // the user's file itself
                      + regionOf (snare, 38, sourceOf (6, snare, base.getChildFile ("Kit.sfz").getFullPathName()))     // an SFZ sample: its "cache" file is the user's
                      + regionOf (hat, 42, sourceOf (2, hat, {}))                                                      // a slice that names a user's file
                      + regionOf (cached, 60, sourceOf (3, cached, base.getChildFile ("Piano.sf2").getFullPathName())) // a real cache file
                      + "</Regions><Layers><Layer id=\"1\"/></Layers></SampleMap></CorvaneProject>";
    const auto file = base.getChildFile ("Kit.SMP");
    ASSERT_TRUE (file.replaceWithText (text));

    CorvaneProjectDocument::Data data;
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::load (file, data, error)) << error;

    // These variables receive what the project holds. The test goes on to look at the regions and
    // at the files' times.
    SampleMapInstrumentEnvelopeSettings envelope;
    int volume = 0;
    float sensitivity = 0.0f;
    bool drums = false;
    juce::Array<SampleMapLayerState> layers;
    int activeLayer = -1;
    juce::Array<int> shownLayers, selected;
    juce::Array<SampleMapRegion> regions;
    int primary = -1;
    // Loading and applying both run before the times are checked, so a wrong stamp made in either
    // step would be seen.
    sample_map_project_state_io::apply (data.sampleMap, corvane::derived_audio_services::makeDefault(), envelope, volume, sensitivity, drums,
                                        layers, activeLayer, shownLayers, regions, selected, primary);
    // Had regions been dropped on the way, unchanged times would prove nothing, so all four must
    // have come through.
    EXPECT_EQ (regions.size(), 4);

    EXPECT_EQ (corvane::test::modificationMs (kick), old);
    EXPECT_EQ (corvane::test::modificationMs (snare), old);
    EXPECT_EQ (corvane::test::modificationMs (hat), old);
    EXPECT_GE (corvane::test::modificationMs (cached), corvane::test::nowMs() - 60'000) << "the cache file is stamped as used";
}

//==============================================================================
// The age pass: a file stamped exactly 30 days before now stays, one a millisecond
// older goes, and the folders it empties go with it up to (not including) the root.
TEST (ImportedAudioCacheMaintenance, AgePassDeletesFilesUnusedFor30Days)
{
    CacheTestSettings settings;
    const auto root = cache::getImportedAudioCacheRootDirectory();
    // A fixed clock, handed to maintenance through the options, makes the limit exact to the
    // millisecond. 30 days are 2,592,000,000 ms, which puts the cutoff at 1,797,408,000,000.
    const int64_t now = 1'800'000'000'000;
    const int64_t cutoff = now - cache::maxUnusedAgeMs;

    const auto atCutoff = root.getChildFile ("aa").getChildFile ("keep.wav");
    const auto older = root.getChildFile ("aa").getChildFile ("old.wav");
    const auto deep = root.getChildFile ("bb").getChildFile ("Mapped Splits").getChildFile ("slice_0_9.wav");
    // A name that starts with a dot is easily left out of a folder listing. Such a leftover has to
    // age and go like other files.
    const auto hidden = root.getChildFile ("cc").getChildFile (".partial.tmp");
    ASSERT_TRUE (makeFile (atCutoff, 100, cutoff));
    ASSERT_TRUE (makeFile (older, 100, cutoff - 1));
    ASSERT_TRUE (makeFile (deep, 100, cutoff - day));
    ASSERT_TRUE (makeFile (hidden, 100, cutoff - day));

    cache::MaintenanceOptions options;
    options.nowMsForTesting = now;
    const auto report = cache::runMaintenance (options);

    // The three are old.wav, slice_0_9.wav and .partial.tmp. keep.wav sits exactly on the cutoff,
    // so the age test has to be strictly "older than".
    EXPECT_EQ (report.deletedForAge, 3);
    EXPECT_EQ (report.deletedForSize, 0);
    EXPECT_TRUE (atCutoff.existsAsFile());
    EXPECT_FALSE (older.exists());
    EXPECT_FALSE (deep.exists());
    EXPECT_FALSE (hidden.exists());
    EXPECT_TRUE (root.getChildFile ("aa").isDirectory()) << "still holds a file";
    // Two levels go here: "Mapped Splits" is empty once its slice is deleted, and that in turn
    // empties "bb".
    EXPECT_FALSE (root.getChildFile ("bb").exists()) << "emptied folders go";
    EXPECT_FALSE (root.getChildFile ("cc").exists());
    EXPECT_TRUE (root.isDirectory()) << "the root stays";

    // Deleting the last file leaves the root itself.
    ASSERT_TRUE (setTimesMs (atCutoff, cutoff - 1));
    // The clock is unchanged but keep.wav is now one millisecond past the cutoff, so it goes and
    // takes the last folder with it.
    cache::runMaintenance (options);
    EXPECT_FALSE (root.getChildFile ("aa").exists());
    EXPECT_TRUE (root.isDirectory());
}

// The size pass: with 1.5 GiB in the cache and the 1 GB setting, the least recently
// used files go until at most 1 GiB is left. The files are sparse, so they take no room.
TEST (ImportedAudioCacheMaintenance, SizePassDeletesLeastRecentlyUsedUntilUnderTheLimit)
{
    CacheTestSettings settings;
    // Stored through the application's settings and not through the options, so this test also
    // covers the way from the saved value to the limit.
    settings.setCacheSizeGb ("1");
    const auto root = cache::getImportedAudioCacheRootDirectory();
    // The real clock, since maintenance runs without options here. Ages of 1 to 5 days stay clear
    // of the age pass.
    const int64_t now = corvane::test::nowMs();

    struct File
    {
        const char* path;
        int64_t size;
        int64_t ageMs;
        bool survives;
    };

    // Four quarters and a half make 1.5 GiB. Without oldest.wav 1.25 GiB are left, without
    // older.wav exactly 1 GiB, and there the pass stops. The two oldest files lie in different
    // folders, so the order has to come from the times over the whole cache and not from going
    // folder by folder.
    const File files[] = {
        { "a/oldest.wav", gib / 4, 5 * day, false },
        { "b/older.wav", gib / 4, 4 * day, false },
        { "a/middle.wav", gib / 4, 3 * day, true },
        { "c/newer.wav", gib / 4, 2 * day, true },
        { "c/d/newest.wav", gib / 2, 1 * day, true },
    };

    for (const auto& f : files)
    {
        // Maintenance has to count a file's length and not the blocks it occupies; by blocks these
        // files would come to almost nothing and none would be deleted.
        ASSERT_TRUE (makeSparseFile (root.getChildFile (f.path), f.size)) << f.path;
        // Set after the file is made, because creating it stamps it with the present time.
        ASSERT_TRUE (setTimesMs (root.getChildFile (f.path), now - f.ageMs));
    }

    const auto report = cache::runMaintenance();
    EXPECT_EQ (report.deletedForAge, 0);
    EXPECT_EQ (report.deletedForSize, 2);

    for (const auto& f : files)
        EXPECT_EQ (root.getChildFile (f.path).existsAsFile(), f.survives) << f.path;

    // older.wav was the one file in "b", so the size pass removes emptied folders just as the age
    // pass does.
    EXPECT_FALSE (root.getChildFile ("b").exists());

    // Exactly at the limit nothing more goes.
    EXPECT_EQ (cache::runMaintenance().deletedForSize, 0);
}

TEST (ImportedAudioCacheMaintenance, SparedFilesCountButAreNeverDeleted)
{
    CacheTestSettings settings;
    const auto root = cache::getImportedAudioCacheRootDirectory();
    const int64_t now = 1'800'000'000'000;

    // Without being spared, the first of these would go in the age pass at 40 days, and the second
    // would be the first to go in the size pass, being older than the two others.
    const auto sparedOld = root.getChildFile ("s").getChildFile ("spared-old.wav");
    const auto sparedNew = root.getChildFile ("s").getChildFile ("spared-new.wav");
    const auto other = root.getChildFile ("o").getChildFile ("other.wav");
    const auto newest = root.getChildFile ("o").getChildFile ("newest.wav");
    ASSERT_TRUE (makeFile (sparedOld, 400, now - 40 * day));
    ASSERT_TRUE (makeFile (sparedNew, 400, now - 3 * day));
    ASSERT_TRUE (makeFile (other, 400, now - 2 * day));
    ASSERT_TRUE (makeFile (newest, 400, now - 1 * day));

    cache::MaintenanceOptions options;
    options.nowMsForTesting = now;
    // A limit in bytes replaces the one from the settings, so files of 400 bytes are enough to go
    // over it.
    options.capBytesForTesting = 1000;
    options.sparedFiles = { sparedOld, sparedNew };

    // 1600 bytes against a cap of 1000: the spared 800 bytes stay, so the two others
    // go, oldest first, until the cap is met.
    const auto report = cache::runMaintenance (options);
    EXPECT_EQ (report.deletedForAge, 0);
    // Deleting other.wav leaves 1,200 bytes, still above 1,000; deleting newest.wav leaves 800.
    // Had the spared files not been counted, the total would have been 800 from the start and
    // nothing would have gone.
    EXPECT_EQ (report.deletedForSize, 2);
    EXPECT_TRUE (sparedOld.existsAsFile());
    EXPECT_TRUE (sparedNew.existsAsFile());
    EXPECT_FALSE (other.exists());
    EXPECT_FALSE (newest.exists());
}

// Links are never followed and never deleted: a link to a file outside the cache, a
// link to a folder outside it and everything they point at survive both passes, even
// when all of it is old and the limit is 0.
TEST (ImportedAudioCacheMaintenance, SymbolicLinksToOutsideTheCacheSurvive)
{
    CacheTestSettings settings;
    const auto root = cache::getImportedAudioCacheRootDirectory();
    const auto outside = settings.folder().getBase().getChildFile ("Outside");
    // The real clock, because the first maintenance call below takes no options.
    const int64_t now = corvane::test::nowMs();
    const int64_t old = now - 400 * day;

    const auto outsideFile = outside.getChildFile ("precious.wav");
    const auto outsideFolderFile = outside.getChildFile ("Folder").getChildFile ("take.wav");
    ASSERT_TRUE (makeFile (outsideFile, 100, old));
    ASSERT_TRUE (makeFile (outsideFolderFile, 100, old));

    const auto sourceFolder = root.getChildFile ("f00d");
    ASSERT_TRUE (sourceFolder.createDirectory());
    const auto fileLink = sourceFolder.getChildFile ("link.wav");
    const auto folderLink = sourceFolder.getChildFile ("Linked Folder");
    const auto danglingLink = sourceFolder.getChildFile ("dangling.wav");
    ASSERT_EQ (::symlink (outsideFile.getFullPathName().toRawUTF8(), fileLink.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (outsideFolderFile.getParentDirectory().getFullPathName().toRawUTF8(),
                          folderLink.getFullPathName().toRawUTF8()),
               0);
    // A link whose target doesn't exist. Code that asks about the target gets an error here and
    // must not take the link for a leftover to delete.
    ASSERT_EQ (::symlink ("/nonexistent/x.wav", danglingLink.getFullPathName().toRawUTF8()), 0);
    // setTimesMs acts on the link itself, so the links are as old as their targets. A pass that
    // judged a link by its own time would find it ready for deletion.
    ASSERT_TRUE (setTimesMs (fileLink, old));
    ASSERT_TRUE (setTimesMs (folderLink, old));

    // An ordinary file of the same age, which shows that the pass really visited this folder and
    // left the links alone by choice.
    const auto inside = sourceFolder.getChildFile ("sample_1.wav");
    ASSERT_TRUE (makeFile (inside, 100, old));

    // Age pass.
    EXPECT_EQ (cache::runMaintenance().deletedForAge, 1);
    EXPECT_FALSE (inside.exists());

    // Size pass with nothing allowed.
    const auto young = sourceFolder.getChildFile ("sample_2.wav");
    // Made after the age pass and stamped with the present time, so just the size pass has a
    // reason to delete it.
    ASSERT_TRUE (makeFile (young, 100, now));
    cache::MaintenanceOptions options;
    options.capBytesForTesting = 0;
    // Even a limit of 0 bytes takes this one file and no more: links aren't candidates, although
    // the limit asks for everything to go.
    EXPECT_EQ (cache::runMaintenance (options).deletedForSize, 1);
    EXPECT_FALSE (young.exists());

    EXPECT_TRUE (outsideFile.existsAsFile());
    EXPECT_TRUE (outsideFolderFile.existsAsFile());
    EXPECT_TRUE (fileLink.isSymbolicLink());
    EXPECT_TRUE (folderLink.isSymbolicLink());
    // isSymbolicLink looks at the link and not at its target, which is why it also works for the
    // dangling one.
    EXPECT_TRUE (danglingLink.isSymbolicLink());
    EXPECT_EQ (modificationMs (outsideFile, true), old) << "nothing outside is even stamped";
}

// A cache root that is itself a link is not a folder of ours: with "Imported Audio
// Cache" linked to a folder of old files (one in a sub-folder), neither pass deletes
// anything, nothing there is stamped, and the report says why in one sentence.
TEST (ImportedAudioCacheMaintenance, ALinkedRootIsRefusedAndNothingIsDeleted)
{
    CacheTestSettings settings;
    const auto userFolder = settings.folder().getBase().getChildFile ("Old Takes");
    const int64_t old = corvane::test::nowMs() - 400 * day;
    const auto loose = userFolder.getChildFile ("take 1.wav");
    const auto nested = userFolder.getChildFile ("Session").getChildFile ("take 2.wav");
    ASSERT_TRUE (makeFile (loose, 100, old));
    ASSERT_TRUE (makeFile (nested, 100, old));
    // Makes the settings folder without calling the cache, which would create a real root there,
    // and symlink fails where something already exists.
    ASSERT_TRUE (settings.folder().settingsFolder().createDirectory());
    ASSERT_EQ (::symlink (userFolder.getFullPathName().toRawUTF8(), settings.cacheRoot().getFullPathName().toRawUTF8()), 0);

    // Files 400 days old and a limit of 0 give both passes a reason to delete, so the refusal
    // alone keeps the files.
    cache::MaintenanceOptions options;
    options.capBytesForTesting = 0;
    const auto report = cache::runMaintenance (options);

    EXPECT_EQ (report.deletedForAge, 0);
    EXPECT_EQ (report.deletedForSize, 0);
    // The whole sentence is compared, path included. The path is that of the link, not of the
    // folder it leads to.
    EXPECT_EQ (report.refusal, "The imported audio cache wasn't cleaned up, because its folder is a link: "
                                   + settings.cacheRoot().getFullPathName());
    EXPECT_TRUE (loose.existsAsFile());
    EXPECT_TRUE (nested.existsAsFile());
    EXPECT_TRUE (nested.getParentDirectory().isDirectory());

    // Stamping has to apply the same test to the root as maintenance does, or files in the user's
    // folder would get new times.
    cache::markCacheFileUsed (settings.cacheRoot().getChildFile ("take 1.wav"));
    EXPECT_EQ (modificationMs (loose), old) << "nothing behind a linked root is stamped";
}

// A root that belongs to another user is refused the same way. Only root can give a
// folder away, so the test makes one as root and skips otherwise.
TEST (ImportedAudioCacheMaintenance, ARootOfAnotherUserIsRefusedAndNothingIsDeleted)
{
    // Checked before anything is set up, so a skipped run leaves nothing behind.
    if (::geteuid() != 0)
        GTEST_SKIP() << "Making a folder that belongs to another user needs root; this run is not root.";

    CacheTestSettings settings;
    const auto root = cache::getImportedAudioCacheRootDirectory();
    const int64_t old = corvane::test::nowMs() - 400 * day;
    const auto file = root.getChildFile ("ab").getChildFile ("old.wav");
    ASSERT_TRUE (makeFile (file, 100, old));

    // An id that isn't the caller's is all the test needs.
    const uid_t otherUser = 4242;
    // A group of -1 tells chown to leave the group alone. The caller, being root, could still
    // delete in the folder, so it is the ownership check and not a permission error that protects
    // the file.
    ASSERT_EQ (::chown (root.getFullPathName().toRawUTF8(), otherUser, (gid_t) -1), 0);

    cache::MaintenanceOptions options;
    options.capBytesForTesting = 0;
    const auto report = cache::runMaintenance (options);

    EXPECT_EQ (report.deletedForAge + report.deletedForSize, 0);
    EXPECT_EQ (report.refusal, "The imported audio cache wasn't cleaned up, because its folder belongs to another user: "
                                   + root.getFullPathName());
    EXPECT_TRUE (file.existsAsFile());

    // The file itself still belongs to the caller; the root's owner alone is enough to refuse the
    // stamp.
    cache::markCacheFileUsed (file);
    EXPECT_EQ (modificationMs (file), old);

    // Given back, the same folder is ours again and the old file goes.
    ASSERT_EQ (::chown (root.getFullPathName().toRawUTF8(), ::geteuid(), (gid_t) -1), 0);
    // No limit is passed this time, so the old file goes for its age. This also shows that the
    // earlier refusal came from the owner and from nothing else in the setup.
    const auto again = cache::runMaintenance();
    EXPECT_TRUE (again.refusal.isEmpty());
    EXPECT_EQ (again.deletedForAge, 1);
    EXPECT_FALSE (file.exists());
}

// A settings folder reached through a link is fine: the root itself is a real folder
// of ours, and what lies in it is inside the cache.
TEST (ImportedAudioCacheMaintenance, ARootBelowALinkedSettingsFolderIsMaintained)
{
    CacheTestSettings settings;
    const auto realSettings = settings.folder().getBase().getChildFile ("Real Settings");
    // This path must stay free until the link is made, so no cache call comes before it; the check
    // below makes sure of that.
    const auto linkedSettings = settings.folder().settingsFolder();
    ASSERT_TRUE (realSettings.getChildFile ("Imported Audio Cache").createDirectory());
    ASSERT_TRUE (linkedSettings.getParentDirectory().createDirectory());
    ASSERT_FALSE (linkedSettings.exists());
    ASSERT_EQ (::symlink (realSettings.getFullPathName().toRawUTF8(), linkedSettings.getFullPathName().toRawUTF8()), 0);

    // The file is named through the real folder while maintenance reaches it through the link.
    // Both are the same file, so a path comparison has to resolve the links on both sides or the
    // file would seem to lie outside the cache.
    const auto old = realSettings.getChildFile ("Imported Audio Cache").getChildFile ("ab").getChildFile ("old.wav");
    ASSERT_TRUE (makeFile (old, 10, corvane::test::nowMs() - 40 * day));

    const auto report = cache::runMaintenance();
    EXPECT_TRUE (report.refusal.isEmpty());
    EXPECT_EQ (report.deletedForAge, 1);
    EXPECT_FALSE (old.exists());
    // Just the settings folder is a link, so the root passes the link test and is kept after its
    // last file and folder have gone.
    EXPECT_TRUE (realSettings.getChildFile ("Imported Audio Cache").isDirectory());
}

//==============================================================================
TEST (CacheSettings, StoredValuesMapToTheOfferedSizes)
{
    CacheTestSettings settings;
    EXPECT_EQ (corvane::cache_settings::load(), 2) << "no section, no legacy file";

    struct Case
    {
        const char* stored;
        int expected;
    };

    // The number is read from the front of the text, so " 8" gives 8 and "4GB" gives 4. A result
    // other than 1, 2, 4 or 8 becomes 2 and isn't rounded to the nearest size: 7 gives 2, not 8.
    // "abc" and a number too large for 32 bits end there as well.
    const Case cases[] = { { "1", 1 }, { "2", 2 }, { "3", 2 }, { "4", 4 }, { "5", 2 }, { "6", 2 }, { "7", 2 }, { "8", 8 }, { "0", 2 }, { "9", 2 }, { "-1", 2 }, { "abc", 2 }, { " 8", 8 }, { "4GB", 4 }, { "99999999999", 2 } };

    for (const auto& c : cases)
    {
        // Each save replaces the section from the round before, so every value is judged on its
        // own.
        settings.setCacheSizeGb (c.stored);
        EXPECT_EQ (corvane::cache_settings::load(), c.expected) << c.stored;
    }

    // The attribute's name must match exactly.
    juce::XmlElement section ("CacheSettings");
    // The value 8 is chosen because it differs from the default: a lookup that ignored case would
    // return 8 here and not 2.
    section.setAttribute ("maxcachesizegb", "8");
    corvane::app_settings_store::saveSection (section);
    EXPECT_EQ (corvane::cache_settings::load(), 2);

    EXPECT_EQ (cache::getSizeCapBytesForGb (1), gib);
    // The conversion does its own checking: 3 and 16 aren't offered sizes and give the default of
    // 2 GiB, so a bad number can't turn into an odd limit.
    EXPECT_EQ (cache::getSizeCapBytesForGb (3), 2 * gib);
    EXPECT_EQ (cache::getSizeCapBytesForGb (8), 8 * gib);
    EXPECT_EQ (cache::getSizeCapBytesForGb (16), 2 * gib);
}

TEST (CacheSettings, LegacyFileIsMigratedIntoTheSection)
{
    CacheTestSettings settings;
    const auto legacy = settings.folder().settingsFolder().getChildFile ("cache-settings.xml");
    // The old file's root element is written in lower case, unlike the name of the section it is
    // moved into.
    ASSERT_TRUE (corvane::test::writeText (legacy, "<cachesettings maxCacheSizeGb=\"4\"/>"));

    // Loading does the migration: it reads the old file, saves the section and then deletes the
    // file. In that order a failed save doesn't lose the setting.
    EXPECT_EQ (corvane::cache_settings::load(), 4);
    EXPECT_FALSE (legacy.exists()) << "deleted once the section is saved";

    auto section = corvane::app_settings_store::loadSection ("CacheSettings");
    ASSERT_NE (section, nullptr);
    EXPECT_EQ (section->getStringAttribute ("maxCacheSizeGb"), "4");
    // The old file is gone, so this second answer can come from the saved section alone.
    EXPECT_EQ (corvane::cache_settings::load(), 4);

    // A legacy file with another root is not ours: 2, and it stays.
    CacheTestSettings other;
    // The second settings object has a folder of its own, so the section saved above isn't found
    // there. It is destroyed before the first one, and so each puts back the access it found.
    const auto foreign = other.folder().settingsFolder().getChildFile ("cache-settings.xml");
    ASSERT_TRUE (corvane::test::writeText (foreign, "<Something maxCacheSizeGb=\"8\"/>"));
    EXPECT_EQ (corvane::cache_settings::load(), 2);
    // The file isn't recognised as the cache's own, so it is neither used nor deleted, although
    // its attribute holds a valid size.
    EXPECT_TRUE (foreign.existsAsFile());
}
} // namespace
