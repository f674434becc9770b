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

// One zone to emit: its combined state, the instrument it came from, its sample and,
// for the right zone of a split stereo pair, the pan that restores the pair's pan.
struct ZoneEmission
{
    ZoneState state;
    int instrumentIndex = 0;
    int sampleIndex = 0;
    std::optional<int> panOverride;
};

// Bounds of one walk. A file can make presets reach instruments many times over
// (work grows with the product of the lists); beyond these it is refused rather than
// left to exhaust time or memory. Real banks stay far below both.
inline constexpr size_t maxZoneEmissions = 131072;
inline constexpr int64_t maxWalkSteps = int64_t { 1 } << 26; // zones visited plus generators applied

struct WalkResult
{
    std::vector<ZoneEmission> emissions; // in the order the zones are emitted
    juce::String error;                  // set (and emissions empty) when a bound is exceeded
};

// Every zone the presets reach, in file order: preset-global and instrument-global
// states, range intersection, sums of tuning, volume and pan, and pairing of linked
// left/right samples within each instrument (emitted after its last zone, ordered by
// makeStereoZoneKey). The same instrument reached twice is listed twice.
WalkResult walkZones (const Bank& bank);

// Combines the levels of one instrument zone, least to most specific: the ranges are
// intersected (the preset-global range first clamped to 0..127, 0..127 without one),
// tuning, volume and pan are summed, the optional values come from the most specific
// level that sets them.
ZoneState combineZoneStates (const ZoneState* presetGlobal,
                             const ZoneState& presetZone,
                             const ZoneState* instrumentGlobal,
                             const ZoneState& instrumentZone);

// The key that pairs a left and a right zone: instrument index, smaller and larger of
// sample index and link, the ranges, volume and loop (1, 0, -1 when unset), joined by "|".
std::string makeStereoZoneKey (int instrumentIndex, int sampleIndex, int sampleLink, const ZoneState& state);

// One pan (-100..100) for a pair whose left and right zones were panned apart.
int restoreSplitStereoPan (int leftPan, int rightPan) noexcept;

// Where a zone's audio lies in the "smpl" data: one or two channels (left first for a
// left/right pair) of `numFrames` 16-bit samples each.
struct SampleSource
{
    int sampleIndex = 0;
    std::optional<int> partnerIndex;
    int numChannels = 1;
    int64_t numFrames = 0;
    std::array<int64_t, 2> channelStart {}; // in samples from the start of "smpl"
    uint32_t sampleRate = 0;

    bool isStereo() const noexcept { return partnerIndex.has_value(); }
};

// Locates the audio of a sample (and its linked partner). False with the user-facing
// error when the sample (or its partner) has no frames or reaches past the sample
// data ("The SF2 sample data is invalid.") or has the rate 0 ("Imported audio data is
// invalid."). `sampleIndex` must be below the number of sample headers minus one.
bool locateSampleSource (const Bank& bank, int sampleIndex, SampleSource& source, juce::String& error);

// The 16-bit sample at `index` of the "smpl" data; the index must lie inside it.
int16_t readSampleValue (Bytes bytes, const Bank& bank, int64_t index) noexcept;
} // namespace corvane::sf2_import::detail
