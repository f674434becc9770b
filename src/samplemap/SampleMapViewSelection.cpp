#include "samplemap/SampleMapView.h"

#include "document/SampleMapDocumentOperations.h"
#include "model/SampleMapFileDrops.h"
#include "model/SampleMapFileOperations.h"
#include "model/SampleMapLayerOperations.h"
#include "model/SampleMapLayerSelectionOperations.h"
#include "model/SampleMapStateActions.h"
#include "model/SampleMapUndoOperations.h"
#include "samplemap/SampleMapSplitCommands.h"
#include "ui/ComboBoxCaption.h"
#include "ui/SampleMapFileCommandActions.h"

#include <algorithm>
#include <functional>
#include <iostream>

namespace
{
// Whether the label shows its text at its font whole, neither squeezed nor cut.
bool showsWhole (const juce::Label& label)
{
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    return label.getText().isEmpty() || label.getFont().getStringWidthFloat (label.getText()) <= (float) area.getWidth();
}

// What the two property panels show, for the process tests (see
// Services::reportRegionCount): "name=text" for each shown row and box (a box by its
// caption, else by what it chooses), then the names of those whose text is cut.
juce::String describeShownProperties (const SampleMapRegionPropertiesPanel& column, const SampleMapRegionPropertiesPanel& strip)
{
    juce::StringArray shown, cut;
    for (const auto* panel : { &column, &strip })
    {
        for (const auto* row : panel->editorRows)
        {
            if (! row->isVisible())
                continue;
            const auto name = row->nameLabel.getText();
            shown.add (name + "=" + row->valueLabel.getText());
            if (! showsWhole (row->nameLabel) || ! showsWhole (row->valueLabel))
                cut.add (name);
        }
    }
    const std::pair<const juce::ComboBox*, const char*> boxes[] = {
        { &strip.loopModeBox, "Loop Mode" },
        { &strip.crossfadeCurveBox, "Crossfade Curve" },
        { &strip.hiCutCurveBox, "Hi-Cut Curve" },
        { &strip.channelModeBox, "Channels" },
        { &strip.normalizeModeBox, "Normalize Mode" },
    };
    for (const auto& [box, what] : boxes)
    {
        const auto caption = corvane::ui::combo_caption::of (*box);
        const auto name = caption.isNotEmpty() ? caption : juce::String (what);
        shown.add (name + "=" + box->getText());
        for (auto* child : box->getChildren())
            if (auto* label = dynamic_cast<const juce::Label*> (child); label != nullptr && ! showsWhole (*label))
                cut.add (name);
    }
    return shown.joinIntoString (" | ") + "; cut: " + (cut.isEmpty() ? juce::String ("none") : cut.joinIntoString (", "));
}
} // namespace

//==============================================================================
// Selection
void SampleMapView::notifyPrimarySelectionChanged (bool reload)
{
    regionPropertyCommits.syncRegionPropertiesPanel();

    if (document.getState().selectedRegionIndices.size() == 1 && juce::isPositiveAndBelow (document.getState().primaryRegionIndex, document.getState().regions.size()))
    {
        const auto& region = document.getState().regions.getReference (document.getState().primaryRegionIndex);
        SampleMapPrimarySelectionPayload payload;
        payload.filePath = region.filePath;
        payload.sampleData = region.sampleData;
        payload.sampleRate = region.sampleRate;
        payload.clipPoints = region.clipPointsOverride.has_value() ? region.clipPointsOverride : region.sourceClipPoints;
        payload.reload = reload && region.filePath.isNotEmpty();
        if (onPrimarySelectionChanged)
            onPrimarySelectionChanged (payload);
    }
    else if (onPrimarySelectionCleared)
    {
        onPrimarySelectionCleared();
    }

    // The playhead line suits the new selection: where a running preview plays, or the
    // preview start kept inside the shown clip.
    preview->syncPreviewPlayheadAfterSelectionChange();

    // The primary region's pending split markers.
    preview->showPrimarySplitMarkers();

    // While the transient prompt is open its preview follows the primary region;
    // otherwise no transient preview stays on the view.
    sample_map_split_commands::refreshTransientPreviewForPrimary (*this);

    // The process tests read the selection and what the panels show from these lines.
    if (services.reportRegionCount)
    {
        const bool one = juce::isPositiveAndBelow (document.getState().primaryRegionIndex, document.getState().regions.size());
        std::cout << "sample-map primary: " << (one ? document.getState().regions.getReference (document.getState().primaryRegionIndex).name : juce::String ("none"))
                  << "\nsample-map shows: " << describeShownProperties (regionPropertiesPanel, processPropertiesPanel)
                  << std::endl;
    }
}

void SampleMapView::setSelection (const juce::Array<int>& indices, bool reload)
{
    // Always a change: an unchanged or empty selection tells the owner too.
    document.commit (sample_map_document_operations::select (document, indices, reload));
}

void SampleMapView::setSelectedLayers (const juce::Array<int>& ids, int activeId)
{
    auto change = sample_map_document_operations::showLayers (document, ids, activeId);
    if (change.empty())
        return;

    // Other layers shown: the stack filter starts again at "All".
    stackFilter.showAllStacks();
    document.commit (std::move (change));
}

//==============================================================================
// Stack filter
void SampleMapView::setActiveStack (int stack)
{
    stackFilter.showStack (stack);
    repaintCanvas();
    regionPropertyCommits.syncRegionPropertiesPanel();
    preview->publishPlayableMap();
    requestMenuUpdate();
}

//==============================================================================
// Imports and drops
bool SampleMapView::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (sample_map_file_operations::isSupportedAudioFile (juce::File::createFileWithoutCheckingPath (path)))
            return true;
    return false;
}

void SampleMapView::filesDropped (const juce::StringArray& files, int, int)
{
    sample_map_file_command_actions::handleFilesDropped (
        files,
        [] (const juce::File& file)
        { return sample_map_file_operations::isSupportedAudioFile (file); },
        [this] (const juce::Array<juce::File>& audioFiles)
        { importAudioFiles (audioFiles); });
}

void SampleMapView::importAudioFiles (const juce::Array<juce::File>& files)
{
    instrumentImports.importAudioFiles (files);
}
