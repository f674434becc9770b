#pragma once

#include <juce_core/juce_core.h>

namespace main_component_actions
{
// The file a project is saved to for the name the user gave: `file` itself when its
// extension is ".SMP" in any letter case, else the sibling named `file`'s name with
// ".SMP" appended. An extension already there is kept, never replaced (Pads.txt
// becomes Pads.txt.SMP), so a file the user named is never overwritten under
// another name. Any thread.
juce::File ensureProjectExtension (const juce::File& file);

// The project files' extension as it is appended, and as the choosers' pattern.
inline const juce::String projectFileExtension { ".SMP" };
inline const juce::String projectFilePatterns { "*.SMP;*.smp" };
} // namespace main_component_actions
