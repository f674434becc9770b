/*
 * Derives the input monitor's outcome from one situation in a single pass and keeps no state
 * between calls.
 */
#include "creator/CreatorProcessingMonitor.h"

#include "project/ProjectCreatorSettings.h"

#include <cmath>

namespace corvane::creator_monitor
{
float publishedGain (float recordingGainLinear) noexcept
{
    // NaN is tested first because it fails both of jlimit's comparisons and would otherwise come
    // through unclamped.
    return std::isnan (recordingGainLinear) ? 0.0f : juce::jlimit (0.0f, 4.0f, recordingGainLinear);
}

Outcome decide (const Situation& situation)
{
    Outcome outcome;
    outcome.inputActive = situation.creatorShown && situation.online && situation.selectedAudioInputId.isNotEmpty();
    outcome.controlsEnabled = situation.creatorShown && (! situation.online || outcome.inputActive);
    outcome.recordingLevelDb = project_creator_settings::recordingLevelDbForGain (situation.recordingGainLinear);
    outcome.publishedGain = publishedGain (situation.recordingGainLinear);
    return outcome;
}
} // namespace corvane::creator_monitor
