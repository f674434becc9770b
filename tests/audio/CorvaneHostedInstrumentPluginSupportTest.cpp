/*
 * Checks the helpers that name a hosted plug-in, restore its saved state and prepare it for
 * playback. The naming and preparation checks run tables of inputs against expected results,
 * building a new description or fake plug-in for each row. The state check makes a round trip: one
 * fake instance writes its state, the state travels as base64 text, and a second instance reads it
 * back. Error messages go to a sink that gathers them in one list, so the order of calls matters
 * to the final count.
 */
#include "audio/CorvaneHostedInstrumentPluginSupport.h"
#include "audio/FakePluginInstance.h"

#include <gtest/gtest.h>

using namespace hosted_plugin_test;

TEST (AudioEngineHostedPluginSupport, DisplayNameTable)
{
    struct Case
    {
        const char* name;
        const char* format;
        const char* expected;
    };
    // An empty or blank format gives no suffix at all, while an empty name still gets the suffix
    // with its leading space, hence " (VST)".
    const Case cases[] {
        { "Tone", "VST3", "Tone (VST)" },
        { "Tone", "VST", "Tone (VST)" },
        { "Tone", "  vst3  ", "Tone (VST)" }, // trimmed, case ignored
        { "Tone", "AudioUnit", "Tone (AU)" },
        { "Tone", "Unit", "Tone (AU)" },
        { "Tone", "audio", "Tone (AU)" },
        { "Tone", "LV2", "Tone (LV2)" },
        { "Tone", "ladspa", "Tone (LADSPA)" }, // any other format in upper case
        { "Tone", "", "Tone" },
        { "Tone", "   ", "Tone" },
        { "", "VST3", " (VST)" },
    };
    for (const auto& c : cases)
    {
        juce::PluginDescription description;
        description.name = c.name;
        description.pluginFormatName = c.format;
        // The format is quoted in the failure message so that the blank rows can be told apart.
        EXPECT_EQ (buildPluginDisplayName (description), juce::String (c.expected)) << "format \"" << c.format << "\"";
    }
}

TEST (AudioEngineHostedPluginSupport, SavedStateRestoresAndBadTextIsReportedWithTheLabel)
{
    auto probe = std::make_shared<FakePluginProbe>();
    FakePluginSpec spec;
    spec.level = 0.5f;
    auto saved = makeFake (spec, probe);
    // The size 5 covers the characters of "0.125" without the terminating null. The value differs
    // from the spec's 0.5, so a fresh instance can reach 0.125 only through the restored text.
    saved->setStateInformation ("0.125", 5);
    juce::MemoryBlock state;
    saved->getStateInformation (state);
    const auto text = state.toBase64Encoding();

    juce::StringArray lines;
    const auto sink = [&lines] (const juce::String& line)
    { lines.add (line); };

    auto fresh = makeFake (spec, probe);
    EXPECT_TRUE (applyPluginStateFromBase64 (*fresh, text, "hosted instrument \"Fake\"", sink));
    EXPECT_FLOAT_EQ (fresh->getLevel(), 0.125f);
    EXPECT_TRUE (lines.isEmpty());

    // An empty text does nothing.
    auto untouched = makeFake (spec, probe);
    EXPECT_TRUE (applyPluginStateFromBase64 (*untouched, {}, "x", sink));
    EXPECT_FLOAT_EQ (untouched->getLevel(), 0.5f);

    // Texts that do not decode leave the plug-in as it was. A byte count larger than the
    // characters can carry (here one that would ask for gigabytes) never sizes an
    // allocation.
    for (const char* bad : { "no full stop here", "-5.abcd", "12x.abcd", "99999999999.abcd", "4000000000.abcd",
                             "100.abcd", ".abcd" })
    {
        // A new instance for each text starts at 0.5, so a level changed by one bad text cannot
        // hide behind another.
        auto plugin = makeFake (spec, probe);
        EXPECT_FALSE (applyPluginStateFromBase64 (*plugin, bad, "hosted instrument \"Tone\"", sink)) << bad;
        EXPECT_FLOAT_EQ (plugin->getLevel(), 0.5f) << bad;
    }
    // One line for each of the seven bad texts; the valid and the empty text before them added
    // none.
    ASSERT_EQ (lines.size(), 7);
    for (const auto& line : lines)
        EXPECT_EQ (line, "Failed to decode saved plug-in state for hosted instrument \"Tone\"");

    EXPECT_TRUE (CorvaneHostedInstrumentPluginSupport::isDecodableStateText (text));
    // A count of zero with nothing after the full stop is decodable, whereas ".abcd" above fails
    // because it has no count.
    EXPECT_TRUE (CorvaneHostedInstrumentPluginSupport::isDecodableStateText ("0."));
    EXPECT_EQ (CorvaneHostedInstrumentPluginSupport::hostedInstrumentLabel ("Tone"), "hosted instrument \"Tone\"");
}

TEST (AudioEngineHostedPluginSupport, PrepareForPlaybackSubstitutesTheDefaultsAndSwitchesToRealTime)
{
    struct Case
    {
        double rate;
        int block;
        double expectedRate;
        int expectedBlock;
    };
    const Case cases[] { { 48000.0, 256, 48000.0, 256 }, { 0.0, 0, 44100.0, 512 }, { -1.0, -4, 44100.0, 512 } };
    for (const auto& c : cases)
    {
        auto probe = std::make_shared<FakePluginProbe>();
        auto plugin = makeFake ({}, probe);
        // Starts in offline mode, so the last check passes only if the preparation switched it
        // back.
        plugin->setNonRealtime (true);
        EXPECT_TRUE (CorvaneHostedInstrumentPluginSupport::prepareForPlayback (*plugin, c.rate, c.block).isEmpty());
        EXPECT_EQ (probe->preparedRate, c.expectedRate);
        EXPECT_EQ (probe->preparedBlock, c.expectedBlock);
        EXPECT_EQ (plugin->getSampleRate(), c.expectedRate);
        EXPECT_EQ (plugin->getBlockSize(), c.expectedBlock);
        EXPECT_FALSE (plugin->isNonRealtime());
    }
}
