#include "app/CorvaneAssociatedFileHandler.h"

#include "app/CorvaneCommandLine.h"

namespace corvane::app_associated_files
{
CorvaneAssociatedFileHandler::CorvaneAssociatedFileHandler()
    : clock ([] { return juce::Time::getMillisecondCounterHiRes(); })
{
}

void CorvaneAssociatedFileHandler::handleCommandLine (const juce::String& commandLine, const OpenFile& openFile,
                                                      const IsOpenProject& isOpenProject)
{
    juce::StringArray arguments;
    for (const auto& token : app_command_line::tokenise (commandLine))
        arguments.add (app_command_line::stripSurroundingQuotes (token));

    handleArguments (arguments, openFile, isOpenProject);
}

void CorvaneAssociatedFileHandler::handleArguments (const juce::StringArray& arguments, const OpenFile& openFile,
                                                    const IsOpenProject& isOpenProject)
{
    if (! openFile)
        return;

    for (const auto& file : findCandidateFiles (arguments, juce::File::getCurrentWorkingDirectory()))
    {
        if (! hasSupportedExtension (file))
            continue;

        const auto key = normalisedPath (file);
        const auto now = clock();
        const bool repeatsLastOpen = key.isNotEmpty() && key == lastOpenedFileKey
                                     && now - lastOpenedAtMs < duplicateWindowMs;

        if (repeatsLastOpen || (isOpenProject && isOpenProject (file)))
            return;

        if (openFile (file))
        {
            lastOpenedFileKey = key;
            lastOpenedAtMs = clock();
            return;
        }
    }
}

juce::Array<juce::File> CorvaneAssociatedFileHandler::findCandidateFiles (const juce::StringArray& arguments,
                                                                           const juce::File& workingFolder)
{
    juce::Array<juce::File> candidates;

    for (const auto& argument : arguments)
    {
        if (argument.isEmpty() || argument.startsWithChar ('-'))
            continue;

        const auto file = resolveArgument (argument, workingFolder);
        if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
            candidates.add (file);
    }

    return candidates;
}

juce::File CorvaneAssociatedFileHandler::resolveArgument (const juce::String& argument, const juce::File& workingFolder)
{
    if (argument.startsWithChar ('/') || argument.startsWithChar ('~'))
        return juce::File (argument);

    return workingFolder.getChildFile (argument);
}

bool CorvaneAssociatedFileHandler::hasSupportedExtension (const juce::File& file)
{
    return file.hasFileExtension (".smp;.sfz;.sf2;.msamp");
}

juce::String CorvaneAssociatedFileHandler::normalisedPath (const juce::File& file)
{
    return file.getFullPathName().trim();
}
} // namespace corvane::app_associated_files
