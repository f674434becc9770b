#include "export/CorvaneExportReplacement.h"

#include <cstdio>
#include <mutex>
#include <set>

const char* const CorvaneExportReplacement::replaceFailedLeadIn = "Couldn't replace the existing export item: ";
const char* const CorvaneExportReplacement::leftoversLeadIn =
    "An earlier export that didn't finish set these items aside, and their places are taken now, so they were left as they are: ";
const char* const CorvaneExportReplacement::keptAsideLeadIn =
    "Some replaced export items couldn't be put back and are kept beside their places as: ";
const char* const CorvaneExportReplacement::cancelledKeptAsideLeadIn =
    "The export was cancelled, but some replaced export items couldn't be put back and are kept beside their places as: ";

namespace
{
const juce::String asideMark (".replaced-");
constexpr int asideDigits = 8;

// The entries set aside by the exports of this process that are still running: the
// recovery of leftovers never takes one of those for a leftover. Any thread.
std::mutex heldMutex;
std::set<juce::String> held;

void hold (const juce::File& aside)
{
    const std::lock_guard lock (heldMutex);
    held.insert (aside.getFullPathName());
}

void release (const juce::File& aside)
{
    const std::lock_guard lock (heldMutex);
    held.erase (aside.getFullPathName());
}

bool isHeld (const juce::File& aside)
{
    const std::lock_guard lock (heldMutex);
    return held.count (aside.getFullPathName()) != 0;
}

// A hidden name beside the entry that no export plans: "." + name + ".replaced-" + 8
// hexadecimal digits.
juce::File asideFor (const juce::File& entry)
{
    for (;;)
    {
        const auto candidate = entry.getSiblingFile ("." + entry.getFileName() + asideMark
                                                     + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', asideDigits));

        if (! candidate.exists() && ! candidate.isSymbolicLink())
            return candidate;
    }
}

bool isTaken (const juce::File& place)
{
    return place.exists() || place.isSymbolicLink();
}

// Renames without following links and without deleting anything at the destination.
bool renameEntry (const juce::File& from, const juce::File& to)
{
    return ! isTaken (to) && std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

juce::String namesEndingASentence (const juce::StringArray& names)
{
    return names.joinIntoString (", ") + ".";
}
} // namespace

juce::String CorvaneExportReplacement::originalNameOfAside (const juce::String& asideName)
{
    const int markAt = asideName.length() - asideDigits - asideMark.length();

    if (! asideName.startsWithChar ('.') || markAt < 2 || asideName.substring (markAt, markAt + asideMark.length()) != asideMark)
        return {};

    if (! asideName.substring (markAt + asideMark.length()).containsOnly ("0123456789abcdefABCDEF"))
        return {};

    return asideName.substring (1, markAt);
}

juce::String CorvaneExportReplacement::recoverLeftovers (const juce::Array<PlannedOutput>& planned)
{
    std::set<juce::String> folders;

    for (const auto& o : planned)
        if (o.file.getFullPathName().isNotEmpty())
            folders.insert (o.file.getParentDirectory().getFullPathName());

    juce::StringArray stayed;

    for (const auto& path : folders)
    {
        const juce::File folder (path);

        if (! folder.isDirectory())
            continue;

        for (const auto& aside : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*" + asideMark + "*",
                                                        juce::File::FollowSymlinks::no))
        {
            const auto name = originalNameOfAside (aside.getFileName());

            if (name.isEmpty() || isHeld (aside))
                continue;

            if (! renameEntry (aside, aside.getSiblingFile (name)))
                stayed.add (aside.getFileName());
        }
    }

    return stayed.isEmpty() ? juce::String() : juce::String (leftoversLeadIn) + namesEndingASentence (stayed);
}

juce::String CorvaneExportReplacement::describeKeptAside (bool cancelled) const
{
    if (moved.isEmpty())
        return {};

    juce::StringArray names;

    for (const auto& m : moved)
        names.add (m.aside.getFileName());

    return juce::String (cancelled ? cancelledKeptAsideLeadIn : keptAsideLeadIn) + namesEndingASentence (names);
}

CorvaneExportReplacement::~CorvaneExportReplacement()
{
    restore();
}

juce::Array<CorvaneExportReplacement::PlannedOutput> CorvaneExportReplacement::existingEntries (const juce::Array<PlannedOutput>& planned)
{
    juce::Array<PlannedOutput> existing;

    for (const auto& o : planned)
        if (o.file.getFullPathName().isNotEmpty() && isTaken (o.file))
            existing.add (o);

    return existing;
}

juce::String CorvaneExportReplacement::promptMessage (const juce::Array<PlannedOutput>& existing)
{
    if (existing.size() == 1)
        return "There's already an export item called:\n" + existing.getFirst().file.getFileName() + "\n\nDo you want to replace it?";

    juce::String message ("Some export items already exist and will be replaced:\n");

    for (int i = 0; i < juce::jmin (4, existing.size()); ++i)
        message << "- " << existing.getReference (i).file.getFileName() << "\n";

    if (existing.size() > 4)
        message << "- +" << juce::String (existing.size() - 4) << " more\n";

    return message + "\nDo you want to replace them?";
}

juce::String CorvaneExportReplacement::refusalFor (const juce::Array<PlannedOutput>& planned, const juce::File& target,
                                                   const CorvaneProjectDocument::Data& data, const juce::File& openProjectFile)
{
    return CorvaneExporter::findExportRefusal (planned, target, data, openProjectFile);
}

bool CorvaneExportReplacement::moveAside (const juce::Array<PlannedOutput>& existing, juce::String& error)
{
    for (const auto& entry : existing)
    {
        const auto& file = entry.file;

        // Gone meanwhile, or inside a folder moved already.
        if (file.getFullPathName().isEmpty() || ! isTaken (file))
            continue;

        // A planned folder (or a link to one) is written into; its planned files are
        // entries of their own.
        if (entry.isFolder && file.isDirectory())
            continue;

        // A folder where a file goes: only an empty one may go.
        if (file.isDirectory() && ! file.isSymbolicLink() && file.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") != 0)
        {
            restore();
            error = juce::String (replaceFailedLeadIn) + file.getFileName();
            return false;
        }

        const auto aside = asideFor (file);

        if (! renameEntry (file, aside))
        {
            restore();
            error = juce::String (replaceFailedLeadIn) + file.getFileName();
            return false;
        }

        hold (aside);
        moved.add ({ file, aside });
    }

    return true;
}

void CorvaneExportReplacement::noteNewEntries (const juce::Array<PlannedOutput>& planned)
{
    for (const auto& o : planned)
        if (o.file.getFullPathName().isNotEmpty() && ! isTaken (o.file))
            created.add (o.file);
}

void CorvaneExportReplacement::removeNewEntries()
{
    // Newest first, so that a folder the export made is empty by the time it comes up.
    // Only a file, a link or an empty folder goes: deleteFile removes no folder with
    // contents, so nothing put into a new folder by anyone else is lost.
    for (int i = created.size(); --i >= 0;)
    {
        const auto& file = created.getReference (i);

        if (file.exists() || file.isSymbolicLink())
            file.deleteFile();
    }

    created.clear();
}

void CorvaneExportReplacement::discard()
{
    created.clear();

    for (const auto& m : moved)
    {
        m.aside.deleteFile(); // a file, a link, or a folder that was empty
        release (m.aside);
    }

    moved.clear();
}

bool CorvaneExportReplacement::restore()
{
    removeNewEntries();
    bool allBack = true;

    for (int i = moved.size(); --i >= 0;)
    {
        const auto m = moved.getReference (i);

        // What the export left in the entry's place: a file goes; a folder only when
        // empty (deleteFile removes no folder with contents).
        if (m.original.exists() || m.original.isSymbolicLink())
            m.original.deleteFile();

        if (renameEntry (m.aside, m.original))
        {
            release (m.aside);
            moved.remove (i);
        }
        else
            allBack = false;
    }

    return allBack;
}
