#pragma once

#include <juce_core/juce_core.h>

// The program's own executable file: the file the kernel started this process from,
// as "/proc/self/exe" names it when the program starts. The children of the plug-in
// scan and the load probe run this file, never a name taken from argv[0], PATH or the
// working folder (JUCE's currentExecutableFile joins the working folder with argv[0]
// for a program started through PATH, which names whatever file of that name the
// working folder holds).
namespace corvane::plugin_process
{
// Reads the link once, on the first call; main() calls it before anything else, so
// a later move or deletion of the file does not change the answer. Any thread after
// that first call. An empty file when the link cannot be read.
const juce::File& getOwnExecutable();
} // namespace corvane::plugin_process
