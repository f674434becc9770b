#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The project operations the main component calls from its keys, drops and start-up:
// open (chooser), open a given ".smp" file, save, save as, and recording the current
// project as saved for the dirty test. The project document subsystem installs
// them; an empty function does nothing (and opening a file then reports false).
// Message thread only.
struct ProjectDocumentActions
{
    std::function<void()> loadProject;
    std::function<void()> saveProject;
    std::function<void()> saveProjectAs;
    // Opens the project through the project-open path ("Open Project"), which may
    // instead offer it for import into the current map.
    std::function<void (const juce::File&)> openProjectFile;
    std::function<void()> updateSavedProjectSnapshot;
    // Asks about unsaved changes before the project is discarded and answers whether
    // that may happen (at once when nothing is unsaved). Empty: always may.
    std::function<void (std::function<void (bool)>)> confirmSafeToDiscardCurrentProject;
};
