#include "app/MainComponentSourceSfzUpdate.h"

#include "app/MainComponent.h"
#include "export/CorvaneSourceSfzUpdater.h"
#include "model/SampleMapRegionConversion.h"
#include "project/CorvaneRecentProjects.h"
#include "samplemap/SampleMapView.h"
#include "ui/CenteredMessagePrompt.h"

namespace main_component_source_sfz_update
{
void install (MainComponentCommandActions::Project& actions, Services services)
{
    auto shared = std::make_shared<Services> (std::move (services));

    actions.canUpdateSourceSfz = [shared]
    {
        if (shared->liveRegions)
            return CorvaneSourceSfzUpdater::canUpdate (shared->liveRegions());

        return shared->capture && CorvaneSourceSfzUpdater::canUpdate (shared->capture().regions);
    };

    actions.updateSourceSfz = [shared]
    {
        if (! shared->capture)
            return;

        const auto state = shared->capture();
        const auto result = CorvaneSourceSfzUpdater::update (state.regions, state.layers);

        if (! result.success)
        {
            if (shared->showFailure)
                shared->showFailure (result.error);
            return;
        }

        if (shared->onUpdated)
            shared->onUpdated (result.sourceSfz);
    };
}
} // namespace main_component_source_sfz_update

void MainComponent::updateSourceSfz()
{
    if (commandActions.project.updateSourceSfz)
        commandActions.project.updateSourceSfz();
}

void MainComponent::installSourceSfzUpdate()
{
    // Parts that bring their own command keep it; otherwise the command needs the real
    // page, whose layers name the groups it writes.
    if (commandActions.project.updateSourceSfz || commandActions.project.canUpdateSourceSfz)
        return;

    auto* page = dynamic_cast<SampleMapView*> (sampleMapPage.get());

    if (page == nullptr)
        return;

    main_component_source_sfz_update::Services services;
    services.capture = [page] { return page->captureProjectState(); };
    services.liveRegions = [page]() -> const juce::Array<SampleMapRegion>& { return page->getRegions(); };
    services.showFailure = [this] (const juce::String& message)
    {
        corvane::ui::showCenteredMessagePrompt (this, "Update SFZ", message, "OK", 1.0f, {});
    };
    services.onUpdated = [this] (const juce::File& sfzFile)
    {
        rememberRecentFile (sfzFile);
    };
    main_component_source_sfz_update::install (commandActions.project, std::move (services));
}
