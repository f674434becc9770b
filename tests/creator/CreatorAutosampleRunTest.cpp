// The Creator's autosampling run with stand-in captures: round robins and release
// layers, the progress it reports and the numbers of its captures, the rates its files
// are written at (read back by libsndfile), cancels before, inside and after a
// capture, and failures that keep the files written so far and hand them on as a
// partial map.

#include "creator/CreatorAutosampleRun.h"
#include "TestScratchFolder.h"
#include "model/SampleFileTestWav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace corvane::creator;

// Records what the run tells the page; never pauses.
class RecordingStatus final : public AutosampleStatusSink
{
public:
    bool waitBeforeOnlineCaptureIfNeeded (int sourceMode, int, int, int, int, int, const AutosampleProgressFunction&,
                                          juce::String&) override
    {
        // Returning true lets the run go on at once; the source mode is kept so a test can count
        // how often the run asked.
        waits.push_back (sourceMode);
        return true;
    }

    void publishCapturing (int cellIndex, int captureIndex, int captureCount, int roundRobin, int roundRobinCount) override
    {
        // The index arrives counted from 0 and is stored plus one, so that it compares directly
        // with the capture number of the completion call, which already counts from 1.
        capturing.push_back ({ cellIndex, captureIndex + 1, captureCount, roundRobin, roundRobinCount });
    }

    void publishFileCaptureComplete (int cellIndex, int roundRobin, int, int captureNumber, int captureCount,
                                     const juce::File& file, const juce::String& name, int channelCount, int sampleRate) override
    {
        // The three lists grow together, so entry k of each describes the same capture.
        completed.push_back ({ cellIndex, roundRobin, captureNumber, captureCount, channelCount, sampleRate });
        completedFiles.push_back (file);
        completedNames.push_back (name);
    }

    struct Capturing
    {
        // The order matters: the entries are filled by position from the braces in
        // publishCapturing.
        int cell, number, count, roundRobin, roundRobins;
    };
    struct Completed
    {
        // Filled by position too, in the order used by publishFileCaptureComplete.
        int cell, roundRobin, number, count, channels, rate;
    };
    std::vector<int> waits;
    std::vector<Capturing> capturing;
    std::vector<Completed> completed;
    std::vector<juce::File> completedFiles;
    std::vector<juce::String> completedNames;
};

// A capture that plays nothing: `frames` frames of a constant 0.25 (0.125 in the
// release), at `rate`.
struct FakeCapture
{
    // At the default rate 441 frames last 10 ms. The note length in the settings has no influence
    // on what this fake delivers.
    int frames = 441;
    int releaseFrames = 100;
    int channels = 2;
    double rate = 44100.0;
    // Calls count from 1, so -1 matches none and the default capture succeeds throughout.
    int failAt = -1;         // the 1-based call that fails
    int emptyReleaseAt = -1; // the 1-based call whose release has no frames
    // Runs inside the capture, after the call is recorded and before the failure check, so a test
    // can act while a capture is under way.
    std::function<void (int call, const CorvaneCreatorAutosampleController::ShouldCancel&)> during;
    // Entry 0 belongs to call 1; calls past the end of the list fall back to `rate`.
    std::vector<double> rates; // per call, when given

    int calls = 0;
    std::vector<CaptureCell> cells;
    std::vector<bool> releaseAsked;

    AutosampleCaptureFunction function()
    {
        // The returned function holds a pointer to this object and writes its counters, so the
        // object must stay in place and outlive the run.
        return [this] (const AutosampleRunSettings&, bool captureRelease, const CaptureCell& cell,
                       realtime_capture::CreatorReleaseCapture& capture, juce::String& error,
                       const CorvaneCreatorAutosampleController::ShouldCancel& shouldCancel)
        {
            // Counted before anything else, so the first call is number 1 for `during`, `failAt`
            // and `emptyReleaseAt` alike.
            ++calls;
            cells.push_back (cell);
            releaseAsked.push_back (captureRelease);
            if (during)
                during (calls, shouldCancel);
            // A failing call hands back an empty capture, a reason and false. The tests expect
            // that reason unchanged as the run's error.
            if (calls == failAt)
            {
                capture = {};
                error = "The instrument stopped.";
                return false;
            }
            capture.sustain.setSize (channels, frames);
            capture.sustain.clear();
            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::fill (capture.sustain.getWritePointer (c), 0.25f, frames);
            // The release has frames when it was asked for and this call is not the one chosen to
            // be empty. Otherwise the buffer gets zero channels as well as zero frames.
            const int tail = captureRelease && calls != emptyReleaseAt ? releaseFrames : 0;
            capture.release.setSize (tail > 0 ? channels : 0, tail);
            for (int c = 0; c < capture.release.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (capture.release.getWritePointer (c), 0.125f, tail);
            // The size check comes before the lookup, which keeps the index within the list: with
            // five rates, call 5 reads entry 4 and call 6 would take `rate`.
            capture.sampleRate = (size_t) calls <= rates.size() ? rates[(size_t) calls - 1] : rate;
            return true;
        };
    }
};

// `zones` zones of four keys from key 36 by `layers` velocity layers.
AutosampleRunSettings planOf (int zones, int layers, int roundRobins, const juce::File& folder)
{
    AutosampleRunSettings s;
    s.projectName = "Strings";
    s.planSettings.startMidiNote = 36;
    // The end note is inclusive, hence the minus one: three zones span keys 36 to 47, four keys
    // each.
    s.planSettings.endMidiNote = 36 + 4 * zones - 1;
    s.planSettings.noteStep = 4;
    s.planSettings.velocityLayers = layers;
    s.planSettings.roundRobinCount = roundRobins;
    s.planSettings.noteLengthSeconds = 0.5;
    s.planSettings.fileBitRate = 16;
    // The plan is built from the settings above, so they must be set first. Tests that later
    // switch on the release or shorten the note change the settings alone and leave regions and
    // cells as built here.
    s.planRegions = buildPlanRegions (s.planSettings, 36);
    // Cells are derived from the regions, which keeps the two lists in step; the run refuses lists
    // of different lengths.
    s.cells = buildCapturePlan (s.planRegions);
    s.runFolder = folder;
    return s;
}

juce::Array<juce::File> wavFilesIn (const juce::File& folder)
{
    // Looks in this folder alone, not in subfolders, and sorts because the order in which a folder
    // lists its files is not guaranteed.
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.wav");
    files.sort();
    return files;
}

class CreatorAutosampleRun : public testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so the status and the fake capture
    // start without records from another test.
    juce::File folder = test_scratch::freshFolder ("run");
    RecordingStatus status;
    FakeCapture capture;
};

TEST_F (CreatorAutosampleRun, RoundRobinsAreLimitedToOneToTen)
{
    struct Case
    {
        int asked;
        int capturesPerCell;
    };
    // Values on both sides of each limit: 0 and -3 are raised to 1, 11 is lowered to 10, and 1 and
    // 10 pass as they are.
    for (const auto& c : { Case { 0, 1 }, Case { -3, 1 }, Case { 1, 1 }, Case { 10, 10 }, Case { 11, 10 } })
    {
        SCOPED_TRACE (c.asked);
        // Each case writes to its own folder, so the count of files at the end belongs to that
        // case alone.
        const auto runFolder = folder.getChildFile ("rr" + juce::String (c.asked));
        FakeCapture fresh;
        RecordingStatus seen;
        const auto settings = planOf (2, 1, c.asked, runFolder);
        // Two zones by one velocity layer make two cells, so the totals below are twice the
        // captures per cell: asking for 11 round robins gives 20 captures, not 22.
        ASSERT_EQ (settings.cells.size(), 2);

        // An empty progress function is accepted; the run then goes through without reports or
        // cancels.
        const auto result = runAutosample (settings, fresh.function(), seen, {});

        ASSERT_TRUE (result.success) << result.error;
        EXPECT_EQ (fresh.calls, 2 * c.capturesPerCell);
        EXPECT_EQ (result.sampleMap.layers.size(), c.capturesPerCell);
        EXPECT_EQ (result.sampleMap.regions.size(), 2 * c.capturesPerCell);
        EXPECT_EQ (wavFilesIn (runFolder).size(), 2 * c.capturesPerCell);
    }
}

TEST_F (CreatorAutosampleRun, NotesShorterThanATenthOfASecondCaptureNoRelease)
{
    auto settings = planOf (3, 1, 2, folder);
    settings.planSettings.captureRelease = true;
    // The release is switched on, but 0.05 s is below the 0.1 s limit, so the run has to drop it
    // by itself.
    settings.planSettings.noteLengthSeconds = 0.05;

    const auto result = runAutosample (settings, capture.function(), status, {});

    ASSERT_TRUE (result.success) << result.error;
    for (const bool asked : capture.releaseAsked)
        EXPECT_FALSE (asked);
    // Two round robins, one layer each: ids 1 and 2, no release layer.
    ASSERT_EQ (result.sampleMap.layers.size(), 2);
    EXPECT_EQ (result.sampleMap.layers[0].id, 1);
    EXPECT_EQ (result.sampleMap.layers[1].id, 2);
    EXPECT_FALSE (result.sampleMap.layers[0].noteOffTrigger);
    EXPECT_FALSE (result.sampleMap.layers[1].noteOffTrigger);
    // Three cells by two round robins, with one note-on region each.
    EXPECT_EQ (result.sampleMap.regions.size(), 6);
    for (const auto& file : wavFilesIn (folder))
        EXPECT_FALSE (file.getFileName().endsWith ("-release.wav")) << file.getFileName();
}

TEST_F (CreatorAutosampleRun, ReportsProgressBeforeEveryCaptureAndClosesTheBar)
{
    const auto settings = planOf (15, 1, 2, folder);
    ASSERT_EQ (settings.cells.size(), 15);
    std::vector<double> reported;
    const auto result = runAutosample (settings, capture.function(), status, [&reported] (double f)
                                       {
                                           reported.push_back (f);
                                           return true; });

    ASSERT_TRUE (result.success) << result.error;
    // 30 reports before the captures plus two that close the bar, 0.995 and 1.0.
    ASSERT_EQ (reported.size(), 32u);
    // Report k comes before capture k, counted from 0, so it states what is already done: 0 at
    // first and 29/30 before the last capture.
    for (int k = 0; k < 30; ++k)
        EXPECT_DOUBLE_EQ (reported[(size_t) k], k / 30.0) << k;
    EXPECT_DOUBLE_EQ (reported[30], 0.995);
    EXPECT_DOUBLE_EQ (reported[31], 1.0);

    // Capture of cell i, round robin r is number i * 2 + r of 30, in that order.
    ASSERT_EQ (status.capturing.size(), 30u);
    ASSERT_EQ (status.completed.size(), 30u);
    for (int i = 0; i < 15; ++i)
        for (int r = 1; r <= 2; ++r)
        {
            // Lists count from 0 and captures from 1: cell 4, round robin 2 is capture 10 and sits
            // at index 9.
            const auto& seen = status.capturing[(size_t) (i * 2 + r - 1)];
            EXPECT_EQ (seen.cell, i);
            EXPECT_EQ (seen.roundRobin, r);
            EXPECT_EQ (seen.number, i * 2 + r);
            EXPECT_EQ (seen.count, 30);
            EXPECT_EQ (seen.roundRobins, 2);
            EXPECT_EQ (status.completed[(size_t) (i * 2 + r - 1)].number, i * 2 + r);
            EXPECT_EQ (capture.cells[(size_t) (i * 2 + r - 1)].cellIndex, i);
        }
    // The offline source: asked before every capture, never pausing here.
    EXPECT_EQ (status.waits, std::vector<int> (30, CorvaneCreatorAutosampleController::offlineSource));
}

TEST_F (CreatorAutosampleRun, ReleaseCapturesGoToTheirRoundRobinsLayers)
{
    // Two zones by two velocity layers make 4 cells; three round robins make 12 captures, and with
    // a release for each that comes to 24 files.
    auto settings = planOf (2, 2, 3, folder);
    settings.planSettings.captureRelease = true;
    ASSERT_EQ (settings.cells.size(), 4);

    const auto result = runAutosample (settings, capture.function(), status, {});

    ASSERT_TRUE (result.success) << result.error;
    EXPECT_EQ (result.projectName, "Strings");
    EXPECT_EQ (result.selectedTab, 0);
    const auto& map = result.sampleMap;
    ASSERT_EQ (map.layers.size(), 6);
    for (int r = 1; r <= 3; ++r)
    {
        // Each round robin owns a pair of layers, note-on first: round robin 2 has ids 3 and 4 at
        // indices 2 and 3.
        EXPECT_EQ (map.layers[2 * r - 2].id, 2 * r - 1);
        EXPECT_FALSE (map.layers[2 * r - 2].noteOffTrigger);
        EXPECT_EQ (map.layers[2 * r - 1].id, 2 * r);
        EXPECT_TRUE (map.layers[2 * r - 1].noteOffTrigger);
    }
    // All the run's layers are selected with the first as primary, while no region is. The Add to
    // an existing map makes its own selection instead.
    EXPECT_EQ (map.selectedLayerIds, (juce::Array<int> { 1, 2, 3, 4, 5, 6 }));
    EXPECT_EQ (map.selectedLayerId, 1);
    EXPECT_EQ (map.velocitySensitivityDb, 0.0f);
    EXPECT_TRUE (map.selectedRegionIndices.isEmpty());

    // Per capture: the note-on region, then its release, on layers 2r - 1 and 2r, with
    // the keys and velocities of the cell's plan region.
    ASSERT_EQ (map.regions.size(), 4 * 3 * 2);
    // Walks the regions in the order they were captured: cells outside, round robins inside, two
    // regions per step. The order in which the two references below are taken therefore matters.
    int at = 0;
    for (int i = 0; i < 4; ++i)
        for (int r = 1; r <= 3; ++r)
        {
            const auto& noteOn = map.regions[at++];
            const auto& release = map.regions[at++];
            // Cell i was planned from region i, so the same index finds the keys and velocities
            // that both captured regions must carry.
            const auto& planned = settings.planRegions.getReference (i);
            EXPECT_EQ (noteOn.layerId, 2 * r - 1);
            EXPECT_EQ (release.layerId, 2 * r);
            for (const auto* region : { &noteOn, &release })
            {
                EXPECT_EQ (region->lowNote, planned.lowNote);
                EXPECT_EQ (region->highNote, planned.highNote);
                EXPECT_EQ (region->lowVelocity, planned.lowVelocity);
                EXPECT_EQ (region->highVelocity, planned.highVelocity);
                EXPECT_EQ (region->rootNote, planned.rootNote);
            }
            const juce::File noteOnFile (noteOn.filePath), releaseFile (release.filePath);
            EXPECT_EQ (noteOnFile.getParentDirectory(), folder);
            // The release file shares the stem of its note-on file, so "RR2-x.wav" would be paired
            // with "RR2-x-release.wav".
            EXPECT_EQ (releaseFile.getFileName(), noteOnFile.getFileNameWithoutExtension() + "-release.wav");
            EXPECT_TRUE (noteOnFile.getFileName().startsWith ("RR" + juce::String (r) + "-")) << noteOnFile.getFileName();
            EXPECT_EQ (release.name, noteOn.name + " Release");

            const auto read = sample_file_test_wav::readWithSndfile (noteOnFile);
            ASSERT_TRUE (read.opened);
            EXPECT_EQ (read.info.frames, 441);
            EXPECT_EQ (read.info.channels, 2);
            // The plan writes 16-bit files, so the value read back may differ by one step of
            // 1/32768. Frame 200 lies inside the 441 captured, and channel 1 shows that the second
            // channel was written too.
            EXPECT_NEAR (read.sample (200, 1), 0.25f, 1.0f / 32768.0f);
            const auto tail = sample_file_test_wav::readWithSndfile (releaseFile);
            ASSERT_TRUE (tail.opened);
            EXPECT_EQ (tail.info.frames, 100);
            EXPECT_NEAR (tail.sample (50, 0), 0.125f, 1.0f / 32768.0f);
        }
    EXPECT_EQ (wavFilesIn (folder).size(), 24);
    // The status names each capture's note-on file by its stem.
    ASSERT_EQ (status.completedFiles.size(), 12u);
    // Completions are reported per capture, not per file: 12 entries for 24 files. Region 0 is the
    // first capture's note-on, so its path must match the first entry.
    EXPECT_EQ (status.completedFiles[0].getFullPathName(), map.regions[0].filePath);
    EXPECT_EQ (status.completedNames[0], status.completedFiles[0].getFileNameWithoutExtension());
}

TEST_F (CreatorAutosampleRun, AnEmptyReleaseGivesOnlyTheNoteOnFile)
{
    auto settings = planOf (2, 1, 1, folder);
    settings.planSettings.captureRelease = true;
    // The plan has two cells and one round robin, so call 2 is the capture of the second cell.
    capture.emptyReleaseAt = 2;

    const auto result = runAutosample (settings, capture.function(), status, {});

    ASSERT_TRUE (result.success) << result.error;
    const auto& map = result.sampleMap;
    // The layers follow the settings, not the audio: the release layer is there although one
    // capture brought nothing for it.
    ASSERT_EQ (map.layers.size(), 2);
    EXPECT_EQ (map.layers[1].name, "Release");
    // First capture: note-on and release; second: the note-on only.
    ASSERT_EQ (map.regions.size(), 3);
    EXPECT_EQ (map.regions[0].layerId, 1);
    EXPECT_EQ (map.regions[1].layerId, 2);
    EXPECT_EQ (map.regions[2].layerId, 1);
    // Two note-on files and one release; the empty release leaves no file behind.
    EXPECT_EQ (wavFilesIn (folder).size(), 3);
}

TEST_F (CreatorAutosampleRun, FilesAreWrittenAtTheCaptureRateRoundedHalfAwayFromZero)
{
    // By hand: 44100.0 -> 44100, 22050.5 -> 22051, 22049.5 -> 22050, 48000.4 -> 48000,
    // 0.2 -> at least 1.
    capture.rates = { 44100.0, 22050.5, 22049.5, 48000.4, 0.2 };
    const std::vector<int> expected { 44100, 22051, 22050, 48000, 1 };
    // One length for all five captures, whatever their rate, so a conversion to another rate would
    // show as a changed frame count.
    capture.frames = 64;
    // Five zones with one layer and one round robin give one call per rate, so entry k of the
    // rates, regions and completions belong together.
    const auto settings = planOf (5, 1, 1, folder);

    const auto result = runAutosample (settings, capture.function(), status, {});

    ASSERT_TRUE (result.success) << result.error;
    ASSERT_EQ (result.sampleMap.regions.size(), 5);
    for (int k = 0; k < 5; ++k)
    {
        SCOPED_TRACE (k);
        const auto& region = result.sampleMap.regions[k];
        // The rounded rate has to agree in three places: the region, the status and the header of
        // the written file.
        EXPECT_EQ (region.sampleRate, expected[(size_t) k]);
        EXPECT_EQ (status.completed[(size_t) k].rate, expected[(size_t) k]);
        const auto read = sample_file_test_wav::readWithSndfile (juce::File (region.filePath));
        ASSERT_TRUE (read.opened);
        EXPECT_EQ (read.info.samplerate, expected[(size_t) k]);
        // Not resampled: every frame captured is in the file.
        EXPECT_EQ (read.info.frames, 64);
    }
}

TEST_F (CreatorAutosampleRun, CancelBeforeACaptureHandsOnWhatWasCaptured)
{
    const auto settings = planOf (3, 1, 1, folder);
    int asked = 0;
    // Returns true twice and false on the third question, which comes before capture 3. Two
    // captures are done by then and the third is not started.
    const auto result = runAutosample (settings, capture.function(), status, [&asked] (double)
                                       { return ++asked < 3; });

    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.error, "Capture cancelled.");
    EXPECT_EQ (capture.calls, 2);
    // Both counts are handed on, so a caller can tell how much of the plan the partial map covers.
    EXPECT_EQ (result.capturesMade, 2);
    EXPECT_EQ (result.capturesPlanned, 3);
    EXPECT_EQ (result.sampleMap.regions.size(), 2);
    EXPECT_EQ (result.sampleMap.layers.size(), 1);
    EXPECT_EQ (result.projectName, "Strings");
    // What was written stays.
    EXPECT_EQ (wavFilesIn (folder).size(), 2);
}

TEST_F (CreatorAutosampleRun, CancelDuringTheLastCaptureIsSeenAtTheEnd)
{
    const auto settings = planOf (3, 1, 1, folder);
    // Shared by the capture, which sets it, and the progress function, which reads it.
    bool cancelled = false;
    std::vector<double> reported;
    capture.during = [&cancelled] (int call, const CorvaneCreatorAutosampleController::ShouldCancel&)
    {
        if (call == 3)
            cancelled = true; // Cancel pressed while the last capture renders
    };

    // All three questions before the captures are answered with true, since the flag is set during
    // the third. The closing report of 0.995 is the first to return false, so the run ends as
    // cancelled and 1.0 is not reported.
    const auto result = runAutosample (settings, capture.function(), status, [&] (double f)
                                       {
                                           reported.push_back (f);
                                           return ! cancelled; });

    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.error, "Capture cancelled.");
    // The last capture had finished and its file was written, so it counts as made even though the
    // run is cancelled.
    EXPECT_EQ (result.capturesMade, 3);
    EXPECT_EQ (result.sampleMap.regions.size(), 3);
    EXPECT_EQ (wavFilesIn (folder).size(), 3);
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // reported.
    ASSERT_FALSE (reported.empty());
    EXPECT_DOUBLE_EQ (reported.back(), 0.995);
}

TEST_F (CreatorAutosampleRun, CancelReachesIntoARunningCapture)
{
    const auto settings = planOf (2, 1, 1, folder);
    bool cancelled = false;
    std::vector<bool> seenInside;
    // Asks on both sides of the change within a single call, so an answer fixed before the capture
    // began would show up as two equal values.
    capture.during = [&] (int, const CorvaneCreatorAutosampleController::ShouldCancel& shouldCancel)
    {
        // A failed ASSERT leaves this lambda, not the test; it keeps an empty function from being
        // called below.
        ASSERT_TRUE (shouldCancel != nullptr);
        seenInside.push_back (shouldCancel());
        cancelled = true;
        seenInside.push_back (shouldCancel());
    };

    runAutosample (settings, capture.function(), status, [&cancelled] (double)
                   { return ! cancelled; });

    // Two entries although two cells are planned: the cancel is seen before the second capture,
    // which would have added two more.
    EXPECT_EQ (seenInside, (std::vector<bool> { false, true }));
}

TEST_F (CreatorAutosampleRun, AFailureMidRunHandsOnTheCapturesMadeAsAPartialMap)
{
    const auto settings = planOf (4, 1, 1, folder);
    // Calls 1 and 2 leave files, call 3 fails and call 4 is not made.
    capture.failAt = 3;

    // Agrees each time, so the run can end early through the failure alone and not through a
    // cancel.
    const auto result = runAutosample (settings, capture.function(), status, [] (double)
                                       { return true; });

    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.error, "The instrument stopped.");
    EXPECT_EQ (capture.calls, 3);
    EXPECT_EQ (result.capturesMade, 2);
    EXPECT_EQ (result.capturesPlanned, 4);
    const auto files = wavFilesIn (folder);
    ASSERT_EQ (files.size(), 2);
    // Opening each file shows that the earlier captures were completed on disk before the failure.
    for (const auto& file : files)
        EXPECT_TRUE (sample_file_test_wav::readWithSndfile (file).opened) << file.getFileName();
    // The partial map plays exactly those files, on the run's layer.
    ASSERT_EQ (result.sampleMap.regions.size(), 2);
    ASSERT_EQ (result.sampleMap.layers.size(), 1);
    for (const auto& region : result.sampleMap.regions)
    {
        // Files compare by path, so with two regions and two files this ties the map to what lies
        // in the folder.
        EXPECT_TRUE (files.contains (juce::File (region.filePath))) << region.filePath;
        EXPECT_EQ (region.layerId, result.sampleMap.layers[0].id);
    }
}

TEST_F (CreatorAutosampleRun, RefusesWhatCannotBeRun)
{
    struct Case
    {
        const char* what;
        std::function<void (AutosampleRunSettings&)> change;
        const char* error;
    };
    // An ordinary file where a folder is wanted: creating a folder at its path, or below it, has
    // to fail.
    const auto blocker = folder.getChildFile ("a file");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    // Each case spoils one thing in a plan that would run. "no cells" clears both lists, so their
    // lengths still agree and the emptiness is what gets refused; "regions out of step" leaves two
    // cells facing one region.
    const Case cases[] {
        { "no cells", [] (AutosampleRunSettings& s)
          { s.cells.clear(); s.planRegions.clear(); },
          "There are no capture cells to render." },
        { "regions out of step", [] (AutosampleRunSettings& s)
          { s.planRegions.removeLast(); },
          "Creator region state is out of sync with the capture plan." },
        { "no folder path", [] (AutosampleRunSettings& s)
          { s.runFolder = juce::File(); },
          "Couldn't create the sampled audio cache folder." },
        { "a file in the way", [blocker] (AutosampleRunSettings& s)
          { s.runFolder = blocker; },
          "Couldn't create the sampled audio cache folder." },
        { "under a file", [blocker] (AutosampleRunSettings& s)
          { s.runFolder = blocker.getChildFile ("run"); },
          "Couldn't create the sampled audio cache folder." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeCapture fresh;
        auto settings = planOf (2, 1, 1, folder.getChildFile ("made"));
        // Applied after the plan is built, so the cells and regions are not derived again from the
        // changed settings.
        c.change (settings);
        // A blank name must come back as "New Project" on a refusal too, so the result carries a
        // usable name in each case.
        settings.projectName = "  ";
        const auto result = runAutosample (settings, fresh.function(), status, {});
        EXPECT_FALSE (result.success);
        EXPECT_EQ (result.error, c.error);
        EXPECT_EQ (result.projectName, "New Project");
        // The refusal comes before the first capture, so the instrument is not touched.
        EXPECT_EQ (fresh.calls, 0);
    }
    // The attempts to make a folder at or under this path must leave the file standing.
    EXPECT_TRUE (blocker.existsAsFile());
}

TEST_F (CreatorAutosampleRun, AMissingRunFolderIsMade)
{
    // The test does not create this folder itself. One zone, one layer and one round robin make a
    // single capture, hence the single file expected in it.
    const auto settings = planOf (1, 1, 1, folder.getChildFile ("new run"));
    const auto result = runAutosample (settings, capture.function(), status, {});
    ASSERT_TRUE (result.success) << result.error;
    EXPECT_EQ (wavFilesIn (folder.getChildFile ("new run")).size(), 1);
}
} // namespace
