#pragma once

#include "model/SampleMapFieldLimits.h"

// The instrument's amplitude envelope, applied to every played region.
struct SampleMapInstrumentEnvelopeSettings
{
    int attackMs = sample_map_limits::defaultAttackMs;
    int holdMs = sample_map_limits::defaultHoldMs;
    int decayMs = sample_map_limits::defaultDecayMs;
    int sustainPercent = sample_map_limits::sustainPercent.defaultValue;
    int releaseMs = sample_map_limits::defaultReleaseMs;

    bool operator== (const SampleMapInstrumentEnvelopeSettings&) const = default;

    // Every envelope taken from outside (undo capture, project apply, playback) goes through this.
    SampleMapInstrumentEnvelopeSettings clamped() const noexcept
    {
        using namespace sample_map_limits;
        SampleMapInstrumentEnvelopeSettings result;
        result.attackMs = envelopeTimeMs.clamp (attackMs);
        result.holdMs = envelopeTimeMs.clamp (holdMs);
        result.decayMs = envelopeTimeMs.clamp (decayMs);
        result.sustainPercent = sample_map_limits::sustainPercent.clamp (sustainPercent);
        result.releaseMs = envelopeTimeMs.clamp (releaseMs);
        return result;
    }
};
