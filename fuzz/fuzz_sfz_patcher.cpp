// libFuzzer entry for the opcode patcher of the structured SFZ re-export and its template
// parse. Arbitrary bytes are decoded as an SFZ file is, parsed into region templates
// (which must agree with the import's own parser or say that they don't), and every
// region text is patched as the re-export patches it. After a patch the import's
// parser must read the new value. No file is read or written.

#include "export/CorvaneImportedSfzPatcher.h"
#include "import/CorvaneSfzParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
namespace patcher = CorvaneImportedSfzPatcher;

void check (bool condition)
{
    if (! condition)
        std::abort();
}

// The region of a text alone, as the import's parser reads it, when it has one.
const corvane::sfz_parse::OpcodeMap* onlyRegion (const corvane::sfz_parse::Document& document)
{
    return document.regions.size() == 1 ? &document.regions.front().opcodes : nullptr;
}

void patchAndCheck (juce::String text, const char* opcode, const juce::String& value)
{
    const auto before = text;

    if (! patcher::replaceSfzOpcodeValue (text, opcode, value))
    {
        check (text == before);
        patcher::insertSfzRegionOpcode (text, opcode, value);
    }

    // The region's own text, read alone: its value is the one just written (unless the
    // region isn't playable alone, or the value itself isn't one the parser reads whole).
    const auto document = corvane::sfz_parse::parseText (text);

    if (const auto* opcodes = onlyRegion (document); opcodes != nullptr && text.startsWithChar ('<'))
    {
        const auto it = opcodes->find (opcode);
        check (it != opcodes->end());
        check (it->second == value);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;

    const auto text = corvane::sfz_parse::decodeText (data, size);

    for (const int start : { 0, (int) size / 3, text.length() - 1, text.length(), text.length() + 5, -1 })
    {
        const auto end = patcher::findSfzOpcodeValueEnd (text, start);
        check (end >= 0 && end <= text.length());
        check (start < 0 || end >= std::min (start, text.length()));
    }

    const auto prefix = patcher::getDocumentPrefixBeforeGroups (text);
    check (prefix.length() <= text.length());

    patcher::SourceSfzTemplate source;
    const auto outcome = patcher::parseSourceTemplate (text, source);
    const auto parsed = corvane::sfz_parse::parseText (text);

    // The header walk and the parser agree on every text.
    check (outcome != patcher::TemplateParse::structureMismatch);
    check ((outcome == patcher::TemplateParse::ok) == ! parsed.regions.empty());

    if (outcome != patcher::TemplateParse::ok)
        return 0;

    check (source.regions.size() == parsed.regions.size());

    for (size_t i = 0; i < source.regions.size() && i < 64; ++i)
    {
        const auto& region = source.regions[i];
        check (region.regionIndex == (int) i);
        check (region.groupIndex == parsed.regions[i].groupCounter);
        check (region.regionText.startsWithChar ('<') && region.regionText.containsIgnoreCase ("region"));

        patchAndCheck (region.regionText, "lokey", "58");
        patchAndCheck (region.regionText, "sample", "Piano Samples/C4-90-2H1X.wav");
        patchAndCheck (region.regionText, "loop_mode", "no_loop");

        auto withoutKey = region.regionText;
        patcher::removeSfzOpcode (withoutKey, "key");

        const auto afterRemoval = corvane::sfz_parse::parseText (withoutKey);

        if (const auto* opcodes = onlyRegion (afterRemoval))
            check (opcodes->count ("key") == 0);

        auto group = region.groupText;
        patcher::replaceSfzOpcodeValue (group, "group_label", "\"Soft\"");
    }

    return 0;
}
