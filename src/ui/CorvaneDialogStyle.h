#pragma once

#include "ui/CorvaneControlPalette.h"
#include "ui/vostrel/PresetButtonLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include <memory>
#include <vector>

namespace corvane::ui::dialog_style
{
// The framed action buttons of every dialog: a square face with the raised
// panel frame, turning to the accent while pressed, with bold text.
// Owned by the component whose buttons use it; must outlive them.
// Message thread only.
class DialogButtonLookAndFeel : public vostrel::ui::PresetButtonLookAndFeel
{
public:
    DialogButtonLookAndFeel();
    ~DialogButtonLookAndFeel() override;

    // Height of the bold button text.
    float fontHeight = 13.0f;
    // Face colour while pressed; a fully transparent accent turns the pressed look off.
    juce::Colour accent = control_palette::accent;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The bar of a progress window: the rounded track, the fill cut off straight at the
    // done fraction, and the percentage in progressTextOnTrack over the track and in
    // progressTextOnFill over the fill, so that every glyph stands out from what lies
    // under it. (The standard look takes one grey between the two bar colours, which
    // reads on neither.) A busy or round bar is drawn as the standard look draws it.
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;
    juce::Colour progressTextOnTrack = control_palette::whiteAt (0xeb);
    juce::Colour progressTextOnFill { 0xff141414u };

    // The face: the accent when the button is enabled, pressed and the accent
    // is not fully transparent; otherwise the face colour the button passes.
    static juce::Colour faceColour (juce::Colour buttonFace, juce::Colour accentColour, bool enabled, bool pressed);

    // The text: the text-on colour when the button is on, else the text-off
    // colour; disabled, its alpha halved; else, pressed with a visible accent,
    // the accent's contrasting colour (amount 0.95) at alpha 0xeb.
    static juce::Colour textColour (juce::Colour textOff, juce::Colour textOn, juce::Colour accentColour,
                                    bool toggledOn, bool enabled, bool pressed);

private:
    JUCE_DECLARE_NON_COPYABLE (DialogButtonLookAndFeel)
};

// Every dialog of the system opens through the launchers below: modal,
// deleted when dismissed, recorded in one list of open dialogs until it
// closes, centred on its context. Once the application's shutdown has begun
// nothing opens any more. Message thread only, unless a function says otherwise.

// The look of windows with a title bar (the main window, titled dialogs, the
// plug-in editor windows): JUCE's dark scheme with 0xff191919 window and
// widget backgrounds. Its title-bar drawing takes effect only for a window
// that draws its own title bar; with the native title bar it draws nothing.
class WindowChromeLookAndFeel : public juce::LookAndFeel_V4
{
public:
    WindowChromeLookAndFeel();
    ~WindowChromeLookAndFeel() override;

    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                        int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;

private:
    JUCE_DECLARE_NON_COPYABLE (WindowChromeLookAndFeel)
};

// Implemented by dialog contents that close through a path of their own (a
// prompt's dismiss or resolve), so that no way of closing loses the caller's
// callback: a styled dialog routes its close button, the window manager's
// close request and Escape (when the options let Escape close) to it. A
// content without it is simply hidden, which ends the modal state.
class CloseRequestHandler
{
public:
    virtual ~CloseRequestHandler() = default;

    // Message thread. May be called more than once for one dialog (Escape can
    // reach both the content and the window's close button).
    virtual void dialogCloseRequested() = 0;
};

// The content of a one-button notice (message prompt, About): Return, Escape, the
// button and every close request all end in dismiss(), which closes the enclosing
// dialog once and then posts the dismissal callback. Message thread only.
class DismissibleDialogContent : public juce::Component,
                                 public CloseRequestHandler
{
public:
    explicit DismissibleDialogContent (std::function<void()> onDismiss);

    // Ends the enclosing dialog's modal state and posts onDismiss. Later calls do nothing.
    void dismiss();

    bool keyPressed (const juce::KeyPress& key) override;
    void dialogCloseRequested() override;

private:
    std::function<void()> onDismiss;
    bool dismissed = false;
};

// Gives the window the shared chrome look (made on first use), the native
// title bar, and a bottom-right corner resizer when resizable. The two
// integers are accepted for callers that pass a size and have no effect.
void applyCustomWindowChrome (juce::DocumentWindow& window, bool resizable, int unusedWidth = 0, int unusedHeight = 0);

// A modal dialog with the chrome look drawing its title bar (no window manager's), sized
// to its content and centred on the options' component (else on the main display).
// Returns null, and creates nothing, while the application shuts down: the
// options then still own their content. The dialog belongs to the modal
// manager; keep the pointer only until it closes. The two integers have no
// effect.
juce::DialogWindow* launchStyledTitledDialog (juce::DialogWindow::LaunchOptions& options,
                                              int unusedWidth = 0, int unusedHeight = 0);

// A modal, borderless, always-on-top, non-resizable dialog of exactly its
// content's size, centred as the titled one. Null while shutting down.
juce::DialogWindow* launchStyledCenteredDialog (juce::DialogWindow::LaunchOptions& options);

// The component a dialog centres on: the top-level ancestor of the given
// component; without one the active top-level window, else the top-level
// window of the focused component. Null while shutting down or when called
// off the message thread. Any thread.
juce::Component* resolveContextComponent (juce::Component* component);

// Screen area (screen coordinates) to centre on. Without a component: the
// active top-level window, else the focused component's top-level window, else
// the primary display's user area, else (0, 0, 2000, 1200); while shutting
// down always (0, 0, 2000, 1200); off the message thread the primary display's
// user area. With a component: that component's top-level window on screen.
// Any thread.
juce::Rectangle<int> getContextScreenBounds (juce::Component* component = nullptr);

// The shutting-down flag. The application's initialise step clears it; its
// shutdown step sets it first of all, then closes the tracked dialogs and
// releases the window chrome after deleting the main window.
void setApplicationShuttingDown (bool shuttingDown);
bool isApplicationShuttingDown();

// Deletes every tracked window still open, newest first. Their contents'
// callbacks do not run.
void closeTrackedDialogs();

// Destroys the shared chrome look, first detaching it from every window that
// still uses it. It is also destroyed with JUCE's other shutdown objects if
// nobody called this, never after JUCE has shut down. A later
// applyCustomWindowChrome makes a new one.
void releaseWindowChrome();

// Records a modal window opened by another launcher of this subsystem (the
// choice boxes) so that closeTrackedDialogs closes it too.
void trackDialogWindow (juce::TopLevelWindow& window);

// The tracked windows still open, in launch order.
std::vector<juce::TopLevelWindow*> getOpenDialogs();

// Launches a prompt content the way every shared prompt opens: a centred
// styled dialog with no title, the dialog background (Theme::panelBg at alpha
// 0xf2), the content owned by the dialog, Escape going to the close button, not
// resizable. Null (and the content freed) while the application shuts down.
juce::DialogWindow* launchCenteredPromptContent (std::unique_ptr<juce::Component> content,
                                                 juce::Component* centreOn);

// Return, Escape and the like without shift, control, alt or command held.
bool isUnmodifiedKey (const juce::KeyPress& key, int keyCode);

// The close shared by every dialog content: ends the modal state of the first
// juce::DialogWindow above the content with `result` and takes it off the
// screen; the launcher deletes it, and the content with it, once the modal
// manager has handled that. Returns false when the content is in no dialog.
bool closeEnclosingDialog (juce::Component& content, int result = 0);
} // namespace corvane::ui::dialog_style
