#include "project/ProjectOpenStep.h"

#include "model/SampleMapExistingFiles.h"
#include "project/ProjectSampleLocator.h"

namespace main_component_actions
{
ProjectOpenStep loadProjectForOpen (const juce::File& file)
{
    return loadProjectForOpen (file, {});
}

ProjectOpenStep loadProjectForOpen (const juce::File& file, const CorvaneProjectDocument::HeldCreator& heldCreator)
{
    ProjectOpenStep step;

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return step;

    // The reader looks at every sample file it resolves; the check for missing ones
    // takes its answers instead of looking again.
    sample_map_existing_files::Scope existingFiles;

    if (! CorvaneProjectDocument::load (file, step.data, step.error, step.warnings, heldCreator))
    {
        step.next = ProjectOpenStep::Next::showLoadError;
        step.data = {};
        step.warnings.clear();

        if (step.error.isEmpty())
            step.error = "Couldn't load the .SMP project file.";

        return step;
    }

    step.error = {};
    step.next = project_sample_locator::findFirstRegionWithMissingFiles (step.data) >= 0
                    ? ProjectOpenStep::Next::locateSamples
                    : ProjectOpenStep::Next::open;
    return step;
}
} // namespace main_component_actions
