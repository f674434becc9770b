#include "model/StrictUtf8.h"
#include "model/XmlDepthLimit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace utf8 = corvane::strict_utf8;

namespace
{
std::string bytes (std::initializer_list<int> values)
{
    std::string s;
    for (auto v : values)
        s.push_back ((char) v);
    return s;
}

struct ValidityCase
{
    const char* what;
    std::string bytes;
    bool valid;
};
} // namespace

// The well-formed byte sequences of Unicode's table 3-7, and the forms JUCE's own
// check lets through although its string code does not handle them alike.
TEST (StrictUtf8, AcceptsWellFormedSequencesOnly)
{
    const std::vector<ValidityCase> cases = {
        { "plain ASCII", "Piano C4 v127.wav", true },
        { "two bytes (e acute)", bytes ({ 0xc3, 0xa9 }), true },
        { "three bytes (euro sign)", bytes ({ 0xe2, 0x82, 0xac }), true },
        { "four bytes (U+1F3B9)", bytes ({ 0xf0, 0x9f, 0x8e, 0xb9 }), true },
        { "the last code point U+10FFFF", bytes ({ 0xf4, 0x8f, 0xbf, 0xbf }), true },
        { "a zero byte is a character", bytes ({ 'a', 0, 'b' }), true },
        { "overlong NUL C0 80", bytes ({ 'a', 0xc0, 0x80 }), false },
        { "overlong newline C1 8B", bytes ({ 0xc1, 0x8b }), false },
        { "overlong three bytes E0 80 80", bytes ({ 0xe0, 0x80, 0x80 }), false },
        { "overlong four bytes F0 80 80 80", bytes ({ 0xf0, 0x80, 0x80, 0x80 }), false },
        { "a surrogate ED A0 80", bytes ({ 0xed, 0xa0, 0x80 }), false },
        { "above U+10FFFF", bytes ({ 0xf4, 0x90, 0x80, 0x80 }), false },
        { "a five-byte lead F8", bytes ({ 0xf8, 0x88, 0x80, 0x80, 0x80 }), false },
        { "a lone continuation byte", bytes ({ 'a', 0x80 }), false },
        { "cut short at the end", bytes ({ 'a', 0xe2, 0x82 }), false },
        { "a lead without its continuation", bytes ({ 0xc3, 'a' }), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (utf8::isValid (c.bytes.data(), c.bytes.size()), c.valid) << c.what;
}

// Well-formed text decodes as UTF-8; anything else byte by byte as Windows-1252, so
// that every later substring of the text is measured and copied alike.
TEST (StrictUtf8, DecodesUtf8OrWindows1252AndEndsAtTheFirstZeroByte)
{
    const auto euro = juce::String::charToString ((juce::juce_wchar) 0x20ac);
    const auto eAcute = juce::String::charToString ((juce::juce_wchar) 0xe9);

    EXPECT_EQ (utf8::decode (bytes ({ 'C', 0xc3, 0xa9 }).data(), 3), "C" + eAcute);
    // 0x80 is the euro sign in Windows-1252, 0xe9 e acute; C0 is A grave.
    EXPECT_EQ (utf8::decode (bytes ({ 0x80, 'x', 0xe9 }).data(), 3), euro + "x" + eAcute);
    const auto overlong = utf8::decode (bytes ({ 'a', 0xc0, 0x80, 'b' }).data(), 4);
    EXPECT_EQ (overlong.length(), 4);
    EXPECT_EQ (overlong[1], (juce::juce_wchar) 0xc0);
    EXPECT_EQ (overlong.substring (1).length(), 3);
    EXPECT_EQ (utf8::decode (bytes ({ 'a', 'b', 0, 'c' }).data(), 4), "ab");
    EXPECT_EQ (utf8::decode (nullptr, 4), juce::String());
}

// A file's bytes reach the XML reader the same way: an overlong form inside an
// attribute is read as Windows-1252, not handed to JUCE's string code as UTF-8.
TEST (StrictUtf8, FileTextWithAnOverlongFormIsReadAsWindows1252)
{
    const auto text = bytes ({ '<', 'a', ' ', 'n', '=', '"', 0xc1, 0x8b, 0xc0, 0x8a, '"', '/', '>' });
    const auto decoded = corvane::xml_depth_limit::textFromBytes (text.data(), text.size());
    ASSERT_EQ (decoded.length(), 13);

    const auto read = corvane::xml_depth_limit::readText (decoded);
    ASSERT_NE (read.element, nullptr);
    const auto value = read.element->getStringAttribute ("n");
    ASSERT_EQ (value.length(), 4);
    EXPECT_EQ (value[0], (juce::juce_wchar) 0xc1);
    EXPECT_EQ (value[3], (juce::juce_wchar) 0x160); // 0x8a: S caron
}
