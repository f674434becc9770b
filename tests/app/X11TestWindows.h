#pragma once

// The X11 side of the tests that start the executable: finding the windows of a
// process, capturing one, and asking one to close as a window manager would. Kept
// apart so that no test includes the X11 headers (their macros clash with JUCE's
// and GoogleTest's names).

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace x11_test
{
struct WindowInfo
{
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
    std::string title;
};

// Makes sure the atoms of the close request exist on the display DISPLAY names, as a
// window manager would have made them: an application asks for them only if they
// exist when it starts, so a bare test display must have them before the start. The
// atoms are made and the connection is held until the returned handle goes, which
// must be before the display's server ends (PrivateXServer holds one). Empty when the
// display cannot be opened.
std::shared_ptr<void> holdDisplayWithCloseRequests();

// The top-level windows whose _NET_WM_PID is the process, on the display DISPLAY
// names. Empty when the display cannot be opened.
std::vector<WindowInfo> findWindowsOfProcess (pid_t pid);

// The width and height of the default screen of the display DISPLAY names; empty
// when it cannot be opened.
juce::Rectangle<int> screenBounds();

// The window's content as an image, raised above other windows first; invalid when
// it cannot be read.
juce::Image captureWindow (unsigned long window);

// Sends the window the WM_DELETE_WINDOW request of its close button.
bool requestClose (unsigned long window);

// Whether the keys typed now go to the window: it holds the display's keyboard focus
// (or a window inside it does), or the focus follows the pointer and the pointer is
// over it.
bool hasInputFocus (unsigned long window);

// Puts the window above the other windows, as a click on it would with a window
// manager (there is none on the test display).
bool raiseWindow (unsigned long window);

// Gives the window that size, as a window manager or another program would, past
// whatever the program's own size rules say.
bool resizeWindow (unsigned long window, int width, int height);

// The screen's content in the area (screen coordinates) as an image, all windows
// as they are stacked; invalid when it cannot be read.
juce::Image captureScreenArea (juce::Rectangle<int> area);

// Whether the screen area shows something other than black in its middle row, that is
// whether what is there has painted.
bool hasPainted (juce::Rectangle<int> area);

// Moves the pointer to the screen position, waits `settleMs` so that the program
// under it sees the pointer there, and clicks the first button, as a user would
// (through the XTest extension). False when the display or the extension is missing.
bool clickAt (int x, int y, int settleMs = 150);

// Shows a window of the test's own over the screen area, filled with one colour, as
// another program's window would lie over the application's; it goes when the
// returned handle goes, which must be before the display's server ends. Empty when
// the display cannot be opened.
std::shared_ptr<void> showCoveringWindow (juce::Rectangle<int> area, juce::Colour colour);

// Sends the window a client message it ignores. JUCE 7 reads its X events when its
// connection becomes readable; an event that an earlier round trip already pulled
// into Xlib's queue waits there until more arrive. A test that needs the window to
// act on a request it sent (a close, a drop) sends this until it sees the effect.
bool wakeEventLoop (unsigned long window);

// Drops files on the window at (x, y) in its own coordinates, as a file manager drags
// them there: through the XDND protocol (version 3) from a source window of the test's
// own, offering the paths as "text/uri-list" and serving that selection until the
// window reports the drop finished. False when the window is not a drop target or
// does not finish within the time-out.
bool dropFiles (unsigned long window, const std::vector<std::string>& paths, int x, int y, int timeoutMs = 10000);
} // namespace x11_test
