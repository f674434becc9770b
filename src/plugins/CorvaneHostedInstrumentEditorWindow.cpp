#include "plugins/CorvaneHostedInstrumentEditorWindow.h"

#include "ui/CorvaneDialogStyle.h"

CorvaneHostedInstrumentEditorWindow::CorvaneHostedInstrumentEditorWindow (const juce::String& title,
                                                                          std::unique_ptr<juce::AudioProcessorEditor> editor,
                                                                          std::function<void()> onCloseToUse)
    : juce::DocumentWindow (title, juce::Colour (0xff121212u), juce::DocumentWindow::allButtons, false),
      onClose (std::move (onCloseToUse))
{
    corvane::ui::dialog_style::applyCustomWindowChrome (*this, true);

    if (editor != nullptr)
        setContentOwned (editor.release(), true);

    syncWindowSizeToEditor();

    juce::Timer::callAfterDelay (settleDelayMs, [safeThis = juce::Component::SafePointer<CorvaneHostedInstrumentEditorWindow> (this)]
    {
        if (auto* window = safeThis.getComponent())
            window->syncWindowSizeToEditor();
    });
}

CorvaneHostedInstrumentEditorWindow::~CorvaneHostedInstrumentEditorWindow()
{
    // The editor goes first: it may still talk to its plug-in, which outlives the window.
    clearContentComponent();
}

juce::Rectangle<int> CorvaneHostedInstrumentEditorWindow::contentSizeFor (const juce::Component* editor)
{
    if (editor == nullptr)
        return { contentWidthWithoutEditor, contentHeightWithoutEditor };

    return { juce::jmax (editor->getWidth(), minimumContentWidth), juce::jmax (editor->getHeight(), minimumContentHeight) };
}

void CorvaneHostedInstrumentEditorWindow::syncWindowSizeToEditor()
{
    const auto content = contentSizeFor (getContentComponent());

    if (! isOnDesktop())
    {
        // Off the desktop a window has no frame of its own: its size is its content's
        // plus the title bar and border it draws.
        const auto border = getContentComponentBorder();
        centreWithSize (content.getWidth() + border.getLeftAndRight(), content.getHeight() + border.getTopAndBottom());
        return;
    }

    const auto border = getContentComponentBorder();
    setSize (content.getWidth() + border.getLeftAndRight(), content.getHeight() + border.getTopAndBottom());
}

void CorvaneHostedInstrumentEditorWindow::closeButtonPressed()
{
    setVisible (false);

    if (onClose != nullptr)
        juce::MessageManager::callAsync ([callback = onClose] { callback(); });
}
