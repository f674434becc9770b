#pragma once

#include "loopsearch/SampleMapLoopPromptValues.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Opening the loop prompts for regions of the Sample Map page and, once a prompt is
// confirmed, remembering its values (corvane::autoloop_prompt_state) and starting its
// batch flow. The page supplies the flow; the region indices are fixed when the prompt
// opens, so a selection change while it is open does not change the job. Message
// thread only.
namespace sample_map_auto_loop_view_actions
{
// Starts the auto-loop search (setVariant false) or quick set (true) over the regions,
// behind a progress window titled title.
using AutoLoopFlow = std::function<void (const juce::String& title, const SampleMapAutoLoopPromptValues& values,
                                         const juce::Array<int>& regionIndices, bool setVariant)>;
// Starts the one-cycle loop over the regions, behind a progress window titled title.
using CycleLoopFlow = std::function<void (const juce::String& title, const SampleMapCycleLoopPromptValues& values,
                                          const juce::Array<int>& regionIndices)>;

// What confirming the auto-loop prompt does: stores the values in the remembered
// record, then starts the flow, the set variant under the prompt's title and the
// search variant under "Auto Find Loop".
void confirmAutoLoop (const SampleMapAutoLoopPromptValues& values, const juce::String& title, bool setVariant,
                      const juce::Array<int>& regionIndices, const AutoLoopFlow& startFlow);
// What confirming the one-cycle prompt does: stores the values (cycles limited to 0..50
// once more) and starts the flow under "One Cycle Loop".
void confirmCycleLoop (const SampleMapCycleLoopPromptValues& values, const juce::Array<int>& regionIndices,
                       const CycleLoopFlow& startFlow);

// Opens the auto-loop prompt centred on context, starting from the remembered values:
// title "Auto Find Loop" with button "Search" (setVariant false) or "Quick Set Loop"
// with "Set" (true). An empty index list is accepted; its batch reports that no regions
// are selected. Nothing happens when the dialog cannot open (the application is
// shutting down).
void showAutoLoopPrompt (juce::Component& context, const juce::String& title, const juce::String& buttonText,
                         bool setVariant, juce::Array<int> regionIndices, AutoLoopFlow startFlow);
// Opens the "One Cycle Loop" prompt centred on context, starting from the remembered values.
void showCycleLoopPrompt (juce::Component& context, juce::Array<int> regionIndices, CycleLoopFlow startFlow);
} // namespace sample_map_auto_loop_view_actions
