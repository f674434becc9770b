#pragma once

#include "model/SampleMapModes.h"
#include "model/SampleMapRegionList.h"

#include <juce_core/juce_core.h>

// The values the "Remap Velocities" prompt asks for. The page keeps those of the last
// apply that passed the checks for the next prompt (never saved).
struct SampleMapVelocityRemapPromptValues
{
    int startVelocity = 0; // 0..127
    int endVelocity = 127; // startVelocity..127, read only with the Auto step
    int velocityStep = 8;  // 0 is Auto (an even spread from start to end), else 1..32
};

// The value of the "Velocity Curve" prompt: the curve amount, -100..100 (0 is linear).
struct SampleMapVelocityCurvePromptValues
{
    int curve = 0;
};

// Velocity groups, the velocity remap and the velocity curve. A velocity group is the
// velocity layers of one sample position: the selected regions with the same key range
// and root key (whatever their layer). The remap lays each group out upward from a
// start velocity, the curve moves the boundaries between a group's layers along a curve
// inside the velocities the group covers. Key ranges and roots never change. Plain
// functions; message thread in the editor.
namespace sample_map_remap_operations
{
// The selected indices inside the region array (each once), sorted by low key, high
// key, root, low velocity, high velocity, then index.
juce::Array<int> getSortedVelocityCurveRegionIndices (const juce::Array<int>& selection,
                                                      const SampleMapRegionList& regions);

// The velocity groups of the selection in key order, each listing its members from the
// lowest current velocity band upward. Empty when no selected index is valid.
juce::Array<juce::Array<int>> getVelocityCurveRegionGroups (const juce::Array<int>& selection,
                                                            const SampleMapRegionList& regions);

// How messages name a group: "note C4" for one key, "note range C4-E4" for several,
// with sharps and middle C (note 60) named as the keyboard names it (`middleC`). Empty
// for an empty group.
juce::String getVelocityCurveGroupDescription (const juce::Array<int>& group, const SampleMapRegionList& regions,
                                               MiddleCStandard middleC);

//==============================================================================
// Velocity remap. The checks: true when every group fits; otherwise false with one
// sentence in `message` when it is given (the first failure wins).
bool validateSelectedVelocityRemap (const juce::Array<int>& selection, const SampleMapRegionList& regions,
                                    int startVelocity, int endVelocity, int velocityStep, MiddleCStandard middleC,
                                    juce::String* message);
// The same test for one group; `description` (may be empty) names it in the message.
bool validateVelocityRemapGroup (const juce::Array<int>& group, const SampleMapRegionList& regions,
                                 int startVelocity, int endVelocity, int velocityStep, const juce::String& description,
                                 juce::String* message);

// Member i gets [start + i*step, start + i*step + step - 1], the last band cut at 127.
// True when a region changed.
bool remapVelocityGroupWithStep (const juce::Array<int>& group, SampleMapRegionList& regions, int startVelocity,
                                 int velocityStep);
// Consecutive bands from start that end exactly at end: the first (span mod n) members
// one velocity wider than the others. True when a region changed.
bool remapVelocityGroupAuto (const juce::Array<int>& group, SampleMapRegionList& regions, int startVelocity,
                             int endVelocity);

// The whole remap of the selection, as the command applies it: nothing when the values
// fail the checks; else every group with the step (or Auto). True when a region changed.
bool remapSelectedVelocities (const juce::Array<int>& selection, SampleMapRegionList& regions,
                              const SampleMapVelocityRemapPromptValues& values);

//==============================================================================
// Velocity curve. The checks: each group must cover at least one velocity per member.
bool validateSelectedVelocityCurve (const juce::Array<int>& selection, const SampleMapRegionList& regions,
                                    MiddleCStandard middleC, juce::String* message);
bool validateVelocityCurveGroup (const juce::Array<int>& group, const SampleMapRegionList& regions,
                                 const juce::String& description, juce::String* message);

// Moves the boundaries inside every group along x^k (amount below 0) or 1 - (1 - x)^k
// (above 0), k = 1 + 3 * |amount| / 100, amount clamped to -100..100; 0 spaces them
// evenly. Each group keeps its lowest and highest velocity, and every member at least
// one velocity. Nothing changes when any group fails the checks. True when a region
// changed.
bool curveSelectedVelocities (const juce::Array<int>& selection, SampleMapRegionList& regions, int amount);

//==============================================================================
// The prompts' text fields.

// The integer the text begins with: leading spaces and one sign allowed, digits read up
// to the first other character; 0 when there are none. Saturates instead of overflowing.
int parseLeadingInteger (const juce::String& text);
// The velocity step a typed text asks for: "auto" in any case, or "0", is 0 (Auto); a
// text of digits only is its number; anything else keeps `current`. Clamped to 0..32.
int parseVelocityStepText (const juce::String& text, int current);
// "Auto" for 0, else the number.
juce::String velocityStepText (int step);
} // namespace sample_map_remap_operations
