/*
 * Turns process arguments or a command line into existing files with a supported extension and has
 * the caller's callback open the first one that will open. The handle methods all end in
 * openFirst, which walks the candidates in argument order and moves on only when an open reports
 * failure. The handler remembers the file being opened and the last one opened, so a request
 * repeated in quick succession does not open it twice.
 */
#include "app/CorvaneAssociatedFileHandler.h"

#include "app/CorvaneCommandLine.h"
#include "model/files/FileNameBytes.h"

#include <memory>
#include <optional>

namespace corvane::app_associated_files
{
CorvaneAssociatedFileHandler::CorvaneAssociatedFileHandler()
    : clock ([]
             { return juce::Time::getMillisecondCounterHiRes(); })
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
    // Checked here because the wrapper lambda below is never empty, so the same check in
    // handleArgumentsOpenedLater could not catch a missing callback.
    if (! openFile)
        return;

    handleArgumentsOpenedLater (
        arguments, [openFile] (const juce::File& file, std::function<void (bool)> opened)
        { opened (openFile (file)); },
        isOpenProject);
}

void CorvaneAssociatedFileHandler::handleArgumentsOpenedLater (const juce::StringArray& arguments,
                                                               const OpenFileLater& openFile,
                                                               const IsOpenProject& isOpenProject)
{
    if (! openFile)
        return;

    juce::Array<juce::File> candidates;
    for (const auto& file : findCandidateFiles (arguments, juce::File::getCurrentWorkingDirectory()))
        if (hasSupportedExtension (file))
            candidates.add (file);

    openFirst (std::move (candidates), 0, openFile, isOpenProject);
}

// The list and callbacks come by value because a late answer resumes the walk after the caller's
// own copies may have gone.
void CorvaneAssociatedFileHandler::openFirst (juce::Array<juce::File> candidates, int next, OpenFileLater openFile,
                                              IsOpenProject isOpenProject)
{
    for (; next < candidates.size(); ++next)
    {
        const auto file = candidates[next];
        const auto key = normalisedPath (file);
        const auto now = clock();
        // The window runs from the moment the open succeeded, not from when it was requested; a
        // failed open leaves it untouched.
        const bool repeatsLastOpen = key.isNotEmpty() && key == lastOpenedFileKey
                                     && now - lastOpenedAtMs < duplicateWindowMs;
        const bool beingOpened = key.isNotEmpty() && key == openingFileKey;

        // This ends the whole walk rather than skipping one file: given a.smp and b.smp with a.smp
        // already open, b.smp is not opened either.
        if (repeatsLastOpen || beingOpened || (isOpenProject && isOpenProject (file)))
            return;

        // Answered before openFile returns, or later: then the walk goes on from there.
        auto answer = std::make_shared<std::optional<bool>>();
        auto later = std::make_shared<bool> (false);
        // Set before openFile runs, so a request for the same file arriving while the answer is
        // pending is dropped.
        openingFileKey = key;

        openFile (file, [this, answer, later, key, candidates, next, openFile, isOpenProject] (bool opened)
                  {
                      *answer = opened;
                      // Another file may have started opening since; its key must stay.
                      if (openingFileKey == key)
                          openingFileKey.clear();
                      if (opened)
                      {
                          lastOpenedFileKey = key;
                          lastOpenedAtMs = clock();
                      }
                      else if (*later)
                      {
                          // With three candidates, a late failure of index 0 resumes at index 1.
                          // An immediate failure leaves this to the loop, which would otherwise
                          // try the rest twice.
                          openFirst (candidates, next + 1, openFile, isOpenProject);
                      } });

        if (! answer->has_value())
        {
            *later = true;
            return;
        }

        if (**answer)
            return;
    }
}

juce::Array<juce::File> CorvaneAssociatedFileHandler::findCandidateFiles (const juce::StringArray& arguments,
                                                                          const juce::File& workingFolder)
{
    juce::Array<juce::File> candidates;

    for (const auto& argument : arguments)
    {
        // A file whose name starts with a dash is reached only through a path such as ./-a.smp.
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
    return corvane::hasFileExtensionBytes (file, ".smp;.sfz;.sf2;.msamp");
}

// Only trims the full path: letter case and symbolic links are left alone, so two links to one
// file count as different files.
juce::String CorvaneAssociatedFileHandler::normalisedPath (const juce::File& file)
{
    return file.getFullPathName().trim();
}
} // namespace corvane::app_associated_files
