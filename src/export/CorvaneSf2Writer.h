#pragma once

#include "export/CorvaneSixteenBitAudio.h"
#include "model/SampleMapInstrumentEnvelopeSettings.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

// Writes rendered regions as one SoundFont 2.01 bank (RIFF form "sfbk"): one preset
// with a zone per layer, an instrument per distinct way a layer plays its samples, one
// instrument zone per channel of a region, a stereo file as a linked left and right
// sample. Every rendered file is read again and converted to 16-bit points once
// however many regions play it with the same loop: one sample (header and points) that
// all their zones play. Layers whose zones differ only by a constant tuning, pan or
// quieter level share one instrument, their preset zones adding the difference. A bank
// whose zones the plain form (every generator in every zone) can't address is written
// in a compact form: each instrument's global zone holds the values most of its zones
// share, a sample header's pitch the root of the zones that play it at that root, and
// a zone only what differs. A region above 0 dB gets its gain rendered into its points
// (a sample of its own for each gain), since a zone's attenuation can't go below 0 dB
// in the format; where the points have no room for all of it, the rest is reported.
// The bank is written whole or not at all.
//
// Static members only, no state between calls. `write` runs on the export job's worker
// thread; everything else is a pure function, any thread.
class CorvaneSf2Writer
{
public:
    // One rendered region, filled by the export pipeline from its render result.
    struct RenderedRegion
    {
        juce::File renderedFile; // WAV, AIFF or FLAC
        juce::String name;       // the rendered file's name without extension
        juce::String regionName; // the region as the export's closing sentences name it
        int layerId = 1;         // equal ids share one instrument
        juce::String layerName;  // the instrument's name
        int lowKey = 0, highKey = 127;
        int lowVelocity = 0, highVelocity = 127;
        int rootKey = 60;
        int tune = 0;           // semitones
        int fineTune = 0;       // cents
        int volume = 0;         // dB
        int pan = 0;            // -100 (left) .. +100 (right)
        int64_t loopStart = -1; // frames of the rendered file, end inclusive; -1 for none
        int64_t loopEnd = -1;
        // The rendered audio as points, when it was rendered into memory (or its points
        // stay in their source, read from there as the bank is written): then it is
        // taken instead of reading renderedFile. Regions that share it share samples.
        std::shared_ptr<const CorvaneSixteenBitAudio> audio;
    };

    // One channel of one region: a zone, and the sample it plays. An entry that plays
    // the points of an earlier entry names it in `headerOf` and has no points of its
    // own; the others each get a sample header, in list order. `sampleLink` names the
    // partner's entry.
    struct SoundFontSampleData
    {
        juce::String name; // at most 20 ASCII characters
        int layerId = 1;
        juce::String layerName;
        int lowKey = 0, highKey = 127, lowVelocity = 0, highVelocity = 127;
        int rootKey = 60, tune = 0, fineTune = 0, volume = 0, pan = 0;
        int sampleRate = 44100;
        uint32_t start = 0;     // first point in "smpl"
        uint32_t end = 0;       // first point after the sample's own points (and loop guard points)
        uint32_t startLoop = 0; // loop start; equal to `start` without a loop
        uint32_t endLoop = 0;   // first point after the loop; equal to `start` without a loop
        uint16_t sampleLink = 0;
        uint16_t sampleType = monoSample;
        bool looped = false;
        bool writesPitchGenerators = true; // root key and tuning generators in the zone (every sample the writer makes)
        std::vector<int16_t> points;       // own points, padding to 48, loop guard points, then 46 zero points
        int headerOf = -1;                 // the earlier entry whose sample this zone plays; -1: its own
        // The own points of a sample rendered into memory, written from there without
        // a copy: they come before `points`, which then holds only what follows them.
        std::shared_ptr<const CorvaneSixteenBitAudio> audio;
        const int16_t* audioPoints = nullptr;
        size_t audioPointCount = 0;
        // For audio whose points stay in their source (audioPoints null): the channel of
        // `audio` that holds the own points, read from the source when the bank is
        // written; -1 otherwise.
        int sourceChannel = -1;
    };

    // A region whose gain above 0 dB its points had no room for: the bank plays it
    // `decibels` quieter than its volume says.
    struct LevelNotKept
    {
        juce::String name; // the region's regionName (its rendered file's name when that is empty)
        double decibels = 0.0;
    };

    static constexpr uint16_t monoSample = 1;
    static constexpr uint16_t rightSample = 2;
    static constexpr uint16_t leftSample = 4;

    // The velocity sensitivity whose modulator is SoundFont's default velocity-to-
    // attenuation one (960 cB, concave, negative, unipolar): a bank written with it plays
    // velocity as a bank without modulators of its own does.
    static constexpr float soundFontDefaultVelocityDb = -96.0f;

    static constexpr int minimumSamplePoints = 48;
    static constexpr int trailingZeroPoints = 46;
    static constexpr int loopGuardPoints = 8; // valid points a loop's end needs after it

    // Writes the bank. `name` names it (the caller passes the target's stem),
    // `fallbackName` when `name` is empty (the project's name). A target whose
    // extension is not ".sf2" gets it. On failure returns false with one sentence in
    // `error` and leaves the target as it was; on success leaves `error` untouched.
    // A region's volume above 0 dB is rendered into its points as far as their peak
    // leaves room below full scale; each region that keeps less is appended to
    // `levelsNotKept` (when given, once the bank is written) with the decibels it lost.
    // The gain is applied to the audio's values at its own depth (a 24-bit file's
    // 24-bit values) and the product rounded once to 16 bits. A raised copy is made
    // as the bank is written and let go of once its points are: the writer holds one
    // region's audio at a time, however many regions are raised.
    static bool write (const juce::File& target,
                       const juce::String& name,
                       const juce::String& fallbackName,
                       const SampleMapInstrumentEnvelopeSettings& envelope,
                       int instrumentVolumeDb,
                       float velocitySensitivityDb,
                       bool drumsPercussionMode,
                       const juce::Array<RenderedRegion>& regions,
                       juce::String& error,
                       std::vector<LevelNotKept>* levelsNotKept = nullptr);

    // The values of each channel of the region's audio (one or two channels, full
    // scale 1) at its own depth: a rendered file's as it holds them, audio in memory's
    // as a file of the export's depth would (CorvaneSixteenBitAudio::depthValues).
    // `sampleRate` the rate its samples play at. False when the audio can't be read.
    static bool readDepthValues (const RenderedRegion& region, std::vector<std::vector<float>>& channels, int& sampleRate);

    // The factor that raises audio whose largest value is `peak` (full scale 1) by
    // `gainDb` (> 0), as far as the peak leaves room below full scale (32767 / 32768).
    static double raisedFactor (double peak, double gainDb) noexcept;

    // The failure sentences of `write`.
    static const char* const noSamplesError;
    static const char* const unreadableSampleError;
    static const char* const writeFailedError;
    static const char* const tooManySamplesError;
    static const char* const tooManyZonesError;
    static const char* const tooLargeError;

    //==============================================================================
    // Building blocks, public for the tests.

    // One sample from one channel's frames (`numFrames` may be 0). `firstPoint` is the
    // number of points written before it; the region's loop is in frames of the file.
    // Fewer than 48 frames are padded with copies of the last; a loop that ends fewer
    // than 8 points before the end is followed by the points from its start on.
    static SoundFontSampleData makeSample (const RenderedRegion& region,
                                           const float* frames,
                                           int numFrames,
                                           double sampleRate,
                                           const juce::String& suffix,
                                           uint16_t sampleType,
                                           uint32_t firstPoint);

    // A float value as a 16-bit point: value x 32768, rounded half away from zero,
    // clamped to -32768..32767. A 16-bit value v read as v / 32768 comes back as v.
    static int16_t toPoint (float value) noexcept;
    // The same from the product value x 32768 itself.
    static int16_t productToPoint (double product) noexcept;

    // A sample name: printable ASCII of `name` (white-space controls dropped, anything
    // else "_"), "Sample" when nothing is left, shortened so that the suffix fits in 20.
    static juce::String makeSoundFontSampleName (const juce::String& name, const juce::String& suffix);
    // A label: printable ASCII of `text` (white-space controls as spaces, anything else
    // "_"), trimmed; `fallback` when nothing is left.
    static juce::String makeSoundFontAsciiLabel (const juce::String& text, const juce::String& fallback);
    // An INFO text: the UTF-8 bytes, a zero byte, and a second one when needed to make
    // the size even.
    static juce::MemoryBlock makeInfoStringPayload (const juce::String& text);
    // A fixed-width name field: the first min(width, length) bytes, zero-filled.
    static void appendFixedString (juce::MemoryOutputStream& stream, const juce::String& text, int width);

    // The whole "pdta" LIST chunk, the bank's third list, header included: the plain
    // form when its indices fit, else the compact one. The envelope must be clamped
    // already (write does so).
    static juce::MemoryBlock buildPdtaList (const juce::String& bankName,
                                            const SampleMapInstrumentEnvelopeSettings& envelope,
                                            int instrumentVolumeDb,
                                            float velocitySensitivityDb,
                                            bool drumsPercussionMode,
                                            const std::vector<SoundFontSampleData>& samples);

    // Values of the preset data, each rounded to nearest with ties to even.
    static int envelopeTimeToTimecents (int milliseconds) noexcept;            // 0 ms gives -12000
    static int sustainPercentToCentibels (int percent) noexcept;               // 100 % gives 0, 0 % 1000
    static int velocityModulatorAmount (float velocitySensitivityDb) noexcept; // 0..960 cB

    // One modulator record.
    struct Modulator
    {
        uint16_t source = 0;
        uint16_t destination = 0;
        int amount = 0;
        uint16_t amountSource = 0;
        uint16_t transform = 0;
    };
    // The modulators of every instrument's global zone, which play a note's velocity as
    // the preview does: for soundFontDefaultVelocityDb (or below) SoundFont's default
    // curve; otherwise the sensitivity in decibels, linear in the velocity (velocity 127
    // at full level, each step down 1/127 of it quieter).
    static std::vector<Modulator> velocityModulators (float velocitySensitivityDb);
    static int zonePan (int pan, uint16_t sampleType) noexcept; // -500..500

    // The record counts of the pdta list for these samples.
    struct PdtaCounts
    {
        int64_t layers = 0, instruments = 0;
        int64_t samples = 0;              // sample headers, without the terminal record
        int64_t presetGenerators = 0;     // without the terminal record
        int64_t instrumentBags = 0;       // without the terminal record
        int64_t instrumentGenerators = 0; // without the terminal record
        int64_t instrumentModulators = 0; // without the terminal record
        int64_t bytes = 0;                // the whole LIST chunk, header included
        bool compact = false;             // the form the plain one didn't fit
    };
    static PdtaCounts countPdtaRecords (int instrumentVolumeDb, const std::vector<SoundFontSampleData>& samples);

    // The list of buildPdtaList with its counts.
    struct PdtaList
    {
        juce::MemoryBlock bytes;
        PdtaCounts counts;
    };
    static PdtaList buildPdtaListAndCounts (const juce::String& bankName,
                                            const SampleMapInstrumentEnvelopeSettings& envelope,
                                            int instrumentVolumeDb,
                                            float velocitySensitivityDb,
                                            bool drumsPercussionMode,
                                            const std::vector<SoundFontSampleData>& samples);

    // Empty when a bank of these samples, with an INFO list of `infoListBytes` and
    // `totalPoints` points in "smpl", fits the format's 16-bit indices and 32-bit
    // sizes; else the failure sentence.
    static juce::String checkFormatLimits (int instrumentVolumeDb,
                                           const std::vector<SoundFontSampleData>& samples,
                                           int64_t infoListBytes,
                                           uint64_t totalPoints);

    // What one region adds to a bank, known before anything is rendered.
    struct PlannedRegion
    {
        int layerId = 1;
        int numChannels = 1; // of the rendered file; more than two count as two
        int64_t frames = 0;  // of the rendered file
        bool looped = false; // the rendered file keeps a loop
        int audioOf = -1;    // the earlier region of the bank whose rendered file it plays; -1: its own
        // The zone's values, as the render result will carry them.
        int lowKey = 0, highKey = 127, lowVelocity = 0, highVelocity = 127;
        int rootKey = 60, tune = 0, fineTune = 0, volume = 0, pan = 0;
    };

    // The limit of the format a bank breaks first.
    enum class Limit
    {
        none,
        samples, // more than 65535 samples
        zones,   // more than 65535 instruments, zones or generators
        fileSize // more than 4 GB
    };

    // The limit a bank with these counts, an INFO list of `infoListBytes` and
    // `totalPoints` points breaks first.
    static Limit limitOf (const PdtaCounts& counts, int64_t infoListBytes, uint64_t totalPoints) noexcept;

    // The limit a bank of these regions breaks, from the preset data the writer would
    // build for them; the sample data is counted without the few loop guard points and
    // the INFO list at its largest. n log n in the regions.
    static Limit findPlannedLimit (int instrumentVolumeDb, const std::vector<PlannedRegion>& regions);

    // The failure sentence of a limit (empty for none): for a whole bank it suggests one
    // file per layer; with a layer name, that one layer is named as too large alone.
    static juce::String describeLimit (Limit limit, const juce::String& layerName = {});
};
