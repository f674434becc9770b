#include "samplemap/SampleMapView.h"

#include "samplemap/SampleMapAdvancedSynthesisPrompt.h"
#include "samplemap/SampleMapSplitCommands.h"
#include "synthesis/CorvaneAdvancedSynthesisInsertion.h"
#include "synthesis/CorvaneAdvancedSynthesisSource.h"
#include "ui/ProgressTask.h"
#include "ui/vostrel/Theme.h"

#include <algorithm>

// "Advanced Synthesis": neighbour samples of the selected regions made by pitch
// shifting, behind a progress window, landing in the map as one undo step. Message
// thread; only the jobs run on the progress window's worker.

namespace
{
namespace synthesis = corvane::advanced_synthesis;
namespace detail = sample_map_view_transform_loop_detail;

const juce::String title { "Advanced Synthesis" };
constexpr int cancelTimeoutMs = 10000;

void say (SampleMapView& page, const juce::String& message)
{
    if (page.showMessage)
        page.showMessage (title, message);
}

synthesis::JobInput makeJobInput (const SampleMapRegion& region, const juce::String& displayName,
                                  const detail::PreparedAdvancedSynthesisSource& prepared)
{
    synthesis::JobInput input;
    input.sourceFile = prepared.sourceFile;
    input.renderedSourceFile = prepared.renderedSourceFile;
    input.outputDirectory = prepared.outputDirectory;
    input.outputStem = prepared.outputStem;
    input.sourceDescriptor = prepared.sourceDescriptor;
    input.displayName = displayName;
    input.rootNote = region.rootNote;
    input.lowVelocity = region.lowVelocity;
    input.highVelocity = region.highVelocity;
    input.hasRenderClipPoints = prepared.clipPoints.has_value();
    if (prepared.clipPoints.has_value())
        input.renderClipPoints = *prepared.clipPoints;
    input.renderChannelModeId = region.channelModeId;
    input.renderNormalizeGainDb = region.normalizeGainDb + region.processGainDb;
    input.renderCrossfadeCurveId = region.crossfadeCurveId;
    input.renderCrossfadeHiCutStartHz = region.crossfadeHiCutStartHz;
    input.renderCrossfadeHiCutCurveMode = region.crossfadeHiCutCurveMode;
    input.renderCrossfadeHiCutCurve = region.crossfadeHiCutCurve;
    return input;
}

// Prepares one region; false after showing the preparation's sentence.
bool prepareJob (SampleMapView& page, const SampleMapRegion& region, synthesis::JobInput& input)
{
    const auto displayName = detail::getAdvancedSynthesisDisplayName (region);
    detail::PreparedAdvancedSynthesisSource prepared;
    juce::String error;
    if (! detail::prepareRegionForAdvancedSynthesis (region, displayName, prepared, error))
    {
        say (page, error.isNotEmpty() ? error : juce::String ("Couldn't prepare the source audio for Advanced Synthesis."));
        return false;
    }
    input = makeJobInput (region, displayName, prepared);
    return true;
}

// Lands a completion's samples as one undo step, or shows its sentence.
void land (SampleMapView& page, const std::function<synthesis::InsertionOutcome (SampleMapUndoState&)>& insert)
{
    auto& document = page.getDocument();
    auto edit = document.beginEdit();
    const auto outcome = insert (edit.state());
    if (! outcome.changed)
    {
        if (outcome.message.isNotEmpty())
            say (page, outcome.message);
        return;
    }
    sample_map_split_commands::clearTransientPreviewMarkers (page);
    edit.changed (SampleMapChange::regionSet | SampleMapChange::regionValues | SampleMapChange::layers
                  | SampleMapChange::selection | SampleMapChange::regionAudio);
    document.commit (edit.finish());
    page.triggerAsyncUpdate();
}

void runSingle (SampleMapView& page, const SampleMapRegion& region, int index, std::pair<int, int> room,
                synthesis::PromptValues values)
{
    if (values.up <= 0 && values.down <= 0)
        return;
    values.up = values.up < 0 ? 0 : std::min (values.up, room.second);
    values.down = values.down < 0 ? 0 : std::min (values.down, room.first);
    if (values.up <= 0 && values.down <= 0)
        return;

    synthesis::JobInput input;
    if (! prepareJob (page, region, input))
        return;

    juce::WeakReference<SampleMapView> self (&page);
    auto job = [input, values] (const sample_map_batch_progress_ui::FractionReporter& report)
    { return synthesis::synthesise (input, values, [&report] (double f)
                                    { return report (f); }); };
    auto completion = [self, region, index] (const synthesis::Result& result)
    {
        if (auto* view = self.get())
            land (*view, [&] (SampleMapUndoState& state)
                  { return synthesis::insertResult (state, result, index, region, region.layerId); });
    };
    new sample_map_batch_progress_ui::ProgressTask<synthesis::Result> (title, page, std::move (job), std::move (completion),
                                                                       cancelTimeoutMs);
}

struct OrderedSource
{
    int regionIndex = -1;
    SampleMapRegion region;
    synthesis::PromptValues values;
};
} // namespace

bool SampleMapView::advancedSynthesis (const juce::Array<int>& regionIndices)
{
    if (regionIndices.isEmpty())
        return false;
    for (const auto index : regionIndices)
        if (! juce::isPositiveAndBelow (index, document.getState().regions.size()))
            return false;

    if (regionIndices.size() == 1)
    {
        const int index = regionIndices.getFirst();
        const auto region = document.getState().regions.getReference (index);
        juce::String error;
        const auto room = detail::getAdvancedSynthesisBoundsForRegion (document.getState().regions, regionIndices, index, error);
        if (! room.has_value())
        {
            say (*this, error.isNotEmpty() ? error
                                           : juce::String ("Couldn't determine valid Advanced Synthesis bounds for the selected region."));
            return false;
        }

        juce::WeakReference<SampleMapView> self (this);
        auto prompt = std::make_unique<synthesis::PromptComponent> (
            synthesis::PromptValues { room->second, room->first },
            [self, region, index, bounds = *room] (synthesis::PromptValues values)
            {
                if (auto* page = self.get())
                    runSingle (*page, region, index, bounds, values);
            });

        juce::DialogWindow::LaunchOptions options;
        options.dialogTitle = {};
        options.dialogBackgroundColour = vostrel::ui::Theme::panelBg.withAlpha ((juce::uint8) 0xf2);
        options.content.setOwned (prompt.release());
        options.componentToCentreAround = this;
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = true;
        options.resizable = false;
        options.useBottomRightCornerResizer = false;
        corvane::ui::dialog_style::launchStyledCenteredDialog (options);
        return true;
    }

    juce::Array<OrderedSource> sources;
    for (const auto index : regionIndices)
        sources.add ({ index, document.getState().regions.getReference (index), {} });
    std::sort (sources.begin(), sources.end(), [] (const OrderedSource& a, const OrderedSource& b)
               {
        const auto& x = a.region;
        const auto& y = b.region;
        if (x.rootNote != y.rootNote) return x.rootNote < y.rootNote;
        if (x.layerId != y.layerId) return x.layerId < y.layerId;
        if (x.lowVelocity != y.lowVelocity) return x.lowVelocity < y.lowVelocity;
        if (x.highVelocity != y.highVelocity) return x.highVelocity < y.highVelocity;
        return x.name.compareNatural (y.name, false) < 0; });

    for (int i = 1; i < sources.size(); ++i)
    {
        const auto& a = sources.getReference (i - 1).region;
        const auto& b = sources.getReference (i).region;
        if (a.layerId == b.layerId && a.rootNote == b.rootNote)
        {
            say (*this, "Multi-selection Advanced Synthesis requires unique root notes inside each layer.");
            return false;
        }
    }

    for (auto& source : sources)
    {
        juce::String error;
        const auto room = detail::getAdvancedSynthesisBoundsForRegion (document.getState().regions, regionIndices, source.regionIndex, error);
        if (! room.has_value())
        {
            say (*this, error.isNotEmpty() ? error
                                           : juce::String ("Couldn't determine valid Advanced Synthesis bounds for the selected regions."));
            return false;
        }
        source.values = { room->second, room->first };
    }

    juce::Array<synthesis::BatchJob> jobs;
    for (const auto& source : sources)
    {
        synthesis::BatchJob job;
        if (! prepareJob (*this, source.region, job.input))
            return false;
        job.values = source.values;
        job.region = source.region;
        jobs.add (std::move (job));
    }

    juce::WeakReference<SampleMapView> self (this);
    auto job = [jobs] (const sample_map_batch_progress_ui::FractionReporter& report)
    { return synthesis::synthesiseBatch (jobs, [&report] (double f)
                                         { return report (f); }); };
    auto completion = [self, regionIndices] (const synthesis::BatchResult& result)
    {
        if (auto* view = self.get())
            land (*view, [&] (SampleMapUndoState& state)
                  { return synthesis::insertBatchResult (state, result, regionIndices); });
    };
    new sample_map_batch_progress_ui::ProgressTask<synthesis::BatchResult> (title, *this, std::move (job), std::move (completion),
                                                                            cancelTimeoutMs);
    return true;
}
