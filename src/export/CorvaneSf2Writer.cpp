#include "export/CorvaneSf2Writer.h"

#include "model/AtomicFileReplacement.h"
#include "model/files/SampleFileReader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <unordered_map>

const char* const CorvaneSf2Writer::noSamplesError = "There are no rendered samples for SF2 export.";
const char* const CorvaneSf2Writer::unreadableSampleError = "Couldn't read rendered sample for SF2 export.";
const char* const CorvaneSf2Writer::writeFailedError = "Couldn't write the SF2 file.";
const char* const CorvaneSf2Writer::tooManySamplesError =
    "The SF2 file would hold more than 65535 samples, more than one SoundFont 2 file can address; "
    "export the layers as separate SFZ/SF2 instruments to write one file per layer.";
const char* const CorvaneSf2Writer::tooManyZonesError =
    "The SF2 file would need more than 65535 zones or generators in its instruments, more than one SoundFont 2 file can address; "
    "export the layers as separate SFZ/SF2 instruments to write one file per layer.";
const char* const CorvaneSf2Writer::tooLargeError =
    "The SF2 file would be larger than the 4 GB one SoundFont 2 file can hold; "
    "export the layers as separate SFZ/SF2 instruments to write one file per layer.";

namespace
{
// A folder by its type, after the links. JUCE 7's File::isDirectory takes a socket
// or a block device for a folder too: it tests one bit of the type.
bool isFolder (const juce::File& file)
{
    std::error_code ignored;
    return std::filesystem::is_directory (file.getFullPathName().toStdString(), ignored);
}

// The SoundFont 2.01 limit on an INAM text: 256 bytes with its terminating zero.
constexpr int maxBankLabelCharacters = 255;

// Envelope clamps of the writer, in ms and percent.
constexpr int maxEnvelopeTimeMs = 10000;
constexpr int maxSustainPercent = 100;

// Frames decoded at a time from a rendered file.
constexpr int decodeBlockFrames = 65536;

// Points read at a time from the source of audio that stays there.
constexpr size_t sourceBlockPoints = 65536;

bool isWhitespaceControl (juce::juce_wchar c) noexcept
{
    return c == '\t' || c == '\n' || c == 0x0b || c == 0x0c || c == '\r';
}

bool isPrintableAscii (juce::juce_wchar c) noexcept
{
    return c >= 0x20 && c <= 0x7e;
}

// Trims space and the white-space controls from both ends (the same set on every
// platform, unlike the library's locale-dependent test).
juce::String trimAsciiWhitespace (const juce::String& text)
{
    const auto isTrimmed = [] (juce::juce_wchar c)
    { return c == ' ' || isWhitespaceControl (c); };
    auto start = text.getCharPointer();

    while (! start.isEmpty() && isTrimmed (*start))
        ++start;

    juce::Array<juce::juce_wchar> kept;

    for (auto p = start; ! p.isEmpty(); ++p)
        kept.add (*p);

    while (! kept.isEmpty() && isTrimmed (kept.getLast()))
        kept.removeLast();

    juce::String result;
    result.preallocateBytes ((size_t) kept.size() * 4);

    for (const auto c : kept)
        result += juce::String::charToString (c);

    return result;
}

bool writeChunkHeader (juce::OutputStream& out, const char* id, uint32_t size)
{
    const bool wroteId = out.write (id, 4);
    return out.writeInt ((int) size) && wroteId; // little-endian
}

void appendSubChunk (juce::MemoryOutputStream& out, const char* id, const juce::MemoryBlock& payload)
{
    writeChunkHeader (out, id, (uint32_t) payload.getSize());
    out.write (payload.getData(), payload.getSize());

    if ((payload.getSize() & 1) != 0)
        out.writeByte (0);
}

juce::MemoryBlock buildInfoList (const juce::String& bankLabel)
{
    juce::MemoryOutputStream body;
    body.write ("INFO", 4);

    juce::MemoryBlock version;
    {
        juce::MemoryOutputStream v (version, false);
        v.writeShort (2); // major
        v.writeShort (1); // minor
    }
    appendSubChunk (body, "ifil", version);

    const char engine[8] = { 'E', 'M', 'U', '8', '0', '0', '0', 0 };
    appendSubChunk (body, "isng", juce::MemoryBlock (engine, sizeof (engine)));
    appendSubChunk (body, "INAM", CorvaneSf2Writer::makeInfoStringPayload (bankLabel));

    juce::MemoryOutputStream list;
    writeChunkHeader (list, "LIST", (uint32_t) body.getDataSize());
    list.write (body.getData(), body.getDataSize());
    return list.getMemoryBlock();
}

bool writePoints (juce::OutputStream& out, const int16_t* points, size_t count)
{
    if (count == 0)
        return true;

    if (! juce::ByteOrder::isBigEndian())
        return out.write (points, count * sizeof (int16_t));

    for (size_t i = 0; i < count; ++i)
        if (! out.writeShort (points[i]))
            return false;

    return true;
}

// A sample built a block of frames at a time: its fields first, then the converted
// frames, then padding, positions, loop and the trailing zero points.
CorvaneSf2Writer::SoundFontSampleData startSample (const CorvaneSf2Writer::RenderedRegion& region,
                                                   double sampleRate,
                                                   const juce::String& suffix,
                                                   uint16_t sampleType,
                                                   int numFrames)
{
    using Writer = CorvaneSf2Writer;
    Writer::SoundFontSampleData sample;
    sample.name = Writer::makeSoundFontSampleName (region.name, suffix);
    sample.layerId = region.layerId;
    sample.layerName = region.layerName;
    sample.lowKey = region.lowKey;
    sample.highKey = region.highKey;
    sample.lowVelocity = region.lowVelocity;
    sample.highVelocity = region.highVelocity;
    sample.rootKey = region.rootKey;
    sample.tune = region.tune;
    sample.fineTune = region.fineTune;
    sample.volume = region.volume;
    sample.pan = region.pan;
    sample.sampleRate = std::isfinite (sampleRate) ? (int) std::clamp (sampleRate, 0.0, (double) std::numeric_limits<int>::max()) : 0;
    sample.sampleType = sampleType;
    // Players that follow the format take a stereo pair's pitch from its right sample;
    // others (FluidSynth among them) play each zone on its own. Both halves carry the
    // same root key and tuning, so every player keeps the pair in tune.
    sample.writesPitchGenerators = true;
    sample.points.reserve ((size_t) std::max (std::max (0, numFrames), Writer::minimumSamplePoints) + Writer::trailingZeroPoints);
    return sample;
}

// A float value as a point, in a form the compiler vectorises. The readers of 16-bit
// audio (the SF2 import, the sample-file reader) give a value v as v / 32768, so the
// factor 32768 brings every 16-bit value back exactly, -32768 and 32767 included. A
// float times a power of two is exact in double, so adding a signed half and
// truncating rounds halves away from zero exactly.
inline int16_t pointOf (float value) noexcept
{
    double product = (double) value * 32768.0;
    product = product == product ? product : 0.0; // not a number: silence
    product = std::min (std::max (product, -32768.0), 32767.0);
    return (int16_t) (int) (product + (product >= 0.0 ? 0.5 : -0.5));
}

// Converts through a small buffer and appends from it: growing the reserved vector by
// insertion writes each point once (a resize would clear the memory first).
void appendFrames (CorvaneSf2Writer::SoundFontSampleData& sample, const float* frames, int count)
{
    constexpr int chunk = 2048;
    int16_t converted[chunk];

    for (int first = 0; first < count; first += chunk)
    {
        const int n = std::min (chunk, count - first);

        for (int i = 0; i < n; ++i)
            converted[i] = pointOf (frames[first + i]);

        sample.points.insert (sample.points.end(), converted, converted + n);
    }
}

// Whether the region's loop fits a sample of `ownPoints` points (after padding).
bool loopFits (const CorvaneSf2Writer::RenderedRegion& region, int64_t ownPoints) noexcept
{
    return region.loopStart >= 0 && region.loopEnd >= region.loopStart && region.loopEnd < ownPoints;
}

// The format requires eight valid points after a loop's end, for the interpolation of
// players that read past it. A loop ending closer to the end of the rendered audio
// gets the points that follow its end in playback: those from its start on. A forward
// loop never plays beyond its end, so they change nothing that is heard.
int64_t loopGuardPoints (const CorvaneSf2Writer::RenderedRegion& region, int64_t ownPoints) noexcept
{
    if (! loopFits (region, ownPoints))
        return 0;

    return std::max ((int64_t) 0, (int64_t) CorvaneSf2Writer::loopGuardPoints - (ownPoints - (region.loopEnd + 1)));
}

// How many of the sample's points are held elsewhere: in memory, in the source of its
// audio, or in a raised copy made as the bank is written.
size_t heldPointCount (const CorvaneSf2Writer::SoundFontSampleData& sample) noexcept
{
    return sample.audioPointCount;
}

// Pads the sample, places it at `firstPoint` with the region's loop and its guard
// points, and appends the trailing zero points. `heldPoint (i)` gives point i of those
// held elsewhere (heldPointCount).
template <typename HeldPoint>
void layOutSample (CorvaneSf2Writer::SoundFontSampleData& sample,
                   const CorvaneSf2Writer::RenderedRegion& region,
                   uint32_t firstPoint,
                   HeldPoint&& heldPoint)
{
    using Writer = CorvaneSf2Writer;
    auto& points = sample.points;

    // The sample's points so far: those held elsewhere, then its own.
    const auto held = heldPointCount (sample);
    const auto count = [&]
    { return held + points.size(); };
    const auto at = [&] (size_t i) -> int16_t
    { return i >= held ? points[i - held] : heldPoint (i); };

    if (count() == 0)
        points.push_back (0);

    while (count() < (size_t) Writer::minimumSamplePoints)
        points.push_back (at (count() - 1));

    const auto ownPoints = (int64_t) count();
    sample.start = firstPoint;
    sample.startLoop = sample.start;
    sample.endLoop = sample.start;

    // The format's loop end is the first point after the loop; ours is inclusive. Both
    // halves of a stereo file take the same loop.
    if (loopFits (region, ownPoints))
    {
        sample.startLoop = sample.start + (uint32_t) region.loopStart;
        sample.endLoop = sample.start + (uint32_t) region.loopEnd + 1;
        sample.looped = true;

        const auto loopLength = region.loopEnd + 1 - region.loopStart;
        const auto pointsAfterLoop = ownPoints - (region.loopEnd + 1);

        for (int64_t k = pointsAfterLoop; k < CorvaneSf2Writer::loopGuardPoints; ++k)
            points.push_back (at ((size_t) (region.loopStart + k % loopLength)));
    }

    sample.end = firstPoint + (uint32_t) count();
    points.insert (points.end(), (size_t) Writer::trailingZeroPoints, (int16_t) 0);
}

// layOutSample for points held in memory or in the audio's source. False when points
// that stay in the source could not be read from there.
bool finishSample (CorvaneSf2Writer::SoundFontSampleData& sample, const CorvaneSf2Writer::RenderedRegion& region, uint32_t firstPoint)
{
    std::optional<corvane::sixteen_bit_audio::SourcePoints> source;
    bool readable = true;

    layOutSample (sample, region, firstPoint, [&] (size_t i)
                  {
                      if (sample.audioPoints != nullptr)
                          return sample.audioPoints[i];

                      if (! source.has_value())
                          source.emplace (*sample.audio);

                      int16_t point = 0;
                      readable = source->read (sample.sourceChannel, i, 1, &point) && readable;
                      return point; });

    return readable;
}

// Every point the sample puts in "smpl": those held elsewhere, then its own.
size_t pointCountOf (const CorvaneSf2Writer::SoundFontSampleData& sample) noexcept
{
    return heldPointCount (sample) + sample.points.size();
}

// The format's sample indices are 16-bit and its point positions 32-bit: false with
// the sentence when `numChannels` more samples of `length` frames (with the region's
// loop) could not be addressed.
bool fitsTheFormat (const CorvaneSf2Writer::RenderedRegion& region,
                    int numChannels,
                    int64_t length,
                    size_t headerCount,
                    uint64_t pointCounter,
                    juce::String& error)
{
    using Writer = CorvaneSf2Writer;

    if (headerCount + (size_t) numChannels > (size_t) std::numeric_limits<uint16_t>::max())
    {
        error = Writer::tooManySamplesError;
        return false;
    }

    const auto ownPoints = std::max ((int64_t) Writer::minimumSamplePoints, length);
    const auto pointsPerChannel = (uint64_t) ownPoints + (uint64_t) loopGuardPoints (region, ownPoints)
                                  + (uint64_t) Writer::trailingZeroPoints;

    if (length > std::numeric_limits<int>::max()
        || pointCounter + pointsPerChannel * (uint64_t) numChannels > (uint64_t) std::numeric_limits<uint32_t>::max() / 2)
    {
        error = Writer::tooLargeError;
        return false;
    }

    return true;
}

// Finishes the region's one or two samples and appends them, a stereo pair linked.
// False when points that stay in the audio's source could not be read from there.
bool appendBuilt (CorvaneSf2Writer::SoundFontSampleData (&built)[2],
                  int numChannels,
                  const CorvaneSf2Writer::RenderedRegion& region,
                  std::vector<CorvaneSf2Writer::SoundFontSampleData>& samples,
                  uint64_t& pointCounter)
{
    const auto firstIndex = samples.size();

    for (int c = 0; c < numChannels; ++c)
    {
        if (! finishSample (built[c], region, (uint32_t) pointCounter))
            return false;

        pointCounter += pointCountOf (built[c]);
        samples.push_back (std::move (built[c]));
    }

    if (numChannels == 2)
    {
        samples[firstIndex].sampleLink = (uint16_t) (firstIndex + 1);
        samples[firstIndex + 1].sampleLink = (uint16_t) firstIndex;
    }

    return true;
}

// Appends the one or two samples of a region rendered into memory.
bool appendSamplesOfAudio (const CorvaneSf2Writer::RenderedRegion& region,
                           const CorvaneSixteenBitAudio& audio,
                           std::vector<CorvaneSf2Writer::SoundFontSampleData>& samples,
                           size_t headerCount,
                           uint64_t& pointCounter,
                           juce::String& error)
{
    using Writer = CorvaneSf2Writer;

    const int numChannels = std::min (audio.numChannels, 2);
    const auto length = (int64_t) audio.numFrames;

    const bool inSource = audio.staysInSource();

    if (numChannels < 1 || (! inSource && (audio.channels[0] == nullptr || (numChannels == 2 && audio.channels[1] == nullptr))))
    {
        error = Writer::unreadableSampleError;
        return false;
    }

    if (! fitsTheFormat (region, numChannels, length, headerCount, pointCounter, error))
        return false;

    const juce::String suffixes[2] = { numChannels == 1 ? juce::String() : juce::String (" L"), " R" };
    const uint16_t types[2] = { numChannels == 1 ? Writer::monoSample : Writer::leftSample, Writer::rightSample };

    // The points stay where they are; the sample holds on to them until it is written.
    // A sample shorter than the format's least is read from its source now: its
    // points are padded.
    Writer::SoundFontSampleData built[2];
    std::optional<corvane::sixteen_bit_audio::SourcePoints> source;

    for (int c = 0; c < numChannels; ++c)
    {
        built[c] = startSample (region, (double) audio.sampleRate, suffixes[c], types[c], 0);
        built[c].audio = region.audio;
        built[c].audioPointCount = (size_t) length;

        if (! inSource)
        {
            built[c].audioPoints = audio.channels[c];
        }
        else if (length >= Writer::minimumSamplePoints)
        {
            built[c].sourceChannel = c;
        }
        else
        {
            if (! source.has_value())
                source.emplace (audio);

            built[c].audioPointCount = 0;
            built[c].points.resize ((size_t) length);

            if (! source->read (c, 0, (size_t) length, built[c].points.data()))
            {
                error = Writer::unreadableSampleError;
                return false;
            }
        }
    }

    if (! appendBuilt (built, numChannels, region, samples, pointCounter))
    {
        error = Writer::unreadableSampleError;
        return false;
    }

    return true;
}

// Reads one rendered file and appends its one or two samples, decoding a block at a
// time through `block` (kept between files). False with the error sentence when the
// file can't be read or the bank would outgrow the format.
bool appendSamplesOfRegion (const CorvaneSf2Writer::RenderedRegion& region,
                            std::vector<CorvaneSf2Writer::SoundFontSampleData>& samples,
                            size_t headerCount,
                            uint64_t& pointCounter,
                            std::vector<float>& block,
                            juce::String& error)
{
    using Writer = CorvaneSf2Writer;

    if (region.audio != nullptr)
        return appendSamplesOfAudio (region, *region.audio, samples, headerCount, pointCounter, error);

    auto opened = sample_file_reader::open (region.renderedFile);

    if (opened.reader == nullptr)
    {
        error = Writer::unreadableSampleError;
        return false;
    }

    auto& reader = *opened.reader;
    const int numChannels = (int) std::clamp (reader.numChannels, 1u, 2u);
    const auto length = std::max ((juce::int64) 0, reader.lengthInSamples);

    // Refused before decoding anything that could not be addressed.
    if (! fitsTheFormat (region, numChannels, (int64_t) length, headerCount, pointCounter, error))
        return false;

    const int numFrames = (int) length;
    const auto rate = reader.sampleRate;
    const juce::String suffixes[2] = { numChannels == 1 ? juce::String() : juce::String (" L"), " R" };
    const uint16_t types[2] = { numChannels == 1 ? Writer::monoSample : Writer::leftSample, Writer::rightSample };

    Writer::SoundFontSampleData built[2];
    for (int c = 0; c < numChannels; ++c)
        built[c] = startSample (region, rate, suffixes[c], types[c], numFrames);

    block.resize ((size_t) decodeBlockFrames * 2);

    for (int first = 0; first < numFrames; first += decodeBlockFrames)
    {
        const int count = std::min (decodeBlockFrames, numFrames - first);
        float* destinations[2] = { block.data(), block.data() + decodeBlockFrames };

        if (! reader.read (destinations, numChannels, first, count))
        {
            error = Writer::unreadableSampleError;
            return false;
        }

        for (int c = 0; c < numChannels; ++c)
            appendFrames (built[c], destinations[c], count);
    }

    return appendBuilt (built, numChannels, region, samples, pointCounter);
}

// The channels (at most two), frames and rate of a region's audio, from its header
// alone. False when there is none to read.
bool plannedAudio (const CorvaneSf2Writer::RenderedRegion& region, int& numChannels, size_t& numFrames, double& sampleRate)
{
    if (region.audio != nullptr)
    {
        numChannels = std::min (region.audio->numChannels, 2);
        numFrames = region.audio->numFrames;
        sampleRate = (double) region.audio->sampleRate;
        return numChannels >= 1;
    }

    auto opened = sample_file_reader::open (region.renderedFile);

    if (opened.reader == nullptr)
        return false;

    numChannels = (int) std::clamp (opened.reader->numChannels, 1u, 2u);
    numFrames = (size_t) std::max ((juce::int64) 0, opened.reader->lengthInSamples);
    sampleRate = opened.reader->sampleRate;
    return true;
}

// A copy of one audio with one gain rendered in, for the regions above 0 dB that play
// it: laid out in the bank when it is planned, made when its points are written and
// let go of once they are.
struct RaisedCopy
{
    CorvaneSf2Writer::RenderedRegion original; // the audio, with its loop
    double gainDb = 0.0;
    int numChannels = 1;
    size_t numFrames = 0;

    // Once made.
    double keptDb = 0.0;
    double factor = 1.0;
    std::vector<std::vector<float>> values; // while its points are written

    int16_t point (int channel, size_t i) const noexcept
    {
        return CorvaneSf2Writer::productToPoint ((double) values[(size_t) channel][i] * 32768.0 * factor);
    }
};

// Reads the audio of `copy` and works out its gain. False when the audio can't be read
// or no longer has the channels and frames it was planned with.
bool makeRaisedCopy (RaisedCopy& copy)
{
    int sampleRate = 0;

    if (! CorvaneSf2Writer::readDepthValues (copy.original, copy.values, sampleRate) || (int) copy.values.size() != copy.numChannels)
        return false;

    double peak = 0.0;

    for (const auto& channel : copy.values)
    {
        if (channel.size() != copy.numFrames)
            return false;

        for (const auto value : channel)
            if (const double magnitude = std::abs ((double) value); magnitude > peak)
                peak = magnitude;
    }

    copy.factor = CorvaneSf2Writer::raisedFactor (peak, copy.gainDb);
    copy.keptDb = 20.0 * std::log10 (copy.factor);
    return true;
}

// Appends the one or two samples of a raised copy, laid out from its channels and
// frames alone: their held points (all the copy's frames) come from the copy as the
// bank is written, and so do the padding and loop guard points, placeholders here.
bool appendRaisedSamples (const CorvaneSf2Writer::RenderedRegion& region,
                          const RaisedCopy& copy,
                          double sampleRate,
                          std::vector<CorvaneSf2Writer::SoundFontSampleData>& samples,
                          size_t headerCount,
                          uint64_t& pointCounter,
                          juce::String& error)
{
    using Writer = CorvaneSf2Writer;

    if (! fitsTheFormat (region, copy.numChannels, (int64_t) copy.numFrames, headerCount, pointCounter, error))
        return false;

    const juce::String suffixes[2] = { copy.numChannels == 1 ? juce::String() : juce::String (" L"), " R" };
    const uint16_t types[2] = { copy.numChannels == 1 ? Writer::monoSample : Writer::leftSample, Writer::rightSample };
    const auto firstIndex = samples.size();

    for (int c = 0; c < copy.numChannels; ++c)
    {
        auto sample = startSample (region, sampleRate, suffixes[c], types[c], 0);
        sample.audioPointCount = copy.numFrames;
        layOutSample (sample, region, (uint32_t) pointCounter, [] (size_t)
                      { return (int16_t) 0; });
        pointCounter += pointCountOf (sample);
        samples.push_back (std::move (sample));
    }

    if (copy.numChannels == 2)
    {
        samples[firstIndex].sampleLink = (uint16_t) (firstIndex + 1);
        samples[firstIndex + 1].sampleLink = (uint16_t) firstIndex;
    }

    return true;
}

// Writes the points of one channel of a made copy for `sample` (laid out by
// appendRaisedSamples): its frames with the gain, then the padding, loop guard and
// trailing zero points from the same values. False when a write fails.
bool writeRaisedPoints (juce::OutputStream& out,
                        const CorvaneSf2Writer::SoundFontSampleData& sample,
                        const RaisedCopy& copy,
                        int channel)
{
    constexpr size_t chunk = 4096;
    int16_t converted[chunk];

    for (size_t first = 0; first < copy.numFrames; first += chunk)
    {
        const auto n = std::min (chunk, copy.numFrames - first);

        for (size_t i = 0; i < n; ++i)
            converted[i] = copy.point (channel, first + i);

        if (! writePoints (out, converted, n))
            return false;
    }

    CorvaneSf2Writer::SoundFontSampleData laidOut;
    laidOut.audioPointCount = copy.numFrames;
    layOutSample (laidOut, copy.original, sample.start, [&] (size_t i)
                  { return copy.point (channel, i); });

    // The layout can't differ from the planned one: it depends on the counts alone.
    jassert (laidOut.points.size() == sample.points.size() && laidOut.end == sample.end);
    return laidOut.points.size() == sample.points.size() && writePoints (out, laidOut.points.data(), laidOut.points.size());
}

// The samples a rendered file (with its loop) became: where its first sample is in
// the list and how many channels it has.
struct WrittenAudio
{
    size_t firstIndex = 0;
    int numChannels = 1;
};

// The key under which a region's samples can be shared: the same rendered file with
// the same loop gives the same points.
juce::String sharedAudioKey (const CorvaneSf2Writer::RenderedRegion& region)
{
    const auto audio = region.audio != nullptr ? "memory " + juce::String::toHexString ((juce::pointer_sized_int) region.audio.get())
                                               : region.renderedFile.getFullPathName();
    return audio + "|" + juce::String (region.loopStart) + "|" + juce::String (region.loopEnd);
}

// Appends the one or two zones of a region whose rendered file an earlier region
// brought into the bank already: the region's own zone values over the earlier
// region's samples, whose headers and points are not written again.
bool appendSharedSamples (const CorvaneSf2Writer::RenderedRegion& region,
                          const WrittenAudio& written,
                          std::vector<CorvaneSf2Writer::SoundFontSampleData>& samples,
                          juce::String& error)
{
    using Writer = CorvaneSf2Writer;

    // Every zone has a bag, whose indices are 16-bit: a bank past them fails now
    // rather than after reading the rest.
    if (samples.size() + (size_t) written.numChannels > (size_t) std::numeric_limits<uint16_t>::max())
    {
        error = Writer::tooManyZonesError;
        return false;
    }

    const juce::String suffixes[2] = { written.numChannels == 1 ? juce::String() : juce::String (" L"), " R" };
    const auto firstIndex = samples.size();

    for (int c = 0; c < written.numChannels; ++c)
    {
        const auto& earlier = samples[written.firstIndex + (size_t) c];
        auto sample = startSample (region, earlier.sampleRate, suffixes[c], earlier.sampleType, 0);
        sample.points = {};
        sample.start = earlier.start;
        sample.end = earlier.end;
        sample.startLoop = earlier.startLoop;
        sample.endLoop = earlier.endLoop;
        sample.looped = earlier.looped;
        sample.headerOf = (int) (written.firstIndex + (size_t) c);
        samples.push_back (std::move (sample));
    }

    if (written.numChannels == 2)
    {
        samples[firstIndex].sampleLink = (uint16_t) std::min<size_t> (firstIndex + 1, std::numeric_limits<uint16_t>::max());
        samples[firstIndex + 1].sampleLink = (uint16_t) firstIndex;
    }

    return true;
}
} // namespace

//==============================================================================
int16_t CorvaneSf2Writer::productToPoint (double product) noexcept
{
    if (! (product > -32768.0)) // also not a number
        return product == product ? (int16_t) -32768 : (int16_t) 0;

    if (product >= 32767.0)
        return 32767;

    // Halves away from zero, without the library's rounding call: the integer part and
    // the fraction are both exact here.
    const int whole = (int) product;
    const double fraction = product - whole;
    const int rounded = whole + (fraction >= 0.5 ? 1 : fraction <= -0.5 ? -1
                                                                        : 0);
    return (int16_t) std::clamp (rounded, -32768, 32767);
}

double CorvaneSf2Writer::raisedFactor (double peak, double gainDb) noexcept
{
    // The whole gain where the peak leaves room for it, else as much as takes the peak
    // to full scale.
    const double wanted = std::pow (10.0, std::max (0.0, gainDb) / 20.0);
    const double peakProduct = peak * 32768.0;
    return peakProduct > 0.0 ? std::min (wanted, 32767.0 / peakProduct) : wanted;
}

bool CorvaneSf2Writer::readDepthValues (const RenderedRegion& region, std::vector<std::vector<float>>& channels, int& sampleRate)
{
    channels.clear();

    if (region.audio != nullptr)
    {
        const auto& audio = *region.audio;
        const int numChannels = std::min (audio.numChannels, 2);

        if (numChannels < 1)
            return false;

        sampleRate = audio.sampleRate;

        if (audio.depthValues)
        {
            if (! audio.depthValues (channels) || (int) channels.size() != numChannels)
                return false;

            return std::all_of (channels.begin(), channels.end(), [&] (const auto& c)
                                { return c.size() == audio.numFrames; });
        }

        // The points are the values: a 16-bit value v is v / 32768.
        channels.assign ((size_t) numChannels, std::vector<float> (audio.numFrames));
        std::optional<corvane::sixteen_bit_audio::SourcePoints> source;
        std::vector<int16_t> block;

        for (int c = 0; c < numChannels; ++c)
        {
            auto& values = channels[(size_t) c];

            if (audio.channels[c] != nullptr)
            {
                for (size_t i = 0; i < audio.numFrames; ++i)
                    values[i] = (float) audio.channels[c][i] / 32768.0f;

                continue;
            }

            if (! audio.staysInSource())
                return false;

            if (! source.has_value())
                source.emplace (audio);

            block.resize (sourceBlockPoints);

            for (size_t first = 0; first < audio.numFrames; first += sourceBlockPoints)
            {
                const auto count = std::min (sourceBlockPoints, audio.numFrames - first);

                if (! source->read (c, first, count, block.data()))
                    return false;

                for (size_t i = 0; i < count; ++i)
                    values[first + i] = (float) block[i] / 32768.0f;
            }
        }

        return true;
    }

    // A rendered file's values as its reader gives them: a 24-bit integer exactly.
    auto opened = sample_file_reader::open (region.renderedFile);

    if (opened.reader == nullptr)
        return false;

    auto& reader = *opened.reader;
    const int numChannels = (int) std::clamp (reader.numChannels, 1u, 2u);
    const auto length = std::max ((juce::int64) 0, reader.lengthInSamples);

    if (length > std::numeric_limits<int>::max())
        return false;

    const auto rate = reader.sampleRate;
    sampleRate = std::isfinite (rate) ? (int) std::clamp (rate, 0.0, (double) std::numeric_limits<int>::max()) : 0;
    channels.assign ((size_t) numChannels, std::vector<float> ((size_t) length));

    for (int first = 0; first < (int) length; first += decodeBlockFrames)
    {
        const int count = std::min (decodeBlockFrames, (int) length - first);
        float* destinations[2] = { channels[0].data() + first, channels[(size_t) numChannels - 1].data() + first };

        if (! reader.read (destinations, numChannels, first, count))
            return false;
    }

    return true;
}

int16_t CorvaneSf2Writer::toPoint (float value) noexcept
{
    return pointOf (value);
}

CorvaneSf2Writer::SoundFontSampleData CorvaneSf2Writer::makeSample (const RenderedRegion& region,
                                                                    const float* frames,
                                                                    int numFrames,
                                                                    double sampleRate,
                                                                    const juce::String& suffix,
                                                                    uint16_t sampleType,
                                                                    uint32_t firstPoint)
{
    auto sample = startSample (region, sampleRate, suffix, sampleType, numFrames);
    appendFrames (sample, frames, std::max (0, numFrames));
    finishSample (sample, region, firstPoint);
    return sample;
}

//==============================================================================
juce::String CorvaneSf2Writer::makeSoundFontSampleName (const juce::String& name, const juce::String& suffix)
{
    juce::String base;
    const auto trimmed = trimAsciiWhitespace (name);

    for (auto p = trimmed.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (isPrintableAscii (c))
            base += juce::String::charToString (c);
        else if (! isWhitespaceControl (c))
            base += "_";
    }

    base = trimAsciiWhitespace (base);

    if (base.isEmpty())
        base = "Sample";

    const auto suffixBytes = (int) suffix.getNumBytesAsUTF8();

    while (base.isNotEmpty() && (int) base.getNumBytesAsUTF8() + suffixBytes > 20)
        base = base.dropLastCharacters (1);

    return (base + suffix).substring (0, 20);
}

juce::String CorvaneSf2Writer::makeSoundFontAsciiLabel (const juce::String& text, const juce::String& fallback)
{
    juce::String label;
    const auto trimmed = trimAsciiWhitespace (text);

    for (auto p = trimmed.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (isPrintableAscii (c))
            label += juce::String::charToString (c);
        else if (isWhitespaceControl (c))
            label += " ";
        else
            label += "_";
    }

    label = trimAsciiWhitespace (label);
    return label.isEmpty() ? fallback : label;
}

juce::MemoryBlock CorvaneSf2Writer::makeInfoStringPayload (const juce::String& text)
{
    juce::MemoryBlock payload (text.toRawUTF8(), text.getNumBytesAsUTF8());
    const char zero = 0;
    payload.append (&zero, 1);

    if ((payload.getSize() & 1) != 0)
        payload.append (&zero, 1);

    return payload;
}

void CorvaneSf2Writer::appendFixedString (juce::MemoryOutputStream& stream, const juce::String& text, int width)
{
    width = std::max (0, width);
    const auto bytes = std::min ((size_t) width, text.getNumBytesAsUTF8());
    stream.write (text.toRawUTF8(), bytes);

    for (auto i = bytes; i < (size_t) width; ++i)
        stream.writeByte (0);
}

//==============================================================================
bool CorvaneSf2Writer::write (const juce::File& requestedTarget,
                              const juce::String& name,
                              const juce::String& fallbackName,
                              const SampleMapInstrumentEnvelopeSettings& envelope,
                              int instrumentVolumeDb,
                              float velocitySensitivityDb,
                              bool drumsPercussionMode,
                              const juce::Array<RenderedRegion>& regions,
                              juce::String& error,
                              std::vector<LevelNotKept>* levelsNotKept)
{
    std::vector<SoundFontSampleData> samples;
    samples.reserve (std::min ((size_t) regions.size() * 2, (size_t) std::numeric_limits<uint16_t>::max() + 2));
    size_t headerCount = 0;
    uint64_t pointCounter = 0;
    std::vector<float> block;

    // A rendered file that several regions play is read and stored once; each region
    // still gets its own zone and sample headers.
    std::unordered_map<juce::String, WrittenAudio> writtenAudio;

    // A zone's attenuation can't go below 0 dB: a region above it plays its audio with
    // its gain rendered in, one raised copy for each audio and gain however many
    // regions play it. The copies are laid out now and made as the bank is written.
    struct RaisedSamples
    {
        std::shared_ptr<RaisedCopy> copy;
        WrittenAudio written;
    };
    std::unordered_map<juce::String, RaisedSamples> raisedAudio;
    std::unordered_map<size_t, std::shared_ptr<RaisedCopy>> raisedOf; // by the index of a sample that writes points
    std::vector<std::pair<juce::String, std::shared_ptr<RaisedCopy>>> raisedRegions;

    for (const auto& original : regions)
    {
        if (original.volume > 0)
        {
            auto raisedRegion = original;
            raisedRegion.volume = 0;
            const auto raisedKey = sharedAudioKey (original) + "|+" + juce::String (original.volume);
            auto found = raisedAudio.find (raisedKey);

            if (found != raisedAudio.end())
            {
                if (! appendSharedSamples (raisedRegion, found->second.written, samples, error))
                    return false;
            }
            else
            {
                auto copy = std::make_shared<RaisedCopy>();
                copy->original = original;
                copy->gainDb = (double) original.volume;
                double sampleRate = 0.0;

                if (! plannedAudio (original, copy->numChannels, copy->numFrames, sampleRate))
                {
                    error = unreadableSampleError;
                    return false;
                }

                const auto firstIndex = samples.size();

                if (samples.size() >= (size_t) std::numeric_limits<uint16_t>::max())
                {
                    error = tooManyZonesError;
                    return false;
                }

                if (! appendRaisedSamples (raisedRegion, *copy, sampleRate, samples, headerCount, pointCounter, error))
                    return false;

                headerCount += samples.size() - firstIndex;

                for (auto i = firstIndex; i < samples.size(); ++i)
                    raisedOf.emplace (i, copy);

                found = raisedAudio.emplace (raisedKey, RaisedSamples { copy, { firstIndex, (int) (samples.size() - firstIndex) } }).first;
            }

            raisedRegions.emplace_back (original.regionName.isNotEmpty() ? original.regionName : original.name, found->second.copy);
            continue;
        }

        const auto& region = original;
        const auto key = sharedAudioKey (region);

        if (const auto found = writtenAudio.find (key); found != writtenAudio.end())
        {
            if (! appendSharedSamples (region, found->second, samples, error))
                return false;

            continue;
        }

        const auto firstIndex = samples.size();

        if (samples.size() >= (size_t) std::numeric_limits<uint16_t>::max())
        {
            error = tooManyZonesError;
            return false;
        }

        if (! appendSamplesOfRegion (region, samples, headerCount, pointCounter, block, error))
            return false;

        headerCount += samples.size() - firstIndex;
        writtenAudio.emplace (key, WrittenAudio { firstIndex, (int) (samples.size() - firstIndex) });
    }

    if (samples.empty())
    {
        error = noSamplesError;
        return false;
    }

    auto target = requestedTarget;

    if (! target.getFileExtension().equalsIgnoreCase (".sf2"))
        target = target.withFileExtension ("sf2");

    const auto bankName = name.isNotEmpty()           ? name
                          : fallbackName.isNotEmpty() ? fallbackName
                                                      : target.getFileNameWithoutExtension();

    SampleMapInstrumentEnvelopeSettings clamped;
    clamped.attackMs = std::clamp (envelope.attackMs, 0, maxEnvelopeTimeMs);
    clamped.holdMs = std::clamp (envelope.holdMs, 0, maxEnvelopeTimeMs);
    clamped.decayMs = std::clamp (envelope.decayMs, 0, maxEnvelopeTimeMs);
    clamped.sustainPercent = std::clamp (envelope.sustainPercent, 0, maxSustainPercent);
    clamped.releaseMs = std::clamp (envelope.releaseMs, 0, maxEnvelopeTimeMs);

    // INAM holds at most 256 bytes with its terminator.
    const auto bankLabel = makeSoundFontAsciiLabel (bankName, "Corvane").substring (0, maxBankLabelCharacters);
    const auto info = buildInfoList (bankLabel);

    const auto built = buildPdtaListAndCounts (bankName, clamped, instrumentVolumeDb, velocitySensitivityDb, drumsPercussionMode, samples);
    const auto& pdta = built.bytes;

    if (const auto limit = describeLimit (limitOf (built.counts, (int64_t) info.getSize(), pointCounter)); limit.isNotEmpty())
    {
        error = limit;
        return false;
    }

    const auto smplBytes = pointCounter * 2;
    const auto sdtaBytes = 12 + 8 + smplBytes; // LIST header and type, smpl header, points (always even)
    const auto riffSize = 4 + (uint64_t) info.getSize() + sdtaBytes + (uint64_t) pdta.getSize();

    if (isFolder (target))
    {
        error = writeFailedError;
        return false;
    }

    // Written whole or not at all: the bank goes to a temporary file beside the target,
    // renamed over it once complete.
    AtomicFileReplacement replacement (target);
    auto stream = replacement.createOutputStream (1 << 20);

    if (stream == nullptr)
    {
        error = replacement.isRefusedAsNotAFile() ? AtomicFileReplacement::describeNotAFile (target) : juce::String();
        if (error.isEmpty())
            error = writeFailedError;
        return false;
    }

    bool ok = writeChunkHeader (*stream, "RIFF", (uint32_t) riffSize);
    ok = ok && stream->write ("sfbk", 4);
    ok = ok && stream->write (info.getData(), info.getSize());
    ok = ok && writeChunkHeader (*stream, "LIST", (uint32_t) (sdtaBytes - 8));
    ok = ok && stream->write ("sdta", 4);
    ok = ok && writeChunkHeader (*stream, "smpl", (uint32_t) smplBytes);

    // Points that stay in their sources are read from there a block at a time.
    bool readable = true;
    std::vector<int16_t> sourceBlock;

    // A raised copy is made for its first sample and let go of after its last.
    std::shared_ptr<RaisedCopy> made;

    for (size_t index = 0; index < samples.size() && ok; ++index)
    {
        const auto& sample = samples[index];

        if (const auto raised = raisedOf.find (index); raised != raisedOf.end())
        {
            const auto& copy = raised->second;
            const int channel = sample.sampleType == rightSample ? 1 : 0;

            if (made != copy)
            {
                if (made != nullptr)
                    made->values = {};

                made = copy;
                readable = makeRaisedCopy (*copy);
                ok = readable;
            }

            ok = ok && writeRaisedPoints (*stream, sample, *copy, channel);

            if (channel == copy->numChannels - 1)
            {
                copy->values = {};
                made = nullptr;
            }

            continue;
        }

        if (sample.audioPoints != nullptr)
            ok = ok && writePoints (*stream, sample.audioPoints, sample.audioPointCount);

        if (sample.sourceChannel >= 0 && ok)
        {
            corvane::sixteen_bit_audio::SourcePoints source (*sample.audio);
            sourceBlock.resize (sourceBlockPoints);

            for (size_t first = 0; first < sample.audioPointCount && ok; first += sourceBlockPoints)
            {
                const auto count = std::min (sourceBlockPoints, sample.audioPointCount - first);
                readable = source.read (sample.sourceChannel, first, count, sourceBlock.data());
                ok = readable && writePoints (*stream, sourceBlock.data(), count);
            }
        }

        ok = ok && writePoints (*stream, sample.points.data(), sample.points.size());
    }

    ok = ok && stream->write (pdta.getData(), pdta.getSize());
    ok = ok && (uint64_t) stream->getPosition() == riffSize + 8;
    stream.reset();

    if (! ok || ! replacement.commit())
    {
        error = readable ? writeFailedError : unreadableSampleError;
        return false;
    }

    // Less than a twentieth of a decibel is rounding, not a level lost.
    if (levelsNotKept != nullptr)
        for (const auto& [regionName, copy] : raisedRegions)
            if (const double lost = copy->gainDb - copy->keptDb; lost >= 0.05)
                levelsNotKept->push_back ({ regionName, lost });

    return true;
}
