/*
 * Picks the file a region plays from by testing candidate paths in a fixed order and taking the
 * first that exists. Each test goes through getExistingFile, which asks the disk directly unless a
 * Scope is open on the calling thread. While one is open, answers, including those for missing
 * files, are kept in it and reused, so later changes on disk go unseen by paths already asked
 * about.
 */
#include "model/SampleMapSourceFileResolver.h"

#include "model/SampleMapExistingFiles.h"
#include "model/files/RegularFile.h"
#include "model/SampleMapModes.h"
#include "model/SampleMapSourceHelpers.h"

#include <unordered_map>

namespace
{
using sample_map_source_helpers::fileForPath;

bool isKind (const SampleMapSourceDescriptor& d, SampleMapSourceKind kind) noexcept
{
    return d.kind == static_cast<int> (kind);
}

// The answers of the innermost sample_map_existing_files::Scope of this thread, if any.
thread_local sample_map_existing_files::Scope::Answers* existingFiles = nullptr;
} // namespace

sample_map_existing_files::Scope::Scope() : previous (existingFiles)
{
    // Scopes nest as a stack through this thread's pointer, so each must end on the thread that
    // began it, in reverse order of creation.
    existingFiles = &answers;
}

sample_map_existing_files::Scope::~Scope()
{
    existingFiles = previous;
}

bool sample_map_existing_files::inScope() noexcept
{
    return existingFiles != nullptr;
}

void sample_map_existing_files::remember (const juce::String& path, bool exists)
{
    // emplace keeps an answer already known, so a later call for the same path doesn't replace it.
    if (existingFiles != nullptr && path.isNotEmpty())
        existingFiles->known.emplace (path, exists ? fileForPath (path) : juce::File());
}

juce::File SampleMapSourceFileResolver::getExistingFile (const juce::String& path)
{
    if (path.isEmpty())
        return {};

    if (existingFiles != nullptr)
    {
        auto& heard = *existingFiles;
        // Compares buffer addresses, not text. lastPath shares ownership of its buffer, so that
        // address can't be reused for other text meanwhile.
        if (path.getCharPointer() == heard.lastPath.getCharPointer())
            return heard.lastAnswer;

        // Both ways on from here must set lastAnswer, or the shortcut above would return the
        // previous path's file.
        heard.lastPath = path;
        if (const auto found = heard.known.find (path); found != heard.known.end())
            return heard.lastAnswer = found->second;
    }

    auto file = fileForPath (path);
    auto existing = corvane::statusOf (file).existsAsFile() ? file : juce::File();

    if (existingFiles != nullptr)
    {
        existingFiles->known.emplace (path, existing);
        existingFiles->lastAnswer = existing;
    }

    return existing;
}

bool SampleMapSourceFileResolver::sourceFileIsOnlyPrimarySource (const SampleMapSourceDescriptor& descriptor, const juce::File& file)
{
    const auto filePath = file.getFullPathName();

    if (filePath.isEmpty())
        return false;

    if (! isKind (descriptor, SampleMapSourceKind::slice) && ! isKind (descriptor, SampleMapSourceKind::advancedSynthesis))
        return false;

    const auto primary = sample_map_source_helpers::getPrimarySourceFile (descriptor);
    const auto primaryPath = primary.getFullPathName();
    return primaryPath.isNotEmpty() && primaryPath.equalsIgnoreCase (filePath);
}

juce::File SampleMapSourceFileResolver::getRegionSourceFile (const SampleMapSourceDescriptor& source, const juce::String& filePath)
{
    if (source.kind >= static_cast<int> (SampleMapSourceKind::slice) && source.kind <= static_cast<int> (SampleMapSourceKind::sfzSample))
        if (auto cached = getExistingFile (source.cacheFilePath); cached != juce::File())
            return cached;

    // A slice whose filePath is /a/Kick.wav and whose primary source is /a/kick.wav is refused
    // here and ends with the empty file, rather than playing the whole recording.
    if (auto own = getExistingFile (filePath); own != juce::File() && ! sourceFileIsOnlyPrimarySource (source, own))
        return own;

    if (isKind (source, SampleMapSourceKind::audioFile))
        return getExistingFile (source.sourceFilePath);

    return {};
}

juce::File SampleMapSourceFileResolver::getProjectRegionSourceFile (const SampleMapRegionProjectState& region)
{
    return getRegionSourceFile (region.source, region.filePath);
}
