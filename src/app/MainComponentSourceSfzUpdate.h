#pragma once

#include "model/SampleMapProjectState.h"
#include "model/SampleMapRegionList.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class SampleMapView;

// The File menu's "Update SFZ" as the main component holds it: the enable rule and
// the action over a capture of the sample map, with the outcome handed to the main
// component (a prompt on failure, the recent files on success; success is otherwise
// silent). The project's saved state is left alone: the update writes the SFZ, not
// the project.
//
// Message thread only.
namespace main_component_source_sfz_update
{
struct Services
{
    // The sample-map part of the project as it would be saved (regions and layers).
    std::function<SampleMapProjectState()> capture;
    // The page's own regions, read in place by the enable rule, which the menu asks on
    // every check: it looks at sources only, up to the first linked region, and copies
    // nothing. The array must outlive the installed command. Without it the rule reads
    // a capture.
    std::function<const SampleMapRegionList&()> liveRegions;
    // Shows a failure's message (title "Update SFZ").
    std::function<void (const juce::String& message)> showFailure;
    // Told the updated SFZ after a success.
    std::function<void (const juce::File& sfzFile)> onUpdated;
    // Asks whether the read-only SFZ may be replaced (title "Update SFZ", "Replace",
    // "Cancel"); `answer` gets true for "Replace" (the update then runs again on a
    // fresh capture and replaces the file) and false otherwise. Empty: the update
    // fails with "The source SFZ file is read-only.".
    std::function<void (const juce::String& message, std::function<void (bool replace)> answer)> askToReplace;
};

// The question asked about a read-only SFZ.
juce::String readOnlyQuestion (const juce::File& sfzFile);

// The command: the main component answers the File menu's enable rule and runs the
// update through it (MainComponent::canUpdateSourceSfz and updateSourceSfz).
class SourceSfzUpdate
{
public:
    explicit SourceSfzUpdate (Services services);

    // Whether a linked region's source SFZ can be updated now.
    bool canUpdate() const;
    // Rewrites the source SFZ, asking first when it is read-only; the outcome goes to
    // the services.
    void run();

private:
    std::shared_ptr<Services> services;
};
} // namespace main_component_source_sfz_update
