/*
 * Turns a finished capture into WAV files on disk and the region and layer descriptions a sample
 * map needs. CorvaneCreatorCaptureWriter::write drives the path: it draws a free file stem, copies
 * the buffer into channel vectors, saves them through the waveform writer and describes each saved
 * file as a region. Layer ids come from arithmetic on the round robin alone, so the regions made
 * here and the layers made by appendLayerStates match without sharing state, provided both are
 * given the same release setting. The one thing kept between calls is a random generator per
 * thread, from which the file tags are drawn.
 */
#include "creator/CreatorCaptureFiles.h"

#include "model/SampleMapModes.h"
#include "model/files/WaveformFileSave.h"

namespace corvane::creator
{
namespace
{
// captureFileTag indexes this with a remainder modulo 36, so its length and that divisor must
// change together. With capitals alone, two different tags also stay different on a file system
// that ignores case.
constexpr const char* tagAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Tags to try before giving up on a folder: a run writes far fewer files than the
// 36^4 tags, so a free one turns up within a few draws.
constexpr int maximumTagDraws = 4096;

// One generator per thread means no lock is needed. The reference is meant for the calling thread
// and should not be handed to another one.
juce::Random& threadRandom()
{
    thread_local juce::Random random; // seeded randomly on first use in each thread
    return random;
}

// Each call consumes one 64-bit draw, so repeated calls for the same cell differ in the tag alone.
// Root key 60, high velocity 127 and round robin 2 of 3 give "RR2-C3-127-" plus four tag
// characters.
juce::String stemWithTag (const CaptureCell& cell, int roundRobin, int roundRobinCount, juce::Random& random)
{
    juce::String stem;
    if (roundRobinCount > 1)
        stem << "RR" << juce::jlimit (1, maximumRoundRobins, roundRobin) << "-";
    stem << captureNoteName (cell.rootKey) << "-" << juce::jlimit (1, 127, cell.highVelocity) << "-"
         << captureFileTag (random.nextInt64());
    return stem;
}

// Both names are tested even when the run records no release, because a stem stands for the pair:
// a new sustain must not end up beside the release file of another capture.
bool stemIsTaken (const juce::File& folder, const juce::String& stem)
{
    return folder.getChildFile (stem + ".wav").exists() || folder.getChildFile (stem + "-release.wav").exists();
}
} // namespace

juce::String captureNoteName (int midiNote)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Clamping has to come before the modulo: a negative key would give a negative remainder and
    // index before the table. Key 61 gives 61 % 12 = 1 and 61 / 12 - 2 = 3, so "C#3".
    const int note = juce::jlimit (0, 127, midiNote);
    return juce::String (names[note % 12]) + juce::String (note / 12 - 2);
}

int captureChannelModeId (int channelCount) noexcept
{
    return ::defaultChannelModeIdForChannelCount (channelCount);
}

juce::String makeAutoSampleRegionName (const CaptureCell& cell)
{
    return captureNoteName (cell.rootKey) + " Vel " + juce::String (cell.lowVelocity) + "-" + juce::String (cell.highVelocity);
}

juce::String captureFileTag (juce::int64 value)
{
    // Read as signed, a negative value would leave negative remainders and index outside the
    // alphabet.
    auto remaining = (juce::uint64) value;
    juce::String tag;
    // Always four passes, so small values are padded with "0" on the right: 37 gives "1", then
    // "1", then two zeros, "1100". Values that differ by a multiple of 36^4 share a tag.
    for (int digit = 0; digit < 4; ++digit)
    {
        tag += juce::String::charToString ((juce::juce_wchar) tagAlphabet[remaining % 36]);
        remaining /= 36;
    }
    return tag;
}

std::vector<std::vector<float>> CorvaneCreatorCapture::toChannelSamples (const juce::AudioBuffer<float>& buffer)
{
    std::vector<std::vector<float>> channels;
    const int frames = buffer.getNumSamples();
    if (buffer.getNumChannels() <= 0 || frames <= 0)
        return channels;

    channels.reserve ((size_t) buffer.getNumChannels());
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* data = buffer.getReadPointer (c);
        // The pointer pair copies the frames, so the result stays valid after the buffer is
        // changed or freed.
        channels.emplace_back (data, data + frames);
    }
    return channels;
}

juce::String CorvaneCreatorAutosampleController::buildAutoSampleFileStem (const CaptureCell& cell, int roundRobin,
                                                                          int roundRobinCount)
{
    // No folder is consulted here, so the stem may already be in use; the overloads that take a
    // folder check for that.
    return stemWithTag (cell, roundRobin, roundRobinCount, threadRandom());
}

juce::String CorvaneCreatorAutosampleController::buildAutoSampleFileStem (const CaptureCell& cell, int roundRobin,
                                                                          int roundRobinCount, const juce::File& captureFolder)
{
    return buildAutoSampleFileStem (cell, roundRobin, roundRobinCount, captureFolder, threadRandom());
}

juce::String CorvaneCreatorAutosampleController::buildAutoSampleFileStem (const CaptureCell& cell, int roundRobin,
                                                                          int roundRobinCount, const juce::File& captureFolder,
                                                                          juce::Random& random)
{
    for (int draw = 0; draw < maximumTagDraws; ++draw)
    {
        auto stem = stemWithTag (cell, roundRobin, roundRobinCount, random);
        if (! stemIsTaken (captureFolder, stem))
            return stem;
    }
    // The empty stem is the failure signal, and callers must test it before building a file name
    // from it.
    return {};
}

int CorvaneCreatorRoundRobin::noteLayerId (int roundRobin, bool captureRelease) noexcept
{
    const int r = juce::jlimit (1, maximumRoundRobins, roundRobin);
    // Note and release layers interleave when releases are captured: round robin 3 gets 5 and 6,
    // while without releases its note layer is simply 3.
    return captureRelease ? 2 * r - 1 : r;
}

int CorvaneCreatorRoundRobin::releaseLayerId (int roundRobin) noexcept
{
    // Meaningful only with release capture on. Without it the same number belongs to another note
    // layer: 2 is the release of round robin 1 here, but the note layer of round robin 2 there.
    return 2 * juce::jlimit (1, maximumRoundRobins, roundRobin);
}

// Two round robins with release capture append ids 1, 2, 3, 4, named "RR1", "RR1 Release", "RR2",
// "RR2 Release". Only layerIds is checked for duplicates; layers receives every entry, so a second
// call on the same list adds them again.
void CorvaneCreatorRoundRobin::appendLayerStates (juce::Array<SampleMapLayerProjectState>& layers, juce::Array<int>& layerIds,
                                                  int roundRobinCount, bool captureRelease)
{
    const int count = juce::jlimit (1, maximumRoundRobins, roundRobinCount);
    for (int r = 1; r <= count; ++r)
    {
        SampleMapLayerProjectState noteLayer;
        noteLayer.id = noteLayerId (r, captureRelease);
        noteLayer.name = count == 1 ? juce::String (captureRelease ? "Note On" : "Layer 1") : "RR" + juce::String (r);
        noteLayer.noteOffTrigger = false;
        layers.add (noteLayer);
        layerIds.addIfNotAlreadyThere (noteLayer.id);

        if (! captureRelease)
            continue;

        SampleMapLayerProjectState releaseLayer;
        releaseLayer.id = releaseLayerId (r);
        releaseLayer.name = count == 1 ? juce::String ("Release") : "RR" + juce::String (r) + " Release";
        releaseLayer.noteOffTrigger = true;
        layers.add (releaseLayer);
        layerIds.addIfNotAlreadyThere (releaseLayer.id);
    }
}

namespace capture_writer
{
bool writeBufferToFile (const juce::AudioBuffer<float>& buffer, const juce::File& file, const SampleMapRegion& planRegion,
                        int sourceSampleRate, int outputSampleRate, int bitDepth, juce::String& error)
{
    const auto channels = CorvaneCreatorCapture::toChannelSamples (buffer);
    if (channels.empty() || channels.front().empty())
    {
        error = "Capture finished without any audio to write.";
        return false;
    }

    const auto frames = (int64_t) channels.front().size();
    waveform_file_io::SaveRequest request;
    request.targetFile = file;
    // A capture is the only copy of what was played: it is synced like a user's file.
    request.fileKind = AtomicFileReplacement::Kind::userFile;
    // The request only points at the local vectors, so they must outlive the save call below.
    request.channelSamples = &channels;
    request.sourceSampleRate = sourceSampleRate;
    request.targetSampleRate = outputSampleRate;
    request.bitDepth = bitDepth;
    request.totalFrames = frames;
    request.rangeStart = 0;
    // The range end is inclusive: 48000 frames run from 0 to 47999. The empty check above keeps it
    // from falling to -1.
    request.rangeEnd = frames - 1;
    request.loopStart = -1;
    request.loopEnd = -1;
    request.crossfadeLength = -1;
    request.fadeInLength = 0;
    request.fadeOutLength = 0;
    request.crossfadeCurve = 2;
    request.crossfadeHiCutStartHz = 20000;
    request.crossfadeHiCutCurveMode = 1;
    request.crossfadeHiCutCurve = -70;
    request.mappingMetadata.keyLow = planRegion.lowNote;
    request.mappingMetadata.keyHigh = planRegion.highNote;
    request.mappingMetadata.lowVelocity = planRegion.lowVelocity;
    request.mappingMetadata.highVelocity = planRegion.highVelocity;
    request.mappingMetadata.rootNote = planRegion.rootNote;
    request.mappingMetadata.tune = 0;
    request.mappingMetadata.fineTune = 0;
    request.mappingMetadata.volume = 0;
    request.mappingMetadata.pan = 0;
    return waveform_file_io::saveRangeToFile (request, error);
}

SampleMapRegionProjectState makeRegionState (const juce::File& file, const juce::String& name, int layerId,
                                             const SampleMapRegion& planRegion, int sampleRate, int channelCount)
{
    SampleMapRegionProjectState state;
    state.filePath = file.getFullPathName();
    state.name = name;
    state.lowNote = planRegion.lowNote;
    state.highNote = planRegion.highNote;
    state.lowVelocity = planRegion.lowVelocity;
    state.highVelocity = planRegion.highVelocity;
    state.rootNote = planRegion.rootNote;
    state.sampleRate = juce::jmax (1, sampleRate);
    state.sourceNumChannels = juce::jmax (1, channelCount);
    state.channelModeId = captureChannelModeId (channelCount);
    state.cameFromMetadata = true;
    state.layerId = layerId;
    return state;
}
} // namespace capture_writer

std::optional<CorvaneCreatorCaptureWriter::Result> CorvaneCreatorCaptureWriter::write (const Request& request, juce::String& error)
{
    // Clears any message left by an earlier call, so a success does not return with old text.
    error = {};
    // Catches a missing buffer before it is dereferenced below; one that is present but holds no
    // audio is refused later by writeBufferToFile with the same message.
    if (request.sustain == nullptr)
    {
        error = "Capture finished without any audio to write.";
        return std::nullopt;
    }

    // Drawn once and used for both files, which is what ties a release to its sustain on disk.
    const auto stem = CorvaneCreatorAutosampleController::buildAutoSampleFileStem (request.cell, request.roundRobin,
                                                                                   request.roundRobinCount, request.captureFolder);
    if (stem.isEmpty())
    {
        error = "Couldn't find a free name for the capture file in the capture folder.";
        return std::nullopt;
    }

    Result result;
    // Carries neither tag nor round robin, so all round robins of a cell share this region name
    // and are told apart by layer and file.
    const auto name = makeAutoSampleRegionName (request.cell);
    result.sustainFile = request.captureFolder.getChildFile (stem + ".wav");
    // The same rate is passed as source and output, so the file keeps the rate of the capture.
    if (! capture_writer::writeBufferToFile (*request.sustain, result.sustainFile, request.planRegion, request.sampleRate,
                                             request.sampleRate, request.bitDepth, error))
        return std::nullopt;

    const int noteLayer = CorvaneCreatorRoundRobin::noteLayerId (request.roundRobin, request.captureRelease);
    result.sustainRegion = capture_writer::makeRegionState (result.sustainFile, name, noteLayer, request.planRegion,
                                                            request.sampleRate, request.sustain->getNumChannels());

    // A missing or empty release is not an error: the result then has no release region, and
    // callers should test that optional before using the release file.
    const auto* release = request.release;
    if (request.captureRelease && release != nullptr && release->getNumChannels() > 0 && release->getNumSamples() > 0)
    {
        result.releaseFile = request.captureFolder.getChildFile (stem + "-release.wav");
        if (! capture_writer::writeBufferToFile (*release, result.releaseFile, request.planRegion, request.sampleRate,
                                                 request.sampleRate, request.bitDepth, error))
            return std::nullopt;

        result.releaseRegion = capture_writer::makeRegionState (result.releaseFile, name + " Release",
                                                                CorvaneCreatorRoundRobin::releaseLayerId (request.roundRobin),
                                                                request.planRegion, request.sampleRate, release->getNumChannels());
    }
    return result;
}
} // namespace corvane::creator
