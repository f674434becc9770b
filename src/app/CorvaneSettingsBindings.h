#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// What the settings dialog's controls do to the stored settings, without a window:
// the cache limit, the arranger's sample-maps folder and the window-size option are
// saved to their sections of the settings file, the imported-audio cache is emptied,
// and the values the dialog opens with are read, with a sentence for each stored
// value that could not be used. The main component calls these and shows their
// sentences. Message thread only (they read and write the settings file).
namespace corvane::settings_bindings
{
// What one change did: `message` is one full sentence for the user, empty when there
// is nothing to say.
struct Outcome
{
    bool ok = true;
    juce::String message;
};

// 1, 2, 4 and 8 stay; every other value becomes 2.
int normaliseCacheSizeGb (int sizeGb) noexcept;

// Saves "CacheSettings" with "maxCacheSizeGb" = the normalised value (the legacy
// "cache-settings.xml" is first migrated by the load, and deleted once the section is
// saved), then runs the cache maintenance whether or not the save succeeded, so a
// smaller limit prunes the cache at once. The maintenance never deletes `inUse` (the
// files the map, undo, redo and the clipboard use).
Outcome saveCacheSize (int sizeGb, const std::vector<juce::File>& inUse = {});

// Saves "PerrowNativeSettings" with "sampleMapsPath" = the normalised text; deletes the
// legacy "perrow-native-settings.xml" once that succeeded.
Outcome savePerrowNativePath (const juce::String& pathText);

// Replaces "alwaysStartWithDefaultWindowSize" in "WindowSettings", keeping the width.
Outcome saveAlwaysStartWithDefaultWindowSize (bool alwaysDefault);

// The sentence for a display option of the Sample Map page that could not be saved.
juce::String displayOptionNotSavedMessage();

// The sentence for a MIDI output selection that could not be saved.
juce::String midiOutputsNotSavedMessage();

// The sentence for a recent-project list that could not be saved.
juce::String recentProjectsNotSavedMessage();

// Of the given files (the samples and cache files the open map plays), those that
// lie inside the imported-audio cache, each once.
juce::Array<juce::File> filesInsideImportedAudioCache (const juce::Array<juce::File>& files);

// The question asked before the cache is emptied while the open map plays `count`
// of its files from the imported-audio cache and undo, redo or the clipboard can bring
// back `elsewhereCount` more from it. Only files that go are counted: the captures of
// the sampled-audio cache that anything names stay.
juce::String clearCacheInUseQuestion (int count, int elsewhereCount = 0);

// Empties the imported-audio cache (corvane::imported_audio_cache::clearAll): on
// success the message is "Imported audio cache cleared.", else the failure.
Outcome clearImportedAudioCache();

// What Clear Cache says once it has emptied both caches: the imported-audio cache
// whole and the sampled-audio cache but for the captures it kept (those that the map,
// undo, redo, the clipboard, a saved project or a run in progress name), when it kept
// any.
juce::String cachesClearedMessage (bool capturesKept);

// The stored values the dialog opens with, and one sentence for each stored value
// that was skipped (a settings file that cannot be read, a cache limit that is not 1,
// 2, 4 or 8, an arranger folder that does not exist).
struct DialogValues
{
    int cacheSizeGb = 2;
    bool alwaysStartWithDefaultWindowSize = true;
    juce::StringArray skipped;
};

// `perrowNativePathText` is the main component's current arranger path text.
DialogValues loadDialogValues (const juce::String& perrowNativePathText);
} // namespace corvane::settings_bindings
