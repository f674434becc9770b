// What an export must never do to the user's files, decided before it writes: the
// regions it cannot find, the open project, the files it reads and folders that are
// links out of the export folder. Files are compared by identity, never by path text.

#include "export/CorvaneExporter.h"

#include "model/FileIdentity.h"
#include "model/SampleMapSourceFileResolver.h"

#include <unordered_set>

const char* const CorvaneExporter::sourceLeadIn = "The export would replace samples that this map plays: ";
const char* const CorvaneExporter::openProjectLeadIn = "The export would replace the open project: ";
const char* const CorvaneExporter::linkedFolderLeadIn = "The export would write through a link to a folder outside the export folder: ";

namespace
{
// The folders above a canonical path, nearest first, each in turn to `visit` until it
// returns true.
template <typename Visit>
bool anyFolderAbove (std::string path, Visit&& visit)
{
    for (auto slash = path.rfind ('/'); slash != std::string::npos && slash > 0; slash = path.rfind ('/'))
    {
        path.resize (slash);

        if (visit (path))
            return true;
    }

    return false;
}

// Where a planned folder leads: a link (even one whose target is missing) to where it
// points, anything else to its own canonical path.
std::string whereFolderLeads (const juce::File& folder)
{
    if (folder.isSymbolicLink())
    {
        const auto linked = folder.getLinkedTarget();

        if (linked != folder)
            return file_identity::canonicalPath (linked);
    }

    return file_identity::canonicalPath (folder);
}
} // namespace

juce::File CorvaneExporter::findSourceInPlannedOutputs (const juce::Array<PlannedOutput>& outputs, const CorvaneProjectDocument::Data& data)
{
    // Each read file is looked up among the planned entries, then each folder above it:
    // regions times folder depth lookups, never regions times entries.
    // Planned entries and sources share a few folders, each resolved once.
    file_identity::Resolver resolver;
    file_identity::Set planned;

    for (const auto& o : outputs)
        if (o.file.getFullPathName().isNotEmpty())
            planned.add (o.file, resolver);

    if (planned.isEmpty())
        return {};

    const auto isPlannedOrInside = [&] (const juce::File& file)
    {
        const auto path = resolver.canonicalPath (file);

        if (planned.contains (file_identity::deviceAndInode (file), path))
            return true;

        return anyFolderAbove (path, [&] (const std::string& folder)
                               { return planned.contains (std::nullopt, folder); });
    };

    // A source that many regions play is looked up once.
    std::unordered_set<juce::String> checked;

    for (const auto& region : buildExportRegions (data))
    {
        if (checked.insert (region.sourceFile.getFullPathName()).second && isPlannedOrInside (region.sourceFile))
            return region.sourceFile;

        if (region.sourceSfzFile.isNotEmpty())
            if (const auto sfz = SampleMapSourceFileResolver::getExistingFile (region.sourceSfzFile); sfz != juce::File() && isPlannedOrInside (sfz))
                return sfz;
    }

    return {};
}

juce::String CorvaneExporter::describeRegionsWithoutAudio (const CorvaneProjectDocument::Data& data)
{
    constexpr int namesShown = 5;
    juce::StringArray names;
    int missing = 0;

    for (int i = 0; i < data.sampleMap.regions.size(); ++i)
    {
        const auto& region = data.sampleMap.regions.getReference (i);

        if (SampleMapSourceFileResolver::getProjectRegionSourceFile (region) != juce::File())
            continue;

        if (++missing > namesShown)
            continue;

        auto name = region.name.trim();

        if (name.isEmpty())
            name = juce::File::isAbsolutePath (region.filePath) ? juce::File (region.filePath).getFileName() : region.filePath.trim();

        names.add (name.isNotEmpty() ? name : "Region " + juce::String (i + 1));
    }

    if (missing == 0)
        return {};

    if (missing == 1)
        return "The audio of the region " + names[0] + " can't be found, so it can't be exported.";

    auto text = "The audio of " + juce::String (missing) + " regions can't be found, so they can't be exported: " + names.joinIntoString (", ");

    if (missing > namesShown)
        text << " and " << (missing - namesShown) << " more";

    return text + ".";
}

juce::String CorvaneExporter::findExportRefusal (const juce::Array<PlannedOutput>& planned,
                                                 const juce::File& target,
                                                 const CorvaneProjectDocument::Data& data,
                                                 const juce::File& openProjectFile)
{
    if (auto missing = describeRegionsWithoutAudio (data); missing.isNotEmpty())
        return missing;

    if (openProjectFile.getFullPathName().isNotEmpty())
    {
        file_identity::Resolver resolver;
        file_identity::Set project;
        project.add (openProjectFile, resolver);

        for (const auto& o : planned)
            if (o.file.getFullPathName().isNotEmpty()
                && project.contains (file_identity::deviceAndInode (o.file), resolver.canonicalPath (o.file)))
                return juce::String (openProjectLeadIn) + openProjectFile.getFileName();
    }

    if (const auto source = findSourceInPlannedOutputs (planned, data); source != juce::File())
        return juce::String (sourceLeadIn) + source.getFileName();

    // The samples folder and the compact layout's folder lie in the target; a link
    // there to anywhere else would have the export replace files outside it.
    const auto inside = file_identity::canonicalPath (target);

    for (const auto& o : planned)
        if (o.isFolder && o.file.getFullPathName().isNotEmpty() && o.file.isAChildOf (target)
            && ! file_identity::isSameOrInside (whereFolderLeads (o.file), inside))
            return juce::String (linkedFolderLeadIn) + o.file.getFileName();

    return {};
}
