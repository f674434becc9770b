/*
 * Sends made-up mouse and keyboard events to the X server through XTest. Each function opens a
 * connection of its own and returns false, with nothing sent, when it can't get one with the
 * extension. After that it alternates a fake event, an XSync that waits until the server has
 * processed it, and a pause. No state is kept between calls.
 */
#include "app/X11TestInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace x11_test
{
namespace
{
// unique_ptr skips its deleter for a null pointer, so a failed XOpenDisplay never reaches
// XCloseDisplay.
struct DisplayCloser
{
    void operator() (Display* d) const { XCloseDisplay (d); }
};

using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr openWithXTest()
{
    DisplayPtr display (XOpenDisplay (nullptr));
    if (display == nullptr)
        return nullptr;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (! XTestQueryExtension (display.get(), &eventBase, &errorBase, &major, &minor))
        return nullptr;
    return display;
}

// The pause between a press and its release, as a hand makes it.
void pause (int ms)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (ms));
}
} // namespace

bool clickButtonAt (int x, int y, int button, int settleMs)
{
    auto display = openWithXTest();
    if (display == nullptr)
        return false;

    XTestFakeMotionEvent (display.get(), DefaultScreen (display.get()), x, y, CurrentTime);
    XSync (display.get(), False);
    pause (settleMs);
    XTestFakeButtonEvent (display.get(), (unsigned int) button, True, CurrentTime);
    XSync (display.get(), False);
    pause (60);
    XTestFakeButtonEvent (display.get(), (unsigned int) button, False, CurrentTime);
    XSync (display.get(), False);
    return true;
}

bool dragButton (int fromX, int fromY, int toX, int toY, int steps, int stepMs)
{
    auto display = openWithXTest();
    if (display == nullptr)
        return false;

    const int screen = DefaultScreen (display.get());
    XTestFakeMotionEvent (display.get(), screen, fromX, fromY, CurrentTime);
    XSync (display.get(), False);
    pause (150);
    XTestFakeButtonEvent (display.get(), 1, True, CurrentTime);
    XSync (display.get(), False);
    pause (60);
    // A count below 1 becomes 1, which avoids a division by zero and still moves the pointer to
    // the target.
    steps = steps < 1 ? 1 : steps;
    for (int step = 1; step <= steps; ++step)
    {
        // Multiplying before dividing spreads the rounding, and the last step lands exactly on the
        // target: 0 to 100 in 12 steps gives 8, 16, 25 and at last 100.
        XTestFakeMotionEvent (display.get(), screen, fromX + (toX - fromX) * step / steps,
                              fromY + (toY - fromY) * step / steps, CurrentTime);
        XSync (display.get(), False);
        pause (stepMs);
    }
    XTestFakeButtonEvent (display.get(), 1, False, CurrentTime);
    XSync (display.get(), False);
    return true;
}

bool pressKeys (const std::vector<std::string>& keysymNames)
{
    auto display = openWithXTest();
    if (display == nullptr)
        return false;

    std::vector<KeyCode> codes;
    // All names are resolved before the first press, so an unknown one can't leave earlier keys of
    // the chord held down.
    for (const auto& name : keysymNames)
    {
        const auto keysym = XStringToKeysym (name.c_str());
        // A keycode stands for a key, not for its shifted level, so a capital letter needs Shift_L
        // listed in the chord.
        const auto code = keysym != NoSymbol ? XKeysymToKeycode (display.get(), keysym) : 0;
        if (code == 0)
            return false;
        codes.push_back (code);
    }

    for (const auto code : codes)
    {
        XTestFakeKeyEvent (display.get(), code, True, CurrentTime);
        XSync (display.get(), False);
        pause (30);
    }
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
    {
        XTestFakeKeyEvent (display.get(), *it, False, CurrentTime);
        XSync (display.get(), False);
        pause (30);
    }
    return true;
}

bool holdKey (const std::string& keysymName, int repeats, int intervalMs)
{
    auto display = openWithXTest();
    if (display == nullptr)
        return false;

    const auto keysym = XStringToKeysym (keysymName.c_str());
    const auto code = keysym != NoSymbol ? XKeysymToKeycode (display.get(), keysym) : 0;
    if (code == 0)
        return false;

    // Runs repeats + 1 times, the first press included: 2 repeats send three presses before the
    // single release.
    for (int press = 0; press <= repeats; ++press)
    {
        XTestFakeKeyEvent (display.get(), code, True, CurrentTime);
        XSync (display.get(), False);
        pause (intervalMs);
    }
    XTestFakeKeyEvent (display.get(), code, False, CurrentTime);
    XSync (display.get(), False);
    return true;
}
} // namespace x11_test
