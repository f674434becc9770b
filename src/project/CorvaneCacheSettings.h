#pragma once

#include <juce_core/juce_core.h>

// The size limit of the imported-audio cache chosen by the user: the settings section
// "CacheSettings" with the attribute "maxCacheSizeGb" (1, 2, 4 or 8; default 2), and its
// older stand-alone file "cache-settings.xml" in the settings folder.
//
// The settings are reached through corvane::project_settings_access. Any thread: the
// cache maintenance loads the limit from within import and synthesis jobs.
namespace corvane::cache_settings
{
// "CacheSettings".
const juce::String& getSectionTag();

// "maxCacheSizeGb".
const juce::String& getSizeAttributeName();

// "cache-settings.xml".
const juce::String& getLegacyFileName();

// The limit in GB for a stored number: 1 to 8 map through 1, 2, 2, 4, 2, 2, 2, 8;
// anything else gives 2.
int sizeGbFromStoredValue (int value) noexcept;

// The limit in GB an element holds: its attribute "maxCacheSizeGb" (exactly that
// name) read as C's atoi reads text, then mapped as above; 2 without the attribute.
int sizeGbFromElement (const juce::XmlElement& element);

// The user's limit in GB (1, 2, 4 or 8). Reads the section; without it, reads the
// legacy file (root tag "CacheSettings", ignoring case), stores its root element as
// the section and deletes the file once the section is saved. With neither, 2.
int load();
} // namespace corvane::cache_settings
