#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace corvane::ui
{
// One button of a choice box: its text, the result it reports and the keys that
// press it.
struct ChoiceBoxButton
{
    juce::String text;
    int result = 0;
    juce::KeyPress key;
    juce::KeyPress secondKey;
};

struct ChoiceBoxOptions
{
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::InfoIcon;
    juce::String title;
    juce::String message;
    // In the order shown.
    std::vector<ChoiceBoxButton> buttons;
    // Reported when the box closes without a button (for example Escape when no
    // button has it as a key).
    int dismissedResult = 0;
    // The box is centred on this component's window; null centres it on the screen.
    juce::Component* associatedComponent = nullptr;
};

// The one adapter through which every native-style choice box is built. JUCE 7's
// Linux message boxes number their buttons differently from other platforms and let
// Escape press the last button, so the box is an AlertWindow in which each button
// carries its own result and keys.
//
// Message thread only.
class ChoiceBox
{
public:
    // Shows the box without blocking the message loop; `onChosen` (which may be empty)
    // runs once on the message thread with the result of the chosen button. The box
    // deletes itself when it closes; the returned pointer lets a caller (or a test)
    // reach it while it is open.
    static juce::Component::SafePointer<juce::AlertWindow> show (const ChoiceBoxOptions& options,
                                                                 std::function<void (int)> onChosen);
};
} // namespace corvane::ui
