#pragma once

#include "project/CorvaneProjectDocument.h"

#include <optional>

// The project as it was last saved or opened, for the dirty test. A project is
// changed when CorvaneProjectDocument::serialise of its current state differs from
// the text serialised then.
//
// Serialising a large project takes long (the whole element tree and its text), and
// the test runs before every New, Open and Quit. So the snapshot also keeps its own
// copy of the saved Data: when the current Data equals it value for value, the text
// would be the same and the project is unchanged without serialising anything. Any
// difference at all, also one the file would not show, is settled by comparing the
// texts as before (a different number of regions without serialising, since each is
// one element of the text; otherwise the current text is compared as it is written,
// never held whole), so the answer is always the text comparison's. The remembered
// text is made from that copy when it is first needed, not when a project is opened
// or saved (a map of 100,000 regions would spend seconds and most of a gigabyte on it).
//
// Message thread (not thread-safe); a plain value.
class SavedProjectSnapshot
{
public:
    // Remembers `data` as saved: a copy that shares nothing with it (parent source
    // descriptors are copied, not shared), whose text stands for the saved text. A
    // project handed over whole is kept without a copy of its own.
    void remember (CorvaneProjectDocument::Data data);

    // True when `current` serialises to a text other than the remembered one.
    bool differsFrom (const CorvaneProjectDocument::Data& current) const;

    // The same test with what the user looks at taken as remembered: the page shown,
    // the sample map's canvas view (visible notes, scroll position, visible
    // velocities) and its selection (selected and primary regions, shown and active
    // layers), and the Creator plan's selection. The file keeps them, but changing
    // them leaves nothing unsaved that a user would lose.
    bool differsBeyondView (CorvaneProjectDocument::Data current) const;

    // True when a project whose sample map holds `mapRegionCount` regions differs from
    // the remembered one by that count alone, or nothing is remembered: differsFrom and
    // differsBeyondView would answer true as well, so a caller can answer without
    // capturing the project. False decides nothing; the full test does.
    bool differsInMapRegionCount (int mapRegionCount) const;

    // The remembered project's text (serialised on the first call after remember).
    const juce::String& text() const;

    // Every field of both values equal: booleans, integers and texts by value, reals
    // bit for bit (so 0.0 and -0.0, which are written differently, differ), parent
    // source chains level by level. Equal values serialise to equal texts.
    static bool sameValues (const CorvaneProjectDocument::Data& a, const CorvaneProjectDocument::Data& b);

private:
    bool remembered = false;
    mutable std::optional<juce::String> savedText;
    CorvaneProjectDocument::Data savedData;
};
