// JUCE's X11 layer (its display, its lock and the Xlib functions it loaded) is reached
// only through its X headers, which must be asked for before JUCE's header is first
// seen, so this file includes JUCE first.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/DesktopWindowSystem.h"

#include <utility>

namespace desktop_window_system
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
// JUCE's display connection and the window's X id, or a null display when there is
// no X11 window.
std::pair<::Display*, ::Window> x11WindowOf (juce::Component& window)
{
    auto* peer = window.getPeer();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();

    if (peer == nullptr || system == nullptr || ! system->isX11Available())
        return { nullptr, 0 };

    return { system->getDisplay(), (::Window) peer->getNativeHandle() };
}
} // namespace
#endif

bool readWaitingEvents (juce::Component& window)
{
#if JUCE_LINUX || JUCE_BSD
    const auto [display, windowId] = x11WindowOf (window);
    if (display == nullptr || windowId == 0)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    // Requests JUCE left in Xlib's buffer (a window hidden, say) reach the server now.
    x->xFlush (display);

    // Counts what Xlib holds already; it does not read from the connection.
    if (x->xEventsQueued (display, QueuedAlready) <= 0)
        return false;

    // A client message the window does not know; sent with no event mask, the server
    // delivers it to the connection that made the window, which is this process's.
    // The atom is asked for once: asking is itself a round trip.
    static Atom wakeAtom = None;
    if (wakeAtom == None)
        wakeAtom = x->xInternAtom (display, "CORVANE_READ_WAITING_EVENTS", False);

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = windowId;
    event.xclient.message_type = wakeAtom;
    event.xclient.format = 32;

    const bool sent = x->xSendEvent (display, windowId, False, NoEventMask, &event) != 0;
    x->xFlush (display);
    return sent;
#else
    juce::ignoreUnused (window);
    return false;
#endif
}

void bringToFront (juce::Component& window)
{
    if (auto* peer = window.getPeer(); peer != nullptr && peer->isMinimised())
        peer->setMinimised (false);

    // Asks the window manager, where there is one, to raise and activate the window.
    window.toFront (true);

#if JUCE_LINUX || JUCE_BSD
    // Without a window manager (or with one that ignores a request made without a
    // recent user action) the window is raised directly; a window manager that
    // manages the stacking turns this into a request of its own. The window is mapped
    // already: XMapRaised only raises it.
    const auto [display, windowId] = x11WindowOf (window);
    if (display == nullptr || windowId == 0)
        return;

    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    x->xMapRaised (display, windowId);
    x->xFlush (display);
#endif
}

PendingEventsWatch::PendingEventsWatch (juce::Component& watched)
    : window (watched)
{
#if JUCE_LINUX || JUCE_BSD
    startTimer (periodMs);
#endif
}

PendingEventsWatch::~PendingEventsWatch()
{
    stopTimer();
}

void PendingEventsWatch::timerCallback()
{
    readWaitingEvents (window);
}
} // namespace desktop_window_system
