/*
 * Puts a view's load state back to its empty values. State is passed by value but holds
 * references, so the assignments reach the caller's own fields.
 */
#include "model/WaveformLoadStateReset.h"

namespace waveform_load_state_reset
{
namespace
{
// Clearing a vector keeps its capacity. Swapping it with an empty temporary hands the buffer over,
// and the temporary frees it at the end of the statement.
template <typename T>
void release (std::vector<T>& v)
{
    std::vector<T>().swap (v);
}
} // namespace

void prepareForExternalLoad (State state)
{
    release (state.sourceMono);
    release (state.sourceChannels);
    release (state.processedMono);
    release (state.processedChannels);
    release (state.gainedMono);
    release (state.gainedChannels);
    state.loadedFilePath = {};
    state.transientMarkers.clear();
    state.transientMarkers.minimiseStorageOverheads();
    state.splitMarkers.clear();
    state.splitMarkers.minimiseStorageOverheads();
    state.sampleRate = 44100;
    state.bitDepth = 24;
    state.sourceChannelCount = 1;
    state.processedChannelCount = 1;
    state.gainedChannelCount = 1;
    state.totalFrames = 0;
    state.gainDb = 0.0f;
    state.showGainedChannels = false;
    state.rulerOriginFrame = 0;
}
} // namespace waveform_load_state_reset
