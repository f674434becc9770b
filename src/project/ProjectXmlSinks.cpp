#include "project/ProjectXmlSinks.h"

#include "model/StrictUtf8.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace project_xml
{
namespace
{
// The characters JUCE's writer copies as they are; every other one is written as a
// reference.
struct LegalCharacters
{
    bool table[128] {};

    constexpr LegalCharacters()
    {
        for (int c = 0; c < 128; ++c)
            table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');

        for (const char c : " .,;:-()_+=?!$#@[]/|*%~{}'\\")
            if (c != 0)
                table[(int) c] = true;
    }
};

constexpr LegalCharacters legal;

// The buffer handed to the stream in pieces of about this size.
constexpr size_t bufferBytes = 64 * 1024;

// The attribute line's length past which JUCE's default format starts a new line.
constexpr juce::int64 lineWrapLength = 60;
} // namespace

//==============================================================================
namespace
{
// The bytes JUCE's writer makes of one character of an attribute's text.
size_t escapedBytesOfCharacter (juce::uint32 c) noexcept
{
    switch (c)
    {
        case '&':
            return 5; // &amp;
        case '"':
            return 6; // &quot;
        case '>':
        case '<':
            return 4; // &gt; &lt;
        default:
            break;
    }

    if (c < 128 && legal.table[c])
        return 1;

    // "&#", the decimal digits, ";"
    size_t digits = 1;
    for (auto rest = c / 10; rest != 0; rest /= 10)
        ++digits;
    return 3 + digits;
}
} // namespace

//==============================================================================
juce::String AttributeList::textOf (double value)
{
    // A map repeats a few values (gains, tunings, zero above all) in every region: the
    // texts last made on this thread are kept, one in each of a few slots chosen by the
    // value's bits. Kept per thread, so that threads counting parts of one map share
    // no string.
    struct Made
    {
        juce::uint64 bits = 0;
        juce::String text;
    };
    thread_local std::array<Made, 16> made;

    juce::uint64 bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    // Every bit mixed into the slot's four: a float widened to a double has its low
    // 29 bits clear, and round values differ in a few high ones.
    auto& slot = made[(size_t) ((bits * 0x9e3779b97f4a7c15ULL) >> 60)];
    if (slot.text.isEmpty() || slot.bits != bits)
    {
        slot.bits = bits;
        slot.text = juce::var (value).toString();
    }
    return slot.text;
}

juce::int64 AttributeList::escapedBytesOf (const juce::String& value) noexcept
{
    const auto* text = value.toRawUTF8();
    return escapedBytesOf (text, text + value.getNumBytesAsUTF8());
}

juce::int64 AttributeList::decimalBytesOf (juce::int64 value) noexcept
{
    auto magnitude = value < 0 ? (juce::uint64) 0 - (juce::uint64) value : (juce::uint64) value;
    juce::int64 length = value < 0 ? 2 : 1;
    for (magnitude /= 10; magnitude != 0; magnitude /= 10)
        ++length;
    return length;
}

juce::int64 AttributeList::bytesOfName (const juce::Identifier& name) noexcept
{
    const auto* text = name.getCharPointer().getAddress();
    auto& known = knownNames[(size_t) ((reinterpret_cast<std::uintptr_t> (text) >> 3) % knownNames.size())];
    if (known.text != text)
        known = { text, (juce::int64) std::strlen (text) };
    return known.bytes;
}

juce::int64 AttributeList::escapedBytesOf (const char* text, const char* end) noexcept
{
    // As XmlTextSink::putEscaped writes it.
    const auto* p = text;
    juce::int64 bytes = 0;
    for (;;)
    {
        const auto* run = p;
        while (*p > 0 && legal.table[(int) *p])
            ++p;
        bytes += p - run;

        if (*p == 0)
            return bytes;

        // A character of two bytes (U+0080 to U+07FF: accented letters), the most
        // common one past ASCII, is always well formed: "&#" and three or four digits
        // and ";".
        const auto lead = (unsigned char) p[0];
        if (lead >= 0xc2 && lead <= 0xdf && end - p >= 2 && ((unsigned char) p[1] & 0xc0) == 0x80)
        {
            const auto c = ((juce::uint32) (lead & 0x1f) << 6) | ((unsigned char) p[1] & 0x3f);
            bytes += c < 1000 ? 6 : 7;
            p += 2;
            continue;
        }

        bytes += (juce::int64) escapedBytesOfCharacter ((juce::uint32) corvane::strict_utf8::nextCharacter (p, end));
    }
}

juce::int64 AttributeList::escapedBytesOf (const std::string& value) noexcept
{
    // As XmlTextSink::putEscapedBytes writes it.
    juce::int64 bytes = 0;
    for (const char byte : value)
    {
        const auto c = (unsigned char) byte;
        bytes += (c >= 0x80 || legal.table[c]) ? 1 : (juce::int64) escapedBytesOfCharacter (c);
    }
    return bytes;
}

//==============================================================================
AttributeList& XmlTreeSink::start (const juce::String& tag)
{
    applyAttributes();

    auto element = std::make_unique<juce::XmlElement> (tag);
    auto* raw = element.get();

    if (! open.empty())
        open.back().children.push_back (std::move (element));
    else if (outerParent != nullptr)
        outerParent->addChildElement (element.release());
    else
        document = std::move (element);

    open.push_back ({ raw, {} });
    attributesFor = raw;
    attributes.clear();
    return attributes;
}

void XmlTreeSink::end()
{
    applyAttributes();

    auto closing = std::move (open.back());
    open.pop_back();

    for (auto it = closing.children.rbegin(); it != closing.children.rend(); ++it)
        closing.element->prependChildElement (it->release());
}

void XmlTreeSink::applyAttributes()
{
    if (attributesFor == nullptr)
        return;

    // Made readable as the text sink writes it (JUCE's writer would write a
    // surrogate as a reference the reader refuses).
    for (const auto& a : attributes.all())
    {
        if (a.isInteger)
            attributesFor->setAttribute (*a.name, juce::String (a.integer));
        else if (corvane::strict_utf8::needsCleaning (a.value))
        {
            attributesFor->setAttribute (*a.name, corvane::strict_utf8::cleaned (a.value));
            ++cleanedTexts;
        }
        else
        {
            attributesFor->setAttribute (*a.name, a.value);
        }
    }

    attributes.clear();
    attributesFor = nullptr;
}

//==============================================================================
XmlTextSink::XmlTextSink (juce::OutputStream& destination, juce::int64 maximumBytes)
    : out (&destination), maximum (maximumBytes)
{
    buffer.reserve (bufferBytes);
    putHeader();
}

XmlTextSink::XmlTextSink (juce::int64 maximumBytes)
    : out (nullptr), maximum (maximumBytes), attributes (true)
{
    putHeader();
}

XmlTextSink::XmlTextSink (juce::int64 maximumBytes, int indent)
    : out (nullptr), maximum (maximumBytes), baseIndent (indent), attributes (true)
{
}

XmlTextSink XmlTextSink::itemCounter (juce::int64 maximumBytes, int indent)
{
    return XmlTextSink (maximumBytes, indent);
}

void XmlTextSink::putHeader()
{
    static constexpr char header[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";
    put (header, sizeof (header) - 1);
}

XmlTextSink::~XmlTextSink() = default;

AttributeList& XmlTextSink::start (const juce::String& tag)
{
    const int indent = indentOfChildren();
    if (! open.empty())
    {
        openParentForChild();
        putNewLine();
    }

    open.push_back ({ &tag, indent, false });
    attributes.clear();
    return attributes;
}

void XmlTextSink::openParentForChild()
{
    auto& parent = open.back();
    if (! parent.startWritten)
    {
        writeStartTag (parent, true);
        parent.startWritten = true;
    }
}

void XmlTextSink::addChildBytes (juce::int64 items, juce::int64 bytes, bool pastLimit)
{
    jassert (out == nullptr && ! open.empty());
    if (items <= 0)
        return;

    openParentForChild();
    // Each item after its line end.
    const auto total = bytes + 2 * items;
    if (full || pastLimit || total > maximum - made)
    {
        full = true;
        return;
    }
    made += total;
}

void XmlTextSink::end()
{
    const auto closing = std::move (open.back());
    open.pop_back();

    if (! closing.startWritten)
    {
        writeStartTag (closing, false);
        return;
    }

    putNewLine();
    putSpaces ((size_t) closing.indent);
    put ("</", 2);
    put (closing.tag->toRawUTF8(), closing.tag->getNumBytesAsUTF8());
    put ('>');
}

bool XmlTextSink::finish()
{
    putNewLine();
    flushBuffer();
    return ! full && ! streamFailed;
}

void XmlTextSink::writeStartTag (const Open& element, bool hasChildren)
{
    putSpaces ((size_t) element.indent);
    put ('<');
    put (element.tag->toRawUTF8(), element.tag->getNumBytesAsUTF8());

    // As JUCE wraps them: a new line, indented under the first attribute, once the
    // attributes written on the current line pass the wrap length.
    const auto attributeIndent = (size_t) (element.indent + element.tag->length() + 1);
    juce::int64 lineLength = 0;

    // A list that measures holds each attribute's bytes: the line is counted, never made.
    for (const auto& a : attributes.allMeasured())
    {
        if (lineLength > lineWrapLength)
        {
            putNewLine();
            putSpaces (attributeIndent);
            lineLength = 0;
        }

        // ' ', the name, '=', the quoted value.
        const auto bytes = 4 + a.nameBytes + a.valueBytes;
        take ((size_t) bytes);
        lineLength += bytes;
    }

    for (const auto& a : attributes.all())
    {
        if (lineLength > lineWrapLength)
        {
            putNewLine();
            putSpaces (attributeIndent);
            lineLength = 0;
        }

        const auto before = made;
        const auto* name = a.name->getCharPointer().getAddress();
        const auto nameBytes = std::strlen (name);
        put (' ');
        put (name, nameBytes);
        put ("=\"", 2);
        if (a.isInteger)
            putInteger (a.integer);
        else if (a.bytes.empty())
            putEscaped (a.value);
        else
            putEscapedBytes (a.bytes);
        put ('"');
        lineLength += made - before;
    }

    attributes.clear();

    if (hasChildren)
        put ('>');
    else
        put ("/>", 2);
}

void XmlTextSink::putEscaped (const juce::String& text)
{
    const auto* p = text.toRawUTF8();
    const auto* end = p + text.getNumBytesAsUTF8();
    bool cleaned = false;

    for (;;)
    {
        // A run of characters copied as they are.
        const auto* run = p;
        while (*p > 0 && legal.table[(int) *p])
            ++p;
        if (p != run)
            put (run, (size_t) (p - run));

        if (*p == 0)
            break;

        // Read as the project reader decodes a file's bytes, so that what is written
        // reads back: a surrogate (which no reference may name) is written as U+FFFD,
        // a byte that is not UTF-8 (a name as JUCE reads it from disk) as its
        // Windows-1252 character.
        const auto* characterStart = p;
        bool replaced = false;
        const auto c = (juce::uint32) corvane::strict_utf8::nextCharacter (p, end, &replaced);
        if (replaced || (c >= 0x80 && ! corvane::strict_utf8::isValid (characterStart, (size_t) (p - characterStart))))
            cleaned = true;

        putMarkupCharacter (c);
    }

    if (cleaned)
        ++cleanedTexts;
}

// The bytes as they are, but for the characters markup needs escaped; bytes from
// 0x80 up are copied, so the reader meets them as the file held them before.
void XmlTextSink::putEscapedBytes (const std::string& bytes)
{
    for (const char byte : bytes)
    {
        const auto c = (unsigned char) byte;
        if (c >= 0x80 || legal.table[c])
        {
            put (byte);
            continue;
        }

        putMarkupCharacter (c);
    }
}

// A character markup needs escaped, as its entity or, for the rest (new lines
// included: an attribute keeps them as references), as a numeric reference.
void XmlTextSink::putMarkupCharacter (juce::uint32 c)
{
    if (out == nullptr)
    {
        take (escapedBytesOfCharacter (c));
        return;
    }

    switch (c)
    {
        case '&':
            put ("&amp;", 5);
            break;
        case '"':
            put ("&quot;", 6);
            break;
        case '>':
            put ("&gt;", 4);
            break;
        case '<':
            put ("&lt;", 4);
            break;
        default:
        {
            put ("&#", 2);
            putInteger ((juce::int64) c);
            put (';');
            break;
        }
    }
}

// In decimal, as juce::String writes an integer.
void XmlTextSink::putInteger (juce::int64 value)
{
    auto magnitude = value < 0 ? (juce::uint64) 0 - (juce::uint64) value : (juce::uint64) value;
    if (out == nullptr)
    {
        size_t length = value < 0 ? 2 : 1;
        for (auto rest = magnitude / 10; rest != 0; rest /= 10)
            ++length;
        take (length);
        return;
    }

    char digits[24];
    auto* end = digits + sizeof (digits);
    auto* p = end;
    // Worked on the magnitude as unsigned, which holds the lowest value's too.
    do
    {
        *--p = (char) ('0' + (int) (magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--p = '-';
    put (p, (size_t) (end - p));
}

// Counts `size` more bytes; false when they pass the limit (the sink is full from
// then on) or there is no stream to write them to.
bool XmlTextSink::take (size_t size)
{
    if (full)
        return false;

    if ((juce::int64) size > maximum - made)
    {
        full = true;
        return false;
    }

    made += (juce::int64) size;
    return out != nullptr;
}

void XmlTextSink::put (const char* bytes, size_t size)
{
    if (! take (size))
        return;

    if (buffer.size() + size > bufferBytes)
        flushBuffer();

    // A long run (a plug-in's state, say) goes to the stream as it is, never into
    // the buffer whole.
    if (size >= bufferBytes)
    {
        if (! streamFailed && ! out->write (bytes, size))
            streamFailed = true;
        return;
    }

    buffer.append (bytes, size);
}

void XmlTextSink::putSpaces (size_t count)
{
    static constexpr char spaces[] = "                                                                ";
    while (count > 0)
    {
        const auto n = juce::jmin (count, sizeof (spaces) - 1);
        put (spaces, n);
        count -= n;
    }
}

void XmlTextSink::flushBuffer()
{
    if (! buffer.empty() && ! streamFailed && out != nullptr && ! out->write (buffer.data(), buffer.size()))
        streamFailed = true;

    buffer.clear();
}
} // namespace project_xml
