#include "TestScratchFolder.h"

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

// Windows-1252 rewritten as UTF-8 in the buffer that holds it: the code page's
// characters (from its published table) in their UTF-8 bytes, worked by hand.
TEST (StrictUtf8, Windows1252IsRewrittenAsUtf8InPlace)
{
    const struct
    {
        const char* what;
        std::string in, out;
    } cases[] = {
        { "ASCII stays", "Kick 1.wav", "Kick 1.wav" },
        { "e acute (U+00E9)", bytes ({ 'C', 'a', 'f', 0xe9 }), bytes ({ 'C', 'a', 'f', 0xc3, 0xa9 }) },
        { "euro sign (U+20AC)", bytes ({ 0x80, '5' }), bytes ({ 0xe2, 0x82, 0xac, '5' }) },
        { "Y diaeresis (U+0178)", bytes ({ 0x9f }), bytes ({ 0xc5, 0xb8 }) },
        { "undefined 0x81 stays U+0081", bytes ({ 'a', 0x81, 'b' }), bytes ({ 'a', 0xc2, 0x81, 'b' }) },
        { "no-break space and y diaeresis", bytes ({ 0xa0, 0xff }), bytes ({ 0xc2, 0xa0, 0xc3, 0xbf }) },
        { "only high bytes", bytes ({ 0x80, 0x80, 0x80 }), bytes ({ 0xe2, 0x82, 0xac, 0xe2, 0x82, 0xac, 0xe2, 0x82, 0xac }) },
        { "empty", "", "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (utf8::windows1252Utf8Size (c.in.data(), c.in.size()), c.out.size()) << c.what;

        std::string buffer = c.in;
        buffer.resize (c.out.size() + 1, '\x7f'); // room to grow into, and a byte past it that must stay
        EXPECT_EQ (utf8::windows1252ToUtf8InPlace (buffer.data(), c.in.size()), c.out.size()) << c.what;
        EXPECT_EQ (buffer.substr (0, c.out.size()), c.out) << c.what;
        EXPECT_EQ (buffer.back(), '\x7f') << c.what;

        // decode reads the same text.
        if (! c.in.empty())
        {
            EXPECT_EQ (utf8::decode (c.in.data(), c.in.size()), juce::String::fromUTF8 (c.out.data(), (int) c.out.size())) << c.what;
        }
    }
}

// A project file's text that is not UTF-8 is read as Windows-1252 from the buffer it
// was read into, after a UTF-8 byte-order mark too.
TEST (StrictUtf8, AFileThatIsNotUtf8IsCheckedAsWindows1252)
{
    const auto folder = test_scratch::freshFolder ("latin");
    const auto file = folder.getChildFile ("latin.xml");

    for (const bool byteOrderMark : { false, true })
    {
        auto text = bytes ({ '<', 'a', ' ', 'n', '=', '"', 'C', 'a', 'f', 0xe9, ' ', 0x80, '"', '/', '>' });
        if (byteOrderMark)
            text = bytes ({ 0xef, 0xbb, 0xbf }) + text;
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

        const auto checked = corvane::xml_depth_limit::readCheckedFileText (file);
        ASSERT_EQ (checked.outcome, corvane::xml_depth_limit::Outcome::accepted) << byteOrderMark;
        EXPECT_EQ (std::string (checked.text().getAddress()), bytes ({ '<', 'a', ' ', 'n', '=', '"', 'C', 'a', 'f', 0xc3, 0xa9, ' ', 0xe2, 0x82, 0xac, '"', '/', '>' }))
            << byteOrderMark;
    }
}
