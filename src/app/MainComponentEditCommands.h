#pragma once

#include "app/MainComponentCommandActions.h"

class SampleMapView;

// The Edit menu's region commands (Copy, Cut, Paste, Delete, Select All), the View
// menu's zoom of the Sample Map canvas and the Samples menu's remap items, as the
// Sample Map page carries them out. The page must outlive the actions (the main
// component owns both). Message thread only; the command table runs them only while
// the Sample Map page is shown and their commands are enabled.
namespace main_component_edit_commands
{
void install (MainComponentCommandActions& actions, SampleMapView& page);
} // namespace main_component_edit_commands
