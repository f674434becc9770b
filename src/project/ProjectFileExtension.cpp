#include "project/ProjectFileExtension.h"

namespace main_component_actions
{
juce::File ensureProjectExtension (const juce::File& file)
{
    // hasFileExtension ignores case, so Pads.Smp is kept as it is.
    if (file.getFullPathName().isEmpty() || file.hasFileExtension (projectFileExtension))
        return file;

    return file.getSiblingFile (file.getFileName() + projectFileExtension);
}
} // namespace main_component_actions
