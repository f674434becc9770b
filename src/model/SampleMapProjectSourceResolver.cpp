#include "model/SampleMapProjectSourceResolver.h"

#include "model/FolderCreation.h"
#include "model/ParallelChunks.h"
#include "model/SampleMapFileOperations.h"
#include "model/SampleMapModes.h"
#include "model/SampleMapProjectStateIO.h"
#include "model/SampleMapRegion.h"
#include "model/SampleMapSourceFileResolver.h"
#include "model/SampleMapSourceHelpers.h"

#include <algorithm>
#include <limits>

namespace
{
using Kind = SampleMapSourceKind;

bool isKind (const SampleMapSourceDescriptor& d, Kind kind) noexcept
{
    return d.kind == static_cast<int> (kind);
}

bool isNone (const juce::File& file)
{
    return file == juce::File();
}

using sample_map_source_helpers::fileForPath;

// A file name for the parent's audio when a derived sample has no display name.
juce::String nameOrParentFileName (const SampleMapSourceDescriptor& d, const SampleMapImportedSampleInfo& parent)
{
    return d.displayName.isNotEmpty() ? d.displayName : parent.file.getFileName();
}
} // namespace

SampleMapProjectSourceResolver::SampleMapProjectSourceResolver (const SampleMapDerivedAudioServices& servicesToUse)
    : services (servicesToUse)
{
}

juce::String SampleMapProjectSourceResolver::keyOf (const SampleMapSourceDescriptor& descriptor, bool loadAudio)
{
    const auto bytes = keyBytesOf (descriptor, loadAudio);
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

std::string SampleMapProjectSourceResolver::keyBytesOf (const SampleMapSourceDescriptor& descriptor, bool loadAudio)
{
    std::string key;
    sample_map_source_helpers::appendDescriptorKey (key, descriptor);
    key += loadAudio ? "|load=1" : "|load=0";
    return key;
}

std::optional<SampleMapImportedSampleInfo> SampleMapProjectSourceResolver::resolve (const SampleMapSourceDescriptor& descriptor, bool loadAudio)
{
    if (isKind (descriptor, Kind::none))
        return std::nullopt;

    return resolve (descriptor, loadAudio, keyOf (descriptor, loadAudio));
}

std::optional<SampleMapImportedSampleInfo> SampleMapProjectSourceResolver::resolve (const SampleMapSourceDescriptor& descriptor, bool loadAudio,
                                                                                    const juce::String& key)
{
    if (isKind (descriptor, Kind::none))
        return std::nullopt;

    if (const auto known = results.find (key); known != results.end())
        return known->second;

    return remember (descriptor, loadAudio, key, find (descriptor, loadAudio));
}

std::optional<SampleMapImportedSampleInfo> SampleMapProjectSourceResolver::remember (const SampleMapSourceDescriptor& descriptor,
                                                                                     bool loadAudio, const juce::String& key,
                                                                                     std::optional<SampleMapImportedSampleInfo> result)
{
    if (result.has_value())
    {
        if (! loadAudio)
            result->sampleData.reset();

        const bool requestedFile = isKind (descriptor, Kind::audioFile);

        if ((isKind (result->source, Kind::audioFile) && ! requestedFile) || isKind (result->source, Kind::none))
            result->source = descriptor;

        if (! requestedFile)
            result->source.cacheFilePath = result->file.getFullPathName();
    }

    results.emplace (key, result);
    return result;
}

bool SampleMapProjectSourceResolver::isReadAlone (const SampleMapSourceDescriptor& d, juce::File& cacheFile)
{
    cacheFile = juce::File();

    switch (static_cast<Kind> (d.kind))
    {
        case Kind::audioFile:
        case Kind::sfzSample:
            return true;

        case Kind::slice:
        case Kind::sf2Sample:
        case Kind::perrowNativeSample:
        case Kind::advancedSynthesis:
            cacheFile = SampleMapSourceFileResolver::getExistingFile (d.cacheFilePath);
            return ! isNone (cacheFile);

        case Kind::none:
        default:
            return false;
    }
}

std::optional<SampleMapProjectSourceResolver::ReadAlone> SampleMapProjectSourceResolver::readAlone (const SampleMapSourceDescriptor& d,
                                                                                                    bool loadAudio,
                                                                                                    const juce::File* knownCacheFile) const
{
    switch (static_cast<Kind> (d.kind))
    {
        case Kind::audioFile:
        {
            // The read looks at the file once and finds nothing where no file is, as
            // getExistingFile would have found first.
            ReadAlone read;

            if (d.sourceFilePath.isNotEmpty())
            {
                read.result = readFile (fileForPath (d.sourceFilePath), loadAudio);

                if (read.result.has_value())
                    read.result->source = d;
            }

            return read;
        }

        case Kind::sfzSample:
        case Kind::slice:
        case Kind::sf2Sample:
        case Kind::perrowNativeSample:
        case Kind::advancedSynthesis:
        {
            const auto cacheFile = knownCacheFile != nullptr ? *knownCacheFile : SampleMapSourceFileResolver::getExistingFile (d.cacheFilePath);

            // An SFZ sample is only ever read from its cache; other kinds are made again
            // when their file is gone or holds no audio (a saved path may name anything).
            if (! isNone (cacheFile))
            {
                auto read = readFile (cacheFile, loadAudio);

                if (read.has_value() || isKind (d, Kind::sfzSample))
                    return ReadAlone { std::move (read), cacheFile };

                return std::nullopt;
            }

            if (isKind (d, Kind::sfzSample))
                return ReadAlone {};

            return std::nullopt;
        }

        case Kind::none:
        default:
            return ReadAlone {};
    }
}

void SampleMapProjectSourceResolver::markUsed (const ReadAlone& read) const
{
    // The cache evicts by time of last use; reading a cache file is a use.
    if (! isNone (read.cacheFileRead) && services.markCacheFileUsed)
        services.markCacheFileUsed (read.cacheFileRead);
}

std::vector<std::optional<SampleMapImportedSampleInfo>> SampleMapProjectSourceResolver::resolveAll (const std::vector<Request>& requests,
                                                                                                    bool loadAudio)
{
    const int count = (int) requests.size();
    std::vector<std::optional<SampleMapImportedSampleInfo>> out ((size_t) count);

    // Which sources reading alone finds (a look at the cache file for derived kinds
    // only). Nothing the sources made again write removes a file, so a source found
    // readable here stays readable.
    std::vector<char> readable ((size_t) count, 0);
    std::vector<juce::File> cacheFiles ((size_t) count); // as that look found them, for the reads
    for (int i = 0; i < count; ++i)
        readable[(size_t) i] = isReadAlone (*requests[(size_t) i].descriptor, cacheFiles[(size_t) i]) ? 1 : 0;

    std::vector<std::optional<ReadAlone>> reads;

    for (int i = 0; i < count;)
    {
        const auto& request = requests[(size_t) i];

        if (! readable[(size_t) i] || results.count (*request.key) != 0)
        {
            out[(size_t) i] = resolve (*request.descriptor, loadAudio, *request.key);
            ++i;
            continue;
        }

        // A run of sources that reading finds: read together, then remembered in order.
        int end = i + 1;
        while (end < count && readable[(size_t) end] && results.count (*requests[(size_t) end].key) == 0)
            ++end;

        reads.clear();
        reads.resize ((size_t) (end - i));
        parallel_chunks::run (end - i, 16, [&] (int begin, int stop)
                              {
            for (int j = begin; j < stop; ++j)
            {
                const auto& cacheFile = cacheFiles[(size_t) (i + j)];
                reads[(size_t) j] = readAlone (*requests[(size_t) (i + j)].descriptor, loadAudio, isNone (cacheFile) ? nullptr : &cacheFile);
            } });

        for (int j = i; j < end; ++j)
        {
            const auto& r = requests[(size_t) j];
            auto& read = reads[(size_t) (j - i)];

            if (const auto known = results.find (*r.key); known != results.end())
            {
                out[(size_t) j] = known->second; // a key repeated within the run
                continue;
            }

            if (! read.has_value())
            {
                // Its cache file went away after it was found: made again here, in its turn.
                out[(size_t) j] = resolve (*r.descriptor, loadAudio, *r.key);
                continue;
            }

            markUsed (*read);
            out[(size_t) j] = remember (*r.descriptor, loadAudio, *r.key, std::move (read->result));
        }

        i = end;
    }

    return out;
}

std::optional<SampleMapImportedSampleInfo> SampleMapProjectSourceResolver::find (const SampleMapSourceDescriptor& d, bool loadAudio)
{
    if (auto read = readAlone (d, loadAudio))
    {
        markUsed (*read);
        return std::move (read->result);
    }

    switch (static_cast<Kind> (d.kind))
    {
        case Kind::slice:
            return makeSliceAgain (d, loadAudio);

        case Kind::sf2Sample:
        case Kind::perrowNativeSample:
        {
            const auto container = SampleMapSourceFileResolver::getExistingFile (d.sourceFilePath);

            if (isNone (container))
                return std::nullopt;

            const bool sf2 = isKind (d, Kind::sf2Sample);
            auto info = sample_map_project_state_io::detail::findImportedBySourceId (importedSamples (container, sf2),
                                                                                     static_cast<Kind> (d.kind),
                                                                                     d.sourceId);

            // An importer may leave the audio in the file it wrote (the SF2 importer
            // does): it is read from there when it is asked for.
            if (info.has_value() && loadAudio && info->sampleData == nullptr)
            {
                const auto audio = readCacheFile (info->file, true);

                if (! audio.has_value())
                    return std::nullopt;

                info->sampleData = audio->sampleData;
            }

            return info;
        }

        case Kind::advancedSynthesis:
            return synthesiseAgain (d, loadAudio);

        default:
            return std::nullopt; // the kinds that are only ever read
    }
}

std::optional<SampleMapImportedSampleInfo> SampleMapProjectSourceResolver::readFile (const juce::File& file, bool loadAudio) const
{
    return sample_map_file_operations::readImportedSampleInfo (file, loadAudio, sample_map_file_operations::readFileMetadata);
}

std::optional<SampleMapImportedSampleInfo> SampleMapProjectSourceResolver::readCacheFile (const juce::File& file, bool loadAudio) const
{
    // The cache evicts by time of last use; reading a cache file is a use.
    if (services.markCacheFileUsed)
        services.markCacheFileUsed (file);

    return readFile (file, loadAudio);
}

std::optional<SampleMapImportedSampleInfo> SampleMapProjectSourceResolver::resolveParent (const SampleMapSourceDescriptor& d)
{
    // A damaged chain (too deep, or looping back on itself) ends here instead of
    // exhausting the stack.
    if (d.parent == nullptr || parentDepth >= sample_map_source_helpers::maxParentChainDepth)
        return std::nullopt;

    ++parentDepth;
    auto parent = resolve (*d.parent, false);
    --parentDepth;
    return parent;
}

juce::File SampleMapProjectSourceResolver::writableCacheFile (const SampleMapSourceDescriptor& d) const
{
    // A saved path is only a hint: derived audio is made there only when it lies in the
    // cache, so opening a project never creates or replaces a file anywhere else.
    if (d.cacheFilePath.isEmpty() || ! services.mayWriteCacheFile)
        return {};

    const auto file = fileForPath (d.cacheFilePath);
    return services.mayWriteCacheFile (file) ? file : juce::File();
}

std::optional<SampleMapImportedSampleInfo> SampleMapProjectSourceResolver::makeSliceAgain (const SampleMapSourceDescriptor& d, bool loadAudio)
{
    std::optional<SampleMapImportedSampleInfo> parent;

    if (d.parent != nullptr)
        parent = resolveParent (d);
    else if (const auto file = SampleMapSourceFileResolver::getExistingFile (d.sourceFilePath); ! isNone (file))
        parent = readFile (file, false);

    if (! parent.has_value() || ! d.hasRenderClipPoints)
        return std::nullopt;

    auto target = writableCacheFile (d);

    if (isNone (target) && services.getMaterializedSliceFileForSource)
        target = services.getMaterializedSliceFileForSource (parent->file, d.displayName, d.renderClipPoints.sampleStart, d.renderClipPoints.sampleEnd);

    if (isNone (target))
        return std::nullopt;

    // Maintenance removes the folders it empties; a saved path's folder is made again
    // (it lies in the cache, see writableCacheFile).
    folder_creation::ensureFolder (target.getParentDirectory());

    SampleMapRegion slice;
    slice.filePath = parent->file.getFullPathName();
    slice.source = parent->source;
    slice.name = nameOrParentFileName (d, *parent);
    slice.sampleRate = parent->sampleRate;
    slice.sourceNumChannels = parent->numChannels;
    slice.normalizeGainDb = 0.0f;
    slice.processGainDb = 0.0f;
    slice.crossfadeCurveId = sample_map_limits::crossfadeCurveId.defaultValue;
    slice.crossfadeHiCutStartHz = sample_map_limits::hiCutStartHz.defaultValue;
    slice.crossfadeHiCutCurveMode = sample_map_limits::hiCutCurveMode.defaultValue;
    slice.crossfadeHiCutCurve = sample_map_limits::hiCutCurve.defaultValue;
    slice.channelModeId = defaultChannelModeIdForChannelCount (parent->numChannels);
    slice.sourceClipPoints = parent->clipPoints;
    slice.clipPointsOverride = d.renderClipPoints;

    juce::String ignoredError;

    if (! sample_map_file_operations::saveRegionToFile (slice, target, ignoredError, AtomicFileReplacement::Kind::cacheFile))
        return std::nullopt;

    return readFile (target, loadAudio);
}

std::optional<SampleMapImportedSampleInfo> SampleMapProjectSourceResolver::synthesiseAgain (const SampleMapSourceDescriptor& d, bool loadAudio)
{
    juce::ignoreUnused (loadAudio); // the generator's info is taken as it comes

    if (! services.synthesise)
        return std::nullopt;

    const auto parent = resolveParent (d);

    if (! parent.has_value())
        return std::nullopt;

    // What the parent sounds like under the synthesis recipe.
    SampleMapRegion recipe;
    recipe.filePath = parent->file.getFullPathName();
    recipe.source = parent->source;
    recipe.name = nameOrParentFileName (d, *parent);
    recipe.rootNote = d.recipeRootNote;
    recipe.lowVelocity = d.recipeLowVelocity;
    recipe.highVelocity = d.recipeHighVelocity;
    recipe.channelModeId = d.renderChannelModeId;
    recipe.normalizeGainDb = d.renderNormalizeGainDb;
    recipe.processGainDb = 0.0f;
    recipe.crossfadeCurveId = d.renderCrossfadeCurveId;
    recipe.crossfadeHiCutStartHz = d.renderCrossfadeHiCutStartHz;
    recipe.crossfadeHiCutCurveMode = d.renderCrossfadeHiCutCurveMode;
    recipe.crossfadeHiCutCurve = d.renderCrossfadeHiCutCurve;
    recipe.sourceClipPoints = parent->clipPoints;

    if (d.hasRenderClipPoints)
        recipe.clipPointsOverride = d.renderClipPoints;

    const auto cacheFile = writableCacheFile (d);
    juce::File outputFolder;

    if (! isNone (cacheFile))
        outputFolder = cacheFile.getParentDirectory();
    else if (services.getAdvancedSynthesisDirectoryForSource)
        outputFolder = services.getAdvancedSynthesisDirectoryForSource (sample_map_source_helpers::getPrimarySourceFile (*d.parent));

    if (isNone (outputFolder))
        return std::nullopt;

    folder_creation::ensureFolder (outputFolder);

    juce::File synthesisSource = parent->file;

    if (! sample_map_source_helpers::canReuseDirectFileAsAdvancedSynthesisSource (d, parent->numChannels))
    {
        if (! services.sanitiseStem)
            return std::nullopt;

        synthesisSource = outputFolder.getChildFile (services.sanitiseStem (recipe.name) + "_source.wav");

        // Rendering over the parent's own file would destroy the material it is made from.
        if (! synthesisSource.getFullPathName().equalsIgnoreCase (parent->file.getFullPathName()))
        {
            juce::String ignoredError;

            if (! sample_map_file_operations::saveRegionToFile (recipe, synthesisSource, ignoredError,
                                                                AtomicFileReplacement::Kind::cacheFile))
                return std::nullopt;
        }
    }

    // A saved path outside the cache keeps its file name in the cache's folder: the
    // names a run gave its neighbours are distinct, the display name alone may not be.
    auto target = cacheFile;

    if (isNone (target) && d.cacheFilePath.isNotEmpty() && services.mayWriteCacheFile)
    {
        const auto name = juce::File::createLegalFileName (fileForPath (d.cacheFilePath).getFileName());
        const auto renamed = name.isEmpty() ? juce::File() : outputFolder.getChildFile (name);

        if (! isNone (renamed) && renamed != synthesisSource && renamed != parent->file && services.mayWriteCacheFile (renamed))
            target = renamed;
    }

    SampleMapAdvancedSynthesisRequest request;
    request.parentFile = parent->file;
    request.synthesisSourceFile = synthesisSource;
    request.outputFolder = outputFolder;
    request.cacheFilePath = isNone (target) ? juce::String() : target.getFullPathName();
    request.parentDescriptor = parent->source;
    request.sampleName = recipe.name;
    request.rootNote = d.recipeRootNote;
    request.lowVelocity = d.recipeLowVelocity;
    request.highVelocity = d.recipeHighVelocity;

    if (d.hasRenderClipPoints)
        request.renderClipPoints = d.renderClipPoints;

    request.channelModeId = d.renderChannelModeId;
    request.normalizeGainDb = d.renderNormalizeGainDb;
    request.crossfadeCurveId = d.renderCrossfadeCurveId;
    request.crossfadeHiCutStartHz = d.renderCrossfadeHiCutStartHz;
    request.crossfadeHiCutCurveMode = d.renderCrossfadeHiCutCurveMode;
    request.crossfadeHiCutCurve = d.renderCrossfadeHiCutCurve;
    request.semitonesUp = d.semitoneOffset > 0 ? d.semitoneOffset : 0;
    request.semitonesDown = d.semitoneOffset < 0 ? (int) std::min<int64_t> (-(int64_t) d.semitoneOffset, std::numeric_limits<int>::max()) : 0;

    const auto generated = services.synthesise (request);

    if (generated.isEmpty())
        return std::nullopt;

    return generated.getReference (0);
}

const juce::Array<SampleMapImportedSampleInfo>& SampleMapProjectSourceResolver::importedSamples (const juce::File& container, bool sf2)
{
    auto& memo = sf2 ? sf2Samples : perrowNativeSamples;
    const auto key = container.getFullPathName();

    if (const auto known = memo.find (key); known != memo.end())
        return known->second;

    const auto& importer = sf2 ? services.importSf2Samples : services.importPerrowNativeSamples;
    auto samples = importer ? importer (container) : juce::Array<SampleMapImportedSampleInfo>();
    return memo.emplace (key, std::move (samples)).first->second;
}
