#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Where the project writer puts the elements it makes, one element at a time in
// document order: either a JUCE element tree (XmlTreeSink) or the text that JUCE's
// XmlElement::writeTo would write for that tree, written out as it is made
// (XmlTextSink), so that saving a large map never holds its whole tree or text.
namespace project_xml
{
// One element's attributes in the order they are set, each as the text that the
// overload of juce::XmlElement::setAttribute of the same argument type makes.
// Names are never repeated (the writer sets each once), and each name is held by
// address: it must outlive the list's next clear (the writer's names are constants).
//
// A list that measures (the one a counting XmlTextSink hands out) keeps no text: each
// value is measured as it is set, as the bytes its escaped text will take, so that
// counting a large map copies none of its strings.
class AttributeList
{
public:
    struct Entry
    {
        const juce::Identifier* name;
        juce::String value;
        // When not empty: the bytes the text sink writes instead of `value` (a path
        // whose file is named by bytes that are not UTF-8; `value` is its text as read).
        std::string bytes;
        // An integer is kept as its number (`value` stays empty) and written in
        // decimal as juce::String writes it, so that a large map makes no text of
        // its numbers until they are written.
        bool isInteger = false;
        juce::int64 integer = 0;

        juce::String text() const { return isInteger ? juce::String (integer) : value; }
    };

    // In a list that measures: one attribute by the bytes of its name and of its
    // escaped value.
    struct Measured
    {
        juce::int64 nameBytes;
        juce::int64 valueBytes;
    };

    AttributeList() = default;
    explicit AttributeList (bool measureValues) : measures (measureValues) {}

    void setAttribute (const juce::Identifier& name, const juce::String& value)
    {
        if (measures)
            setMeasured (name, escapedBytesOf (value));
        else
            entries.push_back ({ &name, value, {} });
    }
    void setAttribute (const juce::Identifier& name, const char* value) { setAttribute (name, juce::String (value)); }
    void setAttribute (const juce::Identifier& name, int value) { setInteger (name, value); }
    void setInteger (const juce::Identifier& name, juce::int64 value)
    {
        if (measures)
            setMeasured (name, decimalBytesOf (value));
        else
            entries.push_back ({ &name, {}, {}, true, value });
    }
    // The double's text as XmlElement writes it (var and XmlElement share JUCE's one
    // serialiser of doubles).
    void setAttribute (const juce::Identifier& name, double value) { setAttribute (name, textOf (value)); }

    void setAttributeBytes (const juce::Identifier& name, const juce::String& value, std::string bytes)
    {
        if (measures)
            setMeasured (name, escapedBytesOf (bytes));
        else
            entries.push_back ({ &name, value, std::move (bytes) });
    }

    // True for a list that measures: its values are set by their escaped bytes alone.
    bool isMeasuring() const noexcept { return measures; }

    // In a list that measures: a value whose escaped text takes `valueBytes` bytes.
    void setMeasured (const juce::Identifier& name, juce::int64 valueBytes)
    {
        jassert (measures);
        measured.push_back ({ bytesOfName (name), valueBytes });
    }

    // JUCE's text of a double, the few values a map repeats without asking JUCE again.
    static juce::String textOf (double value);

    // The bytes the text sink writes for a value: each character that markup needs
    // escaped as its entity or numeric reference (a surrogate as U+FFFD's, a byte that
    // is not UTF-8 as its Windows-1252 character's), every other one as it is.
    static juce::int64 escapedBytesOf (const juce::String& value) noexcept;
    // The same for a value written as bytes: bytes from 0x80 up are copied.
    static juce::int64 escapedBytesOf (const std::string& bytes) noexcept;
    // The same for the UTF-8 text from `text` to the terminating zero (`end` is where
    // it lies).
    static juce::int64 escapedBytesOf (const char* text, const char* end) noexcept;
    // The bytes of an integer in decimal, as juce::String writes it.
    static juce::int64 decimalBytesOf (juce::int64 value) noexcept;

    // A name made for the call would be gone before the list is read.
    template <typename Value>
    void setAttribute (juce::Identifier&&, Value&&) = delete;
    void setInteger (juce::Identifier&&, juce::int64) = delete;
    void setAttributeBytes (juce::Identifier&&, const juce::String&, std::string) = delete;

    void clear() noexcept
    {
        entries.clear();
        measured.clear();
    }
    // The attributes of a list that does not measure.
    const std::vector<Entry>& all() const noexcept { return entries; }
    // The attributes of a list that measures.
    const std::vector<Measured>& allMeasured() const noexcept { return measured; }
    size_t size() const noexcept { return entries.size() + measured.size(); }

private:
    // The length of a name's text, kept for the few dozen names a writer uses.
    juce::int64 bytesOfName (const juce::Identifier& name) noexcept;

    struct KnownName
    {
        const char* text = nullptr;
        juce::int64 bytes = 0;
    };

    bool measures = false;
    std::vector<Entry> entries;
    std::vector<Measured> measured;
    std::array<KnownName, 128> knownNames {};
};

class XmlTextSink;

class ElementSink
{
public:
    virtual ~ElementSink() = default;

    // Starts an element inside the one started last and not yet ended (the document
    // element when none is open). Its attributes are set on the list returned, all of
    // them before the next start or end. `tag` is held by address until the element
    // ends (the writer's tags are constants).
    virtual AttributeList& start (const juce::String& tag) = 0;
    // A tag made for the call would be gone before the element ends.
    AttributeList& start (juce::String&&) = delete;

    // Ends the element started last and not yet ended.
    virtual void end() = 0;

    // True once the sink takes no more (XmlTextSink past its limit): what is still
    // made is dropped, so writers of long lists may stop early.
    virtual bool isFull() const noexcept { return false; }

    // The sink when it only counts the text's bytes (an XmlTextSink without a
    // stream): a writer of a long list may then count its items apart, on several
    // threads, and add them with XmlTextSink::addChildBytes. Null otherwise.
    virtual XmlTextSink* textCounter() noexcept { return nullptr; }

    // Attribute texts that could not be written as held (a surrogate, bytes that are
    // not UTF-8) and were written as the reader will read them instead.
    int getCleanedTexts() const noexcept { return cleanedTexts; }

protected:
    int cleanedTexts = 0;
};

// Builds JUCE elements: a document element of its own, or children appended to a
// given element. Appends in constant time (a list's children are joined to it when
// the list ends), where addChildElement walks the whole list each time.
class XmlTreeSink final : public ElementSink
{
public:
    XmlTreeSink() = default;
    // Each outermost element started is appended to `parent`.
    explicit XmlTreeSink (juce::XmlElement& parent) : outerParent (&parent) {}

    AttributeList& start (const juce::String& tag) override;
    void end() override;

    // The document element, once it has ended (null with an outer parent).
    std::unique_ptr<juce::XmlElement> takeDocumentElement() { return std::move (document); }

private:
    void applyAttributes();

    struct Open
    {
        juce::XmlElement* element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    juce::XmlElement* outerParent = nullptr;
    std::unique_ptr<juce::XmlElement> document;
    std::vector<Open> open;
    AttributeList attributes;
    juce::XmlElement* attributesFor = nullptr;
};

// Writes the text of juce::XmlElement::writeTo with the default TextFormat (the
// standard declaration, an empty line, line-wrap length 60, CR LF, a line end after
// the document element) onto a stream, byte for byte, as the elements come, and at
// most `maximumBytes` of it. Sizes are counted in 64 bits.
class XmlTextSink final : public ElementSink
{
public:
    XmlTextSink (juce::OutputStream& destination, juce::int64 maximumBytes);
    // Counts the text without making it: every length (escapes and numbers too) is
    // worked out by arithmetic, none of the bytes is written anywhere.
    explicit XmlTextSink (juce::int64 maximumBytes);

    // Counts the text of elements that sit, in a whole document, at `indent` (each
    // with the line end before it left out, and without the declaration): the items of
    // a long list counted apart.
    static XmlTextSink itemCounter (juce::int64 maximumBytes, int indent);

    ~XmlTextSink() override;
    XmlTextSink (XmlTextSink&&) = default;

    AttributeList& start (const juce::String& tag) override;
    void end() override;
    bool isFull() const noexcept override { return full; }
    XmlTextSink* textCounter() noexcept override { return out == nullptr ? this : nullptr; }

    // For a counting sink: the indent of the children of the element started last,
    // and the bytes of `items` children of it counted apart (itemCounter at that
    // indent), each of which is written after a line end; `pastLimit` when a count
    // apart passed the limit.
    int indentOfChildren() const noexcept { return open.empty() ? baseIndent : open.back().indent + 2; }
    void addChildBytes (juce::int64 items, juce::int64 bytes, bool pastLimit);

    // Call once the document element has ended: writes the last line end and hands
    // the rest of the text to the stream. True when the whole text fitted within the
    // limit and the stream took every byte.
    bool finish();

    // The bytes the limit lets the sink take beyond those made so far.
    juce::int64 bytesLeft() const noexcept { return full ? 0 : maximum - made; }

    // The bytes of text made so far (beyond the limit they are counted no further
    // than the point where the sink filled up).
    juce::int64 getBytesMade() const noexcept { return made; }

private:
    struct Open
    {
        const juce::String* tag;
        int indent;
        bool startWritten;
    };

    XmlTextSink (juce::int64 maximumBytes, int indent);

    void putHeader();
    void openParentForChild();
    bool take (size_t size);
    void writeStartTag (const Open& element, bool hasChildren);
    void put (const char* bytes, size_t size);
    void put (char byte) { put (&byte, 1); }
    void putSpaces (size_t count);
    void putNewLine() { put ("\r\n", 2); }
    void putEscaped (const juce::String& text);
    void putInteger (juce::int64 value);
    void putEscapedBytes (const std::string& bytes);
    void putMarkupCharacter (juce::uint32 c);
    void flushBuffer();

    juce::OutputStream* out;
    juce::int64 maximum;
    int baseIndent = 0;
    juce::int64 made = 0;
    bool full = false;
    bool streamFailed = false;
    std::string buffer;
    std::vector<Open> open;
    AttributeList attributes;
};
} // namespace project_xml
