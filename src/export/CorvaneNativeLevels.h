#pragma once

#include "export/CorvaneExportSettings.h"
#include "project/CorvaneProjectDocument.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

// The levels the arranger-native maps can't hold: their region record has no volume,
// and the map no instrument volume, so every region plays its rendered file at 0 dB
// there.
//
// Plain functions; any thread.
namespace corvane::native_levels
{
// The level in dB a region plays at in the map, apart from its audio: its volume plus
// the instrument volume (limited to -60..0 dB, as the map plays it).
int mapLevelDb (int regionVolumeDb, int instrumentVolumeDb) noexcept;

// The name an export's closing sentences give region `index` (0-based) of the map: its
// name, else its file's name, else "Region N" (N = index + 1).
juce::String regionName (const SampleMapRegionProjectState& region, int index);

// The regions of an export with arranger-native maps that lose something there: those
// `lostOf` gives a detail for (appended to the name; empty for none), leaving out the
// regions of note-off layers, which the native maps leave out. A region is named by
// regionName.
struct LostRegions
{
    int count = 0;
    juce::StringArray names; // the first five, each with its detail

    // "a, b, c, d, e and N more", or the names alone when all are named.
    juce::String list() const;
};
LostRegions findLost (const CorvaneProjectDocument::Data& project,
                      const std::function<std::optional<juce::String> (const SampleMapRegionProjectState&)>& lostOf);

// The sentence that closes an export with arranger-native maps when some of their
// regions play at another level than in the map, naming those regions with their level
// (at most five names, then how many more); empty when every region plays at 0 dB in the
// map too. Regions of note-off layers, which the native maps leave out, are not named.
juce::String describeLost (const CorvaneProjectDocument::Data& project, const corvane::export_settings::Settings& settings);
} // namespace corvane::native_levels
