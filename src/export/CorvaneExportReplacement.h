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

    // Empty when the export may go on; else the message that refuses it
    // (CorvaneExporter::findExportRefusal over every planned entry): a region without
    // audio, the open project among the entries, a file the export reads among them or
    // inside one (re-exporting an exported copy into its own place, a samples-only
    // export over its sources, a hard link of a source), a folder linked out of the
    // target.
    static juce::String refusalFor (const juce::Array<PlannedOutput>& planned, const juce::File& target,
                                    const CorvaneProjectDocument::Data& data, const juce::File& openProjectFile);

    // The lead-in of a failure to move an entry aside, followed by its file name.
    static const char* const replaceFailedLeadIn;

    // Entries that an export which never finished (the program was killed) left set
    // aside: in every folder that holds a planned entry, each hidden entry named as
    // moveAside names them that no export of this process holds now. One whose place
    // is free goes back there; the others stay as they are and are named in the
    // returned sentence (leftoversLeadIn + their names); empty when none stayed.
    // Message thread, before the planned entries are listed as existing.
    static juce::String recoverLeftovers (const juce::Array<PlannedOutput>& planned);
    static const char* const leftoversLeadIn;

    // The entries still set aside, named in one sentence for the export's outcome:
    // after a failure (keptAsideLeadIn + names) or after a cancel
    // (cancelledKeptAsideLeadIn + names). Empty when nothing is set aside.
    juce::String describeKeptAside (bool cancelled) const;
    static const char* const keptAsideLeadIn;
    static const char* const cancelledKeptAsideLeadIn;

    // The name an entry gets while it is set aside: "." + its name + ".replaced-" and
    // eight hexadecimal digits; the entry's own name for such a name, else empty.
    static juce::String originalNameOfAside (const juce::String& asideName);

    // Moves the existing entries out of the way, in list order: files (and files
    // standing where a folder is planned) and empty folders standing where a file is
    // planned. A folder in a folder's place stays. On failure puts back what it moved,
    // sets `error` to replaceFailedLeadIn + the entry's file name and returns false.
    bool moveAside (const juce::Array<PlannedOutput>& existing, juce::String& error);

    // Remembers the planned entries that don't exist yet (before moveAside), so that a
    // failed or cancelled export takes away what it made of them. Without it only the
    // places of moved entries are cleared.
    void noteNewEntries (const juce::Array<PlannedOutput>& planned);

    // After a successful export: deletes what was moved aside (never a folder that
    // holds anything) and keeps the new entries.
    void discard();

    // After a failed or cancelled export: removes what the export made of the new
    // entries, newest first, and what it left at the places of the moved entries
    // (files, and folders once empty), then moves the entries back. False when an
    // entry could not go back; it then stays beside its place under its aside name.
    bool restore();

    // The entries set aside now: where each came from and where it is.
    struct Moved
    {
        juce::File original;
        juce::File aside;
    };
    const juce::Array<Moved>& getMoved() const noexcept { return moved; }

private:
    void removeNewEntries();

    juce::Array<Moved> moved;
    juce::Array<juce::File> created;

    JUCE_DECLARE_NON_COPYABLE (CorvaneExportReplacement)
};
