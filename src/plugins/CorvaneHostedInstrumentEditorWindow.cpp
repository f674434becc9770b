/*
 * Keeps a desktop window and the plug-in editor inside it at matching sizes. The constructor wraps
 * the editor in an EditorHolder, fits the window once and starts a timer for a second fit. From
 * then on the holder listens to the editor: a new editor size passes through contentSizeFor() to
 * the holder, and the window follows its content. Without an editor there is no holder, and the
 * fallback content size applies.
 */
#include "plugins/CorvaneHostedInstrumentEditorWindow.h"

#include "ui/CorvaneDialogStyle.h"

class CorvaneHostedInstrumentEditorWindow::EditorHolder final : public juce::Component,
                                                                private juce::ComponentListener
{
public:
    explicit EditorHolder (std::unique_ptr<juce::AudioProcessorEditor> editorToShow)
        : editor (std::move (editorToShow))
    {
        addAndMakeVisible (*editor);
        editor->setTopLeftPosition (0, 0);
        editor->addComponentListener (this);
        // The listener hears only later changes, so the size the editor already has is taken here.
        fitToEditor();
    }

    ~EditorHolder() override
    {
        // Unregistered before the editor is destroyed, so no callback reaches a holder that is
        // going away.
        editor->removeComponentListener (this);
        editor.reset();
    }

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    void fitToEditor()
    {
        const auto size = contentSizeFor (editor.get());
        setSize (size.getWidth(), size.getHeight());
    }

    void resized() override
    {
        // This ends after one round: a resizable 300 x 200 editor makes a 420 x 240 holder, is set
        // to 420 x 240, and the next fit changes nothing.
        if (editor->isResizable())
            editor->setBounds (getLocalBounds());
    }

private:
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized)
            fitToEditor();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

CorvaneHostedInstrumentEditorWindow::CorvaneHostedInstrumentEditorWindow (const juce::String& title,
                                                                          std::unique_ptr<juce::AudioProcessorEditor> editor,
                                                                          std::function<void()> onCloseToUse)
    : juce::DocumentWindow (title, juce::Colour (0xff121212u), juce::DocumentWindow::allButtons, false),
      onClose (std::move (onCloseToUse))
{
    corvane::ui::dialog_style::applyCustomWindowChrome (*this, true);

    if (editor != nullptr)
        setContentOwned (new EditorHolder (std::move (editor)), true);

    syncWindowSizeToEditor();

    settleTimer.onSettled = [this]
    { syncWindowSizeToEditor(); };
    settleTimer.startTimer (settleDelayMs);
}

CorvaneHostedInstrumentEditorWindow::~CorvaneHostedInstrumentEditorWindow()
{
    settleTimer.stopTimer();
    // The editor goes first: it may still talk to its plug-in, which outlives the window.
    clearContentComponent();
}

juce::AudioProcessorEditor* CorvaneHostedInstrumentEditorWindow::getEditor() const noexcept
{
    // Null without content, which getEditor() and contentSizeFor() both accept.
    auto* holder = dynamic_cast<EditorHolder*> (getContentComponent());
    return holder != nullptr ? holder->getEditor() : nullptr;
}

juce::Rectangle<int> CorvaneHostedInstrumentEditorWindow::contentSizeFor (const juce::Component* editor)
{
    if (editor == nullptr)
        return { contentWidthWithoutEditor, contentHeightWithoutEditor };

    // Each side is raised on its own: 300 x 500 becomes 420 x 500.
    return { juce::jmax (editor->getWidth(), minimumContentWidth), juce::jmax (editor->getHeight(), minimumContentHeight) };
}

void CorvaneHostedInstrumentEditorWindow::syncWindowSizeToEditor()
{
    const auto content = contentSizeFor (getEditor());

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

    // Posted with a copy of the callback, because the callback may destroy this window while
    // closeButtonPressed() would still be on the stack.
    if (onClose != nullptr)
        juce::MessageManager::callAsync ([callback = onClose]
                                         { callback(); });
}
