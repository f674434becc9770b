#include "project/ProjectSaveAsRules.h"

#include "model/AtomicFileReplacement.h"
#include "project/CorvaneProjectName.h"
#include "project/ProjectFileExtension.h"

namespace main_component_actions
{
namespace
{
bool hasPath (const juce::File& file)
{
    return file.getFullPathName().isNotEmpty();
}
} // namespace

juce::File saveAsInitialFile (const juce::String& currentName, const juce::File& currentFile,
                              const juce::File& rememberedSaveFolder)
{
    const auto name = corvane::project_name::ofProject (currentName, currentFile);

    auto folder = rememberedSaveFolder;

    if (hasPath (currentFile))
        if (const auto parent = currentFile.getParentDirectory(); parent.isDirectory())
            folder = parent;

    // The project's own file keeps the letter case of its extension, so that saving
    // under the proposed name of P3.smp writes P3.smp, not a second file P3.SMP.
    const auto currentExtension = currentFile.getFileExtension();
    const auto extension = currentExtension.equalsIgnoreCase (projectFileExtension) ? currentExtension : projectFileExtension;

    return folder.getChildFile (name + extension);
}

juce::File saveAsChooserStart (const juce::File& initialFile, const juce::File& rememberedSaveFolder)
{
    auto folder = rememberedSaveFolder;

    if (hasPath (initialFile))
        if (const auto parent = initialFile.getParentDirectory(); parent.isDirectory())
            folder = parent;

    const auto fileName = hasPath (initialFile) ? initialFile.getFileName() : juce::String();
    return folder.getChildFile (fileName.isNotEmpty() ? fileName : juce::String ("New Project.SMP"));
}

juce::String projectNameAfterSave (const juce::File& previousFile, const juce::File& target,
                                   const juce::String& currentName)
{
    if (previousFile.getFullPathName().equalsIgnoreCase (target.getFullPathName()))
        return currentName;

    return corvane::project_name::fromFile (target, currentName);
}

SaveTargetQuestion questionBeforeSaving (const juce::File& named, const juce::File& target)
{
    if (! target.existsAsFile())
        return SaveTargetQuestion::none;

    // Nothing to ask about a device, a FIFO or a socket: the save refuses it and says so.
    if (AtomicFileReplacement::describeNotAFile (target).isNotEmpty())
        return SaveTargetQuestion::none;

    if (AtomicFileReplacement::isReadOnly (target))
        return SaveTargetQuestion::replaceReadOnlyFile;

    // Paths compare as this file system does: case-sensitively.
    if (named.getFullPathName() != target.getFullPathName())
        return SaveTargetQuestion::replaceUnnamedFile;

    return SaveTargetQuestion::none;
}

juce::String saveTargetQuestionMessage (SaveTargetQuestion question, const juce::File& target)
{
    const auto name = target.getFileName().quoted();

    switch (question)
    {
        case SaveTargetQuestion::replaceReadOnlyFile:
            return "The file " + name + " is read-only.\n\nDo you want to replace it?";
        case SaveTargetQuestion::replaceUnnamedFile:
            return "There's already a file called " + name + ".\n\nDo you want to replace it?";
        case SaveTargetQuestion::none:
            break;
    }

    return {};
}
} // namespace main_component_actions
