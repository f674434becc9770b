#include "project/ProjectXmlTree.h"

#include "model/files/LargeBufferHint.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace
{
// Fewer bytes than a large project gives an element on average (a region and its
// source about 700 each, a layer with its region and id about 400), so a large file's
// elements rarely outgrow the room set aside for them.
constexpr juce::int64 bytesPerElementAtLeast = 128;

using Pointer = juce::String::CharPointerType;
Pointer endOfName (Pointer p) noexcept
{
    for (;;)
    {
        // ASCII name characters, nearly every one a file holds, are read as bytes.
        const auto* byte = p.getAddress();
        while (corvane::xml_depth_limit::isAsciiNameByte (*byte))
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
// references are those the structure check accepts (with the references to characters
// no text can carry, when the check was told to accept them); the order of the tests
// is JUCE's.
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

    // A reference to a character no text can carry (zero, a surrogate), which only a
    // project file's check lets through, reads as U+FFFD.
    if (code == 0 || (code >= 0xd800 && code <= 0xdfff))
        code = 0xfffd;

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

// Records the elements the structure check walks: each one's tag, attribute count and
// place among its parent's children.
class ProjectXmlTree::Builder : public corvane::xml_depth_limit::ElementVisitor
{
public:
    Builder (std::vector<Element>& elementsToFill, int maximum, int attributesCounted)
        : elements (elementsToFill), maximumElements (maximum), attributesPerElement (juce::jmax (0, attributesCounted))
    {
    }

    bool startElement (const char* tag, int tagBytes, int numAttributes) override
    {
        // The element, and each attribute beyond those an element may hold freely.
        const auto cost = 1 + (juce::int64) juce::jmax (0, numAttributes - attributesPerElement);
        if (counted + cost > maximumElements)
        {
            stoppedAtMaximum = true;
            return false;
        }
        counted += cost;

        const int index = (int) elements.size();
        elements.push_back ({ tag, tagBytes, numAttributes });

        if (! open.empty())
        {
            auto& parent = open.back();
            if (parent.lastChild < 0)
                elements[(size_t) parent.element].firstChild = index;
            else
                elements[(size_t) parent.lastChild].nextSibling = index;
            parent.lastChild = index;
        }

        open.push_back ({ index, -1 });
        return true;
    }

    void endElement() override
    {
        if (! open.empty())
            open.pop_back();
    }

    // The walk was stopped because the text holds more elements than allowed.
    bool stoppedAtMaximum = false;

private:
    // An open element: its index and its last child so far (-1: none yet).
    struct Open
    {
        int element;
        int lastChild;
    };

    std::vector<Element>& elements;
    const int maximumElements;
    const int attributesPerElement;
    juce::int64 counted = 0; // against maximumElements
    std::vector<Open> open;
};

std::unique_ptr<ProjectXmlTree> ProjectXmlTree::parse (const juce::String& text, int maximumElements, int maximumDepth,
                                                       int attributesPerElement)
{
    std::unique_ptr<ProjectXmlTree> tree (new ProjectXmlTree());
    tree->text = text;
    Builder builder (tree->elements, maximumElements, attributesPerElement);
    const auto check = corvane::xml_depth_limit::checkStructure (tree->text, maximumDepth, &builder);
    if (check.outcome != corvane::xml_depth_limit::Outcome::accepted || tree->elements.empty())
        return nullptr;

    return tree;
}

std::unique_ptr<ProjectXmlTree> ProjectXmlTree::readFile (const juce::File& file,
                                                          int maximumDepth,
                                                          juce::int64 maximumBytes,
                                                          corvane::xml_depth_limit::Outcome* outcome,
                                                          int maximumElements,
                                                          bool* tooManyElements,
                                                          int attributesPerElement,
                                                          corvane::xml_depth_limit::UncarriableReferences references)
{
    std::unique_ptr<ProjectXmlTree> tree (new ProjectXmlTree());
    // A large project's table of elements fills megabytes: room for about as many as
    // the file may hold is set aside once (room not filled costs no memory) and backed
    // by huge pages as it fills, rather than copied at each doubling.
    const auto expectedElements = (size_t) juce::jlimit<juce::int64> (0, maximumElements, juce::jmin (file.getSize(), maximumBytes) / bytesPerElementAtLeast);
    tree->elements.reserve (expectedElements);
    large_buffer_hint::adviseFreshHugePages (tree->elements.data(), expectedElements * sizeof (Element));
    Builder builder (tree->elements, maximumElements, attributesPerElement);
    // The text stays where it is when the checked value moves, so the elements the
    // builder recorded point into the tree's own copy.
    tree->file = corvane::xml_depth_limit::readCheckedFileText (file, maximumDepth, maximumBytes, &builder, references);
    if (outcome != nullptr)
        *outcome = tree->file.outcome;
    if (tooManyElements != nullptr)
        *tooManyElements = builder.stoppedAtMaximum;

    if (tree->file.outcome != corvane::xml_depth_limit::Outcome::accepted || tree->elements.empty())
        return nullptr;

    return tree;
}

void ProjectXmlTree::readAttributes (const Element& e, std::vector<Attribute>& into)
{
    into.clear();
    into.reserve ((size_t) juce::jlimit (0, defaultAttributesPerElement, e.numAttributes));
    Pointer p (e.tag + e.tagBytes);
    Attribute a {};
    for (int i = 0; i < e.numAttributes && readAttribute (p, a) == Next::attribute; ++i)
        into.push_back (a);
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

bool ProjectXmlTree::changedValueBytes (const Attribute& a, std::string& raw) const
{
    const auto& changes = file.conversions();
    if (changes.empty() || ! file.allConversionsKept())
        return false;

    const auto* start = file.text().getAddress();
    const auto from = (juce::uint32) (a.value - start);
    const auto to = from + (juce::uint32) a.valueBytes;
    auto change = std::lower_bound (changes.begin(), changes.end(), from,
                                    [] (const corvane::strict_utf8::Conversion& c, juce::uint32 offset)
                                    { return c.textOffset < offset; });
    if (change == changes.end() || change->textOffset >= to)
        return false;

    raw.clear();
    auto at = from;
    for (; change != changes.end() && change->textOffset < to; ++change)
    {
        raw.append (start + at, change->textOffset - at);
        raw.append (reinterpret_cast<const char*> (change->raw), change->rawBytes);
        at = change->textOffset + change->textBytes;
    }
    raw.append (start + at, to - at);
    return true;
}
