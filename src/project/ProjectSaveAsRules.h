#pragma once

#include <juce_core/juce_core.h>

// The naming rules around "Save Project As": the file the chooser proposes, where it
// opens, and the project's name after a save. Any thread: plain values and file tests.
namespace main_component_actions
{
// The file the save-as chooser proposes: the current project name (normalised, falling
// back on the current file's stem, then "New Project") + ".SMP", in the current file's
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
} // namespace main_component_actions
