#include "export/CorvaneSfzTextRules.h"

#include "import/CorvaneSfzParser.h"
#include "model/AtomicFileReplacement.h"

namespace corvane::sfz_text
{
namespace
{
bool isControl (juce::juce_wchar c) noexcept
{
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029;
}

juce::String cleanName (const juce::String& name)
{
    juce::String out;
    out.preallocateBytes (name.getNumBytesAsUTF8());

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '"')
            continue;

        out += isControl (c) ? juce::juce_wchar (' ') : c;
    }

    return out;
}
} // namespace

juce::String number (int64_t value)
{
    return juce::String ((juce::int64) value);
}

juce::String commentText (const juce::String& layerName)
{
    return cleanName (layerName);
}

juce::String quotedLabel (const juce::String& layerName)
{
    auto label = cleanName (layerName).replace ("//", "/ /").replace ("/*", "/ *").trim();

    if (label.isEmpty())
        label = "Layer";

    return "\"" + label + "\"";
}

bool sampleValueReadsBack (const juce::String& value, const juce::String& path)
{
    const auto document = sfz_parse::parseText ("<region> sample=" + value + "\n");

    if (document.regions.size() != 1)
        return false;

    const auto read = document.regions.front().opcodes.at ("sample").trim().unquoted();
    return read.replaceCharacter ('\\', '/') == path;
}

juce::String sampleValue (const juce::String& path)
{
    auto plain = path.replace ("/*", "\\*");

    if (sampleValueReadsBack (plain, path))
        return plain;

    if (! plain.containsChar ('"'))
    {
        const auto quoted = "\"" + plain + "\"";

        if (sampleValueReadsBack (quoted, path))
            return quoted;
    }

    // Nothing reads back exactly (a name with both a double quote and " name="):
    // the plain form is the nearest.
    return plain;
}

bool writeTextFile (const juce::File& file, const juce::String& text)
{
    return writeTextFile (file, text.toStdString());
}

bool writeTextFile (const juce::File& file, const std::string& utf8)
{
    const auto bytes = toFileBytes (utf8);
    return AtomicFileReplacement::writeWhole (file, bytes.getData(), bytes.getSize());
}

juce::MemoryBlock toFileBytes (const std::string& utf8)
{
    juce::MemoryOutputStream bytes (utf8.size() + utf8.size() / 16 + 16);
    const char* src = utf8.c_str();
    const char* runStart = src;
    const char* const end = src + utf8.size();

    for (const char* t = src; t < end; ++t)
    {
        if (*t == '\r' && t + 1 < end && t[1] == '\n')
        {
            ++t;
            continue;
        }

        if (*t == '\n')
        {
            bytes.write (runStart, (size_t) (t - runStart));
            bytes.write ("\r\n", 2);
            runStart = t + 1;
        }
    }

    bytes.write (runStart, (size_t) (end - runStart));
    return bytes.getMemoryBlock();
}
} // namespace corvane::sfz_text
