#include "samplemap/SampleMapView.h"

#include "document/SampleMapDocumentOperations.h"
#include "samplemap/SampleMapVelocityCurveUI.h"
#include "samplemap/SampleMapVelocityRemapUI.h"
#include "ui/CorvaneDialogStyle.h"
#include "ui/vostrel/Theme.h"

#include <iostream>
#include <memory>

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
void reportLayout (bool enabled, const juce::Array<SampleMapRegion>& regions)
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
void copyVelocityBands (const juce::Array<SampleMapRegion>& shown, juce::Array<SampleMapRegion>& live)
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

bool SampleMapView::remapSelectedVelocities()
{
    if (document.getState().selectedRegionIndices.isEmpty())
        return false;

    const auto selection = document.getState().selectedRegionIndices;
    juce::Component::SafePointer<SampleMapView> self (this);
    auto apply = [self, selection] (SampleMapVelocityRemapPromptValues values)
    {
        auto* page = self.getComponent();
        return page == nullptr || page->applyVelocityRemap (selection, values);
    };

    auto prompt = std::make_unique<SampleMapVelocityRemapPromptComponent> (velocityRemapPromptValues, std::move (apply));
    prompt->setSize (SampleMapVelocityRemapPromptComponent::width, SampleMapVelocityRemapPromptComponent::height);
    launchPrompt (std::move (prompt), *this, "Remap Velocities");
    return true;
}

bool SampleMapView::applyVelocityRemap (const juce::Array<int>& selection, const SampleMapVelocityRemapPromptValues& values)
{
    juce::String error;
    if (! ops::validateSelectedVelocityRemap (selection, document.getState().regions, values.startVelocity, values.endVelocity,
                                              values.velocityStep, middleCStandard, &error))
    {
        if (showMessage)
            showMessage ("Remap Velocities", error);
        return false;
    }

    velocityRemapPromptValues = values;
    runMappingCommand (
        selection,
        [selection, values] (juce::Array<SampleMapRegion>& live)
        { return ops::remapSelectedVelocities (selection, live, values); },
        {});
    return true;
}

void SampleMapView::showVelocityCurvePreview (const juce::Array<SampleMapRegion>& shown)
{
    auto edit = document.beginEdit (false);
    copyVelocityBands (shown, edit.state().regions);
    edit.changed (SampleMapChange::regionValues);
    auto change = edit.finish();
    change.livePreview = true;
    document.commit (std::move (change));
    reportLayout (services.reportRegionCount, document.getState().regions);
}

bool SampleMapView::curveSelectedVelocities()
{
    if (document.getState().selectedRegionIndices.isEmpty())
        return false;

    juce::String error;
    if (! ops::validateSelectedVelocityCurve (document.getState().selectedRegionIndices, document.getState().regions, middleCStandard, &error))
    {
        // The process tests compare the message's note names with the keyboard's.
        if (services.reportRegionCount)
            reportMessageBesideKeyboard (getCanvasPanel().getContent().getKeyboardRenderer(), "Velocity Curve", error);
        if (showMessage)
            showMessage ("Velocity Curve", error);
        return false;
    }

    // What the prompt works from: the selection, the regions and the undo step as they
    // are now. The prompt is modal, so nothing else edits the map meanwhile, but audio
    // still being loaded may arrive: the previews, Cancel and OK write the velocity
    // bands alone, never the saved copies of the regions.
    const auto selection = document.getState().selectedRegionIndices;
    const auto saved = std::make_shared<const juce::Array<SampleMapRegion>> (document.getState().regions);
    const auto step = std::make_shared<const SampleMapUndoState> (document.captureSnapshot());
    juce::Component::SafePointer<SampleMapView> self (this);

    auto showCurve = [self, selection, saved] (SampleMapVelocityCurvePromptValues values)
    {
        auto* page = self.getComponent();
        if (page == nullptr)
            return;
        page->clearRegionBoundsAnimation();
        auto curved = *saved;
        ops::curveSelectedVelocities (selection, curved, values.curve);
        page->showVelocityCurvePreview (curved);
    };

    auto apply = [self, selection, saved, step] (SampleMapVelocityCurvePromptValues values)
    {
        auto* page = self.getComponent();
        if (page == nullptr)
            return;
        page->velocityCurvePromptValues = values;

        auto curved = *saved;
        const bool changed = ops::curveSelectedVelocities (selection, curved, values.curve);
        auto edit = page->document.beginEdit (false);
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
        page->document.commit (std::move (change));
        reportLayout (page->services.reportRegionCount, page->document.getState().regions);
    };

    auto cancel = [self, saved]
    {
        if (auto* page = self.getComponent())
            page->showVelocityCurvePreview (*saved);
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
            beginRegionBoundsAnimation (std::move (animation));
    }

    // While the application shuts down nothing opens, and the prompt's end puts the
    // saved regions back at once.
    launchPrompt (std::move (prompt), *this, "Velocity Curve");
    return true;
}
