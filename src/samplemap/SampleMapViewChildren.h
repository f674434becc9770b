#pragma once

#include "samplemap/SampleMapInstrumentPanel.h"
#include "samplemap/SampleMapLayerPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The side panels of the Sample Map page as far as the page builds and wires them
// today. Each keeps the names the page talks to; what a panel shows and edits beyond
// that comes with the panel itself. A control with nothing behind it yet is shown
// disabled. Message thread only.

// The region properties: layout mode 0 is the mapping column, 1 the processing strip
// with the "Zero Crossing" and "Zoom Waveform" toggles.
class SampleMapRegionPropertiesPanel : public juce::Component
{
public:
    SampleMapRegionPropertiesPanel();

    int layoutMode = 0;
    // Sets the mode, shows the controls of that mode, lays them out and repaints.
    void setLayoutMode (int mode);

    juce::ToggleButton zeroCrossingToggle { "Zero Crossing" };
    juce::ToggleButton zoomWaveformToggle { "Zoom Waveform" };

    // Called with the toggle's new state when the user clicks it.
    std::function<void (bool)> onZeroCrossingChanged;
    std::function<void (bool)> onZoomWaveformChanged;

    void paint (juce::Graphics&) override;
    void resized() override;
};
