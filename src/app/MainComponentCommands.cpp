#include "app/MainComponent.h"

#include "app/CorvaneUserManual.h"
#include "app/MainComponentUpdateCheck.h"
#include "ui/CorvaneAboutPrompt.h"

namespace
{
template <typename Result>
Result callOr (const std::function<Result()>& function, Result fallback)
{
    return function ? function() : fallback;
}
} // namespace

int MainComponent::getPrimaryRegionIndex() const
{
    return callOr (commandActions.sampleMap.getPrimaryRegionIndex, -1);
}

bool MainComponent::hasValidLoop() const
{
    if (! isSampleMapPageShown())
        return false;

    const auto& regions = sampleMapPage->getRegions();
    for (const auto index : sampleMapPage->getSelectedRegionIndices())
        if (index >= 0 && index < regions.size() && regionHasLoop (regions.getReference (index)))
            return true;
    return false;
}

bool MainComponent::canSaveSamples() const
{
    return isSampleMapPageShown() && sampleMapPage->canSaveSelectedSamples();
}

bool MainComponent::canUpdateSourceSfz() const
{
    return callOr (commandActions.project.canUpdateSourceSfz, false);
}

bool MainComponent::canPaste() const
{
    return isSampleMapPageShown() && callOr (commandActions.sampleMap.canPaste, false);
}

bool MainComponent::canSelectAll() const
{
    return isSampleMapPageShown() && callOr (commandActions.sampleMap.canSelectAll, false);
}

juce::Array<juce::File> MainComponent::getRecentProjectFiles() const
{
    return callOr (commandActions.project.getRecentProjectFiles, juce::Array<juce::File>());
}

int MainComponent::countProjectRegions() const
{
    return callOr (commandActions.project.countProjectRegions, 0);
}

void MainComponent::openAbout()
{
    if (auto* open = aboutDialog.getComponent())
    {
        open->toFront (true);
        return;
    }

    juce::Component::SafePointer<MainComponent> self (this);
    aboutDialog = corvane::ui::launchCenteredAboutPrompt (this, [self]
                                                           {
                                                               if (self != nullptr)
                                                                   self->aboutDialog = nullptr;
                                                           });
}

void MainComponent::openUserManual()
{
    corvane::user_manual::openUserManual (juce::File::getSpecialLocation (juce::File::currentExecutableFile),
                                          corvane::user_manual::getOpener());
}

void MainComponent::checkForUpdates()
{
    main_component_actions::checkForUpdates (this);
}
