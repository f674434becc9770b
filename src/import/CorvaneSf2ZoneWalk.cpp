/*
 * Flattens a parsed bank into the list of zones its presets play, and finds the 16-bit audio
 * behind a sample. Walker goes preset by preset and instrument by instrument, overlays global
 * zones, merges the two levels with combineZoneStates and pairs left and right zones before it
 * emits them. Its methods share one step count and one `exceeded` flag, which stops the loops at
 * all depths. shareInstrumentLayers must run after the walk, because it compares complete lists of
 * zones. locateSampleSource works apart from the walk and checks the range that readSampleValue
 * later reads without a check.
 */
#include "import/CorvaneSf2ZoneWalk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

namespace corvane::sf2_import::detail
{
namespace
{
// Rounds before the cast, since the cast alone drops the fraction: 2.6 gives 3 and -2.6 gives -3,
// where a bare cast would give 2 and -2.
int roundHalfAwayFromZero (double value) noexcept
{
    return (int) std::round (value);
}

// Good for one walk: run() moves the emissions out, and neither `steps` nor `exceeded` is reset.
// It keeps a reference to the bank, which must outlive it.
class Walker
{
public:
    explicit Walker (const Bank& b) : bank (b) {}

    WalkResult run()
    {
        const auto& presets = bank.presets;

        // Most banks play each instrument zone once or twice: room for that many zones
        // up front, so that the list is not copied over and over as it grows.
        emissions.reserve (std::min (bank.instrumentBags.size() * 2, (size_t) maxZoneEmissions));

        // The last preset record only marks where the one before it ends, so it is not walked.
        // Writing the test as p + 1 < size also handles an empty list, where size - 1 would wrap.
        for (size_t p = 0; p + 1 < presets.size() && ! exceeded; ++p)
        {
            presetIndex = (int) p;
            const size_t begin = presets[p].bagIndex;
            const size_t end = presets[p + 1].bagIndex;

            // Besides skipping presets without zones, this gives zoneGenerators its following bag:
            // the last zone visited is end - 1, so the bag at `end` must exist. A bad range drops
            // this preset only, and the walk goes on.
            if (! (begin < end && end < bank.presetBags.size()))
                continue;

            std::optional<ZoneGenerators> presetGlobal;

            for (size_t zone = begin; zone < end && ! exceeded; ++zone)
            {
                const auto generators = zoneGenerators (bank.presetBags, bank.presetGenerators, zone);
                const auto instrumentIndex = generators.instrumentIndex();

                // Only the first zone can be global; a later zone without an
                // instrument plays nothing.
                if (! instrumentIndex.has_value())
                {
                    if (zone == begin)
                        presetGlobal = generators;
                    continue;
                }

                // The overlay is made once per preset zone and handed down, so all zones of the
                // instrument combine with the same preset level. Pairing relies on that, as the
                // pair key holds no preset generators of its own.
                walkInstrument (*instrumentIndex, ZoneGenerators::overlay (presetGlobal ? &*presetGlobal : nullptr, generators));
            }
        }

        // A partial list is dropped rather than returned, so a caller sees either the complete
        // walk or an error with nothing in it.
        if (exceeded)
            return { {}, {}, "The SF2 file has more zones than can be imported." };

        // Moved into the result first because the sharing step edits the list in place: it drops
        // repeated zones and fills in `layer`, which is 0 until then.
        WalkResult result { std::move (emissions), {}, {} };
        shareInstrumentLayers (bank, result.emissions, result.layers);
        return result;
    }

private:
    const Bank& bank;
    std::vector<ZoneEmission> emissions;
    int presetIndex = 0; // of the preset being walked
    // Runs over the whole walk, preset and instrument zones alike. An instrument reached ten times
    // is paid for ten times, which is what bounds files with many cross references.
    int64_t steps = 0;
    // Set by spend() or emit() and not cleared again; the loops test it, so the walk unwinds
    // without exceptions.
    bool exceeded = false;

    // Adds before it compares, so a walk of exactly maxWalkSteps still passes and the next step
    // fails.
    bool spend (int64_t amount) noexcept
    {
        steps += amount;
        exceeded = exceeded || steps > maxWalkSteps;
        return ! exceeded;
    }

    // A zone's generators, from its bag's generator index to the next bag's. The
    // caller guarantees a following bag.
    ZoneGenerators zoneGenerators (const std::vector<Bag>& bags, const std::vector<Generator>& generators, size_t zone)
    {
        ZoneGenerators result;
        const size_t first = bags[zone].generatorIndex;
        // The next bag's index may point past the generator list, so it is cut to the list's size.
        // If `first` then lies at or beyond `last`, the zone has no generators.
        const size_t last = std::min ((size_t) bags[zone + 1].generatorIndex, generators.size());

        // Paid before the work, so a zone that breaks the bound applies nothing. The extra 1 makes
        // empty zones count too: indices 10 to 14 cost 5, an empty zone costs 1.
        if (! spend (1 + (int64_t) (last > first ? last - first : 0)))
            return result;

        for (size_t g = first; g < last; ++g)
            result.apply (generators[g]);

        return result;
    }

    void emit (const ZoneState& state, int instrumentIndex, int sampleIndex, std::optional<int> panOverride,
               PairChannels channels = PairChannels::linked)
    {
        // The list may hold exactly maxZoneEmissions zones; only an attempt to add one more marks
        // the walk as exceeded.
        if (emissions.size() >= maxZoneEmissions)
        {
            exceeded = true;
            return;
        }

        emissions.push_back ({ state, instrumentIndex, sampleIndex, panOverride, presetIndex, 0, channels });
    }

    // Emits zones without a stereo partner at once and holds linked ones back in `pending` until
    // the last zone is read, as the two sides may lie anywhere in the instrument. A bad index or
    // an empty bag range emits nothing.
    void walkInstrument (int instrumentIndex, const ZoneGenerators& presetLevel)
    {
        const auto& instruments = bank.instruments;

        // The sign is tested before the cast, which would turn -1 into a huge index. The + 1
        // excludes the last instrument record, which only ends the list.
        if (instrumentIndex < 0 || (size_t) instrumentIndex + 1 >= instruments.size())
            return;

        const size_t begin = instruments[(size_t) instrumentIndex].bagIndex;
        const size_t end = instruments[(size_t) instrumentIndex + 1].bagIndex;

        if (! (begin < end && end < bank.instrumentBags.size()))
            return;

        const size_t playableSamples = bank.samples.size() - 1; // without the terminal record
        std::optional<ZoneGenerators> instrumentGlobal;
        // Local to this call, so a left zone can only pair with a right zone reached through the
        // same preset zone and the same instrument.
        std::map<std::string, PendingStereoZone> pending;

        for (size_t zone = begin; zone < end && ! exceeded; ++zone)
        {
            const auto generators = zoneGenerators (bank.instrumentBags, bank.instrumentGenerators, zone);
            const auto sampleIndexOfZone = generators.sampleIndex();

            if (! sampleIndexOfZone.has_value())
            {
                // As at the preset level, a zone without a sample is global only when it comes
                // first; later ones are skipped.
                if (zone == begin)
                    instrumentGlobal = generators;
                continue;
            }

            const int sampleIndex = *sampleIndexOfZone;

            if (sampleIndex < 0 || (size_t) sampleIndex >= playableSamples)
                continue;

            const auto instrumentLevel = ZoneGenerators::overlay (instrumentGlobal ? &*instrumentGlobal : nullptr, generators);
            auto combined = combineZoneStates (presetLevel, instrumentLevel);

            if (! combined.has_value())
                continue; // never played: the preset's and the instrument's ranges do not overlap

            combined->instrumentIndex = instrumentIndex;
            // Must be set before the state goes into `pending`: the loop at the end knows a side's
            // sample only through this field and dereferences it without a check.
            combined->sampleIndex = sampleIndex;

            const auto partner = stereoPartnerOf (bank, sampleIndex);

            if (! partner.has_value())
            {
                emit (*combined, instrumentIndex, sampleIndex, std::nullopt);
                continue;
            }

            // Both sides arrive at the same entry, because the key orders the two sample indices
            // and leaves out the pan. With samples 7 and 8 linked, either zone's key holds 7 and
            // then 8.
            auto& entry = pending[makeStereoZoneKey (instrumentIndex, sampleIndex, *partner, *combined, instrumentLevel)];

            // The else branch can only be a right sample, since stereoPartnerOf returns a partner
            // for left and right types alone.
            if (sampleTypeOf (bank.samples[(size_t) sampleIndex]) == sampleTypeLeft)
            {
                entry.left = *combined;
                entry.hasLeft = true;
            }
            else
            {
                entry.right = *combined;
                entry.hasRight = true;
            }

            entry.instrumentIndex = instrumentIndex;
        }

        // std::string compares as unsigned bytes: the keys' byte order.
        for (const auto& [key, entry] : pending)
        {
            if (exceeded)
                break;

            // A player starts one voice for each zone it reaches, whatever the links
            // say: a side reached alone plays alone, and a pair plays once, each side
            // where the bank pans it.
            if (entry.hasLeft != entry.hasRight)
            {
                // An entry exists only because a side was stored in it, so unequal flags mean
                // exactly one side. Past this block both are present.
                const auto& side = entry.hasLeft ? entry.left : entry.right;
                emit (side, entry.instrumentIndex, *side.sampleIndex, std::nullopt, PairChannels::alone);
                continue;
            }

            const int leftPan = std::clamp (entry.left.pan, -100, 100);
            const int rightPan = std::clamp (entry.right.pan, -100, 100);

            switch (pairChannelsFor (leftPan, rightPan))
            {
                case PairChannels::linked:
                    // The right zone can stand for the pair: an equal key and a shared preset
                    // level make the two states alike except for pan and sample. The override then
                    // replaces the right zone's own pan.
                    emit (entry.right, entry.instrumentIndex, *entry.right.sampleIndex, restoreSplitStereoPan (leftPan, rightPan));
                    break;
                case PairChannels::swapped:
                    // The arguments trade places so that the side panned left comes first. With
                    // the left sample at 100 and the right at -40, the call is (-40, 100) and the
                    // stereo region gets pan 60.
                    emit (entry.right, entry.instrumentIndex, *entry.right.sampleIndex, restoreSplitStereoPan (rightPan, leftPan),
                          PairChannels::swapped);
                    break;
                case PairChannels::alone:
                    emit (entry.left, entry.instrumentIndex, *entry.left.sampleIndex, std::nullopt, PairChannels::alone);
                    emit (entry.right, entry.instrumentIndex, *entry.right.sampleIndex, std::nullopt, PairChannels::alone);
                    break;
            }
        }
    }
};

// Every value of an emission that can make it play otherwise, in one comparable array.
using EmissionValues = std::array<int64_t, 22>;

// A collision only costs time, because the map still compares the whole arrays before it treats
// two emissions as equal.
struct EmissionValuesHash
{
    size_t operator() (const EmissionValues& values) const noexcept
    {
        uint64_t h = 1469598103934665603ull; // FNV-1a over the values

        for (const auto v : values)
            h = (h ^ (uint64_t) v) * 1099511628211ull;

        return (size_t) h;
    }
};

// -1 can stand for an absent root key, keynum or velocity, as combineZoneStates stores only values
// from 0 up. A pan override may really be -1, so it needs a flag of its own. The preset index is
// left out, or no two presets could share a layer. A value added here needs a larger
// EmissionValues; a size too large would go unnoticed and fill with zeros.
EmissionValues valuesOf (const ZoneEmission& e) noexcept
{
    const auto& s = e.state;
    return { e.sampleIndex,
             s.lowKey,
             s.highKey,
             s.lowVelocity,
             s.highVelocity,
             s.rootKey.value_or (-1),
             s.coarseTune,
             s.fineTune,
             s.volume,
             s.pan,
             s.loop ? 1 : 0,
             s.startOffset,
             s.endOffset,
             s.loopStartOffset,
             s.loopEndOffset,
             s.scaleTuning,
             s.keynum.value_or (-1),
             s.velocity.value_or (-1),
             e.panOverride.has_value() ? 1 : 0,
             e.panOverride.value_or (0),
             s.sampleIndex.value_or (-1),
             (int64_t) e.channels };
}
} // namespace

// For example (-100, 40) is linked, (40, -100) is swapped, and (0, 0) or (-50, 50) is alone. No
// pair of pans fits both ways, so the order of the two tests doesn't matter.
PairChannels pairChannelsFor (int leftPan, int rightPan) noexcept
{
    // A stereo region panned right of the centre keeps its right channel hard right and
    // moves its left one towards the centre; panned left, the other way round.
    const auto fits = [] (int l, int r)
    { return (l <= -100 && r >= 0) || (r >= 100 && l <= 0); };

    if (fits (leftPan, rightPan))
        return PairChannels::linked;

    if (fits (rightPan, leftPan))
        return PairChannels::swapped;

    return PairChannels::alone;
}

WalkResult walkZones (const Bank& bank)
{
    return Walker (bank).run();
}

// Numbers the distinct values, gathers the numbers of each instrument and preset, and compares the
// sorted lists. If preset 0 plays an instrument with values 0 and 1, preset 1 with 1 and 0, and
// preset 2 with 0 and 2, the first two share a layer and the third gets its own.
void shareInstrumentLayers (const Bank& bank, std::vector<ZoneEmission>& emissions, std::vector<ImportLayer>& layers)
{
    // Layer numbers are taken from layers.size() further down, so leftovers from an earlier call
    // would shift them.
    layers.clear();

    // Each distinct set of values gets a number, so a preset's zones compare as a
    // sorted list of numbers.
    std::unordered_map<EmissionValues, int, EmissionValuesHash> valueIds;
    valueIds.reserve (emissions.size());
    std::vector<int> valueIdOf (emissions.size());

    // The number offered is the map's size before the insertion, and emplace keeps the old entry
    // for a known key. Numbers therefore run from 0 without gaps, and equal values get equal
    // numbers.
    for (size_t i = 0; i < emissions.size(); ++i)
        valueIdOf[i] = valueIds.emplace (valuesOf (emissions[i]), (int) valueIds.size()).first->second;

    // The zones of each (instrument, preset), numbered in order of first appearance.
    std::map<std::pair<int, int>, int> pairIds;
    std::vector<int> pairOf (emissions.size());
    std::vector<std::vector<int>> pairValues;
    std::vector<size_t> pairFirstEmission;

    for (size_t i = 0; i < emissions.size(); ++i)
    {
        // The pair's number is its place in `pairValues`, so that list and `pairFirstEmission`
        // must grow together whenever a pair is added.
        const auto [found, added] = pairIds.emplace (std::make_pair (emissions[i].instrumentIndex, emissions[i].presetIndex),
                                                     (int) pairValues.size());
        if (added)
        {
            pairValues.emplace_back();
            pairFirstEmission.push_back (i);
        }

        pairOf[i] = found->second;
        pairValues[(size_t) found->second].push_back (valueIdOf[i]);
    }

    // Pairs of one instrument with the same multiset of values share a layer; the
    // first pair of each layer owns its zones.
    std::map<std::pair<int, std::vector<int>>, int> layerOfPlay;
    std::map<int, int> layersOfInstrument;
    std::vector<int> layerOfPair (pairValues.size());
    std::vector<bool> ownsLayer (pairValues.size(), false);
    // Group indices of further ways must not meet an instrument index, which the first way uses.
    // With 5 instrument headers they start at 5.
    int nextGroupIndex = (int) bank.instruments.size(); // past every instrument index

    for (size_t pair = 0; pair < pairValues.size(); ++pair)
    {
        auto values = std::move (pairValues[pair]);
        // Sorting removes the order but keeps repeats: 3, 3, 5 and 3, 5, 5 stay different, as they
        // start different voices.
        std::sort (values.begin(), values.end());
        const auto& first = emissions[pairFirstEmission[pair]];
        const auto [found, added] = layerOfPlay.emplace (std::make_pair (first.instrumentIndex, std::move (values)), (int) layers.size());

        if (added)
        {
            ImportLayer layer;
            layer.instrumentIndex = first.instrumentIndex;

            // The count is read before it is raised, so only an instrument's first layer sees 0
            // and keeps the plain instrument index with no preset index.
            if (layersOfInstrument[first.instrumentIndex]++ == 0)
            {
                layer.groupIndex = first.instrumentIndex;
            }
            else
            {
                layer.presetIndex = first.presetIndex;
                layer.groupIndex = nextGroupIndex++;
            }

            layers.push_back (layer);
            ownsLayer[pair] = true;
        }

        // Holds for both cases: emplace points to the new layer or to the earlier one with the
        // same values.
        layerOfPair[pair] = found->second;
    }

    // Compacts in place. `kept` is at most i, so a write lands only on an entry already read, and
    // the order of the walk is kept.
    size_t kept = 0;

    for (size_t i = 0; i < emissions.size(); ++i)
    {
        const auto pair = (size_t) pairOf[i];

        if (! ownsLayer[pair])
            continue;

        emissions[i].layer = layerOfPair[pair];

        // Skips moving an entry onto itself, which happens until the first zone is dropped.
        if (kept != i)
            emissions[kept] = std::move (emissions[i]);
        ++kept;
    }

    emissions.resize (kept);
}

// Ranges intersect, most amounts add up, and sample modes, root key, keynum, velocity and the
// address offsets come from the instrument level only.
std::optional<ZoneState> combineZoneStates (const ZoneGenerators& presetLevel, const ZoneGenerators& instrumentLevel)
{
    ZoneState state;

    // A range generator holds the low key in its low byte, the high key in its high byte.
    const auto intersect = [&] (int op, int& low, int& high)
    {
        const auto preset = presetLevel.unsignedAmount (op);
        const auto instrument = instrumentLevel.unsignedAmount (op);
        // Preset keys 36 to 60 and instrument keys 48 to 72 give max (36, 48) = 48 and min (60,
        // 72) = 60. The cap at 127 is there because a byte can hold up to 255.
        low = std::min (127, std::max (preset & 0xff, instrument & 0xff));
        high = std::min (127, std::min (preset >> 8, instrument >> 8));
    };

    intersect (generator::keyRange, state.lowKey, state.highKey);
    intersect (generator::velRange, state.lowVelocity, state.highVelocity);

    // Equal bounds are a valid range of a single key or velocity; only a low above its high means
    // no overlap.
    if (state.lowKey > state.highKey || state.lowVelocity > state.highVelocity)
        return std::nullopt;

    // Preset amounts are offsets added to the instrument's amounts (or defaults).
    const auto sum = [&] (int op)
    {
        // An absent preset generator must count as 0 and not as its default. The default scale
        // tuning of 100, taken as an offset, would turn an instrument's 100 into 200.
        const int offset = presetLevel.has (op) ? presetLevel.signedAmount (op) : 0;
        return (int) instrumentLevel.signedAmount (op) + offset;
    };

    state.coarseTune = sum (generator::coarseTune);
    state.fineTune = sum (generator::fineTune);
    // Centibels as the bank writes them; the volume is the level the players make of
    // them (0.4 dB for 10 cB).
    state.attenuation = sum (generator::initialAttenuation);
    state.volume = volumeOfAttenuation (state.attenuation);
    // SF2 pan counts in tenths of a percent from -500 to 500, so a fifth of it gives -100 to 100.
    // The sum is clamped first: 400 + 300 becomes 500 and then 100. Dividing by 5.0 keeps the
    // fraction for the rounding, so 13 gives 2.6 and then 3.
    state.pan = roundHalfAwayFromZero (std::clamp (sum (generator::pan), -500, 500) / 5.0);
    state.scaleTuning = sum (generator::scaleTuning);

    // Generators valid only at the instrument level; at the preset level they are ignored.
    state.loop = (instrumentLevel.unsignedAmount (generator::sampleModes) & 1) != 0; // modes 1 and 3

    // A negative amount means the bank sets no root key, so the optional stays empty. Keynum and
    // velocity below follow the same rule, and 0 is a real value for all three.
    if (const int root = instrumentLevel.signedAmount (generator::overridingRootKey); root >= 0)
        state.rootKey = root;
    if (const int key = instrumentLevel.signedAmount (generator::keynum); key >= 0)
        state.keynum = key;
    if (const int velocity = instrumentLevel.signedAmount (generator::velocity); velocity >= 0)
        state.velocity = velocity;

    const auto offset = [&] (int fine, int coarse)
    {
        // A coarse step is 32768 samples and the fine part is signed: fine -10 with coarse 1 is
        // 32758. The 64-bit arithmetic leaves room for later sums with sample positions.
        return (int64_t) instrumentLevel.signedAmount (fine) + (int64_t) instrumentLevel.signedAmount (coarse) * 32768;
    };

    state.startOffset = offset (generator::startAddrsOffset, generator::startAddrsCoarseOffset);
    state.endOffset = offset (generator::endAddrsOffset, generator::endAddrsCoarseOffset);
    state.loopStartOffset = offset (generator::startloopAddrsOffset, generator::startloopAddrsCoarseOffset);
    state.loopEndOffset = offset (generator::endloopAddrsOffset, generator::endloopAddrsCoarseOffset);
    return state;
}

// The separator keeps neighbouring numbers apart, so 1 then 23 can't read as 12 then 3. Values
// stand in a fixed order, so equal text means equal values.
std::string makeStereoZoneKey (int instrumentIndex,
                               int sampleIndex,
                               int sampleLink,
                               const ZoneState& state,
                               const ZoneGenerators& instrumentLevel)
{
    std::string key;
    const auto add = [&key] (int value)
    {
        if (! key.empty())
            key += '|';
        key += std::to_string (value);
    };

    for (const int value : { instrumentIndex,
                             std::min (sampleIndex, sampleLink),
                             std::max (sampleIndex, sampleLink),
                             state.lowKey,
                             state.highKey,
                             state.lowVelocity,
                             state.highVelocity,
                             state.volume,
                             state.loop ? 1 : 0 })
        add (value);

    // Pan and sampleID are left out because the two sides of a pair normally differ in them;
    // including either would keep the sides from meeting.
    for (int op = 0; op < generator::count; ++op)
        if (op != generator::pan && op != generator::sampleID && op != generator::instrument)
            add (instrumentLevel.signedAmount (op));

    return key;
}

std::optional<int> stereoPartnerOf (const Bank& bank, int sampleIndex)
{
    // The last header ends the list and is no sample. An empty list is handled apart because
    // size() - 1 would wrap to a huge number.
    const size_t playableSamples = bank.samples.size() > 0 ? bank.samples.size() - 1 : 0;

    if (sampleIndex < 0 || (size_t) sampleIndex >= playableSamples)
        return std::nullopt;

    const auto& header = bank.samples[(size_t) sampleIndex];
    const int type = sampleTypeOf (header);
    const int wantedPartnerType = type == sampleTypeLeft ? sampleTypeRight : type == sampleTypeRight ? sampleTypeLeft
                                                                                                     : 0;

    // A type of 0 covers samples that are neither left nor right. A sample linked to itself has no
    // second channel to offer.
    if (wantedPartnerType == 0 || header.sampleLink >= playableSamples || header.sampleLink == (size_t) sampleIndex)
        return std::nullopt;

    const auto& partner = bank.samples[header.sampleLink];

    // Both directions must agree: if left sample 3 links to 4, then 4 must be a right sample
    // linked to 3. Asking for either one therefore finds the other.
    if (sampleTypeOf (partner) != wantedPartnerType || partner.sampleLink != (size_t) sampleIndex)
        return std::nullopt;

    return (int) header.sampleLink;
}

// The side that sits hard on its edge tells the direction, and the other side's distance from its
// own edge tells how far to move. (-40, 100) gives 60, (-100, 30) gives -70 and (-100, 0) gives
// -100.
int restoreSplitStereoPan (int leftPan, int rightPan) noexcept
{
    if (leftPan <= -100 && rightPan >= 100)
        return 0;

    if (rightPan >= 100)
        return 100 + std::min (leftPan, 0);

    if (leftPan <= -100)
        return (rightPan >= 1 && rightPan <= 99) ? rightPan - 100 : -100;

    // Halves round away from zero: (20, 41) averages 30.5 and gives 31.
    const auto average = std::round (((double) leftPan + (double) rightPan) / 2.0);
    return (int) std::clamp (average, -100.0, 100.0);
}

bool locateSampleSource (const Bank& bank, int sampleIndex, SampleSource& source, juce::String& error)
{
    // Both outputs are reset first, so nothing from an earlier call remains. After a failure
    // `source` may be partly filled and must not be used.
    error.clear();
    source = {};

    const size_t playableSamples = bank.samples.size() > 0 ? bank.samples.size() - 1 : 0;

    if (sampleIndex < 0 || (size_t) sampleIndex >= playableSamples)
    {
        error = "The SF2 sample data is invalid.";
        return false;
    }

    const auto& header = bank.samples[(size_t) sampleIndex];
    source.sampleIndex = sampleIndex;
    source.partnerIndex = stereoPartnerOf (bank, sampleIndex);

    // A header whose end lies before its start counts as 0 frames, which the check below refuses,
    // instead of a negative length.
    const auto frameCount = [] (const SampleHeader& h)
    { return h.end >= h.start ? (int64_t) h.end - h.start : (int64_t) 0; };
    const SampleHeader* channels[2] = { &header, nullptr };

    if (source.partnerIndex)
    {
        const auto& partner = bank.samples[(size_t) *source.partnerIndex];
        source.numChannels = 2;

        // Channel 0 gets the left sample whichever side was asked for, so the left and the right
        // index of a pair lead to the same channel order.
        if (sampleTypeOf (header) == sampleTypeRight)
            channels[0] = &partner, channels[1] = &header;
        else
            channels[1] = &partner;
    }

    for (int channel = 0; channel < source.numChannels; ++channel)
    {
        const auto frames = frameCount (*channels[channel]);

        if (frames < 1)
        {
            error = "The SF2 sample data is invalid.";
            return false;
        }

        source.channelStart[(size_t) channel] = channels[channel]->start;
        source.channelFrames[(size_t) channel] = frames;
        // The longer of a pair sets the length; no audio of either is cut.
        source.numFrames = std::max (source.numFrames, frames);
    }

    // Every channel must lie inside the sample data, which lies inside the file.
    const int64_t availableSamples = bank.sampleData.size > 0 ? (int64_t) bank.sampleData.size / 2 : 0;

    for (int channel = 0; channel < source.numChannels; ++channel)
    {
        // Tests each channel's own frames and not the pair's length, because the padding of a
        // shorter channel is not read from the file. A start of 900 with 200 frames needs 1100
        // samples.
        if (source.channelStart[(size_t) channel] + source.channelFrames[(size_t) channel] > availableSamples)
        {
            error = "The SF2 sample data is invalid.";
            return false;
        }
    }

    source.sampleRate = header.sampleRate;

    if (source.sampleRate == 0)
    {
        error = "Imported audio data is invalid.";
        return false;
    }

    return true;
}

int16_t readSampleValue (Bytes bytes, const Bank& bank, int64_t index) noexcept
{
    // `index` counts samples and the offset counts bytes, hence the doubling. The offset is
    // applied here, so `bytes` must begin where that offset is counted from.
    const auto at = (size_t) bank.sampleData.offset + (size_t) index * 2;
    // Low byte first: 0x34 then 0xff gives 0xff34, which as a signed value is -204.
    return (int16_t) (uint16_t) (bytes[at] | (bytes[at + 1] << 8));
}
} // namespace corvane::sf2_import::detail
