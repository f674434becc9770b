// libFuzzer target for the file-name parser of "Automap by File Name" and the layout it
// feeds. The first byte chooses the middle-C convention (bit 0) and how many of the
// next bytes are separators (bits 1-2, 0 to 3); the rest is the name, read as UTF-8
// when it is valid and byte by byte otherwise. Every token, candidate and choice must
// lie inside the name and hold a value 0..127, the velocity must not overlap the note,
// and the laid-out region must keep ordered ranges. The run's time limit catches a
// parse that grows faster than the name. Needs juce_core.

#include "model/StrictUtf8.h"
#include "model/SampleMapRegionList.h"
#include "transforms/SampleMapAutomapOperations.h"
#include "transforms/SampleMapFilenameMetadataParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
namespace parser = sample_map_filename_parser;

// The bytes as our readers hand text to the map: well-formed UTF-8, else Windows-1252.
juce::String textFrom (const uint8_t* data, size_t size)
{
    return corvane::strict_utf8::decode (data, size);
}

void check (bool condition)
{
    if (! condition)
        std::abort();
}

void checkCandidate (const parser::ValueCandidate& candidate, int length)
{
    check (candidate.value >= 0 && candidate.value <= 127);
    check (candidate.span.start >= 0 && candidate.span.start < candidate.span.end && candidate.span.end <= length);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;

    const auto middleC = (data[0] & 1) != 0 ? MiddleCStandard::c3 : MiddleCStandard::c4;
    const size_t separatorCount = std::min<size_t> ((size_t) (data[0] >> 1) & 3, size - 1);
    const auto separators = textFrom (data + 1, separatorCount);
    const auto name = textFrom (data + 1 + separatorCount, size - 1 - separatorCount);
    const int length = name.length();

    const auto tokens = parser::tokenizeBySeparatorsWithSpans (name, separators);
    int previousEnd = -1;
    for (const auto& token : tokens)
    {
        check (token.span.start > previousEnd && token.span.start < token.span.end && token.span.end <= length);
        check (token.text == name.substring (token.span.start, token.span.end));
        for (auto p = token.text.getCharPointer(); ! p.isEmpty();)
            check (! separators.containsChar (p.getAndAdvance()));
        previousEnd = token.span.end;
    }

    for (const auto& candidate : parser::collectNoteCandidates (name, separators, middleC))
        checkCandidate (candidate, length);

    const auto selection = parser::selectCandidates (name, separators, middleC);
    if (selection.note)
        checkCandidate (*selection.note, length);
    if (selection.velocity)
    {
        checkCandidate (*selection.velocity, length);
        if (selection.note)
            check (selection.velocity->span.end <= selection.note->span.start
                   || selection.velocity->span.start >= selection.note->span.end);
    }

    const auto analysis = SampleMapFilenameMetadataParser::analyse (name, separators);
    check ((size_t) analysis.tokens.size() == tokens.size());
    for (const int index : { analysis.noteTokenIndex, analysis.velocityTokenIndex })
        check (index >= -1 && index < analysis.tokens.size());

    const auto detected = sample_map_automap_operations::detectSeparators (name);
    check (detected.length() >= 1 && detected.length() <= 3);

    // The name as a file of one region, laid out with the detected structure.
    SampleMapRegion region;
    region.filePath = "/samples/" + name.replaceCharacter ('/', '_') + ".wav";
    SampleMapRegionList regions { region };
    const auto values = sample_map_automap_prompt_settings::initialValues (name, nullptr);
    const auto descriptors = sample_map_automap_operations::buildFileNameDescriptors ({ 0 }, regions, values, middleC);
    check (descriptors.size() <= 1);
    sample_map_automap_operations::applyDescriptors (regions, descriptors);
    const auto& laid = regions.getReference (0);
    check (0 <= laid.lowNote && laid.lowNote <= laid.highNote && laid.highNote <= 127);
    check (0 <= laid.lowVelocity && laid.lowVelocity <= laid.highVelocity && laid.highVelocity <= 127);
    check (laid.lowNote <= laid.rootNote && laid.rootNote <= laid.highNote);
    return 0;
}
