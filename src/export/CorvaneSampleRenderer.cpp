#include "export/CorvaneSampleRenderer.h"

#include "export/CorvaneExportNaming.h"
#include "model/FolderCreation.h"
#include "model/SampleMapFieldLimits.h"
#include "model/WaveformClipEditing.h"
#include "model/WaveformProcessingWorker.h"
#include "model/WaveformGainProcessing.h"
#include "model/files/SampleFileReader.h"
#include "model/files/WaveformBufferRendering.h"
#include "model/files/SampleFileMetadata.h"
#include "model/files/WaveformFileSave.h"
#include "model/files/WaveformRangeRendering.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <sys/stat.h>

namespace
{
using Region = CorvaneSampleRenderer::Region;
using Result = CorvaneSampleRenderer::Result;

// The identity of an existing file on disk (device and inode), so that two paths
// naming one file through links, "..", or another spelling compare equal.
std::optional<std::pair<dev_t, ino_t>> fileIdentity (const juce::File& file)
{
    struct stat info
    {};

    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;

    return std::make_pair (info.st_dev, info.st_ino);
}

// The gain a region renders with: a gain that is not a number would silence the whole
// file, so it counts as 0 dB.
float renderedGainDb (const Region& region)
{
    const float gainSum = region.normalizeGainDb + region.gainDb;
    return std::isfinite (gainSum) ? sample_map_limits::regionSaveGainDb.clamp (gainSum) : 0.0f;
}

// What of a region decides its rendered file (sharedRenderOwners), as one text: the
// source path, the clip points, the channel mode, the gain's bits, unless the clip
// points rule a crossfade out the crossfade settings as rendered, and whether the file
// stores a loop it has.
juce::String renderKey (const Region& region)
{
    juce::String key;
    key.preallocateBytes (256);
    key << region.sourceFile.getFullPathName() << '\n'
        << region.channelModeId;

    const float gain = renderedGainDb (region);
    uint32_t gainBits = 0;
    static_assert (sizeof (gainBits) == sizeof (gain));
    std::memcpy (&gainBits, &gain, sizeof (gain));
    key << '|' << juce::String::toHexString ((int) gainBits);

    const auto& c = region.clipPoints;

    if (region.hasClipPoints)
        key << "|clip " << c.sampleStart << ' ' << c.sampleEnd << ' ' << c.loopStart << ' ' << c.loopEnd << ' ' << c.crossfadeLength
            << ' ' << c.fadeInLength << ' ' << c.fadeOutLength;
    else
        key << "|file clip";

    if (region.playsAtNoteOff)
        key << "|no stored loop";

    // A crossfade needs a loop and a length; without clip points the file's own may
    // hold both.
    const bool mayCrossfade = ! region.hasClipPoints || (c.crossfadeLength > 0 && c.loopStart >= 0 && c.loopEnd >= c.loopStart);

    if (mayCrossfade)
        key << "|fade " << region.crossfadeCurveId << ' ' << sample_map_limits::hiCutStartHz.clamp (region.crossfadeHiCutStartHz) << ' '
            << (region.crossfadeHiCutCurveMode == 1 || region.crossfadeHiCutCurveMode == 2 ? region.crossfadeHiCutCurveMode : 1) << ' '
            << sample_map_limits::hiCutCurve.clamp (region.crossfadeHiCutCurve);

    return key;
}

// The result of a region that shares `rendered`, another region's file: the file, its
// rate and loop from the render, everything else from the region.
Result sharedResult (const Region& region, const Result& rendered)
{
    Result result;
    result.renderedFile = rendered.renderedFile;
    result.name = rendered.name;
    result.regionName = region.regionName;
    result.layerId = region.layerId;
    result.layerName = region.layerName;
    result.lowNote = region.lowNote;
    result.highNote = region.highNote;
    result.lowVelocity = region.lowVelocity;
    result.highVelocity = region.highVelocity;
    result.rootNote = region.rootNote;
    result.tune = region.tune;
    result.fineTune = region.fineTune;
    result.volume = region.volume;
    result.pan = region.pan;
    result.crossfadeCurveId = region.crossfadeCurveId;
    result.sampleRate = rendered.sampleRate;
    result.loopStart = rendered.loopStart;
    result.loopEnd = rendered.loopEnd;
    result.sourceSfzFile = region.sourceSfzFile;
    result.sourceRegionIndex = region.sourceRegionIndex;
    result.audio = rendered.audio;
    return result;
}

// A reader's rate as the sample model loads it: rounded, halves away from zero; 0 when
// it is not finite.
int roundedRate (double rate) noexcept
{
    if (! std::isfinite (rate))
        return 0;

    return (int) std::clamp (std::round (rate), (double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max());
}

// What the source of a region holds, as its reader declares it.
struct SourceHeader
{
    int64_t frames = 0;
    int numChannels = 0;
    int sampleRate = 0;          // rounded to whole Hz, as the sample model loads it
    WaveformClipPoints fileClip; // the clip points of the file's metadata
};

// How one region renders, decided from its source's header and the region alone:
// what the sample model is set to and the range, loop, crossfade and fades it writes.
struct RenderPlan
{
    WaveformClipPoints clip;
    WaveformChannelMode channelMode = WaveformChannelMode::stereo;
    float gainDb = 0.0f;
    bool rebuildChannels = false;
    int outputRate = 0;
    int64_t rangeStart = 0;
    int64_t rangeEnd = 0;
    int64_t loopStart = -1; // from rangeStart, -1 for none
    int64_t loopEnd = -1;
    int64_t crossfadeStart = -1;
    int64_t rangeLength = 0; // rangeEnd - rangeStart
    int64_t fadeInLength = 0;
    int64_t fadeOutLength = 0;
};

// The plan for a source just loaded into the sample model, whose channel mode, gain,
// loop mode and snap function are those of a fresh load.
RenderPlan planRender (const Region& region,
                       const SourceHeader& source,
                       const corvane::export_settings::Settings& settings,
                       const waveform_clip_editing::SnapFunction& snap,
                       corvane::LoopMode loopMode,
                       WaveformChannelMode loadedChannelMode,
                       float loadedGainDb)
{
    RenderPlan plan;
    const int64_t frames = source.frames;
    const auto requested = region.hasClipPoints ? region.clipPoints : source.fileClip;

    // The clip is built from the whole sample without a loop, so that a loop stored in
    // the file neither survives a region that has none nor limits where the region's
    // own loop may start.
    auto& clip = plan.clip;
    clip = { 0, frames - 1, -1, -1, 0, 0, 0 };
    waveform_clip_editing::setSampleStart (clip, requested.sampleStart, frames, snap, loopMode);

    const bool regionEndIsValid = region.hasClipPoints && region.clipPoints.sampleEnd > region.clipPoints.sampleStart;
    waveform_clip_editing::setSampleEnd (clip, regionEndIsValid ? region.clipPoints.sampleEnd : source.fileClip.sampleEnd, frames, snap, loopMode);

    if (requested.loopStart >= 0 && requested.loopEnd >= requested.loopStart)
    {
        waveform_clip_editing::setLoopStart (clip, requested.loopStart, frames, snap, loopMode);
        waveform_clip_editing::setLoopEnd (clip, requested.loopEnd, frames, snap, loopMode);
    }

    // Room for the loop crossfade before the loop (forward), after it (backward) or both.
    int64_t room = 0;

    if (clip.loopStart >= 0 && clip.loopEnd >= clip.loopStart)
    {
        const int64_t length = clip.loopEnd - clip.loopStart + 1;
        const int64_t before = std::min (length, std::max<int64_t> (clip.loopStart - clip.sampleStart, 0));
        const int64_t after = std::min (length, std::max<int64_t> (clip.sampleEnd - clip.loopEnd, 0));
        const int mode = (int) loopMode;
        room = mode == 2 ? after : (mode == 3 ? std::min (before, after) : before);
    }

    const int64_t clipLength = std::max<int64_t> (clip.sampleEnd - clip.sampleStart, 0);
    clip.crossfadeLength = requested.crossfadeLength < 0 ? 0 : std::min (requested.crossfadeLength, room);
    clip.fadeInLength = requested.fadeInLength < 0 ? 0 : std::min (requested.fadeInLength, clipLength);
    clip.fadeOutLength = requested.fadeOutLength < 0 ? 0 : std::min (requested.fadeOutLength, clipLength);

    plan.channelMode = (WaveformChannelMode) (source.numChannels < 2 ? 4 : region.channelModeId);
    plan.gainDb = renderedGainDb (region);
    plan.rebuildChannels = plan.channelMode != loadedChannelMode || std::abs (plan.gainDb - loadedGainDb) > 0.001f;
    plan.outputRate = settings.sampleRate >= 1 ? settings.sampleRate : source.sampleRate;

    plan.rangeStart = std::clamp<int64_t> (clip.sampleStart, 0, frames - 1);
    plan.rangeEnd = std::clamp<int64_t> (clip.sampleEnd, plan.rangeStart, frames - 1);
    const auto relative = [&] (int64_t position)
    { return position >= plan.rangeStart && position <= plan.rangeEnd ? position - plan.rangeStart : (int64_t) -1; };
    plan.loopStart = relative (clip.loopStart);
    plan.loopEnd = relative (clip.loopEnd);
    plan.crossfadeStart = plan.loopStart >= 0 ? std::max<int64_t> (plan.loopStart - clip.crossfadeLength, 0) : -1;
    plan.rangeLength = plan.rangeEnd - plan.rangeStart;
    plan.fadeInLength = std::clamp<int64_t> (clip.fadeInLength, 0, plan.rangeLength);
    plan.fadeOutLength = std::clamp<int64_t> (clip.fadeOutLength, 0, plan.rangeLength);
    return plan;
}

// Whether the plan writes the source's own frames of its range unchanged (before they
// are rounded to the export's depth): one or two channels kept as they are at unity
// gain, the source's own rate, no crossfade and no fades.
bool keepsSourceFrames (const RenderPlan& plan, const SourceHeader& source)
{
    const bool layoutKept = source.numChannels == 1 || (source.numChannels == 2 && plan.channelMode == WaveformChannelMode::stereo);
    const bool channelsKept = layoutKept && (! plan.rebuildChannels || waveform_gain_processing::isUnityGain (plan.gainDb));

    return channelsKept && source.sampleRate >= 1 && plan.outputRate == source.sampleRate && plan.clip.crossfadeLength == 0
           && plan.fadeInLength == 0 && plan.fadeOutLength == 0;
}

// A fresh sample model's state after a load (WaveformProcessingWorker::finishLoad).
struct LoadedDefaults
{
    waveform_clip_editing::SnapFunction snap = waveform_clip_editing::clampOnly;
    corvane::LoopMode loopMode = corvane::LoopMode::forward;
    float gainDb = 0.0f;
};

// Applies the plan's channel mode, gain and crossfade settings to the loaded worker.
void applyPlan (WaveformProcessingWorker& worker, const Region& region, const RenderPlan& plan)
{
    worker.clipPoints = plan.clip;
    worker.channelMode = plan.channelMode;
    worker.gainDb = plan.gainDb;

    if (plan.rebuildChannels)
        worker.updateProcessedChannels();

    worker.crossfadeCurve = region.crossfadeCurveId;
    worker.crossfadeHiCutStartHz = sample_map_limits::hiCutStartHz.clamp (region.crossfadeHiCutStartHz);
    worker.crossfadeHiCutCurveMode = region.crossfadeHiCutCurveMode == 1 || region.crossfadeHiCutCurveMode == 2 ? region.crossfadeHiCutCurveMode : 1;
    worker.crossfadeHiCutCurve = sample_map_limits::hiCutCurve.clamp (region.crossfadeHiCutCurve);
}

// The request WaveformProcessingWorker::saveRangeToFile would make for the plan, without
// a file; the file's loop is stored unless the region plays at note-off.
waveform_file_io::SaveRequest saveRequestFor (const Region& region,
                                              const WaveformProcessingWorker& worker,
                                              const RenderPlan& plan,
                                              const corvane::export_settings::Settings& settings)
{
    waveform_file_io::SaveRequest request;
    request.analysisSamples = &worker.analysisSamples();
    request.channelSamples = &worker.outputChannels();
    request.sourceSampleRate = worker.sampleRate;
    request.targetSampleRate = plan.outputRate;
    request.bitDepth = settings.bitDepth;
    request.flacCompressionLevel = settings.flacCompressionLevel;
    request.totalFrames = worker.totalFrames;
    request.rangeStart = plan.rangeStart;
    request.rangeEnd = plan.rangeEnd;
    request.loopStart = plan.loopStart;
    request.loopEnd = plan.loopEnd;
    request.crossfadeStart = plan.crossfadeStart;
    request.crossfadeLength = plan.clip.crossfadeLength;
    request.fadeInLength = plan.fadeInLength;
    request.fadeOutLength = plan.fadeOutLength;
    request.storesLoop = ! region.playsAtNoteOff;
    request.crossfadeCurve = worker.crossfadeCurve;
    request.crossfadeHiCutStartHz = worker.crossfadeHiCutStartHz;
    request.crossfadeHiCutCurveMode = worker.crossfadeHiCutCurveMode;
    request.crossfadeHiCutCurve = worker.crossfadeHiCutCurve;
    return request;
}

// The result of a rendered region: its loop in frames of the written audio.
Result renderedResult (const Region& region, const juce::String& name, const RenderPlan& plan, int sourceRate)
{
    Result rendered;
    rendered.name = name;
    rendered.sampleRate = plan.outputRate;

    // The loop as the writer stores it in the file, in the file's frames.
    if (plan.loopStart >= 0 && plan.loopEnd >= plan.loopStart)
    {
        const auto loop = waveform_file_io::loopAtRate (plan.loopStart, plan.loopEnd, plan.rangeLength + 1, sourceRate, plan.outputRate);
        rendered.loopStart = loop.start;
        rendered.loopEnd = loop.end;
    }

    return sharedResult (region, rendered);
}

bool loadWorker (WaveformProcessingWorker& worker, const Region& region, juce::String& error)
{
    if (! worker.loadFromFile (region.sourceFile) || worker.sourceChannels.empty() || worker.totalFrames < 1)
    {
        error = "Couldn't load " + region.sourceFile.getFileName() + ".";
        return false;
    }

    return true;
}

SourceHeader headerOf (const WaveformProcessingWorker& worker)
{
    return { worker.totalFrames, worker.numChannels, worker.sampleRate, worker.clipPoints };
}

// Renders one region to `outputFile`. Any thread; touches nothing but its arguments.
bool renderRegion (const Region& region,
                   const juce::File& outputFile,
                   const corvane::export_settings::Settings& settings,
                   AtomicFileReplacement::Kind fileKind,
                   Result& result,
                   juce::String& error)
{
    WaveformProcessingWorker worker;

    if (! loadWorker (worker, region, error))
        return false;

    const auto source = headerOf (worker);
    const auto plan = planRender (region, source, settings, worker.makeSnapFn(), worker.loopMode, worker.channelMode, worker.gainDb);
    applyPlan (worker, region, plan);

    waveform_file_io::SaveRequest::MappingMetadata mapping;
    mapping.keyLow = region.lowNote;
    mapping.keyHigh = region.highNote;
    mapping.lowVelocity = region.lowVelocity;
    mapping.highVelocity = region.highVelocity;
    mapping.rootNote = region.rootNote;
    mapping.tune = region.tune;
    mapping.fineTune = region.fineTune;
    mapping.volume = region.volume;
    mapping.pan = region.pan;
    mapping.crossfadeCurve = region.crossfadeCurveId;
    mapping.crossfadeHiCutStartHz = region.crossfadeHiCutStartHz;
    mapping.crossfadeHiCutCurveMode = region.crossfadeHiCutCurveMode;
    mapping.crossfadeHiCutCurve = region.crossfadeHiCutCurve;

    auto request = saveRequestFor (region, worker, plan, settings);
    request.targetFile = outputFile;
    request.fileKind = fileKind;
    request.mappingMetadata = mapping;

    if (! waveform_file_io::saveRangeToFile (request, error))
        return false;

    result = renderedResult (region, outputFile.getFileNameWithoutExtension(), plan, worker.sampleRate);
    result.renderedFile = outputFile;
    return true;
}

using corvane::sixteen_bit_audio::PointArena;

// Room in the arena for `frames` points of each of `numChannels` channels, kept alive
// by the audio, which `points` receives to fill. False when there is no memory for them.
bool makeRoom (const std::shared_ptr<PointArena>& arena, CorvaneSixteenBitAudio& audio, int numChannels, size_t frames, int16_t* (&points)[2])
{
    audio.numChannels = numChannels;
    audio.numFrames = frames;
    audio.storage = arena;

    for (int c = 0; c < numChannels; ++c)
    {
        points[c] = arena->allocate (std::max (frames, (size_t) 1));
        audio.channels[c] = points[c];

        if (points[c] == nullptr)
            return false;
    }

    return true;
}

// The points of a region whose plan keeps the source's frames: read straight from the
// source, a block at a time, and rounded as a file of the export's depth would hold
// them. The whole file is never decoded into floats.
bool readSourcePoints (juce::AudioFormatReader& reader,
                       const RenderPlan& plan,
                       int bitDepth,
                       const std::shared_ptr<PointArena>& arena,
                       CorvaneSixteenBitAudio& audio)
{
    // A small block, never cleared: memory the allocator hands out again for every
    // region instead of fresh pages each time.
    constexpr int blockFrames = 4096;
    const int numChannels = (int) std::clamp (reader.numChannels, 1u, 2u);
    const auto frames = (size_t) (plan.rangeLength + 1);

    int16_t* points[2] = {};

    if (! makeRoom (arena, audio, numChannels, frames, points))
        throw std::bad_alloc();

    const std::unique_ptr<float[]> block (new float[(size_t) blockFrames * 2]);
    float* destinations[2] = { block.get(), block.get() + blockFrames };

    for (size_t done = 0; done < frames;)
    {
        const int count = (int) std::min (frames - done, (size_t) blockFrames);

        if (! reader.read (destinations, numChannels, plan.rangeStart + (int64_t) done, count))
            return false;

        for (int c = 0; c < numChannels; ++c)
            corvane::sixteen_bit_audio::convert (destinations[c], count, bitDepth, points[c] + done);

        done += (size_t) count;
    }

    return true;
}

// A region that needs processing, rendered by the sample model as its file would be,
// but into memory.
bool renderRangeOf (const Region& region,
                    const corvane::export_settings::Settings& settings,
                    WaveformProcessingWorker& worker,
                    const RenderPlan& plan,
                    waveform_file_io::RenderedRange& rendered,
                    juce::String& error)
{
    applyPlan (worker, region, plan);

    const auto request = saveRequestFor (region, worker, plan, settings);
    return waveform_file_io::renderRange (request, rendered, error);
}

// The values a file of the export's depth would hold, one channel each (at most two):
// `channels` gets `frames` values a channel, or false.
bool takeDepthValues (const float* const* values, int numChannels, size_t frames, int bitDepth, std::vector<std::vector<float>>& channels)
{
    channels.assign ((size_t) std::clamp (numChannels, 1, 2), {});

    for (size_t c = 0; c < channels.size(); ++c)
    {
        channels[c].resize (frames);

        for (size_t i = 0; i < frames; ++i)
            channels[c][i] = corvane::sixteen_bit_audio::valueAtDepth (values[c][i], bitDepth);
    }

    return true;
}

// The points of a region that needs processing (renderRangeOf).
bool renderPoints (const Region& region,
                   const corvane::export_settings::Settings& settings,
                   WaveformProcessingWorker& worker,
                   const RenderPlan& plan,
                   const std::shared_ptr<PointArena>& arena,
                   CorvaneSixteenBitAudio& audio,
                   juce::String& error)
{
    waveform_file_io::RenderedRange rendered;

    if (! renderRangeOf (region, settings, worker, plan, rendered, error))
        return false;

    const int numChannels = std::min (rendered.buffer.getNumChannels(), 2);
    const int frames = rendered.buffer.getNumSamples();

    int16_t* points[2] = {};

    if (! makeRoom (arena, audio, numChannels, (size_t) frames, points))
        throw std::bad_alloc();

    for (int c = 0; c < numChannels; ++c)
        corvane::sixteen_bit_audio::convert (rendered.buffer.getReadPointer (c), frames, rendered.bitDepth, points[c]);

    return true;
}

// Renders one region into memory: the source's own frames read straight from it when
// nothing changes them, else through the sample model. Any thread; touches nothing
// but its arguments.
bool renderRegionToPoints (const Region& region,
                           const juce::String& name,
                           const corvane::export_settings::Settings& settings,
                           const std::shared_ptr<PointArena>& arena,
                           Result& result,
                           juce::String& error)
{
    const juce::String cannotLoad = "Couldn't load " + region.sourceFile.getFileName() + ".";
    auto opened = sample_file_reader::open (region.sourceFile);

    if (opened.reader == nullptr || opened.reader->lengthInSamples < 1)
    {
        error = cannotLoad;
        return false;
    }

    auto& reader = *opened.reader;
    SourceHeader source;
    source.frames = reader.lengthInSamples;
    source.numChannels = (int) reader.numChannels;
    source.sampleRate = roundedRate (reader.sampleRate);
    source.fileClip = waveform_file_io::readClipPointsFromMetadata (reader.metadataValues, source.frames);

    const LoadedDefaults loaded;
    const auto loadedChannelMode = (WaveformChannelMode) defaultChannelModeIdForChannelCount (source.numChannels);
    auto plan = planRender (region, source, settings, loaded.snap, loaded.loopMode, loadedChannelMode, loaded.gainDb);
    auto audio = std::make_shared<CorvaneSixteenBitAudio>();
    const int bitDepth = sample_map_limits::sampleFileBitDepth.clamp (settings.bitDepth);

    if (keepsSourceFrames (plan, source) && reader.bitsPerSample == 16 && ! reader.usesFloatingPointData)
    {
        // A 16-bit integer source holds the points themselves (a file of any depth from
        // 16 to 24 bits keeps a 16-bit value as it is): they stay there, and the writer
        // reads them as it writes the bank.
        audio->numChannels = (int) std::clamp (reader.numChannels, 1u, 2u);
        audio->numFrames = (size_t) (plan.rangeLength + 1);
        audio->source = region.sourceFile;
        audio->sourceStart = plan.rangeStart;
    }
    else if (keepsSourceFrames (plan, source))
    {
        if (! readSourcePoints (reader, plan, bitDepth, arena, *audio))
        {
            error = cannotLoad;
            return false;
        }

        // Read again from the source for a raised copy (the points kept the 16 bits).
        if (bitDepth > 16)
            audio->depthValues = [sourceFile = region.sourceFile, start = plan.rangeStart, frames = audio->numFrames,
                                  numChannels = audio->numChannels, bitDepth] (std::vector<std::vector<float>>& channels)
            {
                auto again = sample_file_reader::open (sourceFile);

                if (again.reader == nullptr || frames > (size_t) std::numeric_limits<int>::max())
                    return false;

                // Read into place and rounded to the depth there.
                channels.assign ((size_t) numChannels, std::vector<float> (frames));
                float* destinations[2] = { channels.front().data(), channels.back().data() };

                if (! again.reader->read (destinations, numChannels, start, (int) frames))
                    return false;

                for (auto& channel : channels)
                    for (auto& value : channel)
                        value = corvane::sixteen_bit_audio::valueAtDepth (value, bitDepth);

                return true;
            };
    }
    else
    {
        opened.reader.reset();
        WaveformProcessingWorker worker;

        if (! loadWorker (worker, region, error))
            return false;

        // Planned again from what the model loaded, exactly as a file render plans.
        source = headerOf (worker);
        plan = planRender (region, source, settings, worker.makeSnapFn(), worker.loopMode, worker.channelMode, worker.gainDb);

        if (! renderPoints (region, settings, worker, plan, arena, *audio, error))
            return false;

        // Rendered again for a raised copy (the points kept the 16 bits): a region at a
        // time, as the bank is written, rather than its values held for the whole export.
        if (bitDepth > 16)
            audio->depthValues = [region, settings, frames = audio->numFrames] (std::vector<std::vector<float>>& channels)
            {
                WaveformProcessingWorker again;
                juce::String ignored;

                if (! loadWorker (again, region, ignored))
                    return false;

                const auto replan = planRender (region, headerOf (again), settings, again.makeSnapFn(), again.loopMode, again.channelMode, again.gainDb);
                waveform_file_io::RenderedRange rendered;

                if (! renderRangeOf (region, settings, again, replan, rendered, ignored) || (size_t) rendered.buffer.getNumSamples() != frames)
                    return false;

                return takeDepthValues (rendered.buffer.getArrayOfReadPointers(), std::min (rendered.buffer.getNumChannels(), 2), frames,
                                        rendered.bitDepth, channels);
            };
    }

    audio->sampleRate = plan.outputRate;
    result = renderedResult (region, name, plan, source.sampleRate);
    result.audio = std::move (audio);
    return true;
}

// One region's work on a helper thread or the calling one: renders region i into its
// result, or fails with one sentence.
using RegionJob = std::function<bool (int index, Result& result, juce::String& error)>;

// The job, with a failed allocation turned into an error for the helper threads (an
// exception leaving a thread would end the process).
bool runJobCatching (const RegionJob& job, const Region& region, int index, Result& result, juce::String& error)
{
    try
    {
        return job (index, result, error);
    }
    catch (const std::bad_alloc&)
    {
        error = "There isn't enough memory to render: " + region.sourceFile.getFileName();
        return false;
    }
}

bool reportProgress (const std::function<bool (double)>& progress, double value, bool* cancelled, juce::String& error)
{
    if (! progress || progress (std::clamp (value, 0.0, 1.0)))
        return true;

    if (cancelled != nullptr)
        *cancelled = true;

    error = {};
    return false;
}

// The regions one after the other on the calling thread: before region i the progress
// is i / n * 0.8, after it (i + 1) / n * 0.8. A failed allocation fails the region with
// its sentence, as on the helper threads.
bool renderOneAfterAnother (const juce::Array<Region>& regions,
                            const RegionJob& job,
                            juce::Array<Result>& results,
                            const std::function<bool (double)>& progress,
                            bool* cancelled,
                            juce::String& error)
{
    const int n = regions.size();

    for (int i = 0; i < n; ++i)
    {
        if (! reportProgress (progress, (double) i / (double) n * 0.8, cancelled, error))
            return false;

        Result result;

        if (! runJobCatching (job, regions.getReference (i), i, result, error))
            return false;

        results.add (result);

        if (! reportProgress (progress, (double) (i + 1) / (double) std::max (n, 1) * 0.8, cancelled, error))
            return false;
    }

    return true;
}

// A generous guess of the memory one region takes while it renders: its audio as
// floats, the analysis and processed copies, the resampled buffer and the writer's
// (about eight times a PCM file; FLAC packs about twice as much into a byte).
int64_t estimatedWorkingBytes (const juce::File& source)
{
    const int64_t size = std::max<int64_t> (source.getSize(), 1);
    return size * (source.hasFileExtension ("flac") ? 16 : 8);
}

// How much audio the helpers may hold at once: a quarter of the machine's memory, at
// least 512 MB. A region larger than that still renders, alone.
int64_t workingMemoryBudget()
{
    const int64_t quarter = (int64_t) juce::SystemStats::getMemorySizeInMegabytes() * 1024 * 1024 / 4;
    return std::max<int64_t> (quarter, (int64_t) 512 * 1024 * 1024);
}

// Regions side by side on helper threads; progress, cancel and the results stay on
// the calling thread. Each helper holds one region's audio at a time, and a helper
// waits before it loads while the regions in flight would pass the memory budget.
bool renderInParallel (const juce::Array<Region>& regions,
                       const RegionJob& job,
                       int threadCount,
                       juce::Array<Result>& results,
                       const std::function<bool (double)>& progress,
                       bool* cancelled,
                       juce::String& error)
{
    const int n = regions.size();

    if (! reportProgress (progress, 0.0, cancelled, error))
        return false;

    struct Slot
    {
        bool done = false;
        bool ok = false;
        Result result;
        juce::String error;
    };

    std::vector<Slot> slots ((size_t) n);
    std::atomic<int> next { 0 };
    std::atomic<bool> stop { false };
    // The lowest region index that failed. Regions before it are still rendered, as one
    // after the other would have rendered them, whichever worker failed first.
    std::atomic<int> failedAt { n };
    std::atomic<bool> userStopped { false };
    std::mutex mutex;
    std::condition_variable finished;
    std::condition_variable room;
    int64_t bytesInFlight = 0;
    const int64_t budget = workingMemoryBudget();

    const auto work = [&]
    {
        for (;;)
        {
            if (userStopped.load())
                return;

            const int i = next.fetch_add (1);

            if (i >= n || i > failedAt.load())
                return;

            const int64_t cost = estimatedWorkingBytes (regions.getReference (i).sourceFile);
            const auto skipped = [&]
            { return userStopped.load() || i > failedAt.load(); };

            {
                std::unique_lock<std::mutex> lock (mutex);
                room.wait (lock, [&]
                           { return bytesInFlight == 0 || bytesInFlight + cost <= budget || skipped(); });

                // Cancelled meanwhile, or a region before this one failed: the region
                // stays undone, which the caller reads as cancelled or as stopped by that
                // failure.
                if (skipped())
                    return;

                bytesInFlight += cost;
            }

            Result result;
            juce::String regionError;
            const bool ok = runJobCatching (job, regions.getReference (i), i, result, regionError);

            {
                const std::lock_guard<std::mutex> lock (mutex);
                auto& slot = slots[(size_t) i];
                slot.done = true;
                slot.ok = ok;
                slot.result = std::move (result);
                slot.error = regionError;
                bytesInFlight -= cost;

                if (! ok)
                {
                    if (i < failedAt.load())
                        failedAt.store (i);

                    stop.store (true);
                }
            }

            room.notify_all();
            finished.notify_one();
        }
    };

    std::vector<std::thread> threads;
    threads.reserve ((size_t) threadCount);

    // A system out of threads still renders: with the helpers it gave, else on this
    // thread, one region after the other.
    try
    {
        for (int t = 0; t < threadCount; ++t)
            threads.emplace_back (work);
    }
    catch (const std::system_error&)
    {
        if (threads.empty())
            return renderOneAfterAnother (regions, job, results, progress, cancelled, error);
    }

    // Reports the regions done in order; stops handing out regions on a cancel or the
    // first failure, then waits for those already started.
    int reported = 0;
    bool userCancelled = false;

    {
        std::unique_lock<std::mutex> lock (mutex);

        while (reported < n)
        {
            finished.wait (lock, [&]
                           { return slots[(size_t) reported].done || stop.load(); });

            if (! slots[(size_t) reported].done)
                break; // stopped by a failure further on

            if (! slots[(size_t) reported].ok)
                break;

            ++reported;
            lock.unlock();
            const bool goOn = ! progress || progress (std::clamp ((double) reported / (double) n * 0.8, 0.0, 1.0));
            lock.lock();

            if (! goOn)
            {
                userCancelled = true;
                userStopped.store (true);
                stop.store (true);
                room.notify_all();
                break;
            }
        }
    }

    for (auto& thread : threads)
        thread.join();

    for (int i = 0; i < n; ++i)
    {
        const auto& slot = slots[(size_t) i];

        if (! slot.done || ! slot.ok)
        {
            if (userCancelled)
                break;

            // The first region in order that failed; a region not done was never
            // started because a later one had failed.
            for (int j = i; j < n; ++j)
                if (slots[(size_t) j].done && ! slots[(size_t) j].ok)
                {
                    error = slots[(size_t) j].error;
                    return false;
                }

            break;
        }

        results.add (slot.result);
    }

    if (userCancelled)
    {
        if (cancelled != nullptr)
            *cancelled = true;

        error = {};
        return false;
    }

    return results.size() == n;
}
// Runs the job for each region of `rendered` (one per group of regions that render the
// same audio) on `parallelRegions` threads (as many as the machine has, up to `maximum`,
// when 0 or less; one after the other for 1), then gives every region its result: its
// own, or the one of the region that rendered its audio.
bool renderOwnersAndShare (const juce::Array<Region>& regions,
                           const std::vector<int>& owners,
                           const juce::Array<Region>& rendered,
                           const std::vector<int>& renderedIndexOf,
                           const RegionJob& job,
                           int parallelRegions,
                           int maximum,
                           const std::function<bool (double)>& progress,
                           bool* cancelled,
                           juce::String& error,
                           juce::Array<Result>& results)
{
    int threadCount = parallelRegions;

    if (threadCount <= 0)
        threadCount = std::clamp ((int) std::thread::hardware_concurrency(), 1, maximum);

    threadCount = std::min (threadCount, rendered.size());

    juce::Array<Result> made;

    if (! (threadCount > 1 ? renderInParallel (rendered, job, threadCount, made, progress, cancelled, error)
                           : renderOneAfterAnother (rendered, job, made, progress, cancelled, error)))
        return false;

    const int n = regions.size();
    results.ensureStorageAllocated (n);

    for (int i = 0; i < n; ++i)
    {
        const int owner = owners[(size_t) i];
        const auto& own = made.getReference (renderedIndexOf[(size_t) owner]);
        results.add (owner == i ? own : sharedResult (regions.getReference (i), own));
    }

    return true;
}
} // namespace

juce::String CorvaneSampleRenderer::extensionFor (int audioFileFormat)
{
    return audioFileFormat == 1 ? ".aiff" : (audioFileFormat == 2 ? ".flac" : ".wav");
}

juce::StringArray CorvaneSampleRenderer::fileNamesFor (const juce::Array<Region>& regions,
                                                       const corvane::export_settings::Settings& settings,
                                                       MiddleCStandard middleC)
{
    return fileNamesFor (regions, settings, middleC, sharedRenderOwners (regions));
}

juce::StringArray CorvaneSampleRenderer::fileNamesFor (const juce::Array<Region>& regions,
                                                       const corvane::export_settings::Settings& settings,
                                                       MiddleCStandard middleC,
                                                       const std::vector<int>& owners)
{
    const auto extension = extensionFor (settings.audioFileFormat);
    juce::StringArray names;
    names.ensureStorageAllocated (regions.size());

    // The names taken so far, upper-cased: two names clash when they are equal ignoring
    // case (as juce::String::equalsIgnoreCase compares, character by character), and a
    // large map has thousands of them.
    std::unordered_set<juce::String> taken;
    taken.reserve ((size_t) regions.size());

    for (int i = 0; i < regions.size(); ++i)
    {
        if (const int owner = owners[(size_t) i]; owner != i)
        {
            names.add (names[owner]);
            continue;
        }

        const auto& region = regions.getReference (i);
        juce::String base;

        if (settings.namingScheme == 0)
        {
            base = region.sourceFile.getFileNameWithoutExtension();
        }
        else
        {
            corvane::export_naming::GeneratedNameInput input;
            input.sourcePath = region.sourceFile.getFullPathName();
            input.rootNote = region.rootNote;
            input.lowVelocity = region.lowVelocity;
            input.highVelocity = region.highVelocity;
            input.clipStart = region.hasClipPoints ? region.clipPoints.sampleStart : 0;
            input.clipEnd = region.hasClipPoints ? region.clipPoints.sampleEnd : 0;
            input.regionIndex = i;
            base = corvane::export_naming::generatedBaseName (input, middleC);
        }

        base = corvane::export_naming::sanitiseFileStem (base, "Sample");
        auto candidate = base + extension;

        for (int k = i + 1; taken.count (candidate.toUpperCase()) != 0; ++k)
            candidate = base + " " + juce::String (k) + extension;

        taken.insert (candidate.toUpperCase());
        names.add (candidate);
    }

    return names;
}

std::vector<int> CorvaneSampleRenderer::sharedRenderOwners (const juce::Array<Region>& regions)
{
    std::vector<int> owners ((size_t) regions.size());
    std::unordered_map<juce::String, int> firstOfKey;
    firstOfKey.reserve ((size_t) regions.size());

    for (int i = 0; i < regions.size(); ++i)
        owners[(size_t) i] = firstOfKey.emplace (renderKey (regions.getReference (i)), i).first->second;

    return owners;
}

bool CorvaneSampleRenderer::renderToFolder (const juce::Array<Region>& regions,
                                            const juce::File& folder,
                                            const corvane::export_settings::Settings& settings,
                                            MiddleCStandard middleC,
                                            juce::Array<Result>& results,
                                            std::function<bool (double)> progress,
                                            bool* cancelled,
                                            juce::String& error,
                                            int parallelRegions,
                                            AtomicFileReplacement::Kind fileKind)
{
    results.clearQuick();

    if (! folder_creation::ensureFolder (folder))
    {
        error = "Couldn't create the rendered samples folder.";
        return false;
    }

    const int n = regions.size();

    if (n == 0)
        return true;

    // Only the first region of those that render the same audio is rendered; the
    // others take its file.
    const auto owners = sharedRenderOwners (regions);
    const auto names = fileNamesFor (regions, settings, middleC, owners);
    juce::Array<Region> rendered;
    juce::Array<juce::File> outputs;
    std::vector<int> renderedIndexOf ((size_t) n, -1);

    for (int i = 0; i < n; ++i)
        if (owners[(size_t) i] == i)
        {
            renderedIndexOf[(size_t) i] = rendered.size();
            rendered.add (regions.getReference (i));
            outputs.add (folder.getChildFile (names[i]));
        }

    // Checked before anything is written: an export into the folder of its sources,
    // with source names, would otherwise replace a source that a later region reads.
    // Compared by device and inode, so no path text (a link, "..", a hard link) hides
    // a source; a sorted set keeps it n log n. The regions rendered name every source
    // once or a few times (regions of different sources never share a file), so only
    // theirs are looked up.
    std::set<std::pair<dev_t, ino_t>> sources;

    for (const auto& region : rendered)
        if (const auto identity = fileIdentity (region.sourceFile))
            sources.insert (*identity);

    for (const auto& output : outputs)
        if (const auto identity = fileIdentity (output); identity && sources.count (*identity) != 0)
        {
            error = "Couldn't render over the source audio: " + output.getFileName();
            return false;
        }

    // One sweep of the folder's stale temporary files for the whole render: in a folder
    // of the user's only those of the files it writes again; a render folder of cache
    // files is ours, and all of them go.
    juce::StringArray outputNames;
    for (const auto& output : outputs)
        outputNames.add (output.getFileName());

    std::optional<AtomicFileReplacement::FolderSweep> folderSweep;
    if (fileKind == AtomicFileReplacement::Kind::cacheFile)
        folderSweep.emplace (folder);
    else
        folderSweep.emplace (folder, outputNames);
    const RegionJob job = [&] (int index, Result& result, juce::String& jobError)
    { return renderRegion (rendered.getReference (index), outputs.getReference (index), settings, fileKind, result, jobError); };

    return renderOwnersAndShare (regions, owners, rendered, renderedIndexOf, job, parallelRegions, maximumParallelRegions,
                                 progress, cancelled, error, results);
}

bool CorvaneSampleRenderer::renderToMemory (const juce::Array<Region>& regions,
                                            const corvane::export_settings::Settings& settings,
                                            MiddleCStandard middleC,
                                            juce::Array<Result>& results,
                                            std::function<bool (double)> progress,
                                            bool* cancelled,
                                            juce::String& error,
                                            int parallelRegions)
{
    results.clearQuick();
    const int n = regions.size();

    if (n == 0)
        return true;

    // Only the first region of those that render the same audio is rendered; the
    // others take its points. The names are those the files would get.
    const auto owners = sharedRenderOwners (regions);
    const auto names = fileNamesFor (regions, settings, middleC, owners);
    const auto extension = extensionFor (settings.audioFileFormat);
    juce::Array<Region> rendered;
    juce::StringArray renderedNames;
    std::vector<int> renderedIndexOf ((size_t) n, -1);

    for (int i = 0; i < n; ++i)
        if (owners[(size_t) i] == i)
        {
            renderedIndexOf[(size_t) i] = rendered.size();
            rendered.add (regions.getReference (i));
            renderedNames.add (names[i].dropLastCharacters (extension.length()));
        }

    // Every region's points in a few large blocks, which the results keep alive.
    const auto arena = std::make_shared<PointArena>();
    const RegionJob job = [&] (int index, Result& result, juce::String& jobError)
    { return renderRegionToPoints (rendered.getReference (index), renderedNames[index], settings, arena, result, jobError); };

    return renderOwnersAndShare (regions, owners, rendered, renderedIndexOf, job, parallelRegions, maximumParallelRegions,
                                 progress, cancelled, error, results);
}
