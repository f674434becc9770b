// The waveform view's context menu: the loop part of the Samples menu, its enabling,
// its dispatch and the view's own loop actions behind it. Message thread only.

#include "sampleeditor/WaveformComponent.h"
#include "loopsearch/WaveformExactAutoLoop.h"

#include <algorithm>
#include <cmath>

// A frame count without samples, or samples without a frame count, counts as no audio. The audio
// items of the menu and addOptimizedCrossfade depend on this test.
bool WaveformComponent::hasAudio() const noexcept
{
    return ! sourceMono.empty() && totalFrames >= 1;
}

// Both ends are inclusive, so loopStart equal to loopEnd is a valid loop of one frame. The unset
// pair -1/-1 fails the first comparison.
bool WaveformComponent::hasLoop() const noexcept
{
    return clipPoints.loopStart >= 0 && clipPoints.loopEnd >= clipPoints.loopStart;
}

// Works out what is enabled from the audio, the selection and the loop as they stand at the call,
// so a menu has to be filled anew each time it opens.
corvane::samples_menu::State WaveformComponent::makeContextMenuState() const
{
    const bool audio = hasAudio();
    // The two ends may come in either order. Equal ends do not count as a selection, since that is
    // what a press without a drag produces.
    const bool selection = interaction.timeSelectionStart >= 0 && interaction.timeSelectionEnd >= 0
                           && interaction.timeSelectionStart != interaction.timeSelectionEnd;
    const bool loop = hasLoop();

    corvane::samples_menu::State s;
    // One flag covers two actions, so either callback is enough to switch it on.
    s.autoLoopEnabled = audio && (onAutoFindLoop || onQuickSetLoop);
    s.cycleLoopEnabled = audio && onOneCycleLoop;
    s.loopFromSelectionEnabled = selection;
    s.searchSelectionEnabled = selection;
    s.loopEditEnabled = loop;
    s.crossfadeEnabled = loop;
    // The owner's test is asked last, so it is not called without audio or without a callback to
    // run. An unset test counts as a yes.
    s.splitAtTransientsEnabled = audio && onSplitAtTransients && (! canSplitAtTransients || canSplitAtTransients());
    s.mapSplitsEnabled = audio && onMapSplits && (! canMapSplits || canMapSplits());
    s.advancedSynthesisEnabled = audio && onAdvancedSynthesis && (! canRunAdvancedSynthesis || canRunAdvancedSynthesis());
    return s;
}

// The slots for the view's own edits capture this, so the returned set must not outlive the view.
corvane::samples_menu::Callbacks WaveformComponent::makeContextMenuCallbacks()
{
    // A slot that forwards to the owner stays empty while the owner's callback is, so
    // that its item is disabled rather than silently doing nothing. The selection search
    // belongs to the owner too.
    auto forward = [] (const std::function<void()>& target) -> std::function<void()>
    {
        if (! target)
            return {};
        // The lambda holds its own copy of the owner's function, so the slot stays callable even
        // if the owner replaces or clears the member while the action runs.
        return [target]
        { target(); };
    };

    corvane::samples_menu::Callbacks c;
    c.onAutoFindLoop = forward (onAutoFindLoop);
    c.onQuickSetLoop = forward (onQuickSetLoop);
    c.onOneCycleLoop = forward (onOneCycleLoop);
    c.onLoopFromSelection = [this]
    { createLoopFromTimeSelection(); };
    c.onSearchSelectionForLoop = forward (onSearchSelectionForLoop);
    // The length factor is passed as numerator and denominator: 2/1 doubles the loop and 1/2
    // halves it.
    c.onDoubleLoopLength = [this]
    { scaleLoopLength (2, 1); };
    c.onHalfLoopLength = [this]
    { scaleLoopLength (1, 2); };
    c.onLoopEndMinusOneSample = [this]
    { nudgeLoopEnd (-1); };
    c.onLoopEndPlusOneSample = [this]
    { nudgeLoopEnd (+1); };
    c.onRemoveLoop = [this]
    { removeLoop(); };
    c.onAddOptimizedCrossfade = [this]
    { addOptimizedCrossfade(); };
    c.onRemoveCrossfade = [this]
    { removeCrossfade(); };
    c.onSetStartToLoopStart = [this]
    { setStartToLoopStart(); };
    c.onSetEndToLoopEnd = [this]
    { setEndToLoopEnd(); };
    c.onSplitAtTransients = forward (onSplitAtTransients);
    c.onMapSplits = forward (onMapSplits);
    c.onAdvancedSynthesis = forward (onAdvancedSynthesis);
    return c;
}

// The callback set is local to this call. The later choice is dispatched by
// handleContextMenuResult through a set of its own.
void WaveformComponent::fillContextMenu (juce::PopupMenu& menu)
{
    const auto available = makeContextMenuCallbacks();
    corvane::samples_menu::populateAutoLoopAndBelowMenu (menu, makeContextMenuState(), nullptr, &available);
}

// Walks from the view up through its parents and multiplies their scales, since each transform
// acts on everything inside its component.
float WaveformComponent::approximateScaleFactor() const
{
    double scale = 1.0;

    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
    {
        if (! c->isTransformed())
            continue;

        const auto t = c->getTransform();
        // The root of the determinant's absolute value is the geometric mean of the two axis
        // scales. A scale of 2 on both axes gives a determinant of 4 and a factor of 2; a pure
        // rotation gives 1.
        const double factor = std::sqrt (std::abs ((double) t.mat00 * t.mat11 - (double) t.mat01 * t.mat10));

        // A collapsed transform (factor 0) or one with an infinite or NaN factor is skipped, as it
        // would spoil the whole product.
        if (std::isnormal (factor) && factor > 0.0)
            scale *= factor;
    }

    return (float) std::clamp (scale, 0.25, 8.0);
}

// Reads contextMenuScreenPosition, which mouseUp stores just before calling this.
void WaveformComponent::showContextMenu()
{
    // The scale has to be set first, because the item height below is derived from it: 24 pixels
    // at scale 1, 36 at 1.5.
    contextMenuLookAndFeel.menuScale = approximateScaleFactor();

    // A menu still held is destroyed first.
    if (pendingContextMenu != nullptr)
        pendingContextMenu->setLookAndFeel (nullptr);
    pendingContextMenu.reset();
    pendingContextMenu = std::make_unique<juce::PopupMenu>();
    fillContextMenu (*pendingContextMenu);
    pendingContextMenu->setLookAndFeel (&contextMenuLookAndFeel);

    const auto options = juce::PopupMenu::Options()
                             .withTargetScreenArea ({ contextMenuScreenPosition.x, contextMenuScreenPosition.y, 1, 1 })
                             .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards)
                             .withStandardItemHeight (std::max (1, juce::roundToInt (contextMenuLookAndFeel.menuScale * 24.0f)));

    // The menu runs asynchronously, so the view may be deleted before the result arrives; the safe
    // pointer then yields null. The raw menu pointer is only compared, never dereferenced, because
    // its menu may be gone by then.
    juce::Component::SafePointer<WaveformComponent> safeThis (this);
    const auto* shown = pendingContextMenu.get();

    pendingContextMenu->showMenuAsync (options,
                                       [safeThis, shown] (int result)
                                       {
                                           auto* view = safeThis.getComponent();

                                           if (view == nullptr)
                                               return;

                                           // A later popup click may already have replaced this menu.
                                           if (view->pendingContextMenu.get() == shown)
                                           {
                                               // The menu is released before the result is handled,
                                               // so an action that opens a new menu does not meet
                                               // the old one.
                                               view->pendingContextMenu->setLookAndFeel (nullptr);
                                               view->pendingContextMenu.reset();
                                           }

                                           view->handleContextMenuResult (result);
                                       });
}

// A result of 0 means the menu was dismissed without a choice. Otherwise the callbacks are built
// afresh, so the choice runs against what the owner has set now, not when the menu opened.
void WaveformComponent::handleContextMenuResult (int result)
{
    if (result == 0)
        return;

    corvane::samples_menu::invoke (result, makeContextMenuCallbacks());
}

void WaveformComponent::removeLoop()
{
    if (! hasLoop())
        return;

    clipPoints.loopStart = -1;
    clipPoints.loopEnd = -1;
    // The crossfade goes with the loop it belongs to; the sample range and the fades stay.
    clipPoints.crossfadeLength = 0;
    // The interaction copy is updated before the owner is told, so a callback that reads the view
    // finds both copies equal.
    interaction.clipPoints = clipPoints;
    repaint();
    notifyClipPointsChanged();
}

// Needs no loop, and notifies the owner even when the length was already 0.
void WaveformComponent::removeCrossfade()
{
    clipPoints.crossfadeLength = 0;
    interaction.clipPoints = clipPoints;
    repaint();
    notifyClipPointsChanged();
}

// Finds a crossfade for the present loop and applies the loop points and length that come back. A
// loop that begins before the sample start is refused.
void WaveformComponent::addOptimizedCrossfade()
{
    if (! hasAudio() || ! hasLoop() || clipPoints.sampleStart > clipPoints.loopStart)
        return;

    // The limits go into a copy, so the real clip points stay untouched if no result is found.
    // With sampleEnd 1000, a loop of 400..1200 is searched as 400..1000.
    auto context = clipPoints;
    context.loopStart = std::min (clipPoints.loopStart, clipPoints.sampleEnd);
    context.loopEnd = std::min (clipPoints.loopEnd, clipPoints.sampleEnd);

    // The search reads the source audio, so the channel mode and the gain have no influence on the
    // result.
    const auto r = waveform_exact_autoloop::computeOptimizedCrossfadeForCurrentLoop (sourceMono, context);

    if (! r.success || r.loopStart < 0 || r.loopEnd < r.loopStart)
        return;

    // The hi-cut fields stay empty here. The curve is filled in only for a crossfade longer than
    // 0; otherwise the view keeps the curve it had.
    CrossfadeChoice choice;
    if (r.crossfadeLength > 0)
    {
        setOption (&WaveformComponent::crossfadeCurve, (int) r.curve);
        choice.crossfadeCurve = crossfadeCurve;
    }

    waveform_clip_editing::applyLoopSelection (clipPoints, r.loopStart, r.loopEnd, r.crossfadeLength, makeSnapFn(),
                                               (corvane::LoopMode) loopMode);
    interaction.clipPoints = clipPoints;
    repaint();
    // Comes last, when the curve, the clip points and the interaction copy all hold the new state
    // that the owner is about to read.
    notifyLoopResultApplied (choice);
}

void WaveformComponent::setStartToLoopStart()
{
    if (! hasLoop())
        return;

    // Goes through the same setter as a drag of the start flag, with the snap function and the
    // loop mode, so both routes follow the same rules.
    waveform_clip_editing::setSampleStart (clipPoints, clipPoints.loopStart, totalFrames, makeSnapFn(), (corvane::LoopMode) loopMode);
    interaction.clipPoints = clipPoints;
    repaint();
    notifyClipPointsChanged();
}

void WaveformComponent::setEndToLoopEnd()
{
    if (! hasLoop())
        return;

    waveform_clip_editing::setSampleEnd (clipPoints, clipPoints.loopEnd, totalFrames, makeSnapFn(), (corvane::LoopMode) loopMode);
    interaction.clipPoints = clipPoints;
    repaint();
    notifyClipPointsChanged();
}
