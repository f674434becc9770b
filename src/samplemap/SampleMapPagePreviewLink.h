#pragma once

#include <functional>
#include <memory>

class AudioEngineInterface;
class SampleMapPreview;
class SampleMapView;
struct SampleMapPrimarySelectionPayload;

// Keeps the Sample Map page's waveform mirror and its single-region preview in step
// with the page: a new primary selection loads the mirror (posted, so that of several
// quick changes only the last one loads) and carries a playing preview over or restarts
// it; a cleared selection stops the preview and empties the mirror; clip points edited
// in the mirror become the region's override (one undo step a gesture) and reach a
// playing preview; Space plays or stops the mirror's sample (Shift+Space its loop) and
// Return rewinds it.
//
// connect() installs the page's onPrimarySelectionChanged, onPrimarySelectionCleared,
// onClipPointsChanged and onUnhandledKeyPress. The page and the engine must outlive the
// link; a selection event still queued when the link has gone or stopped does nothing.
// Message thread only.
class SampleMapPagePreviewLink
{
public:
    // `fileInfoChanged` is told after every step that may change the header's file
    // information.
    SampleMapPagePreviewLink (SampleMapView& page, AudioEngineInterface& engine, std::function<void()> fileInfoChanged);
    ~SampleMapPagePreviewLink();

    void connect();

    // Drops the selection events still queued (they belong to a map that was replaced).
    void dropQueuedSelection() noexcept { ++selectionGeneration; }

    // From now on queued selection events do nothing (shutdown).
    void stop() noexcept { stopped = true; }

private:
    void primarySelectionArrived (int generation, bool showWhole, const SampleMapPrimarySelectionPayload& payload);

    SampleMapView& page;
    SampleMapPreview& preview;
    AudioEngineInterface& engine;
    std::function<void()> fileInfoChanged;
    int selectionGeneration = 0;
    bool stopped = false;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
