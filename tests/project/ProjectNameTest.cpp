/*
 * Checks how a project's shown name is worked out, with one table-driven test for each of three
 * functions. normalise trims a name, drops a trailing dot plus 32 hex digits, and turns to the
 * fallback, then to "New Project", when nothing is left. fromFile applies the same cleaning to a
 * file's stem, and ofProject prefers the stored name over the file. The rows are independent of
 * each other, so a new rule needs no more than a new row.
 */
#include "project/CorvaneProjectName.h"

#include <gtest/gtest.h>

namespace
{
namespace project_name = corvane::project_name;

const juce::String hex32 = "0123456789abcdefABCDEF0123456789"; // mixed case, 32 digits

TEST (ProjectNameRules, NormaliseTable)
{
    struct Case
    {
        juce::String name;
        juce::String fallback;
        juce::String expected;
    };
    // The fallback goes through the same cleaning as the name: an empty name with the fallback
    // "Drums." plus 32 digits gives "Drums", and a fallback of blanks counts as none, which gives
    // "New Project".
    const Case cases[] = {
        { "  Piano  ", "", "Piano" },
        { "Piano." + hex32, "", "Piano" },
        { "Piano  ." + hex32, "", "Piano" },                                                      // the remainder is trimmed again
        { " Piano." + hex32 + "  ", "", "Piano" },                                                // trimmed before the suffix test
        { "Piano." + hex32.dropLastCharacters (1), "", "Piano." + hex32.dropLastCharacters (1) }, // 31 digits
        { "Piano." + hex32 + "a", "", "Piano." + hex32 + "a" },                                   // 33 digits
        { "Piano." + hex32.replaceSection (5, 1, "g"), "", "Piano." + hex32.replaceSection (5, 1, "g") },
        { "Piano.01234567-89ab-cdef-0123-456789abcdef", "", "Piano.01234567-89ab-cdef-0123-456789abcdef" },
        { "Piano.{" + hex32 + "}", "", "Piano.{" + hex32 + "}" },
        { "a.b." + hex32, "", "a.b" },
        { "a." + hex32 + "." + hex32, "", "a." + hex32 }, // only the last suffix goes
        { "." + hex32, "", "." + hex32 },                 // a dot in first position stays
        { "   ", "", "New Project" },
        { "", "Drums." + hex32, "Drums" },
        { " \t ", "  Keys ", "Keys" },
        { "Bass", "Drums", "Bass" }, // a name always wins
        { ".", "", "." },
        { "", "   ", "New Project" },
        { "Grand Piano.v2", "", "Grand Piano.v2" },
        { "Ünïcödé." + hex32, "", "Ünïcödé" }, // positions in characters, not bytes
    };

    for (const auto& c : cases)
        EXPECT_EQ (project_name::normalise (c.name, c.fallback), c.expected) << "name \"" << c.name << "\" fallback \"" << c.fallback << "\"";
}

TEST (ProjectNameRules, FromFileTakesTheNameWithoutTheLastExtension)
{
    struct Case
    {
        const char* path;
        const char* fallback;
        const char* expected;
    };
    // The extension goes first and the hex suffix second: "Strings.<32 digits>.SMP" loses ".SMP",
    // then the digits, and gives "Strings", so "Other" is not used. The stem of three blanks trims
    // to nothing and gives way to "Current".
    const Case cases[] = {
        { "/songs/Strings.Soft.SMP", "", "Strings.Soft" },
        { "/songs/Strings.0123456789abcdef0123456789abcdef.SMP", "Other", "Strings" },
        { "/songs/   .SMP", "Current", "Current" },
        { "/songs/Brass Set.smp", "", "Brass Set" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (project_name::fromFile (juce::File (c.path), c.fallback), c.expected) << c.path;
}

TEST (ProjectNameRules, AProjectsNameFallsBackOnItsFileThenOnNewProject)
{
    struct Case
    {
        juce::String name;
        juce::String path; // empty: a project without a file
        const char* expected;
    };
    const Case cases[] = {
        { "Warm Pads", "/songs/Strings.SMP", "Warm Pads" },   // the name wins over the file
        { "   ", "/songs/Strings.Soft.SMP", "Strings.Soft" }, // only the last extension goes
        { "", "/songs/Strings." + hex32 + ".SMP", "Strings" },
        { " \t", "", "New Project" },
        { "  Keys  ", "", "Keys" },
        { "", "/songs/ .SMP", "New Project" }, // a blank stem stands in for nothing
    };
    for (const auto& c : cases)
    {
        // ofProject takes a juce::File, so a row without a path hands over a default-constructed
        // one, and the result can then come from the name or from "New Project" alone.
        const auto file = c.path.isEmpty() ? juce::File() : juce::File (c.path);
        EXPECT_EQ (project_name::ofProject (c.name, file), c.expected) << "name \"" << c.name << "\" file " << c.path;
    }
}
} // namespace
