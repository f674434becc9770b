#pragma once

#include "samplemap/SampleMapLevelingUI.h"

class SampleMapView;

// Leveling of the page's active layer (the selected layer id, or the last selected
// layer when that is below 1). The "Leveling" button of the process strip switches it
// off (every gain of the layer cleared, one undo step) or opens the prompt; the
// prompt's "Scan" measures every region of the layer behind a progress window
// ("Leveling") and, on success, sets their gains and switches leveling on as one undo
// step (or none inside a property drag that already took one). A failure shows its
// message under "Leveling" and changes nothing. Message thread, except the job.
namespace sample_map_leveling_commands
{
void toggleLeveling (SampleMapView& page);
void showLevelingPrompt (SampleMapView& page);
void runLevelingScan (SampleMapView& page, const SampleMapLevelingPromptValues& values);
} // namespace sample_map_leveling_commands
