/*
 * Checks how six display and preview settings travel between the "CorvaneUi" section of the
 * settings file, a Values struct and a live page. Attributes are parsed by readAttributes, written
 * by save or by the page itself, and passed on from the page to its sampler engine, processing
 * strip and waveform mirror. Tests that touch the disk declare a SettingsTestFolder first, because
 * the store and the pages from makePage work against the file in it, and a page takes its values
 * while it is being made. A legacy ui-settings.xml in the settings folder supplies the values when
 * there is no section yet.
 */
#include "samplemap/SampleMapPageTestSupport.h"

#include "app/SettingsTestFolder.h"
#include "model/XmlDepthLimit.h"

#include <gtest/gtest.h>

#include <cmath>

using corvane::test::SettingsTestFolder;
using corvane::test::writeText;
using sample_map_page_test::appStorage;
using sample_map_page_test::makePage;
using Values = sample_map_ui_settings::Values;

namespace
{
// Builds a section with a single attribute, so the other settings are missing and have to come
// back as defaults. The value goes in as raw text, which lets a test use spellings that a save
// does not produce.
juce::XmlElement elementWith (const juce::String& attribute, const juce::String& value)
{
    juce::XmlElement element ("CorvaneUi");
    element.setAttribute (attribute, value);
    return element;
}

// Parses the file directly instead of going through the store, so the round-trip test sees the
// stored form itself. The result is the root with the sections as its children; it is null if
// parsing fails, so check it before use.
std::unique_ptr<juce::XmlElement> readSettingsFile (const SettingsTestFolder& folder)
{
    return corvane::xml_depth_limit::parseFile (folder.settingsFile());
}
} // namespace

TEST (SampleMapUiSettings, AnEmptyStoreGivesTheDefaultsAndThePageAndSamplerTakeThem)
{
    // Locals are destroyed in reverse order, so declaring the folder first keeps it in place until
    // the page is gone.
    SettingsTestFolder folder;
    auto page = makePage();

    const auto values = page->getUiSettings();
    EXPECT_EQ (values.middleCStandard, MiddleCStandard::c4);
    EXPECT_FALSE (values.selectRegionWithMidi);
    EXPECT_FALSE (values.showRegionNames);
    EXPECT_FLOAT_EQ (values.velocitySensitivityDb, -30.0f);
    EXPECT_TRUE (values.previewZeroCrossingEnabled);
    EXPECT_FALSE (values.previewWaveformZoomEnabled);

    // The engine, the toggles and the mirror hold their own copies of the settings. Checking them
    // shows that building the page hands the defaults on without any user action.
    EXPECT_FLOAT_EQ (page->getPreview().getSamplerEngine().velocitySensitivityDb.load(), -30.0f);
    EXPECT_EQ (page->getPreview().getSamplerEngine().instrumentVolumeDb.load(), 0);
    EXPECT_TRUE (page->getProcessPropertiesPanel().zeroCrossingToggle.getToggleState());
    EXPECT_FALSE (page->getProcessPropertiesPanel().zoomWaveformToggle.getToggleState());
    EXPECT_TRUE (page->getWaveformMirror().snapToZeroCrossings);

    // Reading changed nothing on disk.
    EXPECT_FALSE (folder.settingsFile().exists());
}

TEST (SampleMapUiSettings, AttributesReadAsTheirOwnRules)
{
    struct Case
    {
        const char* attribute;
        const char* text;
        // A complete Values, so a row also checks that the settings it does not mention keep their
        // defaults.
        Values expected;
    };

    // Starts from the defaults and changes one field, so a row spells out just the difference its
    // attribute makes.
    auto with = [] (auto change)
    {
        Values v;
        change (v);
        return v;
    };

    // The rows whose result differs from the defaults prove the most. previewZeroCrossingEnabled
    // starts as true, so false for "0" and for "" shows that a present but empty attribute is read
    // as off, not treated as missing. For selectRegionWithMidi, "0" gives the same Values as no
    // attribute at all.
    const Case cases[] = {
        // Only exactly "yamaha" is C3; the comparison keeps case.
        { "middleC", "yamaha", with ([] (Values& v)
                                     { v.middleCStandard = MiddleCStandard::c3; }) },
        { "middleC", "Yamaha", Values {} },
        { "middleC", "roland", Values {} },
        // A flag is its first non-blank character: 1, t, T, y or Y.
        { "selectRegionWithMidi", "1", with ([] (Values& v)
                                             { v.selectRegionWithMidi = true; }) },
        { "selectRegionWithMidi", "  yes", with ([] (Values& v)
                                                 { v.selectRegionWithMidi = true; }) },
        { "selectRegionWithMidi", "True", with ([] (Values& v)
                                                { v.selectRegionWithMidi = true; }) },
        { "selectRegionWithMidi", "0", Values {} },
        { "selectRegionWithMidi", "no", Values {} },
        { "showRegionNames", "Y", with ([] (Values& v)
                                        { v.showRegionNames = true; }) },
        { "previewZeroCrossingEnabled", "0", with ([] (Values& v)
                                                   { v.previewZeroCrossingEnabled = false; }) },
        { "previewZeroCrossingEnabled", "", with ([] (Values& v)
                                                  { v.previewZeroCrossingEnabled = false; }) },
        { "previewWaveformZoomEnabled", "t", with ([] (Values& v)
                                                   { v.previewWaveformZoomEnabled = true; }) },
        // The sensitivity is kept as written, not clamped...
        { "velocitySensitivityDb", "-90", with ([] (Values& v)
                                                { v.velocitySensitivityDb = -90.0f; }) },
        { "velocitySensitivityDb", "-12.5", with ([] (Values& v)
                                                  { v.velocitySensitivityDb = -12.5f; }) },
        // ...but what is not a finite number counts as missing.
        { "velocitySensitivityDb", "nan", Values {} },
        { "velocitySensitivityDb", "inf", Values {} },
        { "velocitySensitivityDb", "-inf", Values {} },
        { "velocitySensitivityDb", "1e999", Values {} },
        { "velocitySensitivityDb", "1e300", Values {} }, // finite as a double, not as a float
    };

    for (const auto& c : cases)
    {
        // The rows share the same expectations, so the trace is what tells which attribute and
        // text failed.
        SCOPED_TRACE (juce::String (c.attribute) + "=\"" + c.text + "\"");
        const auto read = sample_map_ui_settings::readAttributes (elementWith (c.attribute, c.text));
        EXPECT_TRUE (read == c.expected);
        // Stated on its own so that a failure tells whether a non-finite number got through, which
        // the combined comparison does not show.
        EXPECT_TRUE (std::isfinite (read.velocitySensitivityDb));
    }
}

TEST (SampleMapUiSettings, ASensitivityBelowTheRangeStaysInThePageWhileTheSamplerGetsMinusSixty)
{
    SettingsTestFolder folder;
    // Has to be saved before makePage, since the page reads the section while it is built.
    ASSERT_TRUE (corvane::app_settings_store::saveSection (elementWith ("velocitySensitivityDb", "-90")));

    auto page = makePage();
    // The limit applies on the way to the engine, not in the page: the same -90 is -90 here and
    // -60 in the sampler.
    EXPECT_FLOAT_EQ (page->getVelocitySensitivityDb(), -90.0f);
    EXPECT_FLOAT_EQ (page->getPreview().getSamplerEngine().velocitySensitivityDb.load(), -60.0f);

    // Saving must write the page's own -90 and not the sampler's -60, or one load and save would
    // change the user's file. The text also goes from "-90" to "-90.0", which shows that the
    // section really was written again.
    ASSERT_TRUE (page->saveUiSettings());
    const auto section = corvane::app_settings_store::loadSection ("CorvaneUi");
    ASSERT_NE (section, nullptr);
    EXPECT_EQ (section->getStringAttribute ("velocitySensitivityDb"), "-90.0");
}

TEST (SampleMapUiSettings, TheSectionRoundTripsThroughAFreshPage)
{
    SettingsTestFolder folder;

    // All six fields differ from their defaults, so a setting that is dropped on the way out or
    // back in shows up as a mismatch.
    Values values;
    values.middleCStandard = MiddleCStandard::c3;
    values.selectRegionWithMidi = true;
    values.showRegionNames = true;
    values.velocitySensitivityDb = -12.5f;
    values.previewZeroCrossingEnabled = false;
    values.previewWaveformZoomEnabled = true;
    ASSERT_TRUE (sample_map_ui_settings::save (values, appStorage()));

    // The stored form, attribute by attribute, in this order.
    const auto root = readSettingsFile (folder);
    ASSERT_NE (root, nullptr);
    // The section belongs to root, so root has to stay alive for as long as this pointer is used.
    const auto* section = root->getChildByName ("CorvaneUi");
    ASSERT_NE (section, nullptr);
    const juce::StringArray expectedNames { "middleC", "selectRegionWithMidi", "showRegionNames",
                                            "velocitySensitivityDb", "previewZeroCrossingEnabled",
                                            "previewWaveformZoomEnabled" };
    const juce::StringArray expectedValues { "yamaha", "1", "1", "-12.5", "0", "1" };
    // Stops the test before the loop can use an index that does not exist, and rules out a seventh
    // attribute. Comparing by index below is what pins the order.
    ASSERT_EQ (section->getNumAttributes(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (section->getAttributeName (i), expectedNames[i]);
        EXPECT_EQ (section->getAttributeValue (i), expectedValues[i]);
    }

    // Made after the save, so values that differ from the defaults must have come from the file.
    auto page = makePage();
    EXPECT_TRUE (page->getUiSettings() == values);
    EXPECT_TRUE (page->getProcessPropertiesPanel().zoomWaveformToggle.getToggleState());
    EXPECT_FALSE (page->getProcessPropertiesPanel().zeroCrossingToggle.getToggleState());
    EXPECT_TRUE (page->getWaveformMirror().autoZoomAmplitude);
    EXPECT_FALSE (page->getWaveformMirror().snapToZeroCrossings);

    // The defaults write "roland" and a whole number with one decimal.
    ASSERT_TRUE (sample_map_ui_settings::save (Values {}, appStorage()));
    // The second save replaced the first: "yamaha" is gone, and settings at their default value
    // are written out instead of being left out.
    const auto defaults = corvane::app_settings_store::loadSection ("CorvaneUi");
    ASSERT_NE (defaults, nullptr);
    EXPECT_EQ (defaults->getStringAttribute ("middleC"), "roland");
    EXPECT_EQ (defaults->getStringAttribute ("velocitySensitivityDb"), "-30.0");
}

TEST (SampleMapUiSettings, TheProcessingTogglesWriteTheSection)
{
    SettingsTestFolder folder;
    auto page = makePage();

    auto& strip = page->getProcessPropertiesPanel();
    // The toggle is set silently and its callback then run by hand, so the page hears of the
    // change exactly once.
    strip.zoomWaveformToggle.setToggleState (true, juce::dontSendNotification);
    strip.onZoomWaveformChanged (true);
    strip.zeroCrossingToggle.setToggleState (false, juce::dontSendNotification);
    strip.onZeroCrossingChanged (false);

    // Nothing here calls saveUiSettings: the two callbacks update the mirror and write the section
    // by themselves.
    EXPECT_TRUE (page->getWaveformMirror().autoZoomAmplitude);
    EXPECT_FALSE (page->getWaveformMirror().snapToZeroCrossings);
    const auto section = corvane::app_settings_store::loadSection ("CorvaneUi");
    ASSERT_NE (section, nullptr);
    // The zoom flag was changed first, so its "1" must survive the write made for the zero
    // crossing flag.
    EXPECT_EQ (section->getStringAttribute ("previewWaveformZoomEnabled"), "1");
    EXPECT_EQ (section->getStringAttribute ("previewZeroCrossingEnabled"), "0");
}

// A map that brings its own sensitivity (a Creator run's 0 dB, an opened project's)
// plays with it, but what the settings keep for the next start is the user's own
// choice on the slider, whatever display option is saved meanwhile.
TEST (SampleMapUiSettings, AMapsOwnSensitivityIsNotStoredOnlyTheSlidersIs)
{
    SettingsTestFolder folder;
    auto page = makePage();

    SampleMapProjectState run;
    run.velocitySensitivityDb = 0.0f;
    // Applying a project state changes what is heard, in the page and in the engine, but must not
    // count as the user's choice.
    page->applyProjectState (run);
    EXPECT_FLOAT_EQ (page->getVelocitySensitivityDb(), 0.0f);
    EXPECT_FLOAT_EQ (page->getPreview().getSamplerEngine().velocitySensitivityDb.load(), 0.0f);

    auto& strip = page->getProcessPropertiesPanel();
    strip.zoomWaveformToggle.setToggleState (true, juce::dontSendNotification);
    strip.onZoomWaveformChanged (true);
    // The zoom change saves the other settings along with it. If that save took the sensitivity
    // now in use, the section would hold the map's 0 dB instead of -30.
    auto section = corvane::app_settings_store::loadSection ("CorvaneUi");
    ASSERT_NE (section, nullptr);
    EXPECT_EQ (section->getStringAttribute ("velocitySensitivityDb"), "-30.0");
    EXPECT_FLOAT_EQ (makePage()->getVelocitySensitivityDb(), -30.0f);

    // The panel's callback is the slider's route into the page. A value arriving this way becomes
    // both the current one and the stored one, without a separate save.
    page->getInstrumentPanel().onVelocitySensitivityChanged (-12.0f);
    EXPECT_FLOAT_EQ (page->getVelocitySensitivityDb(), -12.0f);
    // Loaded again because the earlier element was read before the slider moved.
    section = corvane::app_settings_store::loadSection ("CorvaneUi");
    ASSERT_NE (section, nullptr);
    EXPECT_EQ (section->getStringAttribute ("velocitySensitivityDb"), "-12.0");
}

// The legacy file is read whatever its root's tag; only the six values move, under
// "CorvaneUi", and no other section of the settings file changes.
TEST (SampleMapUiSettings, TheLegacyFileMovesIntoAFreshSectionWhateverItsRootTag)
{
    // The tags are the section's own name, one that matches no section here, and two that match
    // the sections saved below.
    for (const juce::String rootTag : { "CorvaneUi", "UiSettings", "KNOWNPLUGINS", "ExportSettings" })
    {
        SCOPED_TRACE (rootTag);
        // A new folder per tag, because the section left by one migration would win over the next
        // legacy file.
        SettingsTestFolder folder;

        // Sections of other features that a legacy root of the same name must not replace.
        juce::XmlElement plugins ("KNOWNPLUGINS");
        plugins.createNewChildElement ("PLUGIN")->setAttribute ("name", "Tone");
        ASSERT_TRUE (corvane::app_settings_store::saveSection (plugins));
        juce::XmlElement exportSettings ("ExportSettings");
        exportSettings.setAttribute ("bitDepth", "24");
        ASSERT_TRUE (corvane::app_settings_store::saveSection (exportSettings));

        const auto legacy = folder.settingsFolder().getChildFile ("ui-settings.xml");
        // "true" instead of "1" shows that legacy values go through the same flag rule as the
        // section, and extra is a seventh attribute that must not be carried over.
        ASSERT_TRUE (writeText (legacy, "<?xml version=\"1.0\"?>\n<" + rootTag
                                            + " middleC=\"yamaha\" selectRegionWithMidi=\"1\" showRegionNames=\"true\""
                                              " velocitySensitivityDb=\"-18\" previewZeroCrossingEnabled=\"0\""
                                              " previewWaveformZoomEnabled=\"1\" extra=\"kept out\"/>\n"));

        // Building the page is enough to migrate: it reads the legacy values, stores them as a
        // section and removes the file.
        auto page = makePage();

        Values expected;
        expected.middleCStandard = MiddleCStandard::c3;
        expected.selectRegionWithMidi = true;
        expected.showRegionNames = true;
        expected.velocitySensitivityDb = -18.0f;
        expected.previewZeroCrossingEnabled = false;
        expected.previewWaveformZoomEnabled = true;
        EXPECT_TRUE (page->getUiSettings() == expected);
        EXPECT_FALSE (legacy.exists());

        const auto section = corvane::app_settings_store::loadSection ("CorvaneUi");
        ASSERT_NE (section, nullptr);
        EXPECT_EQ (section->getNumAttributes(), 6);
        EXPECT_FALSE (section->hasAttribute ("extra"));
        EXPECT_TRUE (sample_map_ui_settings::readAttributes (*section) == expected);

        const auto pluginsAfter = corvane::app_settings_store::loadSection ("KNOWNPLUGINS");
        ASSERT_NE (pluginsAfter, nullptr);
        // With false as the second argument the order of the attributes has to match as well, so
        // even a reordered section would fail.
        EXPECT_TRUE (pluginsAfter->isEquivalentTo (&plugins, false));
        const auto exportAfter = corvane::app_settings_store::loadSection ("ExportSettings");
        ASSERT_NE (exportAfter, nullptr);
        EXPECT_TRUE (exportAfter->isEquivalentTo (&exportSettings, false));

        // The next page reads the section; the legacy file is gone for good.
        auto next = makePage();
        EXPECT_TRUE (next->getUiSettings() == expected);
    }
}

// The cases are separate blocks, so the folder of one is gone before the next sets up its own.
TEST (SampleMapUiSettings, ALegacyFileThatCannotBeMovedStaysAndOneThatDoesNotParseIsIgnored)
{
    {
        SCOPED_TRACE ("the save fails");
        SettingsTestFolder folder;
        const auto legacy = folder.settingsFolder().getChildFile ("ui-settings.xml");
        ASSERT_TRUE (writeText (legacy, "<UiSettings middleC=\"yamaha\"/>"));

        // Replaces just the save step; the rest of the storage still works on the test folder, so
        // the legacy file is found and read as usual.
        auto storage = appStorage();
        storage.saveSection = [] (const juce::XmlElement&)
        { return false; };
        // The values are usable even though they could not be stored. The legacy file is then
        // their one copy on disk, so it has to stay.
        const auto values = sample_map_ui_settings::load (storage);
        EXPECT_EQ (values.middleCStandard, MiddleCStandard::c3);
        EXPECT_TRUE (legacy.existsAsFile());
        // An explicit save that fails must not remove the legacy file either; removal depends on
        // the section having been written.
        EXPECT_FALSE (sample_map_ui_settings::save (values, storage));
        EXPECT_TRUE (legacy.existsAsFile());
    }
    {
        SCOPED_TRACE ("malformed");
        SettingsTestFolder folder;
        const auto legacy = folder.settingsFolder().getChildFile ("ui-settings.xml");
        // The tag is not closed, so the text does not parse even though its middleC is readable.
        ASSERT_TRUE (writeText (legacy, "<UiSettings middleC=\"yamaha\""));
        auto page = makePage();
        EXPECT_TRUE (page->getUiSettings() == Values {});
        EXPECT_TRUE (legacy.existsAsFile());
        // A file that does not parse must not lead to a section of defaults, because that section
        // would win over the file from then on.
        EXPECT_EQ (corvane::app_settings_store::loadSection ("CorvaneUi"), nullptr);
    }
    {
        SCOPED_TRACE ("a folder");
        SettingsTestFolder folder;
        const auto legacy = folder.settingsFolder().getChildFile ("ui-settings.xml");
        // A directory with the legacy file's name must be neither read nor deleted.
        ASSERT_TRUE (legacy.createDirectory());
        auto page = makePage();
        EXPECT_TRUE (page->getUiSettings() == Values {});
        EXPECT_TRUE (legacy.isDirectory());
    }
    {
        SCOPED_TRACE ("a section wins over the legacy file, which a later save removes");
        SettingsTestFolder folder;
        // This section has no middleC on purpose: the legacy "yamaha" must not fill the gap, so
        // the page shows the default C4 and the two sources are not merged.
        ASSERT_TRUE (corvane::app_settings_store::saveSection (elementWith ("showRegionNames", "1")));
        const auto legacy = folder.settingsFolder().getChildFile ("ui-settings.xml");
        ASSERT_TRUE (writeText (legacy, "<UiSettings middleC=\"yamaha\"/>"));
        auto page = makePage();
        EXPECT_EQ (page->getUiSettings().middleCStandard, MiddleCStandard::c4);
        EXPECT_TRUE (page->getUiSettings().showRegionNames);
        EXPECT_TRUE (legacy.existsAsFile());
        // Loading left the legacy file alone; it goes once a save has succeeded.
        ASSERT_TRUE (page->saveUiSettings());
        EXPECT_FALSE (legacy.exists());
    }
}

TEST (SampleMapUiSettings, WithoutAStoreNothingIsReadAndEverySaveFails)
{
    // Made directly and not by makePage, so it has no storage to work with. Loading then falls
    // back to the defaults, and saving reports failure through its result.
    SampleMapView page;
    EXPECT_TRUE (page.getUiSettings() == Values {});
    EXPECT_FALSE (page.saveUiSettings());
}
