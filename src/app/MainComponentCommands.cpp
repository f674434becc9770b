/*
 * Answers queries about the Sample Map page's selection and clipboard, and opens the about prompt,
 * the user manual and the update check. The queries read the page or its command target afresh on
 * each call; only the about prompt leaves state here, in aboutDialog.
 */
#include "app/MainComponent.h"

#include "app/CorvaneUserManual.h"
#include "app/MainComponentUpdateCheck.h"
#include "plugins/OwnExecutable.h"
#include "ui/CorvaneAboutPrompt.h"

int MainComponent::getPrimaryRegionIndex() const
{
    // Unlike the queries below, this does not require the Sample Map page to be shown.
    return commandTargets.sampleMap != nullptr ? commandTargets.sampleMap->primarySelectedRegion() : -1;
}

bool MainComponent::hasValidLoop() const
{
    if (! isSampleMapPageShown())
        return false;

    const auto& regions = sampleMapPage->getRegions();
    // The range test must precede getReference, which does not check bounds itself in release
    // builds: with 5 regions and selection 2, 9, only region 2 is examined.
    for (const auto index : sampleMapPage->getSelectedRegionIndices())
        if (index >= 0 && index < regions.size() && regionHasLoop (regions.getReference (index)))
            return true;
    return false;
}

bool MainComponent::canSaveSamples() const
{
    return isSampleMapPageShown() && sampleMapPage->canSaveSelectedSamples();
}

bool MainComponent::canPaste() const
{
    return isSampleMapPageShown() && commandTargets.sampleMap != nullptr && commandTargets.sampleMap->canPasteClipboard();
}

bool MainComponent::canSelectAll() const
{
    return isSampleMapPageShown() && commandTargets.sampleMap != nullptr && commandTargets.sampleMap->canSelectAllRegions();
}

void MainComponent::openAbout()
{
    // A prompt that is still open is raised with focus, so a second one is not launched.
    if (auto* open = aboutDialog.getComponent())
    {
        open->toFront (true);
        return;
    }

    // The callback may outlive this component; the safe pointer then reads null, where a captured
    // this would dangle.
    juce::Component::SafePointer<MainComponent> self (this);
    aboutDialog = corvane::ui::launchCenteredAboutPrompt (this, [self]
                                                          {
                                                               if (self != nullptr)
                                                                   self->aboutDialog = nullptr; });
}

void MainComponent::openUserManual()
{
    corvane::user_manual::openUserManual (corvane::plugin_process::getOwnExecutable(),
                                          corvane::user_manual::getOpener());
}

void MainComponent::checkForUpdates()
{
    main_component_actions::checkForUpdates (this);
}
