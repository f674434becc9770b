/*
 * Tests importing sample files into a sample map, from the file list through a progress window to
 * the changed regions, selection and undo history. PageModel holds the map's state and passes what
 * importFiles has read on to importSampleInfos. HeldReader can stop the reading on the worker
 * thread at a chosen file, so a test can cancel or delete the context at a known point. Tests then
 * wait until the progress window is gone and check either the new state or that nothing was
 * touched.
 */
#include "DialogTestSupport.h"
#include "model/SampleMapRegionList.h"
#include "model/ImportedSampleTestSupport.h"

#include "model/SampleMapUndoOperations.h"
#include "model/SampleMapStateActions.h"
#include "ui/CenteredMessagePrompt.h"
#include "ui/SampleMapImportActions.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace import_test;
using dialog_test::pumpUntil;

// The modal window on top, if it is an alert window (the progress window is one).
juce::AlertWindow* topAlertWindow()
{
    // Null when nothing is modal or when the top window is of another kind.
    return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
}

corvane::ui::CenteredMessagePromptContent* openPrompt()
{
    return dialog_test::contentOf<corvane::ui::CenteredMessagePromptContent> (dialog_test::onlyOpenDialog());
}

// A reader that gives a record for every file and, at `holdAt`, waits on the worker
// thread until the test lets it go.
class HeldReader
{
public:
    // The index counts from zero: 20 stops the 21st call, after 20 files have been read.
    explicit HeldReader (int holdAtIndex) : holdAt (holdAtIndex) {}

    // The returned function keeps a pointer to this object, so the HeldReader must outlive the
    // task. The tests wait for the progress window to go before they return.
    sample_map_region_file_actions::ImportFileReader reader()
    {
        return [this] (const juce::File& file) -> std::optional<SampleMapImportedSampleInfo>
        {
            // The post-increment compares the number of earlier calls. Only one call can match, so
            // the reader stops at most once.
            if (calls++ == holdAt)
            {
                std::unique_lock lock (mutex);
                // Tells the test that the worker has arrived. The test may call release() before
                // the wait below begins, but the predicate checks `letGo` first, so that wake-up
                // isn't lost.
                held = true;
                released.wait (lock, [this]
                               { return letGo; });
            }

            // Builds the record from the name alone without opening the file, so the paths need
            // not exist.
            return sample (file.getFileName());
        };
    }

    bool isHeld() const { return held.load(); }

    void release()
    {
        {
            // `letGo` changes under the mutex so that the worker can't test it, find it false and
            // then miss the notification before it sleeps. Notifying after the lock has ended
            // spares the woken thread a wait for the mutex.
            std::lock_guard lock (mutex);
            letGo = true;
        }
        released.notify_all();
    }

    // Frees the worker when a failed ASSERT leaves the test early; otherwise it would stay
    // blocked.
    ~HeldReader() { release(); }

private:
    const int holdAt;
    std::atomic<int> calls { 0 };
    std::atomic<bool> held { false };
    std::mutex mutex;
    std::condition_variable released;
    // Guarded by `mutex`, unlike `held`, which is atomic because the test polls it without
    // locking.
    bool letGo = false;
};

// The Sample Map page's side: its model, an undo history and the wiring of importFiles
// to importSampleInfos as the page does it.
struct PageModel
{
    // The map starts with one region on key 0 of layer 1, and that region is selected. The tests
    // compare against this state to see what an import changed.
    juce::Array<SampleMapLayerState> layers { layer (1, "Layer 1") };
    SampleMapRegionList regions { regionOn (1, 0, 0, "existing.wav") };
    int selectedLayerId = 1;
    juce::Array<int> selectedLayerIds { 1 };
    int selectedRegionIndex = 0;
    juce::Array<int> selectedRegionIndices { 0 };
    juce::Array<SampleMapUndoState> undo, redo;
    // Records which callbacks ran and in what order. An empty log means the import never reached
    // the page.
    std::vector<std::string> log;

    void importFiles (const juce::Array<juce::File>& files, juce::Component* context,
                      sample_map_region_file_actions::ImportFileReader read = {})
    {
        // Returns while the files are still being read. The two callbacks run later and use this
        // model, so it must still exist then.
        sample_map_state_actions::importFiles (
            files, context, [this]
            { log.push_back ("beforeImport"); },
            [this, context] (const juce::Array<SampleMapImportedSampleInfo>& samples, const juce::String& title)
            {
                log.push_back ("onImported:" + std::to_string (samples.size()) + ":" + title.toStdString());
                sample_map_import_placement::ImportCallbacks callbacks;
                // Copies the live state at the moment of the call, so it has to run before the
                // regions change for undo to bring them back.
                callbacks.pushUndo = [this]
                {
                    SampleMapUndoState live;
                    live.regions = regions;
                    live.layers = layers;
                    // The model has no volume or sensitivity of its own, so fixed values fill
                    // these fields.
                    live.instrumentVolumeDb = 0;
                    live.velocitySensitivityDb = -30.0f;
                    live.selectedLayerId = selectedLayerId;
                    live.selectedLayerIds = selectedLayerIds;
                    live.primaryRegionIndex = selectedRegionIndex;
                    live.selectedRegionIndices = selectedRegionIndices;
                    undo.add (sample_map_undo_operations::captureUndoState (live));
                    // A new edit makes the undone steps stale, so they can't be redone on top of
                    // it.
                    redo.clear();
                };
                sample_map_state_actions::importSampleInfos (samples, context, title, layers, selectedLayerId, selectedLayerIds,
                                                             regions, selectedRegionIndex, selectedRegionIndices, callbacks);
            },
            std::move (read));
    }
};

class ImportFilesTest : public dialog_test::DialogTest
{
protected:
    dialog_test::HostWindow host;
    PageModel page;

    // None of these files is created. They serve tests that supply their own reader or expect to
    // be turned away before reading.
    juce::Array<juce::File> someFiles (int count)
    {
        juce::Array<juce::File> files;
        for (int i = 0; i < count; ++i)
            files.add (juce::File ("/Samples").getChildFile ("take " + juce::String (i + 1) + ".wav"));
        return files;
    }

    // The drain runs only if the window really went. Without it, a test that expects no prompt
    // could pass while one was still waiting in the queue.
    bool waitUntilTheTaskIsGone (juce::Component::SafePointer<juce::AlertWindow>& window)
    {
        // The completion runs before the window goes; what it posted runs here.
        return pumpUntil ([&]
                          { return window == nullptr; })
               && dialog_test::drainPostedMessages();
    }
};

TEST_F (ImportFilesTest, ReadsOnAProgressWorkerThenImportsIntoTheMap)
{
    const auto folder = test_scratch::freshFolder ("import-files-ui");
    // The list is out of name order and has a text file in the middle, so the test covers both
    // sorting and skipping.
    const juce::Array<juce::File> files { writeTone (folder.getChildFile ("b.flac"), 1, 400),
                                          folder.getChildFile ("readme.txt"),
                                          writeTone (folder.getChildFile ("a.aiff"), 2, 400) };
    files[1].replaceWithText ("text");

    page.importFiles (files, &host);

    // The progress window is up as soon as importFiles returns, before any messages are pumped.
    juce::Component::SafePointer<juce::AlertWindow> window (topAlertWindow());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Importing");
    ASSERT_TRUE (waitUntilTheTaskIsGone (window));

    // Three files went in and two records came out, as the text file was dropped. beforeImport
    // must come first.
    EXPECT_EQ (page.log, (std::vector<std::string> { "beforeImport", "onImported:2:Load Samples" }));
    // One undo step covers the whole import, not one for each file.
    EXPECT_EQ (page.undo.size(), 1);
    EXPECT_EQ (namesOf (page.regions), juce::StringArray ({ "existing.wav", "a.aiff", "b.flac" }));
    // Key 0 was taken by the existing region, so the new files get 1 and 2 in name order. They
    // also replace the old selection.
    EXPECT_EQ (lowNotesOf (page.regions), (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ (page.selectedRegionIndices, juce::Array<int> ({ 1, 2 }));
    EXPECT_EQ (openPrompt(), nullptr);
}

TEST_F (ImportFilesTest, CancelLeavesTheMapUntouched)
{
    // Stops halfway through the 40 files, so there are 20 finished records that cancelling has to
    // throw away.
    HeldReader reader (20);
    const auto regionsBefore = namesOf (page.regions);
    page.importFiles (someFiles (40), &host, reader.reader());

    juce::Component::SafePointer<juce::AlertWindow> window (topAlertWindow());
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (pumpUntil ([&]
                            { return reader.isHeld(); }));

    // Cancel as the user does (the window's close request is the same as Cancel),
    // then let the file being read finish.
    static_cast<juce::Component*> (window.getComponent())->userTriedToCloseWindow();
    // The worker is let go only after the cancel request, so it can't run on to the end before the
    // request is made.
    reader.release();
    ASSERT_TRUE (waitUntilTheTaskIsGone (window));

    // Even beforeImport has not run, so a cancelled import leaves no trace on the page.
    EXPECT_TRUE (page.log.empty());
    EXPECT_EQ (namesOf (page.regions), regionsBefore);
    EXPECT_EQ (page.layers.size(), 1);
    EXPECT_EQ (page.selectedRegionIndices, juce::Array<int> { 0 });
    EXPECT_TRUE (page.undo.isEmpty());
    EXPECT_EQ (openPrompt(), nullptr);
}

TEST_F (ImportFilesTest, AContextDeletedBeforeTheEndImportsNothing)
{
    HeldReader reader (1);
    auto context = std::make_unique<juce::Component>();
    // The host doesn't own the context, so the test can delete it while the import is running.
    host.setContentNonOwned (context.get(), false);
    page.importFiles (someFiles (3), context.get(), reader.reader());

    juce::Component::SafePointer<juce::AlertWindow> window (topAlertWindow());
    ASSERT_TRUE (pumpUntil ([&]
                            { return reader.isHeld(); }));
    // Detached from the host first, so that the host keeps no pointer to the deleted component.
    // The reader is released last, which ensures the context is gone before the reading can
    // finish.
    host.clearContentComponent();
    context.reset();
    reader.release();
    ASSERT_TRUE (waitUntilTheTaskIsGone (window));

    EXPECT_TRUE (page.log.empty());
    EXPECT_EQ (page.regions.size(), 1);
    EXPECT_EQ (openPrompt(), nullptr);
}

TEST_F (ImportFilesTest, NoReadableFileShowsTheMessageAndAnEmptyListShowsNothing)
{
    // An empty list and a null context both end without a progress window.
    page.importFiles ({}, &host);
    page.importFiles (someFiles (2), nullptr);
    EXPECT_EQ (topAlertWindow(), nullptr);

    // Neither file gives a record, so the message appears instead of an import and the page's
    // callbacks stay unused.
    page.importFiles ({ juce::File ("/Samples/missing.wav"), juce::File ("/Samples/notes.txt") }, &host);
    ASSERT_TRUE (pumpUntil ([]
                            { return openPrompt() != nullptr; }));
    EXPECT_EQ (openPrompt()->getTitleLabel().getText(), "Load Samples");
    EXPECT_EQ (openPrompt()->getMessageLabel().getText(), "No supported sample files could be imported.");
    EXPECT_EQ (openPrompt()->getButton().getButtonText(), "OK");
    EXPECT_TRUE (page.log.empty());
    // Closes the prompt and waits for it to go, so that no dialog is left open for the next test.
    openPrompt()->dismiss();
    ASSERT_TRUE (pumpUntil ([]
                            { return openPrompt() == nullptr; }));
}

TEST_F (ImportFilesTest, ARefusedImportShowsTheSlotCheckUnderTheCallersTitle)
{
    // Leaves a single free key: with 0 to 126 taken out of MIDI's 0 to 127, only 127 remains, and
    // the two files below need one each.
    page.regions = oneKeyRegions (1, 0, 126);
    const juce::Array<SampleMapImportedSampleInfo> infos { sample ("a.wav"), sample ("b.wav") };

    // Called directly, without reading files or a progress window. The refusal is returned at
    // once, while the prompt may need messages to be pumped before it shows.
    const auto outcome = sample_map_state_actions::importSampleInfos (
        infos, &host, "Load Samples", page.layers, page.selectedLayerId, page.selectedLayerIds, page.regions,
        page.selectedRegionIndex, page.selectedRegionIndices, {});

    EXPECT_EQ (outcome, sample_map_import_placement::ImportOutcome::refused);
    ASSERT_TRUE (pumpUntil ([]
                            { return openPrompt() != nullptr; }));
    EXPECT_EQ (openPrompt()->getTitleLabel().getText(), "Load Samples");
    EXPECT_EQ (openPrompt()->getMessageLabel().getText(),
               "2 imported files don't contain note metadata, but only 1 automatic key slot is free in Layer 1. "
               "Add note metadata or import fewer unmapped files.");
    openPrompt()->dismiss();
    ASSERT_TRUE (pumpUntil ([]
                            { return openPrompt() == nullptr; }));
}
} // namespace
