#include "ui/CenteredMessagePrompt.h"

#include "ui/CorvaneControlStyle.h"

#include <cmath>
#include <limits>

namespace corvane::ui
{
namespace
{
constexpr int promptWidth = 390;
constexpr int baseHeight = 150;
// The content less its margins: 18 a side.
constexpr int messageWidth = promptWidth - 2 * 18;
// What the title, the button and the gaps and margins around them take of the height.
constexpr int heightBesideMessage = 14 + 22 + 8 + 8 + 30 + 14;
constexpr float messageFontHeight = 14.0f;
// Kept free between a prompt as tall as the screen allows and the screen's edges.
constexpr int screenMargin = 24;

juce::GlyphArrangement arrangeMessage (const juce::String& message, float width)
{
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (juce::Font (messageFontHeight), message, 0.0f, 0.0f, width,
                             juce::Justification::horizontallyCentred);
    return glyphs;
}

// The height of the screen area the prompt opens on: that of the window it centres
// on, else the main display's.
int screenHeightAround (juce::Component* centreOn)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = centreOn != nullptr ? displays.getDisplayForRect (centreOn->getScreenBounds())
                                              : displays.getPrimaryDisplay();
    return display != nullptr ? display->userArea.getHeight() : 0;
}

// The window to centre on: the context's own window while it is on the screen, else
// the active one. A component that is not showing (a hidden page, one of no size) has
// no place on the screen to centre on.
juce::Component* windowToCentreOn (juce::Component* context)
{
    if (context != nullptr && context->isShowing())
        return context->getTopLevelComponent();
    return dialog_style::resolveContextComponent (nullptr);
}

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

    auto* centreOn = windowToCentreOn (context);
    auto content = std::make_unique<CenteredMessagePromptContent> (title, message, buttonText, heightScale, std::move (onDismiss));
    if (const auto screenHeight = screenHeightAround (centreOn); screenHeight > 0)
        content->limitHeightTo (screenHeight - 2 * screenMargin);
    dialog_style::launchCenteredPromptContent (std::move (content), centreOn);
}

CenteredMessagePromptContent::CenteredMessagePromptContent (const juce::String& title, const juce::String& message,
                                                            const juce::String& buttonText, float heightScale,
                                                            std::function<void()> onDismissFunction)
    : DismissibleDialogContent (std::move (onDismissFunction))
{
    control_style::configureLabel (titleLabel, title, control_palette::whiteAt (0xeb), 18.0f, juce::Font::bold,
                                   juce::Justification::centred);
    addAndMakeVisible (titleLabel);

    control_style::configureLabel (messageLabel, message, control_palette::whiteAt (0xcc), messageFontHeight,
                                   juce::Font::plain, juce::Justification::centred);
    messageLabel.setLookAndFeel (&messageLook);
    addAndMakeVisible (messageLabel);
    messageViewport.setScrollBarsShown (true, false);
    addChildComponent (messageViewport);

    control_style::prepareDialogActionButton (okButton, buttonLookAndFeel, buttonText);
    // Keys stay with the content, so Return never presses a focused button.
    okButton.setWantsKeyboardFocus (false);
    okButton.onClick = [this]
    { dismiss(); };
    addAndMakeVisible (okButton);

    minimumHeight = heightForScale (heightScale);
    sizeToMessage (std::numeric_limits<int>::max());
    setWantsKeyboardFocus (true);
}

CenteredMessagePromptContent::~CenteredMessagePromptContent()
{
    okButton.setLookAndFeel (nullptr);
    messageLabel.setLookAndFeel (nullptr);
}

int CenteredMessagePromptContent::messageHeight (const juce::String& message, int width)
{
    // From the top of the first line to the bottom of the last (the arrangement stands
    // on the first line's baseline).
    const auto box = arrangeMessage (message, (float) width).getBoundingBox (0, -1, true);
    return (int) std::ceil (box.getHeight());
}

void CenteredMessagePromptContent::limitHeightTo (int maximumHeight)
{
    sizeToMessage (maximumHeight);
}

void CenteredMessagePromptContent::sizeToMessage (int maximumHeight)
{
    const auto wanted = juce::jmax (minimumHeight, heightBesideMessage + messageHeight (messageLabel.getText(), messageWidth));
    const auto height = juce::jmax (minimumHeight, juce::jmin (wanted, maximumHeight));
    const auto scrolls = wanted > height;

    if (scrolls != messageViewport.isVisible())
    {
        if (scrolls)
        {
            messageViewport.setViewedComponent (&messageLabel, false);
            messageViewport.setVisible (true);
        }
        else
        {
            messageViewport.setViewedComponent (nullptr, false);
            messageViewport.setVisible (false);
            addAndMakeVisible (messageLabel);
        }
    }

    if (getHeight() == height && getWidth() == promptWidth)
        resized();
    else
        setSize (promptWidth, height);
}

void CenteredMessagePromptContent::MessageLook::drawLabel (juce::Graphics& g, juce::Label& label)
{
    auto glyphs = arrangeMessage (label.getText(), (float) label.getWidth());
    // Centred in the label when it has room; from the top when the message is longer.
    const auto box = glyphs.getBoundingBox (0, -1, true);
    const auto top = juce::jmax (0.0f, ((float) label.getHeight() - box.getHeight()) * 0.5f);
    glyphs.moveRangeOfGlyphs (0, -1, 0.0f, top - box.getY());

    g.setColour (label.findColour (juce::Label::textColourId));
    glyphs.draw (g);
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
    if (messageViewport.isVisible())
    {
        messageViewport.setBounds (inner);
        const auto column = juce::jmax (0, inner.getWidth() - messageViewport.getScrollBarThickness());
        messageLabel.setBounds (0, 0, column, messageHeight (messageLabel.getText(), column));
    }
    else
    {
        messageLabel.setBounds (inner);
    }

    const auto buttonWidth = juce::jmin (96, buttonStrip.getWidth());
    okButton.setBounds (buttonStrip.getX() + (buttonStrip.getWidth() - buttonWidth) / 2, buttonStrip.getY(),
                        buttonWidth, juce::jmin (28, buttonStrip.getHeight()));
}
} // namespace corvane::ui
