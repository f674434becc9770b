/*
 * Reports an autosampling run to the Creator page and holds the run back before each online
 * capture. The publishing calls build their text on the calling thread and hand a closure to
 * post(), which runs it on the message thread if the page still exists. The online wait blocks its
 * caller and polls the progress function, so a cancelled run stops there without starting the
 * capture.
 */
#include "creator/CreatorCaptureStatus.h"

namespace
{
juce::String withRoundRobin (juce::String text, int roundRobin, int roundRobinCount)
{
    if (roundRobinCount > 1)
        text << " RR " << roundRobin << "/" << roundRobinCount;
    return text;
}
} // namespace

// Both functions work in milliseconds. The counter is useful only for differences, as its start
// point is arbitrary.
CorvaneCreatorCaptureStatus::Clock CorvaneCreatorCaptureStatus::systemClock()
{
    return { []
             { return juce::Time::getMillisecondCounter(); },
             [] (int ms)
             { juce::Thread::sleep (ms); } };
}

CorvaneCreatorCaptureStatus::CorvaneCreatorCaptureStatus (CreatorPageInterface& pageToFollow, Clock clockToUse)
    : page (&pageToFollow.getComponent()), clock (std::move (clockToUse))
{
}

juce::String CorvaneCreatorCaptureStatus::waitingText (int captureNumber, int captureCount, int roundRobin, int roundRobinCount)
{
    return withRoundRobin ("Waiting 2s before capture " + juce::String (captureNumber) + "/" + juce::String (captureCount),
                           roundRobin, roundRobinCount);
}

juce::String CorvaneCreatorCaptureStatus::capturingText (int captureNumber, int captureCount, int roundRobin, int roundRobinCount)
{
    return withRoundRobin ("Capturing " + juce::String (captureNumber) + "/" + juce::String (captureCount), roundRobin,
                           roundRobinCount);
}

juce::String CorvaneCreatorCaptureStatus::capturedText (int captureNumber, int captureCount, const juce::File& file)
{
    // Only the file's name is shown, without its folder.
    return "Captured " + juce::String (captureNumber) + "/" + juce::String (captureCount) + ": " + file.getFileName();
}

// Returns without waiting for the page, so a step may run after its caller has returned. It must
// therefore own what it uses and capture by value.
void CorvaneCreatorCaptureStatus::post (std::function<void (CreatorPageInterface&)> step) const
{
    // The weak reference is copied here and read only on the message thread.
    juce::MessageManager::callAsync ([target = page, step = std::move (step)]
                                     {
                                         if (auto* shown = dynamic_cast<CreatorPageInterface*> (target.getComponent()))
                                             step (*shown); });
}

void CorvaneCreatorCaptureStatus::postSelectionAndStatus (int cellIndex, const juce::String& text) const
{
    // Selection and text travel in one message, so no other message can come between them.
    post ([cellIndex, text] (CreatorPageInterface& shown)
          {
              shown.setCapturePreviewSelection (cellIndex);
              shown.setCaptureStatus (text); });
}

bool CorvaneCreatorCaptureStatus::waitBeforeOnlineCaptureIfNeeded (int sourceMode, int cellIndex, int captureIndex,
                                                                   int captureCount, int roundRobin, int roundRobinCount,
                                                                   const corvane::creator::AutosampleProgressFunction& progress,
                                                                   juce::String& error)
{
    if (sourceMode != corvane::creator::CorvaneCreatorAutosampleController::onlineSource)
        return true;

    // Published before the clock is read, so the page can show the waiting text while this thread
    // sleeps.
    publishWaiting (cellIndex, captureIndex, captureCount, roundRobin, roundRobinCount);

    // For captureIndex 3 of 12 this is 0.25, and it stays the same throughout the wait. A count of
    // zero gives 0 instead of a division by zero.
    const double fraction = captureCount > 0 ? (double) captureIndex / (double) captureCount : 0.0;
    // Only the distance from this value matters. A start of 4294967000 and a later reading of 1704
    // give 2000, which ends the wait.
    const auto start = clock.nowMs();
    for (;;)
    {
        // Unsigned arithmetic survives the counter's wrap.
        if ((juce::uint32) (clock.nowMs() - start) >= (juce::uint32) onlineWaitMs)
            return true;
        // Time is checked before progress, so once the wait is over the capture goes ahead without
        // another question here. With an empty progress function the wait cannot be cancelled. The
        // error text is written only on the cancelled path.
        if (progress && ! progress (fraction))
        {
            error = "Capture cancelled.";
            return false;
        }
        clock.sleep (onlinePollMs);
    }
}

void CorvaneCreatorCaptureStatus::publishWaiting (int cellIndex, int captureIndex, int captureCount, int roundRobin,
                                                  int roundRobinCount)
{
    // captureIndex counts from 0 and the text from 1, so index 0 of 12 reads "1/12".
    postSelectionAndStatus (cellIndex, waitingText (captureIndex + 1, captureCount, roundRobin, roundRobinCount));
}

void CorvaneCreatorCaptureStatus::publishCapturing (int cellIndex, int captureIndex, int captureCount, int roundRobin,
                                                    int roundRobinCount)
{
    postSelectionAndStatus (cellIndex, capturingText (captureIndex + 1, captureCount, roundRobin, roundRobinCount));
}

// Takes captureNumber counted from 1, unlike the two calls above, so nothing is added to it.
void CorvaneCreatorCaptureStatus::publishFileCaptureComplete (int cellIndex, int roundRobin, int roundRobinCount,
                                                              int captureNumber, int captureCount, const juce::File& file,
                                                              const juce::String& name, int channelCount, int sampleRate)
{
    const auto text = capturedText (captureNumber, captureCount, file);
    // With two round robins and 12 captures, round robin 1 keeps the cell selected. Round robin 2
    // of capture 6 moves on, and capture 12 stays because nothing follows.
    const bool moveOn = roundRobin == roundRobinCount && captureNumber < captureCount;
    post ([cellIndex, file, name, channelCount, sampleRate, moveOn, text] (CreatorPageInterface& shown)
          {
              shown.markCaptureRegionCompleted (cellIndex, file, name, channelCount, sampleRate);
              // The cell count is read when the message runs, since the plan on the page may have
              // changed after posting.
              if (moveOn && cellIndex + 1 < shown.getNumPlanCells())
                  shown.setCapturePreviewSelection (cellIndex + 1);
              shown.setCaptureStatus (text); });
}
