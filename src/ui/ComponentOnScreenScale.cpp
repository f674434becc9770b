/*
 * Multiplies the length factors of a component's and its parents' transforms into one limited
 * scale.
 */
#include "ui/ComponentOnScreenScale.h"

#include <cmath>

namespace corvane::ui
{
float getOnScreenScale (const juce::Component& component)
{
    double scale = 1.0;

    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (! c->isTransformed())
            continue;

        // The determinant is the area factor, so scaling 2 by 8 counts as 4.
        const auto factor = std::sqrt (std::abs ((double) c->getTransform().getDeterminant()));

        if (factor != 0.0 && std::isfinite (factor))
            scale *= factor;
    }

    return (float) juce::jlimit (0.25, 8.0, scale);
}
} // namespace corvane::ui
