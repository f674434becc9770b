#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace corvane::app_associated_files
{
// Opens the first openable project or instrument file named on a command line or
// handed over by a second start.
//
// Candidates are tried in order: the first existing non-folder file with the
// extension ".smp", ".sfz", ".sf2" or ".msamp" (any letter case) that opens is
// opened, and no further one. A value beginning with "-" is never taken for a file;
// a value beginning with "/" or "~" is an absolute path (a leading "~" is the home
// folder), any other is relative to the working folder.
//
// A document that reaches the application twice in a row (say on the command line
// and again in a hand-over) opens once: a supported file is passed over when it is
// the last one opened and arrives within duplicateWindowMs of that open, or when it
// is the project that is open already. Later requests for the same file open it
// again. A file whose open is still under way (an import behind its progress window)
// is passed over too.
//
// Message thread only. The handler outlives the opens it starts.
class CorvaneAssociatedFileHandler
{
public:
    // Opens a file; true when it opened.
    using OpenFile = std::function<bool (const juce::File&)>;
    // Starts opening a file and tells `opened` whether it did: before returning, or
    // later on the message thread (an import behind its progress window); the next
    // candidate is tried only once a failure is known.
    using OpenFileLater = std::function<void (const juce::File&, std::function<void (bool opened)> opened)>;
    // Whether the file is the project open at the moment.
    using IsOpenProject = std::function<bool (const juce::File&)>;

    static constexpr double duplicateWindowMs = 2000.0;

    CorvaneAssociatedFileHandler();

    // Tokenises the command line (quoted runs kept whole) and handles its tokens, each
    // with one pair of surrounding quotes removed. Nothing happens without openFile.
    void handleCommandLine (const juce::String& commandLine, const OpenFile& openFile,
                            const IsOpenProject& isOpenProject = {});

    // The same for arguments that are already separate (the process arguments, or
    // the paths of a hand-over).
    void handleArguments (const juce::StringArray& arguments, const OpenFile& openFile,
                          const IsOpenProject& isOpenProject = {});
    void handleArgumentsOpenedLater (const juce::StringArray& arguments, const OpenFileLater& openFile,
                                     const IsOpenProject& isOpenProject = {});

    // The existing non-folder files the arguments name, in order, relative names
    // resolved against workingFolder. Arguments are taken as they are (no quotes are
    // removed); empty ones and those beginning with "-" are skipped.
    static juce::Array<juce::File> findCandidateFiles (const juce::StringArray& arguments,
                                                       const juce::File& workingFolder);

    // The file an argument names: "/..." and "~..." absolute, anything else relative
    // to workingFolder.
    static juce::File resolveArgument (const juce::String& argument, const juce::File& workingFolder);

    // ".smp", ".sfz", ".sf2" or ".msamp", compared without regard to case.
    static bool hasSupportedExtension (const juce::File& file);

    // The key a file is remembered by: its full path, trimmed. Paths compare as the
    // file system does, case-sensitively.
    static juce::String normalisedPath (const juce::File& file);

    const juce::String& getLastOpenedFileKey() const noexcept { return lastOpenedFileKey; }

    // Milliseconds from a monotonic clock; tests replace it.
    std::function<double()> clock;

private:
    // Tries the candidates from `next` on.
    void openFirst (juce::Array<juce::File> candidates, int next, OpenFileLater openFile, IsOpenProject isOpenProject);

    juce::String lastOpenedFileKey;
    double lastOpenedAtMs = 0.0;
    juce::String openingFileKey; // the file whose open is under way
};
} // namespace corvane::app_associated_files
