#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane::ui
{
// The scale at which a component appears on screen: the product, over the
// component and each of its parents, of sqrt(|determinant|) of each one's own
// affine transform (factors that are 0, infinite or NaN are skipped), kept
// within 0.25..8. Message thread.
float getOnScreenScale (const juce::Component& component);
} // namespace corvane::ui
