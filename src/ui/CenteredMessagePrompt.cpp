#include "ui/CenteredMessagePrompt.h"

#include "ui/CorvaneControlStyle.h"

#include <cmath>

namespace corvane::ui
{
namespace
{
constexpr int promptWidth = 390;
constexpr int baseHeight = 150;

bool isInHierarchy (const juce::Component& root, const juce::Component* candidate)
{
    if (&root == candidate)
        return true;

    for (auto* child : root.getChildren())
        if (isInHierarchy (*child, candidate))
            return true;

    return false;
}

// The component at that address if it is still part of a window on the
// desktop, else null. Only compares addresses: the pointer may be stale.
juce::Component* findLiveComponent (const juce::Component* candidate)
{
    if (candidate == nullptr)
        return nullptr;

    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i))
            if (isInHierarchy (*window, candidate))
                return const_cast<juce::Component*> (candidate);

    return nullptr;
}
} // namespace

void showCenteredMessagePrompt (juce::Component* context, juce::String title, juce::String message,
                                juce::String buttonText, float heightScale, std::function<void()> onDismiss)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // A weak reference cannot be made off the message thread without racing
        // the component's own, so the address travels and is checked on delivery.
        const juce::Component* contextAddress = context;
        juce::MessageManager::callAsync ([contextAddress, title = std::move (title), message = std::move (message),
                                          buttonText = std::move (buttonText), heightScale,
                                          onDismiss = std::move (onDismiss)]() mutable
                                         { showCenteredMessagePrompt (findLiveComponent (contextAddress), std::move (title), std::move (message),
                                                                      std::move (buttonText), heightScale, std::move (onDismiss)); });
        return;
    }

    auto* centreOn = context != nullptr ? context : dialog_style::resolveContextComponent (nullptr);
    dialog_style::launchCenteredPromptContent (
        std::make_unique<CenteredMessagePromptContent> (title, message, buttonText, heightScale, std::move (onDismiss)),
        centreOn);
}

CenteredMessagePromptContent::CenteredMessagePromptContent (const juce::String& title, const juce::String& message,
                                                            const juce::String& buttonText, float heightScale,
                                                            std::function<void()> onDismissFunction)
    : DismissibleDialogContent (std::move (onDismissFunction))
{
    control_style::configureLabel (titleLabel, title, control_palette::whiteAt (0xeb), 18.0f, juce::Font::bold,
                                   juce::Justification::centred);
    addAndMakeVisible (titleLabel);

    control_style::configureLabel (messageLabel, message, control_palette::whiteAt (0xcc), 14.0f, juce::Font::plain,
                                   juce::Justification::centred);
    addAndMakeVisible (messageLabel);

    control_style::prepareDialogActionButton (okButton, buttonLookAndFeel, buttonText);
    // Keys stay with the content, so Return never presses a focused button.
    okButton.setWantsKeyboardFocus (false);
    okButton.onClick = [this]
    { dismiss(); };
    addAndMakeVisible (okButton);

    setSize (promptWidth, heightForScale (heightScale));
    setWantsKeyboardFocus (true);
}

CenteredMessagePromptContent::~CenteredMessagePromptContent()
{
    okButton.setLookAndFeel (nullptr);
}

int CenteredMessagePromptContent::heightForScale (float heightScale)
{
    const auto scale = std::isnan (heightScale) ? 1.0f : juce::jlimit (1.0f, 3.0f, heightScale);
    return juce::jmax (baseHeight, juce::roundToInt ((float) baseHeight * scale));
}

void CenteredMessagePromptContent::resized()
{
    auto inner = getLocalBounds();
    inner.reduce (juce::jmin (18, inner.getWidth() / 2), juce::jmin (14, inner.getHeight() / 2));

    titleLabel.setBounds (inner.removeFromTop (22));
    inner.removeFromTop (8);

    auto buttonStrip = inner.removeFromBottom (30);
    inner.removeFromBottom (8);
    messageLabel.setBounds (inner);

    const auto buttonWidth = juce::jmin (96, buttonStrip.getWidth());
    okButton.setBounds (buttonStrip.getX() + (buttonStrip.getWidth() - buttonWidth) / 2, buttonStrip.getY(),
                        buttonWidth, juce::jmin (28, buttonStrip.getHeight()));
}
} // namespace corvane::ui
