#pragma once

#include <juce_core/juce_core.h>

// The naming rules around "Save Project As": the file the chooser proposes, where it
// opens, and the project's name after a save. Any thread: plain values and file tests.
namespace main_component_actions
{
// The file the save-as chooser proposes: the current project name (normalised, falling
// back on the current file's stem, then "New Project") + ".SMP" (in the letter case of
// the current file's own project extension, when it has one), in the current file's
// folder when that exists, else in the remembered save folder.
juce::File saveAsInitialFile (const juce::String& currentName, const juce::File& currentFile,
                              const juce::File& rememberedSaveFolder);

// Where the save-as chooser starts: the proposed file's folder when it exists (else the
// remembered save folder), with the proposed file name, or "New Project.SMP" when it
// has none.
juce::File saveAsChooserStart (const juce::File& initialFile, const juce::File& rememberedSaveFolder);

// The project's name after it was saved onto `target`: unchanged when the target is
// the file it had (ignoring letter case), else the target's stem, so saving under a
// new file name renames the project after the file. The file itself keeps the name
// captured before the save.
juce::String projectNameAfterSave (const juce::File& previousFile, const juce::File& target,
                                   const juce::String& currentName);

// What a save must ask before it writes `target`, the file the user named (`named`:
// the save-as chooser's answer or the project's own file) with the project extension
// made sure of. A file that is read-only for the user (after its links) is asked
// about whatever its name; an existing file the user did not name exactly (the
// extension was added, so the chooser's own warning was about another name) is asked
// about too. A missing target, the named file itself, or a name that leads to no
// regular file (a device, a FIFO, a socket: the save refuses it with its own sentence)
// asks nothing.
enum class SaveTargetQuestion
{
    none,
    replaceUnnamedFile,
    replaceReadOnlyFile
};

SaveTargetQuestion questionBeforeSaving (const juce::File& named, const juce::File& target);

// The question's text for the target: one line on the file, then "Do you want to
// replace it?". Empty for none.
juce::String saveTargetQuestionMessage (SaveTargetQuestion question, const juce::File& target);
} // namespace main_component_actions
