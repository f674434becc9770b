#pragma once

#include <juce_core/juce_core.h>

// The main window's size preference, kept in the settings section "WindowSettings"
// (attributes "alwaysStartWithDefaultWindowSize", "1" or "0", and
// "lastWindowWidth", pixels). The older file "window-settings.xml" with the same
// element as its root is migrated into the section by the first load that finds no
// section.
//
// Message thread only. Every call reads the settings file anew; a failed load reads
// as nothing stored, and a save says whether it was written.
namespace corvane::window_settings
{
constexpr int minimumWindowWidth = 700;
constexpr int maximumWindowWidth = 3200;
constexpr int defaultWindowWidth = 1500;

struct Settings
{
    // Open the window at the default width on every start instead of the last width.
    bool alwaysStartWithDefaultWindowSize = true;
    // The window's last width in pixels, minimumWindowWidth..maximumWindowWidth.
    int lastWindowWidth = defaultWindowWidth;

    bool operator== (const Settings&) const = default;
};

// The stored settings, or the defaults when there are none (an unreadable legacy
// file, or one with another root, is left alone).
Settings load();

// Saves the settings, the width clamped to its range. Returns whether they were saved.
bool writeSettings (const Settings& settings);

// The leading decimal integer of a text (optional blanks and sign first; 0 when
// there are no digits), saturated instead of overflowing, then clamped to the
// window-width range.
int parseWindowWidth (const juce::String& text);
} // namespace corvane::window_settings
