// libFuzzer entry for the SFZ import: arbitrary bytes are decoded as an SFZ file is
// (UTF-8, UTF-16 with a byte-order mark, else Windows-1252), parsed, and every region's
// opcodes are applied to a sample info as the importer does, with a fixed clip range and
// a stored file loop in place of a sample file. The sample-path rules run on each
// region's texts. The tokens of the SFZ reading that the parser and the structured
// re-export share must stand where it says they do. No file is read or written.

#include "import/CorvaneSfzImporter.h"
#include "import/CorvaneSfzLexer.h"
#include "import/CorvaneSfzParser.h"
#include "import/CorvaneSfzSamplePaths.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
// Keeps runs short on big inputs while still reaching the limit path.
constexpr std::size_t maxRegions = 2000;

void check (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;

    const auto text = corvane::sfz_parse::decodeText (data, size);
    const auto document = corvane::sfz_parse::parseText (text, maxRegions);

    check (document.regions.size() <= maxRegions);

    for (size_t i = 0; i < document.regions.size(); ++i)
    {
        const auto& region = document.regions[i];
        check (region.index == (int) i);
        check (region.groupCounter >= 0);
        check (region.opcodes.count ("sample") == 1);

        SampleMapImportedSampleInfo info;
        WaveformClipPoints clip;
        clip.sampleStart = 0;
        clip.sampleEnd = 999;
        info.clipPoints = clip;

        corvane::sfz_import::applyRegionOpcodes (region, info, []
                                                 { return std::pair<int64_t, int64_t> { 100, 899 }; });

        for (const auto* key : { &info.keyLow, &info.keyHigh, &info.rootNote, &info.lowVelocity, &info.highVelocity })
            check (! key->has_value() || (**key >= 0 && **key <= 127));

        const auto& c = *info.clipPoints;
        check (c.loopStart == -1 || (c.loopStart >= c.sampleStart && c.loopStart <= c.loopEnd && c.loopEnd <= c.sampleEnd));
        check (! info.loopModeId.has_value() || (*info.loopModeId >= 1 && *info.loopModeId <= 3));
        check ((info.groupIndex.has_value()) == (region.groupCounter >= 1));

        const auto sample = region.opcodes.at ("sample");
        const auto joined = corvane::sfz_sample_paths::joinSfzPaths (region.defaultPath, sample);
        check (! corvane::sfz_sample_paths::trimLeadingPathSeparators (sample).startsWithChar ('/'));
        check (! joined.startsWithChar ('/'));
    }

    namespace lexer = corvane::sfz_lexer;
    const auto codePoints = lexer::toText (text);
    const auto lexed = lexer::lexText (codePoints);
    const auto n = codePoints.size();
    size_t previous = 0;

    for (const auto& header : lexed.headers)
    {
        check (header.position >= previous && header.position < header.closePosition && header.closePosition < n);
        check (codePoints[header.position] == '<' && codePoints[header.closePosition] == '>');
        previous = header.closePosition;
    }

    previous = 0;

    for (const auto& op : lexed.opcodes)
    {
        check (op.nameStart >= previous && op.nameStart < op.nameEnd && op.nameEnd <= op.valueStart);
        check (op.valueStart <= op.valueEnd && op.valueEnd <= n);
        check (op.name.size() == op.nameEnd - op.nameStart);

        for (size_t k = 0; k < op.name.size(); ++k)
            check (lexer::lower (codePoints[op.nameStart + k]) == op.name[k]);

        previous = op.valueEnd;
    }

    // The parser reads the same tokens: each region names its own region header.
    for (const auto& region : document.regions)
    {
        check (region.headerIndex >= 0 && (size_t) region.headerIndex < lexed.headers.size());
        check (lexed.headers[(size_t) region.headerIndex].name == "region");
    }

    // A juce::String is read in place exactly as its code points are.
    struct Count final : lexer::TokenReceiver
    {
        size_t headers = 0, opcodes = 0;
        bool header (const lexer::HeaderToken&) override { return ++headers > 0; }
        bool opcode (const lexer::OpcodeToken&) override { return ++opcodes > 0; }
    } inPlace;

    check (lexer::read (text, inPlace).endsInBlockComment == lexed.endsInBlockComment);
    check (inPlace.headers == lexed.headers.size() && inPlace.opcodes == lexed.opcodes.size());

    corvane::sfz_parse::parseOpcodeText (text);
    corvane::sfz_parse::parseIntOrNote (text);
    return 0;
}
