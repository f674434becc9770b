#pragma once

#include "model/SampleMapModes.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// Finds the note and the velocity that sample libraries write into their file names
// (Piano_C4_v100, Vln_note60_vel80, Cello_A#2_3): the name is split into tokens at a
// set of separator characters, every place that could hold a note or a velocity is
// listed as a scored candidate, and the best note, then the best velocity that does
// not overlap it, are chosen. Names are file names without their extension.
//
// Positions are character indices of the juce::String (code points); a span's end is
// exclusive. Every function is linear in the length of the name (a run of digits is
// read once per starting place and an octave of any length saturates), so a hostile
// name costs no more than its length.
//
// Plain functions; any thread.
namespace sample_map_filename_parser
{
struct TextSpan
{
    int start = 0;
    int end = 0;

    bool operator== (const TextSpan&) const = default;
};

struct TokenSpan
{
    juce::String text;
    TextSpan span;
};

// A MIDI note or a velocity (0..127) found at `span`, with how sure the find is.
struct ValueCandidate
{
    TextSpan span;
    int value = 0;
    int score = 0;
};

struct CandidateSelection
{
    std::optional<ValueCandidate> note;
    std::optional<ValueCandidate> velocity;
};

// The maximal runs of characters that are not separators, with their spans; no empty
// tokens. An empty separator string makes a non-empty name one token.
std::vector<TokenSpan> tokenizeBySeparatorsWithSpans (const juce::String& name, const juce::String& separators);

// Every note candidate of `text`: prefixed note names (key_C4, 188 + boundary),
// prefixed integers (note60, 176 + 4 for two or three digits + boundary) and bare note
// names (C4, 112 + boundary). A note name's octave is its whole run of digits; the
// note is clamped to 0..127. Bare integers are never notes.
std::vector<ValueCandidate> collectNoteCandidates (const juce::String& text, const juce::String& separators,
                                                   MiddleCStandard middleC);

// Every velocity candidate of `text`: prefixed integers (v100, vel_096) and tokens of
// digits only (the last token scoring 6 more; none after "rr", "take" and the like).
// Candidates overlapping `noteSpan` are left out.
std::vector<ValueCandidate> collectVelocityCandidates (const juce::String& text, const juce::String& separators,
                                                       std::optional<TextSpan> noteSpan);

// The best note of the whole name (highest score, then longer span, then earlier
// start) and the best velocity not overlapping it (highest score, then later start).
CandidateSelection selectCandidates (const juce::String& name, const juce::String& separators, MiddleCStandard middleC);

// The score a value standing at [start, end) in `name` gets for its edges: 18 a side
// standing free (at an end of the name, or next to a separator or a character that is
// neither letter nor digit), 9 for a camel-case seam, else 0.
int computeBoundaryScore (const juce::String& name, TextSpan span, const juce::String& separators);
} // namespace sample_map_filename_parser

// The token structure of one example name, as the automap-by-file-name prompt shows it.
class SampleMapFilenameMetadataParser
{
public:
    struct StructureAnalysis
    {
        juce::String separators;
        juce::Array<sample_map_filename_parser::TokenSpan> tokens;
        // Index into tokens of the token holding the whole chosen note (velocity), -1
        // when there is none or it crosses a separator.
        int noteTokenIndex = -1;
        int velocityTokenIndex = -1;
    };

    // Token indices do not depend on note values: the standard argument changes nothing.
    static StructureAnalysis analyse (const juce::String& name, const juce::String& separators,
                                      const MiddleCStandard& middleC = MiddleCStandard::c3);
};
