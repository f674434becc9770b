#pragma once

#include "project/CorvaneProjectDocument.h"

#include <juce_core/juce_core.h>

// The first step of opening a project file (the open chooser, a recent entry, a
// dropped or handed-over file): load it and tell where the open flow goes next.
// Any thread: it reads the file system only.
namespace main_component_actions
{
struct ProjectOpenStep
{
    enum class Next
    {
        ignore,        // empty path, nothing there, or a folder: nothing is shown
        showLoadError, // the file was refused: show `error` under the flow's title
        locateSamples, // a sample-map region misses its file: search for the samples
        open           // complete: open it (Add, Replace or the unsaved question)
    };

    Next next = Next::ignore;
    CorvaneProjectDocument::Data data; // the loaded project for locateSamples and open
    juce::String error;                // one sentence for showLoadError
    juce::StringArray warnings;        // for locateSamples and open: what reading changed, to be shown
};

// Loads `file` and tests its sample-map regions with the missing-file rule
// (project_sample_locator). A refusal without a text of its own gets "Couldn't load
// the .SMP project file.".
ProjectOpenStep loadProjectForOpen (const juce::File& file);
// The same for a window that holds the Creator part as `heldCreator` gives it once
// the project is applied (CorvaneProjectDocument::load).
ProjectOpenStep loadProjectForOpen (const juce::File& file, const CorvaneProjectDocument::HeldCreator& heldCreator);
} // namespace main_component_actions
