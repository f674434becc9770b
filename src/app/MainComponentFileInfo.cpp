/*
 * Turns a selection into short display texts, in two independent forms. describeSampleMapSelection
 * gives file name, sample rate and bit depth, and fills whatever is still empty with defaults as
 * its last step. describeCreatorSelection gives the root, note range and velocity range of one
 * cell, or empty texts when there is nothing to show. Both work from their arguments alone and
 * reach bit depths and cells through callbacks, which may be null.
 */
#include "app/MainComponentFileInfo.h"
#include "model/SampleMapRegionList.h"

#include "samplemap/SampleMapFileInfoLabels.h"

namespace main_component_file_info
{
namespace
{
// The last path component, for '/' and '\' alike: region paths come from project
// files written on other systems too.
juce::String fileNameOfPath (const juce::String& path)
{
    // The later separator wins, so a/b\c.wav gives c.wav. With neither present both searches
    // return -1, and substring (0) keeps the whole path.
    const int slash = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return path.substring (slash + 1);
}

int probeRegionFile (const SampleMapRegion& region, const BitDepthProbe& probe)
{
    // 0 stands for an unknown depth, which the callers skip. Relative paths are turned away
    // because juce::File expects an absolute one.
    if (probe == nullptr || ! juce::File::isAbsolutePath (region.filePath))
        return 0;
    return probe (juce::File (region.filePath));
}

juce::String bitDepthText (int bits)
{
    return juce::String (bits) + " bit";
}

void replaceEmptyWithDefaults (FileModeTexts& texts)
{
    if (texts.fileText.isEmpty())
        texts.fileText = defaultFileText;
    if (texts.sampleRateText.isEmpty())
        texts.sampleRateText = defaultSampleRateText;
    if (texts.bitDepthText.isEmpty())
        texts.bitDepthText = defaultBitDepthText;
}
} // namespace

juce::String describeKey (int key, MiddleCStandard middleC)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Clamped before the remainder is taken, as a negative key would give a negative index into
    // names.
    const int k = sample_map_limits::note.clamp (key);
    // Key 60 gives 60 % 12 = 0, so C, and 60 / 12 = 5: C3 under the c3 standard (5 - 2), otherwise
    // C4 (5 - 1).
    return juce::String (names[k % 12]) + juce::String (k / 12 - (middleC == MiddleCStandard::c3 ? 2 : 1));
}

FileModeTexts describeSampleMapSelection (const SampleMapRegionList& regions,
                                          const juce::Array<int>& selectedIndices,
                                          const SampleEditorSampleInfo& editorSample,
                                          const BitDepthProbe& probeBitDepth)
{
    using sample_map_file_info_labels::formatSampleRateLabel;
    FileModeTexts texts;

    if (selectedIndices.isEmpty())
    {
        // With nothing selected the editor's sample is described instead. Its name needs only a
        // file, but rate and depth also need audio to be held.
        if (editorSample.file != juce::File())
            texts.fileText = editorSample.file.getFileName();

        if (editorSample.holdsAudio())
        {
            if (editorSample.sampleRate > 0.0)
                texts.sampleRateText = formatSampleRateLabel (editorSample.sampleRate);
            if (editorSample.bitDepth > 0)
                texts.bitDepthText = bitDepthText (editorSample.bitDepth);
        }
    }
    else if (selectedIndices.size() == 1)
    {
        const int index = selectedIndices.getFirst();
        // An index outside the list is not read; the defaults then stand in.
        if (juce::isPositiveAndBelow (index, regions.size()))
        {
            const auto& region = regions.getReference (index);
            // An empty path, or one ending in a separator, yields no file name, so the region's
            // own name is used.
            texts.fileText = fileNameOfPath (region.filePath);
            if (texts.fileText.isEmpty())
                texts.fileText = region.name;

            if (region.sampleRate > 0)
                texts.sampleRateText = formatSampleRateLabel (region.sampleRate);

            if (const int bits = probeRegionFile (region, probeBitDepth); bits > 0)
                texts.bitDepthText = bitDepthText (bits);
        }
    }
    else
    {
        texts.fileText = "Multiple Samples Selected";

        // Unknown values are treated differently: a rate of 0 is compared like any other, so 44100
        // and 0 give "MUL", while a depth of 0 is skipped, so 24, 0 and 24 give "24 bit".
        bool haveRate = false, ratesDiffer = false;
        int firstRate = 0;
        bool haveDepth = false, depthsDiffer = false;
        int firstDepth = 0;

        for (const int index : selectedIndices)
        {
            if (! juce::isPositiveAndBelow (index, regions.size()))
                continue;

            const auto& region = regions.getReference (index);
            if (! haveRate)
            {
                haveRate = true;
                firstRate = region.sampleRate;
            }
            else if (region.sampleRate != firstRate)
            {
                ratesDiffer = true;
            }

            if (const int bits = probeRegionFile (region, probeBitDepth); bits > 0)
            {
                if (! haveDepth)
                {
                    haveDepth = true;
                    firstDepth = bits;
                }
                else if (bits != firstDepth)
                {
                    depthsDiffer = true;
                }
            }
        }

        if (ratesDiffer)
            texts.sampleRateText = "MUL";
        else if (haveRate && firstRate > 0)
            texts.sampleRateText = formatSampleRateLabel (firstRate);

        if (depthsDiffer)
            texts.bitDepthText = "MUL";
        else if (haveDepth)
            texts.bitDepthText = bitDepthText (firstDepth);
    }

    replaceEmptyWithDefaults (texts);
    return texts;
}

RegionModeTexts describeCreatorSelection (int primaryIndex, const juce::Array<int>& selectedIndices,
                                          int numCells, const PlanCellLookup& cellAt, MiddleCStandard middleC)
{
    // A primary index of 0 or more wins even if it isn't among the selected ones. The -1 for an
    // empty selection fails the range check below.
    const int index = primaryIndex >= 0 ? primaryIndex : (selectedIndices.isEmpty() ? -1 : selectedIndices.getFirst());

    // Tested before the count, so an index out of range gives empty texts even when several cells
    // are selected.
    if (selectedIndices.isEmpty() || ! juce::isPositiveAndBelow (index, numCells) || cellAt == nullptr)
        return {};

    if (selectedIndices.size() >= 2)
        return { "Multiple Selection", {}, {} };

    const auto cell = cellAt (index);
    RegionModeTexts texts;
    texts.rootText = cell.captureName.trim();
    // A name of only spaces counts as empty after the trim. The fallback shows the key as a
    // number, such as "Root 60", not as a note name.
    if (texts.rootText.isEmpty())
        texts.rootText = "Root " + juce::String (sample_map_limits::note.clamp (cell.rootKey));

    // Under the c3 standard, keys 48 to 59 read "Note C2 to B2".
    texts.noteRangeText = "Note " + describeKey (cell.lowKey, middleC) + " to " + describeKey (cell.highKey, middleC);
    texts.velocityRangeText = "Vel " + juce::String (cell.lowVelocity) + " to " + juce::String (cell.highVelocity);
    return texts;
}
} // namespace main_component_file_info
