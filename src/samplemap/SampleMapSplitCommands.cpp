/*
 * Cuts a region at its transients in two steps: a prompt finds onsets and stores them as the
 * primary region's pending split markers, then a second command replaces that region with the
 * resulting pieces. While the prompt is open its values live in the page's properties, so the
 * preview can be worked out again for another primary region without reaching the dialog. The
 * waveform view carries two lists, transientMarkers for the preview and splitMarkers for what is
 * pending. Previewing touches the view and the page's properties, while storing markers and
 * mapping splits go through a document commit.
 */
#include "samplemap/SampleMapSplitCommands.h"

#include "document/SampleMapDocumentOperations.h"
#include "document/SampleMapDocumentRegionEdits.h"
#include "model/SampleMapFileOperations.h"
#include "model/SampleMapLayerSelectionOperations.h"
#include "samplemap/SampleMapView.h"
#include "transforms/SampleMapSplitOperations.h"
#include "transforms/TransientDetector.h"
#include "ui/CorvaneDialogStyle.h"
#include "ui/vostrel/Theme.h"

namespace sample_map_split_commands
{
namespace
{
namespace transients = sample_map_transient_operations;

const juce::String splitTitle { "Split at Transients" };
// Where the page keeps the open prompt's values: [threshold dBFS, gate time ms].
const juce::Identifier promptValuesProperty { "transientSplitPromptValues" };

void storePromptValues (SampleMapView& page, const std::optional<SampleMapTransientSplitPromptValues>& values)
{
    auto& properties = page.getProperties();
    if (! values.has_value())
    {
        properties.remove (promptValuesProperty);
        return;
    }
    // transientPromptValues reads the pair back by position, so both must agree on this order and
    // length.
    juce::Array<juce::var> pair { values->thresholdDbfs, values->gateTimeMs };
    properties.set (promptValuesProperty, pair);
}

// The primary region with its audio, or nothing when there is none or it can't be
// loaded. The live region is left as it is.
std::optional<SampleMapRegion> primaryWithAudio (const SampleMapView& page)
{
    const auto& regions = page.getRegions();
    const int primary = page.getPrimaryRegionIndex();
    if (! juce::isPositiveAndBelow (primary, regions.size()))
        return std::nullopt;
    auto region = regions.getReference (primary);
    if (! sample_map_file_operations::ensureRegionSampleDataLoaded (region))
        return std::nullopt;
    return region;
}

// Preview and Split both detect through here, so equal values and an unchanged time selection
// search the same range. That range is the region's clip, narrowed to the time selection the
// waveform view has at the moment of the call.
juce::Array<int64_t> detectForMirror (const SampleMapRegion& region, const WaveformComponent& mirror,
                                      const SampleMapTransientSplitPromptValues& values)
{
    const auto range = transients::narrowToSelection (transients::clipRange (region), mirror.interaction.timeSelectionStart,
                                                      mirror.interaction.timeSelectionEnd);
    return transients::detectTransientMarkersThresholdGate (region, range.start, range.end, values.thresholdDbfs,
                                                            values.gateTimeMs);
}

void setMarkers (WaveformComponent& mirror, juce::Array<juce::int64> WaveformComponent::*list, const juce::Array<int64_t>& markers)
{
    // juce::int64 and int64_t can be different 64-bit types, whose arrays don't assign to each
    // other, so the markers are converted one by one.
    juce::Array<juce::int64> shown;
    shown.ensureStorageAllocated (markers.size());
    for (const auto marker : markers)
        shown.add ((juce::int64) marker);
    if (mirror.*list != shown)
    {
        mirror.*list = std::move (shown);
        mirror.repaint();
    }
}

// The mirror's split boundaries: the primary region's pending markers, ascending, each once.
void showPendingMarkers (SampleMapView& page)
{
    // Stays empty without a valid primary region, which clears the boundaries shown before.
    juce::Array<int64_t> pending;
    const auto& regions = page.getRegions();
    if (juce::isPositiveAndBelow (page.getPrimaryRegionIndex(), regions.size()))
        pending = transients::mergeMarkers ({}, regions.getReference (page.getPrimaryRegionIndex()).pendingSplitMarkers);
    setMarkers (page.getWaveformMirror(), &WaveformComponent::splitMarkers, pending);
    page.getWaveformMirror().repaint();
}
} // namespace

std::optional<SampleMapTransientSplitPromptValues> transientPromptValues (const SampleMapView& page)
{
    const auto* stored = page.getProperties().getVarPointer (promptValuesProperty);
    if (stored == nullptr || ! stored->isArray() || stored->size() != 2)
        return std::nullopt;
    return SampleMapTransientSplitPromptValues { (double) (*stored)[0], (double) (*stored)[1] };
}

void promptSplitAtTransients (SampleMapView& page)
{
    if (page.getSelectedRegionIndices().isEmpty())
        return;

    // The dialog's callbacks, and the split posted after it closes, may run once the page is gone;
    // each checks this weak reference and then does nothing.
    juce::WeakReference<SampleMapView> self (&page);
    const SampleMapTransientSplitPromptValues initial;
    auto prompt = std::make_unique<SampleMapTransientSplitPromptComponent> (
        initial,
        [self] (SampleMapTransientSplitPromptValues values)
        {
            if (auto* p = self.get())
                refreshTransientPreviewMarkers (*p, values);
        },
        [self] (SampleMapTransientSplitPromptValues values)
        {
            if (auto* p = self.get())
                applyTransientSplit (*p, values);
        },
        [self]
        {
            if (auto* p = self.get())
                clearTransientPreviewMarkers (*p);
        });

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = splitTitle;
    options.dialogBackgroundColour = vostrel::ui::Theme::panelBg.withAlpha ((juce::uint8) 0xf2);
    options.content.setOwned (prompt.release());
    options.componentToCentreAround = &page;
    options.escapeKeyTriggersCloseButton = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
    if (corvane::ui::dialog_style::launchStyledTitledDialog (options) != nullptr)
        refreshTransientPreviewMarkers (page, initial);
}

void refreshTransientPreviewMarkers (SampleMapView& page, const SampleMapTransientSplitPromptValues& values)
{
    // Stored first, because the refresh reads the values back from the page.
    storePromptValues (page, values);
    refreshTransientPreviewForPrimary (page);
}

void refreshTransientPreviewForPrimary (SampleMapView& page)
{
    // Without stored values, a primary region or its audio the list stays empty, and setting it
    // below removes the markers of an earlier preview.
    juce::Array<int64_t> markers;
    if (const auto values = transientPromptValues (page))
        if (const auto region = primaryWithAudio (page))
            markers = detectForMirror (*region, page.getWaveformMirror(), *values);
    setMarkers (page.getWaveformMirror(), &WaveformComponent::transientMarkers, markers);
}

void clearTransientPreviewMarkers (SampleMapView& page)
{
    storePromptValues (page, std::nullopt);
    setMarkers (page.getWaveformMirror(), &WaveformComponent::transientMarkers, {});
}

// Detects again instead of taking over the preview markers, so the result follows the values
// passed in. Only the primary region gets markers, even when several regions are selected.
void applyTransientSplit (SampleMapView& page, const SampleMapTransientSplitPromptValues& values)
{
    const int primary = page.getPrimaryRegionIndex();
    if (! juce::isPositiveAndBelow (primary, page.getRegions().size()))
    {
        showPendingMarkers (page);
        return;
    }

    const auto region = primaryWithAudio (page);
    if (! region.has_value())
    {
        // After Split the prompt no longer calls its cancel callback, so the preview has to be
        // ended here.
        clearTransientPreviewMarkers (page);
        if (page.showMessage)
            page.showMessage (splitTitle, "The selected file couldn't be loaded for transient detection.");
        showPendingMarkers (page);
        return;
    }

    const auto found = detectForMirror (*region, page.getWaveformMirror(), values);
    if (found.isEmpty())
    {
        clearTransientPreviewMarkers (page);
        if (page.showMessage)
            page.showMessage (splitTitle, "No transient split points were found for the current selection.");
        showPendingMarkers (page);
        return;
    }

    // Dropped before the commit, so a preview refresh set off by the edit would find no stored
    // values and draw nothing.
    storePromptValues (page, std::nullopt);
    // Earlier pending markers are kept: 1000 and 5000 merged with a found 3000 and 5000 give 1000,
    // 3000 and 5000.
    const auto merged = transients::mergeMarkers (page.getRegions().getReference (primary).pendingSplitMarkers, found);
    auto& document = page.getDocument();
    document.commit (sample_map_region_edits::editRegions (document, { primary },
                                                           [&merged] (SampleMapRegion& r)
                                                           { r.pendingSplitMarkers = merged; }));
    setMarkers (page.getWaveformMirror(), &WaveformComponent::transientMarkers, {});
    page.triggerAsyncUpdate();
    showPendingMarkers (page);
}

bool canMapSplits (const SampleMapView& page)
{
    const auto& regions = page.getRegions();
    const int primary = page.getPrimaryRegionIndex();
    return juce::isPositiveAndBelow (primary, regions.size()) && ! regions.getReference (primary).pendingSplitMarkers.isEmpty();
}

bool mapSelectedSplits (SampleMapView& page)
{
    if (! canMapSplits (page))
        return false;

    const int p = page.getPrimaryRegionIndex();
    auto split = sample_map_split_operations::splitAtPendingMarkers (page.getRegions().getReference (p));
    // Checked before the edit begins, so a failed split leaves the document and the preview as
    // they were.
    if (split.error.isNotEmpty())
    {
        if (page.showMessage)
            page.showMessage ("Map Splits", split.error);
        return false;
    }
    if (split.pieces.isEmpty())
        return false;

    clearTransientPreviewMarkers (page);

    auto& document = page.getDocument();
    auto edit = document.beginEdit();
    auto& s = edit.state();
    // The pieces take the old region's place: with five regions, p = 2 and three pieces, they land
    // at 2 to 4, and the old 3 and 4 move to 5 and 6.
    s.regions.remove (p);
    s.regions.insertArray (p, split.pieces);
    // Old indices may now point at other regions, so the first piece becomes both the selection
    // and the primary region.
    s.selectedRegionIndices = { p };
    s.primaryRegionIndex = p;
    // Layer selections kept from before the shift are rebuilt against the new array first; the
    // current selection, set just above, is stored after that.
    sample_map_layer_selection_operations::rebuildStoredSelectionsAfterRegionMutation (s.layerSelections, s.regions);
    sample_map_document_operations::storeLayerSelection (s);
    // The regionSet aspect makes SampleMapStackFilter give up its frozen layout, which is kept by
    // region index and would not fit the pieces even if the count stayed the same.
    edit.changed (SampleMapChange::regionSet | SampleMapChange::regionValues | SampleMapChange::selection);
    if (! document.commit (edit.finish()))
        return false;

    // The primary region is now the first piece, so the boundaries are taken from it.
    showPendingMarkers (page);
    return true;
}
} // namespace sample_map_split_commands
