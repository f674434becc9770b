/*
 * Walks the capture cells and, inside each, the round robins; every pass turns a cell into audio
 * through the capture function, then into files and regions through the writer. Checks that need
 * no audio come first, so a bad setup ends before any capture. Failures leave through one lambda,
 * which hands over the map only if at least one capture was written. The progress function doubles
 * as the cancel query, before each capture and during it.
 */
#include "creator/CreatorAutosampleRun.h"

#include "model/FolderCreation.h"
#include "project/CorvaneProjectName.h"

#include <cmath>
#include <limits>

namespace corvane::creator
{
namespace
{
const char* const cancelledText = "Capture cancelled.";
const char* const folderText = "Couldn't create the sampled audio cache folder.";

// The run folder as a folder: used when it exists, else created.
bool ensureRunFolder (const juce::File& folder)
{
    return folder_creation::ensureFolder (folder);
}

// The run's map before any capture: the defaults of a project's map with the run's
// instrument settings and its layers, all selected.
SampleMapProjectState makeRunMap (int roundRobinCount, bool captureRelease)
{
    SampleMapProjectState map;
    map.middleCStandard = MiddleCStandard::c4;
    map.velocitySensitivityDb = 0.0f;
    map.selectedLayerId = 1;
    CorvaneCreatorRoundRobin::appendLayerStates (map.layers, map.selectedLayerIds, roundRobinCount, captureRelease);
    return map;
}
} // namespace

int captureFileSampleRate (double captureSampleRate) noexcept
{
    // NaN and infinity have no int value, so they are caught before the cast.
    if (! std::isfinite (captureSampleRate))
        return 1;
    const double rounded = std::round (captureSampleRate); // halves away from zero
    // Capped before the cast, because converting a double above the int range is undefined.
    if (rounded >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return juce::jmax (1, (int) rounded);
}

CorvaneAutoSampleResult runAutosample (const AutosampleRunSettings& settings, const AutosampleCaptureFunction& capture,
                                       AutosampleStatusSink& status, const AutosampleProgressFunction& progress)
{
    CorvaneAutoSampleResult result;
    result.projectName = corvane::project_name::normalise (settings.projectName, "New Project");

    // The run's map so far: after a failure it holds what was captured (a partial map).
    SampleMapProjectState map;
    // Captures by reference, so it sees the count and the regions as they are when called. It
    // moves the map out, so each use has to return at once.
    const auto fail = [&result, &map] (const juce::String& text)
    {
        result.success = false;
        result.error = text;
        if (result.capturesMade > 0)
            result.sampleMap = std::move (map);
        return result;
    };

    const auto& plan = settings.planSettings;
    // The limited count is used for the layers, the total, the loop and the write requests, so
    // they agree even if the plan asks for 0 or 50.
    const int roundRobins = juce::jlimit (1, maximumRoundRobins, plan.roundRobinCount);
    const bool releaseWanted = plan.captureRelease && plan.noteLengthSeconds >= 0.1;

    if (settings.cells.isEmpty())
        return fail ("There are no capture cells to render.");
    // Cell i is read together with plan region i below, so unequal lists would run past the end of
    // the shorter one.
    if (settings.cells.size() != settings.planRegions.size())
        return fail ("Creator region state is out of sync with the capture plan.");
    if (! ensureRunFolder (settings.runFolder))
        return fail (folderText);
    if (! capture)
        return fail ("Capturing samples is not available in this version of Corvane.");

    map = makeRunMap (roundRobins, releaseWanted);

    const int total = settings.cells.size() * roundRobins;
    result.capturesPlanned = total;
    // Counts captures from 1 across both loops, so n - 1 are finished. With 2 cells and 3 round
    // robins, the second cell starts at n = 4 and fraction 3 / 6 = 0.5.
    int n = 1;

    // One capture's audio at a time. Its buffers keep their memory from one capture to
    // the next, so that each capture writes into pages already mapped rather than
    // faulting in fresh ones.
    realtime_capture::CreatorReleaseCapture captured;
    for (int i = 0; i < settings.cells.size(); ++i)
    {
        const auto& cell = settings.cells.getReference (i);
        const auto& planRegion = settings.planRegions.getReference (i);

        for (int r = 1; r <= roundRobins; ++r, ++n)
        {
            const double fraction = (double) (n - 1) / (double) total;
            if (progress && ! progress (fraction))
                return fail (cancelledText);

            juce::String error;
            if (! status.waitBeforeOnlineCaptureIfNeeded (settings.sourceMode, i, n - 1, total, r, roundRobins, progress, error))
                return fail (error);

            status.publishCapturing (i, n - 1, total, r, roundRobins);

            // The last argument avoids reallocation: the length drops to 0 while the memory stays,
            // and no samples of the previous capture can be written again.
            captured.sustain.setSize (captured.sustain.getNumChannels(), 0, false, false, true);
            captured.release.setSize (captured.release.getNumChannels(), 0, false, false, true);
            captured.sampleRate = 0.0;
            // Asks with the fraction from the start of this capture, so the reported share stands
            // still while it runs.
            const CorvaneCreatorAutosampleController::ShouldCancel shouldCancel = [&progress, fraction]
            { return progress && ! progress (fraction); };
            if (! capture (settings, releaseWanted, cell, captured, error, shouldCancel))
                return fail (error);

            CorvaneCreatorCaptureWriter::Request request;
            request.captureFolder = settings.runFolder;
            request.cell = cell;
            request.planRegion = planRegion;
            request.roundRobin = r;
            request.roundRobinCount = roundRobins;
            request.captureRelease = releaseWanted;
            request.sampleRate = captureFileSampleRate (captured.sampleRate);
            request.bitDepth = plan.fileBitRate;
            request.sustain = &captured.sustain;
            request.release = &captured.release;

            const auto written = CorvaneCreatorCaptureWriter::write (request, error);
            if (! written.has_value())
                return fail (error);

            // Regions and the counter change only after a successful write, so a partial map
            // matches capturesMade.
            map.regions.add (written->sustainRegion);
            if (written->releaseRegion.has_value())
                map.regions.add (*written->releaseRegion);
            ++result.capturesMade;

            status.publishFileCaptureComplete (i, r, roundRobins, n, total, written->sustainFile,
                                               written->sustainFile.getFileNameWithoutExtension(),
                                               captured.sustain.getNumChannels(), request.sampleRate);
        }
    }

    if (progress)
    {
        // The last point where a cancel counts; the answer to 1.0 is ignored.
        if (! progress (0.995))
            return fail (cancelledText);
        progress (1.0);
    }

    result.success = true;
    result.error = {};
    result.selectedTab = 0;
    result.sampleMap = std::move (map);
    return result;
}
} // namespace corvane::creator
