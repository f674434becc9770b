#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace sample_map_import_export_ui
{
class FileChooserSlot;
}

namespace main_component_actions
{
class UnsavedProjectPrompt;
}

// The project operations the main component calls from its keys, drops and start-up:
// open (chooser), open a given ".smp" file, save, save as, and recording the current
// project as saved for the dirty test. The main component installs its own project
// operations for every function left empty (MainComponentProject*.cpp); tests pass
// their own. Message thread only.
struct ProjectDocumentActions
{
    std::function<void()> loadProject;
    std::function<void()> saveProject;
    std::function<void()> saveProjectAs;
    // Opens the project through the project-open path ("Open Project"), which may
    // instead offer it for import into the current map. True when the project was
    // applied, its layers were added, or the open goes on in a question or in the
    // search for its missing samples (which end it later, by the user's answer); false
    // when nothing opens: an empty path, no file, a folder, or a file the reader
    // refused (its message is shown). An empty function opens nothing.
    std::function<bool (const juce::File&)> openProjectFile;
    std::function<void()> updateSavedProjectSnapshot;
    // Asks about unsaved changes before the project is discarded and answers whether
    // that may happen (at once when nothing is unsaved). Empty: always may.
    std::function<void (std::function<void (bool)>)> confirmSafeToDiscardCurrentProject;

    // Where the project flows ask the user. Each one left empty is the real one: the
    // framework's file choosers, the "Unsaved Project" prompt, the add-or-replace
    // question box, the centred message prompt and the replace-file choice box. Tests
    // answer their own.
    struct Prompts
    {
        // The open chooser and the save-as chooser.
        std::shared_ptr<sample_map_import_export_ui::FileChooserSlot> projectChooser;
        // The folder chooser of the search for missing samples.
        std::shared_ptr<sample_map_import_export_ui::FileChooserSlot> locateChooser;
        std::shared_ptr<main_component_actions::UnsavedProjectPrompt> unsavedPrompt;
        // "Add" runs onAdd, "Replace" onReplace, "Cancel" neither.
        std::function<void (const juce::String& title, const juce::String& message, std::function<void()> onAdd,
                            std::function<void()> onReplace)>
            askAddOrReplace;
        // One user-facing message with an "OK" button.
        std::function<void (const juce::String& title, const juce::String& message)> showMessage;
        // Whether a file may be replaced ("Replace", "Cancel"): `answer` gets true for
        // "Replace" and false for "Cancel", once (also false when no box could be
        // shown).
        std::function<void (const juce::String& title, const juce::String& message, std::function<void (bool replace)> answer)>
            askToReplaceFile;
    };
    Prompts prompts;
};
