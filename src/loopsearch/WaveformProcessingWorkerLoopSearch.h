#pragma once

#include "model/WaveformAutoLoopOperationResult.h"
#include "model/WaveformProcessingWorker.h"
#include "loopsearch/WaveformAutoLoop.h"

// The general loop search run on a sample model: the bridge between the loop tools
// and WaveformProcessingWorker, which knows nothing of the search.
namespace waveform_processing_worker_loop_search
{
// Runs waveform_autoloop::findAutoLoop on the worker's analysis channel (the processed
// one when it exists) within its clip, with its sample rate, and applies a found loop
// with applyAutoLoopResult. Returns the result with its loop end converted to the
// inclusive end the worker applied (the clip points may still differ from it when
// the worker snaps to zero crossings). A failed or cancelled search changes nothing.
// Runs on the calling thread, the worker's own.
WaveformAutoLoopOperationResult findAndApplyAutoLoop (WaveformProcessingWorker& worker,
                                                      double startFraction,
                                                      double endFraction,
                                                      double minimumLengthFraction,
                                                      waveform_autoloop::ProgressCallback progress,
                                                      WaveformAutoLoopSearchIntent intent);
} // namespace waveform_processing_worker_loop_search
