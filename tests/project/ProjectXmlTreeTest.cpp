// The project reader's element tree against JUCE's reader, on texts that exercise
// quoting, references, repeated attributes, comments and CDATA.

#include "project/ProjectXmlTree.h"

#include "model/XmlDepthLimit.h"

#include "TestScratchFolder.h"

#include <gtest/gtest.h>

// The reader's tree holds what JUCE's reader builds: the same elements in the same
// order, the same attributes (repeats included) with the same decoded texts.
namespace
{
ProjectXmlTree::Attribute firstAttributeOf (const ProjectXmlTree::Element& element)
{
    std::vector<ProjectXmlTree::Attribute> attributes;
    ProjectXmlTree::readAttributes (element, attributes);
    return attributes.empty() ? ProjectXmlTree::Attribute { "", 0, "", 0, false } : attributes.front();
}

void expectSameElement (const ProjectXmlTree& tree, int index, const juce::XmlElement& expected, const juce::String& where)
{
    const auto& element = tree.element (index);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF8 (element.tag), juce::CharPointer_UTF8 (element.tag + element.tagBytes)),
               expected.getTagName())
        << where;
    ASSERT_EQ (element.numAttributes, expected.getNumAttributes()) << where;
    std::vector<ProjectXmlTree::Attribute> attributes;
    ProjectXmlTree::readAttributes (element, attributes);
    ASSERT_EQ ((int) attributes.size(), element.numAttributes) << where;

    for (int i = 0; i < element.numAttributes; ++i)
    {
        const auto& a = attributes[(size_t) i];
        EXPECT_EQ (juce::String (juce::CharPointer_UTF8 (a.name), juce::CharPointer_UTF8 (a.name + a.nameBytes)),
                   expected.getAttributeName (i))
            << where;
        EXPECT_EQ (ProjectXmlTree::decodedValue (a), expected.getAttributeValue (i)) << where;
    }

    int child = element.firstChild;
    for (auto* e = expected.getFirstChildElement(); e != nullptr; e = e->getNextElement())
    {
        if (e->isTextElement())
            continue;
        ASSERT_GE (child, 0) << where << ": a child is missing";
        expectSameElement (tree, child, *e, where + "/" + e->getTagName());
        child = tree.element (child).nextSibling;
    }
    EXPECT_EQ (child, -1) << where << ": an extra child";
}
} // namespace

TEST (ProjectXmlTree, HoldsWhatJuceReaderBuilds)
{
    const char* const texts[] = {
        "<a/>",
        "<?xml version=\"1.0\"?>\r\n<!-- c --><Root x='1' y=\"two\"><b/><c z = '3' /></Root>",
        "<r a=\"&amp;&lt;&gt;&quot;&apos;\" b='&AMP;&#65;&#x42;&#X43;&#233;' c=\"\"/>",
        "<r a=\"1\" a=\"2\"><k a=\"3\"/></r>",
        "<r>text &amp; more<!-- <x/> --><![CDATA[<y/>]]><z v=\"line\r\nbreak\tand tab\"/>tail</r>",
        "<r><a><b><c d=\"'\"/></b></a><e f='\"'/></r>trailing <junk",
        "<Region name=\"\xc3\xa9t\xc3\xa9 \xe2\x82\xac\"><x.y-z_w:v a.b='c'/></Region>",
        "  \n<r\n  a\n=\n\"1\"\n></r >",
        "<r><a></b><c/></r>", // end tag names are not compared
    };

    for (const char* raw : texts)
    {
        const auto text = juce::String (juce::CharPointer_UTF8 (raw));
        ASSERT_EQ (corvane::xml_depth_limit::checkStructure (text).outcome, corvane::xml_depth_limit::Outcome::accepted) << raw;
        const auto expected = juce::parseXML (text);
        ASSERT_NE (expected, nullptr) << raw;
        const auto tree = ProjectXmlTree::parse (text);
        ASSERT_NE (tree, nullptr) << raw;
        expectSameElement (*tree, 0, *expected, raw);
    }
}

// The tree is sized from the text before it is walked; a text that is mostly '=' or
// '<' inside a comment or CDATA section (a few MB here, so that the test stays quick)
// is read as the elements around them, which are all there is.
TEST (ProjectXmlTree, ReadsATextMostlyOfSignsInsideCommentsAndCdata)
{
    constexpr int signs = 3 * 1024 * 1024;
    juce::String text;
    text.preallocateBytes (2 * (size_t) signs + 200);
    text << "<CorvaneProject a=\"1\"><!--" << juce::String::repeatedString ("=", signs) << "-->"
         << "<![CDATA[" << juce::String::repeatedString ("<", signs) << "]]><b c=\"2\"/></CorvaneProject>";

    ASSERT_EQ (corvane::xml_depth_limit::checkStructure (text).outcome, corvane::xml_depth_limit::Outcome::accepted);
    const auto tree = ProjectXmlTree::parse (text);
    ASSERT_NE (tree, nullptr);

    // Worked out from the text: the root with one attribute and one child, b, with one.
    const auto& root = tree->element (0);
    EXPECT_TRUE (tree->tagEqualsIgnoreCase (root, "CorvaneProject"));
    ASSERT_EQ (root.numAttributes, 1);
    EXPECT_EQ (ProjectXmlTree::decodedValue (firstAttributeOf (root)), "1");
    ASSERT_GE (root.firstChild, 0);
    const auto& child = tree->element (root.firstChild);
    EXPECT_TRUE (tree->tagEqualsIgnoreCase (child, "b"));
    ASSERT_EQ (child.numAttributes, 1);
    EXPECT_EQ (ProjectXmlTree::decodedValue (firstAttributeOf (child)), "2");
    EXPECT_EQ (child.firstChild, -1);
    EXPECT_EQ (child.nextSibling, -1);
}

// Attribute values made of references, each read by the tree and by JUCE's reader:
// the five named entities in either case, decimal and hex character references (one
// to four UTF-8 bytes), references at the start and the end of a value, alone and back
// to back. References the structure check refuses refuse the whole text.
TEST (ProjectXmlTree, DecodesReferencesAsJuceReaderDoes)
{
    struct Case
    {
        const char* value;   // between double quotes
        const char* decoded; // UTF-8, worked out by hand
    };
    const Case accepted[] = {
        { "&amp;", "&" },
        { "&lt;&gt;&quot;&apos;", "<>\"'" },
        { "&AMP;&Lt;&gT;&QUOT;&Apos;", "&<>\"'" },
        { "&#65;", "A" },
        { "&#000065;", "A" },
        { "&#x41;&#X42;&#x0043;", "ABC" },
        { "&#233;", "\xc3\xa9" },
        { "&#x20AC;", "\xe2\x82\xac" },
        { "&#x1F3B9;", "\xf0\x9f\x8e\xb9" },
        { "&#1114111;", "\xf4\x8f\xbf\xbf" },
        { "&amp;middle", "&middle" },
        { "start&amp;", "start&" },
        { "a&amp;b&#59;c&#x3b;d", "a&b;c;d" },
        { "&amp;&amp;&amp;", "&&&" },
        { "\xc3\xa9&amp;\xc3\xa9", "\xc3\xa9&\xc3\xa9" },
        { "&amp;amp;", "&amp;" },
    };

    for (const auto& c : accepted)
    {
        const auto text = juce::String (juce::CharPointer_UTF8 ("<r v=\"")) + juce::String (juce::CharPointer_UTF8 (c.value)) + "\"/>";
        SCOPED_TRACE (c.value);
        ASSERT_EQ (corvane::xml_depth_limit::checkStructure (text).outcome, corvane::xml_depth_limit::Outcome::accepted);
        const auto expected = juce::parseXML (text);
        ASSERT_NE (expected, nullptr);
        const auto tree = ProjectXmlTree::parse (text);
        ASSERT_NE (tree, nullptr);
        const auto decoded = ProjectXmlTree::decodedValue (firstAttributeOf (tree->element (0)));
        EXPECT_EQ (decoded, juce::String (juce::CharPointer_UTF8 (c.decoded)));
        EXPECT_EQ (decoded, expected->getAttributeValue (0));
    }

    const char* const refused[] = {
        "&",
        "a & b",
        "&amp",
        "&nbsp;",
        "&#;",
        "&#x;",
        "&#65",
        "&#x41",
        "&#xZZ;",
        "&#0;",
        "&#xD800;",
        "&#1114112;",
        "&#1234567890123;",
        "&#x123456789;",
        "end&",
    };
    for (const char* value : refused)
    {
        const auto text = juce::String ("<r v=\"") + value + "\"/>";
        EXPECT_NE (corvane::xml_depth_limit::checkStructure (text).outcome, corvane::xml_depth_limit::Outcome::accepted) << value;
    }
}

// Asked to, the check takes a reference to a character no text can carry (zero, a
// surrogate), counts it and the tree reads it as U+FFFD; every other refused reference
// stays refused. By default nothing of this is taken.
TEST (ProjectXmlTree, ReadsReferencesToUncarriableCharactersAsReplacementWhenAsked)
{
    using corvane::xml_depth_limit::Outcome;
    using corvane::xml_depth_limit::UncarriableReferences;
    const juce::String replacement = juce::String::charToString ((juce::juce_wchar) 0xfffd);

    const struct
    {
        const char* value;
        bool accepted;
    } cases[] = {
        { "&#0;", true },
        { "&#x0;", true },
        { "&#55296;", true },
        { "&#xD800;", true },
        { "&#xdbff;", true },
        { "&#57343;", true },
        { "&#xDFFF;", true },
        { "&#000000000000;", true },
        { "&#1114112;", false },
        { "&#x110000;", false },
        { "&#999999999999;", false },
        { "&#xFFFFFFFF;", false },
        { "&#;", false },
        { "&#x;", false },
        { "&#55296", false },
        { "&#xD8 00;", false },
        { "&#1234567890123;", false },
        { "&#x123456789;", false },
        { "&#-0;", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // In an attribute and in text.
        const auto text = juce::String ("<r v=\"a") + c.value + "b\"><c>" + c.value + "</c></r>";
        EXPECT_EQ (corvane::xml_depth_limit::checkStructure (text).outcome, Outcome::malformed);

        int counted = -1;
        const auto check = corvane::xml_depth_limit::checkStructure (text, corvane::xml_depth_limit::defaultMaximumDepth, nullptr,
                                                                     UncarriableReferences::acceptAsReplacement, &counted);
        EXPECT_EQ (check.outcome, c.accepted ? Outcome::accepted : Outcome::malformed);
        EXPECT_EQ (counted, c.accepted ? 2 : 0);
        if (! c.accepted)
            continue;

        // The tree is built only over the text the check was asked to take so; decoded as
        // a project reader decodes it.
        const auto folder = test_scratch::freshFolder ("xml-tree-uncarriable");
        const auto file = folder.getChildFile ("r.xml");
        ASSERT_TRUE (file.replaceWithText (text));
        EXPECT_EQ (ProjectXmlTree::readFile (file, 64, 1 << 20), nullptr);
        const auto tree = ProjectXmlTree::readFile (file, 64, 1 << 20, nullptr, ProjectXmlTree::defaultMaximumElements, nullptr,
                                                    ProjectXmlTree::defaultAttributesPerElement, UncarriableReferences::acceptAsReplacement);
        ASSERT_NE (tree, nullptr);
        EXPECT_EQ (tree->replacedCharacters(), 2);
        EXPECT_EQ (ProjectXmlTree::decodedValue (firstAttributeOf (tree->element (0))), "a" + replacement + "b");
    }
}

// A value of many references decodes whole: 300,000 "&amp;" (1.5 MB) give 300,000
// ampersands, and the text around them stays in place.
TEST (ProjectXmlTree, DecodesAValueOfManyReferencesWhole)
{
    constexpr int count = 300000;
    juce::String text;
    text.preallocateBytes (5 * (size_t) count + 64);
    text << "<CorvaneProject projectName=\"x" << juce::String::repeatedString ("&amp;", count) << "&#x41;\"/>";

    ASSERT_EQ (corvane::xml_depth_limit::checkStructure (text).outcome, corvane::xml_depth_limit::Outcome::accepted);
    const auto tree = ProjectXmlTree::parse (text);
    ASSERT_NE (tree, nullptr);
    const auto decoded = ProjectXmlTree::decodedValue (firstAttributeOf (tree->element (0)));
    ASSERT_EQ (decoded.length(), count + 2);
    EXPECT_TRUE (decoded.startsWith ("x&&&"));
    EXPECT_TRUE (decoded.endsWith ("&&A"));
    EXPECT_EQ (decoded.substring (1, count + 1).removeCharacters ("&"), juce::String());
}

// A text of more elements than the tree may hold is refused before the tree grows past
// the limit; one within it is read whole.
TEST (ProjectXmlTree, RefusesMoreElementsThanItsLimit)
{
    // Five elements: the root and four children.
    const juce::String text ("<r><a/><b/><c x=\"1\"/><d/></r>");
    ASSERT_EQ (corvane::xml_depth_limit::checkStructure (text).outcome, corvane::xml_depth_limit::Outcome::accepted);

    EXPECT_EQ (ProjectXmlTree::parse (text, 4), nullptr);
    const auto tree = ProjectXmlTree::parse (text, 5);
    ASSERT_NE (tree, nullptr);
    EXPECT_EQ (tree->numElements(), 5);
}
