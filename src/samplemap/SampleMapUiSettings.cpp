/*
 * Converts the page's display options to and from XML attributes and decides which stored copy
 * counts. load asks the Storage for the section first and falls back to the legacy file, whose
 * values go through the same readAttributes and makeSection. save writes the section before
 * removing the legacy file, so a failed write doesn't cost the older copy.
 */
#include "samplemap/SampleMapUiSettings.h"

#include "model/XmlDepthLimit.h"

#include <cmath>

namespace sample_map_ui_settings
{
namespace
{
// Shared by readAttributes and makeSection. Changing a name makes values already stored under the
// old one read as missing.
const juce::Identifier middleCAttribute { "middleC" };
const juce::Identifier selectRegionWithMidiAttribute { "selectRegionWithMidi" };
const juce::Identifier showRegionNamesAttribute { "showRegionNames" };
const juce::Identifier velocitySensitivityAttribute { "velocitySensitivityDb" };
const juce::Identifier zeroCrossingAttribute { "previewZeroCrossingEnabled" };
const juce::Identifier waveformZoomAttribute { "previewWaveformZoomEnabled" };

bool readFlag (const juce::XmlElement& element, const juce::Identifier& name, bool defaultValue)
{
    // A missing attribute takes the default, but one that is present and blank is false, even
    // where the default is true.
    if (! element.hasAttribute (name.toString()))
        return defaultValue;

    const auto text = element.getStringAttribute (name).trimStart();
    // Only the first character decides: "True" and "yes" are true, "on" is false.
    const auto first = text.isEmpty() ? 0 : text[0];
    return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
}

juce::File legacyFileOf (const Storage& storage)
{
    return storage.legacyFile ? storage.legacyFile() : juce::File();
}
} // namespace

Values readAttributes (const juce::XmlElement& element)
{
    Values values;
    // The comparison is exact, so "Yamaha" gives C4, as does a missing value.
    values.middleCStandard = element.getStringAttribute (middleCAttribute) == "yamaha" ? MiddleCStandard::c3
                                                                                       : MiddleCStandard::c4;
    values.selectRegionWithMidi = readFlag (element, selectRegionWithMidiAttribute, false);
    values.showRegionNames = readFlag (element, showRegionNamesAttribute, false);

    // A non-finite value would reach the sampler's gain arithmetic as nan: it counts as
    // missing.
    const double sensitivity = element.getDoubleAttribute (velocitySensitivityAttribute, defaultVelocitySensitivityDb);
    values.velocitySensitivityDb = std::isfinite (sensitivity) && std::isfinite ((float) sensitivity)
                                       ? (float) sensitivity
                                       : defaultVelocitySensitivityDb;

    values.previewZeroCrossingEnabled = readFlag (element, zeroCrossingAttribute, true);
    values.previewWaveformZoomEnabled = readFlag (element, waveformZoomAttribute, false);
    return values;
}

std::unique_ptr<juce::XmlElement> makeSection (const Values& values)
{
    auto section = std::make_unique<juce::XmlElement> (sectionTag);
    section->setAttribute (middleCAttribute, values.middleCStandard == MiddleCStandard::c3 ? "yamaha" : "roland");
    section->setAttribute (selectRegionWithMidiAttribute, values.selectRegionWithMidi ? "1" : "0");
    section->setAttribute (showRegionNamesAttribute, values.showRegionNames ? "1" : "0");
    section->setAttribute (velocitySensitivityAttribute, (double) values.velocitySensitivityDb);
    section->setAttribute (zeroCrossingAttribute, values.previewZeroCrossingEnabled ? "1" : "0");
    section->setAttribute (waveformZoomAttribute, values.previewWaveformZoomEnabled ? "1" : "0");
    return section;
}

Values load (const Storage& storage)
{
    // A stored section settles the matter: the legacy file is then neither read nor deleted here.
    if (storage.loadSection)
        if (const auto section = storage.loadSection (sectionTag))
            return readAttributes (*section);

    const auto legacy = legacyFileOf (storage);
    if (! legacy.existsAsFile())
        return {};

    // A legacy file that can't be parsed stays on disk, and the defaults are not saved over
    // anything.
    const auto root = corvane::xml_depth_limit::parseFile (legacy);
    if (root == nullptr)
        return {};

    // Only the six values move over, under the section's own tag: the legacy root's
    // tag may name another section of the settings file, which must stay untouched.
    const auto values = readAttributes (*root);
    // The values read are returned even when this save fails.
    if (storage.saveSection && storage.saveSection (*makeSection (values)))
        legacy.deleteFile();
    return values;
}

bool save (const Values& values, const Storage& storage)
{
    if (! storage.saveSection || ! storage.saveSection (*makeSection (values)))
        return false;

    // A leftover legacy file would be read again by load if the section ever went missing,
    // bringing back old values.
    if (const auto legacy = legacyFileOf (storage); legacy.existsAsFile())
        legacy.deleteFile();
    return true;
}
} // namespace sample_map_ui_settings
