#pragma once

#include "project/CreatorProjectState.h"

#include <juce_core/juce_core.h>

#include <array>

// The Creator's share of a project as the main component captures and applies it:
// the source settings, the recording gain, the hosted instrument and the eight
// processing slots beside the Creator page's workspace. Plain values and the rules
// between them and the project; any thread.
namespace project_creator_settings
{
constexpr int numProcessingSlots = 8;

// One processing slot as the application holds it.
struct SlotSettings
{
    juce::String pluginId; // empty for an empty slot
    bool bypassed = false;
    juce::String stateBase64; // the plug-in's state; empty when none
};

// What the application holds of the Creator outside its page.
struct LiveSettings
{
    int sourceMode = 0; // 0 offline (hosted instrument), 1 online (MIDI out, audio in)
    juce::String midiOutputId;
    int midiChannel = 1;
    juce::String audioInputId; // "mono:<i>" or "stereo:<i>,<j>"
    int renderChannelCount = 2;
    float recordingGainLinear = 1.0f;
    juce::String instrumentPluginId;
    juce::String instrumentStateBase64;
    std::array<SlotSettings, numProcessingSlots> slots;
};

// The Creator part of a project captured from the application: `live` with the MIDI
// channel brought into 1..16, the render channel count to 1 or 2 (2 for 2 and more),
// the gain as held, exactly eight slot entries (index 0..7); the workspace fields
// (plan settings with a file sample rate of 0, root anchor, selection, plan regions,
// captured marks and one captured display name per plan region) from `workspace`.
// hasExtendedState and hasState are true; every other field keeps its default.
CreatorProjectState capture (const LiveSettings& live, const CreatorProjectState& workspace);

// The application's Creator settings a loaded project asks for (only meaningful when
// its hasExtendedState is true): online when sourceModeId is 1, the MIDI channel in
// 1..16, 2 render channels when more than 1 was stored else 1, the gain in 0..4 (not a
// number: 0). Slot i takes the first entry whose index is i; a slot without one is
// empty and not bypassed; entries outside 0..7 are ignored.
LiveSettings settingsToApply (const CreatorProjectState& loaded);

// The Recording Level slider's position for a gain: 20 log10 (max (gain, 0.00001)) dB
// within -24..12.
double recordingLevelDbForGain (float gainLinear);

// The workspace of a new project: hasState true, default plan settings, root anchor
// 36, no selection, no plan regions, no captured marks.
CreatorProjectState defaultWorkspace();
} // namespace project_creator_settings
