#include "project/ProjectSampleLocator.h"

#include "model/SampleMapExistingFiles.h"
#include "model/SampleMapModes.h"
#include "model/SampleMapSourceFileResolver.h"
#include "model/SampleMapSourceHelpers.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace project_sample_locator
{
namespace
{
// A path the project names in bytes that are not text is held in those bytes when
// they name a file (the reader keeps it so), and so is looked at by them.
bool isExistingFile (const juce::String& path)
{
    return SampleMapSourceFileResolver::getExistingFile (path) != juce::File();
}

bool isDerivedKind (int kind) noexcept
{
    return kind == static_cast<int> (SampleMapSourceKind::slice)
           || kind == static_cast<int> (SampleMapSourceKind::advancedSynthesis);
}

// The descriptor whose file the chain's audio comes from, or null for a chain too deep
// to be real (damaged, or looping back on itself).
const SampleMapSourceDescriptor* primaryDescriptor (const SampleMapSourceDescriptor& source)
{
    const auto* descriptor = &source;

    for (int depth = 0; isDerivedKind (descriptor->kind) && descriptor->parent != nullptr; ++depth)
    {
        if (depth >= sample_map_source_helpers::maxParentChainDepth)
            return nullptr;

        descriptor = descriptor->parent.get();
    }

    return descriptor;
}

// The file found for a stored path, when it still exists: the index is built before
// the relinking, and a file may vanish in between.
juce::File existingMatch (const SampleLookupCache& cache, const juce::String& storedPath)
{
    auto found = cache.find (fileNameOfStoredPath (storedPath));
    return found != juce::File() && found.existsAsFile() ? found : juce::File();
}

bool isSfzSample (const SampleMapSourceDescriptor& descriptor) noexcept
{
    return descriptor.kind == static_cast<int> (SampleMapSourceKind::sfzSample);
}

bool isMissingPath (const juce::String& path)
{
    return path.isNotEmpty() && ! isExistingFile (path);
}

// An SFZ sample plays the sample file its SFZ named, which it keeps as its cache path
// (nothing could make that audio again), and names the SFZ as its source. Each of the
// two that is missing is looked for on its own; the sample file must be there in the
// end, and something must have been found.
bool relinkSfzSample (SampleMapSourceDescriptor& descriptor, const SampleLookupCache& cache)
{
    const bool sampleMissing = isMissingPath (descriptor.cacheFilePath);
    const bool sfzMissing = isMissingPath (descriptor.sourceFilePath);
    const auto sample = sampleMissing ? existingMatch (cache, descriptor.cacheFilePath) : juce::File();
    const auto sfz = sfzMissing ? existingMatch (cache, descriptor.sourceFilePath) : juce::File();

    if (sampleMissing && sample == juce::File())
        return false;

    if (! sampleMissing && sfzMissing && sfz == juce::File())
        return false;

    if (sample != juce::File())
        descriptor.cacheFilePath = sample.getFullPathName();

    if (sfz != juce::File())
        descriptor.sourceFilePath = sfz.getFullPathName();

    return true;
}

bool relinkChain (SampleMapSourceDescriptor& descriptor, const SampleLookupCache& cache, int depth)
{
    if (depth > sample_map_source_helpers::maxParentChainDepth)
        return false;

    if (descriptor.kind == static_cast<int> (SampleMapSourceKind::none))
        return false;

    if (isDerivedKind (descriptor.kind) && descriptor.parent != nullptr)
    {
        // The parent object is shared with every other copy of this descriptor; the
        // relink works on a copy of its own, which replaces it only on success.
        auto parent = std::make_shared<SampleMapSourceDescriptor> (*descriptor.parent);

        if (! relinkChain (*parent, cache, depth + 1))
            return false;

        descriptor.parent = std::move (parent);
        descriptor.cacheFilePath = {};
        return true;
    }

    if (isSfzSample (descriptor))
        return relinkSfzSample (descriptor, cache);

    if (isExistingFile (descriptor.sourceFilePath))
        return true;

    const auto found = existingMatch (cache, descriptor.sourceFilePath);

    if (found == juce::File())
        return false;

    descriptor.sourceFilePath = found.getFullPathName();
    descriptor.cacheFilePath = {};
    return true;
}

// Where a folder really is, so two paths to one folder (through links) compare equal.
// A path the system cannot resolve stands for itself.
std::string realFolderPath (const std::filesystem::path& path)
{
    std::error_code error;
    auto real = std::filesystem::canonical (path, error);
    return error ? path.string() : real.string();
}

std::string realFolderPath (const juce::File& folder)
{
    return realFolderPath (std::filesystem::path (folder.getFullPathName().toStdString()));
}
} // namespace

bool sourceDescriptorHasMissingFiles (const SampleMapSourceDescriptor& source)
{
    const auto* primary = primaryDescriptor (source);

    if (primary == nullptr || primary->kind == static_cast<int> (SampleMapSourceKind::none))
        return false;

    // An SFZ sample's audio is the sample file it keeps as its cache path.
    if (isSfzSample (*primary) && isMissingPath (primary->cacheFilePath))
        return true;

    return isMissingPath (primary->sourceFilePath);
}

bool regionHasMissingFiles (const SampleMapRegionProjectState& region)
{
    if (region.source.kind != static_cast<int> (SampleMapSourceKind::none))
        return sourceDescriptorHasMissingFiles (region.source);

    return region.filePath.isNotEmpty() && ! isExistingFile (region.filePath);
}

int findFirstRegionWithMissingFiles (const CorvaneProjectDocument::Data& data)
{
    const auto& regions = data.sampleMap.regions;
    // Regions share their files: each path is asked about once (in the caller's scope
    // when it has one, which may have heard about them already).
    std::optional<sample_map_existing_files::Scope> existingFiles;
    if (! sample_map_existing_files::inScope())
        existingFiles.emplace();

    for (int i = 0; i < regions.size(); ++i)
        if (regionHasMissingFiles (regions.getReference (i)))
            return i;

    return -1;
}

juce::String fileNameOfStoredPath (const juce::String& path)
{
    const auto lastSeparator = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return path.substring (lastSeparator + 1);
}

//==============================================================================
std::string SampleLookupCache::keyFor (const juce::String& fileName)
{
    return fileName.toLowerCase().toStdString();
}

bool SampleLookupCache::add (const juce::File& file)
{
    auto key = keyFor (file.getFileName());

    if (key.empty())
        return false;

    return files.try_emplace (std::move (key), file).second;
}

juce::File SampleLookupCache::find (const juce::String& fileName) const
{
    const auto key = keyFor (fileName);

    if (key.empty())
        return {};

    const auto it = files.find (key);
    return it != files.end() ? it->second : juce::File();
}

//==============================================================================
bool indexFolder (const juce::File& folder, SampleLookupCache& cache, const LocateReporter& report)
{
    namespace fs = std::filesystem;

    // Each folder is listed on its own, and a subfolder is entered only when its real
    // location is new: following links blindly would walk a cycle of links for ever.
    // The stack holds one listing per level, so a deep tree costs no recursion. The
    // listing's entry types come with the listing itself, so a plain file costs no
    // further look at the disk; only links are followed to see what they name.
    std::unordered_set<std::string> walkedFolders { realFolderPath (folder) };
    std::vector<fs::directory_iterator> listings;

    const auto listFolder = [&listings] (const fs::path& path)
    {
        std::error_code error;
        fs::directory_iterator listing (path, fs::directory_options::skip_permission_denied, error);

        // A folder that cannot be read is skipped.
        if (! error)
            listings.push_back (std::move (listing));
    };

    listFolder (fs::path (folder.getFullPathName().toStdString()));

    while (! listings.empty())
    {
        auto& listing = listings.back();

        if (listing == fs::directory_iterator())
        {
            listings.pop_back();
            continue;
        }

        const auto entry = *listing;
        std::error_code error;
        listing.increment (error);

        if (error)
            listings.back() = fs::directory_iterator(); // the rest of this folder cannot be read

        if (! report (-1.0, status::searching))
            return false;

        std::error_code typeError;
        auto type = entry.symlink_status (typeError).type();

        if (type == fs::file_type::symlink)
            type = entry.status (typeError).type(); // what the link names; not_found when dangling

        if (typeError)
            continue;

        if (type == fs::file_type::directory)
        {
            if (walkedFolders.insert (realFolderPath (entry.path())).second)
                listFolder (entry.path());
        }
        else if (type == fs::file_type::regular)
        {
            cache.add (juce::File (juce::CharPointer_UTF8 (entry.path().c_str())));
        }
    }

    return true;
}

bool relinkSourceDescriptorToCache (SampleMapSourceDescriptor& descriptor, const SampleLookupCache& cache)
{
    return relinkChain (descriptor, cache, 0);
}

LocateProjectSamplesProgressResult locateProjectSamples (CorvaneProjectDocument::Data loaded,
                                                         const juce::File& folder,
                                                         const LocateReporter& report)
{
    LocateProjectSamplesProgressResult result;
    result.data = std::move (loaded);

    if (! report (-1.0, status::searching))
        return result;

    SampleLookupCache cache;

    if (! indexFolder (folder, cache, report))
        return result;

    if (! report (-1.0, status::searchingComplete))
        return result;

    auto& regions = result.data.sampleMap.regions;
    const int count = regions.size();
    const double divisor = (double) juce::jmax (count, 1);

    if (! report (0.0, status::relinking))
        return result;

    for (int i = 0; i < count; ++i)
    {
        if (! report ((double) i / divisor, status::relinking))
            return result;

        auto& region = regions.getReference (i);

        if (region.source.kind != static_cast<int> (SampleMapSourceKind::none))
        {
            if (sourceDescriptorHasMissingFiles (region.source) && relinkSourceDescriptorToCache (region.source, cache))
            {
                ++result.relinkedCount;

                if (region.source.kind == static_cast<int> (SampleMapSourceKind::audioFile))
                    region.filePath = region.source.sourceFilePath;
            }
        }
        else if (region.filePath.isNotEmpty() && ! isExistingFile (region.filePath))
        {
            if (const auto found = existingMatch (cache, region.filePath); found != juce::File())
            {
                region.filePath = found.getFullPathName();
                ++result.relinkedCount;
            }
        }
    }

    report (1.0, status::relinkingComplete);
    result.cancelled = false;
    return result;
}

juce::File chooseStartFolder (const juce::File& startFolder, const juce::File& projectFile,
                              const juce::File& rememberedImportFolder)
{
    if (startFolder.getFullPathName().isNotEmpty() && startFolder.isDirectory())
        return startFolder;

    if (projectFile.getFullPathName().isNotEmpty())
        if (const auto projectFolder = projectFile.getParentDirectory(); projectFolder.isDirectory())
            return projectFolder;

    return rememberedImportFolder;
}
} // namespace project_sample_locator
