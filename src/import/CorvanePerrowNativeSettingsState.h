#pragma once

#include "import/CorvanePerrowNativePathText.h"

#include <juce_core/juce_core.h>

// The one setting of the arranger integration: the folder of the arranger's sample
// maps, kept as path text (corvane::perrow_native_path) in the attribute
// "sampleMapsPath" of the settings section "PerrowNativeSettings". A legacy file
// "perrow-native-settings.xml" in the settings folder is moved into the section once,
// while the section is missing.
//
// Reads the settings through corvane::project_settings_access; the caller's thread.
namespace corvane::perrow_native_settings
{
using perrow_native_path::collapseHomeDirectory;
using perrow_native_path::expandHomeDirectory;
using perrow_native_path::getDefaultSampleMapsPathText;
using perrow_native_path::normalisePathText;

// The normalised path text: from the section (the default text when its attribute is
// missing), else from the legacy file (whose root tag may differ in case; it is then
// saved as the section and deleted once that save succeeded), else the default text.
// A legacy file that does not parse or has another root is left alone.
juce::String load();

// The folder the export writes into and the importer searches: the expanded
// normalised text.
juce::File sampleMapsFolderFor (const juce::String& pathText);
} // namespace corvane::perrow_native_settings
