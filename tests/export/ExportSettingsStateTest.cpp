/*
 * Checks how export settings travel between a Settings value, an ExportSettings XML element and
 * storage. One test feeds attribute text to readAttributes, another inspects the element
 * makeSection builds, and the store tests run load and save around both. A CacheTestSettings
 * object has to exist before load or save is called without a Storage argument, because those
 * calls use the application's own store, which it points at a private folder. The last test passes
 * a Storage of its own callbacks instead, so that a failing migration can be played through.
 */
#include "TestScratchFolder.h"
#include "project/CacheTestSupport.h"

#include "export/CorvaneExportSettingsState.h"

#include <gtest/gtest.h>

namespace es = corvane::export_settings;
using corvane::test::CacheTestSettings;

namespace
{
// Gives null for text that is not well-formed XML, so the result is asserted before it is
// dereferenced.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    return juce::parseXML (text);
}

// Only builds the path at which load looks for the old stand-alone file. Nothing exists there
// until a test writes it.
juce::File legacyFileOf (const CacheTestSettings& settings)
{
    return settings.folder().settingsFolder().getChildFile ("export-settings.xml");
}

//==============================================================================
TEST (ExportSettingsRead, AttributesGiveTheirFields)
{
    // Each row brings its own check, so it can look at just the fields its attributes concern.
    struct Case
    {
        const char* xml;
        std::function<void (const es::Settings&)> check;
    };

    // Text-coded choices match in any letter case, and an unknown word such as "mp3" falls back to
    // 0. The FLAC level is limited to 0..8 on reading, so 12 gives 8 and -3 gives 0. Numbers skip
    // leading blanks and end at the first character that is not a digit, so " 7x" gives 7.
    const Case cases[] = {
        // No attribute at all: the defaults (SMP only, WAV, 44100 Hz, 24 bit, level 5,
        // source names, keep).
        { "<ExportSettings/>", [] (const es::Settings& s)
          { EXPECT_EQ (s, es::Settings {}); } },
        { "<ExportSettings audioFileFormat=\"FLAC\"/>", [] (const es::Settings& s)
          { EXPECT_EQ (s.audioFileFormat, 2); } },
        { "<ExportSettings audioFileFormat=\"Aiff\"/>", [] (const es::Settings& s)
          { EXPECT_EQ (s.audioFileFormat, 1); } },
        { "<ExportSettings audioFileFormat=\"mp3\"/>", [] (const es::Settings& s)
          { EXPECT_EQ (s.audioFileFormat, 0); } },
        { "<ExportSettings flacCompressionLevel=\"12\"/>", [] (const es::Settings& s)
          { EXPECT_EQ (s.flacCompressionLevel, 8); } },
        { "<ExportSettings flacCompressionLevel=\"-3\"/>", [] (const es::Settings& s)
          { EXPECT_EQ (s.flacCompressionLevel, 0); } },
        { "<ExportSettings flacCompressionLevel=\" 7x\"/>", [] (const es::Settings& s)
          { EXPECT_EQ (s.flacCompressionLevel, 7); } },
        { "<ExportSettings sampleRate=\"abc\" bitDepth=\"16\"/>",
          [] (const es::Settings& s)
          {
              EXPECT_EQ (s.sampleRate, 0); // not a number reads 0, unclamped
              // An unreadable neighbour does not spoil the rest: the fields are parsed
              // independently.
              EXPECT_EQ (s.bitDepth, 16);
          } },
        { "<ExportSettings sampleRate=\"  -48000\"/>", [] (const es::Settings& s)
          { EXPECT_EQ (s.sampleRate, -48000); } },
        { "<ExportSettings namingScheme=\"GENERATED\"/>", [] (const es::Settings& s)
          { EXPECT_EQ (s.namingScheme, 1); } },
        { "<ExportSettings namingScheme=\"random\"/>", [] (const es::Settings& s)
          { EXPECT_EQ (s.namingScheme, 0); } },
        // The legacy GUID attribute, read only when the current one is absent.
        { "<ExportSettings skavGuidMode=\"Regenerate\"/>",
          [] (const es::Settings& s)
          { EXPECT_EQ (s.installGuidMode, es::InstallGuidMode::regenerate); } },
        { "<ExportSettings skavGuidMode=\"regenerate\" installGuidMode=\"keep\"/>",
          [] (const es::Settings& s)
          { EXPECT_EQ (s.installGuidMode, es::InstallGuidMode::keep); } },
        { "<ExportSettings skavGuidMode=\"keep\" installGuidMode=\"REGENERATE\"/>",
          [] (const es::Settings& s)
          { EXPECT_EQ (s.installGuidMode, es::InstallGuidMode::regenerate); } },
        // Flags by JUCE's rule; a missing exportSmp is true.
        { "<ExportSettings exportSmp=\"false\"/>", [] (const es::Settings& s)
          { EXPECT_FALSE (s.exportSmp); } },
        { "<ExportSettings exportSmp=\"yes\" exportSfz=\" true\" exportSf2=\"1\" exportSamples=\"0\"/>",
          [] (const es::Settings& s)
          {
              // JUCE judges a flag by its first character after any blanks: 1, t or y in either
              // case means true. That is why "yes" and " true" both count and "0" does not.
              EXPECT_TRUE (s.exportSmp);
              EXPECT_TRUE (s.exportSfz);
              EXPECT_TRUE (s.exportSf2);
              EXPECT_FALSE (s.exportSamples);
          } },
        // Attribute names are matched exactly: other spellings are missing attributes.
        { "<ExportSettings EXPORTSMP=\"0\" AudioFileFormat=\"flac\" flaccompressionlevel=\"1\"/>",
          [] (const es::Settings& s)
          {
              // The misspelt attributes carry values other than the defaults. A lookup ignoring
              // case would give false, 2 and 1 here instead of true, 0 and 5.
              EXPECT_TRUE (s.exportSmp);
              EXPECT_EQ (s.audioFileFormat, 0);
              EXPECT_EQ (s.flacCompressionLevel, 5);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        const auto element = parse (c.xml);
        ASSERT_NE (element, nullptr);
        c.check (es::readAttributes (*element));
    }
}

TEST (ExportSettingsWrite, TheSectionHoldsTheThirteenAttributesInOrder)
{
    es::Settings s;
    s.exportSmp = false;
    s.exportSfz = true;
    s.unityGuruCompatibleSfz = true;
    s.exportSf2 = true;
    s.exportLayersAsSeparateSfzSf2 = false;
    s.exportPerrowNative = true;
    s.exportSamples = true;
    s.audioFileFormat = 2;
    s.sampleRate = 48000;
    s.bitDepth = 16;
    // Beyond the range on purpose: makeSection limits the level as well, so "8" is expected below
    // rather than "11".
    s.flacCompressionLevel = 11;
    s.namingScheme = 1;
    s.installGuidMode = es::InstallGuidMode::regenerate;

    const auto section = es::makeSection (s);
    EXPECT_EQ (section->getTagName(), "ExportSettings");

    // Runs parallel to the values array, entry by entry. The loop reads attributes by index, so a
    // changed writing order fails even when the contents are right.
    const char* names[] = { "exportSmp", "exportSfz", "unityGuruCompatibleSfz", "exportSf2", "exportLayersAsSeparateSfzSf2", "exportPerrowNative",
                            "exportSamples", "audioFileFormat", "sampleRate", "bitDepth", "flacCompressionLevel", "namingScheme", "installGuidMode" };
    const char* values[] = { "0", "1", "1", "1", "0", "1", "1", "flac", "48000", "16", "8", "generated", "regenerate" };

    // Stops the test here on a wrong count, since the loop would not notice a fourteenth
    // attribute.
    ASSERT_EQ (section->getNumAttributes(), 13);

    for (int i = 0; i < 13; ++i)
    {
        EXPECT_EQ (section->getAttributeName (i), juce::String (names[i]));
        EXPECT_EQ (section->getAttributeValue (i), juce::String (values[i])) << names[i];
    }

    // The other choices of the text-coded fields.
    s.audioFileFormat = 1;
    s.namingScheme = 0;
    s.installGuidMode = es::InstallGuidMode::keep;
    s.flacCompressionLevel = -2;
    const auto second = es::makeSection (s);
    EXPECT_EQ (second->getStringAttribute ("audioFileFormat"), "aiff");
    EXPECT_EQ (second->getStringAttribute ("namingScheme"), "source");
    EXPECT_EQ (second->getStringAttribute ("installGuidMode"), "keep");
    EXPECT_EQ (second->getStringAttribute ("flacCompressionLevel"), "0");
    // An unknown format index is written as "wav", matching the reader, which turns unknown words
    // into 0.
    s.audioFileFormat = 7;
    EXPECT_EQ (es::makeSection (s)->getStringAttribute ("audioFileFormat"), "wav");
}

//==============================================================================
// Through the application's settings store, in a private settings folder.
TEST (ExportSettingsStore, NoSettingsFileGivesTheDefaults)
{
    CacheTestSettings settings;
    EXPECT_EQ (es::load(), es::Settings {});
    // Loading must not create the settings file as a side effect.
    EXPECT_FALSE (settings.folder().settingsFile().exists());
}

TEST (ExportSettingsStore, SaveAndLoadGoThroughTheSection)
{
    CacheTestSettings settings;
    es::Settings s;
    s.exportSf2 = true;
    s.audioFileFormat = 2;
    s.sampleRate = 96000;
    s.namingScheme = 1;
    ASSERT_TRUE (es::save (s));

    // Compares whole values, so the fields left at their defaults have to survive the round trip
    // too.
    EXPECT_EQ (es::load(), s);

    // The file holds the section beside whatever else is there.
    const auto root = juce::parseXML (settings.folder().settingsFile());
    ASSERT_NE (root, nullptr);
    // The section belongs to root, so root has to stay alive while this pointer is used.
    const auto* section = root->getChildByName ("ExportSettings");
    ASSERT_NE (section, nullptr);
    // Four fields were changed, yet all thirteen attributes are there: defaults are written out as
    // well.
    EXPECT_EQ (section->getNumAttributes(), 13);
    EXPECT_EQ (section->getStringAttribute ("exportSf2"), "1");
}

TEST (ExportSettingsStore, ALegacyFileMigratesOnceWhenItsTagMatches)
{
    CacheTestSettings settings;
    const auto legacy = legacyFileOf (settings);
    // Tag in other letter case, the legacy GUID attribute and a FLAC level beyond range.
    ASSERT_TRUE (corvane::test::writeText (legacy, "<?xml version=\"1.0\"?>\n<exportsettings exportSf2=\"1\" audioFileFormat=\"FLAC\" "
                                                   "flacCompressionLevel=\"12\" skavGuidMode=\"Regenerate\"/>"));

    // With no section stored, load turns to the legacy file, accepts its root tag in any letter
    // case, saves that root as the section and then deletes the file.
    const auto loaded = es::load();
    EXPECT_TRUE (loaded.exportSf2);
    EXPECT_EQ (loaded.audioFileFormat, 2);
    EXPECT_EQ (loaded.flacCompressionLevel, 8);
    EXPECT_EQ (loaded.installGuidMode, es::InstallGuidMode::regenerate);
    EXPECT_FALSE (legacy.exists());

    // The root went into the settings file unchanged, and reads back the same.
    const auto section = corvane::app_settings_store::loadSection ("ExportSettings");
    ASSERT_NE (section, nullptr);
    // The old attribute name and spelling are still in the store, so renaming and limiting happen
    // at each read and not during the migration. Readers must therefore go on accepting legacy
    // attributes.
    EXPECT_EQ (section->getStringAttribute ("skavGuidMode"), "Regenerate");
    EXPECT_EQ (es::load(), loaded);
}

TEST (ExportSettingsStore, ALegacyFileWithAnotherTagOrBrokenXmlIsIgnoredAndKept)
{
    // The first text is well-formed but has a foreign root tag; the second never closes its
    // element. Both ask for SF2, so wrongly using either would differ from the defaults.
    for (const char* text : { "<?xml version=\"1.0\"?>\n<CacheSettings exportSf2=\"1\"/>", "<ExportSettings exportSf2=\"1\"" })
    {
        SCOPED_TRACE (text);
        // Made anew for each text, so the second round cannot see files of the first.
        CacheTestSettings settings;
        const auto legacy = legacyFileOf (settings);
        ASSERT_TRUE (corvane::test::writeText (legacy, text));

        EXPECT_EQ (es::load(), es::Settings {});
        EXPECT_TRUE (legacy.existsAsFile());
        EXPECT_EQ (corvane::app_settings_store::loadSection ("ExportSettings"), nullptr);
    }
}

TEST (ExportSettingsStore, ASectionWinsOverALegacyFile)
{
    CacheTestSettings settings;
    es::Settings stored;
    stored.bitDepth = 16;
    ASSERT_TRUE (es::save (stored));
    const auto legacy = legacyFileOf (settings);
    ASSERT_TRUE (corvane::test::writeText (legacy, "<ExportSettings bitDepth=\"24\"/>"));

    // 24 is both the legacy value and the default, so 16 can only have come from the stored
    // section.
    EXPECT_EQ (es::load().bitDepth, 16);
    EXPECT_TRUE (legacy.existsAsFile());
}

TEST (ExportSettingsStore, TheLegacyFileStaysWhenTheSectionCannotBeSaved)
{
    const auto folder = test_scratch::freshFolder ("legacy");
    const auto legacy = folder.getChildFile ("export-settings.xml");
    ASSERT_TRUE (legacy.replaceWithText ("<ExportSettings exportSfz=\"1\"/>"));

    // The callbacks play a store that has no section yet (null) and refuses to save one (false).
    es::Storage storage;
    storage.loadSection = [] (const juce::String&)
    { return std::unique_ptr<juce::XmlElement>(); };
    storage.saveMigratedSection = [] (const juce::XmlElement&, const juce::File&)
    { return false; };
    storage.legacyFile = [legacy]
    { return legacy; };

    // The legacy values are used even though they could not be migrated, and the file stays
    // because it is still their only copy.
    EXPECT_TRUE (es::load (storage).exportSfz);
    EXPECT_TRUE (legacy.existsAsFile());

    // Without any storage function nothing is read and every save fails.
    EXPECT_EQ (es::load (es::Storage {}), es::Settings {});
    // Unset callbacks have to be tested before they are called: load then gives the defaults and
    // save reports false.
    EXPECT_FALSE (es::save (es::Settings {}, es::Storage {}));
}
} // namespace
