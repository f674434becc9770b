#include "import/CorvaneSf2ZoneWalk.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace corvane::sf2_import::detail
{
namespace
{
int addSaturating (int a, int b) noexcept
{
    const auto sum = (int64_t) a + b;
    return (int) std::clamp (sum, (int64_t) std::numeric_limits<int>::min(), (int64_t) std::numeric_limits<int>::max());
}

class Walker
{
public:
    explicit Walker (const Bank& b) : bank (b) {}

    WalkResult run()
    {
        const auto& presets = bank.presets;

        for (size_t p = 0; p + 1 < presets.size() && ! exceeded; ++p)
        {
            const size_t begin = presets[p].bagIndex;
            const size_t end = presets[p + 1].bagIndex;

            if (! (begin < end && end < bank.presetBags.size()))
                continue;

            std::optional<ZoneState> presetGlobal;

            for (size_t zone = begin; zone < end && ! exceeded; ++zone)
            {
                const auto state = zoneState (bank.presetBags, bank.presetGenerators, zone);

                if (! state.instrumentIndex.has_value())
                {
                    presetGlobal = state;
                    continue;
                }

                walkInstrument (*state.instrumentIndex, presetGlobal ? &*presetGlobal : nullptr, state);
            }
        }

        if (exceeded)
            return { {}, "The SF2 file has more zones than can be imported." };

        return { std::move (emissions), {} };
    }

private:
    const Bank& bank;
    std::vector<ZoneEmission> emissions;
    int64_t steps = 0;
    bool exceeded = false;

    bool spend (int64_t amount) noexcept
    {
        steps += amount;
        exceeded = exceeded || steps > maxWalkSteps;
        return ! exceeded;
    }

    // A zone's generators, from its bag's generator index to the next bag's, applied
    // to a fresh default state. The caller guarantees a following bag.
    ZoneState zoneState (const std::vector<Bag>& bags, const std::vector<Generator>& generators, size_t zone)
    {
        ZoneState state;
        const size_t first = bags[zone].generatorIndex;
        const size_t last = std::min ((size_t) bags[zone + 1].generatorIndex, generators.size());

        if (! spend (1 + (int64_t) (last > first ? last - first : 0)))
            return state;

        for (size_t g = first; g < last; ++g)
            state.apply (generators[g]);

        return state;
    }

    void emit (const ZoneState& state, int instrumentIndex, int sampleIndex, std::optional<int> panOverride)
    {
        if (emissions.size() >= maxZoneEmissions)
        {
            exceeded = true;
            return;
        }

        emissions.push_back ({ state, instrumentIndex, sampleIndex, panOverride });
    }

    void walkInstrument (int instrumentIndex, const ZoneState* presetGlobal, const ZoneState& presetZone)
    {
        const auto& instruments = bank.instruments;

        if (instrumentIndex < 0 || (size_t) instrumentIndex + 1 >= instruments.size())
            return;

        const size_t begin = instruments[(size_t) instrumentIndex].bagIndex;
        const size_t end = instruments[(size_t) instrumentIndex + 1].bagIndex;

        if (! (begin < end && end < bank.instrumentBags.size()))
            return;

        const size_t playableSamples = bank.samples.size() - 1; // without the terminal record
        std::optional<ZoneState> instrumentGlobal;
        std::map<std::string, PendingStereoZone> pending;

        for (size_t zone = begin; zone < end && ! exceeded; ++zone)
        {
            const auto state = zoneState (bank.instrumentBags, bank.instrumentGenerators, zone);

            if (! state.sampleIndex.has_value())
            {
                instrumentGlobal = state;
                continue;
            }

            const auto combined = combineZoneStates (presetGlobal, presetZone, instrumentGlobal ? &*instrumentGlobal : nullptr, state);
            const int sampleIndex = *combined.sampleIndex;

            if (sampleIndex < 0 || (size_t) sampleIndex >= playableSamples)
                continue;

            const auto& header = bank.samples[(size_t) sampleIndex];
            const int type = sampleTypeOf (header);

            if ((type == sampleTypeLeft || type == sampleTypeRight) && header.sampleLink < playableSamples)
            {
                auto& entry = pending[makeStereoZoneKey (instrumentIndex, sampleIndex, header.sampleLink, combined)];

                if (type == sampleTypeLeft)
                {
                    entry.left = combined;
                    entry.hasLeft = true;
                }
                else
                {
                    entry.right = combined;
                    entry.hasRight = true;
                }

                entry.instrumentIndex = instrumentIndex;
            }
            else
            {
                emit (combined, instrumentIndex, sampleIndex, std::nullopt);
            }
        }

        // std::string compares as unsigned bytes: the keys' byte order.
        for (const auto& [key, entry] : pending)
        {
            if (exceeded)
                break;

            if (entry.hasRight)
            {
                const auto pan = entry.hasLeft ? std::optional<int> (restoreSplitStereoPan (entry.left.pan, entry.right.pan))
                                               : std::nullopt;
                emit (entry.right, entry.instrumentIndex, *entry.right.sampleIndex, pan);
            }
            else if (entry.hasLeft)
            {
                emit (entry.left, entry.instrumentIndex, *entry.left.sampleIndex, std::nullopt);
            }
        }
    }
};
} // namespace

WalkResult walkZones (const Bank& bank)
{
    return Walker (bank).run();
}

ZoneState combineZoneStates (const ZoneState* presetGlobal,
                             const ZoneState& presetZone,
                             const ZoneState* instrumentGlobal,
                             const ZoneState& instrumentZone)
{
    ZoneState combined;

    if (presetGlobal != nullptr)
    {
        combined.lowKey = std::clamp (presetGlobal->lowKey, 0, 127);
        combined.highKey = std::clamp (presetGlobal->highKey, 0, 127);
        combined.lowVelocity = std::clamp (presetGlobal->lowVelocity, 0, 127);
        combined.highVelocity = std::clamp (presetGlobal->highVelocity, 0, 127);
    }

    const ZoneState* levels[] = { presetGlobal, &presetZone, instrumentGlobal, &instrumentZone };

    for (const auto* level : levels)
    {
        if (level == nullptr)
            continue;

        if (level != presetGlobal)
        {
            combined.lowKey = std::max (combined.lowKey, level->lowKey);
            combined.highKey = std::min (combined.highKey, level->highKey);
            combined.lowVelocity = std::max (combined.lowVelocity, level->lowVelocity);
            combined.highVelocity = std::min (combined.highVelocity, level->highVelocity);
        }

        combined.coarseTune = addSaturating (combined.coarseTune, level->coarseTune);
        combined.fineTune = addSaturating (combined.fineTune, level->fineTune);
        combined.volume = addSaturating (combined.volume, level->volume);
        combined.pan = addSaturating (combined.pan, level->pan);

        if (level->instrumentIndex)
            combined.instrumentIndex = level->instrumentIndex;
        if (level->sampleIndex)
            combined.sampleIndex = level->sampleIndex;
        if (level->rootKey)
            combined.rootKey = level->rootKey;
        if (level->loop)
            combined.loop = level->loop;
    }

    return combined;
}

std::string makeStereoZoneKey (int instrumentIndex, int sampleIndex, int sampleLink, const ZoneState& state)
{
    const int loop = state.loop.has_value() ? (*state.loop ? 1 : 0) : -1;
    const int values[] = { instrumentIndex,
                           std::min (sampleIndex, sampleLink),
                           std::max (sampleIndex, sampleLink),
                           state.lowKey,
                           state.highKey,
                           state.lowVelocity,
                           state.highVelocity,
                           state.volume,
                           loop };

    std::string key;
    for (const int value : values)
    {
        if (! key.empty())
            key += '|';
        key += std::to_string (value);
    }

    return key;
}

int restoreSplitStereoPan (int leftPan, int rightPan) noexcept
{
    if (leftPan <= -100 && rightPan >= 100)
        return 0;

    if (rightPan >= 100)
        return 100 + std::min (leftPan, 0);

    if (leftPan <= -100)
        return (rightPan >= 1 && rightPan <= 99) ? rightPan - 100 : -100;

    const auto average = std::round (((double) leftPan + (double) rightPan) / 2.0);
    return (int) std::clamp (average, -100.0, 100.0);
}

bool locateSampleSource (const Bank& bank, int sampleIndex, SampleSource& source, juce::String& error)
{
    error.clear();
    source = {};

    const size_t playableSamples = bank.samples.size() > 0 ? bank.samples.size() - 1 : 0;

    if (sampleIndex < 0 || (size_t) sampleIndex >= playableSamples)
    {
        error = "The SF2 sample data is invalid.";
        return false;
    }

    const auto& header = bank.samples[(size_t) sampleIndex];
    const int type = sampleTypeOf (header);
    source.sampleIndex = sampleIndex;

    if ((type == sampleTypeLeft || type == sampleTypeRight) && header.sampleLink < playableSamples)
        source.partnerIndex = (int) header.sampleLink;

    const auto frameCount = [] (const SampleHeader& h) { return h.end >= h.start ? (int64_t) h.end - h.start : (int64_t) 0; };

    source.numFrames = frameCount (header);

    if (source.numFrames < 1)
    {
        error = "The SF2 sample data is invalid.";
        return false;
    }

    const SampleHeader* channels[2] = { &header, nullptr };

    if (source.partnerIndex)
    {
        const auto& partner = bank.samples[(size_t) *source.partnerIndex];
        const auto partnerFrames = frameCount (partner);

        if (partnerFrames < 1)
        {
            error = "The SF2 sample data is invalid.";
            return false;
        }

        source.numFrames = std::min (source.numFrames, partnerFrames);
        source.numChannels = 2;

        if (sampleTypeOf (partner) == sampleTypeLeft && type == sampleTypeRight)
            channels[0] = &partner, channels[1] = &header;
        else
            channels[1] = &partner;
    }

    // Every channel must lie inside the sample data, which lies inside the file.
    const int64_t availableSamples = bank.sampleData.size > 0 ? (int64_t) bank.sampleData.size / 2 : 0;

    for (int channel = 0; channel < source.numChannels; ++channel)
    {
        const int64_t start = channels[channel]->start;

        if (start + source.numFrames > availableSamples)
        {
            error = "The SF2 sample data is invalid.";
            return false;
        }

        source.channelStart[(size_t) channel] = start;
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
    const auto at = (size_t) bank.sampleData.offset + (size_t) index * 2;
    return (int16_t) (uint16_t) (bytes[at] | (bytes[at + 1] << 8));
}
} // namespace corvane::sf2_import::detail
