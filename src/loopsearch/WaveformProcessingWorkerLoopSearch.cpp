/*
 * Runs the general search over the worker's samples and hands a found loop back to the worker. The
 * outcome travels in one result object, so callers test its success flag before reading loop
 * points.
 */
#include "loopsearch/WaveformProcessingWorkerLoopSearch.h"

#include <utility>

namespace waveform_processing_worker_loop_search
{
WaveformAutoLoopOperationResult findAndApplyAutoLoop (WaveformProcessingWorker& worker,
                                                      double startFraction,
                                                      double endFraction,
                                                      double minimumLengthFraction,
                                                      waveform_autoloop::ProgressCallback progress,
                                                      WaveformAutoLoopSearchIntent intent)
{
    const auto& samples = worker.analysisSamples();

    // Without audio the search is never started, so progress is not called.
    if (samples.empty() || worker.totalFrames < 1)
        return WaveformAutoLoopOperationResult::failure();

    auto result = waveform_autoloop::findAutoLoop (samples,
                                                   worker.clipPoints,
                                                   worker.sampleRate,
                                                   startFraction,
                                                   endFraction,
                                                   minimumLengthFraction,
                                                   std::move (progress),
                                                   intent);

    // An unsuccessful result leaves as the search made it, so its loopEnd has not been converted
    // to an inclusive end.
    if (! result.success)
        return result;

    // The search reports one past the loop's last frame; the worker keeps it inclusive.
    result.loopEnd = inclusiveLoopEndFromExclusive (result.loopEnd);
    // Must follow the conversion, so that worker and caller get the same end: an exclusive 1000
    // reaches both as 999.
    worker.applyAutoLoopResult (result);
    return result;
}
} // namespace waveform_processing_worker_loop_search
