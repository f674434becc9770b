#pragma once

#include "model/WaveformAutoLoopOperationResult.h"
#include "model/WaveformClipPoints.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The general loop search over a time selection of one sample. Its input is a copy
// taken on the message thread, so the search may run on any thread while the view
// that it came from goes on changing.
namespace waveform_selection_loop_search
{
struct Input
{
    std::shared_ptr<const std::vector<float>> mono; // the analysis signal, one value per frame
    int64_t totalFrames = 0;
    WaveformClipPoints clip;
    int sampleRate = 44100;  // Hz
    int64_t selectionA = -1; // the selection's two ends, either order; -1: none
    int64_t selectionB = -1;
};

// The selection (limited to the clip's sample start..end) as fractions of the clip;
// false when there is nothing to search (no audio, no selection, a selection outside
// the clip or a clip without length).
bool selectionFractions (const Input& input, double& startFraction, double& endFraction);

// The loop inside the selection with an INCLUSIVE loop end (general intent, automatic
// minimum length). Failure without calling `progress` when selectionFractions fails;
// cancelled when `progress` returns false.
WaveformAutoLoopOperationResult search (const Input& input, std::function<bool (double)> progress);
} // namespace waveform_selection_loop_search
