#pragma once

#include "model/SampleMapImportedSampleInfo.h"
#include "model/SampleMapModes.h"
#include "model/SampleMapRegionList.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

// What one automap command learned about one region. A key range counts only when
// both of its ends are present (in either order), and so does a velocity range.
struct SampleMapAutomapDescriptor
{
    int regionIndex = -1;
    std::optional<int> keyLow;
    std::optional<int> keyHigh;
    // The region's root; without a key range it also decides the keys (the keyboard is
    // shared between the roots of all descriptors of a call).
    std::optional<int> rootKey;
    std::optional<int> velLow;
    std::optional<int> velHigh;
    // Position on the velocity axis among the descriptors of the same key range (a
    // velocity or a rank: only its order and the midpoints count).
    std::optional<int> velocityOrder;
    // The root to write, before rootKey.
    std::optional<int> rootOverride;
};

// The choices of the "Automap by File Name" prompt.
struct SampleMapAutomapPromptValues
{
    juce::String separators;         // at most three characters
    int noteStructureIndex = -1;     // token holding the note, -1 for none
    int velocityStructureIndex = -1; // token holding the velocity, -1 for none
    bool rememberSettings = false;

    bool operator== (const SampleMapAutomapPromptValues&) const = default;
};

// The automaps' layout and the descriptors of the file-name and metadata automaps.
// Plain functions over values; message thread in the editor.
namespace sample_map_automap_operations
{
// Turns the descriptors into key ranges, velocity ranges and roots (writing only
// lowNote, highNote, lowVelocity, highVelocity and rootNote, each 0..127): roots
// without key ranges share the keyboard at their midpoints (the lower root takes the
// middle key), descriptors with a velocity order and the same key range share the
// velocities 0..127 in that order. Regions not named are neither read for layout nor
// written; an index outside the array changes nothing. True when a region changed.
bool applyDescriptors (SampleMapRegionList& regions, const juce::Array<SampleMapAutomapDescriptor>& descriptors);

// The file name of a path without its folder and extension ("" for an empty path).
juce::String fileStem (const juce::String& path);

// The name the prompt analyses: the primary region's file stem when the primary index
// is valid, else the first valid selected one's, else "".
juce::String exampleName (const SampleMapRegionList& regions, const juce::Array<int>& selection, int primaryIndex);

// The separators guessed from an example name: the characters that are neither letter
// nor digit nor '#' outside the note and velocity found with "_- ", in order of first
// appearance, at most three; "_- " when there are none.
juce::String detectSeparators (const juce::String& example);

// One descriptor for each selected region (in selection order) whose file stem yields
// a note: the note from the chosen token when it holds one, the velocity likewise,
// whatever is still missing from the whole name. Keys, root and root override are the
// note; the velocity, when found, orders the velocity layers.
juce::Array<SampleMapAutomapDescriptor> buildFileNameDescriptors (const juce::Array<int>& selection,
                                                                  const SampleMapRegionList& regions,
                                                                  const SampleMapAutomapPromptValues& values,
                                                                  MiddleCStandard middleC);

// The descriptor of the mapping values of one sample file, or nothing when it has none.
std::optional<SampleMapAutomapDescriptor> descriptorFromSampleInfo (int regionIndex, const SampleMapImportedSampleInfo& info);

// Reads a sample file's record; nothing when it can't be read.
using SampleInfoReader = std::function<std::optional<SampleMapImportedSampleInfo> (const juce::File&)>;

// One descriptor for each selected region (in selection order) whose file reads and
// holds a key, velocity or root value.
juce::Array<SampleMapAutomapDescriptor> buildMetadataDescriptors (const juce::Array<int>& selection,
                                                                  const SampleMapRegionList& regions,
                                                                  const SampleInfoReader& read);
} // namespace sample_map_automap_operations

// The prompt's remembered choices, in the settings section "SampleMapAutomapPromptSettings".
namespace sample_map_automap_prompt_settings
{
inline constexpr const char* sectionTag = "SampleMapAutomapPromptSettings";

// The values the prompt opens with: detected from the example (separators, then the
// token indices of that structure), replaced by what the section holds when its
// "rememberSettings" is true (a non-empty "separators", cut to three characters, and
// each index that is present). `stored` may be null.
SampleMapAutomapPromptValues initialValues (const juce::String& example, const juce::XmlElement* stored);

// The section with its four attributes.
std::unique_ptr<juce::XmlElement> makeSection (const SampleMapAutomapPromptValues& values);
} // namespace sample_map_automap_prompt_settings
