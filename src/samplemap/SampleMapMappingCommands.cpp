#include "samplemap/SampleMapMappingCommands.h"
#include "model/SampleMapRegionList.h"

#include "document/SampleMapDocumentOperations.h"
#include "model/SampleMapFileOperations.h"
#include "samplemap/SampleMapAdvancedSynthesisPrompt.h"
#include "samplemap/SampleMapAutomapUI.h"
#include "samplemap/SampleMapSplitCommands.h"
#include "samplemap/SampleMapVelocityCurveUI.h"
#include "samplemap/SampleMapVelocityRemapUI.h"
#include "samplemap/SampleMapView.h"
#include "synthesis/CorvaneAdvancedSynthesisInsertion.h"
#include "synthesis/CorvaneAdvancedSynthesisSource.h"
#include "transforms/SampleMapAutomapOperations.h"
#include "transforms/SampleMapFitOperations.h"
#include "transforms/SampleMapMirrorOperations.h"
#include "transforms/SampleMapPitchOperations.h"
#include "transforms/SampleMapRemapOperations.h"
#include "ui/CenteredMessagePrompt.h"
#include "ui/CorvaneDialogStyle.h"
#include "ui/ProgressTask.h"
#include "ui/vostrel/Theme.h"

#include <algorithm>
#include <iostream>
#include <memory>

// The frame every mapping command runs through: capture the regions' old places, the
// mutation as one document edit, then, when it changed a region, the captured regions
// glide to their new places for 220 ms. A command that changes nothing leaves no
// trace: no undo step, the redo history kept. Message thread only.

SampleMapMappingCommands::SampleMapMappingCommands (SampleMapView& owner, SampleMapDocument& mapDocument,
                                                    const sample_map_ui_settings::Storage& settings,
                                                    bool reportRegions) noexcept
    : page (owner), document (mapDocument), uiSettings (settings), reportRegionCount (reportRegions)
{
}

bool SampleMapMappingCommands::runMappingCommand (const juce::Array<int>& captureList, const MappingMutation& mutate,
                                                  const std::function<void()>& unchanged)
{
    if (captureList.isEmpty() || ! mutate)
        return false;

    auto animation = sample_map_region_animation::capture (captureList, document.getState().regions, 220.0);
    auto change = sample_map_document_operations::runMapping (document, captureList, mutate);
    if (change.empty())
    {
        if (unchanged)
            unchanged();
        return false;
    }

    // The commit's step ends a glide that still runs; the new one starts after it.
    document.commit (std::move (change));
    page.getAnimations().beginRegionBoundsAnimation (std::move (animation));

    // The process tests read the map after each mapping command from this line (see
    // Services::reportRegionCount): "low-high@root vlow-high" a region, in index order.
    if (reportRegionCount)
    {
        juce::StringArray layout;
        for (const auto& r : document.getState().regions)
            layout.add (juce::String (r.lowNote) + "-" + juce::String (r.highNote) + "@" + juce::String (r.rootNote) + " v"
                        + juce::String (r.lowVelocity) + "-" + juce::String (r.highVelocity));
        std::cout << "sample-map mapping: " << layout.joinIntoString (", ") << std::endl;
    }
    return true;
}

void SampleMapMappingCommands::recordUnchangedMappingStep()
{
    auto edit = document.beginEdit();
    edit.recordStep();
    document.commit (edit.finish());
}

bool SampleMapMappingCommands::remapSelectedBySemitones (int semitones)
{
    const auto selection = document.getState().selectedRegionIndices;
    return runMappingCommand (
        selection,
        [selection, semitones] (SampleMapRegionList& live)
        {
            return sample_map_remap_operations::remapSelectionBySemitones (selection, live, semitones);
        },
        {});
}

namespace
{
// A mutation that runs `operation` on the live regions with the selection as it was
// when the command started.
template <typename Operation>
SampleMapMappingCommands::MappingMutation onSelection (const juce::Array<int>& selection, Operation operation)
{
    return [selection, operation] (SampleMapRegionList& live)
    { return operation (selection, live); };
}
} // namespace

bool SampleMapMappingCommands::mirrorSelectedNotes()
{
    const auto selection = document.getState().selectedRegionIndices;
    return runMappingCommand (selection, onSelection (selection, &sample_map_remap_operations::mirrorSelectedNotes), {});
}

bool SampleMapMappingCommands::mirrorSelectedVelocities()
{
    const auto selection = document.getState().selectedRegionIndices;
    return runMappingCommand (selection, onSelection (selection, &sample_map_remap_operations::mirrorSelectedVelocities), {});
}

bool SampleMapMappingCommands::pivotSelectedRegionsOnCorner()
{
    const auto selection = document.getState().selectedRegionIndices;
    return runMappingCommand (selection, onSelection (selection, &sample_map_remap_operations::pivotSelectedRegionsOnCorner), {});
}

bool SampleMapMappingCommands::extendSelectedRegionsInternal (bool keys, bool velocities)
{
    if (! keys && ! velocities)
        return false;
    const auto selection = document.getState().selectedRegionIndices;
    const auto shownLayers = page.getSelectedLayerIds();
    return runMappingCommand (
        selection,
        [selection, shownLayers, keys, velocities] (SampleMapRegionList& live)
        {
            return sample_map_remap_operations::extendSelection (selection, shownLayers, live, keys, velocities);
        },
        {});
}

bool SampleMapMappingCommands::optimiseSelectedMapping()
{
    const auto selection = document.getState().selectedRegionIndices;
    // The whole lanes glide, the unselected regions in them as well.
    const auto capture = sample_map_remap_operations::optimiseCaptureList (selection, document.getState().regions);
    return runMappingCommand (capture, onSelection (selection, &sample_map_remap_operations::optimiseSelectedMapping), {});
}

bool SampleMapMappingCommands::setRootKeyToCurrentCentreNote()
{
    const auto selection = document.getState().selectedRegionIndices;
    return runMappingCommand (selection, onSelection (selection, &sample_map_remap_operations::setRootKeyToCentreNote), {});
}

bool SampleMapMappingCommands::collapseSelectedRegionsToRootKeyWidth()
{
    const auto selection = document.getState().selectedRegionIndices;
    return runMappingCommand (selection, onSelection (selection, &sample_map_remap_operations::collapseToRootKeyWidth), {});
}

//==============================================================================
// The two automaps of the Samples menu that lay the selection out from what its
// files say: by their sampler metadata and by their file names. Both run through the
// mapping frame as one undo step. Message thread only.

bool SampleMapMappingCommands::automapSelectedRegionsByMetadata()
{
    const auto selection = document.getState().selectedRegionIndices;
    if (selection.isEmpty())
        return false;

    // Each file is read whole again, audio included, so that a damaged file counts as
    // unreadable rather than as one without metadata.
    const auto descriptors = sample_map_automap_operations::buildMetadataDescriptors (
        selection, document.getState().regions,
        [] (const juce::File& file)
        {
            return sample_map_file_operations::readImportedSampleInfo (file, true, sample_map_file_operations::readFileMetadata);
        });

    if (descriptors.isEmpty())
    {
        corvane::ui::showCenteredMessagePrompt (nullptr, "Automap by Metadata",
                                                "No usable key or velocity metadata was found in the selected files.",
                                                "OK", 1.0f, {});
        return false;
    }

    return runMappingCommand (
        selection,
        [descriptors] (SampleMapRegionList& live)
        {
            return sample_map_automap_operations::applyDescriptors (live, descriptors);
        },
        {});
}

void SampleMapMappingCommands::promptAutomapSelectedRegionsByNoteName()
{
    if (document.getState().selectedRegionIndices.isEmpty())
        return;

    const auto example = sample_map_automap_operations::exampleName (document.getState().regions, document.getState().selectedRegionIndices, document.getState().primaryRegionIndex);
    std::unique_ptr<juce::XmlElement> stored;
    if (uiSettings.loadSection)
        stored = uiSettings.loadSection (sample_map_automap_prompt_settings::sectionTag);
    const auto values = sample_map_automap_prompt_settings::initialValues (example, stored.get());

    juce::WeakReference<SampleMapView> self (&page);
    sample_map_transform_actions::promptAutomapSelectedRegionsByNoteName (
        values, example, &page,
        [self] (SampleMapAutomapPromptValues confirmed)
        {
            if (auto* view = self.get())
                view->getMappingCommands().automapSelectedRegionsByNoteName (confirmed);
        },
        uiSettings.saveSection);
}

bool SampleMapMappingCommands::automapSelectedRegionsByNoteName (const SampleMapAutomapPromptValues& values)
{
    const auto selection = document.getState().selectedRegionIndices;
    if (selection.isEmpty())
        return false;

    const auto descriptors = sample_map_automap_operations::buildFileNameDescriptors (selection, document.getState().regions, values, page.getMiddleCStandard());
    if (descriptors.isEmpty())
    {
        corvane::ui::showCenteredMessagePrompt (
            nullptr, "Automap by File Name",
            "Couldn't map the selected note and velocity structures from the filenames with those separators.", "OK", 1.0f, {});
        return false;
    }

    // Applying a layout the regions already have still leaves its undo step, as every
    // confirmed prompt does.
    return runMappingCommand (
        selection,
        [descriptors] (SampleMapRegionList& live)
        {
            return sample_map_automap_operations::applyDescriptors (live, descriptors);
        },
        [this]
        { recordUnchangedMappingStep(); });
}

//==============================================================================
// "Automap by Pitch Detection" listens to the regions' audio for their pitch: it runs
// its analysis on copies behind a modal progress window and lands as one undo step.
// Message thread only.

namespace
{
constexpr const char* automapTitle = "Automap by Pitch Detection";
constexpr int pitchCancelTimeoutMs = 10000;
} // namespace

void SampleMapMappingCommands::automapSelectedRegionsByPitchDetection()
{
    if (document.getState().selectedRegionIndices.isEmpty())
        return;

    juce::WeakReference<SampleMapView> self (&page);
    auto job = [selection = document.getState().selectedRegionIndices, copies = document.getState().regions] (const sample_map_batch_progress_ui::FractionReporter& report)
    {
        return sample_map_automap_operations::buildPitchDetectionDescriptors (selection, copies,
                                                                              [&report] (double f)
                                                                              { return report (f); });
    };
    auto completion = [self] (const SampleMapPitchDetectBuildResult& result)
    {
        if (auto* view = self.get())
            view->getMappingCommands().applyPitchDetectionResult (result);
    };

    // The task shows itself and deletes itself after the completion.
    new sample_map_batch_progress_ui::ProgressTask<SampleMapPitchDetectBuildResult> (
        "Detecting Pitch", page, std::move (job), std::move (completion), pitchCancelTimeoutMs);
}

void SampleMapMappingCommands::applyPitchDetectionResult (const SampleMapPitchDetectBuildResult& result)
{
    if (result.cancelled)
        return;

    const auto report = [this] (const juce::String& message)
    {
        if (page.showMessage)
            page.showMessage (automapTitle, message);
    };

    if (result.descriptors.isEmpty())
    {
        report (result.error.isNotEmpty() ? result.error
                                          : juce::String ("Couldn't detect stable pitches in the selected samples."));
        return;
    }

    // A detection that changes nothing still leaves its undo step, and says so.
    const auto descriptors = result.descriptors;
    runMappingCommand (
        document.getState().selectedRegionIndices,
        [descriptors] (SampleMapRegionList& live)
        {
            return sample_map_automap_operations::applyDescriptors (live, descriptors);
        },
        [this, report]
        {
            recordUnchangedMappingStep();
            report ("Pitch detection completed, but there were no mapping changes to apply.");
        });
}

//==============================================================================
// "Remap Velocities" and "Velocity Curve": each asks for its values in a prompt over
// the page. The remap applies through the mapping command frame when its values fit.
// The curve shows every change of its amount on the map at once, from a copy of the
// regions taken when the prompt opened; OK turns the amount into one undo step that
// leads back to that copy, anything else puts the copy back with no trace (no undo
// step, no edit of the map). Message thread only.

namespace
{
namespace ops = sample_map_remap_operations;

// The process tests read the map after each change the curve shows, in the line the
// mapping commands print (see Services::reportRegionCount).
void reportLayout (bool enabled, const SampleMapRegionList& regions)
{
    if (! enabled)
        return;
    juce::StringArray layout;
    for (const auto& r : regions)
        layout.add (juce::String (r.lowNote) + "-" + juce::String (r.highNote) + "@" + juce::String (r.rootNote) + " v"
                    + juce::String (r.lowVelocity) + "-" + juce::String (r.highVelocity));
    std::cout << "sample-map mapping: " << layout.joinIntoString (", ") << std::endl;
}

// A message and the name the canvas keyboard gives middle C (key 60) as it draws it,
// in one line (see Services::reportRegionCount).
void reportMessageBesideKeyboard (const juce::MidiKeyboardComponent& keyboard, const juce::String& title,
                                  const juce::String& text)
{
    std::cout << "sample-map message: " << title << ": " << text << "\nsample-map keyboard: key 60 reads "
              << juce::MidiMessage::getMidiNoteName (60, true, true, keyboard.getOctaveForMiddleC()) << std::endl;
}

// Gives each live region the velocity band of the same region in `shown`; the rest of
// the live region stays, so audio that arrived while the prompt was open (the page loads
// missing audio in the background) is kept. Nothing when the counts differ.
void copyVelocityBands (const SampleMapRegionList& shown, SampleMapRegionList& live)
{
    if (shown.size() != live.size())
        return;
    for (int i = 0; i < live.size(); ++i)
    {
        auto& region = live.getReference (i);
        region.lowVelocity = shown.getReference (i).lowVelocity;
        region.highVelocity = shown.getReference (i).highVelocity;
    }
}

// The prompt as a modal titled dialog centred on the page; null while the application
// shuts down, when the content is deleted at once.
juce::DialogWindow* launchPrompt (std::unique_ptr<juce::Component> content, juce::Component& page, const juce::String& title)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    options.dialogBackgroundColour = vostrel::ui::Theme::panelBg.withAlpha ((juce::uint8) 0xf2);
    options.content.setOwned (content.release());
    options.componentToCentreAround = &page;
    options.escapeKeyTriggersCloseButton = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
    return corvane::ui::dialog_style::launchStyledTitledDialog (options);
}
} // namespace

bool SampleMapMappingCommands::remapSelectedVelocities()
{
    if (document.getState().selectedRegionIndices.isEmpty())
        return false;

    const auto selection = document.getState().selectedRegionIndices;
    juce::Component::SafePointer<SampleMapView> self (&page);
    auto apply = [self, selection] (SampleMapVelocityRemapPromptValues values)
    {
        auto* view = self.getComponent();
        return view == nullptr || view->getMappingCommands().applyVelocityRemap (selection, values);
    };

    auto prompt = std::make_unique<SampleMapVelocityRemapPromptComponent> (velocityRemapPromptValues, std::move (apply));
    prompt->setSize (SampleMapVelocityRemapPromptComponent::width, SampleMapVelocityRemapPromptComponent::height);
    launchPrompt (std::move (prompt), page, "Remap Velocities");
    return true;
}

bool SampleMapMappingCommands::applyVelocityRemap (const juce::Array<int>& selection, const SampleMapVelocityRemapPromptValues& values)
{
    juce::String error;
    if (! ops::validateSelectedVelocityRemap (selection, document.getState().regions, values.startVelocity, values.endVelocity,
                                              values.velocityStep, page.getMiddleCStandard(), &error))
    {
        if (page.showMessage)
            page.showMessage ("Remap Velocities", error);
        return false;
    }

    velocityRemapPromptValues = values;
    runMappingCommand (
        selection,
        [selection, values] (SampleMapRegionList& live)
        { return ops::remapSelectedVelocities (selection, live, values); },
        {});
    return true;
}

void SampleMapMappingCommands::showVelocityCurvePreview (const SampleMapRegionList& shown)
{
    auto edit = document.beginEdit (false);
    copyVelocityBands (shown, edit.state().regions);
    edit.changed (SampleMapChange::regionValues);
    auto change = edit.finish();
    change.livePreview = true;
    document.commit (std::move (change));
    reportLayout (reportRegionCount, document.getState().regions);
}

bool SampleMapMappingCommands::curveSelectedVelocities()
{
    if (document.getState().selectedRegionIndices.isEmpty())
        return false;

    juce::String error;
    if (! ops::validateSelectedVelocityCurve (document.getState().selectedRegionIndices, document.getState().regions, page.getMiddleCStandard(), &error))
    {
        // The process tests compare the message's note names with the keyboard's.
        if (reportRegionCount)
            reportMessageBesideKeyboard (page.getCanvasPanel().getContent().getKeyboardRenderer(), "Velocity Curve", error);
        if (page.showMessage)
            page.showMessage ("Velocity Curve", error);
        return false;
    }

    // What the prompt works from: the selection, the regions and the undo step as they
    // are now. The prompt is modal, so nothing else edits the map meanwhile, but audio
    // still being loaded may arrive: the previews, Cancel and OK write the velocity
    // bands alone, never the saved copies of the regions.
    const auto selection = document.getState().selectedRegionIndices;
    const auto saved = std::make_shared<const SampleMapRegionList> (document.getState().regions);
    const auto step = std::make_shared<const SampleMapUndoState> (document.captureSnapshot());
    juce::Component::SafePointer<SampleMapView> self (&page);

    auto showCurve = [self, selection, saved] (SampleMapVelocityCurvePromptValues values)
    {
        auto* view = self.getComponent();
        if (view == nullptr)
            return;
        view->getAnimations().clearRegionBoundsAnimation();
        auto curved = *saved;
        ops::curveSelectedVelocities (selection, curved, values.curve);
        view->getMappingCommands().showVelocityCurvePreview (curved);
    };

    auto apply = [self, selection, saved, step] (SampleMapVelocityCurvePromptValues values)
    {
        auto* view = self.getComponent();
        if (view == nullptr)
            return;
        auto& commands = view->getMappingCommands();
        commands.velocityCurvePromptValues = values;

        auto curved = *saved;
        const bool changed = ops::curveSelectedVelocities (selection, curved, values.curve);
        auto edit = commands.document.beginEdit (false);
        copyVelocityBands (curved, edit.state().regions);
        sample_map_document_operations::storeLayerSelection (edit.state());
        edit.changed (SampleMapChange::regionValues | SampleMapChange::selection);
        auto change = edit.finish();
        // The step leads back to the map as it was when the prompt opened; an amount
        // that gives the saved bands leaves the saved map and records nothing.
        if (changed)
            change.undoStep = *step;
        else
            change.livePreview = true;
        commands.document.commit (std::move (change));
        reportLayout (commands.reportRegionCount, commands.document.getState().regions);
    };

    auto cancel = [self, saved]
    {
        if (auto* view = self.getComponent())
            view->getMappingCommands().showVelocityCurvePreview (*saved);
    };

    auto prompt = std::make_unique<SampleMapVelocityCurvePromptComponent> (velocityCurvePromptValues, std::move (showCurve),
                                                                           std::move (apply), std::move (cancel));
    prompt->setSize (SampleMapVelocityCurvePromptComponent::width, SampleMapVelocityCurvePromptComponent::height);

    // The remembered amount shows at once, its regions gliding to their new bands.
    if (velocityCurvePromptValues.curve != 0)
    {
        auto animation = sample_map_region_animation::capture (selection, document.getState().regions, 220.0);
        auto curved = *saved;
        const bool changed = ops::curveSelectedVelocities (selection, curved, velocityCurvePromptValues.curve);
        showVelocityCurvePreview (curved);
        if (changed)
            page.getAnimations().beginRegionBoundsAnimation (std::move (animation));
    }

    // While the application shuts down nothing opens, and the prompt's end puts the
    // saved regions back at once.
    launchPrompt (std::move (prompt), page, "Velocity Curve");
    return true;
}

//==============================================================================
// "Advanced Synthesis": neighbour samples of the selected regions made by pitch
// shifting, behind a progress window, landing in the map as one undo step. Message
// thread; only the jobs run on the progress window's worker.

namespace
{
namespace synthesis = corvane::advanced_synthesis;
namespace detail = sample_map_view_transform_loop_detail;

const juce::String title { "Advanced Synthesis" };
constexpr int cancelTimeoutMs = 10000;

void say (SampleMapView& page, const juce::String& message)
{
    if (page.showMessage)
        page.showMessage (title, message);
}

synthesis::JobInput makeJobInput (const SampleMapRegion& region, const juce::String& displayName,
                                  const detail::PreparedAdvancedSynthesisSource& prepared)
{
    synthesis::JobInput input;
    input.sourceFile = prepared.sourceFile;
    input.renderedSourceFile = prepared.renderedSourceFile;
    input.outputDirectory = prepared.outputDirectory;
    input.outputStem = prepared.outputStem;
    input.sourceDescriptor = prepared.sourceDescriptor;
    input.displayName = displayName;
    input.rootNote = region.rootNote;
    input.lowVelocity = region.lowVelocity;
    input.highVelocity = region.highVelocity;
    input.hasRenderClipPoints = prepared.clipPoints.has_value();
    if (prepared.clipPoints.has_value())
        input.renderClipPoints = *prepared.clipPoints;
    input.renderChannelModeId = region.channelModeId;
    input.renderNormalizeGainDb = region.normalizeGainDb + region.processGainDb;
    input.renderCrossfadeCurveId = region.crossfadeCurveId;
    input.renderCrossfadeHiCutStartHz = region.crossfadeHiCutStartHz;
    input.renderCrossfadeHiCutCurveMode = region.crossfadeHiCutCurveMode;
    input.renderCrossfadeHiCutCurve = region.crossfadeHiCutCurve;
    return input;
}

// Prepares one region; false after showing the preparation's sentence.
bool prepareJob (SampleMapView& page, const SampleMapRegion& region, synthesis::JobInput& input)
{
    const auto displayName = detail::getAdvancedSynthesisDisplayName (region);
    detail::PreparedAdvancedSynthesisSource prepared;
    juce::String error;
    if (! detail::prepareRegionForAdvancedSynthesis (region, displayName, prepared, error))
    {
        say (page, error.isNotEmpty() ? error : juce::String ("Couldn't prepare the source audio for Advanced Synthesis."));
        return false;
    }
    input = makeJobInput (region, displayName, prepared);
    return true;
}

// Lands a completion's samples as one undo step, or shows its sentence.
void land (SampleMapView& page, const std::function<synthesis::InsertionOutcome (SampleMapUndoState&)>& insert)
{
    auto& document = page.getDocument();
    auto edit = document.beginEdit();
    const auto outcome = insert (edit.state());
    if (! outcome.changed)
    {
        if (outcome.message.isNotEmpty())
            say (page, outcome.message);
        return;
    }
    sample_map_split_commands::clearTransientPreviewMarkers (page);
    edit.changed (SampleMapChange::regionSet | SampleMapChange::regionValues | SampleMapChange::layers
                  | SampleMapChange::selection | SampleMapChange::regionAudio);
    document.commit (edit.finish());
    page.triggerAsyncUpdate();
}

void runSingle (SampleMapView& page, const SampleMapRegion& region, int index, std::pair<int, int> room,
                synthesis::PromptValues values)
{
    if (values.up <= 0 && values.down <= 0)
        return;
    values.up = values.up < 0 ? 0 : std::min (values.up, room.second);
    values.down = values.down < 0 ? 0 : std::min (values.down, room.first);
    if (values.up <= 0 && values.down <= 0)
        return;

    synthesis::JobInput input;
    if (! prepareJob (page, region, input))
        return;

    juce::WeakReference<SampleMapView> self (&page);
    auto job = [input, values] (const sample_map_batch_progress_ui::FractionReporter& report)
    { return synthesis::synthesise (input, values, [&report] (double f)
                                    { return report (f); }); };
    auto completion = [self, region, index] (const synthesis::Result& result)
    {
        if (auto* view = self.get())
            land (*view, [&] (SampleMapUndoState& state)
                  { return synthesis::insertResult (state, result, index, region, region.layerId); });
    };
    new sample_map_batch_progress_ui::ProgressTask<synthesis::Result> (title, page, std::move (job), std::move (completion),
                                                                       cancelTimeoutMs);
}

struct OrderedSource
{
    int regionIndex = -1;
    SampleMapRegion region;
    synthesis::PromptValues values;
};
} // namespace

bool SampleMapMappingCommands::advancedSynthesis (const juce::Array<int>& regionIndices)
{
    if (regionIndices.isEmpty())
        return false;
    for (const auto index : regionIndices)
        if (! juce::isPositiveAndBelow (index, document.getState().regions.size()))
            return false;

    if (regionIndices.size() == 1)
    {
        const int index = regionIndices.getFirst();
        const auto region = document.getState().regions.getReference (index);
        juce::String error;
        const auto room = detail::getAdvancedSynthesisBoundsForRegion (document.getState().regions, regionIndices, index, error);
        if (! room.has_value())
        {
            say (page, error.isNotEmpty() ? error
                                          : juce::String ("Couldn't determine valid Advanced Synthesis bounds for the selected region."));
            return false;
        }

        juce::WeakReference<SampleMapView> self (&page);
        auto prompt = std::make_unique<synthesis::PromptComponent> (
            synthesis::PromptValues { room->second, room->first },
            [self, region, index, bounds = *room] (synthesis::PromptValues values)
            {
                if (auto* view = self.get())
                    runSingle (*view, region, index, bounds, values);
            });

        // Titled like the page's other prompts.
        juce::DialogWindow::LaunchOptions options;
        options.dialogTitle = "Advanced Synthesis";
        options.dialogBackgroundColour = vostrel::ui::Theme::panelBg.withAlpha ((juce::uint8) 0xf2);
        options.content.setOwned (prompt.release());
        options.componentToCentreAround = &page;
        options.escapeKeyTriggersCloseButton = true;
        options.resizable = false;
        options.useBottomRightCornerResizer = false;
        corvane::ui::dialog_style::launchStyledTitledDialog (options);
        return true;
    }

    juce::Array<OrderedSource> sources;
    for (const auto index : regionIndices)
        sources.add ({ index, document.getState().regions.getReference (index), {} });
    std::sort (sources.begin(), sources.end(), [] (const OrderedSource& a, const OrderedSource& b)
               {
        const auto& x = a.region;
        const auto& y = b.region;
        if (x.rootNote != y.rootNote) return x.rootNote < y.rootNote;
        if (x.layerId != y.layerId) return x.layerId < y.layerId;
        if (x.lowVelocity != y.lowVelocity) return x.lowVelocity < y.lowVelocity;
        if (x.highVelocity != y.highVelocity) return x.highVelocity < y.highVelocity;
        return x.name.compareNatural (y.name, false) < 0; });

    for (int i = 1; i < sources.size(); ++i)
    {
        const auto& a = sources.getReference (i - 1).region;
        const auto& b = sources.getReference (i).region;
        if (a.layerId == b.layerId && a.rootNote == b.rootNote)
        {
            say (page, "Multi-selection Advanced Synthesis requires unique root notes inside each layer.");
            return false;
        }
    }

    for (auto& source : sources)
    {
        juce::String error;
        const auto room = detail::getAdvancedSynthesisBoundsForRegion (document.getState().regions, regionIndices, source.regionIndex, error);
        if (! room.has_value())
        {
            say (page, error.isNotEmpty() ? error
                                          : juce::String ("Couldn't determine valid Advanced Synthesis bounds for the selected regions."));
            return false;
        }
        source.values = { room->second, room->first };
    }

    juce::Array<synthesis::BatchJob> jobs;
    for (const auto& source : sources)
    {
        synthesis::BatchJob job;
        if (! prepareJob (page, source.region, job.input))
            return false;
        job.values = source.values;
        job.region = source.region;
        jobs.add (std::move (job));
    }

    juce::WeakReference<SampleMapView> self (&page);
    auto job = [jobs] (const sample_map_batch_progress_ui::FractionReporter& report)
    { return synthesis::synthesiseBatch (jobs, [&report] (double f)
                                         { return report (f); }); };
    auto completion = [self, regionIndices] (const synthesis::BatchResult& result)
    {
        if (auto* view = self.get())
            land (*view, [&] (SampleMapUndoState& state)
                  { return synthesis::insertBatchResult (state, result, regionIndices); });
    };
    new sample_map_batch_progress_ui::ProgressTask<synthesis::BatchResult> (title, page, std::move (job), std::move (completion),
                                                                            cancelTimeoutMs);
    return true;
}
