#include "export/CorvaneExportNaming.h"
#include "export/CorvaneExporter.h"

#include <gtest/gtest.h>

namespace naming = corvane::export_naming;

namespace
{
TEST (ExportNaming, FileStemsAreCleaned)
{
    struct Case
    {
        juce::String in;
        juce::String out;
    };

    const Case cases[] = {
        { "A/B:C?", "A_B_C_" },
        { "...", "Sample" },
        { "x .", "x " }, // trailing dots go after the last trim, so the blank stays
        { "  Piano  ", "Piano" },
        { "a\"b*c<d>e\\f|g", "a_b_c_d_e_f_g" },
        { juce::String ("Tab\there\nnow"), "Tabherenow" },
        { "", "Sample" },
        { " \t ", "Sample" },
        { "Song.v2.", "Song.v2" },
        { "..hidden", "..hidden" },
        { juce::String (juce::CharPointer_UTF8 ("Fl\xc3\xbcgel \xe2\x99\xaf")), juce::String (juce::CharPointer_UTF8 ("Fl\xc3\xbcgel \xe2\x99\xaf")) },
        // Control characters are dropped before the second trim.
        { juce::String ("Name \x01"), "Name" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CorvaneExporter::sanitiseFileStem (c.in), c.out) << c.in;

    EXPECT_EQ (naming::sanitiseFileStem ("..", "Layer"), "Layer");
}

TEST (ExportNaming, NoteNamesFollowTheMiddleCStandard)
{
    struct Case
    {
        int note;
        MiddleCStandard standard;
        const char* name;
    };

    for (const auto& c : { Case { 60, MiddleCStandard::c4, "C4" }, Case { 60, MiddleCStandard::c3, "C3" }, Case { 0, MiddleCStandard::c4, "C-1" },
                           Case { 0, MiddleCStandard::c3, "C-2" }, Case { 127, MiddleCStandard::c4, "G9" }, Case { 61, MiddleCStandard::c4, "C#4" },
                           Case { 70, MiddleCStandard::c4, "A#4" }, Case { 11, MiddleCStandard::c4, "B-1" }, Case { 200, MiddleCStandard::c4, "G9" },
                           Case { -5, MiddleCStandard::c3, "C-2" } })
        EXPECT_EQ (naming::noteName (c.note, c.standard), c.name) << c.note;
}

TEST (ExportNaming, TheCodeIsTheBase36HashOfTheKeyText)
{
    // By hand: "ab" hashes to 97 * 101 + 98 = 9895 (below 36^4 = 1679616);
    // 9895 = 0 * 46656 + 7 * 1296 + 22 * 36 + 31, digits 0, 7, M (22), V (31).
    EXPECT_EQ (naming::codeForKeyText ("ab"), "07MV");
    // The empty text hashes to 0.
    EXPECT_EQ (naming::codeForKeyText (""), "0000");
    // "z": 122 = 3 * 36 + 14 -> "003E".
    EXPECT_EQ (naming::codeForKeyText ("z"), "003E");
    // A code point above the BMP counts once: U+1F3B9 = 127929 = 2 * 46656 + 34617;
    // 34617 = 26 * 1296 + 921; 921 = 25 * 36 + 21 -> 2, Q, P, L.
    EXPECT_EQ (naming::codeForKeyText (juce::String::charToString ((juce::juce_wchar) 0x1F3B9)), "2QPL");
}

TEST (ExportNaming, GeneratedNamesJoinNoteVelocityAndCode)
{
    naming::GeneratedNameInput input;
    input.sourcePath = "/s/P.wav";
    input.rootNote = 60;
    input.lowVelocity = 0;
    input.highVelocity = 127;
    EXPECT_EQ (naming::generatedKeyText (input), "/s/P.wav|60|0|127|0|0|0");

    // The 23-code-point key wraps 2^64 many times, so its hash was worked out with
    // exact integer arithmetic apart from this code (Python: h = (h * 101 + ord (c))
    // % 2**64 over the text): h = 12774612319593170133, h % 36^4 = 1487829
    // = 31 * 46656 + 32 * 1296 + 0 * 36 + 21 -> V, W, 0, L.
    EXPECT_EQ (naming::generatedBaseName (input, MiddleCStandard::c4), "C4-127-VW0L");
    EXPECT_EQ (naming::generatedBaseName (input, MiddleCStandard::c3), "C3-127-VW0L");

    input.clipStart = 10;
    input.clipEnd = -4;
    input.regionIndex = 12;
    input.highVelocity = 300; // named by its clamped value, keyed by the stored one
    EXPECT_EQ (naming::generatedKeyText (input), "/s/P.wav|60|0|300|10|-4|12");
    EXPECT_TRUE (naming::generatedBaseName (input, MiddleCStandard::c4).startsWith ("C4-127-"));
}
} // namespace

TEST (ExportNaming, StripsOneKnownExportExtensionFromAChosenFileName)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Piano.sfz", "Piano" },
        { "Piano.sfz.wav", "Piano.sfz" }, // only one goes
        { "PIANO.SMP", "PIANO" },
        { "piano.smp", "piano" },  // ignoring case
        { ".sfz", ".sfz" },        // not longer than the extension
        { "Grand .sf2", "Grand" }, // the rest trimmed
        { "Kit.aiff", "Kit" },     // ".aif" does not end "Kit.aiff"
        { "Kit.aif", "Kit" },
        { "Map.msamp", "Map" },
        { "Map.mspl", "Map" },
        { "Take.flac", "Take" },
        { "Piano.txt", "Piano.txt" },
        { "  Piano  ", "Piano" },
        { "", "" },
    };

    for (const auto& [name, expected] : cases)
        EXPECT_EQ (corvane::export_naming::stripKnownExportExtension (name), expected) << name;
}
