#pragma once

#include "import/CorvaneSf2Structure.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The walk from presets through instruments to the zones an SF2 file plays, and the
// location of each zone's sample data. No files are written here: the importer writes
// what the walk lists, and the fuzz target runs the walk on its own.
//
// Plain functions over a parsed bank; any thread.
namespace corvane::sf2_import::detail
{
// A linked left/right pair of zones collected within one instrument.
struct PendingStereoZone
{
    ZoneState left;
    ZoneState right;
    bool hasLeft = false;
    bool hasRight = false;
    int instrumentIndex = 0;
};

// How a zone of a linked sample becomes a file.
enum class PairChannels
{
    // A stereo file, the left sample on the left channel (also for a mono sample,
    // which has no partner).
    linked,
    // A stereo file with the channels the other way round: the bank pans the pair
    // crossed, the left sample to the right.
    swapped,
    // The zone's own sample alone: a side the bank plays without its partner, or a
    // pair panned so that no stereo region can place both sides (both centred, or
    // narrowed from both sides), whose sides then play as the bank pans each.
    alone
};

// One zone to emit: its combined state, the instrument and preset it came from, its
// sample and, for the right zone of a split stereo pair, the pan that restores the
// pair's pan. `layer` indexes WalkResult::layers.
struct ZoneEmission
{
    ZoneState state;
    int instrumentIndex = 0;
    int sampleIndex = 0;
    std::optional<int> panOverride;
    int presetIndex = 0;
    int layer = 0;
    PairChannels channels = PairChannels::linked;
};

// How the two zones of a pair, panned `leftPan` and `rightPan` (-100..100), become
// files: one stereo region keeps a pair only when one side sits hard on its own side
// of the field (the other anywhere between that and the centre), or, swapped, when a
// crossed pair does so; anything else plays as two regions of one side each.
PairChannels pairChannelsFor (int leftPan, int rightPan) noexcept;

// One layer of the import: an instrument as one or more presets play it. The first
// way an instrument is played keeps the instrument's name and its index as the group
// index; every further way (presets whose generators make its zones play otherwise)
// is named after the first preset that plays it so, with a group index of its own
// from the number of instrument headers up.
struct ImportLayer
{
    int instrumentIndex = 0;
    std::optional<int> presetIndex; // set when the layer is named after a preset too
    int groupIndex = 0;
};

// Bounds of one walk. A file can make presets reach instruments many times over
// (work grows with the product of the lists); beyond these it is refused rather than
// left to exhaust time or memory. Real banks stay far below both.
inline constexpr size_t maxZoneEmissions = 131072;
inline constexpr int64_t maxWalkSteps = int64_t { 1 } << 26; // zones visited plus generators applied

struct WalkResult
{
    std::vector<ZoneEmission> emissions; // in the order the zones are emitted
    std::vector<ImportLayer> layers;     // in the order their first zone is emitted
    juce::String error;                  // set (and both empty) when a bound is exceeded
};

// Every zone the presets reach, in file order. Within each level (preset, instrument)
// only the first zone can be global; a local zone's generators replace the global
// zone's. The preset level then adds to the instrument level (combineZoneStates); a
// zone whose preset and instrument ranges do not overlap is never played and is left
// out. Mutually linked left/right samples are paired within each instrument (emitted
// after its last zone, ordered by makeStereoZoneKey).
//
// An instrument reached by several presets is listed once for each way it is played
// (shareInstrumentLayers): presets whose combined zones come out alike share one
// layer and its zones, so a layer plays what each of its presets plays of the
// instrument, voice for voice.
WalkResult walkZones (const Bank& bank);

// Groups the zones of each (instrument, preset) by what they play: the multiset of
// their emitted values (every field of the combined state, the sample and the pan
// override). Presets with equal multisets share one layer, whose zones are those of
// the first such preset; the zones of the others are dropped. Zones within one preset
// are never merged, as a player starts a voice for each. Sorts and searches by key:
// n log n in the number of zones. `emissions` come in walk order and keep it.
void shareInstrumentLayers (const Bank& bank, std::vector<ZoneEmission>& emissions, std::vector<ImportLayer>& layers);

// Combines one instrument zone's generators (its global zone's overlaid) with the
// preset zone's that reach it (also overlaid). Nothing when the key or velocity
// ranges do not overlap.
std::optional<ZoneState> combineZoneStates (const ZoneGenerators& presetLevel, const ZoneGenerators& instrumentLevel);

// The key that pairs a left and a right zone: instrument index, smaller and larger of
// sample index and link, the combined ranges, volume and loop, then every instrument-
// level generator but pan and sampleID (its amount, or its default), joined by "|".
// Layers of a pair that differ in anything else (a detuned layer) keep their own keys.
std::string makeStereoZoneKey (int instrumentIndex,
                               int sampleIndex,
                               int sampleLink,
                               const ZoneState& state,
                               const ZoneGenerators& instrumentLevel);

// One pan (-100..100) for a pair whose left and right zones were panned apart.
int restoreSplitStereoPan (int leftPan, int rightPan) noexcept;

// The partner of a left or right sample when the two link to each other (a left
// sample's link names a right sample whose link names it back, or the reverse).
// Nothing for a mono sample, a one-sided or broken link, or a link to the terminal
// header: such a sample imports as mono.
std::optional<int> stereoPartnerOf (const Bank& bank, int sampleIndex);

// Where a zone's audio lies in the "smpl" data: one or two channels (left first for a
// left/right pair) of `numFrames` frames. A channel shorter than the pair holds
// `channelFrames` 16-bit samples and is padded with silence to `numFrames`.
struct SampleSource
{
    int sampleIndex = 0;
    std::optional<int> partnerIndex;
    int numChannels = 1;
    int64_t numFrames = 0;
    std::array<int64_t, 2> channelStart {};  // in samples from the start of "smpl"
    std::array<int64_t, 2> channelFrames {}; // samples read of each channel, at most numFrames
    uint32_t sampleRate = 0;

    bool isStereo() const noexcept { return partnerIndex.has_value(); }
};

// Locates the audio of a sample (and its mutually linked partner). A pair whose
// lengths differ keeps the longer length. False with the user-facing error when the
// sample (or its partner) has no frames or reaches past the sample
// data ("The SF2 sample data is invalid.") or has the rate 0 ("Imported audio data is
// invalid."). `sampleIndex` must be below the number of sample headers minus one.
bool locateSampleSource (const Bank& bank, int sampleIndex, SampleSource& source, juce::String& error);

// The 16-bit sample at `index` of the "smpl" data; the index must lie inside it.
int16_t readSampleValue (Bytes bytes, const Bank& bank, int64_t index) noexcept;
} // namespace corvane::sf2_import::detail
