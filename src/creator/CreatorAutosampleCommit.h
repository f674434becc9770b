#pragma once

#include "model/SampleMapProjectState.h"

// The Add of a finished autosampling run to the sample map that is there, as a pure
// function of the two maps.
namespace corvane::creator
{
// The map with the run's layers and regions appended. Run layers get fresh ids from
// the highest id of the map plus one (at least 1; gaps below stay free) and names that
// no layer has yet, compared without regard to case: the name trimmed ("Layer" when
// blank), else with " 2", " 3", ... appended. Each run region moves to the new id of
// its layer (to the first new id when its layer is not one of the run's). The new
// layers and regions become the selection, the last of each the primary one.
// Everything else is the map's own. A run without layers keeps the selected layer.
SampleMapProjectState addRunToMap (SampleMapProjectState map, const SampleMapProjectState& run);
} // namespace corvane::creator
