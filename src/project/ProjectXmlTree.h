#pragma once

#include "model/XmlDepthLimit.h"

#include <juce_core/juce_core.h>

#include <limits>
#include <string>
#include <vector>

// A read-only element tree over XML text, made for reading large project files.
//
// JUCE's reader makes one heap object per element and per attribute, and looks every
// attribute name up in the global string pool under its lock; a project of 10,000
// regions holds about 400,000 attributes, most of them short numbers that are read
// once and dropped. This tree instead keeps the text and records where each element's
// tag lies in it and how many attributes follow the tag. An element's attributes are
// found again in the text when they are read (they lie together, just after the tag),
// so a large file costs no table of them; values are decoded only when read.
//
// The tree is built while corvane::xml_depth_limit's structure check walks the text,
// so the text is walked once. Of text the check accepts the tree holds exactly the
// elements and attributes JUCE's reader builds (same order, repeated attribute names
// kept, text, comments and CDATA left out), and an attribute's decoded text is the one
// JUCE's reader gives; text the check refuses gives no tree. Plain value, any thread.
class ProjectXmlTree
{
public:
    // Null when the structure check refuses the text (elements nested deeper than
    // maximumDepth included), or when it holds more elements than maximumElements.
    // Elements are counted with their attributes: each attribute of an element beyond
    // its first `attributesPerElement` counts as one more element, so the limit bounds
    // repeated attributes as it bounds elements.
    static std::unique_ptr<ProjectXmlTree> parse (const juce::String& text,
                                                  int maximumElements = defaultMaximumElements,
                                                  int maximumDepth = std::numeric_limits<int>::max(),
                                                  int attributesPerElement = defaultAttributesPerElement);

    // The tree of a file's text, read and checked as
    // corvane::xml_depth_limit::readCheckedFileText reads and checks it; the tree owns
    // the text. Null when the file is refused (the reason in `outcome` when given; more
    // elements than maximumElements count as malformed, and set `tooManyElements`
    // when given). References to characters no text can carry are taken as
    // `references` says; accepted, each reads as U+FFFD and counts among
    // replacedCharacters().
    static std::unique_ptr<ProjectXmlTree> readFile (const juce::File& file,
                                                     int maximumDepth,
                                                     juce::int64 maximumBytes,
                                                     corvane::xml_depth_limit::Outcome* outcome = nullptr,
                                                     int maximumElements = defaultMaximumElements,
                                                     bool* tooManyElements = nullptr,
                                                     int attributesPerElement = defaultAttributesPerElement,
                                                     corvane::xml_depth_limit::UncarriableReferences references = corvane::xml_depth_limit::UncarriableReferences::refuse);

    // A project of a million regions holds a few million elements.
    static constexpr int defaultMaximumElements = 16 * 1024 * 1024;
    // More than twice the most attributes the project writer sets on one element (a
    // region's 30).
    static constexpr int defaultAttributesPerElement = 64;

    struct Attribute
    {
        const char* name; // UTF-8, not terminated
        int nameBytes;
        const char* value; // raw text between the quotes, references not decoded
        int valueBytes;
        bool hasReference; // holds an '&' reference: decode before use
    };

    struct Element
    {
        const char* tag; // UTF-8, not terminated; the attributes follow it
        int tagBytes;
        int numAttributes;
        int firstChild = -1; // index of an element, -1 for none
        int nextSibling = -1;
    };

    // The document element is element 0.
    const Element& element (int index) const noexcept { return elements[(size_t) index]; }
    int numElements() const noexcept { return (int) elements.size(); }

    // The element's attributes in the order they appear (repeats kept), replacing what
    // `into` held. Room is set aside for at most defaultAttributesPerElement of them at
    // once: an element of more grows the list as they are read, never by a count the
    // text gave.
    static void readAttributes (const Element& e, std::vector<Attribute>& into);

    // The tag compared as juce::String::equalsIgnoreCase compares it.
    bool tagEqualsIgnoreCase (const Element& e, juce::StringRef tag) const;

    // The decoded text of an attribute value, as JUCE's reader makes it.
    static juce::String decodedValue (const Attribute& a);

    // Characters of the file that no text can carry (lone surrogates, and references
    // to such characters when accepted), read as U+FFFD.
    int replacedCharacters() const noexcept { return file.replacedCharacters(); }

    // True when the file's bytes were not all UTF-8 and decoding changed some of them
    // (strict_utf8::decode's rule), as far as the changes are known.
    bool hasChangedBytes() const noexcept { return ! file.conversions().empty(); }
    // False when the file changed more bytes than are kept (see CheckedFileText), so
    // changedValueBytes knows none of them.
    bool allChangedBytesKnown() const noexcept { return file.allConversionsKept(); }

    // When decoding changed bytes of the attribute's value: true, with `raw` holding
    // the value's bytes as the file holds them (references not decoded). False, and
    // `raw` untouched, otherwise or when the changes are not known.
    bool changedValueBytes (const Attribute& a, std::string& raw) const;

private:
    ProjectXmlTree() = default;
    class Builder;

    // One of them owns the characters the entries point into.
    juce::String text;
    corvane::xml_depth_limit::CheckedFileText file;
    std::vector<Element> elements;
};
