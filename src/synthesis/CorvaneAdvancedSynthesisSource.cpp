/*
 * Measures the free keys around a region's root, builds file names for it, and settles which audio
 * file a pitch job reads. Preparation takes up to two renders: a slice when the clip range is
 * overridden, then a "_source.wav" when channel mode, gains or crossfade differ from the plain
 * values. A working copy carries the slice's path and format into the second step, so the caller's
 * region stays unchanged. The slice step also replaces the descriptor whose id goes into the
 * output stem, so the stem has to be built after it.
 */
#include "synthesis/CorvaneAdvancedSynthesisSource.h"
#include "model/SampleMapRegionList.h"

#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapFileOperations.h"
#include "model/SampleMapSourceHelpers.h"
#include "project/CorvaneImportedAudioCache.h"

#include <algorithm>

namespace sample_map_view_transform_loop_detail
{
namespace
{
// The empty check matters because getChildFile with an empty path would give the working directory
// itself.
juce::File fileFor (const juce::String& path)
{
    if (path.isEmpty())
        return {};
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

int clampNote (int note) { return juce::jlimit (0, 127, note); }

int directChannelMode (int numChannels) { return numChannels < 2 ? 4 : 1; }

// These four values also stand in setDefaultCrossfade and setDefaultRenderSettings. Change them
// together, or descriptors will record a crossfade other than the one treated as plain here.
bool hasDefaultCrossfade (const SampleMapRegion& r)
{
    return r.crossfadeCurveId == 2 && r.crossfadeHiCutStartHz == 20000 && r.crossfadeHiCutCurveMode == 1
           && r.crossfadeHiCutCurve == -70;
}

void setDefaultCrossfade (SampleMapRegion& r)
{
    r.crossfadeCurveId = 2;
    r.crossfadeHiCutStartHz = 20000;
    r.crossfadeHiCutCurveMode = 1;
    r.crossfadeHiCutCurve = -70;
}

void setDefaultRenderSettings (SampleMapSourceDescriptor& d)
{
    d.renderNormalizeGainDb = 0.0f;
    d.renderCrossfadeCurveId = 2;
    d.renderCrossfadeHiCutStartHz = 20000;
    d.renderCrossfadeHiCutCurveMode = 1;
    d.renderCrossfadeHiCutCurve = -70;
    d.recipeRootNote = 60;
    d.recipeLowVelocity = 0;
    d.recipeHighVelocity = 127;
    d.semitoneOffset = 0;
}

// For kind 0 the region's descriptor isn't consulted and its own file counts as the primary one,
// in line with plainDescriptor replacing that descriptor during preparation.
juce::File primarySourceFile (const SampleMapRegion& region)
{
    if (region.source.kind == 0)
        return fileFor (region.filePath);
    return sample_map_source_helpers::getPrimarySourceFile (region.source);
}

SampleMapSourceDescriptor plainDescriptor (const SampleMapRegion& region)
{
    SampleMapSourceDescriptor d;
    d.kind = 1;
    d.sourceFilePath = region.filePath;
    d.displayName = fileFor (region.filePath).getFileNameWithoutExtension();
    d.hasRenderClipPoints = false;
    d.renderClipPoints = { 0, 0, -1, -1, 0, 0, 0 };
    d.renderChannelModeId = 1;
    setDefaultRenderSettings (d);
    return d;
}

// Base-101 hash in wrapping 64-bit arithmetic, written as hex without leading zeros: "::" gives 58
// * 101 + 58 = 5916, so "171c". Zero needs its own return because the digit loop would leave the
// text empty.
juce::String hashText (const juce::String& id)
{
    uint64_t h = 0;
    for (auto p = id.getCharPointer(); ! p.isEmpty();)
        h = h * 101u + (uint64_t) p.getAndAdvance();
    if (h == 0)
        return "0";
    juce::String text;
    const char* digits = "0123456789abcdef";
    while (h != 0)
    {
        text = juce::String::charToString ((juce::juce_wchar) digits[h & 15u]) + text;
        h >>= 4;
    }
    return text;
}
} // namespace

// Starts from an octave either way and lets each other region of the layer tighten it. With root
// 60, an unselected region on 50..55 raises low to 56 and a selected one with root 64 lowers high
// to 62, giving {4, 2}. `error` is not cleared here, so pass it in empty to tell the two kinds of
// empty result apart.
std::optional<std::pair<int, int>> getAdvancedSynthesisBoundsForRegion (const SampleMapRegionList& regions,
                                                                        const juce::Array<int>& selectedIndices,
                                                                        int index,
                                                                        juce::String& error)
{
    if (! juce::isPositiveAndBelow (index, regions.size()))
        return std::nullopt;

    const auto& region = regions.getReference (index);
    const int root = clampNote (region.rootNote);
    int low = std::max (root - 12, 0);
    int high = std::min (root + 12, 127);

    for (int i = 0; i < regions.size(); ++i)
    {
        if (i == index)
            continue;
        const auto& other = regions.getReference (i);
        if (other.layerId != region.layerId)
            continue;

        // A selected region counts by its root alone, whatever keys it covers now, because a batch
        // insertion narrows the command's regions to their roots.
        if (selectedIndices.contains (i))
        {
            const int otherRoot = clampNote (other.rootNote);
            const int middle = (root + otherRoot) / 2; // both are 0..127: the floor
            if (otherRoot == root)
            {
                error = "Advanced Synthesis requires unique root notes inside each layer.";
                return std::nullopt;
            }
            // Roots 57 and 60 have the middle 58: this region starts at 59, and seen from the
            // other one high becomes 58, so the two never claim the same key.
            if (otherRoot < root)
                low = std::max (low, std::min (middle, 126) + 1);
            else
                high = std::min (high, middle);
        }
        else
        {
            // A high note below the low one is read as a single key: 60..50 counts as 60..60.
            const int lo = clampNote (other.lowNote);
            const int hi = juce::jlimit (lo, 127, other.highNote);
            if (lo <= root && root <= hi)
            {
                error = "Advanced Synthesis can't expand from this root key because another region already occupies it.";
                return std::nullopt;
            }
            if (hi < root)
                low = std::max (low, hi + 1);
            else if (lo > root)
                high = std::min (high, lo - 1);
        }
    }

    // {0, 0} is a valid result, for example with unselected regions on both adjacent keys; it
    // differs from the empty one, which means refused or a bad index.
    const int maxDown = root - std::min (low, root);
    const int maxUp = std::max (std::min (high, 127) - root, 0);
    return std::make_pair (maxDown, maxUp);
}

juce::String getAdvancedSynthesisDisplayName (const SampleMapRegion& region)
{
    const auto trimmed = region.name.trim();
    if (trimmed.isEmpty())
        return fileFor (region.filePath).getFileNameWithoutExtension();
    // "Piano.C3.wav" becomes "Piano.C3". A dot at position 0 isn't taken as an extension, as
    // cutting there would leave no name.
    const int dot = trimmed.lastIndexOfChar ('.');
    if (dot > 0)
        return trimmed.substring (0, dot);
    return trimmed;
}

juce::String makeAdvancedSynthesisStem (const SampleMapRegion& region, const juce::String& displayName,
                                        const juce::String& sourceId)
{
    auto base = displayName.trim();
    if (base.isEmpty())
        base = fileFor (region.filePath).getFileNameWithoutExtension();
    auto stem = base + "_r" + juce::String (clampNote (region.rootNote));
    if (sourceId.isNotEmpty())
    {
        // An id made up of characters that file names can't hold, such as "::", comes back empty;
        // the hash keeps it represented in the stem.
        auto id = juce::File::createLegalFileName (sourceId);
        if (id.isEmpty())
            id = hashText (sourceId);
        stem << "_" << id;
    }
    return corvane::imported_audio_cache::sanitiseStem (stem);
}

// `prepared` is filled step by step, so after a false return it may hold part of the values and
// shouldn't be used.
bool prepareRegionForAdvancedSynthesis (const SampleMapRegion& region,
                                        const juce::String& displayName,
                                        PreparedAdvancedSynthesisSource& prepared,
                                        juce::String& error)
{
    namespace cache = corvane::imported_audio_cache;
    namespace files = sample_map_file_operations;

    prepared.outputDirectory = cache::getAdvancedSynthesisDirectoryForSource (primarySourceFile (region)).getFullPathName();
    // Without a cache folder the generated files would land beside the user's own
    // samples (the job's fallback folder): refused.
    if (prepared.outputDirectory.isEmpty())
    {
        error = "Couldn't create the imported audio folder.";
        return false;
    }
    prepared.sourceDescriptor = region.source.kind == 0 ? plainDescriptor (region) : region.source;
    prepared.sourceFile = fileFor (region.filePath);

    auto working = region;

    if (region.clipPointsOverride.has_value())
    {
        const auto& points = *region.clipPointsOverride;
        const auto sliceFile = cache::getMaterializedSliceFileForSource (fileFor (region.filePath), displayName,
                                                                         points.sampleStart, points.sampleEnd);

        SampleMapSourceDescriptor slice;
        slice.kind = 2;
        slice.sourceFilePath = region.filePath;
        slice.sourceId = juce::String (points.sampleStart) + ":" + juce::String (points.sampleEnd);
        slice.cacheFilePath = sliceFile.getFullPathName();
        slice.displayName = region.name.trim().isNotEmpty() ? region.name.trim()
                                                            : fileFor (region.filePath).getFileNameWithoutExtension();
        // Copies the descriptor before it is replaced by the slice below, so the slice keeps a
        // link to what it was cut from.
        slice.parent = std::make_shared<SampleMapSourceDescriptor> (prepared.sourceDescriptor);
        slice.hasRenderClipPoints = true;
        slice.renderClipPoints = points;
        slice.renderChannelModeId = directChannelMode (region.sourceNumChannels);
        setDefaultRenderSettings (slice);
        prepared.sourceDescriptor = slice;

        if (sliceFile.getFullPathName().isEmpty() || ! sliceFile.existsAsFile())
        {
            // The slice is rendered with plain settings. The region's own channel mode, gains and
            // crossfade stay in `working` for the second render; using them here as well would
            // apply them twice.
            auto render = region;
            render.channelModeId = directChannelMode (region.sourceNumChannels);
            render.normalizeGainDb = 0.0f;
            render.processGainDb = 0.0f;
            setDefaultCrossfade (render);
            if (! files::saveRegionToFile (render, sliceFile, error, AtomicFileReplacement::Kind::cacheFile))
                return false;
        }

        cache::markCacheFileUsed (sliceFile);
        const auto sliceInfo = files::readImportedSampleInfo (sliceFile, false, files::readFileMetadata);
        if (! sliceInfo.has_value())
        {
            error = "Couldn't load the cached slice source for Advanced Synthesis.";
            return false;
        }

        prepared.sourceFile = sliceFile;
        working.filePath = sliceFile.getFullPathName();
        working.source = prepared.sourceDescriptor;
        working.sampleRate = sliceInfo->sampleRate;
        working.sourceNumChannels = sliceInfo->numChannels;
        working.sourceClipPoints = sliceInfo->clipPoints;
        // The slice already holds just this range, so keeping the override would cut it again and
        // rule out a direct read. The sample data goes too, as it belongs to the original file.
        working.clipPointsOverride.reset();
        working.sampleData.reset();
    }

    prepared.outputStem = makeAdvancedSynthesisStem (region, displayName, prepared.sourceDescriptor.sourceId);

    // Judged on `working`, so a slice is tested with its own channel count. A gain of 0.5 dB on an
    // otherwise plain region is enough to need a render.
    const bool direct = ! working.clipPointsOverride.has_value()
                        && working.channelModeId == directChannelMode (working.sourceNumChannels)
                        && working.normalizeGainDb == 0.0f && working.processGainDb == 0.0f && hasDefaultCrossfade (working);

    const auto workingFile = fileFor (working.filePath);
    bool ownFile = direct;
    if (direct)
        prepared.renderedSourceFile = workingFile;
    else
    {
        prepared.renderedSourceFile = fileFor (prepared.outputDirectory).getChildFile (prepared.outputStem + "_source.wav");
        // A region may already play the very file this render would write. Rendering would then
        // overwrite its own input, so the file is used as it stands; case is ignored because
        // common file systems do so.
        if (prepared.renderedSourceFile.getFullPathName().equalsIgnoreCase (workingFile.getFullPathName()))
            ownFile = true;
        else if (! files::saveRegionToFile (working, prepared.renderedSourceFile, error, AtomicFileReplacement::Kind::cacheFile))
            return false;
    }

    if (ownFile && prepared.renderedSourceFile.existsAsFile())
        cache::markCacheFileUsed (prepared.renderedSourceFile);

    // Unreadable metadata isn't a failure: clipPoints keeps its earlier value and preparation
    // still succeeds.
    if (const auto info = files::readImportedSampleInfo (prepared.renderedSourceFile, false, files::readFileMetadata))
        prepared.clipPoints = info->clipPoints;
    return true;
}
} // namespace sample_map_view_transform_loop_detail
