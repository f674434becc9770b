#pragma once

#include "model/SampleMapModes.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// The Sample Map page's display options, kept as the settings section "CorvaneUi",
// and the one-time migration of the older per-feature file "ui-settings.xml".
// The page reaches the settings file only through a Storage, so tests and the
// application choose the store. Message thread.
namespace sample_map_ui_settings
{
inline const juce::String sectionTag { "CorvaneUi" };
inline const juce::String legacyFileName { "ui-settings.xml" };
inline constexpr float defaultVelocitySensitivityDb = -30.0f;

struct Values
{
    MiddleCStandard middleCStandard = MiddleCStandard::c4;
    bool selectRegionWithMidi = false;
    bool showRegionNames = false;
    float velocitySensitivityDb = defaultVelocitySensitivityDb; // not clamped here
    bool previewZeroCrossingEnabled = true;
    bool previewWaveformZoomEnabled = false;

    bool operator== (const Values&) const = default;
};

// Where the section lives. The application passes corvane::app_settings_store and the
// settings folder; an empty function reads as nothing stored and makes every save fail.
struct Storage
{
    std::function<std::unique_ptr<juce::XmlElement> (const juce::String& tag)> loadSection;
    std::function<bool (const juce::XmlElement& section)> saveSection;
    // The legacy "ui-settings.xml" (it need not exist).
    std::function<juce::File()> legacyFile;
};

// The six attributes of `element` (whatever its tag), each missing one at its default:
// "middleC" is C3 only for exactly "yamaha"; a flag is true when its first non-blank
// character is 1, t, T, y or Y; "velocitySensitivityDb" that is not a finite number
// (nan, inf) counts as missing.
Values readAttributes (const juce::XmlElement& element);

// A fresh "CorvaneUi" element with the six attributes in their order.
std::unique_ptr<juce::XmlElement> makeSection (const Values& values);

// The stored values: the section when there is one; else, when the legacy file exists
// as a file and parses, its root's attributes, which are then saved as a fresh
// "CorvaneUi" section, the legacy file being deleted only once that save succeeded
// (otherwise it stays and is read again next time). Anything missing or unreadable
// gives the defaults, without a word.
Values load (const Storage& storage);

// Saves the section; when that succeeded deletes the legacy file if it is still
// there. Returns whether the section was saved.
bool save (const Values& values, const Storage& storage);
} // namespace sample_map_ui_settings
