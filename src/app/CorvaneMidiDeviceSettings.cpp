/*
 * Reads and writes the chosen MIDI outputs as one XML section with a child element for each device
 * identifier. Loading takes the section when there is one and otherwise converts the older text
 * file; both routes clean the strings first and then keep the identifiers found in the current
 * device list. Saving applies the same device filter but not the cleaning.
 */
#include "app/CorvaneMidiDeviceSettings.h"

#include "app/CorvaneAppSettingsStore.h"
#include "app/CorvaneSettingsPaths.h"
#include "model/files/RegularFile.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace corvane::midi_device_settings
{
namespace
{
const char* const sectionTag = "MidiDeviceSettings";
const char* const entryTag = "SelectedMidiOutput";
const char* const legacyFileName = "midi-output-devices.txt";

// Returned by reference, so that setAvailableOutputsLookup replaces the very function that later
// lookups test and call.
AvailableOutputsLookup& availableOutputsLookup()
{
    static AvailableOutputsLookup lookup;
    return lookup;
}

juce::StringArray availableOutputIdentifiers()
{
    if (const auto& lookup = availableOutputsLookup())
        return lookup();

    juce::StringArray identifiers;
    for (const auto& device : juce::MidiOutput::getAvailableDevices())
        identifiers.add (device.identifier);
    return identifiers;
}

juce::StringArray cleaned (const juce::StringArray& entries)
{
    juce::StringArray result;
    for (const auto& entry : entries)
    {
        // Trimming comes before the duplicate check, so " a" and "a" end up as one entry.
        if (entry.containsNonWhitespaceChars())
            result.addIfNotAlreadyThere (entry.trim());
    }
    return result;
}

juce::XmlElement createSettingsXml (const juce::StringArray& identifiers)
{
    juce::XmlElement section (sectionTag);
    for (const auto& identifier : identifiers)
        section.createNewChildElement (entryTag)->setAttribute ("id", identifier);
    return section;
}
} // namespace

juce::StringArray normaliseSelectedMidiOutputIdentifiers (const juce::StringArray& identifiers)
{
    const auto available = availableOutputIdentifiers();

    juce::StringArray result;
    for (const auto& identifier : identifiers)
        if (available.contains (identifier, false))
            result.addIfNotAlreadyThere (identifier, false);

    return result;
}

juce::StringArray loadSelectedMidiOutputIdentifiers()
{
    // A section without entries still counts as found, so a selection the user emptied stays empty
    // and the older file is not consulted.
    if (auto section = app_settings_store::loadSection (sectionTag))
    {
        juce::StringArray stored;
        for (auto* child : section->getChildIterator())
            if (child->getTagName().equalsIgnoreCase (entryTag))
                stored.add (child->getStringAttribute ("id"));

        // The filtered list is not written back, so the identifier of an unplugged device stays in
        // the section until the next save.
        return normaliseSelectedMidiOutputIdentifiers (cleaned (stored));
    }

    // Only a regular file: reading a FIFO would block the start for ever.
    const auto legacyFile = settings_paths::getSettingsFile (legacyFileName);
    if (! corvane::isRegularFile (legacyFile))
        return {};

    juce::StringArray lines;
    lines.addLines (legacyFile.loadFileAsString());

    const auto identifiers = normaliseSelectedMidiOutputIdentifiers (cleaned (lines));
    // The section receives the filtered list, so devices absent during the migration are not
    // carried over. The list is returned whether or not this write succeeds.
    app_settings_store::saveMigratedSection (createSettingsXml (identifiers), legacyFile);
    return identifiers;
}

bool saveSelectedMidiOutputIdentifiers (const juce::StringArray& identifiers)
{
    const auto normalised = normaliseSelectedMidiOutputIdentifiers (identifiers);
    return app_settings_store::saveMigratedSection (createSettingsXml (normalised),
                                                    settings_paths::getSettingsFile (legacyFileName));
}

void setAvailableOutputsLookup (AvailableOutputsLookup lookup)
{
    availableOutputsLookup() = std::move (lookup);
}
} // namespace corvane::midi_device_settings
