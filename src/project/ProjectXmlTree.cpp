#include "project/ProjectXmlTree.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
using Pointer = juce::String::CharPointerType;
using corvane::xml_depth_limit::skipPast;
using corvane::xml_depth_limit::startsWith;

// The text is checked: an unterminated comment or an instruction inside the document
// element cannot occur, so what the skip reports is not needed.
void skipWhitespaceAndMisc (Pointer& p) noexcept
{
    corvane::xml_depth_limit::skipWhitespaceAndMisc (p, true);
}

Pointer endOfName (Pointer p) noexcept
{
    for (;;)
    {
        // ASCII name characters, nearly every one a file holds, are read as bytes.
        const auto* byte = p.getAddress();
        while (*byte > 0 && corvane::xml_depth_limit::isNameCharacter ((juce::juce_wchar) *byte))
            ++byte;
        p = Pointer (byte);

        if (*byte >= 0 || ! corvane::xml_depth_limit::isNameCharacter (*p))
            return p;

        ++p;
    }
}

// Appends the UTF-8 bytes of a character as juce::String appends a juce_wchar; a zero
// character appends nothing, as it ends the text there.
void appendCharacter (std::string& bytes, juce::juce_wchar character)
{
    if (character == 0)
        return;

    char encoded[8];
    juce::CharPointer_UTF8 out (encoded);
    out.write (character);
    bytes.append (encoded, (size_t) (out.getAddress() - encoded));
}

// Appends the character a reference stands for (p on '&', moved past the ';'). The
// references are those the structure check accepts; the order of the tests is JUCE's.
void appendReference (Pointer& p, std::string& bytes)
{
    ++p;

    for (const auto& n : corvane::xml_depth_limit::namedEntities)
    {
        if (juce::CharacterFunctions::compareIgnoreCaseUpTo (p, juce::CharPointer_ASCII (n.name), n.length) == 0)
        {
            p += n.length;
            bytes += n.character;
            return;
        }
    }

    if (*p != '#')
    {
        // Refused by the structure check; kept as a bare '&' rather than lost.
        bytes += '&';
        return;
    }

    ++p;
    int64_t code = 0;
    if (*p == 'x' || *p == 'X')
    {
        ++p;
        for (int digits = 0; *p != ';' && *p != 0 && digits < 8; ++p, ++digits)
        {
            const auto value = juce::CharacterFunctions::getHexDigitValue (*p);
            if (value < 0)
                break;
            code = (code << 4) | value;
        }
    }
    else
    {
        for (int digits = 0; *p >= '0' && *p <= '9' && digits < 12; ++p, ++digits)
            code = code * 10 + (*p - '0');
    }

    if (*p == ';')
        ++p;

    appendCharacter (bytes, (juce::juce_wchar) code);
}

// Reads one attribute (p after the white space that follows a tag or an attribute, on
// its name) and moves p past its closing quote. False when the text holds no attribute
// there (the tag ends) or is not well formed.
enum class Next
{
    attribute,
    endOfTag,
    selfClosingEnd,
    malformed
};

Next readAttribute (Pointer& p, ProjectXmlTree::Attribute& out) noexcept
{
    corvane::xml_depth_limit::skipWhitespace (p);

    if (*p == '/' && p[1] == '>')
    {
        p += 2;
        return Next::selfClosingEnd;
    }

    if (*p == '>')
    {
        ++p;
        return Next::endOfTag;
    }

    const auto nameStart = p;
    const auto nameEnd = endOfName (p);
    if (nameEnd == nameStart)
        return Next::malformed;

    p = nameEnd;
    corvane::xml_depth_limit::skipWhitespace (p);
    if (*p != '=')
        return Next::malformed;
    ++p;
    corvane::xml_depth_limit::skipWhitespace (p);

    const auto quote = *p;
    if (quote != '"' && quote != '\'')
        return Next::malformed;
    ++p;

    // The accepted references hold no quote, so the value ends at the next one.
    const auto* valueStart = p.getAddress();
    const auto* valueEnd = std::strchr (valueStart, (char) quote);
    if (valueEnd == nullptr)
        return Next::malformed;

    const auto valueBytes = (size_t) (valueEnd - valueStart);
    out = { nameStart.getAddress(), (int) (nameEnd.getAddress() - nameStart.getAddress()), valueStart, (int) valueBytes,
            std::memchr (valueStart, '&', valueBytes) != nullptr };
    p = Pointer (valueEnd + 1);
    return Next::attribute;
}
} // namespace

std::unique_ptr<ProjectXmlTree> ProjectXmlTree::parse (const juce::String& checkedText, int maximumElements)
{
    std::unique_ptr<ProjectXmlTree> tree (new ProjectXmlTree());
    tree->text = checkedText;
    const auto text = tree->text.getCharPointer();
    return build (std::move (tree), text, maximumElements);
}

std::unique_ptr<ProjectXmlTree> ProjectXmlTree::parse (corvane::xml_depth_limit::CheckedFileText checkedFile, int maximumElements)
{
    std::unique_ptr<ProjectXmlTree> tree (new ProjectXmlTree());
    tree->file = std::move (checkedFile);
    const auto text = tree->file.text();
    return build (std::move (tree), text, maximumElements);
}

void ProjectXmlTree::readAttributes (const Element& e, std::vector<Attribute>& into)
{
    into.clear();
    into.reserve ((size_t) e.numAttributes);
    Pointer p (e.tag + e.tagBytes);
    Attribute a {};
    for (int i = 0; i < e.numAttributes && readAttribute (p, a) == Next::attribute; ++i)
        into.push_back (a);
}

std::unique_ptr<ProjectXmlTree> ProjectXmlTree::build (std::unique_ptr<ProjectXmlTree> tree, juce::CharPointer_UTF8 text, int maximumElements)
{
    auto& elements = tree->elements;

    // Sized once: no more elements than '<' signs (a file of comments, CDATA or text
    // holds fewer), and never more than the limit allows.
    {
        const auto* begin = text.getAddress();
        const auto* end = begin + std::strlen (begin);
        elements.reserve (std::min ((size_t) std::count (begin, end, '<'), (size_t) std::max (0, maximumElements)));
    }

    auto p = text;
    skipWhitespaceAndMisc (p);
    if (*p != '<')
        return nullptr;

    // For each open element: its index and its last child so far (-1: none yet).
    struct Open
    {
        int element;
        int lastChild;
    };
    std::vector<Open> open;

    // p on the '<' of a start tag.
    for (;;)
    {
        ++p;
        const auto tagEnd = endOfName (p);
        if (tagEnd == p)
            return nullptr;

        if ((int) elements.size() >= maximumElements)
            return nullptr;

        const int index = (int) elements.size();
        elements.push_back ({ p.getAddress(), (int) (tagEnd.getAddress() - p.getAddress()), 0 });
        p = tagEnd;

        if (! open.empty())
        {
            auto& parent = open.back();
            if (parent.lastChild < 0)
                elements[(size_t) parent.element].firstChild = index;
            else
                elements[(size_t) parent.lastChild].nextSibling = index;
            parent.lastChild = index;
        }

        bool selfClosing = false;
        int numAttributes = 0;
        Attribute attribute {};
        for (;;)
        {
            const auto next = readAttribute (p, attribute);
            if (next == Next::malformed)
                return nullptr;
            if (next == Next::attribute)
            {
                ++numAttributes;
                continue;
            }
            selfClosing = next == Next::selfClosingEnd;
            break;
        }
        elements[(size_t) index].numAttributes = numAttributes;

        if (! selfClosing)
            open.push_back ({ index, -1 });

        // The content of the open elements up to the next start tag.
        for (;;)
        {
            if (open.empty())
                return tree;

            skipWhitespaceAndMisc (p);

            if (*p == 0)
                return nullptr;

            if (*p != '<')
            {
                // Text: its references hold no '<', so it ends at the next one.
                const auto* next = std::strchr (p.getAddress(), '<');
                if (next == nullptr)
                    return nullptr;
                p = Pointer (next);
                continue;
            }

            if (p[1] == '/')
            {
                // As JUCE's reader: the end tag's name is not compared.
                const auto* close = std::strchr (p.getAddress(), '>');
                if (close == nullptr)
                    return nullptr;
                p = Pointer (close + 1);
                open.pop_back();
                continue;
            }

            if (startsWith (p, "<![CDATA["))
            {
                p += 9;
                skipPast (p, "]]>");
                continue;
            }

            break; // a child's start tag
        }
    }
}

bool ProjectXmlTree::tagEqualsIgnoreCase (const Element& e, juce::StringRef tag) const
{
    // ASCII tags, the only ones the writer makes, compare without building a string.
    const auto* t = tag.text.getAddress();
    const auto tagLength = std::strlen (t);
    bool ascii = true;
    for (int i = 0; i < e.tagBytes; ++i)
        if ((unsigned char) e.tag[i] >= 0x80)
            ascii = false;

    if (ascii)
    {
        if ((size_t) e.tagBytes != tagLength)
            return false;

        for (int i = 0; i < e.tagBytes; ++i)
            if (juce::CharacterFunctions::compareIgnoreCase ((juce::juce_wchar) (unsigned char) e.tag[i],
                                                             (juce::juce_wchar) (unsigned char) t[i])
                != 0)
                return false;

        return true;
    }

    return juce::String (juce::CharPointer_UTF8 (e.tag), juce::CharPointer_UTF8 (e.tag + e.tagBytes)).equalsIgnoreCase (tag);
}

juce::String ProjectXmlTree::decodedValue (const Attribute& a)
{
    const juce::CharPointer_UTF8 end (a.value + a.valueBytes);
    if (! a.hasReference)
        return juce::String (juce::CharPointer_UTF8 (a.value), end);

    // Decoded into a byte buffer and made into a string once: appending to a
    // juce::String measures the whole string on every append, which made a value of
    // many references cost its length squared.
    std::string bytes;
    bytes.reserve ((size_t) a.valueBytes);
    Pointer p (a.value);
    while (p.getAddress() < end.getAddress())
    {
        if (*p == '&')
        {
            appendReference (p, bytes);
            continue;
        }

        const auto* start = p.getAddress();
        while (p.getAddress() < end.getAddress() && *p != '&')
            ++p;
        bytes.append (start, (size_t) (p.getAddress() - start));
    }

    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}
