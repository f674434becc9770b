/*
 * Turns leveling of the active layer on and off. Switching off is immediate and clears the layer's
 * region gains, while switching on goes through a prompt for the scan range, then a job run with
 * progress display, then a completion that writes the result. The job works on its own copy of the
 * regions, so the document changes only in the completion, after checks that it still matches what
 * was measured. The prompt and the completion hold the page weakly, because either may be called
 * after the page has gone.
 */
#include "samplemap/SampleMapLevelingCommands.h"

#include "samplemap/SampleMapRegionPropertiesEdits.h"
#include "samplemap/SampleMapView.h"
#include "transforms/SampleMapLevelingOperations.h"
#include "ui/CorvaneDialogStyle.h"
#include "ui/ProgressTask.h"
#include "ui/vostrel/Theme.h"

namespace sample_map_leveling_commands
{
namespace
{
namespace ops = sample_map_process_operations;

const juce::String levelingTitle { "Leveling" };
constexpr int levelingCancelTimeoutMs = 10000;

int activeLayerIndex (const SampleMapView& page)
{
    return sample_map_region_properties_operations::selectedLayerIndex (page.getLayers(), page.getSelectedLayerId(),
                                                                        page.getSelectedLayerIds());
}

} // namespace

void toggleLeveling (SampleMapView& page)
{
    const int layerIndex = activeLayerIndex (page);
    if (layerIndex < 0)
        return;

    // A layer without leveling changes nothing here: its flag is set only once a scan succeeds, so
    // closing the prompt leaves it off.
    if (! page.getLayers().getReference (layerIndex).levelingEnabled)
    {
        showLevelingPrompt (page);
        return;
    }

    auto& document = page.getDocument();
    auto edit = document.beginGestureEdit (SampleMapGesture::regionProperty);
    auto& state = edit.state();
    auto& layer = state.layers.getReference (layerIndex);
    // Gains go back to 0 dB in the same edit that clears the flag, so no region keeps a leveling
    // gain on a layer marked as not leveled. The layer's scan range stays and fills the prompt
    // next time.
    for (auto& region : state.regions)
        if (region.layerId == layer.id)
            region.processGainDb = 0.0f;
    layer.levelingEnabled = false;
    edit.changed (SampleMapChange::regionValues | SampleMapChange::layers);
    document.commit (edit.finish());
}

void showLevelingPrompt (SampleMapView& page)
{
    const int layerIndex = activeLayerIndex (page);
    if (layerIndex < 0)
        return;

    const auto& layer = page.getLayers().getReference (layerIndex);
    juce::WeakReference<SampleMapView> self (&page);
    auto prompt = std::make_unique<SampleMapLevelingPromptComponent> (
        SampleMapLevelingPromptValues { layer.levelingScanStartPercent, layer.levelingScanEndPercent },
        [self] (SampleMapLevelingPromptValues values)
        {
            // The scan looks up the active layer again when the prompt reports its values, so no
            // index or reference from the time of opening is kept.
            if (auto* p = self.get())
                runLevelingScan (*p, values);
        });

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = levelingTitle;
    options.dialogBackgroundColour = vostrel::ui::Theme::panelBg.withAlpha ((juce::uint8) 0xf2);
    options.content.setOwned (prompt.release());
    options.componentToCentreAround = &page;
    options.escapeKeyTriggersCloseButton = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
    corvane::ui::dialog_style::launchStyledTitledDialog (options);
}

void runLevelingScan (SampleMapView& page, const SampleMapLevelingPromptValues& values)
{
    const int layerIndex = activeLayerIndex (page);
    if (layerIndex < 0)
        return;

    const int layerId = page.getLayers().getReference (layerIndex).id;
    const auto& regions = page.getRegions();
    juce::Array<int> indices;
    // Positions in the whole region array, not within the layer: with layer ids 3, 5, 3 and layer
    // 3 active, this collects 0 and 2.
    for (int i = 0; i < regions.size(); ++i)
        if (regions.getReference (i).layerId == layerId)
            indices.add (i);
    if (indices.isEmpty())
        return;

    auto copy = regions;
    juce::WeakReference<SampleMapView> self (&page);
    // The lambda is mutable so that the captured copy can be moved into the job rather than copied
    // again; it is therefore good for one run.
    auto job = [copy = std::move (copy), indices, values] (const sample_map_batch_progress_ui::FractionReporter& report) mutable
    {
        return ops::runLevelingJob (std::move (copy), indices, values.scanStartPercent, values.scanEndPercent, report);
    };

    auto completion = [self, layerId, indices, values] (const ops::ApplyLevelingResult& result)
    {
        auto* target = self.get();
        // A cancelled scan ends silently, with gains and layer flag untouched.
        if (target == nullptr || result.cancelled)
            return;

        if (! result.success)
        {
            if (result.error.isNotEmpty() && target->showMessage)
                target->showMessage (levelingTitle, result.error);
            return;
        }

        // Only the gains of the measured regions come back, to the same regions.
        auto& document = target->getDocument();
        const auto& live = document.getState().regions;
        // The indices were taken before the job ran, so they hold only if the live array still has
        // the same length and each measured position still has the same file and layer. One
        // mismatch drops the whole result before any edit begins.
        if (live.size() != result.regions.size())
            return;
        for (const auto index : indices)
            if (live.getReference (index).filePath != result.regions.getReference (index).filePath
                || live.getReference (index).layerId != layerId)
                return;

        auto edit = document.beginGestureEdit (SampleMapGesture::regionProperty);
        auto& state = edit.state();
        for (const auto index : indices)
            state.regions.getReference (index).processGainDb = result.regions.getReference (index).processGainDb;
        // The layer stores the clamped range rather than the raw prompt values.
        const auto scan = ops::clampScanPercent (values.scanStartPercent, values.scanEndPercent);
        for (auto& layer : state.layers)
            if (layer.id == layerId)
            {
                layer.levelingEnabled = true;
                layer.levelingScanStartPercent = scan.start;
                layer.levelingScanEndPercent = scan.end;
            }
        edit.changed (SampleMapChange::regionValues | SampleMapChange::layers);
        document.commit (edit.finish());
    };

    // The task shows itself and deletes itself after the completion.
    new sample_map_batch_progress_ui::ProgressTask<ops::ApplyLevelingResult> (levelingTitle, page, std::move (job),
                                                                              std::move (completion), levelingCancelTimeoutMs);
}
} // namespace sample_map_leveling_commands
