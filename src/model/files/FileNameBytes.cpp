/*
 * Finds and compares file extensions on the raw bytes of a path instead of JUCE's decoded
 * characters. The extension is cut from a view of the path, copied in lower case and matched
 * against each entry of a list.
 */
#include "model/files/FileNameBytes.h"

namespace corvane
{
namespace
{
char lowerAscii (char c) noexcept
{
    // Bytes of 128 and above pass through unchanged, so no multi-byte sequence is altered.
    return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c;
}

std::string lowerAscii (std::string_view bytes)
{
    std::string lowered (bytes);
    for (auto& c : lowered)
        c = lowerAscii (c);
    return lowered;
}
} // namespace

std::string_view heldBytes (const juce::String& text) noexcept
{
    return std::string_view (text.toRawUTF8());
}

juce::String textHoldingBytes (std::string_view bytes)
{
    // The two-pointer form of the same encoding copies the bytes; the one-pointer form
    // would measure them by their characters first.
    const auto* start = bytes.data();
    return bytes.empty() ? juce::String() : juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + bytes.size()));
}

std::string lowerCaseExtensionBytes (const juce::String& path)
{
    const auto bytes = heldBytes (path);
    // Cutting at the last separator first keeps a dot in a folder name from counting: "/a.b/kick"
    // has no extension, "/a.b/Kick.WAV" gives ".wav".
    const auto nameStart = bytes.find_last_of ("/\\");
    const auto name = nameStart == std::string_view::npos ? bytes : bytes.substr (nameStart + 1);
    const auto dot = name.rfind ('.');
    return dot == std::string_view::npos ? std::string() : lowerAscii (name.substr (dot));
}

std::string lowerCaseExtensionBytes (const juce::File& file)
{
    return lowerCaseExtensionBytes (file.getFullPathName());
}

bool hasFileExtensionBytes (const juce::File& file, std::string_view extensions)
{
    const auto own = lowerCaseExtensionBytes (file);
    if (extensions.empty())
        return own.empty();

    while (! extensions.empty())
    {
        const auto end = extensions.find (';');
        auto wanted = extensions.substr (0, end);
        extensions = end == std::string_view::npos ? std::string_view() : extensions.substr (end + 1);

        while (! wanted.empty() && wanted.front() == ' ')
            wanted.remove_prefix (1);
        while (! wanted.empty() && wanted.back() == ' ')
            wanted.remove_suffix (1);
        if (! wanted.empty() && wanted.front() == '.')
            wanted.remove_prefix (1);

        // The file's extension still has its dot and the wanted one has lost it, so ".wav" (4
        // bytes) matches "wav" (3) from byte 1 on. The size test comes first because compare would
        // throw on an empty extension.
        if (! wanted.empty() && own.size() == wanted.size() + 1 && own.compare (1, std::string::npos, lowerAscii (wanted)) == 0)
            return true;
    }
    return false;
}
} // namespace corvane
