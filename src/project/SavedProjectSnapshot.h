#pragma once

#include "project/CorvaneProjectDocument.h"

#include <cstdint>
#include <optional>

// The project as it was last saved or opened, for the unsaved mark and every unsaved
// question, without holding or writing the project's text.
//
// The sample map's part that the file keeps (regions, layers, templates, the
// instrument) is known by its version (SampleMapDocument::getMapVersion): the map is
// as saved exactly when it has the version it had then, which undo and redo give back.
// Everything else the file keeps (the project name, the Creator's part) lies outside
// the map's history and is compared field by field. What the user looks at (the page
// shown, the canvas view, the selections of the map and of the Creator's plan) is kept
// by the file but counts for nothing: changing it leaves nothing a user would lose.
//
// A check costs the comparison of those few settings, never a copy of the map. Message
// thread (not thread-safe); a plain value.
class SavedProjectSnapshot
{
public:
    // Remembers the project as saved: the map's version then (none for a map that is
    // not the one the file holds, which no version matches) and the rest of the project
    // (`project`; its sample map's lists are not looked at and not kept). A copy that
    // shares nothing with `project` (parent source descriptors are copied, not shared).
    void remember (std::optional<std::uint64_t> mapVersion, CorvaneProjectDocument::Data project);

    // True when nothing is remembered, when the map has another version, or when the
    // rest of `current` differs from the remembered rest beyond the view: booleans,
    // integers and texts by value, reals bit for bit (so 0.0 and -0.0, which are
    // written differently, differ), parent source chains level by level.
    bool differsFrom (std::uint64_t mapVersion, const CorvaneProjectDocument::Data& current) const;

private:
    bool remembered = false;
    std::optional<std::uint64_t> savedMapVersion;
    CorvaneProjectDocument::Data savedProject;
};
