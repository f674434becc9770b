// The plug-in editor window: the content size it gives an editor, the delayed second fit
// for editors that settle late, the close button, and a screenshot
// (test-output/plugins/editor-window-*.png).

#include "MessageLoopTestSupport.h"
#include "audio/OfflineRenderFakePlugin.h"
#include "plugins/CorvaneHostedInstrumentEditorWindow.h"
#include "ui/CorvaneDialogStyle.h"

#include <gtest/gtest.h>

namespace
{
using Window = CorvaneHostedInstrumentEditorWindow;
using offline_render_test::RecordingFakePlugin;

// An editor of a fixed size that paints a recognisable face.
struct FixedSizeEditor final : public juce::AudioProcessorEditor
{
    FixedSizeEditor (juce::AudioProcessor& owner, int w, int h) : juce::AudioProcessorEditor (owner) { setSize (w, h); }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff2060a0u));
        g.setColour (juce::Colours::white);
        g.drawText ("Editor", getLocalBounds(), juce::Justification::centred);
    }
};

juce::Rectangle<int> contentArea (Window& window)
{
    return window.getContentComponentBorder().subtractedFrom (window.getLocalBounds());
}

TEST (HostedInstrumentEditorWindow, ContentSizeTable)
{
    RecordingFakePlugin plugin ("instrument", nullptr, true);
    struct Case
    {
        int w, h, contentW, contentH;
    };
    // At least 420 x 240 in each direction on its own.
    for (const auto& c : { Case { 300, 200, 420, 240 }, Case { 800, 600, 800, 600 }, Case { 500, 100, 500, 240 },
                           Case { 100, 300, 420, 300 } })
    {
        FixedSizeEditor editor (plugin, c.w, c.h);
        EXPECT_EQ (Window::contentSizeFor (&editor), juce::Rectangle<int> (c.contentW, c.contentH));
        editor.processor.editorBeingDeleted (&editor);
    }
    EXPECT_EQ (Window::contentSizeFor (nullptr), juce::Rectangle<int> (720, 480));
}

TEST (HostedInstrumentEditorWindow, SmallEditorGetsTheMinimumContentAndNoEditorTheDefault)
{
    RecordingFakePlugin plugin ("instrument", nullptr, true);
    {
        Window window ("Small", std::make_unique<FixedSizeEditor> (plugin, 300, 200), {});
        EXPECT_EQ (window.getName(), "Small");
        EXPECT_FALSE (window.isOnDesktop());
        EXPECT_EQ (contentArea (window).getWidth(), 420);
        EXPECT_EQ (contentArea (window).getHeight(), 240);
        ASSERT_NE (window.getContentComponent(), nullptr);
        EXPECT_EQ (window.getContentComponent()->getBounds(), contentArea (window));
        EXPECT_EQ (window.getBackgroundColour(), juce::Colour (0xff121212u));
    }
    {
        Window window ("Empty", nullptr, {});
        EXPECT_EQ (contentArea (window).getWidth(), 720);
        EXPECT_EQ (contentArea (window).getHeight(), 480);
    }
}

// An editor that shrinks itself after it is shown drags the window with it; the second
// fit 80 ms later brings the content back to the minimum.
TEST (HostedInstrumentEditorWindow, SecondFitAfterTheEditorSettles)
{
    RecordingFakePlugin plugin ("instrument", nullptr, true);
    Window window ("Settling", std::make_unique<FixedSizeEditor> (plugin, 300, 200), {});
    window.setVisible (true);
    window.getContentComponent()->setSize (100, 90);
    ASSERT_TRUE (message_loop_test::pumpUntil ([&] { return window.getContentComponent()->getWidth() == 420
                                                            && window.getContentComponent()->getHeight() == 240; },
                                               3000))
        << window.getContentComponent()->getWidth() << " x " << window.getContentComponent()->getHeight();
}

TEST (HostedInstrumentEditorWindow, CloseHidesAndReportsLater)
{
    RecordingFakePlugin plugin ("instrument", nullptr, true);
    int closes = 0;
    Window window ("Closing", std::make_unique<FixedSizeEditor> (plugin, 300, 200), [&] { ++closes; });
    window.setVisible (true);

    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
    EXPECT_EQ (closes, 0) << "the owner is told from the message loop, after the click";
    ASSERT_TRUE (message_loop_test::drainPostedMessages());
    EXPECT_EQ (closes, 1);
}
} // namespace
