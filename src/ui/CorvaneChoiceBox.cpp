#include "ui/CorvaneChoiceBox.h"

namespace corvane::ui
{
juce::Component::SafePointer<juce::AlertWindow> ChoiceBox::show (const ChoiceBoxOptions& options,
                                                                 std::function<void (int)> onChosen)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* box = new juce::AlertWindow (options.title, options.message, options.icon, options.associatedComponent);

    // The window's own return values are 1..n, so that 0 (closed without a button)
    // never stands for a button.
    std::vector<int> results;
    for (const auto& button : options.buttons)
    {
        results.push_back (button.result);
        box->addButton (button.text, (int) results.size(), button.key, button.secondKey);
    }

    juce::Component::SafePointer<juce::AlertWindow> pointer (box);

    box->enterModalState (true,
                          juce::ModalCallbackFunction::create (
                              [results, dismissed = options.dismissedResult, onChosen = std::move (onChosen)] (int returned)
                              {
                                  const auto chosen = returned >= 1 && returned <= (int) results.size()
                                                          ? results[(size_t) returned - 1]
                                                          : dismissed;
                                  if (onChosen)
                                      onChosen (chosen);
                              }),
                          true);

    return pointer;
}
} // namespace corvane::ui
