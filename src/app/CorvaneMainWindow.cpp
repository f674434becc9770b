/*
 * Runs a window whose content keeps a fixed aspect ratio, with the width leading and the height
 * derived from it. Moves and resizes both end in handleWindowStateChange, which either handles a
 * switch of full-screen mode or records the normal bounds, restarts the save timer and checks the
 * size. Corrections are posted to the message loop and hold a SafePointer, since the window may be
 * gone when they run. The constrainer works with borders stored in it, so these are refreshed
 * before it is used to set bounds.
 */
#include "app/CorvaneMainWindow.h"

#include "app/MainComponent.h"
#include "ui/CorvaneDialogStyle.h"

#include <cmath>

namespace
{
int clampWidth (int width)
{
    return juce::jlimit (CorvaneMainWindow::minimumWidth, CorvaneMainWindow::maximumWidth, width);
}

// The nearest integer, halves away from zero.
int roundHalfAway (double value)
{
    return (int) std::round (value);
}

// The content width that belongs to a content height, before clamping.
int widthForHeight (int height)
{
    // The cast comes first, so the whole expression is floating point: a height of 517 gives 517 x
    // 1500 / 1034 = 750.
    return roundHalfAway ((double) height * CorvaneMainWindow::designWidth / CorvaneMainWindow::designHeight);
}
} // namespace

//==============================================================================
int CorvaneMainWindow::contentHeightForWidth (int width)
{
    // Rounding up agrees with the height limits: 700 gives 482.53 and so 483, 3200 gives 2205.87
    // and so 2206.
    return (int) std::ceil ((double) width * designHeight / designWidth);
}

// Takes the smallest of the preferred width, the area's width and the width that fits the area's
// height. With 1500 stored and an area of 1280 by 720 the candidates are 1500, 1280 and 1044, so
// the result is 1044. An empty area leaves the preferred width as it is.
int CorvaneMainWindow::computeInitialContentWidth (const corvane::window_settings::Settings& settings,
                                                   juce::Rectangle<int> userArea)
{
    const auto preferred = settings.alwaysStartWithDefaultWindowSize
                               ? corvane::window_settings::defaultWindowWidth
                               : clampWidth (settings.lastWindowWidth);

    auto width = preferred;

    if (userArea.getWidth() > 0 && userArea.getHeight() > 0)
        width = juce::jmin (preferred, clampWidth (userArea.getWidth()), clampWidth (widthForHeight (userArea.getHeight())));

    // The default width is the one candidate that has not been through clampWidth; this gives it
    // the same lower bound.
    return juce::jmax (width, minimumWidth);
}

//==============================================================================
CorvaneMainWindow::BoundsConstrainer::BoundsConstrainer()
{
    // These limits are for the content, because checkBounds takes the borders off before the base
    // class applies them.
    setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
}

CorvaneMainWindow::BoundsConstrainer::~BoundsConstrainer() = default;

// Turns window bounds into content bounds, lets the base class apply its limits, forces the ratio,
// and turns the result back. When disabled, only the base class's limits apply.
void CorvaneMainWindow::BoundsConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                                        const juce::Rectangle<int>& previousBounds,
                                                        const juce::Rectangle<int>& limits, bool isStretchingTop,
                                                        bool isStretchingLeft, bool isStretchingBottom,
                                                        bool isStretchingRight)
{
    const auto left = frameBorder.getLeft() + contentBorder.getLeft();
    const auto top = frameBorder.getTop() + contentBorder.getTop();
    const auto horizontal = left + frameBorder.getRight() + contentBorder.getRight();
    const auto vertical = top + frameBorder.getBottom() + contentBorder.getBottom();

    const auto toContent = [&] (juce::Rectangle<int> r)
    {
        return juce::Rectangle<int> (r.getX() + left, r.getY() + top, r.getWidth() - horizontal, r.getHeight() - vertical);
    };

    auto content = toContent (bounds);
    const auto previousContent = toContent (previousBounds);

    juce::ComponentBoundsConstrainer::checkBounds (content, previousContent, limits, isStretchingTop, isStretchingLeft,
                                                   isStretchingBottom, isStretchingRight);

    if (enabled)
    {
        // The width leads unless only the top or bottom edge is dragged. Dragging the bottom edge
        // to a content height of 800 gives a width of 1161, whose height is then 801, so the
        // dragged height may shift by a pixel.
        const bool onlyVerticalEdge = (isStretchingTop || isStretchingBottom) && ! (isStretchingLeft || isStretchingRight);
        const auto newWidth = onlyVerticalEdge ? clampWidth (widthForHeight (juce::jmax (content.getHeight(), 1)))
                                               : clampWidth (content.getWidth());
        const auto newHeight = contentHeightForWidth (newWidth);

        // Dragging the left (top) edge alone keeps the right (bottom) edge in place.
        if (isStretchingLeft && ! isStretchingRight)
            content.setX (content.getX() + content.getWidth() - newWidth);
        // With y at 100 and a height going from 800 to 801, y becomes 99 and the bottom edge stays
        // at 900.
        if (isStretchingTop && ! isStretchingBottom)
            content.setY (content.getY() + content.getHeight() - newHeight);

        content.setSize (newWidth, newHeight);
        // The ratio has changed the size and perhaps the position, so the limits are applied a
        // second time.
        juce::ComponentBoundsConstrainer::checkBounds (content, previousContent, limits, isStretchingTop,
                                                       isStretchingLeft, isStretchingBottom, isStretchingRight);

        // That second pass may change width and height separately; deriving the height again makes
        // the ratio the last word.
        const auto finalWidth = clampWidth (content.getWidth());
        content.setSize (finalWidth, contentHeightForWidth (finalWidth));
    }

    bounds = juce::Rectangle<int> (content.getX() - left, content.getY() - top,
                                   content.getWidth() + horizontal, content.getHeight() + vertical);
}

//==============================================================================
CorvaneMainWindow::WindowContent::WindowContent (juce::MenuBarModel* menuModel,
                                                 std::unique_ptr<MainComponent> main)
    : menuBar (menuModel), mainComponent (std::move (main))
{
    menuBar.setLookAndFeel (&menuLookAndFeel);
    menuBar.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff181818u));
    // The cast selects the overload that takes alpha as 0 to 255 rather than as a float.
    menuBar.setColour (juce::PopupMenu::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xeb));
    addAndMakeVisible (menuBar);

    if (mainComponent != nullptr)
    {
        addAndMakeVisible (*mainComponent);
        setSize (mainComponent->getWidth(), mainComponent->getHeight() + menuBarHeight);
    }
    else
    {
        setSize (designWidth, designHeight);
    }
}

CorvaneMainWindow::WindowContent::~WindowContent()
{
    menuBar.setLookAndFeel (nullptr);
    // Then, by declaration order: the main component, the menu bar, the look.
}

void CorvaneMainWindow::WindowContent::paint (juce::Graphics& g)
{
    // Visible wherever the children leave a gap, as on both sides of the bar when the window is
    // wider than the design's ratio.
    g.fillAll (juce::Colour (contentBackground));
}

float CorvaneMainWindow::WindowContent::scaleForSize (int width, int height)
{
    return juce::jlimit (0.25f, 8.0f, juce::jmin ((float) width / (float) designWidth, (float) height / (float) designHeight));
}

void CorvaneMainWindow::WindowContent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto scale = scaleForSize (w, h);

    // The bar keeps its design bounds and is scaled by a transform, while the main component gets
    // real pixel bounds. At 1920 by 1080 the scale is about 1.044, the bar 1567 wide and moved
    // right by 176, and the main component starts at y 29.
    const auto scaledBarWidth = juce::roundToInt ((float) designWidth * scale);
    menuBar.setBounds (0, 0, designWidth, menuBarHeight);
    menuBar.setTransform (juce::AffineTransform::scale (scale).translated ((float) ((w - scaledBarWidth) / 2), 0.0f));

    if (mainComponent != nullptr)
    {
        const auto top = juce::roundToInt ((float) menuBarHeight * scale);
        mainComponent->setBounds (0, top, w, juce::jmax (0, h - top));
    }
}

//==============================================================================
CorvaneMainWindow::CorvaneMainWindow (const juce::String& title, juce::MenuBarModel* menuModel,
                                      std::unique_ptr<MainComponent> main,
                                      juce::ApplicationCommandManager* commandManager)
    : juce::DocumentWindow (title, juce::Colours::lightgrey, juce::DocumentWindow::allButtons, false),
      boundsConstrainer (std::make_unique<BoundsConstrainer>()),
      commands (commandManager),
      applicationName (title)
{
    onQuitConfirmed = []
    { juce::JUCEApplicationBase::quit(); };

    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto width = computeInitialContentWidth (corvane::window_settings::load(),
                                                   display != nullptr ? display->userArea : juce::Rectangle<int>());

    corvane::ui::dialog_style::applyCustomWindowChrome (*this, true);

    auto content = std::make_unique<WindowContent> (menuModel, std::move (main));
    // The raw pointer is taken before the content is released to the window, which owns it from
    // the next line on.
    mainComponent = content->getMainComponent();
    setContentOwned (content.release(), true);

    if (mainComponent != nullptr)
    {
        // Captures a plain this, so the destructor has to clear the callback.
        mainComponent->onWindowTitleChanged = [this]
        { refreshTitle(); };
        refreshTitle();
    }

    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    // Replaces the window's built-in constrainer, which knows the limits but not the ratio.
    setConstrainer (boundsConstrainer.get());

    if (commands != nullptr)
        addKeyListener (commands->getKeyMappings());

    refreshConstrainerBorders();
    const auto border = boundsConstrainer->contentBorder;
    const auto windowWidth = width + border.getLeftAndRight();
    const auto windowHeight = contentHeightForWidth (width) + border.getTopAndBottom();

    // Centring needs a display to centre on.
    if (display != nullptr)
        centreWithSize (windowWidth, windowHeight);
    else
        setSize (windowWidth, windowHeight);

    // The base class was told not to do this, so the native window is created only now, with
    // content and constrainer in place. The frame size can be read only once that window exists,
    // hence the repeated refreshes.
    addToDesktop();
    refreshConstrainerBorders();
    setVisible (true);
    refreshConstrainerBorders();

    wasFullScreen = isInFullScreenMode();
    if (isVisible() && ! wasFullScreen && getWidth() > 0 && getHeight() > 0)
    {
        // Resizes before the window was visible were not recorded, so the first normal bounds are
        // taken here.
        lastNormalBounds = getBounds();
        startTimer (widthSaveDelayMs);
    }
}

// The base class deletes the content after this class's members are gone. The title callback and
// the key listener are therefore detached first, and the constrainer is uninstalled before it is
// deleted, because the window holds only a plain pointer to it.
CorvaneMainWindow::~CorvaneMainWindow()
{
    stopTimer();

    if (mainComponent != nullptr)
        mainComponent->onWindowTitleChanged = nullptr;

    if (commands != nullptr)
        removeKeyListener (commands->getKeyMappings());

    setConstrainer (nullptr);
    boundsConstrainer.reset();
}

juce::String CorvaneMainWindow::composeTitle (const juce::String& application, const juce::String& projectName, bool unsaved)
{
    if (projectName.isEmpty())
        return application;
    return (unsaved ? "*" : "") + projectName + " - " + application;
}

void CorvaneMainWindow::refreshTitle()
{
    if (mainComponent != nullptr)
        setName (composeTitle (applicationName, mainComponent->getProjectName(), mainComponent->hasUnsavedMark()));
}

juce::MenuBarComponent& CorvaneMainWindow::getMenuBar() noexcept
{
    // The cast relies on the constructor installing a WindowContent; putting in another content
    // component would break it.
    return static_cast<WindowContent*> (getContentComponent())->getMenuBar();
}

void CorvaneMainWindow::refreshConstrainerBorders()
{
    boundsConstrainer->contentBorder = getContentComponentBorder();

    // Without a native window, or while the frame size is not yet known, the previous frame border
    // is kept.
    if (auto* peer = getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            boundsConstrainer->frameBorder = *frame;
}

bool CorvaneMainWindow::keyPressed (const juce::KeyPress& key)
{
    return mainComponent != nullptr && mainComponent->keyPressed (key);
}

// Before anything inside has the focus the window gets the keys: their key-ups go the
// same way as the presses.
bool CorvaneMainWindow::keyStateChanged (bool isKeyDown)
{
    return mainComponent != nullptr && mainComponent->keyStateChanged (isKeyDown);
}

void CorvaneMainWindow::resized()
{
    juce::DocumentWindow::resized();
    handleWindowStateChange();
}

void CorvaneMainWindow::moved()
{
    juce::DocumentWindow::moved();
    handleWindowStateChange();
}

void CorvaneMainWindow::maximiseButtonPressed()
{
    // The resize that follows reaches handleWindowStateChange, which restores the normal bounds on
    // the way out.
    setFullScreen (! isFullScreen());
}

// A switch of mode is handled on its own and returns early, so the bounds seen at that moment are
// not stored as normal ones.
void CorvaneMainWindow::handleWindowStateChange()
{
    // Called from the base constructor's first layout, before the constrainer exists.
    if (boundsConstrainer == nullptr)
        return;

    refreshConstrainerBorders();

    const auto fullScreen = isInFullScreenMode();

    if (fullScreen != wasFullScreen)
    {
        wasFullScreen = fullScreen;
        // Full-screen bounds rarely have the design's ratio, so it must not be forced on them.
        boundsConstrainer->enabled = ! fullScreen;

        if (fullScreen)
            stopTimer();
        else
            restoreNormalWindowBoundsAsync();

        return;
    }

    // While a restore is pending, sizes in between must not replace the bounds being restored.
    if (! fullScreen && ! restoringNormalBounds && isVisible() && getWidth() > 0 && getHeight() > 0)
    {
        lastNormalBounds = getBounds();
        // Starting a running timer restarts its countdown, so a whole drag leads to one save after
        // it ends.
        startTimer (widthSaveDelayMs);
        keepConstrainedSizeAsync();
    }
}

// Checks a copy of the bounds and posts a correction if they differ by more than one pixel in
// total. Without borders, 1500 by 1200 would become 1500 by 1034, which is off by 166.
void CorvaneMainWindow::keepConstrainedSizeAsync()
{
    auto constrained = getBounds();
    boundsConstrainer->checkBounds (constrained, getBounds(), {}, false, false, false, false);
    const auto offBy = std::abs (constrained.getWidth() - getWidth()) + std::abs (constrained.getHeight() - getHeight());

    if (offBy <= 1 || getBounds() == lastUnconstrainedBounds || constrainingPending)
        return;

    lastUnconstrainedBounds = getBounds();
    constrainingPending = true;
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<CorvaneMainWindow> (this)]
                                     {
                                         auto* window = safe.getComponent();
                                         if (window == nullptr)
                                             return;
                                         // Cleared before the early return below, or no later
                                         // correction could be posted.
                                         window->constrainingPending = false;
                                         if (window->isInFullScreenMode() || window->restoringNormalBounds)
                                             return;
                                         window->refreshConstrainerBorders();
                                         // This resizes the window and so runs the check again,
                                         // which then finds nothing to correct if the size was
                                         // accepted.
                                         window->boundsConstrainer->setBoundsForComponent (window, window->getBounds(), false,
                                                                                           false, false, false); });
}

void CorvaneMainWindow::restoreNormalWindowBoundsAsync()
{
    if (lastNormalBounds.getWidth() <= 0 || lastNormalBounds.getHeight() <= 0)
        return;

    // Set before posting, so that resizes arriving before the callback leave lastNormalBounds
    // alone.
    restoringNormalBounds = true;

    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<CorvaneMainWindow> (this), bounds = lastNormalBounds]
                                     {
                                         auto* window = safe.getComponent();
                                         if (window == nullptr || window->isInFullScreenMode())
                                             return;

                                         window->refreshConstrainerBorders();

                                         // Going through the constrainer gives the restored bounds
                                         // the design's ratio too.
                                         if (auto* installed = window->getConstrainer())
                                             installed->setBoundsForComponent (window, bounds, false, false, false, false);
                                         else
                                             window->setBounds (bounds);

                                         // Cleared only after the bounds are set, because setting
                                         // them calls handleWindowStateChange.
                                         window->restoringNormalBounds = false;
                                         window->refreshConstrainerBorders();

                                         if (window->isVisible() && ! window->isInFullScreenMode()
                                             && window->getWidth() > 0 && window->getHeight() > 0)
                                         {
                                             // That call skipped the recording, so it is done
                                             // here, with the bounds the window really got.
                                             window->lastNormalBounds = window->getBounds();
                                             window->startTimer (widthSaveDelayMs);
                                         } });
}

void CorvaneMainWindow::saveWidth()
{
    // With no normal bounds recorded, clamping a width of 0 would store the minimum over the
    // remembered width.
    if (lastNormalBounds.getWidth() <= 0 || lastNormalBounds.getHeight() <= 0)
        return;

    // Loading first keeps the other stored settings as they are.
    auto settings = corvane::window_settings::load();
    settings.lastWindowWidth = clampWidth (lastNormalBounds.getWidth());
    corvane::window_settings::writeSettings (settings);
}

void CorvaneMainWindow::timerCallback()
{
    // JUCE timers repeat until stopped; this makes it fire once.
    stopTimer();
    saveWidth();
}

void CorvaneMainWindow::closeButtonPressed()
{
    // Saves at once instead of waiting for the delay, since the application may quit first. The
    // width stays saved if the user then decides not to close.
    stopTimer();
    saveWidth();

    if (mainComponent == nullptr)
    {
        if (onQuitConfirmed)
            onQuitConfirmed();
        return;
    }

    // The answer may come later, when the window no longer exists. A refusal does nothing and the
    // window stays open.
    mainComponent->confirmSafeToDiscardCurrentProject ([safe = juce::Component::SafePointer<CorvaneMainWindow> (this)] (bool safeToDiscard)
                                                       {
                                                           if (safeToDiscard && safe != nullptr && safe->onQuitConfirmed)
                                                               safe->onQuitConfirmed(); });
}
