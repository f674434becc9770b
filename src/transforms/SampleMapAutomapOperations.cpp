/*
 * Works out which keys and velocities each region of a sample map answers to, and builds and
 * stores the inputs for that. Descriptors come from file names or from the records a reader
 * returns; both builders leave the region list untouched, and applyDescriptors then writes the
 * layout into it. Descriptors name regions by index, so the list has to keep its order between
 * building and applying. For file names, initialValues supplies separators and token indices
 * first, which buildFileNameDescriptors then uses to cut each name. Nothing is kept between calls:
 * remembered choices travel through the XML section alone.
 */
#include "transforms/SampleMapAutomapOperations.h"
#include "model/SampleMapRegionList.h"

#include "transforms/SampleMapFilenameMetadataParser.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace sample_map_automap_operations
{
namespace
{
// A span with both ends included, used for keys and velocities alike. The defaults cover the whole
// axis, so shareOfAxis only has to narrow the sides that have a neighbour.
struct Range
{
    int low = 0;
    int high = 127;
};

// One end alone doesn't count: a descriptor with just keyLow and a root is laid out by its root,
// as if keyLow were absent.
bool hasKeyRange (const SampleMapAutomapDescriptor& d)
{
    return d.keyLow.has_value() && d.keyHigh.has_value();
}

bool hasVelocityRange (const SampleMapAutomapDescriptor& d)
{
    return d.velLow.has_value() && d.velHigh.has_value();
}

// Accepts the ends in either order, so 72 and 60 become 60..72.
Range ordered (int a, int b)
{
    return { std::min (a, b), std::max (a, b) };
}

// The span of member j of an ascending list of values sharing 0..127: from the key
// after the midpoint with the one below (0 for the first) to the midpoint with the
// one above (127 for the last), never below its own low. The sums are widened so that
// values from any caller stay exact.
Range shareOfAxis (const std::vector<int>& values, size_t j)
{
    // For values 48, 60, 72 the spans are 0..54, 55..66 and 67..127: no gap and no overlap. A lone
    // value keeps the full 0..127.
    Range range;
    if (j > 0)
        range.low = (int) std::clamp (((long long) values[j - 1] + values[j]) / 2 + 1, 0LL, 127LL);
    if (j + 1 < values.size())
        range.high = (int) std::min (((long long) values[j] + values[j + 1]) / 2, 127LL);
    // Matters for repeated values: with 64, 64, 64 the middle one starts at 65 but its upper
    // midpoint is 64, so its end is raised to 65 and it shares that step with the last one.
    range.high = std::max (range.high, range.low);
    return range;
}
} // namespace

// Works in two phases: the shared layout (root spans, velocity groups) is computed from all
// descriptors first, and only then are regions written. Writing earlier would let a changed key
// range alter the grouping of descriptors that fall back on a region's own keys.
bool applyDescriptors (SampleMapRegionList& regions, const juce::Array<SampleMapAutomapDescriptor>& descriptors)
{
    if (descriptors.isEmpty())
        return false;

    // 1. The distinct roots of the descriptors without a key range share the keyboard.
    std::vector<int> roots;
    // Roots with an explicit key range stay out, so they don't narrow the spans of the others.
    for (const auto& d : descriptors)
        if (d.rootKey.has_value() && ! hasKeyRange (d))
            roots.push_back (*d.rootKey);
    std::sort (roots.begin(), roots.end());
    // Regions with the same root must get the same span. If 60 stayed in twice, the second copy
    // would overwrite the first in rootRanges with a span starting at 61, leaving out note 60
    // itself. unique only drops neighbours, hence the sort before it.
    roots.erase (std::unique (roots.begin(), roots.end()), roots.end());

    std::map<int, Range> rootRanges;
    for (size_t i = 0; i < roots.size(); ++i)
        rootRanges[roots[i]] = shareOfAxis (roots, i);

    // 2. Each descriptor's key range: explicit, else its root's, else the region's own.
    const auto keyRangeOf = [&] (const SampleMapAutomapDescriptor& d) -> Range
    {
        if (hasKeyRange (d))
            return ordered (*d.keyLow, *d.keyHigh);
        // The lookup can't miss: a descriptor that gets here has a root and no key range, the very
        // condition that collected the roots above. Keep both conditions in step, as at() throws
        // on an unknown key.
        if (d.rootKey.has_value())
            return rootRanges.at (*d.rootKey);
        if (juce::isPositiveAndBelow (d.regionIndex, regions.size()))
        {
            const auto& region = regions.getReference (d.regionIndex);
            return { region.lowNote, region.highNote };
        }
        return { 0, 127 };
    };

    // 3. Velocity groups: the descriptors with an order and no velocity range, grouped
    // by their clamped key range and sorted by order, then by region index.
    std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> groups; // (order, region index)
    // A descriptor with an explicit velocity range takes no share and doesn't shift the midpoints
    // of the others on its keys.
    for (const auto& d : descriptors)
    {
        if (! d.velocityOrder.has_value() || hasVelocityRange (d))
            continue;
        const auto keys = keyRangeOf (d);
        // Clamped before use as the map key, so ranges that differ only beyond 0..127 land in the
        // same group.
        groups[{ std::clamp (keys.low, 0, 127), std::clamp (keys.high, 0, 127) }].push_back ({ *d.velocityOrder, d.regionIndex });
    }

    // 4. Each member's share of the velocities, by region index.
    std::map<int, Range> velocityShares;
    for (auto& [keys, members] : groups)
    {
        juce::ignoreUnused (keys);
        // Pairs compare by order first and region index second, so layers with equal orders get a
        // repeatable sequence, whatever the order of the descriptors.
        std::sort (members.begin(), members.end());
        std::vector<int> orders;
        for (const auto& member : members)
            orders.push_back (member.first);
        // Orders 40, 80 and 120 give 0..60, 61..100 and 101..127. A group of one gets 0..127, so a
        // single velocity found in a name opens the region to all velocities instead of keeping
        // its old range.
        for (size_t j = 0; j < members.size(); ++j)
            velocityShares[members[j].second] = shareOfAxis (orders, j);
    }

    // 5. Apply, in list order.
    bool changed = false;
    for (const auto& d : descriptors)
    {
        if (! juce::isPositiveAndBelow (d.regionIndex, regions.size()))
            continue;
        auto& region = regions.getReference (d.regionIndex);

        const auto keys = keyRangeOf (d);
        // Starts from the region's current velocities, which stay when the descriptor has neither
        // a velocity range nor an order.
        Range velocities { region.lowVelocity, region.highVelocity };
        if (hasVelocityRange (d))
            velocities = ordered (*d.velLow, *d.velHigh);
        else if (const auto share = velocityShares.find (d.regionIndex); share != velocityShares.end())
            velocities = share->second;

        const int lowNote = std::clamp (keys.low, 0, 127);
        // The low end is clamped first and then serves as the lower limit here, which keeps low <=
        // high and meets std::clamp's own precondition. Keys 130..140 end up as 127..127.
        const int highNote = std::clamp (keys.high, lowNote, 127);
        const int lowVelocity = std::clamp (velocities.low, 0, 127);
        const int highVelocity = std::clamp (velocities.high, lowVelocity, 127);
        // A root the file states is kept as it stands, as the import keeps it, even
        // outside the keys it maps to; any other root is brought into them.
        const int rootNote = d.rootOverride.has_value() ? std::clamp (*d.rootOverride, 0, 127)
                                                        : std::clamp (d.rootKey.value_or (region.rootNote), lowNote, highNote);

        // Compared after clamping, so a descriptor that restates the present mapping doesn't count
        // as a change.
        if (lowNote != region.lowNote || highNote != region.highNote || lowVelocity != region.lowVelocity
            || highVelocity != region.highVelocity || rootNote != region.rootNote)
        {
            region.lowNote = lowNote;
            region.highNote = highNote;
            region.lowVelocity = lowVelocity;
            region.highVelocity = highVelocity;
            region.rootNote = rootNote;
            changed = true;
        }
    }
    return changed;
}

juce::String fileStem (const juce::String& path)
{
    const auto name = path.substring (path.lastIndexOfChar ('/') + 1);
    // The last dot decides, so "a.b.wav" gives "a.b". A dot in first place is not an extension:
    // ".wav" stays whole instead of becoming empty.
    const int dot = name.lastIndexOfChar ('.');
    return dot > 0 ? name.substring (0, dot) : name;
}

juce::String exampleName (const SampleMapRegionList& regions, const juce::Array<int>& selection, int primaryIndex)
{
    if (juce::isPositiveAndBelow (primaryIndex, regions.size()))
        return fileStem (regions.getReference (primaryIndex).filePath);
    for (const auto index : selection)
        if (juce::isPositiveAndBelow (index, regions.size()))
            return fileStem (regions.getReference (index).filePath);
    return {};
}

juce::String detectSeparators (const juce::String& example)
{
    namespace parser = sample_map_filename_parser;
    const juce::String defaults ("_- ");
    // A first pass with the default separators, needed just for where the note and velocity lie;
    // their values are not used.
    const auto selection = parser::selectCandidates (example, defaults, MiddleCStandard::c3);
    const auto inside = [] (const std::optional<parser::ValueCandidate>& candidate, int position)
    {
        return candidate.has_value() && position >= candidate->span.start && position < candidate->span.end;
    };

    juce::String found;
    int position = 0;
    // position counts characters, to be compared with the candidates' spans, and advances in the
    // loop header so that each continue below still moves it on.
    for (auto p = example.getCharPointer(); ! p.isEmpty() && found.length() < 3; ++position)
    {
        const auto c = p.getAndAdvance();
        // Characters within a found value are part of it: a minus sign covered by the note's span
        // is not taken for a separator.
        if (inside (selection.note, position) || inside (selection.velocity, position))
            continue;
        if (juce::CharacterFunctions::isLetterOrDigit (c) || c == '#')
            continue;
        if (! found.containsChar (c))
            found += juce::String::charToString (c);
    }
    return found.isEmpty() ? defaults : found;
}

namespace
{
// The best candidate of a list: highest score; among equal scores the earlier start
// (earlierWins) or the later one.
std::optional<sample_map_filename_parser::ValueCandidate>
    best (const std::vector<sample_map_filename_parser::ValueCandidate>& candidates, bool earlierWins)
{
    std::optional<sample_map_filename_parser::ValueCandidate> chosen;
    for (const auto& candidate : candidates)
    {
        // Strictly greater, so equal scores fall through to the position test; with equal starts
        // too, the first in the list stays.
        if (! chosen || candidate.score > chosen->score)
        {
            chosen = candidate;
            continue;
        }
        if (candidate.score == chosen->score
            && (earlierWins ? candidate.span.start < chosen->span.start : candidate.span.start > chosen->span.start))
            chosen = candidate;
    }
    return chosen;
}
} // namespace

// Tries the chosen tokens first and the whole name second, separately for note and velocity, so
// names that don't follow the example's structure can still yield a descriptor.
juce::Array<SampleMapAutomapDescriptor> buildFileNameDescriptors (const juce::Array<int>& selection,
                                                                  const SampleMapRegionList& regions,
                                                                  const SampleMapAutomapPromptValues& values,
                                                                  MiddleCStandard middleC)
{
    namespace parser = sample_map_filename_parser;
    juce::Array<SampleMapAutomapDescriptor> descriptors;

    for (const auto index : selection)
    {
        if (! juce::isPositiveAndBelow (index, regions.size()))
            continue;

        const auto name = fileStem (regions.getReference (index).filePath);
        const auto tokens = parser::tokenizeBySeparatorsWithSpans (name, values.separators);
        const auto tokenText = [&tokens] (int tokenIndex) -> std::optional<juce::String>
        {
            // An index of -1 (none chosen) or one past the tokens of a shorter name gives nothing,
            // which leads to the whole-name search below. The sign is tested before the cast,
            // since -1 as size_t would be huge.
            if (tokenIndex >= 0 && (size_t) tokenIndex < tokens.size())
                return tokens[(size_t) tokenIndex].text;
            return std::nullopt;
        };

        std::optional<int> note, velocity;
        // On equal scores the note takes the earliest candidate and the velocity the latest.
        if (const auto text = tokenText (values.noteStructureIndex))
            if (const auto found = best (parser::collectNoteCandidates (*text, values.separators, middleC), true))
                note = found->value;
        if (const auto text = tokenText (values.velocityStructureIndex))
            if (const auto found = best (parser::collectVelocityCandidates (*text, values.separators, std::nullopt), false))
                velocity = found->value;

        // Fills only what is missing; a value read from its token is not replaced by the whole
        // name's choice.
        if (! note || ! velocity)
        {
            const auto whole = parser::selectCandidates (name, values.separators, middleC);
            if (! note && whole.note)
                note = whole.note->value;
            if (! velocity && whole.velocity)
                velocity = whole.velocity->value;
        }

        // A velocity alone is not enough: the region is left out and keeps its mapping.
        if (! note)
            continue;

        SampleMapAutomapDescriptor descriptor;
        descriptor.regionIndex = index;
        // Equal ends make an explicit one-key range, so applyDescriptors doesn't spread these
        // roots over the keyboard, and files with the same note fall into one velocity group.
        descriptor.keyLow = note;
        descriptor.keyHigh = note;
        descriptor.rootKey = note;
        descriptor.rootOverride = note;
        descriptor.velocityOrder = velocity;
        descriptors.add (descriptor);
    }
    return descriptors;
}

// The root goes into both fields for different reasons: rootKey gives the region a share of the
// keyboard when the key range is incomplete, while rootOverride keeps a root such as 36 unchanged
// next to keys 48..59. velocityOrder stays empty, so no velocity layers are derived from these
// records.
std::optional<SampleMapAutomapDescriptor> descriptorFromSampleInfo (int regionIndex, const SampleMapImportedSampleInfo& info)
{
    if (! info.keyLow && ! info.keyHigh && ! info.rootNote && ! info.lowVelocity && ! info.highVelocity)
        return std::nullopt;

    SampleMapAutomapDescriptor descriptor;
    descriptor.regionIndex = regionIndex;
    descriptor.keyLow = info.keyLow;
    descriptor.keyHigh = info.keyHigh;
    descriptor.rootKey = info.rootNote;
    descriptor.velLow = info.lowVelocity;
    descriptor.velHigh = info.highVelocity;
    descriptor.rootOverride = info.rootNote;
    return descriptor;
}

juce::Array<SampleMapAutomapDescriptor> buildMetadataDescriptors (const juce::Array<int>& selection,
                                                                  const SampleMapRegionList& regions,
                                                                  const SampleInfoReader& read)
{
    juce::Array<SampleMapAutomapDescriptor> descriptors;
    // Calling an empty std::function would throw, so a missing reader yields no descriptors.
    if (! read)
        return descriptors;

    for (const auto index : selection)
    {
        if (! juce::isPositiveAndBelow (index, regions.size()))
            continue;
        const auto& path = regions.getReference (index).filePath;
        // juce::File expects an absolute path, so other paths are skipped before one is built.
        if (! juce::File::isAbsolutePath (path))
            continue;
        if (const auto info = read (juce::File (path)))
            if (const auto descriptor = descriptorFromSampleInfo (index, *info))
                descriptors.add (*descriptor);
    }
    return descriptors;
}
} // namespace sample_map_automap_operations

namespace sample_map_automap_prompt_settings
{
namespace
{
// A stored index: an optional sign and digits, saturating far beyond any token count,
// so that a hostile settings file can't overflow the read; no digits read as 0.
int readStoredIndex (const juce::String& text)
{
    auto p = text.trimStart().getCharPointer();
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';
    long long value = 0;
    // Capping after each digit keeps the next product small (at most 10,000,009), so neither the
    // long long nor the final int can overflow, however many digits follow. Reading stops at the
    // first non-digit.
    while (*p >= '0' && *p <= '9')
        value = std::min (value * 10 + (long long) (p.getAndAdvance() - '0'), 1000000LL);
    return (int) (negative ? -value : value);
}

// Shared by initialValues and makeSection. Renaming one makes sections already saved read as if
// that attribute were absent.
constexpr const char* rememberAttribute = "rememberSettings";
constexpr const char* separatorsAttribute = "separators";
constexpr const char* noteAttribute = "noteStructureIndex";
constexpr const char* velocityAttribute = "velocityStructureIndex";
} // namespace

SampleMapAutomapPromptValues initialValues (const juce::String& example, const juce::XmlElement* stored)
{
    SampleMapAutomapPromptValues values;
    // Separators come first because the analysis cuts the example with them to find the token
    // indices.
    values.separators = sample_map_automap_operations::detectSeparators (example);
    const auto analysis = SampleMapFilenameMetadataParser::analyse (example, values.separators);
    values.noteStructureIndex = analysis.noteTokenIndex;
    values.velocityStructureIndex = analysis.velocityTokenIndex;
    values.rememberSettings = false;

    // This is where the toggle takes effect: makeSection writes the choices even when it is off,
    // and they are ignored here.
    if (stored == nullptr || ! stored->getBoolAttribute (rememberAttribute, false))
        return values;

    values.rememberSettings = true;
    if (const auto separators = stored->getStringAttribute (separatorsAttribute); separators.isNotEmpty())
        values.separators = separators.substring (0, 3);
    // The presence test matters because an empty text reads as 0, the first token; without it, a
    // section lacking the index would override the detected one.
    if (stored->hasAttribute (noteAttribute))
        values.noteStructureIndex = readStoredIndex (stored->getStringAttribute (noteAttribute));
    if (stored->hasAttribute (velocityAttribute))
        values.velocityStructureIndex = readStoredIndex (stored->getStringAttribute (velocityAttribute));
    return values;
}

std::unique_ptr<juce::XmlElement> makeSection (const SampleMapAutomapPromptValues& values)
{
    auto section = std::make_unique<juce::XmlElement> (sectionTag);
    // Written as 1 or 0, which getBoolAttribute reads back as true or false.
    section->setAttribute (rememberAttribute, values.rememberSettings ? 1 : 0);
    section->setAttribute (separatorsAttribute, values.separators.substring (0, 3));
    section->setAttribute (noteAttribute, values.noteStructureIndex);
    section->setAttribute (velocityAttribute, values.velocityStructureIndex);
    return section;
}
} // namespace sample_map_automap_prompt_settings
