#include "app/MainComponent.h"

// The Samples menu's loop prompts and "Loop From Selection", by name; nothing while the
// Creator page is shown or without the page's commands.
namespace
{
using Action = std::function<void()> corvane::samples_menu::Callbacks::*;

void runIfShown (const MainComponent& main, Action action)
{
    auto* page = main.getCommandTargets().sampleMap;
    if (! main.isSampleMapPageShown() || page == nullptr)
        return;

    if (const auto run = page->samplesMenuActions().*action)
        run();
}
} // namespace

void MainComponent::autoLoopParametric() { runIfShown (*this, &corvane::samples_menu::Callbacks::onAutoFindLoop); }
void MainComponent::autoLoopQuick() { runIfShown (*this, &corvane::samples_menu::Callbacks::onQuickSetLoop); }
void MainComponent::cycleLoop() { runIfShown (*this, &corvane::samples_menu::Callbacks::onOneCycleLoop); }
void MainComponent::loopFromSelection() { runIfShown (*this, &corvane::samples_menu::Callbacks::onLoopFromSelection); }
