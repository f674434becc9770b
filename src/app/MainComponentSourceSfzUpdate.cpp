/*
 * Rewrites the SFZ file behind a sample map from a capture of its regions and layers, and passes
 * the outcome to callbacks. The main component builds those callbacks over its sample-map page,
 * then forwards the enable check and the action to the command that holds them. A run reports a
 * failure, reports the updated file, or asks about a read-only one, where a yes starts it again.
 * Until the command is installed, the check answers false and the action does nothing.
 */
#include "app/MainComponentSourceSfzUpdate.h"
#include "model/SampleMapRegionList.h"

#include "app/MainComponent.h"
#include "export/CorvaneSourceSfzUpdater.h"
#include "model/SampleMapRegionConversion.h"
#include "project/CorvaneRecentProjects.h"
#include "samplemap/SampleMapPageInterface.h"
#include "ui/CenteredMessagePrompt.h"
#include "ui/CorvaneChoiceBox.h"

namespace main_component_source_sfz_update
{
namespace
{
void runUpdate (const std::shared_ptr<Services>& shared, bool replaceReadOnly)
{
    if (! shared->capture)
        return;

    const auto state = shared->capture();
    const auto result = CorvaneSourceSfzUpdater::update (state.regions, state.layers, replaceReadOnly);

    // Handled ahead of the general failure, so that a read-only file leads to a question and not
    // straight to an error text.
    if (result.readOnly)
    {
        if (! shared->askToReplace)
        {
            if (shared->showFailure)
                shared->showFailure ("The source SFZ file is read-only.");
            return;
        }

        // The answer may come after the command is gone. A weak reference lets the services go
        // with it, and the answer is then dropped.
        const std::weak_ptr<Services> weak = shared;
        shared->askToReplace (readOnlyQuestion (result.sourceSfz), [weak] (bool replace)
                              {
            if (const auto services = weak.lock(); services != nullptr && replace)
                runUpdate (services, true); });
        return;
    }

    if (! result.success)
    {
        if (shared->showFailure)
            shared->showFailure (result.error);
        return;
    }

    if (shared->onUpdated)
        shared->onUpdated (result.sourceSfz);
}
} // namespace

juce::String readOnlyQuestion (const juce::File& sfzFile)
{
    return "The file " + sfzFile.getFileName().quoted() + " is read-only.\n\nDo you want to replace it?";
}

SourceSfzUpdate::SourceSfzUpdate (Services s) : services (std::make_shared<Services> (std::move (s)))
{
}

bool SourceSfzUpdate::canUpdate() const
{
    if (services->liveRegions)
        return CorvaneSourceSfzUpdater::canUpdate (services->liveRegions());

    // The short circuit matters: calling an empty std::function throws.
    return services->capture && CorvaneSourceSfzUpdater::canUpdate (services->capture().regions);
}

void SourceSfzUpdate::run()
{
    runUpdate (services, false);
}
} // namespace main_component_source_sfz_update

bool MainComponent::canUpdateSourceSfz() const
{
    return sourceSfzUpdate != nullptr && sourceSfzUpdate->canUpdate();
}

void MainComponent::updateSourceSfz()
{
    if (sourceSfzUpdate != nullptr)
        sourceSfzUpdate->run();
}

void MainComponent::installSourceSfzUpdate()
{
    // Parts that bring their own command keep it; otherwise the command needs the real
    // page (the one that imports instruments), whose layers name the groups it writes.
    if (sourceSfzUpdate != nullptr || sampleMapPage->getInstrumentImporter() == nullptr)
        return;

    // The callbacks keep this raw pointer, so the page must not be replaced or destroyed while
    // they can still run.
    auto* page = sampleMapPage.get();

    main_component_source_sfz_update::Services services;
    services.capture = [page]
    { return page->captureProjectState(); };
    // The return type is spelled out because a deduced one would drop the reference and copy the
    // regions, leaving the caller a reference to a dead temporary.
    services.liveRegions = [page]() -> const SampleMapRegionList&
    { return page->getRegions(); };
    services.showFailure = [this] (const juce::String& message)
    {
        corvane::ui::showCenteredMessagePrompt (this, "Update SFZ", message, "OK", 1.0f, {});
    };
    services.onUpdated = [this] (const juce::File& sfzFile)
    {
        rememberRecentFile (sfzFile);
    };
    services.askToReplace = [this] (const juce::String& message, std::function<void (bool)> answer)
    {
        corvane::ui::ChoiceBox::askToReplaceFile ("Update SFZ", message, this, std::move (answer));
    };
    sourceSfzUpdate = std::make_unique<main_component_source_sfz_update::SourceSfzUpdate> (std::move (services));
}
