#pragma once

#include <juce_core/juce_core.h>

// The text of the arranger's sample-maps folder as the settings keep it: "/" between
// folders ("\" is accepted and turned into "/"), and the user's home folder written
// "~". Plain text functions; any thread.
namespace corvane::perrow_native_path
{
// "~/Library/Application Support/Brannoch/Sulvo/SampleMaps".
juce::String getDefaultSampleMapsPathText();

// The stored form of any path text: trimmed; blank gives the default text; else the
// folder it names, with the home folder written "~".
juce::String normalisePathText (const juce::String& text);

// The folder a path text names: blank or "~" alone is the home folder; "~/" or "~\"
// starts below the home folder; an absolute path is taken as it stands ("\" as "/");
// any other text, "~name" included, names a folder below the home folder. No user is
// ever looked up by name.
juce::File expandHomeDirectory (const juce::String& text);

// The folder's path with the home folder written "~" when the path lies inside it.
juce::String collapseHomeDirectory (const juce::File& folder);
} // namespace corvane::perrow_native_path
