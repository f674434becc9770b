// The main component's share of an autosampling run, on the real Creator and Sample
// Map pages with a stand-in engine, capture and progress window: the checks behind the
// Create button, Add or Replace with the unsaved-project question, the running state,
// and the completion after success, failure and cancel.

#include "app/MainComponentFakes.h"
#include "app/SampledAudioCleanup.h"
#include "creator/CreatorView.h"
#include "model/SampleFileTestSupport.h"
#include "model/SampleMapMissingAudio.h"
#include "project/ProjectSizeLimits.h"
#include "support/ProjectLimitCases.h"
#include "support/ThreadWaits.h"
#include "MessageLoopTestSupport.h"
#include "ui/SampleFilePromptTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace
{
using namespace main_component_test;
using corvane::creator::CorvaneAutoSampleResult;
using Answer = main_component_actions::UnsavedProjectPrompt::Answer;

const juce::String addOrReplaceText =
    "The sample map already contains layers. Do you want to add this capture as a new layer, or replace the current sample map?";

class MainComponentCreatorRunThreaded : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = settings.getBase().getChildFile ("work");
        ASSERT_TRUE (folder.createDirectory());
        existingSample = sample_file_test::writeBytes (folder.getChildFile ("Piano C3.wav"),
                                                       sample_file_test::simpleWav (1, 44100, 400));

        auto made = parts.make();
        auto creator = std::make_unique<CreatorView>();
        creatorPage = creator.get();
        made.creatorPage = std::move (creator);
        auto map = std::make_unique<SampleMapView>();
        mapPage = map.get();
        made.sampleMapPage = std::move (map);

        made.projectActions = {};
        made.projectActions.prompts.projectChooser = chooser;
        made.projectActions.prompts.unsavedPrompt = unsavedPrompt;
        made.projectActions.prompts.showMessage = [this] (const juce::String& title, const juce::String& message)
        { messages.add (title + ": " + message); };
        made.projectActions.prompts.askAddOrReplace = [this] (const juce::String& title, const juce::String& message,
                                                              std::function<void()> onAdd, std::function<void()> onReplace)
        {
            questions.add (title + ": " + message);
            add = std::move (onAdd);
            replace = std::move (onReplace);
        };

        made.creatorRun.hasHostedInstrument = [this]
        { return instrumentLoaded; };
        made.creatorRun.capture = [this] (const corvane::creator::AutosampleRunSettings&, bool,
                                          const corvane::creator::CaptureCell&, realtime_capture::CreatorReleaseCapture& capture,
                                          juce::String& error,
                                          const corvane::creator::CorvaneCreatorAutosampleController::ShouldCancel& shouldCancel)
        {
            if (heldCapture)
                return heldCapture (capture, error, shouldCancel);
            ++captures;
            capture.sustain.setSize (1, 200);
            juce::FloatVectorOperations::fill (capture.sustain.getWritePointer (0), 0.25f, 200);
            capture.sampleRate = 44100.0;
            return true;
        };
        made.creatorRun.pluginBeingChecked = [this] (bool withInstrument)
        { return withInstrument && instrumentBeingChecked.isNotEmpty() ? instrumentBeingChecked : slotBeingChecked; };
        made.creatorRun.runWithProgress = [this] (MainComponentCreatorRunServices::Worker w,
                                                  MainComponentCreatorRunServices::Completion c)
        {
            ++runsStarted;
            worker = std::move (w);
            completion = std::move (c);
        };

        main = std::make_unique<MainComponent> (std::move (made));

        // A small plan: two zones by one layer.
        CreatorProjectState workspace;
        workspace.hasState = true;
        workspace.planSettings.startMidiNote = 60;
        workspace.planSettings.endMidiNote = 67;
        workspace.planSettings.noteStep = 4;
        workspace.planSettings.velocityLayers = 1;
        workspace.rootAnchorNote = 60;
        creatorPage->applyProjectWorkspace (workspace);
        ASSERT_EQ (creatorPage->getCapturePlan().size(), 2);
        main->setSelectedTab (SampleEditorTabBar::creator);
    }

    void TearDown() override
    {
        main.reset();
        EXPECT_TRUE (dialog_test::drainPostedMessages());
    }

    // A map of one layer "Piano" with one region.
    void giveTheMapARegion()
    {
        SampleMapProjectState state;
        SampleMapLayerProjectState piano;
        piano.id = 1;
        piano.name = "Piano";
        state.layers.add (piano);
        state.selectedLayerId = 1;
        state.selectedLayerIds.add (1);
        SampleMapRegionProjectState region;
        region.filePath = existingSample.getFullPathName();
        region.name = "Piano C3";
        region.layerId = 1;
        region.rootNote = 60;
        state.regions.add (region);
        mapPage->applyProjectState (state);
        ASSERT_EQ (mapPage->getRegions().size(), 1);
    }

    // Runs the started run's worker here, then its completion.
    CorvaneAutoSampleResult finishRun (std::function<bool (double)> progress = [] (double)
                                       { return true; })
    {
        EXPECT_TRUE (worker != nullptr);
        if (worker == nullptr)
            return {};
        const auto result = worker (progress);
        completion (result);
        worker = nullptr;
        completion = nullptr;
        return result;
    }

    // The maintenance, waited for: the projects are read on a worker.
    int removeUnused()
    {
        std::optional<int> removed;
        main->removeUnusedSampledAudio ([&removed] (int count)
                                        { removed = count; });
        EXPECT_TRUE (message_loop_test::pumpUntil ([&removed]
                                                   { return removed.has_value(); }));
        return removed.value_or (-1);
    }

    // Clear Cache, waited for until it has said something or asked.
    void clearCache (juce::StringArray& asked, juce::StringArray& told, bool answer = true)
    {
        main->askToClearCacheInUse = [&asked, answer] (const juce::String& question, std::function<void (bool)> onAnswer)
        {
            asked.add (question);
            onAnswer (answer);
        };
        main->showSettingsMessage = [&told] (const juce::String& message)
        { told.add (message); };
        const int before = asked.size() + told.size();
        main->clearImportedAudioCache();
        EXPECT_TRUE (message_loop_test::pumpUntil ([&]
                                                   { return asked.size() + told.size() > before; }));
    }

    juce::Array<juce::File> runFolders() const
    {
        return settings.settingsFolder().getChildFile ("Sampled Audio Cache").findChildFiles (juce::File::findDirectories, false);
    }

    corvane::test::SettingsTestFolder settings;
    FakeParts parts;
    CreatorView* creatorPage = nullptr;
    SampleMapView* mapPage = nullptr;
    std::unique_ptr<MainComponent> main;
    std::shared_ptr<FakeUnsavedPrompt> unsavedPrompt = std::make_shared<FakeUnsavedPrompt>();
    std::shared_ptr<sample_prompt_test::RecordingChooserSlot> chooser = std::make_shared<sample_prompt_test::RecordingChooserSlot>();
    juce::File folder, existingSample;
    bool instrumentLoaded = true;
    // The names of the plug-ins whose load checks are in progress.
    juce::String instrumentBeingChecked, slotBeingChecked;
    int captures = 0;
    int runsStarted = 0;
    juce::StringArray messages, questions;
    std::function<void()> add, replace;
    MainComponentCreatorRunServices::Worker worker;
    MainComponentCreatorRunServices::Completion completion;
    // When set, it stands in for the capture.
    std::function<bool (realtime_capture::CreatorReleaseCapture&, juce::String&,
                        const corvane::creator::CorvaneCreatorAutosampleController::ShouldCancel&)>
        heldCapture;
};

TEST_F (MainComponentCreatorRunThreaded, WithoutAnInstrumentNothingStarts)
{
    instrumentLoaded = false;
    main->handleCreatorCreateRequested();
    EXPECT_EQ (messages, juce::StringArray { "Create Samples: Load an instrument first." });
    EXPECT_EQ (runsStarted, 0);
    EXPECT_FALSE (creatorPage->isCaptureRunning());
    EXPECT_TRUE (runFolders().isEmpty());
}

// While the chosen instrument or an effect is being checked, Create is refused with one
// sentence before anything is captured (the engine still holds what the choice is
// about to replace); the online source passes only the effects through, so only their
// checks hold it. A check that starts while the question before the run is open holds
// the run as well; once it ends, Create runs.
TEST_F (MainComponentCreatorRunThreaded, CreateWaitsForTheChecksOfWhatItRendersThrough)
{
    instrumentBeingChecked = "Hangs";
    main->handleCreatorCreateRequested();
    slotBeingChecked = "Delay";
    instrumentBeingChecked = {};
    main->handleCreatorCreateRequested();
    EXPECT_EQ (messages, juce::StringArray ({ "Create Samples: Wait until the check of Hangs ends before creating samples.",
                                              "Create Samples: Wait until the check of Delay ends before creating samples." }));
    EXPECT_EQ (runsStarted, 0);
    EXPECT_FALSE (creatorPage->isCaptureRunning());
    EXPECT_TRUE (parts.engine->hostedInstrumentLive);
    EXPECT_TRUE (runFolders().isEmpty());

    // Online, without an output: the instrument's check is not what stops it.
    {
        ScopedMidiOutputs noOutputs (std::vector<std::pair<juce::String, juce::String>> {}, juce::StringArray {});
        main->handleCreatorSourceModeChanged (1);
        messages.clear();
        main->handleCreatorCreateRequested();
        instrumentBeingChecked = "Hangs";
        slotBeingChecked = {};
        main->handleCreatorCreateRequested();
        EXPECT_EQ (messages[0], "Create Samples: Wait until the check of Delay ends before creating samples.");
        EXPECT_TRUE (messages[1].startsWith ("Create Samples: Choose a MIDI output")) << messages[1];
        main->handleCreatorSourceModeChanged (0);
    }

    // A check that starts while Add or Replace is asked.
    instrumentBeingChecked = {};
    giveTheMapARegion();
    messages.clear();
    main->handleCreatorCreateRequested();
    ASSERT_EQ (questions.size(), 1);
    instrumentBeingChecked = "Hangs";
    add();
    EXPECT_EQ (messages, juce::StringArray { "Create Samples: Wait until the check of Hangs ends before creating samples." });
    EXPECT_EQ (runsStarted, 0);
    EXPECT_TRUE (runFolders().isEmpty());

    instrumentBeingChecked = {};
    main->handleCreatorCreateRequested();
    ASSERT_EQ (questions.size(), 2);
    add();
    ASSERT_EQ (runsStarted, 1);
    ASSERT_TRUE (finishRun().success);
    EXPECT_EQ (captures, 2);
}

TEST_F (MainComponentCreatorRunThreaded, TheOnlineSourceNeedsAnOutputAndAnInput)
{
    std::optional<ScopedMidiOutputs> noOutputs;
    noOutputs.emplace (std::vector<std::pair<juce::String, juce::String>> {}, juce::StringArray {});
    main->handleCreatorSourceModeChanged (1);
    main->handleCreatorCreateRequested();
    ASSERT_EQ (messages.size(), 1);
    EXPECT_EQ (messages[0], "Create Samples: Choose a MIDI output in Source > Online. The list comes from the MIDI device "
                            "selected in Settings.");

    noOutputs.reset();
    ScopedMidiOutputs outputs ({ { "Synth", "synth-1" } }, { "synth-1" });
    main->handleCreatorCreateRequested();
    ASSERT_EQ (messages.size(), 2);
    EXPECT_EQ (messages[1], "Create Samples: Choose an audio input in Source > Online. The list comes from the enabled "
                            "audio inputs in Settings and macOS microphone access.");
    EXPECT_EQ (runsStarted, 0);
}

TEST_F (MainComponentCreatorRunThreaded, AnEmptyMapIsReplacedWithoutAQuestionAndTheRunStarts)
{
    main->handleCreatorCreateRequested();

    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
    EXPECT_TRUE (questions.isEmpty());
    ASSERT_EQ (runsStarted, 1);

    // The running state.
    EXPECT_TRUE (creatorPage->isCaptureRunning());
    EXPECT_EQ (creatorPage->getCreateButtonPanel().getCreateButton().getButtonText(), "Creating...");
    EXPECT_EQ (creatorPage->getCaptureStatus(), "Capturing samples...");
    EXPECT_FALSE (parts.engine->hostedInstrumentLive);
    const auto folders = runFolders();
    ASSERT_EQ (folders.size(), 1);
    const auto name = folders[0].getFileName();
    EXPECT_EQ (name.length(), 32);
    EXPECT_TRUE (name.containsOnly ("0123456789abcdef")) << name;

    // A second Create while it runs starts nothing.
    main->handleCreatorCreateRequested();
    EXPECT_EQ (runsStarted, 1);

    const auto result = finishRun();
    ASSERT_TRUE (result.success) << result.error;
    EXPECT_EQ (captures, 2);
    EXPECT_EQ (folders[0].findChildFiles (juce::File::findFiles, false, "*.wav").size(), 2);

    // Committed as Replace, the Sample Map page shown.
    EXPECT_FALSE (creatorPage->isCaptureRunning());
    EXPECT_EQ (creatorPage->getCaptureStatus(), "Capture complete");
    EXPECT_EQ (main->getSelectedTab(), SampleEditorTabBar::sampleMap);
    ASSERT_EQ (mapPage->getRegions().size(), 2);
    for (const auto& region : mapPage->getRegions())
        EXPECT_EQ (juce::File (region.filePath).getParentDirectory(), folders[0]);
    EXPECT_EQ (main->getProjectName(), "New Project");
    EXPECT_TRUE (main->isProjectDirty());
    EXPECT_TRUE (messages.isEmpty());
}

TEST_F (MainComponentCreatorRunThreaded, ARunFolderThatCannotBeMadeStartsNothing)
{
    // A file where the cache folder belongs.
    const auto blocker = settings.settingsFolder().getChildFile ("Sampled Audio Cache");
    ASSERT_TRUE (blocker.replaceWithText ("a file of the user's"));

    main->handleCreatorCreateRequested();

    EXPECT_EQ (messages, juce::StringArray { "Create Samples: Couldn't create the sampled audio cache folder." });
    EXPECT_EQ (runsStarted, 0);
    EXPECT_FALSE (creatorPage->isCaptureRunning());
    EXPECT_TRUE (creatorPage->getCaptureStatus().isEmpty());
    EXPECT_TRUE (parts.engine->hostedInstrumentLive);
    EXPECT_EQ (blocker.loadFileAsString(), "a file of the user's");
}

TEST_F (MainComponentCreatorRunThreaded, AMapWithRegionsAsksAddOrReplaceAndAddKeepsIt)
{
    giveTheMapARegion();
    main->handleCreatorCreateRequested();

    EXPECT_EQ (questions, juce::StringArray { "Create Samples: " + addOrReplaceText });
    EXPECT_EQ (runsStarted, 0);

    add();
    ASSERT_EQ (runsStarted, 1);
    ASSERT_TRUE (finishRun().success);

    const auto state = mapPage->captureProjectState();
    ASSERT_EQ (state.layers.size(), 2);
    EXPECT_EQ (state.layers[0].name, "Piano");
    EXPECT_EQ (state.layers[1].id, 2);
    EXPECT_EQ (state.layers[1].name, "Layer 1");
    ASSERT_EQ (state.regions.size(), 3);
    EXPECT_EQ (state.regions[0].name, "Piano C3");
    EXPECT_EQ (state.regions[1].layerId, 2);
    EXPECT_EQ (state.regions[2].layerId, 2);
    EXPECT_EQ (main->getSelectedTab(), SampleEditorTabBar::sampleMap);
    EXPECT_EQ (unsavedPrompt->shown, 0);
}

// An added run that would leave the project past a limit of its reader's is refused
// with the sentence before anything is captured, the map and its history unchanged.
// The project already at each limit is stood in for by what the map page is told lies
// outside its map; back below them, the same Add starts the run.
TEST_F (MainComponentCreatorRunThreaded, AnAddedRunPastEachLimitIsRefusedBeforeAnythingIsCaptured)
{
    using Size = project_size_limits::Size;
    giveTheMapARegion();
    const auto before = CorvaneProjectDocument::serialise ({ {}, 0, {}, mapPage->captureProjectState() });
    const auto undoSteps = mapPage->getUndoStack().size();

    const auto limits = project_limit_test::additionLimits();

    for (const auto& limit : limits)
    {
        SCOPED_TRACE (limit.limit);
        Size outside = project_size_limits::sizeOutsideMap ({});
        outside.*limit.count = limit.maximum;
        mapPage->setProjectSizeOutsideMap ([outside]
                                           { return outside; });
        messages.clear();
        questions.clear();

        main->handleCreatorCreateRequested();
        ASSERT_EQ (questions, juce::StringArray { "Create Samples: " + addOrReplaceText });
        add();

        EXPECT_EQ (messages, juce::StringArray { "Create Samples: " + limit.sentence });
        EXPECT_EQ (runsStarted, 0);
        EXPECT_EQ (captures, 0);
        EXPECT_TRUE (runFolders().isEmpty());
        EXPECT_EQ (CorvaneProjectDocument::serialise ({ {}, 0, {}, mapPage->captureProjectState() }), before);
        EXPECT_EQ (mapPage->getUndoStack().size(), undoSteps);
    }

    mapPage->setProjectSizeOutsideMap ([]
                                       { return project_size_limits::sizeOutsideMap ({}); });
    messages.clear();
    main->handleCreatorCreateRequested();
    add();
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
    ASSERT_EQ (runsStarted, 1);
    ASSERT_TRUE (finishRun().success);
    EXPECT_EQ (mapPage->captureProjectState().regions.size(), 3);
}

// Replacing a project that has a file but unsaved edits asks before the edits are
// dropped; "No" goes on, "Cancel" starts nothing, "Yes" saves onto the file first.
TEST_F (MainComponentCreatorRunThreaded, ReplacingADirtyProjectWithAFileAsksFirst)
{
    giveTheMapARegion();
    const auto projectFile = folder.getChildFile ("Song.smp");
    ASSERT_TRUE (main->saveProjectToFile (projectFile));
    ASSERT_FALSE (main->isProjectDirty());

    // An edit after the save: a second region.
    auto state = mapPage->captureProjectState();
    state.regions.add (state.regions.getFirst());
    state.regions.getReference (1).name = "Piano C3 copy";
    mapPage->applyProjectState (state);
    ASSERT_TRUE (main->isProjectDirty());

    main->handleCreatorCreateRequested();
    replace();
    EXPECT_EQ (unsavedPrompt->shown, 1);
    EXPECT_EQ (runsStarted, 0);
    unsavedPrompt->answer (Answer::Cancel);
    EXPECT_EQ (runsStarted, 0);

    main->handleCreatorCreateRequested();
    replace();
    EXPECT_EQ (unsavedPrompt->shown, 2);
    unsavedPrompt->answer (Answer::Yes);
    ASSERT_EQ (runsStarted, 1);
    // Saved onto its file before the run: the file now holds the edit.
    EXPECT_FALSE (main->isProjectDirty());
    EXPECT_TRUE (projectFile.loadFileAsString().contains ("Piano C3 copy"));

    ASSERT_TRUE (finishRun().success);
    EXPECT_EQ (mapPage->getRegions().size(), 2);
    EXPECT_EQ (main->getCurrentProjectFile(), juce::File());
    EXPECT_EQ (main->getProjectName(), "Song");
    EXPECT_TRUE (main->isProjectDirty());
}

// A run committed with Replace is one undo step: undo gives back the map and the
// project it replaced (its file, its name, saved as it was: no mark), redo the run's
// project without a file; Save then writes the project's own file without a chooser.
TEST_F (MainComponentCreatorRunThreaded, UndoingAReplacingRunGivesBackTheSavedProjectAndRedoTheRun)
{
    giveTheMapARegion();
    const auto projectFile = folder.getChildFile ("Song.smp");
    ASSERT_TRUE (main->saveProjectToFile (projectFile));
    ASSERT_FALSE (main->isProjectDirty());

    main->handleCreatorCreateRequested();
    replace();
    ASSERT_TRUE (finishRun().success);
    ASSERT_EQ (mapPage->getRegions().size(), 2);
    ASSERT_EQ (main->getCurrentProjectFile(), juce::File());
    ASSERT_TRUE (main->hasUnsavedMark());

    ASSERT_TRUE (mapPage->undo());
    ASSERT_EQ (mapPage->getRegions().size(), 1);
    EXPECT_EQ (mapPage->getRegions()[0].name, "Piano C3");
    EXPECT_EQ (main->getCurrentProjectFile(), projectFile);
    EXPECT_EQ (main->getProjectName(), "Song");
    EXPECT_FALSE (main->hasUnsavedMark());
    EXPECT_FALSE (main->isProjectDirty());

    ASSERT_TRUE (mapPage->redo());
    EXPECT_EQ (mapPage->getRegions().size(), 2);
    EXPECT_EQ (main->getCurrentProjectFile(), juce::File());
    EXPECT_EQ (main->getProjectName(), "Song");
    EXPECT_TRUE (main->hasUnsavedMark());

    // Back on the project, an edit saved with Save goes into its file, no chooser asked.
    ASSERT_TRUE (mapPage->undo());
    mapPage->getLayerCommands().addLayer();
    main->saveProject();
    EXPECT_FALSE (chooser->isOpen());
    CorvaneProjectDocument::Data stored;
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::load (projectFile, stored, error)) << error;
    EXPECT_EQ (stored.sampleMap.layers.size(), 2);
    EXPECT_EQ (stored.sampleMap.regions.size(), 1);
    EXPECT_FALSE (main->isProjectDirty());
}

// A run added to the map is one undo step too: undo takes exactly the run out again.
TEST_F (MainComponentCreatorRunThreaded, AnAddedRunIsOneUndoStep)
{
    giveTheMapARegion();
    mapPage->getLayerCommands().addLayer(); // an edit before the run: one step
    ASSERT_EQ (mapPage->getUndoStack().size(), 1);

    main->handleCreatorCreateRequested();
    add();
    ASSERT_TRUE (finishRun().success);
    ASSERT_EQ (mapPage->getRegions().size(), 3);

    ASSERT_TRUE (mapPage->undo());
    EXPECT_EQ (mapPage->getRegions().size(), 1);
    EXPECT_EQ (mapPage->getLayers().size(), 2) << "the edit before the run stays";
    ASSERT_TRUE (mapPage->redo());
    EXPECT_EQ (mapPage->getRegions().size(), 3);
}

// The run's record of its cells (their files, rates and channels, which the project
// keeps) belongs to its undo step: undone, the saved project is as it was saved and
// unmarked; redone, the record comes back with the run.
TEST_F (MainComponentCreatorRunThreaded, UndoingARunGivesBackTheCreatorsRecordAndACleanProject)
{
    giveTheMapARegion();
    ASSERT_TRUE (main->saveProjectToFile (folder.getChildFile ("Song.smp")));
    ASSERT_FALSE (main->isProjectDirty());
    const auto before = creatorPage->captureProjectWorkspace();
    ASSERT_EQ (before.regions.size(), 2);
    ASSERT_TRUE (before.regions[0].filePath.isEmpty());

    main->handleCreatorCreateRequested();
    add();
    // The worker's reports reach the page before the completion, as in the program.
    ASSERT_NE (worker, nullptr);
    const auto result = worker ([] (double)
                                { return true; });
    EXPECT_TRUE (dialog_test::drainPostedMessages());
    completion (result);
    worker = nullptr;
    completion = nullptr;
    ASSERT_TRUE (result.success);

    const auto recorded = creatorPage->captureProjectWorkspace();
    ASSERT_TRUE (recorded.regions[0].filePath.isNotEmpty()) << "the run recorded its cells";
    EXPECT_TRUE (main->isProjectDirty());

    ASSERT_TRUE (mapPage->undo());
    const auto undone = creatorPage->captureProjectWorkspace();
    EXPECT_TRUE (undone.regions[0].filePath.isEmpty());
    EXPECT_EQ (undone.regions[1].sampleRate, before.regions[1].sampleRate);
    EXPECT_EQ (undone.capturedRegionIndices, before.capturedRegionIndices);
    EXPECT_FALSE (main->isProjectDirty());
    EXPECT_TRUE (dialog_test::pumpUntil ([this]
                                         { return ! main->hasUnsavedMark(); }));

    ASSERT_TRUE (mapPage->redo());
    const auto redone = creatorPage->captureProjectWorkspace();
    EXPECT_EQ (redone.regions[0].filePath, recorded.regions[0].filePath);
    EXPECT_EQ (redone.regions[1].sourceNumChannels, recorded.regions[1].sourceNumChannels);
    EXPECT_TRUE (main->isProjectDirty());
}

TEST_F (MainComponentCreatorRunThreaded, ASavedUnchangedProjectIsReplacedWithoutAQuestion)
{
    giveTheMapARegion();
    ASSERT_TRUE (main->saveProjectToFile (folder.getChildFile ("Song.smp")));

    main->handleCreatorCreateRequested();
    replace();
    EXPECT_EQ (unsavedPrompt->shown, 0);
    EXPECT_EQ (runsStarted, 1);
}

TEST_F (MainComponentCreatorRunThreaded, ANeverSavedProjectStartsOnlyAfterASuccessfulSave)
{
    giveTheMapARegion();
    ASSERT_TRUE (main->isProjectDirty());

    main->handleCreatorCreateRequested();
    replace();
    ASSERT_EQ (unsavedPrompt->shown, 1);

    // One question at a time: asking again brings the open one to the front.
    main->handleCreatorCreateRequested();
    replace();
    EXPECT_EQ (unsavedPrompt->shown, 1);
    EXPECT_EQ (unsavedPrompt->broughtToFront, 1);

    // "Yes", then the Save As chooser cancelled: no run.
    unsavedPrompt->answer (Answer::Yes);
    ASSERT_TRUE (chooser->isOpen());
    chooser->answerFile (juce::File());
    EXPECT_EQ (runsStarted, 0);

    // "No" replaces without saving.
    main->handleCreatorCreateRequested();
    replace();
    unsavedPrompt->answer (Answer::No);
    EXPECT_EQ (runsStarted, 1);
}

TEST_F (MainComponentCreatorRunThreaded, AFailedRunShowsItsSentenceAndLeavesTheMap)
{
    giveTheMapARegion();
    main->handleCreatorCreateRequested();
    add();
    ASSERT_EQ (runsStarted, 1);

    CorvaneAutoSampleResult failed;
    failed.error = "The instrument stopped.";
    completion (failed);

    EXPECT_EQ (messages, juce::StringArray { "Create Samples: The instrument stopped." });
    // Nothing was captured: the run leaves no folder.
    EXPECT_TRUE (runFolders().isEmpty());
    EXPECT_EQ (creatorPage->getCaptureStatus(), "Capture failed");
    EXPECT_FALSE (creatorPage->isCaptureRunning());
    EXPECT_EQ (creatorPage->getCreateButtonPanel().getCreateButton().getButtonText(), "Create");
    EXPECT_EQ (main->getSelectedTab(), SampleEditorTabBar::creator);
    ASSERT_EQ (mapPage->getRegions().size(), 1);
    // Back on the Creator page with the offline source: the instrument plays live again.
    EXPECT_TRUE (parts.engine->hostedInstrumentLive);

    // Without a sentence nothing is shown.
    main->handleCreatorCreateRequested();
    add();
    completion (CorvaneAutoSampleResult {});
    EXPECT_EQ (messages.size(), 1);
    EXPECT_EQ (creatorPage->getCaptureStatus(), "Capture failed");
}

TEST_F (MainComponentCreatorRunThreaded, ACancelledRunSaysSoAndLeavesTheMap)
{
    giveTheMapARegion();
    main->handleCreatorCreateRequested();
    add();

    const auto result = finishRun ([] (double)
                                   { return false; });

    EXPECT_FALSE (result.success);
    EXPECT_EQ (messages, juce::StringArray { "Create Samples: Capture cancelled." });
    EXPECT_EQ (captures, 0);
    ASSERT_EQ (mapPage->getRegions().size(), 1);
    EXPECT_EQ (mapPage->getRegions()[0].name, "Piano C3");
    EXPECT_TRUE (runFolders().isEmpty());
}

// A run that stops after its first capture (the second fails, or Cancel is pressed)
// asks whether to keep what it captured. Keep: a partial map of that capture, its file
// in place. Remove: the map as it was and no run folder.
TEST_F (MainComponentCreatorRunThreaded, ARunThatStopsAfterSomeCapturesKeepsThemOrRemovesTheirFiles)
{
    struct Case
    {
        const char* name;
        bool cancel;
        bool keep;
        const char* sentence;
    };
    for (const auto& c : { Case { "failure, keep", false, true, "The instrument stopped." },
                           Case { "failure, remove", false, false, "The instrument stopped." },
                           Case { "cancel, remove", true, false, "Capture cancelled." } })
    {
        SCOPED_TRACE (c.name);
        mapPage->applyProjectState (SampleMapProjectState {});
        int calls = 0;
        heldCapture = [&] (realtime_capture::CreatorReleaseCapture& capture, juce::String& error,
                           const corvane::creator::CorvaneCreatorAutosampleController::ShouldCancel&)
        {
            if (++calls == 2)
            {
                capture = {};
                error = "The instrument stopped.";
                return false;
            }
            capture.sustain.setSize (1, 200);
            juce::FloatVectorOperations::fill (capture.sustain.getWritePointer (0), 0.25f, 200);
            capture.sampleRate = 44100.0;
            return true;
        };
        juce::StringArray asked;
        main->askToKeepPartialRun = [&asked, keep = c.keep] (const juce::String& question, std::function<void (bool)> onAnswer)
        {
            asked.add (question);
            onAnswer (keep);
        };

        main->handleCreatorCreateRequested();
        ASSERT_TRUE (worker != nullptr);
        int progressCalls = 0;
        finishRun ([&] (double)
                   { return ! (c.cancel && ++progressCalls == 2); });

        ASSERT_EQ (asked.size(), 1);
        EXPECT_EQ (asked[0], juce::String (c.sentence) + "\n\n1 of 2 captures was made before the run stopped. Keep them "
                                                         "as a partial sample map, or remove their files?");
        EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
        EXPECT_EQ (creatorPage->getCaptureStatus(), "Capture failed");
        const auto folders = runFolders();
        if (c.keep)
        {
            ASSERT_EQ (folders.size(), 1);
            const auto files = folders[0].findChildFiles (juce::File::findFiles, false, "*.wav");
            ASSERT_EQ (files.size(), 1);
            ASSERT_EQ (mapPage->getRegions().size(), 1);
            EXPECT_EQ (juce::File (mapPage->getRegions()[0].filePath), files[0]);
            EXPECT_EQ (main->getSelectedTab(), SampleEditorTabBar::sampleMap);
        }
        else
        {
            EXPECT_TRUE (folders.isEmpty());
            EXPECT_TRUE (mapPage->getRegions().isEmpty());
        }
        heldCapture = nullptr;
        main->setSelectedTab (SampleEditorTabBar::creator);
        // The next run's start clears what no map plays any more.
        mapPage->applyProjectState (SampleMapProjectState {});
        removeUnused();
        ASSERT_TRUE (runFolders().isEmpty());
    }
}

// A run replaced by the next one leaves nothing once nothing plays from it; the run the
// map plays stays.
// A replaced run's folder stays while undo can bring its map back (the map would play
// and save files that are gone), and goes at the first maintenance after nothing can.
TEST_F (MainComponentCreatorRunThreaded, AReplacedRunLeavesNoFolderOnceUndoCanNoLongerBringItBack)
{
    main->handleCreatorCreateRequested();
    ASSERT_TRUE (finishRun().success);
    const auto first = runFolders();
    ASSERT_EQ (first.size(), 1);

    main->setSelectedTab (SampleEditorTabBar::creator);
    main->handleCreatorCreateRequested();
    ASSERT_EQ (questions.size(), 1);
    replace();
    unsavedPrompt->answer (Answer::No);
    ASSERT_EQ (runsStarted, 2);
    // While the second run goes, the first is still what the map plays.
    EXPECT_EQ (runFolders().size(), 2);
    ASSERT_TRUE (finishRun().success);

    // The first run's map is one undo away: its folder stays, and undo plays from it.
    ASSERT_EQ (runFolders().size(), 2);
    juce::File second;
    for (const auto& run : runFolders())
        if (run != first[0])
            second = run;
    for (const auto& region : mapPage->getRegions())
        EXPECT_EQ (juce::File (region.filePath).getParentDirectory(), second);
    ASSERT_TRUE (mapPage->undo());
    EXPECT_EQ (removeUnused(), 0) << "the second run is one redo away";
    ASSERT_FALSE (mapPage->getRegions().isEmpty());
    for (const auto& region : mapPage->getRegions())
    {
        EXPECT_EQ (juce::File (region.filePath).getParentDirectory(), first[0]);
        EXPECT_TRUE (juce::File (region.filePath).existsAsFile());
    }
    ASSERT_TRUE (mapPage->redo());

    // A new map with nothing to undo into (a new project): the replaced run goes.
    mapPage->clearUndoHistory();
    EXPECT_EQ (removeUnused(), 1);
    const auto after = runFolders();
    ASSERT_EQ (after.size(), 1);
    EXPECT_EQ (after[0], second);
}

// Clear Cache after two runs with Replace: the shown map plays the second run and the
// first run's map is one undo away, so both runs' captures stay without a question.
// Undone, saved and opened again, every region of the first run plays its capture.
TEST_F (MainComponentCreatorRunThreaded, ClearCacheKeepsTheCapturesUndoCanBringBack)
{
    main->handleCreatorCreateRequested();
    ASSERT_TRUE (finishRun().success);
    const auto first = runFolders();
    ASSERT_EQ (first.size(), 1);

    main->setSelectedTab (SampleEditorTabBar::creator);
    main->handleCreatorCreateRequested();
    ASSERT_EQ (questions.size(), 1);
    replace();
    unsavedPrompt->answer (Answer::No);
    ASSERT_TRUE (finishRun().success);
    ASSERT_EQ (runFolders().size(), 2);
    const auto both = runFolders();

    juce::StringArray asked, told;
    clearCache (asked, told);

    // Nothing that goes is in use: no question.
    EXPECT_TRUE (asked.isEmpty()) << asked.joinIntoString ("\n");
    EXPECT_EQ (runFolders(), both);
    EXPECT_EQ (told, juce::StringArray ("Imported audio cache and sampled audio cache cleared; the captures that the open map, "
                                        "undo and redo, the clipboard, a saved project or a run in progress can play were kept."));

    // Undo brings the first map back; saved and opened again, each region has its audio.
    ASSERT_TRUE (mapPage->undo());
    const auto saved = folder.getChildFile ("Runs.SMP");
    ASSERT_TRUE (main->saveProjectToFile (saved));
    main->newProject();
    ASSERT_TRUE (mapPage->getRegions().isEmpty());
    ASSERT_TRUE (main->openRecentFile (saved));
    ASSERT_EQ (mapPage->getRegions().size(), 2);
    juce::WavAudioFormat wav;
    for (const auto& region : mapPage->getRegions())
    {
        SCOPED_TRACE (region.filePath.toStdString());
        EXPECT_FALSE (sample_map_missing_audio::isMissing (region));
        EXPECT_EQ (juce::File (region.filePath).getParentDirectory(), first[0]);
        // The capture as written: 200 frames at 0.25 (read by the WAV reader alone).
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (juce::File (region.filePath).createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, 200);
        juce::AudioBuffer<float> audio (1, 200);
        ASSERT_TRUE (reader->read (&audio, 0, 200, 0, true, false));
        EXPECT_NEAR (audio.getSample (0, 100), 0.25f, 1.0e-3f);
    }
}

// Maintenance keeps the run folders the open map or a recently saved project plays from
// and removes the others, without following a link out of the cache.
TEST_F (MainComponentCreatorRunThreaded, MaintenanceKeepsTheRunsProjectsPlayAndRemovesTheRest)
{
    const auto root = settings.settingsFolder().getChildFile ("Sampled Audio Cache");
    const auto makeRun = [&root] (const juce::String& name)
    {
        const auto run = root.getChildFile (name);
        EXPECT_TRUE (run.createDirectory());
        return sample_file_test::writeBytes (run.getChildFile ("C4.wav"), sample_file_test::simpleWav (1, 44100, 400));
    };
    const auto savedRun = makeRun ("11111111111111111111111111111111");
    const auto openRun = makeRun ("22222222222222222222222222222222");
    const auto unusedRun = makeRun ("33333333333333333333333333333333");
    // An unused run holding a link to a user's folder outside the cache.
    const auto outside = folder.getChildFile ("Outside");
    ASSERT_TRUE (outside.createDirectory());
    const auto usersFile = sample_file_test::writeBytes (outside.getChildFile ("Take.wav"), sample_file_test::simpleWav (1, 44100, 400));
    const auto linkingRun = root.getChildFile ("44444444444444444444444444444444");
    ASSERT_TRUE (linkingRun.createDirectory());
    ASSERT_TRUE (outside.createSymbolicLink (linkingRun.getChildFile ("link"), true));
    // A link standing in the root in a run folder's place.
    ASSERT_TRUE (outside.createSymbolicLink (root.getChildFile ("55555555555555555555555555555555"), true));

    const auto mapOf = [] (const juce::File& file)
    {
        SampleMapProjectState state;
        SampleMapLayerProjectState layer;
        layer.id = 1;
        state.layers.add (layer);
        SampleMapRegionProjectState region;
        region.filePath = file.getFullPathName();
        region.layerId = 1;
        region.rootNote = 60;
        state.regions.add (region);
        return state;
    };
    mapPage->applyProjectState (mapOf (savedRun));
    ASSERT_TRUE (main->saveProjectToFile (folder.getChildFile ("Saved.smp")));
    ASSERT_TRUE (main->getRecentProjects().contains (folder.getChildFile ("Saved.smp")));
    mapPage->applyProjectState (mapOf (openRun));

    EXPECT_EQ (removeUnused(), 2);

    EXPECT_TRUE (savedRun.existsAsFile());
    EXPECT_TRUE (openRun.existsAsFile());
    EXPECT_FALSE (unusedRun.getParentDirectory().exists());
    EXPECT_FALSE (linkingRun.exists());
    EXPECT_TRUE (usersFile.existsAsFile());
    EXPECT_TRUE (root.getChildFile ("55555555555555555555555555555555").isSymbolicLink());
}

// A saved project keeps its captures when it has left the recent list: its run records
// it. Neither the maintenance of another project's run nor Clear Cache takes them.
TEST_F (MainComponentCreatorRunThreaded, ASavedProjectOutOfTheRecentListKeepsItsCaptures)
{
    main->handleCreatorCreateRequested();
    ASSERT_TRUE (finishRun().success);
    const auto saved = folder.getChildFile ("First.SMP");
    ASSERT_TRUE (main->saveProjectToFile (saved));
    EXPECT_TRUE (main->clearRecentProjects());
    ASSERT_TRUE (main->getRecentProjects().isEmpty());

    // Another project, and a run of its own (with the maintenance at its start and end).
    main->newProject();
    ASSERT_TRUE (mapPage->getRegions().isEmpty());
    main->setSelectedTab (SampleEditorTabBar::creator);
    main->handleCreatorCreateRequested();
    ASSERT_EQ (runsStarted, 2);
    ASSERT_TRUE (finishRun().success);
    ASSERT_TRUE (message_loop_test::pumpUntil ([this]
                                               { return main->getSampledAudioCleanup().getNumDeciding() == 0; }));
    juce::StringArray asked, told;
    clearCache (asked, told);
    EXPECT_TRUE (asked.isEmpty()) << asked.joinIntoString ("\n");
    EXPECT_EQ (runFolders().size(), 2);

    // The saved project, read back alone, plays each capture as written.
    CorvaneProjectDocument::Data data;
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::load (saved, data, error)) << error;
    ASSERT_EQ (data.sampleMap.regions.size(), 2);
    juce::WavAudioFormat wav;
    for (const auto& region : data.sampleMap.regions)
    {
        SCOPED_TRACE (region.filePath.toStdString());
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (juce::File (region.filePath).createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, 200);
    }
}

// Clear Cache with four recent projects that name captures (one small, one too large
// to save again, one on a drive that is not mounted now, one an earlier version wrote
// past the limits) and a run only the clipboard holds: every one of those captures
// stays, the projects are read while the window goes on, and the question counts only
// the sample of the imported-audio cache the map plays, which goes.
TEST_F (MainComponentCreatorRunThreaded, ClearCacheKeepsWhatRecentProjectsAndTheClipboardNameAndAsksOnlyAboutWhatGoes)
{
    const auto root = settings.settingsFolder().getChildFile ("Sampled Audio Cache");
    const auto makeRun = [&root] (const juce::String& name)
    {
        const auto run = root.getChildFile (name);
        EXPECT_TRUE (run.createDirectory());
        return sample_file_test::writeBytes (run.getChildFile ("C4.wav"), sample_file_test::simpleWav (1, 44100, 400));
    };
    const auto mapOf = [] (const juce::File& file)
    {
        SampleMapProjectState state;
        SampleMapLayerProjectState layer;
        layer.id = 1;
        state.layers.add (layer);
        state.selectedLayerId = 1;
        state.selectedLayerIds.add (1);
        SampleMapRegionProjectState region;
        region.filePath = file.getFullPathName();
        region.layerId = 1;
        region.rootNote = 60;
        state.regions.add (region);
        return state;
    };
    // The text of a project of `regions` regions, each playing `file`.
    const auto writeLargeProject = [] (const juce::File& target, int regions, const juce::File& file)
    {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CorvaneProject projectName=\"Large\"><SampleMap><Layers>"
                           "<Layer id=\"1\" name=\"L\"/></Layers><Regions>\n";
        const std::string region = "<Region name=\"r\" layerId=\"1\" rootNote=\"60\" filePath=\""
                                   + file.getFullPathName().toStdString() + "\"/>\n";
        text.reserve (text.size() + region.size() * (size_t) regions + 64);
        for (int i = 0; i < regions; ++i)
            text += region;
        text += "</Regions></SampleMap></CorvaneProject>\n";
        ASSERT_TRUE (target.replaceWithData (text.data(), text.size()));
    };

    const auto small = makeRun ("a0000000000000000000000000000001");
    const auto large = makeRun ("b0000000000000000000000000000002");
    const auto onDrive = makeRun ("c0000000000000000000000000000003");
    const auto old = makeRun ("d0000000000000000000000000000004");
    const auto clipboardOnly = makeRun ("e0000000000000000000000000000005");
    const auto unused = makeRun ("f0000000000000000000000000000006");

    const auto drive = settings.getBase().getChildFile ("Drive");
    ASSERT_TRUE (drive.createDirectory());
    const juce::File projects[] { folder.getChildFile ("Small.SMP"), folder.getChildFile ("Large.SMP"),
                                  drive.getChildFile ("Song.SMP"), folder.getChildFile ("Old.SMP") };
    const juce::File takes[] { small, large, onDrive, old };
    for (int i = 0; i < 4; ++i)
    {
        mapPage->applyProjectState (mapOf (takes[i]));
        ASSERT_TRUE (main->saveProjectToFile (projects[i]));
    }
    ASSERT_EQ (main->getRecentProjects().size(), 4);
    writeLargeProject (projects[1], CorvaneProjectDocument::Limits::maximumRegions, large);
    writeLargeProject (projects[3], CorvaneProjectDocument::Limits::maximumRegions + 1, old);
    CorvaneProjectDocument::Data refused;
    juce::String error;
    EXPECT_FALSE (CorvaneProjectDocument::load (projects[3], refused, error)) << "past the reader's limits";
    // Each run's record names only a project deleted since, so that what keeps it is
    // the recent list (or, for the drive's, its own record), the clipboard or nothing.
    const auto recordOnlyADeletedProject = [this] (const juce::File& take)
    {
        const auto deleted = folder.getChildFile ("Deleted.SMP").getFullPathName();
        ASSERT_TRUE (take.getSiblingFile (".saved-projects").replaceWithData (deleted.toRawUTF8(), deleted.getNumBytesAsUTF8() + 1));
    };
    for (const auto& take : { small, large, old, clipboardOnly, unused })
        recordOnlyADeletedProject (take);
    // The drive is not mounted while the cache is cleared.
    const auto unmounted = settings.getBase().getChildFile ("Unmounted");
    ASSERT_TRUE (drive.moveFileTo (unmounted));

    // One run only on the clipboard: copied, then the map emptied with nothing to undo.
    mapPage->applyProjectState (mapOf (clipboardOnly));
    mapPage->getMenuCommands().selectAllRegions();
    mapPage->getMenuCommands().copySelectedRegionsToClipboard();
    ASSERT_TRUE (mapPage->getMenuCommands().canPasteClipboard());
    // The map now plays a sample of the imported-audio cache, which Clear Cache deletes.
    const auto imported = settings.settingsFolder().getChildFile ("Imported Audio Cache/abc/Piano.wav");
    ASSERT_TRUE (imported.getParentDirectory().createDirectory());
    sample_file_test::writeBytes (imported, sample_file_test::simpleWav (1, 44100, 400));
    mapPage->applyProjectState (mapOf (imported));
    mapPage->clearUndoHistory();

    juce::StringArray asked, told;
    main->askToClearCacheInUse = [&asked] (const juce::String& question, std::function<void (bool)> onAnswer)
    {
        asked.add (question);
        onAnswer (true);
    };
    main->showSettingsMessage = [&told] (const juce::String& message)
    { told.add (message); };
    main->clearImportedAudioCache();
    // The projects are read on a worker: the message thread is back before anything was
    // decided, asked or removed.
    EXPECT_TRUE (asked.isEmpty());
    EXPECT_TRUE (told.isEmpty());
    EXPECT_TRUE (unused.existsAsFile());
    ASSERT_TRUE (message_loop_test::pumpUntil ([&told]
                                               { return ! told.isEmpty(); }));

    ASSERT_EQ (asked.size(), 1);
    EXPECT_EQ (asked[0], "The open sample map plays 1 sample from the imported audio cache. Clearing the cache deletes it, "
                         "and the map can no longer play it once it is saved and opened again. Clear the cache anyway?");
    EXPECT_FALSE (imported.exists());
    for (const auto& capture : { small, large, onDrive, old, clipboardOnly })
        EXPECT_TRUE (capture.existsAsFile()) << capture.getFullPathName();
    EXPECT_FALSE (unused.getParentDirectory().exists());

    // With the drive back, its project plays its capture; the clipboard's run pastes
    // with its audio.
    ASSERT_TRUE (unmounted.moveFileTo (drive));
    CorvaneProjectDocument::Data song;
    ASSERT_TRUE (CorvaneProjectDocument::load (projects[2], song, error)) << error;
    ASSERT_EQ (song.sampleMap.regions.size(), 1);
    EXPECT_TRUE (juce::File (song.sampleMap.regions[0].filePath).existsAsFile());
    mapPage->getMenuCommands().pasteClipboard();
    bool pastedTheRun = false;
    for (const auto& region : mapPage->getRegions())
        pastedTheRun = pastedTheRun || (juce::File (region.filePath) == clipboardOnly && ! sample_map_missing_audio::isMissing (region));
    EXPECT_TRUE (pastedTheRun);
}

TEST_F (MainComponentCreatorRunThreaded, ShuttingDownStopsTheCaptureUnderWayAndWaitsForTheRunToReturn)
{
    // A capture that runs until it is told to stop, as an offline render asks before
    // every block.
    std::atomic<bool> capturing { false }, captureReturned { false };
    heldCapture = [&] (realtime_capture::CreatorReleaseCapture& capture, juce::String& error,
                       const corvane::creator::CorvaneCreatorAutosampleController::ShouldCancel& shouldCancel)
    {
        capturing.store (true);
        const bool stopped = thread_waits::spinUntil ([&shouldCancel]
                                                      { return shouldCancel != nullptr && shouldCancel(); });
        capture = {};
        error = stopped ? "Capture cancelled." : "The capture was never stopped.";
        captureReturned.store (true);
        return false;
    };

    main->handleCreatorCreateRequested();
    ASSERT_EQ (runsStarted, 1);

    // The progress window's thread, whose Cancel is never pressed.
    CorvaneAutoSampleResult result;
    std::thread progressThread ([&]
                                { result = worker ([] (double)
                                                   { return true; }); });
    ASSERT_TRUE (thread_waits::spinUntil ([&]
                                          { return capturing.load(); }));

    main.reset();
    EXPECT_TRUE (captureReturned.load()) << "the shutdown went on while a capture was still using the engine";

    progressThread.join();
    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.error, "Capture cancelled.");
}

TEST (MainComponentCreatorRunChecksThreaded, APlanWithoutCellsStartsNothing)
{
    corvane::test::SettingsTestFolder settings;
    FakeParts parts;
    auto made = parts.make();
    juce::StringArray messages;
    made.projectActions.prompts.showMessage = [&messages] (const juce::String& title, const juce::String& message)
    { messages.add (title + ": " + message); };
    int started = 0;
    made.creatorRun.hasHostedInstrument = []
    { return true; };
    made.creatorRun.runWithProgress = [&started] (auto, auto)
    { ++started; };
    auto main = std::make_unique<MainComponent> (std::move (made));

    main->handleCreatorCreateRequested();

    EXPECT_EQ (messages, juce::StringArray { "Create Samples: There are no capture cells in the current Creator plan." });
    EXPECT_EQ (started, 0);
    main.reset();
    EXPECT_TRUE (dialog_test::drainPostedMessages());
}
} // namespace
