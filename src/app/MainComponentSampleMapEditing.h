#pragma once

#include "app/MainComponentCommandActions.h"

class SampleMapView;

// The Edit and Layers menu commands that the Sample Map page carries out: undo and
// redo, and the layer commands on the active or the selected layers. The page must
// outlive the actions (the main component owns both). Message thread only.
namespace main_component_sample_map_editing
{
void install (MainComponentCommandActions::SampleMap& actions, SampleMapView& page);
} // namespace main_component_sample_map_editing
