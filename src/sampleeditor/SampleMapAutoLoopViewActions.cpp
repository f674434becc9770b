/*
 * Opens the two loop prompts and carries out what happens when they are confirmed. Each show
 * function takes its starting values from the remembered record and moves the region indices and
 * the flow into the prompt's callback. Confirming runs the matching confirm function, which stores
 * the values first and then starts the flow. Both prompts open through launch().
 */
#include "sampleeditor/SampleMapAutoLoopViewActions.h"

#include "sampleeditor/SampleMapAutoLoopPromptComponent.h"
#include "sampleeditor/SampleMapCycleLoopPromptComponent.h"
#include "loopsearch/SampleMapLoopPromptText.h"
#include "ui/CorvaneDialogStyle.h"
#include "ui/vostrel/Theme.h"

#include <memory>

namespace sample_map_auto_loop_view_actions
{
namespace
{
using corvane::autoloop_prompt_state::values;

// Ownership of content passes to the launch options, so callers hand over a newly allocated
// component and must not delete it. The result can be null and has to be tested before use.
juce::DialogWindow* launch (juce::Component* content, juce::Component& context, const juce::String& title)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    options.dialogBackgroundColour = vostrel::ui::Theme::panelBg.withAlpha ((juce::uint8) 0xf2);
    options.content.setOwned (content);
    options.componentToCentreAround = &context;
    options.escapeKeyTriggersCloseButton = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
    // Null while the application shuts down; the options still own the content then.
    return corvane::ui::dialog_style::launchStyledTitledDialog (options);
}
} // namespace

void confirmAutoLoop (const SampleMapAutoLoopPromptValues& confirmed, const juce::String& title, bool setVariant,
                      const juce::Array<int>& regionIndices, const AutoLoopFlow& startFlow)
{
    // The set variant confirms the mode it was given, so storing it changes nothing.
    corvane::autoloop_prompt_state::rememberAutoLoop (values(), confirmed, true);

    // An empty flow is allowed; the values have been remembered by then.
    if (startFlow)
        startFlow (setVariant ? title : juce::String ("Auto Find Loop"), confirmed, regionIndices, setVariant);
}

void confirmCycleLoop (const SampleMapCycleLoopPromptValues& confirmed, const juce::Array<int>& regionIndices,
                       const CycleLoopFlow& startFlow)
{
    auto stored = confirmed;
    // -3 cycles become 0 and 60 become 50. The flow receives this limited copy, so the job and the
    // remembered record agree.
    stored.cycles = juce::jlimit (0, sample_map_loop_prompt_text::maximumCycles, stored.cycles);
    corvane::autoloop_prompt_state::rememberCycleLoop (values(), stored);

    if (startFlow)
        startFlow ("One Cycle Loop", stored, regionIndices);
}

void showAutoLoopPrompt (juce::Component& context, const juce::String& title, const juce::String& buttonText,
                         bool setVariant, juce::Array<int> regionIndices, AutoLoopFlow startFlow)
{
    const auto starting = corvane::autoloop_prompt_state::autoLoopValues (values());
    // Everything the callback needs is copied or moved into it, since the arguments of this
    // function are gone by the time the user confirms.
    auto onConfirm = [title, setVariant, indices = std::move (regionIndices), flow = std::move (startFlow)] (SampleMapAutoLoopPromptValues confirmed)
    {
        confirmAutoLoop (confirmed, title, setVariant, indices, flow);
    };

    launch (new SampleMapAutoLoopPromptComponent (starting, buttonText, setVariant, std::move (onConfirm)), context, title);
}

void showCycleLoopPrompt (juce::Component& context, juce::Array<int> regionIndices, CycleLoopFlow startFlow)
{
    const auto starting = corvane::autoloop_prompt_state::cycleLoopValues (values());
    auto onConfirm = [indices = std::move (regionIndices), flow = std::move (startFlow)] (SampleMapCycleLoopPromptValues confirmed)
    {
        confirmCycleLoop (confirmed, indices, flow);
    };

    // launch() may return no window, hence the test before the fixed size is applied to the window
    // itself.
    if (auto* dialog = launch (new SampleMapCycleLoopPromptComponent (starting, std::move (onConfirm)), context, "One Cycle Loop"))
        dialog->setResizable (false, false);
}
} // namespace sample_map_auto_loop_view_actions
