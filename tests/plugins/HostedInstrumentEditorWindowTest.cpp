// The plug-in editor window: the content size it gives an editor, the delayed second fit
// for editors that settle late, the close button, and a screenshot
// (test-output/plugins/editor-window-*.png).

#include "MessageLoopTestSupport.h"
#include "audio/OfflineRenderFakePlugin.h"
#include "plugins/CorvaneHostedInstrumentEditorWindow.h"
#include "app/X11TestWindows.h"
#include "audio/CorvaneHostedInstrumentPluginSupport.h"
#include "support/TestPlugins.h"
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

// An editor that changes its own size after it is shown: the content follows it, never
// below the minimum.
TEST (HostedInstrumentEditorWindow, ContentFollowsTheEditorNeverBelowTheMinimum)
{
    RecordingFakePlugin plugin ("instrument", nullptr, true);
    Window window ("Settling", std::make_unique<FixedSizeEditor> (plugin, 300, 200), {});
    window.setVisible (true);
    ASSERT_NE (window.getEditor(), nullptr);
    window.getEditor()->setSize (100, 90);
    EXPECT_EQ (window.getEditor()->getWidth(), 100) << "a fixed-size editor is not stretched";
    ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return contentArea (window).getWidth() == 420
                                                        && contentArea (window).getHeight() == 240; },
                                               3000))
        << contentArea (window).toString();

    // A larger editor takes the window with it.
    window.getEditor()->setSize (600, 300);
    ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return contentArea (window).getWidth() == 600
                                                        && contentArea (window).getHeight() == 300; },
                                               3000))
        << contentArea (window).toString();
}

TEST (HostedInstrumentEditorWindow, CloseHidesAndReportsLater)
{
    RecordingFakePlugin plugin ("instrument", nullptr, true);
    int closes = 0;
    Window window ("Closing", std::make_unique<FixedSizeEditor> (plugin, 300, 200), [&]
                   { ++closes; });
    window.setVisible (true);

    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
    EXPECT_EQ (closes, 0) << "the owner is told from the message loop, after the click";
    ASSERT_TRUE (message_loop_test::drainPostedMessages());
    EXPECT_EQ (closes, 1);
}

// The VST3 test instrument's own editor (300 x 200) in a window on the display: the
// window shows 420 x 240 of content with the plug-in's view in it. The screenshot is taken
// from the display, so it shows the plug-in's own drawing (test-output/plugins/editor-window.png).
TEST (HostedInstrumentEditorWindow, OpensForTheTestInstrumentOnADisplayOfItsOwn)
{
    juce::String error;
    auto instrument = test_plugins::loadPlugin (test_plugins::instrumentBundle(), 48000.0, 512, error);
    ASSERT_NE (instrument, nullptr) << error;
    CorvaneHostedInstrumentPluginSupport::prepareForPlayback (*instrument, 48000.0, 512);
    ASSERT_TRUE (instrument->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (instrument->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 300);
    EXPECT_EQ (editor->getHeight(), 200);

    int closes = 0;
    auto window = std::make_unique<Window> (test_plugins::instrumentName, std::move (editor), [&]
                                            { ++closes; });
    EXPECT_EQ (contentArea (*window).getWidth(), 420);
    EXPECT_EQ (contentArea (*window).getHeight(), 240);

    // As the owner opens it.
    window->addToDesktop();
    window->setVisible (true);
    ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return window->isShowing() && window->getPeer() != nullptr; }));
    // Past the second fit.
    ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return ! window->isSecondFitPending(); }));
    EXPECT_EQ (contentArea (*window).getWidth(), 420);
    EXPECT_EQ (contentArea (*window).getHeight(), 240);
    ASSERT_NE (window->getEditor(), nullptr);
    EXPECT_EQ (window->getEditor()->getBounds(), juce::Rectangle<int> (0, 0, 300, 200)) << "the plug-in's view keeps its size";
    EXPECT_TRUE (window->isVisible());

    // The plug-in draws into a view of its own; wait until the display shows more than
    // the window's background.
    juce::Image shot;
    const auto background = juce::Colour (0xff121212u);
    const bool drawn = message_loop_test::pumpUntil ([&]
                                                     {
        shot = x11_test::captureWindow ((unsigned long) (juce::pointer_sized_uint) window->getWindowHandle());
        if (! shot.isValid())
            return false;
        int differing = 0;
        for (int y = 0; y < shot.getHeight(); y += 4)
            for (int x = 0; x < shot.getWidth(); x += 4)
                if (shot.getPixelAt (x, y).getPixelARGB().getNativeARGB() != background.getPixelARGB().getNativeARGB()
                    && shot.getPixelAt (x, y).withAlpha ((juce::uint8) 0xff) != background)
                    ++differing;
        return differing > 100; });
    EXPECT_TRUE (drawn) << "capture valid: " << shot.isValid();

    if (shot.isValid())
    {
        const auto folder = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("plugins");
        folder.createDirectory();
        const auto file = folder.getChildFile ("editor-window.png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        EXPECT_TRUE (stream.openedOk() && png.writeImageToStream (shot, stream));
    }

    window->closeButtonPressed();
    ASSERT_TRUE (message_loop_test::drainPostedMessages());
    EXPECT_EQ (closes, 1);
    window.reset(); // the editor goes before its plug-in
}
} // namespace
