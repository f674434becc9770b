#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The desktop window that shows a hosted plug-in's editor (the instrument's or a
// processing slot's). It owns the editor; its owner owns the window and destroys it
// (before the plug-in) when onClose runs. The close button only hides the window and
// posts onClose. Message thread only.
//
// The content is a holder of at least 420 x 240 with the editor at its top-left: an
// editor that cannot be resized keeps its own size there instead of being stretched to
// the minimum and snapping back (which the window would follow, and the size would
// then depend on which came last). A resizable editor fills the holder. The holder
// follows the editor when the editor changes its own size.
class CorvaneHostedInstrumentEditorWindow : public juce::DocumentWindow
{
public:
    static constexpr int minimumContentWidth = 420;
    static constexpr int minimumContentHeight = 240;
    static constexpr int contentWidthWithoutEditor = 720;
    static constexpr int contentHeightWithoutEditor = 480;
    // Editors that settle their size after they are shown are measured again this late.
    static constexpr int settleDelayMs = 80;

    CorvaneHostedInstrumentEditorWindow (const juce::String& title, std::unique_ptr<juce::AudioProcessorEditor> editor,
                                         std::function<void()> onClose);
    ~CorvaneHostedInstrumentEditorWindow() override;

    // The content size the window gives an editor of the given size: at least 420 x 240.
    static juce::Rectangle<int> contentSizeFor (const juce::Component* editor);

    // Fits the window to the editor: centred with the content size while not on the
    // desktop, else resized in place to the content size plus the content border.
    void syncWindowSizeToEditor();

    void closeButtonPressed() override;

    // The editor shown (null without one).
    juce::AudioProcessorEditor* getEditor() const noexcept;

    // True until the delayed second fit has run.
    bool isSecondFitPending() const noexcept { return settleTimer.isTimerRunning(); }

    std::function<void()> onClose;

private:
    class EditorHolder;

    // The one-shot second fit; owned, so it never outlives the window.
    struct SettleTimer final : public juce::Timer
    {
        std::function<void()> onSettled;
        void timerCallback() override
        {
            stopTimer();
            if (onSettled != nullptr)
                onSettled();
        }
    };

    SettleTimer settleTimer;

    JUCE_DECLARE_NON_COPYABLE (CorvaneHostedInstrumentEditorWindow)
};
