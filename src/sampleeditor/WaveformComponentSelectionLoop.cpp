// The waveform view's loop search in its time selection and the application of a
// loop result. Message thread only.

#include "model/SampleMapFieldLimits.h"
#include "sampleeditor/WaveformComponent.h"

#include <algorithm>

// Copies the samples into shared read-only storage, so later edits to sourceMono cannot change
// what a running search reads. The two selection ends go in as they stand, without being sorted.
waveform_selection_loop_search::Input WaveformComponent::makeSelectionLoopSearchInput() const
{
    waveform_selection_loop_search::Input input;
    input.mono = std::make_shared<const std::vector<float>> (sourceMono);
    input.totalFrames = totalFrames;
    input.clip = clipPoints;
    input.sampleRate = sampleRate;
    input.selectionA = interaction.timeSelectionStart;
    input.selectionB = interaction.timeSelectionEnd;
    return input;
}

WaveformAutoLoopOperationResult WaveformComponent::computeAutoLoopFromTimeSelection (std::function<bool (double)> progress) const
{
    return waveform_selection_loop_search::search (makeSelectionLoopSearchInput(), std::move (progress));
}

void WaveformComponent::applyAutoLoopResult (const WaveformAutoLoopOperationResult& result)
{
    if (! result.success)
        return;

    CrossfadeChoice choice;
    // A result without a crossfade leaves the view's curve as it is, and the curve field of choice
    // stays unset.
    if (result.crossfadeLength > 0)
    {
        setOption (&WaveformComponent::crossfadeCurve, (int) result.curve);
        choice.crossfadeCurve = crossfadeCurve;
    }

    if (result.hasHiCut)
    {
        setOption (&WaveformComponent::hiCutStartHz, sample_map_limits::hiCutStartHz.clamp (result.hiCutStartHz));
        // A mode other than 1 or 2 becomes 1, so 0 and 7 both give 1.
        setOption (&WaveformComponent::hiCutCurveMode, result.hiCutCurveMode == 1 || result.hiCutCurveMode == 2 ? result.hiCutCurveMode : 1);
        setOption (&WaveformComponent::hiCutCurve, sample_map_limits::hiCutCurve.clamp (result.hiCutCurve));
        // Read back from the members, so choice carries the clamped values that were passed to
        // setOption and not the raw ones of result.
        choice.hiCutStartHz = hiCutStartHz;
        choice.hiCutCurveMode = hiCutCurveMode;
        choice.hiCutCurve = hiCutCurve;
    }

    waveform_clip_editing::applyLoopSelection (clipPoints, result.loopStart, result.loopEnd, result.crossfadeLength, makeSnapFn(),
                                               (corvane::LoopMode) loopMode);
    // The mouse handlers work on this copy. Left stale, a later drag would start from the old
    // loop.
    interaction.clipPoints = clipPoints;
    repaint();
    notifyLoopResultApplied (choice);
}

void WaveformComponent::clearTimeSelection()
{
    // The value -1 marks an end as unset; paint draws a selection only when both ends are at least
    // 0.
    timeSelectionStart = timeSelectionEnd = -1;
    interaction.timeSelectionStart = interaction.timeSelectionEnd = -1;
    visibleStart = interaction.visibleStart;
    visibleEnd = interaction.visibleEnd;
    repaint();
}
