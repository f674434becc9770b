#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the Sample Map page places its children, in the page's own units: a left
// column (canvas over the waveform mirror, the processing strip below) and a right
// column of 292 units (layer list, the scrolling mapping column, the instrument
// panel), an outer margin of 8 and gaps of 4. Plain arithmetic; any thread.
namespace sample_map_view_layout
{
struct Placement
{
    juce::Rectangle<int> canvas;
    juce::Rectangle<int> waveform;
    juce::Rectangle<int> toast;
    juce::Rectangle<int> processPanel; // the second properties panel (processing strip)
    juce::Rectangle<int> layerPanel;
    juce::Rectangle<int> viewport; // holds the first properties panel (mapping column)
    juce::Rectangle<int> instrumentPanel;
    int rightColumnWidth = 0; // the width of the viewport's content
};

constexpr int margin = 8;
constexpr int rightColumnWidth = 292;
constexpr int topAreaHeight = 828;
constexpr int waveformHeight = 176;
// The viewport's content: the mapping column (first-group mode) or the processing
// strip (second-group mode).
constexpr int mappingPanelHeight = 330;
constexpr int processPanelHeight = 106;

Placement compute (int width, int height) noexcept;
} // namespace sample_map_view_layout
