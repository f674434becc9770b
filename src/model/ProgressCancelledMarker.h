#pragma once

#include <juce_core/juce_core.h>

namespace sample_map_batch_progress_ui
{
// The text a cancelled job reports in place of an error message; completions
// test for it and show nothing.
inline const juce::String cancelledMarker { "__cancelled__" };

inline bool isCancelledMarker (const juce::String& text)
{
    return text == cancelledMarker;
}
} // namespace sample_map_batch_progress_ui
