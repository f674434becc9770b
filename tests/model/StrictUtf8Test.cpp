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

// Text that is not UTF-8 rewritten as UTF-8 in the buffer that holds it, as a file's
// text is read: the code page's characters (from its published table) in their UTF-8
// bytes, worked by hand.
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
        EXPECT_EQ (utf8::decodedSize (c.in.data(), c.in.size()), c.out.size()) << c.what;

        std::string buffer = c.in;
        buffer.resize (c.out.size() + 1, '\x7f'); // room to grow into, and a byte past it that must stay
        EXPECT_EQ (utf8::decodeInPlace (buffer.data(), c.in.size()), c.out.size()) << c.what;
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

// Decided sequence by sequence: well-formed UTF-8 stays, a stray byte is its
// Windows-1252 character, a surrogate written as UTF-8 is U+FFFD. Expected bytes
// worked out by hand from the code page's table and Unicode's.
TEST (StrictUtf8, DecodesEachSequenceOnItsOwn)
{
    const struct
    {
        const char* what;
        std::string in, out;
        int replaced;
    } cases[] = {
        { "UTF-8 E acute beside a Latin-1 e acute", bytes ({ 0xc3, 0x89, 'x', 0xe9 }), bytes ({ 0xc3, 0x89, 'x', 0xc3, 0xa9 }), 0 },
        { "Latin-1 byte before a euro sign in UTF-8", bytes ({ 0xe9, 0xe2, 0x82, 0xac }), bytes ({ 0xc3, 0xa9, 0xe2, 0x82, 0xac }), 0 },
        { "a surrogate ED A0 80 is U+FFFD", bytes ({ 'a', 0xed, 0xa0, 0x80, 'b' }), bytes ({ 'a', 0xef, 0xbf, 0xbd, 'b' }), 1 },
        { "a low surrogate ED BF BF too", bytes ({ 0xed, 0xbf, 0xbf }), bytes ({ 0xef, 0xbf, 0xbd }), 1 },
        { "ED 9F BF is U+D7FF and stays", bytes ({ 0xed, 0x9f, 0xbf }), bytes ({ 0xed, 0x9f, 0xbf }), 0 },
        { "a cut sequence: each byte on its own", bytes ({ 0xe2, 0x82, 'z' }), bytes ({ 0xc3, 0xa2, 0xe2, 0x80, 0x9a, 'z' }), 0 },
        { "above U+10FFFF: bytes on their own", bytes ({ 0xf4, 0x90, 0x80, 0x80 }), bytes ({ 0xc3, 0xb4, 0xc2, 0x90, 0xe2, 0x82, 0xac, 0xe2, 0x82, 0xac }), 0 },
        { "four bytes stay beside a stray one", bytes ({ 0xf0, 0x9f, 0x8e, 0xb9, 0xff }), bytes ({ 0xf0, 0x9f, 0x8e, 0xb9, 0xc3, 0xbf }), 0 },
    };

    for (const auto& c : cases)
    {
        int replaced = 0;
        EXPECT_EQ (utf8::decode (c.in.data(), c.in.size(), &replaced), juce::String::fromUTF8 (c.out.data(), (int) c.out.size())) << c.what;
        EXPECT_EQ (replaced, c.replaced) << c.what;
        EXPECT_EQ (utf8::decodedSize (c.in.data(), c.in.size()), c.out.size()) << c.what;

        // In place: the same bytes, and every change recorded with the bytes it stood for.
        std::string buffer = c.in;
        buffer.resize (c.out.size() + 1, '\x7f');
        std::vector<utf8::Conversion> changes;
        EXPECT_EQ (utf8::decodeInPlace (buffer.data(), c.in.size(), &changes), c.out.size()) << c.what;
        EXPECT_EQ (buffer.substr (0, c.out.size()), c.out) << c.what;
        EXPECT_EQ (buffer.back(), '\x7f') << c.what;

        std::string rebuilt;
        size_t at = 0;
        for (const auto& change : changes)
        {
            rebuilt += buffer.substr (at, change.textOffset - at);
            rebuilt.append (reinterpret_cast<const char*> (change.raw), change.rawBytes);
            at = change.textOffset + change.textBytes;
        }
        rebuilt += buffer.substr (at, c.out.size() - at);
        EXPECT_EQ (rebuilt, c.in) << c.what;

        // A string holding the bytes as JUCE holds a name read from disk is cleaned
        // to the same text.
        EXPECT_EQ (utf8::cleaned (juce::String::fromUTF8 (c.in.data(), (int) c.in.size())),
                   juce::String::fromUTF8 (c.out.data(), (int) c.out.size()))
            << c.what;
    }
}

// UTF-16 with a byte-order mark: a pair stays one character, a surrogate without its
// partner becomes U+FFFD and is counted.
TEST (StrictUtf8, Utf16FileTextReplacesLoneSurrogates)
{
    const auto little = bytes ({ 0xff, 0xfe, 'a', 0, 0x00, 0xd8, 'b', 0, 0x3c, 0xd8, 0xb9, 0xdf, 0x00, 0xdc });
    int replaced = 0;
    const auto text = corvane::xml_depth_limit::textFromBytes (little.data(), little.size(), &replaced);
    EXPECT_EQ (text, juce::String::fromUTF8 ("a\xef\xbf\xbd"
                                             "b\xf0\x9f\x8e\xb9\xef\xbf\xbd"));
    EXPECT_EQ (replaced, 2);

    const auto big = bytes ({ 0xfe, 0xff, 0xdb, 0xff, 0, 'c' });
    replaced = 0;
    EXPECT_EQ (corvane::xml_depth_limit::textFromBytes (big.data(), big.size(), &replaced), juce::String::fromUTF8 ("\xef\xbf\xbd"
                                                                                                                    "c"));
    EXPECT_EQ (replaced, 1);
}
