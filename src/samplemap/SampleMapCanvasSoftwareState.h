#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sample_map_canvas_painting
{
// The current saved state of the software renderer a graphics context paints with
// (the image it paints on, its transform, clip region and fill), or nullptr when the
// context paints with another renderer. JUCE keeps the state on the renderer's stack,
// which only a class derived from the renderer may name. Valid until the context's
// state is next saved, restored or changed.
inline const juce::RenderingHelpers::SoftwareRendererSavedState* softwareRendererStateOf (juce::Graphics& g)
{
    struct StateOf : juce::LowLevelGraphicsSoftwareRenderer
    {
        StateOf() = delete;
        static const juce::RenderingHelpers::SoftwareRendererSavedState& state (juce::LowLevelGraphicsSoftwareRenderer& renderer)
        {
            return *(renderer.*(&StateOf::stack));
        }
    };

    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    return renderer != nullptr ? &StateOf::state (*renderer) : nullptr;
}
} // namespace sample_map_canvas_painting
