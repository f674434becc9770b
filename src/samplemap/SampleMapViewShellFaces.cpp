/*
 * The option changes compare with the current value first, so setting the same value again saves
 * nothing and counts as success. A real change goes into the page's state, then into the saved
 * settings and then, where it shows, to the screen. The bool results tell about the saving alone:
 * after false the new value is in use but not stored.
 */
#include "samplemap/SampleMapView.h"

#include "samplemap/SampleMapPagePreviewLink.h"

// The page's narrow faces for the main window (SampleMapShellPage.h): its display
// options, its instrument import and its preview host. Message thread only.

MiddleCStandard SampleMapView::getMiddleCStandard() const
{
    return getUiSettings().middleCStandard;
}

bool SampleMapView::changeMiddleCStandard (MiddleCStandard standard)
{
    // A full copy, so that the section built from it carries the other settings along unchanged.
    auto values = getUiSettings();

    if (values.middleCStandard == standard)
        return true;

    values.middleCStandard = standard;
    const auto section = sample_map_ui_settings::makeSection (values);
    applyUiSettingsSection (section.get());
    // The result waits until the end: keyboard and canvas are drawn again even when saving fails,
    // since the new standard already applies.
    const bool saved = saveUiSettings();

    auto& content = getCanvasContent();
    content.updateKeyboardRendererLayout (content.getKeyboardRenderer().getBounds());
    content.getKeyboardRenderer().repaint();
    content.repaint();
    getCanvasPanel().repaint();
    return saved;
}

namespace
{
// A display option of the page; its setter saves once when the value changes, and the
// second save tells whether the value is stored.
bool setDisplayOption (SampleMapView& page, bool (SampleMapView::*getter)() const noexcept,
                       void (SampleMapView::*setter) (bool), bool value)
{
    // Read before the setter runs, as afterwards the getter would match the value. Going from
    // false to true returns the result of the save below; true to true returns true without
    // saving.
    const bool changed = (page.*getter)() != value;
    (page.*setter) (value);
    return ! changed || page.saveUiSettings();
}
} // namespace

bool SampleMapView::changeSelectRegionsWithMidi (bool enabled)
{
    return setDisplayOption (*this, &SampleMapView::isSelectRegionWithMidiEnabled,
                             &SampleMapView::setSelectRegionsWithMidiEnabled, enabled);
}

bool SampleMapView::changeShowRegionNames (bool enabled)
{
    return setDisplayOption (*this, &SampleMapView::isShowRegionNamesEnabled, &SampleMapView::setShowRegionNamesEnabled,
                             enabled);
}

void SampleMapView::setImportCallbacks (SampleMapInstrumentImporter::Callbacks callbacks)
{
    confirmReplaceProject = std::move (callbacks.confirmReplaceProject);
    onInstrumentFileImported = std::move (callbacks.fileImported);
}

std::unique_ptr<SampleMapPagePreviewLink> SampleMapView::makePreviewLink (AudioEngineInterface& engine,
                                                                          std::function<void()> fileInfoChanged)
{
    return std::make_unique<SampleMapPagePreviewLink> (*this, engine, std::move (fileInfoChanged));
}

void SampleMapView::setPlayedCallback (std::function<void()> played)
{
    onPlayed = std::move (played);
}

//==============================================================================
void SampleMapView::setSelectRegionsWithMidiEnabled (bool enabled)
{
    if (enabled == selectRegionWithMidi)
        return;

    selectRegionWithMidi = enabled;
    preview->setSelectRegionWithMidi (enabled);
    saveUiSettings();
}

void SampleMapView::setShowRegionNamesEnabled (bool enabled)
{
    if (enabled == showRegionNames)
        return;

    showRegionNames = enabled;
    saveUiSettings();
    // The layout is marked before the refresh, so that the refresh finds it out of date, and the
    // repaint comes last to draw the result.
    stackFilter.markStackLayoutDirty();
    stackFilter.refreshStackFilterState();
    repaintCanvas();
}
