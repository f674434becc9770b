#pragma once

#include "creator/CreatorPlanCellInfo.h"
#include "model/SampleMapRegionList.h"
#include "samplemap/SampleEditorSampleInfo.h"

#include <functional>

// The texts of the header's file information: in file mode what the Sample Map
// page has selected, in region mode the selected Creator plan cell. Plain values
// in, texts out. Any thread.
namespace main_component_file_info
{
inline const juce::String defaultFileText { "NO FILE" };
inline const juce::String defaultSampleRateText { "-- kHz" };
inline const juce::String defaultBitDepthText { "-- bit" };

struct FileModeTexts
{
    juce::String fileText = defaultFileText;
    juce::String sampleRateText = defaultSampleRateText;
    juce::String bitDepthText = defaultBitDepthText;

    bool operator== (const FileModeTexts&) const = default;
};

struct RegionModeTexts
{
    juce::String rootText;
    juce::String noteRangeText;
    juce::String velocityRangeText;

    bool operator== (const RegionModeTexts&) const = default;
};

using BitDepthProbe = std::function<int (const juce::File&)>;

// The Sample Map page: no selection shows the sample editor's sample, one region
// its file, several "Multiple Samples Selected" with "MUL" where rates or bit
// depths differ. probeBitDepth reads a file's bit depth (0 when it can't).
FileModeTexts describeSampleMapSelection (const SampleMapRegionList& regions,
                                          const juce::Array<int>& selectedIndices,
                                          const SampleEditorSampleInfo& editorSample,
                                          const BitDepthProbe& probeBitDepth);

using PlanCellLookup = std::function<CreatorPlanCellInfo (int index)>;

// The Creator page: the primary cell (else the first selected); "Multiple Selection"
// for several; all empty when nothing valid is selected.
// Keys are named as the keyboard names them under `middleC`.
RegionModeTexts describeCreatorSelection (int primaryIndex, const juce::Array<int>& selectedIndices,
                                          int numCells, const PlanCellLookup& cellAt, MiddleCStandard middleC);

// A key's name with sharps and the octave number that makes key 60 "C4" or "C3"
// (`middleC`); the key clamped to 0..127.
juce::String describeKey (int key, MiddleCStandard middleC);
} // namespace main_component_file_info
