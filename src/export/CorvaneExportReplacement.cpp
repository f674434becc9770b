#include "export/CorvaneExportReplacement.h"

#include <cstdio>

const char* const CorvaneExportReplacement::refusalLeadIn = "The export would replace samples that this map plays: ";
const char* const CorvaneExportReplacement::replaceFailedLeadIn = "Couldn't replace the existing export item: ";

namespace
{
// A hidden name beside the entry that no export plans: "." + name + ".replaced-" + 8
// hexadecimal digits.
juce::File asideFor (const juce::File& entry)
{
    for (;;)
    {
        const auto candidate = entry.getSiblingFile ("." + entry.getFileName() + ".replaced-"
                                                     + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', 8));

        if (! candidate.exists())
            return candidate;
    }
}

// Renames without following links and without deleting anything at the destination.
bool renameEntry (const juce::File& from, const juce::File& to)
{
    return ! to.exists() && std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}
} // namespace

CorvaneExportReplacement::~CorvaneExportReplacement()
{
    restore();
}

juce::Array<CorvaneExportReplacement::PlannedOutput> CorvaneExportReplacement::existingEntries (const juce::Array<PlannedOutput>& planned)
{
    juce::Array<PlannedOutput> existing;

    for (const auto& o : planned)
        if (o.file.getFullPathName().isNotEmpty() && o.file.exists())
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

juce::String CorvaneExportReplacement::refusalFor (const juce::Array<PlannedOutput>& existing, const CorvaneProjectDocument::Data& data)
{
    const auto source = CorvaneExporter::findSourceInPlannedOutputs (existing, data);
    return source.getFullPathName().isEmpty() ? juce::String() : juce::String (refusalLeadIn) + source.getFileName();
}

bool CorvaneExportReplacement::moveAside (const juce::Array<PlannedOutput>& existing, juce::String& error)
{
    for (const auto& entry : existing)
    {
        const auto& file = entry.file;

        // Gone meanwhile, or inside a folder moved already.
        if (file.getFullPathName().isEmpty() || ! file.exists())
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

        moved.add ({ file, aside });
    }

    return true;
}

void CorvaneExportReplacement::discard()
{
    for (const auto& m : moved)
        m.aside.deleteFile(); // a file, a link, or a folder that was empty

    moved.clear();
}

bool CorvaneExportReplacement::restore()
{
    bool allBack = true;

    for (int i = moved.size(); --i >= 0;)
    {
        const auto m = moved.getReference (i);

        // What the export left in the entry's place: a file goes; a folder only when
        // empty (deleteFile removes no folder with contents).
        if (m.original.exists() || m.original.isSymbolicLink())
            m.original.deleteFile();

        if (renameEntry (m.aside, m.original))
            moved.remove (i);
        else
            allBack = false;
    }

    return allBack;
}
