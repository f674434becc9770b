/*
 * Turns a sample's file name into scored guesses at its note and velocity and picks the best of
 * each. The name is decoded into an indexed array of code points, then scanned position by
 * position for prefix words, numbers and note names. A find scores a base for its kind plus points
 * for how freely its edges stand. The note is chosen first, because its span then rules out
 * velocities that overlap it; the last step maps the chosen spans back to token indices. Decoded
 * text and candidate lists are locals, so calls share no mutable state.
 */
#include "transforms/SampleMapFilenameMetadataParser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>

namespace sample_map_filename_parser
{
namespace
{
// The name as code points, so that every position is reached in constant time
// (juce::String indexes its UTF-8 text from the start).
class Text
{
public:
    Text (const juce::String& text, const juce::String& separatorText)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            chars.push_back (p.getAndAdvance());
        for (auto p = separatorText.getCharPointer(); ! p.isEmpty();)
            separators.push_back (p.getAndAdvance());
    }

    int size() const noexcept { return (int) chars.size(); }
    // Unchecked: the caller must have tested 0 <= i < size() first, which is why the bounds test
    // comes before the character test in every condition below.
    juce::juce_wchar at (int i) const noexcept { return chars[(size_t) i]; }

    bool isSeparator (juce::juce_wchar c) const noexcept
    {
        return std::find (separators.begin(), separators.end(), c) != separators.end();
    }

    // Public because tokenize() builds its token strings straight from this array.
    std::vector<juce::juce_wchar> chars;
    std::vector<juce::juce_wchar> separators;
};

bool isLetterOrDigit (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::isLetterOrDigit (c);
}

// ASCII digits only, since the parsers turn a digit into its value by subtracting '0'; digits of
// other scripts would give wrong numbers.
bool isDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

// A character counts as lower case when upper-casing changes it, so digits and signs are neither
// lower nor upper and never form a camel-case seam.
bool isLower (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::toUpperCase (c) != c;
}

bool isUpper (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::toLowerCase (c) != c;
}

// Points per edge, so a value free on both sides gains 36.
constexpr int freeEdge = 18;
constexpr int seamEdge = 9;
constexpr int twoOrThreeDigits = 4;
constexpr int prefixBonus = 28;
constexpr int lastTokenBonus = 6;

// The bases keep the kinds apart: a bare note name reaches at most 112 + 36 = 148, below the least
// prefixed find (148 + 28 = 176). The two prefixed kinds do overlap, so edges can decide between
// them. Changing one number can reorder the kinds.
constexpr int prefixedNoteNameBase = 160;
constexpr int prefixedNoteNumberBase = 148;
constexpr int bareNoteNameBase = 112;
// A prefixed velocity scores at least 168 + 28 = 196, while a plain number reaches at most 52 + 4
// + 36 + 6 = 98, so a prefix wins whatever the edges.
constexpr int prefixedVelocityBase = 168;
constexpr int numericTokenBase = 52;

// An octave beyond this already puts every note out of range; longer runs saturate.
constexpr std::int64_t octaveLimit = 1000000;

// Words must be in lower case, because matching folds only the name's characters. Their order does
// not matter: every word is tried at every position.
const std::array<const char*, 6> notePrefixes { "midinote", "midi", "note", "root", "key", "n" };
const std::array<const char*, 4> velocityPrefixes { "velocity", "vel", "dyn", "v" };
const std::array<const char*, 12> disqualifyingWords { "rr", "roundrobin", "round", "robin", "take", "mic",
                                                       "ch", "chan", "group", "variation", "var", "alt" };

int boundaryScore (const Text& text, int start, int end)
{
    int score = 0;
    // The test for the start of the name comes first, so that start - 1 is never read as a
    // negative index. In "pianoC4" the value C4 has a seam on its left (9) and the end of the name
    // on its right (18), 27 in all.
    if (start <= 0 || text.isSeparator (text.at (start - 1)) || ! isLetterOrDigit (text.at (start - 1)))
        score += freeEdge;
    else if (start < text.size() && isLower (text.at (start - 1)) && isUpper (text.at (start)))
        score += seamEdge;

    // On this side the seam is a digit followed by a capital, as after the 4 in "C4Soft".
    if (end >= text.size() || text.isSeparator (text.at (end)) || ! isLetterOrDigit (text.at (end)))
        score += freeEdge;
    else if (end > 0 && isDigit (text.at (end - 1)) && isUpper (text.at (end)))
        score += seamEdge;
    return score;
}

// One to three digits at p, 0..127; a fourth digit rejects the run rather than
// cutting it.
std::optional<ValueCandidate> parseIntegerAt (const Text& text, int p, int base)
{
    if (p < 0 || p >= text.size() || ! isDigit (text.at (p)))
        return std::nullopt;

    int end = p, value = 0;
    while (end < text.size() && isDigit (text.at (end)))
    {
        // Stopping here also keeps the value below 1000, so the sum cannot overflow.
        if (end - p == 3)
            return std::nullopt;
        value = value * 10 + (int) (text.at (end) - '0');
        ++end;
    }
    // A number above 127 is dropped, not clamped as a note name is: "200" yields no candidate.
    if (value > 127)
        return std::nullopt;

    ValueCandidate candidate;
    candidate.span = { p, end };
    candidate.value = value;
    candidate.score = base + (end - p >= 2 ? twoOrThreeDigits : 0) + boundaryScore (text, p, end);
    return candidate;
}

// A note name at p: letter A..G, an optional sharp or flat, an optional minus and the
// octave's whole run of digits. The note is clamped to 0..127.
std::optional<ValueCandidate> parseRawNoteNameAt (const Text& text, int p, int base, MiddleCStandard middleC)
{
    if (p < 0 || p >= text.size())
        return std::nullopt;

    int pitchClass = 0;
    switch (juce::CharacterFunctions::toUpperCase (text.at (p)))
    {
        case 'A':
            pitchClass = 9;
            break;
        case 'B':
            pitchClass = 11;
            break;
        case 'C':
            pitchClass = 0;
            break;
        case 'D':
            pitchClass = 2;
            break;
        case 'E':
            pitchClass = 4;
            break;
        case 'F':
            pitchClass = 5;
            break;
        case 'G':
            pitchClass = 7;
            break;
        default:
            return std::nullopt;
    }

    // The accidental is taken before the octave, so "Bb3" at its first letter is B flat. The scan
    // also finds a plain B at the second letter, but with no free left edge it scores 130 against
    // 148.
    int q = p + 1;
    if (q < text.size() && text.at (q) == '#')
    {
        ++pitchClass;
        ++q;
    }
    else if (q < text.size() && (text.at (q) == 'b' || text.at (q) == 'B'))
    {
        --pitchClass;
        ++q;
    }

    bool negative = false;
    // A minus directly before the digits is read as a sign even when '-' is one of the separators;
    // such a note then spans two tokens.
    if (q < text.size() && text.at (q) == '-')
    {
        negative = true;
        ++q;
    }

    // Without an octave there is no note, which keeps the first letters of words such as "Cello"
    // from counting.
    if (q >= text.size() || ! isDigit (text.at (q)))
        return std::nullopt;

    // The whole run is the octave; it saturates instead of overflowing, and the note
    // is clamped below in any case.
    std::int64_t octave = 0;
    while (q < text.size() && isDigit (text.at (q)))
    {
        octave = std::min (octave * 10 + (std::int64_t) (text.at (q) - '0'), octaveLimit);
        ++q;
    }
    if (negative)
        octave = -octave;

    // Cb and B# lie in the neighbouring octave.
    const std::int64_t octaveShift = pitchClass < 0 ? -1 : (pitchClass >= 12 ? 1 : 0);
    // Cb4 has class -1, which wraps to 11 with an octave shift of -1. With the offset of 12 that
    // is 11 + 12 * 3 + 12 = 59, one below C4 at 60.
    const std::int64_t wrappedClass = ((pitchClass % 12) + 12) % 12;
    // An offset of 24 puts C3 at 60, an offset of 12 puts C4 there.
    const std::int64_t offset = middleC == MiddleCStandard::c3 ? 24 : 12;
    const std::int64_t note = wrappedClass + 12 * (octave + octaveShift) + offset;

    ValueCandidate candidate;
    candidate.span = { p, q };
    candidate.value = (int) std::clamp<std::int64_t> (note, 0, 127);
    candidate.score = base + boundaryScore (text, p, q);
    return candidate;
}

bool matchesWordAt (const Text& text, int p, const char* word)
{
    int i = 0;
    for (; word[i] != 0; ++i)
        if (p + i >= text.size() || juce::CharacterFunctions::toLowerCase (text.at (p + i)) != (juce::juce_wchar) word[i])
            return false;
    // An empty word matches nothing.
    return i > 0;
}

// Where the value after the prefix word at p starts, or nothing when the word is not
// there or does not start a word.
std::optional<int> prefixValueStart (const Text& text, int p, const char* word)
{
    if (! matchesWordAt (text, p, word))
        return std::nullopt;

    // Without this test the one-letter prefixes would fire inside words: the last "n" of "Violin3"
    // would make the 3 a note number. A capital after a small letter still opens a word, as in
    // "pianoN60".
    const bool wordStart = p == 0 || text.isSeparator (text.at (p - 1)) || ! isLetterOrDigit (text.at (p - 1))
                           || (isLower (text.at (p - 1)) && isUpper (text.at (p)));
    if (! wordStart)
        return std::nullopt;

    int q = p + (int) std::strlen (word);
    // Skips any run of signs, not just separators, so the '-' in "note-5" is passed over and the
    // value is 5. The result may equal the text's size; both value parsers answer that with
    // nothing.
    while (q < text.size() && ! isLetterOrDigit (text.at (q)) && text.at (q) != '#')
        ++q;
    return q;
}

std::optional<ValueCandidate> makePrefixedIntegerCandidate (const Text& text, int p, const char* word, int base)
{
    const auto valueStart = prefixValueStart (text, p, word);
    if (! valueStart)
        return std::nullopt;

    auto candidate = parseIntegerAt (text, *valueStart, base);
    if (candidate)
    {
        // The span grows to cover the prefix, so that overlap tests see the whole find, but the
        // edges were scored on the digits alone. "v100" at the end of a name gets 168 + 4 + 0 + 18
        // + 28 = 218, the 0 being the side that touches the "v".
        candidate->span.start = p;
        candidate->score += prefixBonus;
    }
    return candidate;
}

// The candidate list with its lookup of (start, end, value): the same candidate found
// again only raises its score.
class CandidateList
{
public:
    void addOrImprove (const ValueCandidate& candidate)
    {
        const auto key = std::make_tuple (candidate.span.start, candidate.span.end, candidate.value);
        if (const auto found = index.find (key); found != index.end())
        {
            auto& existing = list[found->second];
            existing.score = std::max (existing.score, candidate.score);
            return;
        }
        // The size before the push is the new candidate's position. Positions stay valid because
        // the list only grows.
        index.emplace (key, list.size());
        list.push_back (candidate);
    }

    std::vector<ValueCandidate> list;

private:
    std::map<std::tuple<int, int, int>, size_t> index;
};

bool overlaps (const ValueCandidate& candidate, const std::optional<TextSpan>& span)
{
    // Spans are half-open, so [0, 2) and [2, 4) touch without overlapping. With no note chosen,
    // nothing overlaps.
    return span.has_value() && candidate.span.start < span->end && candidate.span.end > span->start;
}

bool isDigitsOnly (const juce::String& token)
{
    return token.isNotEmpty() && token.containsOnly ("0123456789");
}

bool isDisqualifyingWord (const juce::String& token)
{
    for (const auto* word : disqualifyingWords)
        if (token.equalsIgnoreCase (word))
            return true;
    return false;
}

std::vector<TokenSpan> tokenize (const Text& text)
{
    std::vector<TokenSpan> tokens;
    int start = -1;
    const auto close = [&] (int end)
    {
        // No token is open after a leading or repeated separator, so "A__B" gives just A at [0, 1)
        // and B at [3, 4).
        if (start < 0)
            return;
        // The array has no terminator, so the length must be passed.
        const juce::String token (juce::CharPointer_UTF32 (text.chars.data() + start), (size_t) (end - start));
        tokens.push_back ({ token, { start, end } });
        start = -1;
    };

    for (int i = 0; i < text.size(); ++i)
    {
        if (text.isSeparator (text.at (i)))
            close (i);
        else if (start < 0)
            start = i;
    }
    // The last token has no separator after it to close it.
    close (text.size());
    return tokens;
}
} // namespace

std::vector<TokenSpan> tokenizeBySeparatorsWithSpans (const juce::String& name, const juce::String& separators)
{
    return tokenize (Text (name, separators));
}

int computeBoundaryScore (const juce::String& name, TextSpan span, const juce::String& separators)
{
    const Text text (name, separators);
    // Rejects spans outside the name, which would index past the array; an empty span inside it is
    // allowed.
    if (span.start < 0 || span.end > text.size() || span.start > span.end)
        return 0;
    return boundaryScore (text, span.start, span.end);
}

std::vector<ValueCandidate> collectNoteCandidates (const juce::String& textIn, const juce::String& separators,
                                                   MiddleCStandard middleC)
{
    const Text text (textIn, separators);
    CandidateList candidates;

    for (int p = 0; p < text.size(); ++p)
    {
        for (const auto* word : notePrefixes)
        {
            if (const auto valueStart = prefixValueStart (text, p, word))
            {
                if (auto named = parseRawNoteNameAt (text, *valueStart, prefixedNoteNameBase, middleC))
                {
                    named->span.start = p;
                    named->score += prefixBonus;
                    candidates.addOrImprove (*named);
                }
            }
            if (const auto number = makePrefixedIntegerCandidate (text, p, word, prefixedNoteNumberBase))
                candidates.addOrImprove (*number);
        }

        // Tried at every position, even inside words: "Face2_C4" also yields E2, which scores 130
        // for its one free edge and loses to C4 with 148.
        if (const auto bare = parseRawNoteNameAt (text, p, bareNoteNameBase, middleC))
            candidates.addOrImprove (*bare);
    }
    // A member of a local is not moved implicitly, so without the move the list would be copied.
    return std::move (candidates.list);
}

std::vector<ValueCandidate> collectVelocityCandidates (const juce::String& textIn, const juce::String& separators,
                                                       std::optional<TextSpan> noteSpan)
{
    const Text text (textIn, separators);
    CandidateList candidates;
    const auto add = [&] (const ValueCandidate& candidate)
    {
        if (! overlaps (candidate, noteSpan))
            candidates.addOrImprove (candidate);
    };

    for (int p = 0; p < text.size(); ++p)
        for (const auto* word : velocityPrefixes)
            if (const auto candidate = makePrefixedIntegerCandidate (text, p, word, prefixedVelocityBase))
                add (*candidate);

    const auto tokens = tokenize (text);
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        const auto& token = tokens[i];
        if (! isDigitsOnly (token.text))
            continue;
        // Looks at the directly preceding token alone: in "rr_2_96" the 2 is skipped and the 96 is
        // kept.
        if (i > 0 && isDisqualifyingWord (tokens[i - 1].text))
            continue;
        if (auto candidate = parseIntegerAt (text, token.span.start, numericTokenBase))
        {
            candidate->span = token.span;
            // Can outweigh the points for two or three digits: in "100_5" the 5 gets 52 + 36 + 6 =
            // 94 and the 100 gets 52 + 4 + 36 = 92.
            if (i + 1 == tokens.size())
                candidate->score += lastTokenBonus;
            add (*candidate);
        }
    }
    return std::move (candidates.list);
}

CandidateSelection selectCandidates (const juce::String& name, const juce::String& separators, MiddleCStandard middleC)
{
    CandidateSelection selection;

    for (const auto& candidate : collectNoteCandidates (name, separators, middleC))
    {
        if (! selection.note)
        {
            selection.note = candidate;
            continue;
        }
        const auto& best = *selection.note;
        const int length = candidate.span.end - candidate.span.start;
        const int bestLength = best.span.end - best.span.start;
        // In "C4_C#3" both notes score 148 and C#3 wins by its longer span; in "C3_C4" the lengths
        // tie too and the earlier C3 stays.
        if (candidate.score > best.score
            || (candidate.score == best.score
                && (length > bestLength || (length == bestLength && candidate.span.start < best.span.start))))
            selection.note = candidate;
    }

    std::optional<TextSpan> noteSpan;
    if (selection.note)
        noteSpan = selection.note->span;

    for (const auto& candidate : collectVelocityCandidates (name, separators, noteSpan))
    {
        if (overlaps (candidate, noteSpan))
            continue;
        // Ties go to the later number, the opposite of the rule for notes.
        if (! selection.velocity || candidate.score > selection.velocity->score
            || (candidate.score == selection.velocity->score && candidate.span.start > selection.velocity->span.start))
            selection.velocity = candidate;
    }
    return selection;
}
} // namespace sample_map_filename_parser

SampleMapFilenameMetadataParser::StructureAnalysis
    SampleMapFilenameMetadataParser::analyse (const juce::String& name, const juce::String& separators,
                                              const MiddleCStandard&)
{
    namespace parser = sample_map_filename_parser;

    StructureAnalysis analysis;
    analysis.separators = separators;
    for (auto& token : parser::tokenizeBySeparatorsWithSpans (name, separators))
        analysis.tokens.add (std::move (token));

    // Token indices do not depend on the note's value, so one standard serves.
    const auto selection = parser::selectCandidates (name, separators, MiddleCStandard::c3);
    // Gives the first token that contains the whole span, prefix included. "Vln_note60_vel80"
    // split at '_' gives note token 1 and velocity token 2, while "key_C4" gives -1, since its
    // note span runs across the separator.
    const auto tokenHolding = [&analysis] (const std::optional<parser::ValueCandidate>& candidate)
    {
        if (! candidate)
            return -1;
        for (int i = 0; i < analysis.tokens.size(); ++i)
        {
            const auto& span = analysis.tokens.getReference (i).span;
            if (span.start <= candidate->span.start && candidate->span.end <= span.end)
                return i;
        }
        return -1;
    };
    analysis.noteTokenIndex = tokenHolding (selection.note);
    analysis.velocityTokenIndex = tokenHolding (selection.velocity);
    return analysis;
}
