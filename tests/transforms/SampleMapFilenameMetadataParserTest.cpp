#include "transforms/SampleMapFilenameMetadataParser.h"

#include <gtest/gtest.h>

#include <optional>

// The file-name parser on names as sample libraries and recording programs write them.
// Every expected note, velocity and score below is worked out by hand from the naming
// rules: a note name's octave with C4 or C3 as MIDI note 60, a value's edges (18 when
// it stands free, 9 at a camel-case seam), the bases of the candidate kinds.

namespace parser = sample_map_filename_parser;

namespace
{
constexpr auto c4 = MiddleCStandard::c4;
constexpr auto c3 = MiddleCStandard::c3;
const juce::String usual ("_- ");

struct Case
{
    const char* name;
    MiddleCStandard middleC;
    std::optional<int> note;
    std::optional<int> velocity;
    const char* separators = "_- ";
};

std::optional<int> valueOf (const std::optional<parser::ValueCandidate>& candidate)
{
    return candidate ? std::optional<int> (candidate->value) : std::nullopt;
}
} // namespace

TEST (SampleMapFilenameMetadataParser, FindsNoteAndVelocityInNamingSchemesOfSampleLibraries)
{
    const Case cases[] = {
        // Note names, sharps and flats, in both middle-C conventions.
        { "Piano_C4_v100", c4, 60, 100 },
        { "Piano_C4_v100", c3, 72, 100 },
        { "Piano_C3_v64", c3, 60, 64 },
        { "Cello_A#2_3", c4, 46, 3 },
        { "Cello_A#2_3", c3, 58, 3 },
        { "Harp_Eb3", c4, 51, std::nullopt },
        { "Harp_Eb3", c3, 63, std::nullopt },
        { "Horn_Cb4", c4, 59, std::nullopt }, // Cb belongs to the octave below
        { "Horn_B#3", c4, 60, std::nullopt }, // B# to the one above
        { "Bass_C-1_64", c4, 0, 64 },
        { "Bass_G9", c4, 127, std::nullopt },
        { "Bass_C10", c4, 127, std::nullopt }, // beyond the keyboard: clamped, not rejected
        { "Bass_C-2", c4, 0, std::nullopt },
        { "Cello_sus_C#3_mf_rr2", c4, 49, std::nullopt },
        { "SalamanderGrand A0v1", c4, 21, std::nullopt }, // "v" right after a digit starts no word
        { "PadC4_64", c4, 60, 64 },
        { "Strings_G#4_vel_096", c4, 68, 96 },
        { "key_A-1_10", c4, 9, 10 },
        { "Organ_note_C3", c4, 48, std::nullopt },
        // MIDI numbers behind a prefix; bare numbers are never notes.
        { "Vln_note60_vel80", c4, 60, 80 },
        { "Vln_note60_vel80", c3, 60, 80 }, // numbers don't depend on the convention
        { "Marimba_n72_v3", c4, 72, 3 },
        { "Horn_midi_67_dyn_2", c4, 67, 2 },
        { "Kick_36_127", c4, std::nullopt, 127 },
        // Dynamics written as words name no velocity.
        { "Piano_C4_pp", c4, 60, std::nullopt },
        { "Piano_C4_mf", c4, 60, std::nullopt },
        { "Piano_C4_ff", c4, 60, std::nullopt },
        // Velocity numbers: the last numeric token wins a tie of kinds, values out of
        // range and four digits are no velocity.
        { "Pad C4 64 3", c4, 60, 3 },
        { "Pad_C4_vel128", c4, 60, std::nullopt },
        { "Pad_C4_v1000", c4, 60, std::nullopt },
        // Round robins and takes are not velocities.
        { "Flute_C5_rr_2", c4, 72, std::nullopt },
        { "Snare_D1_v90_rr3", c4, 26, 90 },
        { "Guitar_E2_take_1", c4, 40, std::nullopt },
        { "Guitar_E2_Mic_2", c4, 40, std::nullopt },
        // Separators of every kind: a dot separates only when it is one of them.
        { "Piano.C4.100", c4, 60, std::nullopt },
        { "Piano.C4.100", c4, 60, 100, "." },
        { "Piano C4 100", c4, 60, 100 },
        { "Piano-C4-100", c4, 60, 100 },
        { "Piano+C4+100", c4, 60, 100, "+" },
        { "Piano_C4_100", c4, 60, std::nullopt, "" }, // one token: no numeric token at all
        // Nothing to find.
        { "", c4, std::nullopt, std::nullopt },
        { "___", c4, std::nullopt, std::nullopt },
        { "Ambience", c4, std::nullopt, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (c.middleC == c3 ? " (C3 is 60)" : " (C4 is 60)") + " separators \""
                      + c.separators + "\"");
        const auto selection = parser::selectCandidates (juce::String::fromUTF8 (c.name), c.separators, c.middleC);
        EXPECT_EQ (valueOf (selection.note), c.note);
        EXPECT_EQ (valueOf (selection.velocity), c.velocity);
    }
}

TEST (SampleMapFilenameMetadataParser, ScoresFollowTheEdgesAndKindsOfEachCandidate)
{
    struct Scored
    {
        const char* name;
        int noteScore;     // -1 without a note
        int velocityScore; // -1 without a velocity
    };
    const Scored cases[] = {
        { "Piano_C4_v100", 112 + 36, 168 + 28 + 4 + 18 }, // v100: the digits glued to "v" on the left
        { "Cello_A#2_3", 112 + 36, 52 + 36 + 6 },         // last numeric token
        { "Vln_note60_vel80", 148 + 28 + 4 + 18, 168 + 28 + 4 + 18 },
        { "Organ_note_C3", 160 + 28 + 36, -1 },
        { "Strings_G#4_vel_096", 112 + 36, 168 + 28 + 4 + 36 },
        { "Kick_36_127", -1, 52 + 4 + 36 + 6 },
        { "PadC4_64", 112 + 9 + 18, 52 + 4 + 36 + 6 }, // camel seam on the left
        { "key_A-1_10", 160 + 28 + 36, 52 + 4 + 36 + 6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto selection = parser::selectCandidates (c.name, usual, c4);
        EXPECT_EQ (selection.note ? selection.note->score : -1, c.noteScore);
        EXPECT_EQ (selection.velocity ? selection.velocity->score : -1, c.velocityScore);
    }

    // "e60" inside "note60" is a note name too (octave 60, clamped), but loses.
    const auto notes = parser::collectNoteCandidates ("Vln_note60_vel80", usual, c4);
    const auto e60 = std::find_if (notes.begin(), notes.end(), [] (const auto& n)
                                   { return n.span == parser::TextSpan { 7, 10 }; });
    ASSERT_NE (e60, notes.end());
    EXPECT_EQ (e60->value, 127);
    EXPECT_EQ (e60->score, 130);

    // Ties: of two equal notes the earlier wins, of two equal velocities the later.
    const auto notesTie = parser::selectCandidates ("C4_D4", usual, c4);
    EXPECT_EQ (valueOf (notesTie.note), 60);
    const auto velocitiesTie = parser::selectCandidates ("v10_v20", usual, c4);
    EXPECT_EQ (valueOf (velocitiesTie.velocity), 20);

    // Boundaries on their own: free on both sides, glued on both, a seam each side.
    EXPECT_EQ (parser::computeBoundaryScore ("a_C4_b", { 2, 4 }, usual), 36);
    EXPECT_EQ (parser::computeBoundaryScore ("aC4b", { 1, 3 }, usual), 9);
    EXPECT_EQ (parser::computeBoundaryScore ("xC4Vy", { 1, 3 }, usual), 18);
    EXPECT_EQ (parser::computeBoundaryScore ("xc4vy", { 1, 3 }, usual), 0);
}

// An octave is the whole run of digits, however long: it must not overflow while it is
// read (a signed overflow is undefined behaviour and, in practice, wraps to a note at
// the other end of the keyboard). The run saturates and the note is clamped.
TEST (SampleMapFilenameMetadataParser, AnOctaveOfAnyLengthSaturatesAndIsClamped)
{
    struct LongOctave
    {
        juce::String name;
        int note;
    };
    const LongOctave cases[] = {
        { "C99999999999", 127 },
        { "Piano_C99999999999_v100", 127 },
        { "C-99999999999", 0 },
        { "Piano_Bb-4294967296", 0 },
        { "Piano_A4294967297", 127 }, // 2^32 + 1 would wrap to octave 1 in 32 bits
        { "G" + juce::String::repeatedString ("9", 10000), 127 },
        { "G-" + juce::String::repeatedString ("9", 10000), 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.substring (0, 40));
        for (const auto standard : { c4, c3 })
        {
            const auto selection = parser::selectCandidates (c.name, usual, standard);
            ASSERT_TRUE (selection.note.has_value());
            EXPECT_EQ (selection.note->value, c.note);
        }
    }
}

TEST (SampleMapFilenameMetadataParser, TokensAndTheTokensHoldingNoteAndVelocity)
{
    const auto tokens = parser::tokenizeBySeparatorsWithSpans ("__Piano__C4-v100_", "_-");
    ASSERT_EQ (tokens.size(), 3u);
    EXPECT_EQ (tokens[0].text, "Piano");
    EXPECT_EQ (tokens[0].span, (parser::TextSpan { 2, 7 }));
    EXPECT_EQ (tokens[1].text, "C4");
    EXPECT_EQ (tokens[1].span, (parser::TextSpan { 9, 11 }));
    EXPECT_EQ (tokens[2].text, "v100");
    EXPECT_EQ (tokens[2].span, (parser::TextSpan { 12, 16 }));
    EXPECT_EQ (parser::tokenizeBySeparatorsWithSpans ("Piano C4", "").size(), 1u);
    EXPECT_TRUE (parser::tokenizeBySeparatorsWithSpans ("", "_").empty());

    // Positions count characters, not bytes.
    const auto accented = parser::tokenizeBySeparatorsWithSpans (juce::String::fromUTF8 ("Flügel_C4"), "_");
    ASSERT_EQ (accented.size(), 2u);
    EXPECT_EQ (accented[1].span, (parser::TextSpan { 7, 9 }));

    struct Structure
    {
        const char* name;
        const char* separators;
        juce::StringArray tokens;
        int noteToken, velocityToken;
    };
    const Structure cases[] = {
        { "Piano_C4_v100", "_", { "Piano", "C4", "v100" }, 1, 2 },
        // "-" splits "C-1", so no token holds the note.
        { "Bass_C-1_64", "_- ", { "Bass", "C", "1", "64" }, -1, 3 },
        { "Bass_C-1_64", "_", { "Bass", "C-1", "64" }, 1, 2 },
        // A prefix in one token and its value in the next: no token holds the note.
        { "Organ_note_C3", "_", { "Organ", "note", "C3" }, -1, -1 },
        { "", "_- ", {}, -1, -1 },
        { "_-_", "_- ", {}, -1, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " / " + c.separators);
        const auto analysis = SampleMapFilenameMetadataParser::analyse (c.name, c.separators);
        juce::StringArray texts;
        for (const auto& token : analysis.tokens)
            texts.add (token.text);
        EXPECT_EQ (texts, c.tokens);
        EXPECT_EQ (analysis.noteTokenIndex, c.noteToken);
        EXPECT_EQ (analysis.velocityTokenIndex, c.velocityToken);
        EXPECT_EQ (analysis.separators, juce::String (c.separators));
    }
}
