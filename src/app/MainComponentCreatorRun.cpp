// The Creator's autosampling run on the main component: the checks behind the Create
// button, the choice between adding to and replacing the map, the start of the run
// behind its progress window and its completion, which commits the run into the map.
// Message thread; the run itself works on copies taken before it starts
// (creator/CreatorAutosampleRun.h).

#include "app/MainComponent.h"
#include "audio/AudioEngine.h"
#include "creator/CreatorAutosampleCommit.h"
#include "creator/CreatorCaptureFiles.h"
#include "creator/CreatorCaptureStatus.h"
#include "project/CorvaneProjectName.h"
#include "project/CorvaneSampledAudioCache.h"
#include "project/ProjectSizeLimits.h"
#include "samplemap/SampleMapPagePreviewLink.h"
#include "ui/CorvaneChoiceBox.h"
#include "ui/ProgressTask.h"

namespace
{
using corvane::creator::CorvaneAutoSampleResult;
using corvane::creator::CreatorAutosampleCommitMode;

const char* const createSamplesTitle = "Create Samples";
const char* const creatingSamplesTitle = "Creating Samples";
const char* const addOrReplaceQuestion =
    "The sample map already contains layers. Do you want to add this capture as a new layer, or replace the current sample map?";
const char* const cacheFolderFailure = "Couldn't create the sampled audio cache folder.";
constexpr int cancelTimeoutMs = 10000;

// The question after a run that stopped with captures made: its own sentence first.
juce::String keepPartialRunQuestion (const CorvaneAutoSampleResult& result)
{
    const auto made = juce::String (result.capturesMade) + " of " + juce::String (juce::jmax (result.capturesMade, result.capturesPlanned));
    return (result.error.isNotEmpty() ? result.error + "\n\n" : juce::String())
           + made + (result.capturesMade == 1 ? " captures was made" : " captures were made")
           + " before the run stopped. Keep them as a partial sample map, or remove their files?";
}

} // namespace

juce::String MainComponentCreatorRunServices::refusalWhileChecking (bool withInstrument, const juce::String& doing) const
{
    const auto name = pluginBeingChecked != nullptr ? pluginBeingChecked (withInstrument) : juce::String();
    return name.isEmpty() ? juce::String() : "Wait until the check of " + name + " ends before " + doing + ".";
}

void MainComponent::installCreatorRunServices()
{
    auto* host = audioEngine->getHostedPluginHost();
    auto* engine = audioEngine->getCreatorCaptureEngine();

    if (! creatorRun.hasHostedInstrument)
        creatorRun.hasHostedInstrument = [host]
        { return host != nullptr && host->getHostedInstrument() != nullptr; };

    if (! creatorRun.capture)
        creatorRun.capture = [engine] (const corvane::creator::AutosampleRunSettings& settings, bool captureRelease,
                                       const corvane::creator::CaptureCell& cell, realtime_capture::CreatorReleaseCapture& capture,
                                       juce::String& error,
                                       const corvane::creator::CorvaneCreatorAutosampleController::ShouldCancel& shouldCancel)
        {
            if (engine == nullptr)
            {
                capture = {};
                error = "There is no audio engine to capture with.";
                return false;
            }
            return corvane::creator::CorvaneCreatorAutosampleController::renderCapture (
                *engine, settings.sourceMode, settings.midiOutputId, settings.audioInputId, settings.midiChannel,
                settings.renderChannelCount, settings.planSettings, captureRelease, settings.planSettings.noteLengthSeconds, cell,
                capture, error, shouldCancel);
        };

    if (! creatorRun.pluginBeingChecked)
        creatorRun.pluginBeingChecked = [this] (bool withInstrument)
        { return hostedPlugins != nullptr ? hostedPlugins->nameBeingChecked (withInstrument) : juce::String(); };

    if (! creatorRun.runWithProgress)
        creatorRun.runWithProgress = [this] (MainComponentCreatorRunServices::Worker worker,
                                             MainComponentCreatorRunServices::Completion completion)
        {
            // The task shows itself at once and deletes itself after the completion.
            new sample_map_batch_progress_ui::ProgressTask<CorvaneAutoSampleResult> (
                creatingSamplesTitle, *this, std::move (worker), std::move (completion), cancelTimeoutMs);
        };
}

void MainComponent::showCreateSamplesMessage (const juce::String& message)
{
    if (projectActions.prompts.showMessage)
        projectActions.prompts.showMessage (createSamplesTitle, message);
}

//==============================================================================
void MainComponent::handleCreatorCreateRequested()
{
    if (shutdownPrepared || creatorPage->isCaptureRunning())
        return;

    // The checks see the devices as they are now.
    refreshCreatorSourceOptions();

    // Nothing renders the plug-ins a choice being checked is about to replace.
    if (const auto refusal = creatorRun.refusalWhileChecking (creatorSource.sourceMode != CorvaneCreatorOnlineSourceController::online,
                                                              "creating samples");
        refusal.isNotEmpty())
    {
        showCreateSamplesMessage (refusal);
        return;
    }

    if (creatorSource.sourceMode == CorvaneCreatorOnlineSourceController::online)
    {
        // It explains a refusal or a device error itself.
        if (! ensureCreatorOnlineAudioInputReady (true))
            return;
        if (creatorSourceSelection.midiOutputId.isEmpty())
        {
            showCreateSamplesMessage ("Choose a MIDI output in Source > Online. The list comes from the MIDI device selected in Settings.");
            return;
        }
        if (creatorSourceSelection.audioInputId.isEmpty())
        {
            showCreateSamplesMessage ("Choose an audio input in Source > Online. The list comes from the enabled audio inputs in "
                                      "Settings and macOS microphone access.");
            return;
        }
    }
    else if (! creatorRun.hasHostedInstrument())
    {
        showCreateSamplesMessage ("Load an instrument first.");
        return;
    }

    if (creatorPage->getCapturePlan().isEmpty())
    {
        showCreateSamplesMessage ("There are no capture cells in the current Creator plan.");
        return;
    }

    beginCreatorAutosample();
}

void MainComponent::beginCreatorAutosample()
{
    // A map with layers but no region has nothing to keep.
    if (sampleMapPage->getRegions().isEmpty())
    {
        startCreatorAutosampleRun (CreatorAutosampleCommitMode::Replace);
        return;
    }

    juce::Component::SafePointer<MainComponent> self (this);
    const auto add = [self]
    {
        if (self != nullptr)
            self->startCreatorAutosampleRun (CreatorAutosampleCommitMode::Add);
    };
    const auto replace = [self]
    {
        if (self != nullptr)
            self->chooseCreatorAutosampleReplace();
    };
    if (projectActions.prompts.askAddOrReplace)
        projectActions.prompts.askAddOrReplace (createSamplesTitle, addOrReplaceQuestion, add, replace);
}

void MainComponent::chooseCreatorAutosampleReplace()
{
    // One unsaved-project question at a time: the open one comes to the front.
    if (unsavedProjectQuestion != nullptr && unsavedProjectQuestion->isAsking())
    {
        if (projectActions.prompts.unsavedPrompt != nullptr)
            projectActions.prompts.unsavedPrompt->toFront();
        return;
    }

    // Unsaved changes are asked about whether or not the project has a file; a saved,
    // unchanged project is replaced at once.
    juce::Component::SafePointer<MainComponent> self (this);
    promptToSaveDirtyProject ([self] (bool mayGoOn)
                              {
                                  if (mayGoOn && self != nullptr)
                                      self->startCreatorAutosampleRun (CreatorAutosampleCommitMode::Replace); });
}

void MainComponent::startCreatorAutosampleRun (CreatorAutosampleCommitMode mode)
{
    if (shutdownPrepared || creatorPage->isCaptureRunning())
        return;

    // A check may have started while the question before the run was open.
    if (const auto refusal = creatorRun.refusalWhileChecking (creatorSource.sourceMode != CorvaneCreatorOnlineSourceController::online,
                                                              "creating samples");
        refusal.isNotEmpty())
    {
        showCreateSamplesMessage (refusal);
        return;
    }

    // A run that would leave the project past a limit of its reader's when added is
    // refused before anything is captured: each cell gives a region for each round
    // robin (and one for its release), each round robin a layer (and one for releases).
    if (mode == CreatorAutosampleCommitMode::Add)
    {
        const auto plan = creatorPage->getCapturePlanSettings();
        const juce::int64 perCell = (juce::int64) juce::jlimit (1, corvane::creator::maximumRoundRobins, plan.roundRobinCount)
                                    * (plan.captureRelease ? 2 : 1);
        auto size = project_size_limits::sizeOf (sampleMapPage->captureProjectState());
        size.regions += creatorPage->getCapturePlan().size() * perCell;
        size.layers += perCell;
        // Each region with its selection entry, each layer with its own.
        size.elements += 2 * (creatorPage->getCapturePlan().size() * perCell + perCell);
        if (const auto refusal = sampleMapPage->refusalToAddMapOfSize (size); refusal.isNotEmpty())
        {
            showCreateSamplesMessage (refusal);
            return;
        }
    }

    // Runs that nothing plays from any more (cancelled, failed, replaced) go first.
    removeUnusedSampledAudio();
    const auto runFolder = corvane::sampled_audio_cache::createRunFolder();
    if (runFolder.getFullPathName().isEmpty())
    {
        showCreateSamplesMessage (cacheFolderFailure);
        return;
    }

    // What the run reads, taken now: the progress window keeps the page still meanwhile.
    corvane::creator::AutosampleRunSettings settings;
    settings.projectName = projectName;
    settings.planSettings = creatorPage->getCapturePlanSettings();
    settings.cells = creatorPage->getCapturePlan();
    settings.planRegions = creatorPage->getCapturePlanRegions();
    settings.sourceMode = creatorSource.sourceMode == CorvaneCreatorOnlineSourceController::online
                              ? corvane::creator::CorvaneCreatorAutosampleController::onlineSource
                              : corvane::creator::CorvaneCreatorAutosampleController::offlineSource;
    settings.renderChannelCount = creatorSource.offlineRenderChannelCount < 2 ? 1 : 2;
    settings.midiOutputId = creatorSourceSelection.midiOutputId;
    settings.midiChannel = creatorSourceSelection.midiChannel;
    settings.audioInputId = creatorSourceSelection.audioInputId;
    settings.runFolder = runFolder;

    // The run rewrites the Creator's record of its cells; undoing its step gives back the
    // record as it is now.
    auto inFlight = creatorRunState.begin (runFolder, creatorPage->captureProjectWorkspace());
    creatorPage->setCaptureRunning (true);
    creatorPage->setCaptureStatus ("Capturing samples...");
    // Neither played live nor reached by incoming notes until the completion.
    audioEngine->setHostedInstrumentLive (false);

    // Made here, where it takes its weak reference to the page.
    auto status = std::make_shared<CorvaneCreatorCaptureStatus> (*creatorPage);
    auto worker = [settings, capture = creatorRun.capture, status, inFlight] (const corvane::creator::AutosampleProgressFunction& progress)
    {
        // A shutdown stops the run like Cancel does.
        const corvane::creator::AutosampleProgressFunction stoppable = [&progress, &inFlight] (double fraction)
        { return ! inFlight->isStopRequested() && (progress == nullptr || progress (fraction)); };
        auto result = corvane::creator::runAutosample (settings, capture, *status, stoppable);
        inFlight->returned();
        return result;
    };

    juce::Component::SafePointer<MainComponent> self (this);
    auto completion = [self, mode, inFlight, runFolder] (const CorvaneAutoSampleResult& result)
    {
        if (self == nullptr)
            return;
        self->creatorRunState.workerDone (inFlight);
        self->completeCreatorAutosampleRun (result, mode, runFolder);
    };

    creatorRun.runWithProgress (std::move (worker), std::move (completion));
}

void MainComponent::completeCreatorAutosampleRun (const CorvaneAutoSampleResult& result, CreatorAutosampleCommitMode mode,
                                                  const juce::File& runFolder)
{
    creatorRunState.runEnded (runFolder);
    creatorPage->setCaptureRunning (false);
    // The hosted instrument and the preview sampler as the page shown wants them.
    refreshTabScopedMidiRouting();

    if (result.success)
    {
        creatorPage->setCaptureStatus ("Capture complete");
        commitCreatorAutosampleMap (result, mode);
        // A Replace leaves the map it replaced to nothing: its runs go unless a saved
        // project plays from them.
        removeUnusedSampledAudio();
        return;
    }

    creatorPage->setCaptureStatus ("Capture failed");

    if (result.capturesMade < 1 || result.sampleMap.regions.isEmpty())
    {
        corvane::sampled_audio_cache::removeRunFolder (runFolder);
        if (result.error.isNotEmpty())
            showCreateSamplesMessage (result.error);
        return;
    }

    // Captures are made in real time and can't be had again for nothing: the user
    // chooses whether they stay.
    if (! askToKeepPartialRun)
        askToKeepPartialRun = [this] (const juce::String& question, std::function<void (bool)> onAnswer)
        {
            // Nothing is asked while the application shuts down: the files then stay for
            // the next maintenance to judge.
            corvane::ui::ChoiceBox::show (corvane::ui::ChoiceBox::keepPartialRun (question, this), [onAnswer] (int answer)
                                          { onAnswer (answer == (int) corvane::ui::PartialRunChoice::keep); });
        };

    juce::Component::SafePointer<MainComponent> self (this);
    askToKeepPartialRun (keepPartialRunQuestion (result), [self, result, mode, runFolder] (bool keep)
                         {
                             if (self == nullptr)
                                 return;
                             if (! keep)
                             {
                                 corvane::sampled_audio_cache::removeRunFolder (runFolder);
                                 return;
                             }
                             self->commitCreatorAutosampleMap (result, mode);
                             self->removeUnusedSampledAudio(); });
}

void MainComponent::commitCreatorAutosampleMap (const CorvaneAutoSampleResult& result, CreatorAutosampleCommitMode mode)
{
    if (mode == CreatorAutosampleCommitMode::Replace)
    {
        // Selection updates the page still has queued belong to the old map.
        if (previewLink != nullptr)
            previewLink->dropQueuedSelection();

        // One undo step, which gives back the map, the project it replaced and the
        // Creator's record of its cells.
        sampleMapPage->applyProjectStateAsUndoStep (result.sampleMap);
        setSelectedTab (SampleEditorTabBar::sampleMap);

        // A new project without a file, under the name it had, and unsaved.
        becomeReplacingProject (corvane::project_name::normalise (result.projectName, "New Project"));
        replacedProjectSteps.rememberCreatorRecord (sampleMapPage->getNewestUndoStep(), creatorRunState.getWorkspaceBefore());
        refreshLoadedFileInfo();
        return;
    }

    if (result.sampleMap.regions.isEmpty())
    {
        setSelectedTab (SampleEditorTabBar::sampleMap);
        return;
    }

    // One undo step, which takes the run out of the map and the Creator's record of its
    // cells back to what it was before the run; none when the map with the run would
    // leave the project past a limit of its reader's.
    const auto added = corvane::creator::addRunToMap (sampleMapPage->captureProjectState(), result.sampleMap);
    if (const auto refusal = sampleMapPage->refusalToAddMapOfSize (project_size_limits::sizeOf (added)); refusal.isNotEmpty())
    {
        showCreateSamplesMessage (refusal);
        return;
    }

    sampleMapPage->applyProjectStateAsUndoStep (added);
    replacedProjectSteps.keepOnly ([this] (std::uint64_t step)
                                   { return sampleMapPage->historyHoldsStep (step); });
    replacedProjectSteps.rememberCreatorRecord (sampleMapPage->getNewestUndoStep(), creatorRunState.getWorkspaceBefore());
    setSelectedTab (SampleEditorTabBar::sampleMap);
    refreshWindowTitle();
}
