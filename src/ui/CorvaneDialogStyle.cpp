/*
 * Builds modal dialogs on JUCE, gives them a shared look and takes them down at shutdown. A
 * launcher notes the content's size, builds a window that takes the content over, chooses its
 * title bar, puts it on the desktop, fits it to the noted size and passes it to openModal, which
 * centres, tracks and shows it. Close requests go to the content's own handler, and Return to its
 * marked default button. The functions share an atomic shutting-down flag, a list of weak window
 * pointers and one chrome look. The flag has to be set before the tracked dialogs are closed, or
 * new ones could still open.
 */
#include "ui/CorvaneDialogStyle.h"

#include "ui/vostrel/ColourArithmetic.h"
#include "ui/vostrel/PanelFrameBorder.h"
#include "ui/vostrel/Theme.h"
#include "ui/DialogDefaultButton.h"

#include <algorithm>
#include <atomic>

namespace corvane::ui::dialog_style
{
namespace
{
// Down counts from either source: the flag passed to the paint call or the button's own state.
// Face and text both ask here, so the two change together.
bool isPressed (const juce::Button& button, bool shouldDrawButtonAsDown)
{
    return shouldDrawButtonAsDown || button.getState() == juce::Button::buttonDown;
}

const juce::Colour chromeBackground { 0xff191919u };
// The title bar a titled dialog draws itself, as high as the main window's menu bar.
constexpr int titledDialogTitleBarHeight = 28;
const juce::Rectangle<int> fallbackScreenArea { 0, 0, 2000, 1200 };

// Read from any thread by resolveContextComponent and getContextScreenBounds.
std::atomic<bool>& applicationShuttingDownState()
{
    // A function-local static is built on first use, so the flag is ready whichever thread or
    // static initialiser asks first.
    static std::atomic<bool> shuttingDown { false };
    return shuttingDown;
}

// Message thread only. Entries turn null when their window is deleted.
std::vector<juce::Component::SafePointer<juce::TopLevelWindow>>& trackedDialogs()
{
    static std::vector<juce::Component::SafePointer<juce::TopLevelWindow>> dialogs;
    return dialogs;
}

// Owns the shared chrome look. It is one of JUCE's shutdown objects, so the
// look is destroyed while JUCE still runs, even when the application never
// called releaseWindowChrome; never by the static destructors at exit.
class WindowChromeHolder final : public juce::DeletedAtShutdown
{
public:
    WindowChromeHolder() = default;
    ~WindowChromeHolder() override;

    WindowChromeLookAndFeel look;
};

WindowChromeHolder*& windowChromeHolder()
{
    static WindowChromeHolder* holder = nullptr;
    return holder;
}

// The pointer is cleared here rather than by whoever deletes the holder, so both
// releaseWindowChrome and JUCE's own shutdown deletion leave it null and the next request builds a
// new look.
WindowChromeHolder::~WindowChromeHolder()
{
    if (windowChromeHolder() == this)
        windowChromeHolder() = nullptr;
}

WindowChromeLookAndFeel& getWindowChromeLookAndFeel()
{
    // A reference to the static pointer itself, so the assignment below is what later calls see.
    // The plain new has its owner: DeletedAtShutdown registers the object with JUCE in its
    // constructor.
    auto*& holder = windowChromeHolder();

    if (holder == nullptr)
        holder = new WindowChromeHolder();

    return holder->look;
}

// Without a message manager this answers false, so callers then carry on as if on the message
// thread. It asks for the existing instance so that the question itself never creates one.
bool isOffMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && ! messageManager->isThisTheMessageThread();
}

// The user area leaves out space the system reserves, such as a task bar. The fixed fallback keeps
// centring arithmetic working when JUCE reports no display.
juce::Rectangle<int> primaryDisplayArea()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;

    return fallbackScreenArea;
}

bool isAnyAlwaysOnTopWindowShowing()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i))
            if (c->isAlwaysOnTop() && c->isShowing())
                return true;

    return false;
}

const juce::Identifier defaultButtonProperty { "corvaneDefaultButton" };

// The showing, enabled button of the content that Return presses, or null.
juce::Button* findDefaultButton (juce::Component& content)
{
    // A marked button ends the search of its own branch: hidden or disabled it gives null, and the
    // caller's loop moves on to the next sibling. With two usable marked buttons, the first in
    // depth-first child order wins.
    if (auto* button = dynamic_cast<juce::Button*> (&content))
        if (content.getProperties().contains (defaultButtonProperty))
            return button->isShowing() && button->isEnabled() ? button : nullptr;

    for (auto* child : content.getChildren())
        if (auto* found = findDefaultButton (*child))
            return found;

    return nullptr;
}

// Unlike findDefaultButton this ignores whether the button is showing or enabled. openModal asks
// before the window is visible, when no button in it is showing yet and findDefaultButton would
// return null.
bool holdsDefaultButton (juce::Component& content)
{
    if (content.getProperties().contains (defaultButtonProperty))
        return true;

    for (auto* child : content.getChildren())
        if (holdsDefaultButton (*child))
            return true;

    return false;
}

// A one-line field of a prompt with a default button passes Return (and Escape) on
// to its window, so that Return presses the button whichever field has the focus.
// The prompts read their fields as they change, so nothing waits for Return.
void letFieldsPassReturn (juce::Component& content)
{
    // Multi-line editors are left alone, because Return can be part of the text there.
    if (auto* editor = dynamic_cast<juce::TextEditor*> (&content); editor != nullptr && ! editor->isMultiLine())
        editor->setEscapeAndReturnKeysConsumed (false);

    for (auto* child : content.getChildren())
        letFieldsPassReturn (*child);
}

// The window of every styled dialog: JUCE's default dialog window, except that
// every way of closing it goes to the content's own close path when the
// content has one, and a borderless window has no border at all. It joins the
// desktop only once its title bar is chosen (joinDesktop): changing the title bar of
// a window on the desktop replaces its native window, which a window manager or a
// test may already have seen.
class StyledDialogWindow final : public juce::DialogWindow
{
public:
    // Takes the content out of the options, so their content is null afterwards and its size must
    // be read before this runs. The window is created off the desktop (the false argument) and
    // scaled like the component it centres on.
    StyledDialogWindow (juce::DialogWindow::LaunchOptions& options, bool isBorderless)
        : juce::DialogWindow (options.dialogTitle, options.dialogBackgroundColour,
                              options.escapeKeyTriggersCloseButton, false,
                              options.componentToCentreAround != nullptr
                                  ? juce::Component::getApproximateScaleFactorForComponent (options.componentToCentreAround)
                                  : 1.0f),
          escapeCloses (options.escapeKeyTriggersCloseButton),
          borderless (isBorderless)
    {
        // Ownership has to be asked before release(), which gives it up. An owned content is
        // deleted with the window; a non-owned one stays the caller's to delete. The true argument
        // sizes the window to the content.
        if (options.content.willDeleteObject())
            setContentOwned (options.content.release(), true);
        else
            setContentNonOwned (options.content.release(), true);

        setResizable (options.resizable, options.useBottomRightCornerResizer);
        // Without this the dialog could open behind a window that stays on top, while its modal
        // state blocks that window's input.
        setAlwaysOnTop (isAnyAlwaysOnTopWindowShowing());
    }

    void joinDesktop() { addToDesktop(); }

    void closeButtonPressed() override
    {
        // The cast also gives null when there is no content, so such a window is hidden like one
        // whose content has no handler. Hiding ends the modal state, and the modal manager then
        // deletes the window.
        if (auto* handler = dynamic_cast<CloseRequestHandler*> (getContentComponent()))
            handler->dialogCloseRequested();
        else
            setVisible (false);
    }

    juce::BorderSize<int> getBorderThickness() override
    {
        // Zero here, together with a title bar height of 0, makes the content border zero, so
        // fitToNotedContent gives the window exactly the content's size.
        return borderless ? juce::BorderSize<int>() : juce::DialogWindow::getBorderThickness();
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        // Reached when neither the focused component nor its parents below the window used the
        // key. The button is looked up on each press, so one that was disabled or hidden since the
        // dialog opened is passed over and Return goes on to JUCE's handling.
        if (isUnmodifiedKey (key, juce::KeyPress::returnKey))
            if (auto* content = getContentComponent())
                if (auto* button = findDefaultButton (*content))
                {
                    // triggerClick posts the click instead of running it here, so a handler that
                    // closes the dialog does not run inside this key callback.
                    button->triggerClick();
                    return true;
                }

        return juce::DialogWindow::keyPressed (key);
    }

protected:
    // Replaces JUCE's plain hiding with closeButtonPressed, so Escape reaches the content's close
    // handler too. False reports the key as unused.
    bool escapeKeyPressed() override
    {
        if (! escapeCloses)
            return false;

        closeButtonPressed();
        return true;
    }

private:
    const bool escapeCloses;
    const bool borderless;

    JUCE_DECLARE_NON_COPYABLE (StyledDialogWindow)
};

// Entries whose window is gone are dropped on each addition, so the list does not grow with every
// dialog opened. Removal keeps the order of the rest, which getOpenDialogs and closeTrackedDialogs
// rely on. Duplicates are not checked for: a window must be passed once.
void trackDialog (juce::TopLevelWindow& dialog)
{
    auto& dialogs = trackedDialogs();
    dialogs.erase (std::remove_if (dialogs.begin(), dialogs.end(),
                                   [] (const auto& entry)
                                   { return entry == nullptr; }),
                   dialogs.end());
    dialogs.emplace_back (&dialog);
}

juce::Point<int> contentSizeOf (const juce::DialogWindow::LaunchOptions& options)
{
    if (options.content == nullptr)
        return {};

    return { options.content->getWidth(), options.content->getHeight() };
}

// Sizes the window, keeping its position, to the noted content size (when
// both sides are above 0, else the content's current size) plus the content
// border. Without content nothing changes.
void fitToNotedContent (juce::DialogWindow& dialog, juce::Point<int> notedSize)
{
    auto* content = dialog.getContentComponent();

    if (content == nullptr)
        return;

    // A noted size of 400 x 200 with a border of 8 across and 32 down in total gives a window of
    // 408 x 232. A noted size with a zero side, such as 400 x 0, is ignored as a whole and the
    // content's current size is used.
    const auto size = notedSize.x > 0 && notedSize.y > 0 ? notedSize
                                                         : juce::Point<int> { content->getWidth(), content->getHeight() };
    const auto border = dialog.getContentComponentBorder();
    dialog.setSize (size.x + border.getLeftAndRight(), size.y + border.getTopAndBottom());
}

// Keeps the size and only moves the window, so the fitting has to come first; a later size change
// would leave it off centre.
void centreDialog (juce::DialogWindow& dialog, juce::Component* around)
{
    if (around != nullptr)
        dialog.centreAroundComponent (around, dialog.getWidth(), dialog.getHeight());
    else
        dialog.centreWithSize (dialog.getWidth(), dialog.getHeight());
}

// Expects a window already on the desktop and at its final size. The focus and Return settings are
// made before enterModalState, which shows the window and takes the focus according to them.
juce::DialogWindow* openModal (juce::DialogWindow& dialog, juce::Component* around)
{
    centreDialog (dialog, around);
    trackDialog (dialog);
    // A content that takes the keys itself (a prompt's Return and Escape) gets the
    // focus whenever the window does: a window that wanted the focus would keep it
    // and hear only Escape, since keys go from the focused component up, never down.
    if (auto* content = dialog.getContentComponent(); content != nullptr && content->getWantsKeyboardFocus())
        dialog.setWantsKeyboardFocus (false);
    if (auto* content = dialog.getContentComponent(); content != nullptr && holdsDefaultButton (*content))
        letFieldsPassReturn (*content);
    // The arguments are: take the focus, no callback, delete when dismissed. From here the modal
    // manager owns the window, so the returned pointer is valid only until the dialog closes.
    dialog.enterModalState (true, nullptr, true);
    return &dialog;
}
} // namespace

DialogButtonLookAndFeel::DialogButtonLookAndFeel() = default;
DialogButtonLookAndFeel::~DialogButtonLookAndFeel() = default;

juce::Colour DialogButtonLookAndFeel::faceColour (juce::Colour buttonFace, juce::Colour accentColour,
                                                  bool enabled, bool pressed)
{
    return enabled && pressed && ! accentColour.isTransparent() ? accentColour : buttonFace;
}

juce::Colour DialogButtonLookAndFeel::textColour (juce::Colour textOff, juce::Colour textOn, juce::Colour accentColour,
                                                  bool toggledOn, bool enabled, bool pressed)
{
    const auto colour = toggledOn ? textOn : textOff;

    // Disabled is tested before pressed, so a disabled button that is held down keeps its dimmed
    // text, in step with faceColour, which then keeps the plain face.
    if (! enabled)
        return vostrel::ui::withAlphaHalved (colour);

    if (pressed && ! accentColour.isTransparent())
        return accentColour.contrasting (0.95f).withAlpha ((juce::uint8) 0xeb);

    return colour;
}

void DialogButtonLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                               double progress, const juce::String& textToShow)
{
    // A square bar is the standard look's spinning circle, and a busy bar (outside
    // 0..1) its moving stripes; both keep the standard drawing and text.
    if (width == height || progress < 0.0 || progress > 1.0)
    {
        juce::LookAndFeel_V4::drawProgressBar (g, bar, width, height, progress, textToShow);
        return;
    }

    // The track is the bar's rounded shape; the fill is that shape cut off straight at
    // the done fraction, so the text can change colour exactly where the fill ends.
    const int filled = juce::roundToInt (width * progress);
    juce::Path shape;
    shape.addRoundedRectangle (bar.getLocalBounds().toFloat(), (float) height * 0.5f);

    g.setColour (bar.findColour (juce::ProgressBar::backgroundColourId));
    g.fillPath (shape);

    const auto drawClipped = [&] (juce::Rectangle<int> area, const std::function<void()>& draw)
    {
        // The saved state is restored on leaving the lambda, so one area's clip does not narrow
        // the next. reduceClipRegion returns false for an empty result, so at progress 0 the done
        // part is skipped, and at 1 the rest.
        const juce::Graphics::ScopedSaveState saved (g);

        if (g.reduceClipRegion (area))
            draw();
    };

    const juce::Rectangle<int> done (0, 0, filled, height), toDo (filled, 0, width - filled, height);
    drawClipped (done, [&]
                 {
        g.setColour (bar.findColour (juce::ProgressBar::foregroundColourId));
        g.fillPath (shape); });

    if (textToShow.isEmpty())
        return;

    const auto drawText = [&] (juce::Colour colour)
    {
        g.setColour (colour);
        g.setFont ((float) height * 0.6f);
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    };
    // The same text is laid out twice in the full bar, so both copies line up, and each is clipped
    // to its own area. A glyph on the boundary gets both colours.
    drawClipped (toDo, [&]
                 { drawText (progressTextOnTrack); });
    drawClipped (done, [&]
                 { drawText (progressTextOnFill); });
}

void DialogButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                    const juce::Colour& backgroundColour,
                                                    bool /*shouldDrawButtonAsHighlighted*/,
                                                    bool shouldDrawButtonAsDown)
{
    // The half-pixel inset puts the edges on pixel centres: a button 100 wide gets a face from 0.5
    // to 99.5. A button only 1 pixel wide or high leaves an empty face and nothing is drawn.
    const juce::Rectangle<float> faceArea (0.5f, 0.5f, (float) juce::jmax (0, button.getWidth() - 1),
                                           (float) juce::jmax (0, button.getHeight() - 1));

    if (faceArea.isEmpty())
        return;

    g.setColour (faceColour (backgroundColour, accent, button.isEnabled(), isPressed (button, shouldDrawButtonAsDown)));
    g.fillRect (faceArea);
    vostrel::ui::drawPanelFrameBorder (g, faceArea, control_palette::frameOutline, control_palette::frameBevel,
                                       vostrel::ui::panelFrameThickness);
}

void DialogButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                              bool /*shouldDrawButtonAsHighlighted*/,
                                              bool shouldDrawButtonAsDown)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();

    g.setFont (juce::Font (fontHeight, juce::Font::bold));
    g.setColour (textColour (button.findColour (juce::TextButton::textColourOffId),
                             button.findColour (juce::TextButton::textColourOnId),
                             accent, button.getToggleState(), button.isEnabled(),
                             isPressed (button, shouldDrawButtonAsDown)));
    // The text keeps 8 pixels clear on each side: an 80 wide button leaves 64. Below 16 the width
    // is held at 0 rather than going negative.
    g.drawFittedText (button.getButtonText(), juce::Rectangle<int> (8, 0, juce::jmax (0, w - 16), juce::jmax (0, h)),
                      juce::Justification::centred, 1);
}

//==============================================================================
WindowChromeLookAndFeel::WindowChromeLookAndFeel()
{
    // This is a copy of the dark scheme; the two changes take effect only through setColourScheme,
    // which passes them on to the component colours derived from the scheme.
    auto scheme = getDarkColourScheme();
    scheme.setUIColour (ColourScheme::windowBackground, chromeBackground);
    scheme.setUIColour (ColourScheme::widgetBackground, chromeBackground);
    setColourScheme (scheme);
}

WindowChromeLookAndFeel::~WindowChromeLookAndFeel() = default;

// Draws nothing. The corner still resizes the window, because the resizer component handles the
// mouse itself.
void WindowChromeLookAndFeel::drawCornerResizer (juce::Graphics&, int, int, bool, bool)
{
}

void WindowChromeLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                          int titleSpaceX, int titleSpaceW, const juce::Image*,
                                                          bool drawTitleTextOnLeft)
{
    if (w <= 0 || h <= 0)
        return;

    g.setColour (chromeBackground);
    g.fillRect (0, 0, w, h);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    g.fillRect (0, h - 1, w, 1);

    // Text height follows the bar: 28 high gives 13.44. The title keeps 10 pixels free on each
    // side of the space it is given and is brighter while the window is active.
    g.setFont (juce::Font ((float) h * 0.48f, juce::Font::bold));
    g.setColour (control_palette::whiteAt (window.isActiveWindow() ? 0xeb : 0xa4));
    g.drawFittedText (window.getName(), juce::Rectangle<int> (titleSpaceX + 10, 0, juce::jmax (0, titleSpaceW - 20), h),
                      drawTitleTextOnLeft ? juce::Justification::centredLeft : juce::Justification::centred, 1);
}

juce::Button* WindowChromeLookAndFeel::createDocumentWindowButton (int buttonType)
{
    return juce::LookAndFeel_V4::createDocumentWindowButton (buttonType);
}

void WindowChromeLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                                             int titleBarW, int titleBarH,
                                                             juce::Button* minimiseButton,
                                                             juce::Button* maximiseButton,
                                                             juce::Button* closeButton,
                                                             bool positionTitleBarButtonsOnLeft)
{
    // For a bar 28 high the span is 28, the buttons are 20 square and start 4 below the bar's top,
    // and the step of 24 leaves 4 between them. On the right the first starts at the bar's right
    // edge minus 26, so it ends 6 short of that edge, matching the 6 on the left. The span is at
    // least 26, so lower bars still get buttons of 18.
    const auto buttonSpan = juce::jmax (26, titleBarH);
    const auto side = buttonSpan - 8;
    const auto top = titleBarY + (titleBarH - side) / 2;
    const auto step = buttonSpan - 4;
    auto x = positionTitleBarButtonsOnLeft ? titleBarX + 6 : titleBarX + titleBarW - buttonSpan + 2;

    // Listed from the window's edge inwards, close first. The other two swap with the side, so
    // minimise stands left of maximise on both sides. A null button is skipped without leaving a
    // gap.
    juce::Button* const order[] = { closeButton,
                                    positionTitleBarButtonsOnLeft ? minimiseButton : maximiseButton,
                                    positionTitleBarButtonsOnLeft ? maximiseButton : minimiseButton };

    for (auto* button : order)
    {
        if (button == nullptr)
            continue;

        button->setBounds (x, top, side, side);
        x += positionTitleBarButtonsOnLeft ? step : -step;
    }
}

//==============================================================================
void applyCustomWindowChrome (juce::DocumentWindow& window, bool resizable, int, int)
{
    window.setLookAndFeel (&getWindowChromeLookAndFeel());
    window.setUsingNativeTitleBar (true);
    window.setResizable (resizable, true);
    window.setColour (juce::DocumentWindow::textColourId, control_palette::whiteAt (0xeb));
}

juce::DialogWindow* launchStyledTitledDialog (juce::DialogWindow::LaunchOptions& options, int, int)
{
    if (isApplicationShuttingDown())
        return nullptr;

    // Noted before the window exists: the window's own title bar and border,
    // until the chrome replaces them, change the content's size.
    const auto notedSize = contentSizeOf (options);

    auto* dialog = new StyledDialogWindow (options, false);
    applyCustomWindowChrome (*dialog, options.resizable);
    // Drawn by the program like every other prompt and message, whether or not a window
    // manager would frame it: the chrome's title bar with the title and a close button.
    dialog->setUsingNativeTitleBar (false);
    dialog->setTitleBarHeight (titledDialogTitleBarHeight);
    dialog->joinDesktop();
    // Has to follow the title bar settings, since the content border it adds includes the bar's
    // height.
    fitToNotedContent (*dialog, notedSize);

    return openModal (*dialog, options.componentToCentreAround);
}

juce::DialogWindow* launchStyledCenteredDialog (juce::DialogWindow::LaunchOptions& options)
{
    if (isApplicationShuttingDown())
        return nullptr;

    // Noted before the window exists: placing the content in a window with a
    // title bar can change its size.
    const auto notedSize = contentSizeOf (options);

    auto* dialog = new StyledDialogWindow (options, true);
    dialog->setUsingNativeTitleBar (false);
    dialog->setTitleBarHeight (0);
    // Replaces the choice made in the window's constructor, which depended on other windows being
    // on top.
    dialog->setAlwaysOnTop (true);
    dialog->setResizable (false, false);
    // DocumentWindow starts with a larger minimum size; lowering it to 1 keeps a small content
    // from being given a window bigger than itself.
    dialog->setResizeLimits (1, 1, 32768, 32768);
    dialog->joinDesktop();

    fitToNotedContent (*dialog, notedSize);

    return openModal (*dialog, options.componentToCentreAround);
}

juce::Component* resolveContextComponent (juce::Component* component)
{
    // Both tests come before the first use of a component or window, which may only be touched on
    // the message thread.
    if (isApplicationShuttingDown() || isOffMessageThread())
        return nullptr;

    if (component != nullptr)
        return component->getTopLevelComponent();

    if (auto* active = juce::TopLevelWindow::getActiveTopLevelWindow())
        return active;

    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        return focused->getTopLevelComponent();

    return nullptr;
}

juce::Rectangle<int> getContextScreenBounds (juce::Component* component)
{
    if (isApplicationShuttingDown())
        return fallbackScreenArea;

    if (isOffMessageThread())
        return primaryDisplayArea();

    // getTopLevelComponent returns the component itself when it has no parent, so the result needs
    // no null test. The order of the choices matches resolveContextComponent.
    if (component != nullptr)
        return component->getTopLevelComponent()->getScreenBounds();

    if (auto* active = juce::TopLevelWindow::getActiveTopLevelWindow())
        return active->getScreenBounds();

    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        return focused->getTopLevelComponent()->getScreenBounds();

    return primaryDisplayArea();
}

// Only stops later launches and context lookups; dialogs already open stay until
// closeTrackedDialogs runs.
void setApplicationShuttingDown (bool shuttingDown)
{
    applicationShuttingDownState().store (shuttingDown);
}

bool isApplicationShuttingDown()
{
    return applicationShuttingDownState().load();
}

void closeTrackedDialogs()
{
    // The list is moved out first, so code that runs while a window is deleted can read or add to
    // the tracked list without disturbing this loop.
    auto dialogs = std::move (trackedDialogs());
    trackedDialogs().clear();

    // If deleting one window also deletes another in the list, that entry has turned null by the
    // time the loop reaches it, and deleting null does nothing.
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        it->deleteAndZero();
}

void releaseWindowChrome()
{
    auto*& holder = windowChromeHolder();

    if (holder == nullptr)
        return;

    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i))
            if (&c->getLookAndFeel() == &holder->look)
                c->setLookAndFeel (nullptr);

    // The holder's destructor nulls the static pointer that this reference names, so it needs no
    // reset here.
    delete holder;
}

void trackDialogWindow (juce::TopLevelWindow& window)
{
    trackDialog (window);
}

std::vector<juce::TopLevelWindow*> getOpenDialogs()
{
    std::vector<juce::TopLevelWindow*> open;

    // Entries of deleted windows are skipped, not removed; trackDialog does that. The raw pointers
    // are good only until their window is deleted.
    for (const auto& entry : trackedDialogs())
        if (auto* window = entry.getComponent())
            open.push_back (window);

    return open;
}

juce::DialogWindow* launchCenteredPromptContent (std::unique_ptr<juce::Component> content,
                                                 juce::Component* centreOn)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = {};
    options.dialogBackgroundColour = vostrel::ui::Theme::panelBg.withAlpha (vostrel::ui::Theme::dialogBackgroundAlpha);
    // The options own the content until a window takes it, so when the launcher returns null their
    // destructor frees it.
    options.content.setOwned (content.release());
    options.componentToCentreAround = centreOn;
    options.escapeKeyTriggersCloseButton = true;
    options.resizable = false;
    return launchStyledCenteredDialog (options);
}

bool isUnmodifiedKey (const juce::KeyPress& key, int keyCode)
{
    const auto mods = key.getModifiers();
    return key.getKeyCode() == keyCode && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown()
           && ! mods.isCommandDown();
}

// Call this before the dialog is launched: openModal looks for the mark once, to make the text
// fields pass Return on. Only the presence of the property is tested, not its value.
void setDefaultButton (juce::Button& button)
{
    button.getProperties().set (defaultButtonProperty, true);
}

bool closeEnclosingDialog (juce::Component& content, int result)
{
    auto* dialog = content.findParentComponentOfClass<juce::DialogWindow>();

    if (dialog == nullptr)
        return false;

    // The order matters: hiding the window first would end the modal state with the default
    // result, and the given one would be lost.
    dialog->exitModalState (result);
    dialog->setVisible (false);
    return true;
}
DismissibleDialogContent::DismissibleDialogContent (std::function<void()> onDismissFunction)
    : onDismiss (std::move (onDismissFunction))
{
}

void DismissibleDialogContent::dismiss()
{
    if (dismissed)
        return;

    // Set before closing, so a close request that arrives during or after it returns at once and
    // the callback is posted a single time.
    dismissed = true;
    // A local copy, so posting the callback does not depend on this object's member once the
    // dialog has been told to close.
    auto callback = onDismiss;
    closeEnclosingDialog (*this);

    // Posted rather than called, so it runs from the message loop after the current key or click
    // handling has returned. It is posted even when the content is in no dialog; an empty function
    // posts nothing.
    if (callback)
        juce::MessageManager::callAsync (std::move (callback));
}

bool DismissibleDialogContent::keyPressed (const juce::KeyPress& key)
{
    if (isUnmodifiedKey (key, juce::KeyPress::returnKey) || isUnmodifiedKey (key, juce::KeyPress::escapeKey))
    {
        dismiss();
        return true;
    }

    // Other keys, and Return or Escape with a modifier held, are left for the parent components.
    return false;
}

void DismissibleDialogContent::dialogCloseRequested()
{
    dismiss();
}

} // namespace corvane::ui::dialog_style
