#pragma once

#include <juce_core/juce_core.h>

#include <unistd.h>

// A folder of a benchmark's own under the temporary folder, named for it and the
// process, made empty when first asked for and removed when the program ends. Keep one
// as a function's static: `static const BenchScratchFolder scratch ("name");`.
struct BenchScratchFolder
{
    explicit BenchScratchFolder (const juce::String& name)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name + "-" + juce::String ((int) ::getpid())))
    {
        folder.deleteRecursively();
        folder.createDirectory();
    }
    ~BenchScratchFolder() { folder.deleteRecursively(); }

    BenchScratchFolder (const BenchScratchFolder&) = delete;
    BenchScratchFolder& operator= (const BenchScratchFolder&) = delete;

    const juce::File folder;
};
