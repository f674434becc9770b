// The waveform view's mouse, wheel and drop handling. Every handler first copies the
// view's frame count, clip points, visible range and time selection into the
// interaction record, works there, and copies the visible range and the time selection
// back before it returns. Message thread only.

#include "sampleeditor/WaveformComponent.h"

#include "model/files/FileNameBytes.h"

#include <algorithm>
#include <cmath>

namespace
{
// Asked separately on the press and on the release. JUCE still reports the released button in the
// mouse-up event, so a right click is recognised there too.
bool isPopupClick (const juce::MouseEvent& e) noexcept
{
    return e.mods.isRightButtonDown() || e.mods.isCtrlDown();
}
} // namespace

// The drag fields (handle, anchor, start positions, selectingTime) are left alone, which is how a
// drag survives from one mouse event to the next.
void WaveformComponent::copyStateToInteraction()
{
    interaction.totalFrames = totalFrames;
    interaction.clipPoints = clipPoints;
    interaction.visibleStart = visibleStart;
    interaction.visibleEnd = visibleEnd;
    interaction.timeSelectionStart = timeSelectionStart;
    interaction.timeSelectionEnd = timeSelectionEnd;
}

// The clip points are not copied back: dragHandleTo edits the view's own and passes them to the
// record, not the other way round.
void WaveformComponent::copyRangesFromInteraction()
{
    visibleStart = interaction.visibleStart;
    visibleEnd = interaction.visibleEnd;
    timeSelectionStart = interaction.timeSelectionStart;
    timeSelectionEnd = interaction.timeSelectionEnd;
}

void WaveformComponent::mouseMove (const juce::MouseEvent& e)
{
    // The hit test works on the record, so it needs the current clip points and visible range
    // first.
    copyStateToInteraction();
    const bool overLoopBody = waveform_interaction::hitTestHandle (interaction, e.position) == WaveformHandle::loopBody;
    setMouseCursor (overLoopBody ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

void WaveformComponent::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void WaveformComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto pos = e.position;
    const int pressed = waveform_interaction::hitTestHandle (interaction, pos);
    const bool popup = isPopupClick (e);

    if (! popup)
    {
        // The ruler switches its units on the release.
        if (pressed == WaveformHandle::none && waveform_interaction::isInRulerStrip (pos, getWidth(), getHeight()))
            return;

        // Called before any drag field or clip point changes, so the owner still sees the state
        // from before the drag.
        if (pressed != WaveformHandle::none && onHandleDragStarted)
            onHandleDragStarted();
    }

    copyStateToInteraction();

    if (popup)
    {
        copyRangesFromInteraction();
        repaint();
        return;
    }

    auto& in = interaction;
    const auto& cp = in.clipPoints;
    const bool loop = cp.loopStart >= 0 && cp.loopEnd >= cp.loopStart;
    // From here on the press only records where the drag began; the clip points do not move until
    // mouseDrag calls dragHandleTo.
    in.dragHandle = waveform_interaction::hitTestHandle (in, pos);
    in.dragStartLoopEnd = 0;

    switch (in.dragHandle)
    {
        case WaveformHandle::loopBody:
            // Without a loop the body stands for the whole sample range, so both of its ends still
            // have a valid start.
            in.dragStartPosition = loop ? cp.loopStart : cp.sampleStart;
            in.dragStartLoopEnd = loop ? cp.loopEnd : cp.sampleEnd;
            break;
        case WaveformHandle::sampleStart:
            in.dragStartPosition = cp.sampleStart;
            break;
        case WaveformHandle::sampleEnd:
            in.dragStartPosition = cp.sampleEnd;
            break;
        case WaveformHandle::loopStart:
            // An unset loop point is -1; starting from the edge of the sample range keeps the drag
            // from counting up from -1.
            in.dragStartPosition = cp.loopStart < 0 ? cp.sampleStart : cp.loopStart;
            break;
        case WaveformHandle::loopEnd:
            in.dragStartPosition = cp.loopEnd < 0 ? cp.sampleEnd : cp.loopEnd;
            break;
        case WaveformHandle::crossfade:
            // The crossfade and fade handles stand for lengths, so their position is derived. With
            // loopEnd 5000 and a crossfade of 800, the drag starts at 4200, and dragHandleTo turns
            // the position back into a length.
            in.dragStartPosition = cp.loopEnd - cp.crossfadeLength;
            break;
        case WaveformHandle::fadeIn:
            in.dragStartPosition = cp.sampleStart + cp.fadeInLength;
            break;
        case WaveformHandle::fadeOut:
            in.dragStartPosition = cp.sampleEnd - cp.fadeOutLength;
            break;
        default:
            break;
    }

    if (in.dragHandle != WaveformHandle::none)
    {
        // The anchor is the frame under the pointer, not the handle's own. Only the distance from
        // it counts, so a handle grabbed off-centre does not jump to the pointer.
        in.dragAnchorFrame = waveform_interaction::frameAt (in, pos.x, getWidth());
    }
    else if (pos.y >= (float) waveform_interaction::timeSelectionTop && pos.y <= (float) getHeight())
    {
        // An empty selection that the drag widens.
        in.selectingTime = true;
        // If the button is released with both ends still equal, mouseUp clears the selection and
        // takes the frame as a click for the playhead.
        in.timeSelectionStart = in.timeSelectionEnd = waveform_interaction::frameAt (in, pos.x, getWidth());
    }

    copyRangesFromInteraction();
    repaint();
}

// Moves the grabbed handle to match the pointer, edits the view's clip points, copies them into
// the record and tells the owner on each call.
void WaveformComponent::dragHandleTo (int64_t pointerFrame)
{
    auto& in = interaction;
    auto& cp = clipPoints;
    const auto snapFn = makeSnapFn();
    const auto mode = (corvane::LoopMode) loopMode;
    // The offset is measured from the press, not from the previous event, so snapping and limits
    // do not add up over a drag. Grabbed at frame 1040 with the handle at 1000, a pointer at 1100
    // gives delta 60 and p 1060.
    const int64_t delta = pointerFrame - in.dragAnchorFrame;
    const int64_t p = in.dragStartPosition + delta;

    // Lengths are edited directly and never snapped.
    switch (in.dragHandle)
    {
        case WaveformHandle::sampleStart:
            waveform_clip_editing::setSampleStart (cp, p, totalFrames, snapFn, mode);
            break;
        case WaveformHandle::sampleEnd:
            waveform_clip_editing::setSampleEnd (cp, p, totalFrames, snapFn, mode);
            break;
        case WaveformHandle::loopStart:
            waveform_clip_editing::setLoopStart (cp, p, totalFrames, snapFn, mode);
            break;
        case WaveformHandle::loopEnd:
            waveform_clip_editing::setLoopEnd (cp, p, totalFrames, snapFn, mode);
            break;
        case WaveformHandle::crossfade:
            // Dragging left lengthens the crossfade: with loopEnd 5000 and p 4100 it becomes 900,
            // unless crossfadeLimit allows less. A position past the loop end gives 0.
            cp.crossfadeLength = std::clamp (std::max ((int64_t) 0, cp.loopEnd - p), (int64_t) 0,
                                             waveform_clip_editing::crossfadeLimit (cp, mode));
            break;
        case WaveformHandle::fadeIn:
            // The fade can be no longer than the sample range. The inner maximum keeps the upper
            // bound at 0 or more, since std::clamp needs ordered bounds.
            cp.fadeInLength = std::clamp (std::max ((int64_t) 0, p - cp.sampleStart), (int64_t) 0,
                                          std::max ((int64_t) 0, cp.sampleEnd - cp.sampleStart));
            break;
        case WaveformHandle::fadeOut:
            cp.fadeOutLength = std::clamp (std::max ((int64_t) 0, cp.sampleEnd - p), (int64_t) 0,
                                           std::max ((int64_t) 0, cp.sampleEnd - cp.sampleStart));
            break;
        case WaveformHandle::loopBody:
        {
            // The loop keeps its length and stops at the sample range.
            const int64_t s0 = in.dragStartPosition, e0 = in.dragStartLoopEnd;
            const int64_t lowest = cp.sampleStart, highest = cp.sampleEnd;
            // With sample range 0..1000 and loop 600..800, a delta of 300 gives 900..1100. The end
            // is 100 too far, so the start goes back to 800 and the end becomes 1000: the length
            // of 200 is kept.
            int64_t start = s0 + delta;
            int64_t end = e0 + delta;

            if (start < lowest)
                end += lowest - start;

            start = std::max (start, lowest);

            if (end > highest)
                start -= end - highest;

            // A loop longer than the sample range cannot keep its length; its start is held at the
            // sample start and its end is cut at the sample end.
            start = std::clamp (start, lowest, std::max (lowest, highest));
            end = std::min (highest, start + std::max ((int64_t) 0, e0 - s0));

            // The setter that moves a point away from the other runs second, so the new
            // start is limited by the new end only, never by the end before the move.
            if (start > cp.loopStart)
            {
                // Moving 100..200 to 300..400 shows why: set first, the start 300 would lie beyond
                // the old end 200.
                waveform_clip_editing::setLoopEnd (cp, end, totalFrames, snapFn, mode);
                waveform_clip_editing::setLoopStart (cp, start, totalFrames, snapFn, mode);
            }
            else
            {
                waveform_clip_editing::setLoopStart (cp, start, totalFrames, snapFn, mode);
                waveform_clip_editing::setLoopEnd (cp, end, totalFrames, snapFn, mode);
            }
            break;
        }
        default:
            return;
    }

    // The record is brought into step before the callback runs, as mouseDrag goes on using it
    // afterwards.
    in.clipPoints = cp;
    repaint();
    notifyClipPointsChanged();
}

void WaveformComponent::mouseDrag (const juce::MouseEvent& e)
{
    copyStateToInteraction();

    if (interaction.dragHandle != WaveformHandle::none)
    {
        dragHandleTo (waveform_interaction::frameAt (interaction, e.position.x, getWidth()));
    }
    else if (interaction.selectingTime)
    {
        // Only the end follows the pointer. Dragging left of the press leaves the end below the
        // start, and readers of the selection have to accept either order.
        interaction.timeSelectionEnd = waveform_interaction::frameAt (interaction, e.position.x, getWidth());
        repaint();
    }

    // An owner callback may have run in between. The setters write to the record as well, so their
    // changes survive this copy; a range field written directly would be overwritten.
    copyRangesFromInteraction();
}

void WaveformComponent::mouseUp (const juce::MouseEvent& e)
{
    copyStateToInteraction();
    auto& in = interaction;
    // Remembered here because the handle is cleared below, while the end of the drag is reported
    // only after that.
    const int grabbed = in.dragHandle;
    const bool popup = isPopupClick (e);
    int64_t clickedFrame = -1;

    if (popup)
    {
        // Stored in screen coordinates, which the menu's target area uses.
        contextMenuScreenPosition = localPointToGlobal (e.getEventRelativeTo (this).position).roundToInt();
    }
    else
    {
        const bool wasSelecting = in.selectingTime;
        in.dragHandle = WaveformHandle::none;
        in.selectingTime = false;

        // Equal ends mean that nothing was selected, and -1/-1 also covers the case where there
        // was no selection before. Only a press that began a selection, with no handle grabbed,
        // counts as a click for the playhead.
        if (in.timeSelectionStart == in.timeSelectionEnd)
        {
            const int64_t end = in.timeSelectionEnd;
            in.timeSelectionStart = in.timeSelectionEnd = -1;

            if (grabbed == WaveformHandle::none && wasSelecting && end >= 0)
                clickedFrame = end;
        }
    }

    copyRangesFromInteraction();

    // Called after the ranges are back in the view, so the owner reads the final state of the
    // drag.
    if (grabbed != WaveformHandle::none && onHandleDragEnded)
        onHandleDragEnded();

    if (popup)
    {
        if (contextMenuEnabled)
            showContextMenu();
        return;
    }

    // A handle under the pointer takes precedence over the ruler, so a click on a flag does not
    // switch the units.
    if (waveform_interaction::isInRulerStrip (e.position, getWidth(), getHeight())
        && waveform_interaction::hitTestHandle (in, e.position) == WaveformHandle::none)
    {
        showRulerInSamples = ! showRulerInSamples;
        repaint();
        return;
    }

    if (clickedFrame >= 0)
    {
        // Limited to the last frame: with 1000 frames, a click at 1000 gives 999. The inner
        // maximum keeps the result at 0 or more when there are no frames.
        const int64_t frame = std::min (clickedFrame, std::max (totalFrames, (int64_t) 1) - 1);
        // Dividing by totalFrames - 1 puts the last frame at exactly 1.0; with 1001 frames, frame
        // 250 gives 0.25. Below two frames the divisor would not be positive, so the fraction is
        // 0.
        const double fraction = totalFrames >= 2 ? std::min (1.0, (double) frame / (double) (totalFrames - 1)) : 0.0;

        if (fraction != playheadFraction || ! showPlayhead)
        {
            playheadFraction = fraction;
            showPlayhead = true;
            repaint();
        }

        // Reported even when the playhead did not move, so a repeated click on the same spot still
        // reaches the owner.
        if (onPlayheadPositionChosen)
            onPlayheadPositionChosen (frame);
    }

    repaint();
}

// One event either scrolls or zooms, by whichever axis moved further; equal movement zooms. With
// fewer than two frames there is nothing to do.
void WaveformComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    copyStateToInteraction();
    auto& in = interaction;
    const int64_t total = in.totalFrames;

    if (total < 2)
        return;

    // The old range is kept to tell at the end whether the view moved. Both ends are inclusive, so
    // 0..999 is a span of 1000.
    const int64_t vs = in.visibleStart, ve = in.visibleEnd;
    const int64_t span = std::max ((int64_t) 0, ve - vs) + 1;
    const double dx = wheel.deltaX, dy = wheel.deltaY;

    if (std::abs (dx) > 0.0001 && std::abs (dx) > std::abs (dy))
    {
        if (span < total)
        {
            // The step is 12 percent of the span, but at least 12 frames, times the wheel
            // movement, and never below one frame. A span of 1000 with a movement of 0.5 gives 60.
            const int64_t step = std::max ((int64_t) 1, (int64_t) std::llround (std::max (12.0, (double) span * 0.12) * std::abs (dx)));
            // A positive movement goes towards earlier frames. The upper limit total - span lets
            // the view stop at the end without getting narrower.
            const int64_t start = std::clamp (dx > 0 ? vs - step : vs + step, (int64_t) 0, total - span);
            in.visibleStart = start;
            in.visibleEnd = start + span - 1;
            repaint();
        }
    }
    else if (std::abs (dy) > 0.0001)
    {
        const bool zoomIn = dy > 0;
        // The two factors undo each other apart from rounding: 1000 frames become 800 and then
        // 1000 again. Only the sign of the movement counts, so each event zooms by one fixed step.
        const int64_t target = (int64_t) std::llround ((double) span * (zoomIn ? 0.8 : 1.25));
        const int width = getWidth();
        int64_t anchor = waveform_interaction::frameAt (in, e.position.x, width);
        // The pointer's place across the width, from 0 to 1. A view less than two pixels wide uses
        // the middle, which avoids a division by zero.
        const double f = width < 2 ? 0.5 : std::clamp ((double) e.position.x / (double) (width - 1), 0.0, 1.0);

        // The range of n frames that keeps the anchor under the pointer, inside [low, high].
        auto placeAround = [&] (int64_t n, int64_t a, int64_t low, int64_t high)
        {
            // Puts frame a at the fraction f of the new range. With a 500, f 0.25 and n 801, the
            // range is 300..1100.
            int64_t start = std::max (low, (int64_t) std::llround ((double) a - f * (double) (n - 1)));
            int64_t end = start + n - 1;

            if (end > high)
            {
                // Shifts the range back instead of cutting it short: with high 999, the 300..1100
                // above becomes 199..999, still 801 frames.
                end = high;
                start = std::max (low, end - n + 1);
            }

            in.visibleStart = start;
            in.visibleEnd = end;
        };

        auto zoomInSample = [&] (int64_t wanted, int64_t a)
        {
            const int64_t all = std::max (total, (int64_t) 1);
            const int64_t n = std::clamp (wanted, (int64_t) 1, all);

            // Once the wanted range covers the whole sample, the anchor no longer matters.
            if (n >= all)
            {
                in.visibleStart = 0;
                in.visibleEnd = total - 1;
                return;
            }

            placeAround (n, std::clamp (a, (int64_t) 0, total - 1), 0, total - 1);
        };

        const int64_t s0 = in.timeSelectionStart, s1 = in.timeSelectionEnd;

        if (s0 < 0 || s1 < 0 || s0 == s1)
        {
            zoomInSample (target, anchor);
        }
        else
        {
            const int64_t sMin = std::min (s0, s1), sMax = std::max (s0, s1);
            const int64_t selectionLength = sMax - sMin + 1;
            // A pointer outside the selection counts as its nearest edge, so zooming draws the
            // view towards the selection.
            anchor = std::clamp (anchor, sMin, sMax);

            if (! zoomIn)
                zoomInSample (target, anchor);
            else if (ve - vs > sMax - sMin)
                zoomInSample (std::max (target, selectionLength), anchor); // narrows onto the selection, never below it
            else
            {
                // The view is already no wider than the selection, so zooming in continues inside
                // it. The selection's edges bound the new range here, not those of the sample.
                const int64_t n = std::clamp (target, (int64_t) 1, selectionLength);

                if (n == selectionLength)
                {
                    in.visibleStart = sMin;
                    in.visibleEnd = sMax;
                }
                else
                {
                    placeAround (n, anchor, sMin, sMax);
                }
            }
        }

        repaint();
    }

    copyRangesFromInteraction();

    // Called after the copy back, so the owner reads the new range from the view. A scroll against
    // the edge of the sample changes nothing and stays silent.
    if ((in.visibleStart != vs || in.visibleEnd != ve) && onVisibleRangeChanged)
        onVisibleRangeChanged();
}

bool WaveformComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (! loadsDroppedFiles || files.isEmpty())
        return false;

    // Only the name is examined, so the test during a drag does not open the file.
    return corvane::hasFileExtensionBytes (juce::File::createFileWithoutCheckingPath (files[0]), ".wav;.aif;.aiff;.flac");
}

void WaveformComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // The test is repeated at the drop, so a call made while loading is switched off, or with
    // another file type, has no effect.
    if (isInterestedInFileDrag (files))
        loadFromFile (juce::File (files[0]));
}
