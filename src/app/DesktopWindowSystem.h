#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the application shell needs of the desktop's window system beyond what JUCE
// does itself. On X11 it reaches JUCE's own display connection; elsewhere it does
// only what JUCE offers. Message thread only.
namespace desktop_window_system
{
// JUCE 7 on X11 reads its window events when its display connection becomes
// readable. A round trip to the server made elsewhere on the message thread (closing
// a window waits for the server, for one) pulls the events that have arrived by then
// into Xlib's own queue, where they stay until more traffic reaches the connection:
// the area under a progress window or prompt that has just closed stays unpainted
// until the pointer moves. When events wait there, this sends the top-level window a
// message that the window ignores; its arrival makes JUCE read the whole queue. True
// when it sent one. Requests that JUCE left in Xlib's buffer are sent on first, so
// that a window hidden on the message thread is gone from the screen.
bool readWaitingEvents (juce::Component& topLevelWindow);

// Puts the top-level window above the desktop's other windows and asks for the
// focus, as a window manager would on a click: a window that was asked from outside
// to open something shows it.
void bringToFront (juce::Component& topLevelWindow);

// Calls readWaitingEvents for the window every periodMs, for as long as it lives.
class PendingEventsWatch final : private juce::Timer
{
public:
    static constexpr int periodMs = 20;

    // `window` outlives the watch.
    explicit PendingEventsWatch (juce::Component& window);
    ~PendingEventsWatch() override;

private:
    void timerCallback() override;

    juce::Component& window;

    JUCE_DECLARE_NON_COPYABLE (PendingEventsWatch)
};
} // namespace desktop_window_system
