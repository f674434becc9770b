// The main component's clean-ups of the sampled-audio cache: every one asks the same
// keep list, gathered here from what the window holds. Message thread.

#include "app/MainComponent.h"
#include "app/SampledAudioCleanup.h"
#include "project/CorvaneSampledAudioCache.h"

SampledAudioCleanup& MainComponent::getSampledAudioCleanup()
{
    if (sampledAudioCleanup == nullptr)
        sampledAudioCleanup = std::make_shared<SampledAudioCleanup> ([this]
                                                                     {
            SampledAudioCleanup::Held held;
            // The map, and what undo, redo and the clipboard can bring back into it.
            held.files = corvane::sampled_audio_cache::filesOfRegions (sampleMapPage->getRegions());
            held.files.addArray (sampleMapPage->getFilesOfHistory());
            held.runInProgress = creatorRunState.getFolder();
            held.projects = recentProjects;
            held.projects.addIfNotAlreadyThere (currentProjectFile);
            return held; });
    return *sampledAudioCleanup;
}

void MainComponent::removeUnusedSampledAudio (std::function<void (int removed)> done)
{
    getSampledAudioCleanup().removeUnused (std::move (done));
}
