// The main window: its opening width, the aspect-ratio constrainer, the content's
// layout, the debounced width save, the full-screen round trip, key forwarding and
// the question before closing.

#include "app/CorvaneMainWindow.h"
#include "app/CorvaneWindowPlacement.h"
#include "app/MainComponentFakes.h"
#include "app/SettingsTestFolder.h"
#include "MessageLoopTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{
using corvane::window_settings::Settings;
using Constrainer = CorvaneMainWindow::BoundsConstrainer;
using Content = CorvaneMainWindow::WindowContent;
using juce::Rectangle;

// The opening width takes three steps: pick the default or the remembered width, cut it down so
// that width and height both fit the user area, then hold it to 700..3200. The minimum comes last,
// so a 600 x 400 display still gets 700 x 483, larger than itself.
TEST (MainWindow, OpensAtTheRememberedWidthThatFitsTheDisplay)
{
    // The flag asks for the default width; the number is the last saved width, which counts when
    // the flag is false.
    const Settings byDefault { true, 1500 };
    const Settings remembered { false, 1200 };

    // The ratio is 1500:1034. Widths round down and heights up: a height of 875 allows 875 * 1500
    // / 1034 = 1269.3, so 1269, whose height is 874.8, so 875. One pixel more would need 876 and
    // overflow the display. An empty user area sets no limit, so the chosen width stays.
    const struct
    {
        const char* what;
        Settings settings;
        Rectangle<int> userArea;
        int width, height;
    } cases[] = {
        { "default width, laptop display", byDefault, { 0, 0, 1440, 875 }, 1269, 875 },
        { "default width, large display", byDefault, { 0, 0, 2560, 1415 }, 1500, 1034 },
        { "small display", byDefault, { 0, 0, 800, 500 }, 725, 500 },
        { "display below the minimum", byDefault, { 0, 0, 600, 400 }, 700, 483 },
        { "remembered width", remembered, { 0, 0, 1920, 1080 }, 1200, 828 },
        { "remembered width above the maximum", { false, 5000 }, { 0, 0, 8000, 6000 }, 3200, 2206 },
        { "remembered width below the minimum", { false, 100 }, { 0, 0, 1920, 1080 }, 700, 483 },
        { "remembered width, narrow display", remembered, { 0, 0, 1000, 1080 }, 1000, 690 },
        { "no display", remembered, {}, 1200, 828 },
        { "no display, default", byDefault, {}, 1500, 1034 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto width = CorvaneMainWindow::computeInitialContentWidth (c.settings, c.userArea);
        EXPECT_EQ (width, c.width);
        EXPECT_EQ (CorvaneMainWindow::contentHeightForWidth (width), c.height);
    }
}

TEST (MainWindow, ConstrainerKeepsTheDesignRatio)
{
    // Every requested rectangle below lies inside this area, so the expected bounds come from the
    // ratio and the size limits alone.
    const Rectangle<int> screen (0, 0, 10000, 10000);

    // Bit flags, so a corner is two edges joined with |; the loop unpacks them into the four bools
    // checkBounds takes.
    enum Edges
    {
        top = 1,
        left = 2,
        bottom = 4,
        right = 8
    };

    // The dragged edge decides which side leads. The bottom edge alone makes the height lead: 700
    // * 1500 / 1034 = 1015.5, so 1015 wide. With a side edge or one of these corners the width
    // leads: 1000 gives 690. The edge opposite the dragged one stays put: in the top-left case the
    // bottom is 400 + 734 = 1134, so the new top is 1134 - 690 = 444.
    const struct
    {
        const char* what;
        Rectangle<int> previous, requested;
        int edges;
        Rectangle<int> expected;
    } cases[] = {
        { "bottom edge only", { 100, 100, 1500, 1034 }, { 100, 100, 1500, 700 }, bottom, { 100, 100, 1015, 700 } },
        { "right edge only", { 100, 100, 1500, 1034 }, { 100, 100, 1000, 1034 }, right, { 100, 100, 1000, 690 } },
        { "top-left corner keeps the bottom-right", { 100, 100, 1500, 1034 }, { 600, 400, 1000, 734 }, top | left, { 600, 444, 1000, 690 } },
        { "left edge keeps the right", { 100, 100, 1500, 1034 }, { 400, 100, 1200, 1034 }, left, { 400, 100, 1200, 828 } },
        { "top edge keeps the bottom", { 100, 100, 1500, 1034 }, { 100, 434, 1500, 700 }, top, { 100, 434, 1015, 700 } },
        { "below the minimum", { 100, 100, 1500, 1034 }, { 100, 100, 300, 200 }, bottom | right, { 100, 100, 700, 483 } },
        { "above the maximum", { 0, 0, 1500, 1034 }, { 0, 0, 5000, 5000 }, bottom | right, { 0, 0, 3200, 2206 } },
        { "moved without resizing", { 100, 100, 1500, 1034 }, { 300, 200, 1500, 1034 }, 0, { 300, 200, 1500, 1034 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Constrainer constrainer;
        auto bounds = c.requested;
        // Changes bounds in place; the previous bounds are input only.
        constrainer.checkBounds (bounds, c.previous, screen, (c.edges & top) != 0, (c.edges & left) != 0,
                                 (c.edges & bottom) != 0, (c.edges & right) != 0);
        EXPECT_EQ (bounds, c.expected);
    }

    // The native frame and the content border are taken off before the ratio applies.
    {
        Constrainer constrainer;
        constrainer.frameBorder = juce::BorderSize<int> (30, 4, 6, 4);
        constrainer.contentBorder = juce::BorderSize<int> (10, 1, 1, 1);
        // The two borders add 4 + 4 + 1 + 1 = 10 to the width and 30 + 6 + 10 + 1 = 47 to the
        // height. The ratio therefore sees a width of 1000, gives 690, and the 47 goes back on
        // top. Applying it to the outer 1010 would give another height.
        auto bounds = Rectangle<int> (100, 100, 1000 + 10, 1034 + 47);
        constrainer.checkBounds (bounds, { 100, 100, 1510, 1081 }, screen, false, false, false, true);
        EXPECT_EQ (bounds, Rectangle<int> (100, 100, 1010, 690 + 47));
    }

    // Disabled (full screen): only the size limits apply.
    {
        Constrainer constrainer;
        constrainer.enabled = false;
        // At the design ratio a width of 1920 would need a height of 1324, so unchanged bounds
        // show that the ratio is off.
        auto bounds = Rectangle<int> (0, 0, 1920, 1080);
        constrainer.checkBounds (bounds, { 0, 0, 1500, 1034 }, screen, false, false, true, true);
        EXPECT_EQ (bounds, Rectangle<int> (0, 0, 1920, 1080));
        // The minimum still holds while disabled, for each side: 700 wide and 483 high.
        bounds = { 0, 0, 300, 300 };
        constrainer.checkBounds (bounds, { 0, 0, 1500, 1034 }, screen, false, false, true, true);
        EXPECT_EQ (bounds, Rectangle<int> (0, 0, 700, 483));
    }
}

TEST (MainWindow, ContentScalesTheMenuBarAndLeavesTheRestToTheMainComponent)
{
    corvane::test::SettingsTestFolder settings;
    // Declared before the content, so the fakes are destroyed after the component built from them.
    main_component_test::FakeParts parts;
    Content content (nullptr, std::make_unique<MainComponent> (parts.make()));

    EXPECT_EQ (content.getWidth(), 1500);
    EXPECT_EQ (content.getHeight(), 1034) << "the main component's size and the bar";
    // An assertion rather than an expectation, because the next lines fetch the children by index.
    ASSERT_EQ (content.getNumChildComponents(), 2);
    EXPECT_EQ (content.getChildComponent (0), &content.getMenuBar());
    EXPECT_EQ (content.getChildComponent (1), content.getMainComponent());
    EXPECT_EQ (&content.getMenuBar().getLookAndFeel(), &content.getMenuLookAndFeel());
    EXPECT_EQ (content.getMenuBar().findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff181818u));
    EXPECT_EQ (content.getMenuBar().findColour (juce::PopupMenu::textColourId), juce::Colour (0xebffffffu));

    // The scale is the smaller of w / 1500 and h / 1034, held to 0.25..8. The bar is centred, so
    // at 3000 x 1034 the scale is 1 and the bar starts at (3000 - 1500) / 2 = 750; where the scale
    // is clamped up, the bar is wider than the content and starts at a negative x. The main
    // component gets what is left under the rounded bar height: 28 * 2 / 3 = 18.7, so 19, leaving
    // 1015. At 100 x 4 the 7-pixel bar exceeds the content and the main height stops at 0 instead
    // of going negative.
    const struct
    {
        int w, h;
        float scale;
        float barX;
        Rectangle<int> main;
    } cases[] = {
        { 1500, 1034, 1.0f, 0.0f, { 0, 28, 1500, 1006 } },
        { 3000, 1034, 1.0f, 750.0f, { 0, 28, 3000, 1006 } },
        { 750, 517, 0.5f, 0.0f, { 0, 14, 750, 503 } },
        { 1000, 1034, 1000.0f / 1500.0f, 0.0f, { 0, 19, 1000, 1015 } },
        { 100, 50, 0.25f, -137.0f, { 0, 7, 100, 43 } },
        { 20000, 20000, 8.0f, 4000.0f, { 0, 224, 20000, 19776 } },
        { 100, 4, 0.25f, -137.0f, { 0, 7, 100, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.w << " x " << c.h);
        content.setSize (c.w, c.h);
        EXPECT_FLOAT_EQ (Content::scaleForSize (c.w, c.h), c.scale);
        // The bar keeps its design size in its own coordinates at every content size; the
        // transform alone scales and shifts it.
        EXPECT_EQ (content.getMenuBar().getBounds(), Rectangle<int> (0, 0, 1500, 28));
        const auto t = content.getMenuBar().getTransform();
        EXPECT_FLOAT_EQ (t.mat00, c.scale);
        EXPECT_FLOAT_EQ (t.mat11, c.scale);
        EXPECT_FLOAT_EQ (t.mat02, c.barX);
        EXPECT_FLOAT_EQ (t.mat12, 0.0f);
        EXPECT_EQ (content.getMainComponent()->getBounds(), c.main);
    }
}

//==============================================================================
// A window on fakes whose full-screen state the test sets, as a window manager would.
class TestWindow final : public CorvaneMainWindow
{
public:
    using CorvaneMainWindow::CorvaneMainWindow;

    bool fakeFullScreen = false;
    int quitCount = 0;

protected:
    // Reached only once the object is fully built: a call made inside the base constructor would
    // still run the base version.
    bool isInFullScreenMode() const override { return fakeFullScreen; }
};

class MainWindowOnScreen : public testing::Test
{
protected:
    // A skip here returns before the settings are written and keeps the test body from running,
    // but TearDown still runs, with no window to reset. The width has to be stored before a window
    // is built, since that is when it is read.
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display";

        corvane::window_settings::writeSettings ({ false, 1200 });
    }

    // The fake question answers inside the call, so a test can check the outcome of a close as
    // soon as closeButtonPressed returns. Set safeToDiscard before closing; it is read when the
    // question is asked.
    void open()
    {
        auto mainParts = parts.make();
        mainParts.projectActions.confirmSafeToDiscardCurrentProject = [this] (std::function<void (bool)> onResult)
        {
            ++questions;
            onResult (safeToDiscard);
        };
        window = std::make_unique<TestWindow> ("Corvane", nullptr, std::make_unique<MainComponent> (std::move (mainParts)));
        window->onQuitConfirmed = [this]
        { ++window->quitCount; };
    }

    // The window goes first, so that messages it leaves behind are run while the settings and the
    // fakes still exist.
    void TearDown() override
    {
        window.reset();
        EXPECT_TRUE (message_loop_test::drainPostedMessages());
    }

    // Reads the settings afresh on each call. Being static, it can be used in the pumped lambdas
    // that capture nothing.
    static int storedWidth() { return corvane::window_settings::load().lastWindowWidth; }

    corvane::test::SettingsTestFolder settings;
    main_component_test::FakeParts parts;
    std::unique_ptr<TestWindow> window;
    bool safeToDiscard = true;
    int questions = 0;
};

TEST_F (MainWindowOnScreen, OpensShowingTheMenuBarOverTheMainComponentAndSavesItsWidthOnce)
{
    open();

    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getName(), "New Project - Corvane");
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_EQ (window->getConstrainer(), &window->getBoundsConstrainer());
    ASSERT_NE (window->getMainComponent(), nullptr);

    auto* content = window->getContentComponent();
    EXPECT_EQ (content->getWidth(), 1200);
    EXPECT_EQ (content->getHeight(), 828);
    // The scale is 1200 / 1500 = 0.8, so the bar takes 28 * 0.8 = 22.4, rounded to 22, and leaves
    // 828 - 22 = 806.
    EXPECT_EQ (window->getMainComponent()->getBounds(), Rectangle<int> (0, 22, 1200, 806));
    EXPECT_EQ (window->getLastNormalBounds(), window->getBounds());

    // Centred on the primary display.
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // One pixel of tolerance covers the halving of odd widths.
    EXPECT_NEAR (window->getBounds().getCentreX(), area.getCentreX(), 1);

    // The start width is written 250 ms after start-up; the other setting keeps its value.
    corvane::window_settings::writeSettings ({ false, 900 });
    EXPECT_TRUE (window->isTimerRunning());
    // The stored width was just set to 900, so reading 1200 proves that the pending save ran after
    // that.
    ASSERT_TRUE (message_loop_test::pumpUntil ([]
                                               { return storedWidth() == 1200; },
                                               10000));
    EXPECT_FALSE (window->isTimerRunning());
    EXPECT_FALSE (corvane::window_settings::load().alwaysStartWithDefaultWindowSize);
}

TEST_F (MainWindowOnScreen, ASeriesOfResizesSavesTheWidthOnceAfterTheLast)
{
    open();
    // The save started by opening has to finish first, or it could overwrite the 777 written next.
    ASSERT_TRUE (message_loop_test::pumpUntil ([this]
                                               { return ! window->isTimerRunning(); },
                                               10000));

    // A marker that matches none of the widths set below, so any early write would show.
    corvane::window_settings::writeSettings ({ false, 777 });

    // Each change starts the delay again and writes nothing; no message runs between
    // them, so only the last width can be written.
    for (const int width : { 1000, 1010, 1020 })
    {
        window->setBounds (window->getX(), window->getY(), width, CorvaneMainWindow::contentHeightForWidth (width));
        EXPECT_TRUE (window->isTimerRunning()) << width;
        EXPECT_EQ (window->getTimerInterval(), CorvaneMainWindow::widthSaveDelayMs) << width;
        EXPECT_EQ (storedWidth(), 777) << width;
    }

    // The delay after the last change ends with one write of its width.
    ASSERT_TRUE (message_loop_test::pumpUntil ([this]
                                               { return ! window->isTimerRunning(); },
                                               10000));
    EXPECT_EQ (storedWidth(), 1020);
}

TEST_F (MainWindowOnScreen, FullScreenNeitherConstrainsNorSavesAndLeavingItRestoresTheBounds)
{
    open();
    ASSERT_TRUE (message_loop_test::pumpUntil ([this]
                                               { return ! window->isTimerRunning(); },
                                               10000));

    // 690 is the height the ratio gives for 1000, so these bounds already satisfy the constrainer.
    const auto normal = Rectangle<int> (window->getX(), window->getY(), 1000, 690);
    window->setBounds (normal);
    ASSERT_TRUE (message_loop_test::pumpUntil ([]
                                               { return storedWidth() == 1000; },
                                               10000));

    // Entering full screen.
    window->fakeFullScreen = true;
    // The flag has to change before the bounds do: the bounds change is what makes the window look
    // at its state and switch the constrainer and the timer.
    window->setBounds (0, 0, 1920, 1080);
    EXPECT_FALSE (window->getBoundsConstrainer().enabled);
    EXPECT_FALSE (window->isTimerRunning());
    EXPECT_EQ (window->getLastNormalBounds(), normal);
    // With the timer stopped only a posted message could write; those have run.
    ASSERT_TRUE (message_loop_test::drainPostedMessages());
    EXPECT_FALSE (window->isTimerRunning());
    EXPECT_EQ (storedWidth(), 1000) << "no width is saved in full screen";

    // Leaving it: the last normal bounds come back, and the width is saved 250 ms later.
    corvane::window_settings::writeSettings ({ false, 777 });
    window->fakeFullScreen = false;
    // A size that differs from both the full-screen and the normal one, so getting the normal
    // bounds back shows they were remembered and not just kept.
    window->setBounds (0, 0, 1900, 1000);
    EXPECT_TRUE (window->getBoundsConstrainer().enabled);
    ASSERT_TRUE (message_loop_test::pumpUntil ([this, normal]
                                               { return window->getBounds() == normal; },
                                               10000));
    // Restoring the bounds counts as a change too and leaves the delay running; it then replaces
    // 777 with 1000, not with the passing 1900.
    EXPECT_TRUE (window->isTimerRunning());
    ASSERT_TRUE (message_loop_test::pumpUntil ([]
                                               { return storedWidth() == 1000; },
                                               10000));
}

// Checks isFullScreen(), not the overridden isInFullScreenMode(), which stays false throughout
// this test.
TEST_F (MainWindowOnScreen, MaximiseButtonTogglesFullScreenMode)
{
    open();
    ASSERT_FALSE (window->isFullScreen());
    window->maximiseButtonPressed();
    EXPECT_TRUE (window->isFullScreen());
    window->maximiseButtonPressed();
    EXPECT_FALSE (window->isFullScreen());
}

TEST_F (MainWindowOnScreen, ForwardsKeysToTheMainComponent)
{
    open();
    // Opening may already have logged entries, so the key press is judged by growth of the log;
    // the assertion also keeps back() from being called on an empty one.
    const auto before = parts.log->size();
    EXPECT_TRUE (window->keyPressed (juce::KeyPress ('o', juce::ModifierKeys::commandModifier, 0)));
    ASSERT_GT (parts.log->size(), before);
    EXPECT_EQ (parts.log->back(), "project.load");
}

TEST_F (MainWindowOnScreen, CloseAsksAboutTheProjectAndSavesTheWidthEitherWay)
{
    open();
    // Starts the delayed save, but no message runs before the close, so the 1100 found later was
    // written by the close itself over the 777.
    window->setBounds (window->getX(), window->getY(), 1100, 759);
    corvane::window_settings::writeSettings ({ false, 777 });

    // Declined: the window stays, the width was saved all the same.
    safeToDiscard = false;
    window->closeButtonPressed();
    EXPECT_EQ (questions, 1);
    EXPECT_EQ (window->quitCount, 0);
    EXPECT_EQ (storedWidth(), 1100);
    // The close also ends the pending delay, so no second write follows.
    EXPECT_FALSE (window->isTimerRunning());

    // Allowed: the application quits.
    safeToDiscard = true;
    // An earlier refusal is not remembered: the question is asked again, which makes two.
    window->closeButtonPressed();
    EXPECT_EQ (questions, 2);
    EXPECT_EQ (window->quitCount, 1);
}

// Uses the fixture for its stored width of 1200 but never calls open(), so the window here is the
// real class, without the faked full-screen state.
TEST_F (MainWindowOnScreen, WithoutAMainComponentClosingQuitsAtOnce)
{
    int quits = 0;
    CorvaneMainWindow bare ("Corvane", nullptr, nullptr);
    bare.onQuitConfirmed = [&quits]
    { ++quits; };
    EXPECT_EQ (bare.getContentComponent()->getWidth(), 1200);
    // With no main component to take the key, the press is reported as unhandled instead of
    // failing.
    EXPECT_FALSE (bare.keyPressed (juce::KeyPress ('o', juce::ModifierKeys::commandModifier, 0)));
    bare.closeButtonPressed();
    EXPECT_EQ (quits, 1);
}
} // namespace
