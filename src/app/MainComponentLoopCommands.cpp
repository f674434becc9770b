#include "app/MainComponentLoopCommands.h"

#include "app/MainComponent.h"
#include "samplemap/SampleMapView.h"

namespace main_component_loop_commands
{
void install (MainComponentCommandActions::SampleMap& actions, SampleMapView& page)
{
    auto* view = &page;
    auto& menu = actions.samplesMenu;

    actions.getWaveformTimeSelection = [view]
    {
        const auto& interaction = view->getWaveformMirror().interaction;
        return std::pair<std::int64_t, std::int64_t> (interaction.timeSelectionStart, interaction.timeSelectionEnd);
    };

    menu.onAutoFindLoop = [view]
    {
        const auto selection = view->getSelectedRegionIndices();
        if (! selection.isEmpty())
            view->showAutoLoopPrompt ("Auto Find Loop", "Search", false, selection);
    };
    menu.onQuickSetLoop = [view]
    {
        const auto selection = view->getSelectedRegionIndices();
        if (! selection.isEmpty())
            view->showAutoLoopPrompt ("Quick Set Loop", "Set", true, selection);
    };
    menu.onOneCycleLoop = [view] { view->showCycleLoopPrompt(); };
    menu.onLoopFromSelection = [view]
    {
        auto& mirror = view->getWaveformMirror();
        const auto a = mirror.interaction.timeSelectionStart, b = mirror.interaction.timeSelectionEnd;
        if (view->getPrimaryRegionIndex() >= 0 && a >= 0 && b >= 0 && a != b && mirror.createLoopFromTimeSelection())
            view->triggerAsyncUpdate();
    };
    menu.onSearchSelectionForLoop = [view] { view->searchPreviewSelectionForLoop(); };

    menu.onDoubleLoopLength = [view] { view->doubleLoopLengthForSelectedRegions(); };
    menu.onHalfLoopLength = [view] { view->halfLoopLengthForSelectedRegions(); };
    menu.onLoopEndMinusOneSample = [view] { view->setLoopEndMinusOneSampleForSelectedRegions(); };
    menu.onLoopEndPlusOneSample = [view] { view->setLoopEndPlusOneSampleForSelectedRegions(); };
    menu.onRemoveLoop = [view] { view->removeLoopForSelectedRegions(); };
    menu.onAddOptimizedCrossfade = [view] { view->addOptimizedCrossfadeForSelectedRegions(); };
    menu.onRemoveCrossfade = [view] { view->removeCrossfadeForSelectedRegions(); };
    menu.onSetStartToLoopStart = [view] { view->setStartToLoopStartForRegions (view->getSelectedRegionIndices()); };
    menu.onSetEndToLoopEnd = [view] { view->setEndToLoopEndForRegions (view->getSelectedRegionIndices()); };
}
} // namespace main_component_loop_commands

// The Samples menu's loop prompts and "Loop From Selection", by name; nothing while the
// Creator page is shown.
namespace
{
void runIfShown (const MainComponent& main, const std::function<void()>& action)
{
    if (main.isSampleMapPageShown() && action)
        action();
}
} // namespace

void MainComponent::autoLoopParametric() { runIfShown (*this, commandActions.sampleMap.samplesMenu.onAutoFindLoop); }
void MainComponent::autoLoopQuick() { runIfShown (*this, commandActions.sampleMap.samplesMenu.onQuickSetLoop); }
void MainComponent::cycleLoop() { runIfShown (*this, commandActions.sampleMap.samplesMenu.onOneCycleLoop); }
void MainComponent::loopFromSelection() { runIfShown (*this, commandActions.sampleMap.samplesMenu.onLoopFromSelection); }
