#pragma once

#include "app/MainComponentCommandTargets.h"
#include "app/MainComponentSourceSfzUpdate.h"
#include "audio/AudioEngineInterface.h"
#include "creator/CreatorAutosampleRun.h"
#include "creator/CreatorPageInterface.h"
#include "import/InstrumentImportActions.h"
#include "project/ProjectDocumentActions.h"
#include "samplemap/SampleMapPageInterface.h"

#include <functional>
#include <memory>

// What the Creator's autosampling run uses besides the pages and the engine. Each one
// left empty is the real one; tests pass their own.
struct MainComponentCreatorRunServices
{
    using Result = corvane::creator::CorvaneAutoSampleResult;
    using Worker = std::function<Result (const corvane::creator::AutosampleProgressFunction&)>;
    using Completion = std::function<void (const Result&)>;

    // Whether the engine holds a hosted instrument (the real engine's answer, taken
    // under its hosted-instrument lock; none without a real engine).
    std::function<bool()> hasHostedInstrument;
    // Plays one cell on the source (CorvaneCreatorAutosampleController::renderCapture
    // through the real engine; a failure without a real engine).
    corvane::creator::AutosampleCaptureFunction capture;
    // Runs the worker behind the modal "Creating Samples" progress window and hands its
    // result to the completion on the message thread, once, also after a cancel.
    std::function<void (Worker worker, Completion completion)> runWithProgress;
    // The name of a plug-in whose load check is in progress: the instrument's when
    // `withInstrument`, else a processing slot's; empty when none is (the real
    // selection's CorvaneHostedPluginSelection::nameBeingChecked).
    std::function<juce::String (bool withInstrument)> pluginBeingChecked;

    // The one sentence that refuses `doing` ("creating samples") while such a check is in
    // progress; empty when none is. What renders through the instrument and the slots
    // asks first, so it never renders the plug-ins the choice is about to replace.
    juce::String refusalWhileChecking (bool withInstrument, const juce::String& doing) const;
};

// The pages, the engine and the project and import operations a main component is
// built with. MainComponent() builds the ones in use; tests pass their own. A page
// object is (or owns) the component its getComponent() returns. Missing pages and
// engine are replaced by the placeholders.
struct MainComponentParts
{
    std::unique_ptr<CreatorPageInterface> creatorPage;
    std::unique_ptr<SampleMapPageInterface> sampleMapPage;
    std::unique_ptr<AudioEngineInterface> audioEngine;
    ProjectDocumentActions projectActions;
    InstrumentImportActions importActions;
    // The command interfaces the parts bring (the page's editing and canvas zoom);
    // the main component fills the project, sample-file and import ones it leaves null.
    MainComponentCommandTargets commands;
    // Update SFZ over the parts' own services; null: the main component builds it on
    // the real page.
    std::unique_ptr<main_component_source_sfz_update::SourceSfzUpdate> sourceSfzUpdate;
    MainComponentCreatorRunServices creatorRun;

    // The real pages and engine of the application.
    static MainComponentParts makeDefault();
};
