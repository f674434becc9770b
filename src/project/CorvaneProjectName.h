#pragma once

#include <juce_core/juce_core.h>

// The project's display name. Any thread.
namespace corvane::project_name
{
// The name trimmed, without a final "." followed by exactly 32 hexadecimal digits
// (a GUID suffix; a dot in first position never starts one), trimmed again; the fallback, treated the same way, when the name
// comes out empty; "New Project" when both do.
juce::String normalise (const juce::String& name, const juce::String& fallback);

// normalise of the file's name without its extension.
juce::String fromFile (const juce::File& file, const juce::String& fallback);

// The name a project shows, saves and proposes: normalise of `name`, falling back on
// the project file's name without its extension when the project has a file, then on
// "New Project". The name wins; the file only stands in for a blank one.
juce::String ofProject (const juce::String& name, const juce::File& projectFile);
} // namespace corvane::project_name
