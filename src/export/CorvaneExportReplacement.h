#pragma once

#include "export/CorvaneExporter.h"
#include "project/CorvaneProjectDocument.h"

#include <juce_core/juce_core.h>

// What "Replace" does with the planned entries of an export that exist already. Nothing
// the user made is ever deleted on the way: an export that would replace the samples
// the map itself plays is refused; entries in the way are moved aside (renamed beside
// themselves) before the export and deleted only once it has succeeded, or put back
// when it failed or was cancelled. A folder is never deleted with its contents: a
// planned folder that exists is kept and written into (its planned files are entries
// of their own), and a folder standing where a file is planned is moved aside only
// when it is empty.
//
// One object per export. moveAside runs on the message thread before the export;
// discard or restore runs once afterwards, on any one thread.
class CorvaneExportReplacement
{
public:
    using PlannedOutput = CorvaneExporter::PlannedOutput;

    CorvaneExportReplacement() = default;
    // Puts back whatever is still set aside (as restore does).
    ~CorvaneExportReplacement();

    // The planned entries whose path is not empty and exists, in list order.
    static juce::Array<PlannedOutput> existingEntries (const juce::Array<PlannedOutput>& planned);

    // The replace prompt's message for the existing entries (their file names).
    static juce::String promptMessage (const juce::Array<PlannedOutput>& existing);

    // Empty when the export may replace the existing entries; else the message that
    // refuses it: the first export region's source that is an existing entry or lies
    // inside one (re-exporting an exported copy into its own place, a samples-only
    // export over its sources).
    static juce::String refusalFor (const juce::Array<PlannedOutput>& existing, const CorvaneProjectDocument::Data& data);

    // The lead-in of the refusal, followed by the source's file name.
    static const char* const refusalLeadIn;
    // The lead-in of a failure to move an entry aside, followed by its file name.
    static const char* const replaceFailedLeadIn;

    // Moves the existing entries out of the way, in list order: files (and files
    // standing where a folder is planned) and empty folders standing where a file is
    // planned. A folder in a folder's place stays. On failure puts back what it moved,
    // sets `error` to replaceFailedLeadIn + the entry's file name and returns false.
    bool moveAside (const juce::Array<PlannedOutput>& existing, juce::String& error);

    // After a successful export: deletes what was moved aside (never a folder that
    // holds anything).
    void discard();

    // After a failed or cancelled export: removes what the export left at the places of
    // the moved entries (files, and folders once empty) and moves the entries back.
    // False when an entry could not go back; it then stays beside its place under its
    // aside name.
    bool restore();

    // The entries set aside now: where each came from and where it is.
    struct Moved
    {
        juce::File original;
        juce::File aside;
    };
    const juce::Array<Moved>& getMoved() const noexcept { return moved; }

private:
    juce::Array<Moved> moved;

    JUCE_DECLARE_NON_COPYABLE (CorvaneExportReplacement)
};
