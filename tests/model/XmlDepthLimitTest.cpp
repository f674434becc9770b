#include "model/XmlDepthLimit.h"
#include "TestScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace depth = corvane::xml_depth_limit;
using depth::Outcome;

namespace
{
// The number of nested elements of a tree JUCE built (a lone root is 1); text
// elements are not counted.
int treeDepth (const juce::XmlElement& element)
{
    int deepestChild = 0;
    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            deepestChild = juce::jmax (deepestChild, treeDepth (*child));
    return 1 + deepestChild;
}

// Built in one piece: appending to a juce::String grows it by the appended length
// only, so 100,000 appends would copy gigabytes.
juce::String nested (int levels, const juce::String& innermost = {})
{
    return juce::String::repeatedString ("<e>", levels) + innermost + juce::String::repeatedString ("</e>", levels);
}

const char* describe (Outcome outcome)
{
    switch (outcome)
    {
        case Outcome::accepted:
            return "accepted";
        case Outcome::malformed:
            return "malformed";
        case Outcome::tooDeep:
            return "tooDeep";
        case Outcome::unreadable:
            return "unreadable";
    }
    return "?";
}

// A scratch folder deleted with everything in it.
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
    juce::File folder = test_scratch::uniqueTemporaryFolder ("corvane-xml-depth");
};

TEST (XmlDepthLimit, StructureCheckAcceptsWhatJuceWritesAndRefusesWhatItCannotWalkSafely)
{
    const juce::String longName = juce::String::repeatedString ("n", depth::maximumNameLength);

    const struct
    {
        const char* what;
        juce::String text;
        Outcome outcome;
        int depth; // by hand: nested elements, a lone root counting 1
    } cases[] = {
        { "lone root", "<a/>", Outcome::accepted, 1 },
        { "declaration, CR LF, attributes, children",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Root version=\"1\">\r\n  <A x='1' y = \"2\"/>\r\n  <B>text</B>\r\n</Root>\r\n",
          Outcome::accepted, 2 },
        { "markup inside CDATA is not nesting", "<a><![CDATA[<b><c><d>]]></a>", Outcome::accepted, 1 },
        { "markup inside a comment is not nesting", "<a><!-- <b><c> --><b/></a>", Outcome::accepted, 2 },
        { "comment and instruction before the root", "<!-- x --><?pi y?><a/>", Outcome::accepted, 1 },
        { "comment inside text", "<a>one<!-- <b> -->two</a>", Outcome::accepted, 1 },
        { "angle brackets inside an attribute value", "<a v=\"<b><c>\" w='\">'/>", Outcome::accepted, 1 },
        { "the five entities and character references",
          "<a v=\"&amp;&LT;&gt;&quot;&apos;&#65;&#x42;&#X10FFFF;\">&amp;&#10;</a>", Outcome::accepted, 1 },
        { "end tag names are not compared (as JUCE's reader)", "<a><b></c></a>", Outcome::accepted, 2 },
        { "text after the document element is ignored", "<a/>trailing <<< &bad;", Outcome::accepted, 1 },
        { "self-closing child counts as a level", "<a><b><c/></b></a>", Outcome::accepted, 3 },
        { "a name of the longest length", "<" + longName + " " + longName + "=\"1\"/>", Outcome::accepted, 1 },

        { "empty text", "", Outcome::malformed, 0 },
        { "text before the root", "x<a/>", Outcome::malformed, 0 },
        { "DOCTYPE (its entities could expand into markup)",
          "<!DOCTYPE a [<!ENTITY e \"<b><b><b>\">]><a>&e;</a>", Outcome::malformed, 0 },
        { "unknown entity", "<a>&e;</a>", Outcome::malformed, 0 },
        { "unknown entity in an attribute", "<a v=\"&e;\"/>", Outcome::malformed, 0 },
        { "reference without a semicolon", "<a v=\"&amp\"/>", Outcome::malformed, 0 },
        { "empty hex reference", "<a>&#x;</a>", Outcome::malformed, 0 },
        { "reference beyond Unicode", "<a>&#1114112;</a>", Outcome::malformed, 0 },
        { "reference to a surrogate", "<a>&#xD800;</a>", Outcome::malformed, 0 },
        { "reference to NUL", "<a>&#0;</a>", Outcome::malformed, 0 },
        { "instruction followed by text inside (JUCE's reader never returns)", "<a><?p x?>text</a>", Outcome::malformed, 0 },
        { "instruction inside", "<a><?p x?><b/></a>", Outcome::malformed, 0 },
        { "unterminated comment", "<a><!-- x</a>", Outcome::malformed, 0 },
        { "unterminated CDATA", "<a><![CDATA[x</a>", Outcome::malformed, 0 },
        { "unclosed root", "<a><b></b>", Outcome::malformed, 0 },
        { "gap after '<'", "< a/>", Outcome::malformed, 0 },
        { "markup inside a tag", "<a <!-- c --> x=\"1\"/>", Outcome::malformed, 0 },
        { "unquoted attribute", "<a x=1/>", Outcome::malformed, 0 },
        { "attribute without a value", "<a x/>", Outcome::malformed, 0 },
        { "unterminated attribute value", "<a x=\"1/>", Outcome::malformed, 0 },
        { "end tag as the root", "</a>", Outcome::malformed, 0 },
        { "end tag without a name", "<a></>", Outcome::malformed, 0 },
        { "declaration of another kind inside", "<a><!ELEMENT b></a>", Outcome::malformed, 0 },
        { "a name one character too long", "<" + longName + "n/>", Outcome::malformed, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto check = depth::checkStructure (c.text);
        EXPECT_STREQ (describe (check.outcome), describe (c.outcome));

        if (c.outcome != Outcome::accepted)
        {
            EXPECT_EQ (depth::parseText (c.text), nullptr);
            continue;
        }

        EXPECT_EQ (check.depth, c.depth);

        // JUCE's reader builds the same structure the check walked.
        const auto parsed = depth::parseText (c.text);
        ASSERT_NE (parsed, nullptr);
        EXPECT_EQ (treeDepth (*parsed), c.depth);
    }
}

// Runs of white space of every length up to a few times eight, inside tags, between
// elements and at the very end of the text: each is passed whole, nothing after it is
// skipped, and a text that ends inside a tag is refused however many spaces end it.
TEST (XmlDepthLimit, RunsOfWhiteSpaceOfEveryLengthArePassedExactly)
{
    for (int n = 0; n <= 26; ++n)
    {
        SCOPED_TRACE (n);
        const auto run = juce::String::repeatedString (" ", n);
        const juce::String mixed = run + "\r\n\t" + run; // other white space between two runs

        // Attributes and children separated by runs; a run before '>' and "/>".
        const auto text = "<a" + mixed + "x=" + run + "\"1\"" + mixed + "y" + run + "=" + run + "'2'" + run + ">" + mixed + "<b" + mixed + "/>" + run
                          + "</a" + run + ">";
        const auto check = depth::checkStructure (text);
        EXPECT_STREQ (describe (check.outcome), describe (Outcome::accepted));
        EXPECT_EQ (check.depth, 2);
        const auto parsed = depth::parseText (text);
        ASSERT_NE (parsed, nullptr);
        EXPECT_EQ (parsed->getStringAttribute ("x"), "1");
        EXPECT_EQ (parsed->getStringAttribute ("y"), "2");
        ASSERT_NE (parsed->getChildByName ("b"), nullptr);

        // A name right after a run: its first letter is not passed over with the spaces.
        const auto glued = depth::parseText ("<a" + mixed + "xyz=\"1\"/>");
        ASSERT_NE (glued, nullptr);
        EXPECT_TRUE (glued->hasAttribute ("xyz"));

        // Texts that end inside a start tag, in a run.
        EXPECT_STREQ (describe (depth::checkStructure ("<a" + run).outcome), describe (Outcome::malformed));
        EXPECT_STREQ (describe (depth::checkStructure ("<a x=\"1\"" + mixed).outcome), describe (Outcome::malformed));
        EXPECT_STREQ (describe (depth::checkStructure ("<a>" + mixed).outcome), describe (Outcome::malformed));
    }

    // A character beyond ASCII after a run (an em space, U+2003): the check takes it
    // exactly as JUCE's own reader does, as white space or not.
    const auto wide = juce::String ("<a") + juce::String::repeatedString (" ", 9) + juce::String::charToString ((juce::juce_wchar) 0x2003)
                      + "x=\"1\"/>";
    const auto juceRoot = juce::parseXML (wide);
    const bool juceTakesIt = juceRoot != nullptr && juceRoot->getStringAttribute ("x") == "1";
    EXPECT_EQ (depth::checkStructure (wide).outcome == Outcome::accepted, juceTakesIt);
}

// Attribute values of every length up to a few times eight, with a reference, a
// character beyond ASCII or the other kind of quote at every place: each value ends at
// its own closing quote and reads back as written, and a value left open at the end of
// the text is refused.
TEST (XmlDepthLimit, ValuesOfEveryLengthEndAtTheirOwnQuote)
{
    const juce::String eAcute = juce::String::charToString ((juce::juce_wchar) 0xe9);
    for (int n = 0; n <= 26; ++n)
    {
        for (int at = 0; at <= n; ++at)
        {
            SCOPED_TRACE (testing::Message() << n << " letters, the other character at " << at);
            const auto letters = [] (int count)
            { return juce::String::repeatedString ("v", count); };
            const struct
            {
                juce::String written, read;
            } values[] = {
                { letters (at) + "&amp;" + letters (n - at), letters (at) + "&" + letters (n - at) },
                { letters (at) + eAcute + letters (n - at), letters (at) + eAcute + letters (n - at) },
                { letters (at) + "'" + letters (n - at), letters (at) + "'" + letters (n - at) },
            };

            for (const auto& v : values)
            {
                const auto text = "<a x=\"" + v.written + "\" y='" + letters (n) + "'/>";
                EXPECT_STREQ (describe (depth::checkStructure (text).outcome), describe (Outcome::accepted));
                const auto parsed = depth::parseText (text);
                ASSERT_NE (parsed, nullptr);
                EXPECT_EQ (parsed->getStringAttribute ("x"), v.read);
                EXPECT_EQ (parsed->getStringAttribute ("y"), letters (n));

                EXPECT_STREQ (describe (depth::checkStructure ("<a x=\"" + v.written).outcome), describe (Outcome::malformed));
            }
        }
    }
}

TEST (XmlDepthLimit, TheLimitIsInclusiveAndADeepFileIsRefusedWithoutRecursion)
{
    const int limit = depth::defaultMaximumDepth;

    const auto atLimit = depth::readText (nested (limit, "text"));
    ASSERT_EQ (atLimit.outcome, Outcome::accepted);
    ASSERT_NE (atLimit.element, nullptr);
    EXPECT_EQ (treeDepth (*atLimit.element), limit);

    const auto check = depth::checkStructure (nested (limit + 1));
    EXPECT_EQ (check.outcome, Outcome::tooDeep);
    EXPECT_EQ (check.depth, limit + 1);

    // A self-closing element one level below the limit is one level too many.
    EXPECT_EQ (depth::checkStructure (nested (limit, "<leaf/>")).outcome, Outcome::tooDeep);

    // A caller's own limit.
    EXPECT_EQ (depth::checkStructure (nested (3), 3).outcome, Outcome::accepted);
    EXPECT_EQ (depth::checkStructure (nested (4), 3).outcome, Outcome::tooDeep);

    // 100,000 levels (JUCE's reader alone overflows the stack on this), also with
    // comments and CDATA between the tags, and unclosed.
    const auto deep = juce::String::repeatedString ("<e a=\"1\"><!-- c --><![CDATA[x]]>", 100000);
    EXPECT_EQ (depth::readText (deep).outcome, Outcome::tooDeep);
    EXPECT_EQ (depth::readText (nested (100000)).outcome, Outcome::tooDeep);
    EXPECT_EQ (depth::parseText (nested (100000)), nullptr);
}

// Random documents and random damage to them, with a fixed seed: whatever the check
// accepts, JUCE's reader parses into a tree exactly as deep as the check measured.
TEST (XmlDepthLimit, JucesReaderAgreesWithTheCheckOnRandomAndDamagedDocuments)
{
    constexpr unsigned seed = 2112;
    std::cout << "[ seed     ] " << seed << std::endl;
    std::mt19937 random (seed);

    const auto pick = [&random] (int n)
    { return (int) (random() % (unsigned) n); };

    const char* pieces[] = { "<", ">", "/>", "</", "\"", "'", "&", ";", "&amp;", "&#x41;", "<!--", "-->",
                             "<![CDATA[", "]]>", "<?", "?>", " ", "=", "a", "<b>", "</b>", "<c x=\"", "\r\n", "é" };

    int accepted = 0;
    for (int round = 0; round < 3000; ++round)
    {
        // A random well-formed document of a known depth.
        juce::String text ("<?xml version=\"1.0\"?>");
        int wanted = 1 + pick (12);
        std::function<void (int)> element = [&] (int level)
        {
            text << "<n" << level << " k=\"v&amp;" << pick (100) << "\"";
            if (level == wanted)
            {
                text << (pick (2) == 0 ? "/>" : "><![CDATA[<z>]]></n>");
                return;
            }
            text << "><!-- <x> -->";
            const int children = 1 + pick (3);
            const int deepChild = pick (children);
            for (int i = 0; i < children; ++i)
            {
                if (i == deepChild)
                    element (level + 1);
                else
                    text << "<s" << i << "/>t&lt;" << i;
            }
            text << "</n" << level << ">";
        };
        element (1);

        auto check = depth::checkStructure (text);
        ASSERT_EQ (check.outcome, Outcome::accepted) << text;
        ASSERT_EQ (check.depth, wanted) << text;

        // Damage: insert, delete or overwrite a few pieces.
        for (int edits = 1 + pick (3); --edits >= 0;)
        {
            const int at = pick (text.length() + 1);
            const juce::String piece = juce::CharPointer_UTF8 (pieces[pick ((int) std::size (pieces))]);
            switch (pick (3))
            {
                case 0:
                    text = text.substring (0, at) + piece + text.substring (at);
                    break;
                case 1:
                    text = text.substring (0, at) + text.substring (at + 1 + pick (4));
                    break;
                default:
                    text = text.substring (0, at) + piece + text.substring (at + piece.length());
                    break;
            }
        }

        check = depth::checkStructure (text);
        if (check.outcome != Outcome::accepted)
            continue;

        ++accepted;
        const auto parsed = juce::parseXML (text);
        ASSERT_NE (parsed, nullptr) << text;
        ASSERT_EQ (treeDepth (*parsed), check.depth) << text;
    }

    // The damage leaves a fair share of documents readable.
    EXPECT_GT (accepted, 300);
}

TEST (XmlDepthLimit, FilesAreReadOnceAndOnlyWhenRegularAndSmallEnough)
{
    ScratchFolder scratch;
    const auto& folder = scratch.folder;

    const auto utf8 = folder.getChildFile ("utf8.xml");
    const char utf8Bytes[] = "<a v=\"\xc3\xa9\"><b/></a>";
    ASSERT_TRUE (utf8.replaceWithData (utf8Bytes, sizeof (utf8Bytes) - 1));
    const auto readUtf8 = depth::readFile (utf8);
    ASSERT_EQ (readUtf8.outcome, Outcome::accepted);
    EXPECT_EQ (readUtf8.element->getStringAttribute ("v"), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")));

    // With byte-order marks: UTF-8 (EF BB BF) and UTF-16 little-endian (FF FE).
    const auto withMark = folder.getChildFile ("bom.xml");
    ASSERT_TRUE (withMark.replaceWithData ("\xef\xbb\xbf<a/>", 7));
    EXPECT_EQ (depth::readFile (withMark).outcome, Outcome::accepted);

    const auto utf16 = folder.getChildFile ("utf16.xml");
    const char utf16Bytes[] = { '\xff', '\xfe', '<', 0, 'a', 0, '/', 0, '>', 0 };
    ASSERT_TRUE (utf16.replaceWithData (utf16Bytes, sizeof (utf16Bytes)));
    const auto readUtf16 = depth::readFile (utf16);
    ASSERT_EQ (readUtf16.outcome, Outcome::accepted);
    EXPECT_EQ (readUtf16.element->getTagName(), "a");

    // Nothing but a byte-order mark: empty text (JUCE's own decoder would read past
    // the data here).
    const auto onlyMark = folder.getChildFile ("mark.xml");
    ASSERT_TRUE (onlyMark.replaceWithData ("\xef\xbb\xbf", 3));
    EXPECT_EQ (depth::readFile (onlyMark).outcome, Outcome::malformed);

    const auto deep = folder.getChildFile ("deep.xml");
    ASSERT_TRUE (deep.replaceWithText (nested (100000)));
    EXPECT_EQ (depth::readFile (deep).outcome, Outcome::tooDeep);

    const auto empty = folder.getChildFile ("empty.xml");
    ASSERT_TRUE (empty.create().wasOk());
    EXPECT_EQ (depth::readFile (empty).outcome, Outcome::malformed);

    // 13 bytes: refused with a limit of 12, read with 13.
    const auto small = folder.getChildFile ("small.xml");
    ASSERT_TRUE (small.replaceWithText ("<a><b/></a>\r\n"));
    ASSERT_EQ (small.getSize(), 13);
    EXPECT_EQ (depth::readFile (small, depth::defaultMaximumDepth, 12).outcome, Outcome::unreadable);
    EXPECT_EQ (depth::readFile (small, depth::defaultMaximumDepth, 13).outcome, Outcome::accepted);

    EXPECT_EQ (depth::readFile (folder.getChildFile ("missing.xml")).outcome, Outcome::unreadable);
    EXPECT_EQ (depth::readFile (folder).outcome, Outcome::unreadable);
    EXPECT_EQ (depth::parseFile (juce::File()), nullptr);

    // A FIFO would block a read for ever; it is refused without opening it.
    const auto fifo = folder.getChildFile ("fifo.xml");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (depth::readFile (fifo).outcome, Outcome::unreadable);
}

// The two file readers share one way of reading the bytes: for every file they agree
// on the outcome, and the checked text is the one readFile hands JUCE's reader.
TEST (XmlDepthLimit, TheCheckedTextReaderAgreesWithTheFileReader)
{
    ScratchFolder scratch;

    struct Case
    {
        const char* name;
        std::string bytes;
        juce::int64 maximumBytes;
        Outcome expected;
    };
    const Case cases[] = {
        { "utf8", "<a v=\"\xc3\xa9\"><b/></a>", 100, Outcome::accepted },
        { "utf8 with mark", "\xef\xbb\xbf<a/>", 100, Outcome::accepted },
        { "utf16 with mark", std::string ("\xff\xfe<\0a\0/\0>\0", 10), 100, Outcome::accepted },
        { "windows-1252", "<a v=\"\xe9\"/>", 100, Outcome::accepted },
        { "only a mark", "\xef\xbb\xbf", 100, Outcome::malformed },
        { "empty", "", 100, Outcome::malformed },
        { "malformed", "<a><b></a", 100, Outcome::malformed },
        { "too deep", nested (70).toStdString(), 1000, Outcome::tooDeep },
        // 13 bytes: read with a limit of 13, refused with 12.
        { "at the limit", "<a><b/></a>\r\n", 13, Outcome::accepted },
        { "over the limit", "<a><b/></a>\r\n", 12, Outcome::unreadable },
    };

    for (const auto& c : cases)
    {
        const auto file = scratch.folder.getChildFile ("case.xml");
        // replaceWithData deletes the file for no bytes.
        ASSERT_TRUE (file.deleteFile() && file.create().wasOk()) << c.name;
        ASSERT_TRUE (c.bytes.empty() || file.replaceWithData (c.bytes.data(), c.bytes.size())) << c.name;

        EXPECT_EQ (depth::readFile (file, depth::defaultMaximumDepth, c.maximumBytes).outcome, c.expected) << c.name;
        const auto checked = depth::readCheckedFileText (file, depth::defaultMaximumDepth, c.maximumBytes);
        EXPECT_EQ (checked.outcome, c.expected) << c.name;

        const auto expectedText = c.expected == Outcome::accepted ? depth::textFromBytes (c.bytes.data(), c.bytes.size())
                                                                  : juce::String();
        EXPECT_EQ (juce::String (checked.text()), expectedText) << c.name;
    }

    EXPECT_EQ (depth::readCheckedFileText (scratch.folder.getChildFile ("missing.xml")).outcome, Outcome::unreadable);
    EXPECT_EQ (depth::readCheckedFileText (scratch.folder).outcome, Outcome::unreadable);
}

// A large file is read in parts side by side: every byte lands where the file holds
// it, up to the last one of a size that is no multiple of a part, and the size limit
// holds as for a small file.
TEST (XmlDepthLimit, ALargeFileIsReadWholeAndInOrder)
{
    ScratchFolder scratch;

    // Lines that each name their own number: a part read into the wrong place, or
    // left out, leaves a line whose number is not the one before it plus one.
    std::string bytes = "<list>\r\n";
    for (int line = 0; bytes.size() < 13 * 1024 * 1024 + 777; ++line)
        bytes += "  <item n=\"" + std::to_string (line) + "\"/>\r\n";
    bytes += "</list>\r\n";

    const auto file = scratch.folder.getChildFile ("large.xml");
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    const auto size = (juce::int64) bytes.size();

    const auto checked = depth::readCheckedFileText (file, depth::defaultMaximumDepth, size);
    ASSERT_EQ (checked.outcome, Outcome::accepted);
    const std::string text (checked.text().getAddress());
    ASSERT_EQ (text.size(), bytes.size());
    // The first byte that differs, if any.
    EXPECT_EQ (std::mismatch (text.begin(), text.end(), bytes.begin()).first - text.begin(), (std::ptrdiff_t) bytes.size());

    const auto read = depth::readFile (file, depth::defaultMaximumDepth, size);
    ASSERT_EQ (read.outcome, Outcome::accepted);
    const int items = read.element->getNumChildElements();
    ASSERT_GT (items, 0);
    EXPECT_EQ (read.element->getChildElement (items - 1)->getIntAttribute ("n"), items - 1);

    EXPECT_EQ (depth::readCheckedFileText (file, depth::defaultMaximumDepth, size - 1).outcome, Outcome::unreadable);
    EXPECT_EQ (depth::readFile (file, depth::defaultMaximumDepth, size - 1).outcome, Outcome::unreadable);
}
} // namespace
