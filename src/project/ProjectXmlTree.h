#pragma once

#include "model/XmlDepthLimit.h"

#include <juce_core/juce_core.h>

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
// Only for text that corvane::xml_depth_limit::checkStructure accepted: for such text
// the tree holds exactly the elements and attributes JUCE's reader builds (same
// order, repeated attribute names kept, text, comments and CDATA left out), and an
// attribute's decoded text is the one JUCE's reader gives. Plain value, any thread.
class ProjectXmlTree
{
public:
    // Null when the text holds no document element (text the check refused), or more
    // elements than maximumElements.
    static std::unique_ptr<ProjectXmlTree> parse (const juce::String& checkedText, int maximumElements = defaultMaximumElements);
    // The same for a file's checked text, which the tree then owns.
    static std::unique_ptr<ProjectXmlTree> parse (corvane::xml_depth_limit::CheckedFileText checkedFile,
                                                  int maximumElements = defaultMaximumElements);

    // A project of a million regions holds a few million elements.
    static constexpr int defaultMaximumElements = 16 * 1024 * 1024;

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
    // `into` held.
    static void readAttributes (const Element& e, std::vector<Attribute>& into);

    // The tag compared as juce::String::equalsIgnoreCase compares it.
    bool tagEqualsIgnoreCase (const Element& e, juce::StringRef tag) const;

    // The decoded text of an attribute value, as JUCE's reader makes it.
    static juce::String decodedValue (const Attribute& a);

private:
    ProjectXmlTree() = default;
    static std::unique_ptr<ProjectXmlTree> build (std::unique_ptr<ProjectXmlTree> tree, juce::CharPointer_UTF8 text, int maximumElements);

    // One of them owns the characters the entries point into.
    juce::String text;
    corvane::xml_depth_limit::CheckedFileText file;
    std::vector<Element> elements;
};
