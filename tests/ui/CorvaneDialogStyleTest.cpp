/*
 * Checks how styled dialogs are launched, sized, centred, closed and destroyed, and how the custom
 * window chrome lays out and paints a title bar. Most tests build launch options around a content
 * component, pass them to one of the two launchers, then inspect the returned window and a shared
 * log of destroyed contents. The launchers keep state outside any one test, namely the tracked
 * dialogs and the shutting-down flag, which the base fixture resets before and after each test
 * that uses it. Deletions and clicks may arrive through the message loop, so several tests pump it
 * before looking at the result. The two chrome tests at the end of the first half need no open
 * dialog and call the look-and-feel directly.
 */
#include "DialogTestSupport.h"

#include "ui/CorvaneDialogStyle.h"
#include "ui/DialogDefaultButton.h"

#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace corvane::ui;
using dialog_test::DialogTest;
using dialog_test::pumpUntil;

// A content that records its destruction and, when asked, how often the
// window routed a close request to it.
class RecordingContent final : public juce::Component, public dialog_style::CloseRequestHandler
{
public:
    // The size is set here, before any launch, because the tests expect the window to take its
    // dimensions from the content. The log is held by reference and must outlive the component.
    RecordingContent (int contentId, std::vector<int>& destroyedLog, int width = 390, int height = 150)
        : id (contentId), destroyed (destroyedLog)
    {
        setSize (width, height);
    }

    // Ids are appended as contents die, so the log's order is the order of destruction and its
    // length tells how many are gone.
    ~RecordingContent() override { destroyed.push_back (id); }

    // Only counts and closes nothing, so a dialog holding this content stays open after a close
    // request.
    void dialogCloseRequested() override { ++closeRequests; }

    int id;
    std::vector<int>& destroyed;
    int closeRequests = 0;
};

// LaunchOptions can be neither copied nor moved, so the tests hold one each.
struct Options : juce::DialogWindow::LaunchOptions
{
    // Takes ownership of the content but not of the component to centre around, which must stay
    // alive for the launch.
    explicit Options (juce::Component* contentToOwn, bool isResizable = false, juce::Component* centreAround = nullptr)
    {
        fill (*this, contentToOwn, isResizable, centreAround);
    }

    static void fill (juce::DialogWindow::LaunchOptions& options, juce::Component* content, bool resizable,
                      juce::Component* centreAround);
};

// Fills options that the caller already holds in place, since they can't be returned by value. A
// null content is accepted, which lets a test put in its own afterwards.
void Options::fill (juce::DialogWindow::LaunchOptions& options, juce::Component* content, bool resizable,
                    juce::Component* centreAround)
{
    options.dialogTitle = "Settings";
    options.dialogBackgroundColour = juce::Colour (0xf2141414u);
    options.content.setOwned (content);
    options.componentToCentreAround = centreAround;
    // Needed by the tests that send Escape to the window and expect it to act as a close.
    options.escapeKeyTriggersCloseButton = true;
    options.resizable = resizable;
}

class DialogStyleTest : public DialogTest
{
protected:
    // Outlives every dialog: TearDown closes them before the members go.
    std::vector<int> destroyed;
};

TEST_F (DialogStyleTest, CentredDialogIsBorderlessOnTopAndExactlyItsContentsSize)
{
    // Id 1 with the default size, so 390 by 150 is what the window must measure.
    Options options (new RecordingContent (1, destroyed));
    options.useNativeTitleBar = true; // ignored by the launcher

    auto* dialog = dialog_style::launchStyledCenteredDialog (options);
    ASSERT_NE (dialog, nullptr);

    EXPECT_EQ (dialog->getWidth(), 390);
    EXPECT_EQ (dialog->getHeight(), 150);
    // An origin of (0, 0) shows that neither a title bar nor a border pushes the content inwards.
    EXPECT_EQ (dialog->getContentComponent()->getBounds(), juce::Rectangle<int> (0, 0, 390, 150));
    EXPECT_TRUE (dialog->isAlwaysOnTop());
    EXPECT_FALSE (dialog->isUsingNativeTitleBar());
    EXPECT_EQ (dialog->getTitleBarHeight(), 0);
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_TRUE (dialog->isCurrentlyModal());
    EXPECT_TRUE (dialog->isVisible());
    // A successful launch moves the content out of the options and into the dialog. Otherwise both
    // would delete it.
    EXPECT_EQ (options.content.get(), nullptr);
}

TEST_F (DialogStyleTest, CentredDialogCentresOnItsContext)
{
    dialog_test::HostWindow host ({ 200, 100, 800, 600 });
    Options options (new RecordingContent (1, destroyed), false, &host);

    auto* dialog = dialog_style::launchStyledCenteredDialog (options);
    ASSERT_NE (dialog, nullptr);

    const auto hostCentre = host.getScreenBounds().getCentre();
    const auto dialogCentre = dialog->getScreenBounds().getCentre();
    // One pixel of slack covers the halving of odd sizes in integer arithmetic. A host at (200,
    // 100) of 800 by 600 has its centre at (600, 400), so a 390 by 150 dialog belongs near (405,
    // 325).
    EXPECT_LE (std::abs (hostCentre.x - dialogCentre.x), 1);
    EXPECT_LE (std::abs (hostCentre.y - dialogCentre.y), 1);
}

TEST_F (DialogStyleTest, TitledDialogDrawsItsOwnTitleBarWithTheChromeAndIsResizableOnlyWhenAsked)
{
    for (const bool resizable : { true, false })
    {
        SCOPED_TRACE (resizable ? "resizable" : "fixed");
        Options options (new RecordingContent (1, destroyed, 500, 320), resizable);
        options.useNativeTitleBar = false; // ignored by the launcher

        // The 640 and 480 passed here must not change the opening size: the content is still
        // expected at 500 by 320 below, in both passes.
        auto* dialog = dialog_style::launchStyledTitledDialog (options, 640, 480);
        ASSERT_NE (dialog, nullptr);

        // The program's own title bar, as on every other prompt: no window manager frame.
        EXPECT_FALSE (dialog->isUsingNativeTitleBar());
        EXPECT_EQ (dialog->getTitleBarHeight(), 28);
        ASSERT_NE (dialog->getPeer(), nullptr);
        // Asks the native peer for its style flags, because the component's own setting alone
        // would not show what the desktop window was created with. The peer must exist first,
        // hence the assertion above.
        EXPECT_EQ (dialog->getPeer()->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar, 0);
        // The content starts below both the 28 pixel title bar and the top border, whose thickness
        // is read from the dialog instead of being fixed here.
        EXPECT_EQ (dialog->getContentComponent()->getY(), 28 + dialog->getBorderThickness().getTop());
        EXPECT_EQ (dialog->isResizable(), resizable);
        EXPECT_NE (dynamic_cast<dialog_style::WindowChromeLookAndFeel*> (&dialog->getLookAndFeel()), nullptr);
        EXPECT_EQ (dialog->findColour (juce::DocumentWindow::textColourId), juce::Colours::white.withAlpha ((juce::uint8) 0xeb));
        EXPECT_EQ (dialog->getContentComponent()->getWidth(), 500);
        EXPECT_EQ (dialog->getContentComponent()->getHeight(), 320);
        EXPECT_TRUE (dialog->isCurrentlyModal());

        // Closes this pass's dialog so that the next one starts with none tracked.
        dialog_style::closeTrackedDialogs();
    }
}

TEST_F (DialogStyleTest, ShutdownClosesOpenDialogsNewestFirstAndSkipsDismissedOnes)
{
    Options dismissedOptions (new RecordingContent (1, destroyed));
    auto* dismissed = dialog_style::launchStyledCenteredDialog (dismissedOptions);
    ASSERT_NE (dismissed, nullptr);
    // Closing through the content only starts the dismissal, and the deletion may come later, so
    // the log is pumped until id 1 appears. The raw dialog pointer must not be used after that.
    ASSERT_TRUE (dialog_style::closeEnclosingDialog (*dismissed->getContentComponent()));
    ASSERT_TRUE (pumpUntil ([&]
                            { return destroyed.size() == 1; }));

    // Id 2 opens first and id 3 second. Both launchers are used, which shows that they feed the
    // same list of open dialogs.
    Options firstOptions (new RecordingContent (2, destroyed));
    Options secondOptions (new RecordingContent (3, destroyed), true);
    ASSERT_NE (dialog_style::launchStyledCenteredDialog (firstOptions), nullptr);
    ASSERT_NE (dialog_style::launchStyledTitledDialog (secondOptions), nullptr);
    EXPECT_EQ (dialog_style::getOpenDialogs().size(), 2u);

    dialog_style::setApplicationShuttingDown (true);
    dialog_style::closeTrackedDialogs();

    // Checked without pumping, so closing the tracked dialogs must destroy their contents before
    // it returns. Id 1 was dismissed earlier, then 3 goes before 2 because it was opened last.
    EXPECT_EQ (destroyed, (std::vector<int> { 1, 3, 2 }));
    EXPECT_TRUE (dialog_style::getOpenDialogs().empty());
}

TEST_F (DialogStyleTest, NothingOpensWhileShuttingDown)
{
    // Set before any launch. The fixture's teardown clears it again, so later tests can open
    // dialogs.
    dialog_style::setApplicationShuttingDown (true);

    {
        Options centred (new RecordingContent (1, destroyed));
        Options titled (new RecordingContent (2, destroyed));

        EXPECT_EQ (dialog_style::launchStyledCenteredDialog (centred), nullptr);
        EXPECT_EQ (dialog_style::launchStyledTitledDialog (titled), nullptr);
        // A refused launch leaves the content with the options, so nothing leaks and nothing is
        // destroyed yet.
        EXPECT_NE (centred.content.get(), nullptr);
        EXPECT_NE (titled.content.get(), nullptr);
        EXPECT_TRUE (destroyed.empty());
    }

    // Leaving the block destroyed both options and with them the two contents they still owned.
    EXPECT_EQ (destroyed.size(), 2u);
    EXPECT_TRUE (dialog_style::getOpenDialogs().empty());

    dialog_test::HostWindow host;
    // Even an existing host gives no context during shutdown, and the bounds fall back to a fixed
    // 2000 by 1200 rectangle.
    EXPECT_EQ (dialog_style::resolveContextComponent (&host), nullptr);
    EXPECT_EQ (dialog_style::getContextScreenBounds(), juce::Rectangle<int> (0, 0, 2000, 1200));
}

TEST_F (DialogStyleTest, ContextComponentIsTheTopLevelWindowOfTheGivenComponent)
{
    dialog_test::HostWindow host;
    auto* page = new dialog_test::PageWithChild<juce::TextButton> ("Deep");
    auto* button = &page->child;
    // The host owns the page from here on, and the page holds the button as a member, so the
    // button lives as long as the host's content. Passing false keeps the window from resizing to
    // fit the page, which has no size.
    host.setContentOwned (page, false);

    EXPECT_EQ (dialog_style::resolveContextComponent (button), &host);
    EXPECT_EQ (dialog_style::resolveContextComponent (&host), &host);

    // A component with no parent and no window counts as its own top level.
    juce::Component loose;
    EXPECT_EQ (dialog_style::resolveContextComponent (&loose), &loose);
}

TEST_F (DialogStyleTest, ContextQueriesOffTheMessageThreadGiveNoComponentAndThePrimaryDisplay)
{
    dialog_test::HostWindow host;
    // Starts out non-null, so the null expected below can only come from the worker's call.
    juce::Component* resolved = &host;
    juce::Rectangle<int> bounds;

    std::thread worker ([&]
                        {
        resolved = dialog_style::resolveContextComponent (&host);
        bounds = dialog_style::getContextScreenBounds(); });
    // The worker writes to locals captured by reference, so it must have finished before they are
    // read or go out of scope.
    worker.join();

    EXPECT_EQ (resolved, nullptr);
    // There may be no primary display, for instance on a machine without a screen; the fixed
    // rectangle is expected then.
    const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    EXPECT_EQ (bounds, primary != nullptr ? primary->userArea : juce::Rectangle<int> (0, 0, 2000, 1200));
}

TEST_F (DialogStyleTest, EveryWayOfClosingGoesToTheContentsOwnPath)
{
    Options options (new RecordingContent (1, destroyed));
    auto* dialog = dialog_style::launchStyledCenteredDialog (options);
    ASSERT_NE (dialog, nullptr);
    auto* content = dynamic_cast<RecordingContent*> (dialog->getContentComponent());
    ASSERT_NE (content, nullptr);

    // Called through the Component base, where keyPressed is public.
    EXPECT_TRUE (static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    dialog->userTriedToCloseWindow();
    dialog->closeButtonPressed();

    // One request for each of the three routes: Escape, the window's close attempt and the close
    // button. The content merely counts them, so the dialog must still be visible and undestroyed.
    EXPECT_EQ (content->closeRequests, 3);
    EXPECT_TRUE (dialog->isVisible());
    EXPECT_TRUE (destroyed.empty());
}

TEST_F (DialogStyleTest, EscapeHidesAndDeletesADialogWhoseContentHasNoOwnPath)
{
    Options options (nullptr);
    // A plain component doesn't implement the close handler, so the dialog has to dismiss itself.
    // It is sized before the launch, as the window follows its content.
    options.content.setOwned (new juce::Component());
    options.content->setSize (200, 100);
    // The safe pointer turns null when the dialog is deleted, which gives the pump below something
    // to wait for without touching freed memory.
    juce::Component::SafePointer<juce::DialogWindow> dialog (dialog_style::launchStyledCenteredDialog (options));
    ASSERT_NE (dialog, nullptr);

    EXPECT_TRUE (static_cast<juce::Component*> (dialog.getComponent())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (pumpUntil ([&]
                            { return dialog == nullptr; }));
}

TEST_F (DialogStyleTest, ChromeIsDetachedAndDestroyedOnRelease)
{
    dialog_test::HostWindow window;
    dialog_style::applyCustomWindowChrome (window, true, 1200, 800);

    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_TRUE (window.isResizable());
    auto* chrome = dynamic_cast<dialog_style::WindowChromeLookAndFeel*> (&window.getLookAndFeel());
    ASSERT_NE (chrome, nullptr);
    EXPECT_EQ (chrome->findColour (juce::ResizableWindow::backgroundColourId), juce::Colour (0xff191919u));

    dialog_test::HostWindow second;
    dialog_style::applyCustomWindowChrome (second, false);
    // Both windows share a single chrome object, so its release has to detach each window that
    // uses it.
    EXPECT_EQ (&second.getLookAndFeel(), chrome);
    EXPECT_FALSE (second.isResizable());

    dialog_style::releaseWindowChrome();
    // After the release the chrome pointer dangles, so the check looks at the type of each
    // window's current look instead of comparing addresses.
    EXPECT_EQ (dynamic_cast<dialog_style::WindowChromeLookAndFeel*> (&window.getLookAndFeel()), nullptr);
    EXPECT_EQ (dynamic_cast<dialog_style::WindowChromeLookAndFeel*> (&second.getLookAndFeel()), nullptr);

    // A later window gets a new look.
    dialog_style::applyCustomWindowChrome (window, true);
    EXPECT_NE (dynamic_cast<dialog_style::WindowChromeLookAndFeel*> (&window.getLookAndFeel()), nullptr);
    // Detaches the window by hand before the second release, the other order in which the two can
    // happen.
    window.setLookAndFeel (nullptr);
    dialog_style::releaseWindowChrome();
}

TEST (WindowChromeLookAndFeelTest, TitleBarButtonsArePlacedFromTheCloseButtonOutwards)
{
    dialog_style::WindowChromeLookAndFeel look;
    // The last argument keeps the window off the desktop; it only serves as an argument to the
    // layout call.
    juce::DocumentWindow window ("Chrome", juce::Colours::black, juce::DocumentWindow::allButtons, false);

    struct Case
    {
        int height;
        bool onLeft;
        bool withMaximise;
        // Expected bounds, counted from the close button. With height 30 on the right, the bar
        // ends at 10 + 400 = 410, so a 22 pixel button with a 6 pixel margin starts at 382, and
        // the next at 382 - 22 - 4 = 356. Vertically it is centred: 4 + (30 - 22) / 2 = 8. With
        // height 20 the buttons are 18 pixels, giving 386, 364 and y = 5.
        juce::Rectangle<int> close, second, third;
    };

    // Title bar at (10, 4), 400 wide.
    const Case cases[] = {
        { 30, false, true, { 382, 8, 22, 22 }, { 356, 8, 22, 22 }, { 330, 8, 22, 22 } },
        { 30, true, true, { 16, 8, 22, 22 }, { 42, 8, 22, 22 }, { 68, 8, 22, 22 } },
        { 20, false, true, { 386, 5, 18, 18 }, { 364, 5, 18, 18 }, { 342, 5, 18, 18 } },
        { 30, false, false, { 382, 8, 22, 22 }, { 356, 8, 22, 22 }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.height) + (c.onLeft ? " left" : " right") + (c.withMaximise ? "" : " no maximise"));
        juce::TextButton minimise, maximise, close;
        look.positionDocumentWindowButtons (window, 10, 4, 400, c.height, &minimise,
                                            c.withMaximise ? &maximise : nullptr, &close, c.onLeft);

        EXPECT_EQ (close.getBounds(), c.close);

        // With no maximise button the minimise button moves into the second place instead of
        // leaving a gap, and the case's third rectangle stays empty and unused.
        if (! c.withMaximise)
        {
            EXPECT_EQ (minimise.getBounds(), c.second);
            continue;
        }

        // The order depends on the side: on the right maximise sits next to close, on the left
        // minimise does.
        EXPECT_EQ ((c.onLeft ? minimise : maximise).getBounds(), c.second);
        EXPECT_EQ ((c.onLeft ? maximise : minimise).getBounds(), c.third);
    }
}

TEST (WindowChromeLookAndFeelTest, TitleBarIsFilledWithAShadedBottomLine)
{
    dialog_style::WindowChromeLookAndFeel look;
    juce::DocumentWindow window ("Chrome", juce::Colours::black, juce::DocumentWindow::closeButton, false);

    juce::Image image (juce::Image::ARGB, 200, 30, true, juce::SoftwareImageType());
    {
        // The graphics context lives in its own block so that drawing is finished before pixels
        // are read. The white fill makes any spot the title bar leaves unpainted show up.
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        look.drawDocumentWindowTitleBar (window, g, 200, 30, 0, 200, nullptr, true);
    }

    // Sampled in the last column, away from the title text, which is drawn on the left.
    EXPECT_EQ (image.getPixelAt (199, 0), juce::Colour (0xff191919u));
    // The bottom row is the fill under black at alpha 0x73, which is 115 of 255 or about 45
    // percent, so a channel of 0x19 (25) drops to about 14.
    EXPECT_EQ (image.getPixelAt (199, 29), juce::Colour (0xff191919u).overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 0x73)));

    juce::Image untouched (juce::Image::ARGB, 10, 10, true, juce::SoftwareImageType());
    {
        // A title bar of zero width must draw nothing, so the cleared image stays fully
        // transparent.
        juce::Graphics g (untouched);
        look.drawDocumentWindowTitleBar (window, g, 0, 30, 0, 0, nullptr, true);
    }
    EXPECT_EQ (untouched.getPixelAt (5, 5), juce::Colour());
}
// The active window depends on the input focus of a real window.
using DialogStyleFocusTest = DialogStyleTest;

TEST_F (DialogStyleFocusTest, WithoutAComponentTheActiveDialogIsTheContext)
{
    dialog_test::HostWindow host;
    auto* content = new RecordingContent (1, destroyed, 500, 320);
    // Without this the content would refuse the focus that the loop below tries to give it.
    content->setWantsKeyboardFocus (true);
    Options options (content, true, &host);
    auto* dialog = dialog_style::launchStyledTitledDialog (options);
    ASSERT_NE (dialog, nullptr);

    // Without a window manager nobody hands the new window the input focus.
    ASSERT_TRUE (pumpUntil ([&]
                            {
        // Tried again on each turn of the pump, since a grab made before the window is ready to
        // take focus may have no effect.
        if (! dialog->isActiveWindow())
            content->grabKeyboardFocus();

        return dialog->isActiveWindow(); },
                            3000))
        << "the dialog never became the active window";

    // The host is open too, but with no component given the active dialog wins, and its screen
    // bounds become the context's bounds.
    EXPECT_EQ (dialog_style::resolveContextComponent (nullptr), dialog);
    EXPECT_EQ (dialog_style::getContextScreenBounds(), dialog->getScreenBounds());
}
} // namespace

namespace
{
// A value prompt's shape: a one-line field, OK (the default button, when asked) and
// Cancel; counts the clicks of each.
class DefaultButtonContent final : public juce::Component
{
public:
    // The default button is chosen while the content is still outside any window, so the Return
    // handling has to work once the dialog is launched later.
    explicit DefaultButtonContent (bool withDefault)
    {
        addAndMakeVisible (field);
        addAndMakeVisible (ok);
        addAndMakeVisible (cancel);
        ok.onClick = [this]
        { ++okClicks; };
        cancel.onClick = [this]
        { ++cancelClicks; };
        if (withDefault)
            dialog_style::setDefaultButton (ok);
        setSize (300, 120);
        field.setBounds (10, 10, 280, 24);
        ok.setBounds (10, 80, 100, 28);
        cancel.setBounds (120, 80, 100, 28);
    }

    // The controls are members, so they die with the content, and the click handlers that capture
    // it can't outlive it.
    juce::TextEditor field;
    juce::TextButton ok { "OK" }, cancel { "Cancel" };
    int okClicks = 0, cancelClicks = 0;
};

// The key as the window system hands it over: to the focused component, then up.
bool deliver (juce::DialogWindow& dialog, const juce::KeyPress& key)
{
    // Sending the key through the peer lets the focused component take it first, unlike calling
    // keyPressed on the dialog. With no peer nothing is delivered and the result is false.
    auto* peer = dialog.getPeer();
    return peer != nullptr && peer->handleKeyPress (key);
}
} // namespace

TEST_F (DialogStyleTest, ReturnPressesTheDefaultButtonWhicheverControlHasTheFocus)
{
    struct Case
    {
        const char* name;
        // These choose whether OK is the default button, whether the field gets the focus before
        // the key, and whether OK is enabled.
        bool withDefault, focusField, okEnabled;
        juce::KeyPress key;
        // The expected number of OK clicks: 1 for a plain Return with an enabled default button, 0
        // when a modifier is held, OK is disabled or there is no default.
        int okClicks;
    };
    const juce::KeyPress returnKey (juce::KeyPress::returnKey);
    const Case cases[] = {
        { "Return in the field", true, true, true, returnKey, 1 },
        { "Return with the window focused", true, false, true, returnKey, 1 },
        { "Return while OK is disabled", true, true, false, returnKey, 0 },
        { "Shift+Return", true, true, true, juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0), 0 },
        { "Ctrl+Return", true, false, true, juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0), 0 },
        { "Return in a dialog without a default button", false, true, true, returnKey, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Options options (new DefaultButtonContent (c.withDefault));
        juce::Component::SafePointer<juce::DialogWindow> dialog (dialog_style::launchStyledTitledDialog (options));
        ASSERT_NE (dialog, nullptr);
        auto* content = dynamic_cast<DefaultButtonContent*> (dialog->getContentComponent());
        ASSERT_NE (content, nullptr);
        // Disabled only after the launch, so the enabled state has to be honoured when the key
        // arrives, not when the default was set.
        content->ok.setEnabled (c.okEnabled);
        // Focus can only be given to a component that is showing in a real window, so the loop
        // waits for both.
        ASSERT_TRUE (pumpUntil ([&]
                                { return dialog->isShowing() && dialog->getPeer() != nullptr; }));
        if (c.focusField)
        {
            content->field.grabKeyboardFocus();
            ASSERT_TRUE (pumpUntil ([&]
                                    { return content->field.hasKeyboardFocus (false); }));
        }

        deliver (*dialog, c.key);
        // The click is posted; what is already queued is handled in the short pump too.
        if (c.okClicks > 0)
        {
            EXPECT_TRUE (pumpUntil ([&]
                                    { return content->okClicks >= c.okClicks; }));
        }
        // In the cases expecting 0 this is the only time a stray click has to show itself; in the
        // others it would expose a second click.
        dialog_test::pumpFor (50);
        EXPECT_EQ (content->okClicks, c.okClicks);
        EXPECT_EQ (content->cancelClicks, 0);

        // Ends the modal state and hides the window directly, then waits for its deletion, so the
        // next case doesn't start with this dialog still holding the focus.
        dialog->exitModalState (0);
        dialog->setVisible (false);
        ASSERT_TRUE (pumpUntil ([&]
                                { return dialog == nullptr; }));
    }
}
