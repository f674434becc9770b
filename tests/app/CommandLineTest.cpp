/*
 * Checks the path from a raw command line to a start mode: text is split into tokens, values are
 * looked up by the name before them, quotes are stripped, and whole tokens select the mode. Tokens
 * keep their quotes after splitting, so whoever reads a value has to remove them. The tests share
 * no state and call the functions directly, without starting a process.
 */
#include "app/CorvaneCommandLine.h"

#include <gtest/gtest.h>

namespace
{
using namespace corvane::app_command_line;

// Builds the token list directly, without tokenise, so an entry can hold blanks or quotes exactly
// as a case needs them.
juce::StringArray args (std::initializer_list<const char*> items)
{
    juce::StringArray a;
    for (auto* item : items)
        a.add (item);
    return a;
}

TEST (CommandLine, TokenisesAtWhiteSpaceKeepingQuotedRuns)
{
    EXPECT_EQ (tokenise ("  a\tb\r\nc  "), args ({ "a", "b", "c" }));
    EXPECT_EQ (tokenise ("--plugin-description \"/tmp/my desc.xml\" x"),
               args ({ "--plugin-description", "\"/tmp/my desc.xml\"", "x" }));
    EXPECT_EQ (tokenise (""), juce::StringArray());
    EXPECT_EQ (tokenise (" \t \n "), juce::StringArray());
}

TEST (CommandLine, FindsArgumentValues)
{
    // "--in" occurs twice and the first value, "a", wins over "c". "--last" has nothing after it
    // and gives the same empty string as a missing name, so a caller cannot tell the two apart.
    const auto tokens = args ({ "--in", "a", "--out", "b", "--in", "c", "--last" });
    EXPECT_EQ (getArgValue (tokens, "--in"), "a");
    EXPECT_EQ (getArgValue (tokens, "--out"), "b");
    EXPECT_EQ (getArgValue (tokens, "--last"), "");
    EXPECT_EQ (getArgValue (tokens, "--missing"), "");
    EXPECT_EQ (getArgValue (tokens, "--IN"), "") << "names compare exactly";
}

TEST (CommandLine, StripsOnePairOfSurroundingQuotes)
{
    // Blanks are trimmed outside and inside the pair: the third case goes from quoted " a " to
    // "a". A lone quote or a mismatched pair stays, and of doubled quotes only the outer pair
    // goes.
    const struct
    {
        const char *given, *expected;
    } cases[] = {
        { "\"a b\"", "a b" },
        { "'a b'", "a b" },
        { "  \" a \"  ", "a" },
        { "\"", "\"" },
        { "'", "'" },
        { "\"a'", "\"a'" },
        { "\"\"x\"\"", "\"x\"" },
        { "\"\"", "" },
        { "plain", "plain" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (stripSurroundingQuotes (c.given), juce::String (c.expected)) << c.given;
}

TEST (CommandLine, ChoosesTheModeOnlyByWholeArguments)
{
    // A scan switch wins over a probe switch even when it comes second.
    const struct
    {
        juce::StringArray arguments;
        ProcessMode mode;
    } cases[] = {
        { {}, ProcessMode::normal },
        { args ({ "/home/u/song.smp" }), ProcessMode::normal },
        { args ({ "--plugin-scan" }), ProcessMode::pluginScan },
        { args ({ "--in", "x", "--plugin-scan" }), ProcessMode::pluginScan },
        { args ({ "--plugin-load-probe", "--plugin-description", "d" }), ProcessMode::pluginLoadProbe },
        { args ({ "--plugin-load-probe", "--plugin-scan" }), ProcessMode::pluginScan },
        // Paths and texts that only contain a switch stay files of a normal start.
        { args ({ "/tmp/--plugin-scan/map.sfz" }), ProcessMode::normal },
        { args ({ "/tmp/x--plugin-load-probe.smp" }), ProcessMode::normal },
        { args ({ "--plugin-scan=1" }), ProcessMode::normal },
        { args ({ " --plugin-scan" }), ProcessMode::normal },
        { args ({ "--PLUGIN-LOAD-PROBE" }), ProcessMode::normal },
        { args ({ "\"--plugin-scan\"" }), ProcessMode::normal },
    };

    for (const auto& c : cases)
    {
        // The separator shows where each argument ends, which matters for the case with a leading
        // blank.
        SCOPED_TRACE (c.arguments.joinIntoString ("|"));
        EXPECT_EQ (chooseProcessMode (c.arguments), c.mode);
        EXPECT_EQ (allowsSecondInstance (c.arguments), c.mode != ProcessMode::normal);
    }
}

TEST (CommandLine, ReadsTheProbesDescriptionPath)
{
    EXPECT_EQ (getProbeDescriptionPath (args ({ "--plugin-load-probe", "--plugin-description", "/tmp/d.xml" })), "/tmp/d.xml");
    EXPECT_EQ (getProbeDescriptionPath (args ({ "--plugin-load-probe", "--plugin-description", "/tmp/my d.xml" })),
               "/tmp/my d.xml")
        << "blanks inside the value stay";
    EXPECT_EQ (getProbeDescriptionPath (args ({ "--plugin-description", "\" /tmp/d.xml \"" })), " /tmp/d.xml ")
        << "the probe does not trim after removing the quotes";
    EXPECT_EQ (getProbeDescriptionPath (args ({ "--plugin-load-probe", "--plugin-description" })), "");
    EXPECT_EQ (getProbeDescriptionPath (args ({ "--plugin-load-probe" })), "");
}
} // namespace
