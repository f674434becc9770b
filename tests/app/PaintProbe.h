#pragma once

// A see-through child laid over the whole of a component that counts the times it is
// painted: a paint of the component's window that covers it paints the probe too, so
// a test waits for the count to learn that the window has drawn, never for a time.

#include <juce_gui_basics/juce_gui_basics.h>

namespace app_test
{
class PaintProbe final : public juce::Component
{
public:
    explicit PaintProbe (juce::Component& over) : owner (&over)
    {
        setInterceptsMouseClicks (false, false);
        setOpaque (false);
        over.addAndMakeVisible (this);
        setBounds (over.getLocalBounds());
    }

    ~PaintProbe() override
    {
        if (owner != nullptr)
            owner->removeChildComponent (this);
    }

    void parentSizeChanged() override { setBounds (getParentComponent()->getLocalBounds()); }
    void paint (juce::Graphics&) override { ++paints; }

    int getPaintCount() const noexcept { return paints; }

private:
    juce::Component::SafePointer<juce::Component> owner;
    int paints = 0;
};
} // namespace app_test
