#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The user's selection of MIDI outputs, kept in the settings section
// "MidiDeviceSettings" as framework device identifiers (not display names), in
// selection order. The older file "midi-output-devices.txt" (one identifier a line)
// is migrated into the section by the first load that finds no section.
//
// Message thread only. Every call reads the settings file anew; a failed load reads
// as nothing stored, and a save says whether it was written.
namespace corvane::midi_device_settings
{
// The stored selection, cleaned (blank entries dropped, entries trimmed, exact
// duplicates removed) and limited to the outputs available now.
juce::StringArray loadSelectedMidiOutputIdentifiers();

// Saves the selection, limited to the outputs available now; after a successful
// save the legacy file is deleted. Returns whether the selection was saved.
bool saveSelectedMidiOutputIdentifiers (const juce::StringArray& identifiers);

// Keeps, in the given order and once each, the identifiers that exactly
// (case-sensitively) match an output available now.
juce::StringArray normaliseSelectedMidiOutputIdentifiers (const juce::StringArray& identifiers);

// The identifiers of the MIDI outputs available now. By default the framework's
// device list; tests install a fixed list. An empty function restores the default.
using AvailableOutputsLookup = std::function<juce::StringArray()>;
void setAvailableOutputsLookup (AvailableOutputsLookup lookup);
} // namespace corvane::midi_device_settings
