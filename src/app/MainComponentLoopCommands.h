#pragma once

#include "app/MainComponentCommandActions.h"

class SampleMapView;

// The loop items of the Samples menu as the Sample Map page carries them out: the
// three loop prompts, "Loop From Selection" and "Search Selection for Loop" on the
// waveform mirror, and the loop commands on the current selection. The page must
// outlive the actions (the main component owns both). Message thread only; the menu
// and the command table run them only while the Sample Map page is shown.
namespace main_component_loop_commands
{
void install (MainComponentCommandActions::SampleMap& actions, SampleMapView& page);
} // namespace main_component_loop_commands
