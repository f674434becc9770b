/*
 * Finds, captures and drives the windows of other programs over Xlib. Functions open a connection
 * for the length of the call, except the two that return a shared_ptr<void>, whose connection
 * lives until its last owner lets go. Where a window may vanish midway, the process-wide X error
 * handler is swapped for one that ignores errors, and an XSync comes before the old one is put
 * back. Both captures end in toImage, which also frees the XImage, and dropFiles plays the whole
 * source side of a drag and drop.
 */
#include "app/X11TestWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cctype>
#include <cstdio>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <memory>

namespace x11_test
{
namespace
{
struct DisplayCloser
{
    void operator() (Display* d) const { XCloseDisplay (d); }
};

using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// X errors for windows that vanish between listing and reading are expected here.
int ignoreErrors (Display*, XErrorEvent*)
{
    return 0;
}

// Writes pid only when the property is exactly one 32-bit cardinal; otherwise pid keeps its value
// and the result is false.
bool readPid (Display* display, Window window, Atom pidAtom, unsigned long& pid)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;

    if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) != Success)
        return false;

    const bool found = data != nullptr && type == XA_CARDINAL && format == 32 && count == 1;
    // Xlib returns format 32 data as C longs, which are 64 bits wide on 64-bit Linux, so the cast
    // is to unsigned long and not to a 32-bit type.
    if (found)
        pid = *reinterpret_cast<unsigned long*> (data);
    if (data != nullptr)
        XFree (data);
    return found;
}

// Walks the window tree depth first and appends a matching window before those inside it. The
// search goes on below a match, so nested windows carrying the same pid are listed too. The caller
// must have installed ignoreErrors, since a window can go between two of these calls; its queries
// then fail and it is passed over.
void collect (Display* display, Window window, Atom pidAtom, pid_t pid, std::vector<WindowInfo>& found)
{
    unsigned long windowPid = 0;
    if (readPid (display, window, pidAtom, windowPid) && windowPid == (unsigned long) pid)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, window, &attributes))
        {
            WindowInfo info;
            info.id = window;
            info.width = attributes.width;
            info.height = attributes.height;
            // IsViewable also requires every ancestor to be mapped, so a mapped window inside a
            // hidden one does not count.
            info.viewable = attributes.map_state == IsViewable;
            Window child = 0;
            // The attributes give a position relative to the parent, which may be a window
            // manager's frame; translating the window's own origin to the root gives screen
            // coordinates.
            XTranslateCoordinates (display, window, attributes.root, 0, 0, &info.x, &info.y, &child);

            // WM_NAME as its bytes, whatever its type (JUCE writes UTF8_STRING).
            XTextProperty name {};
            if (XGetWMName (display, window, &name) && name.value != nullptr)
            {
                info.title.assign (reinterpret_cast<const char*> (name.value), name.nitems);
                XFree (name.value);
            }
            found.push_back (info);
        }
    }

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count))
    {
        for (unsigned int i = 0; i < count; ++i)
            collect (display, children[i], pidAtom, pid, found);
        if (children != nullptr)
            XFree (children);
    }
}
} // namespace

// Creates the two atoms of a close request and keeps the connection open as long as the returned
// pointer lives. An X server that resets when its last client leaves would forget them; the held
// connection prevents that. The pointer is empty when there is no display.
std::shared_ptr<void> holdDisplayWithCloseRequests()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    XInternAtom (display, "WM_PROTOCOLS", False);
    XInternAtom (display, "WM_DELETE_WINDOW", False);
    XSync (display, False);
    return std::shared_ptr<void> (display, [] (void* d)
                                  { XCloseDisplay (static_cast<Display*> (d)); });
}

// Searches from the root, so unmapped windows are found as well and callers have to look at
// viewable. An empty list can mean no display as well as no match.
std::vector<WindowInfo> findWindowsOfProcess (pid_t pid)
{
    std::vector<WindowInfo> found;
    DisplayPtr display (XOpenDisplay (nullptr));
    if (display == nullptr)
        return found;

    const auto previous = XSetErrorHandler (ignoreErrors);
    const auto pidAtom = XInternAtom (display.get(), "_NET_WM_PID", False);
    collect (display.get(), DefaultRootWindow (display.get()), pidAtom, pid, found);
    // X errors arrive late. The sync collects those of all requests sent so far while ignoreErrors
    // is still in place; Xlib's default handler would end the process.
    XSync (display.get(), False);
    XSetErrorHandler (previous);
    return found;
}

juce::Image toImage (XImage* image);

// Raises the window and copies its contents. The image is invalid when there is no display, when
// the window has gone, or when it is unmapped or partly off the screen, because XGetImage then
// fails.
juce::Image captureWindow (unsigned long window)
{
    DisplayPtr display (XOpenDisplay (nullptr));
    if (display == nullptr)
        return {};

    const auto previous = XSetErrorHandler (ignoreErrors);
    XWindowAttributes attributes {};
    XImage* image = nullptr;

    // Other tests' windows may cover it while tests run side by side.
    XRaiseWindow (display.get(), window);
    XSync (display.get(), False);

    if (XGetWindowAttributes (display.get(), window, &attributes) && attributes.width > 0 && attributes.height > 0)
        image = XGetImage (display.get(), window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height,
                           AllPlanes, ZPixmap);

    XSync (display.get(), False);
    XSetErrorHandler (previous);

    return toImage (image);
}

// Takes ownership: the XImage is destroyed here and the caller must not use it afterwards. Null
// gives an invalid image, so callers pass on the result of XGetImage unchecked.
juce::Image toImage (XImage* image)
{
    if (image == nullptr)
        return {};

    // Scales one colour channel to 0..255 by shifting pixel and mask together until the mask
    // starts at bit 0. With a red mask of 0xF800 the mask becomes 31, so a red value of 31 gives
    // 255 and 16 gives 131.
    const auto channel = [] (unsigned long pixel, unsigned long mask)
    {
        // With a zero mask the loop below would never end.
        if (mask == 0)
            return (juce::uint8) 0;
        while ((mask & 1) == 0)
        {
            mask >>= 1;
            pixel >>= 1;
        }
        return (juce::uint8) ((pixel & mask) * 255 / mask);
    };

    // The software type keeps the pixels in ordinary memory. They are not cleared first (false)
    // because the loops write each of them.
    juce::Image result (juce::Image::RGB, image->width, image->height, false, juce::SoftwareImageType());
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            result.setPixelAt (x, y, juce::Colour (channel (pixel, image->red_mask), channel (pixel, image->green_mask), channel (pixel, image->blue_mask)));
        }

    XDestroyImage (image);
    return result;
}

// Asks the window to close the way a window manager does. The program decides what follows, so
// true says that the message was sent and not that the window closed. The window must still exist,
// since ignoreErrors is not installed here.
bool requestClose (unsigned long window)
{
    DisplayPtr display (XOpenDisplay (nullptr));
    if (display == nullptr)
        return false;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display.get(), "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;

    // With an empty event mask the server delivers the message to the client that created the
    // window, whatever events that client selected.
    const auto sent = XSendEvent (display.get(), window, False, NoEventMask, &event) != 0;
    XSync (display.get(), False);
    return sent;
}
// The rectangle starts at the origin; it is empty when there is no display.
juce::Rectangle<int> screenBounds()
{
    DisplayPtr display (XOpenDisplay (nullptr));
    if (display == nullptr)
        return {};

    const auto screen = DefaultScreen (display.get());
    return { DisplayWidth (display.get(), screen), DisplayHeight (display.get(), screen) };
}

// Reads from the root window, so the image shows what is on the screen there, including windows
// that cover the one of interest. The area must lie within the screen, or XGetImage fails and the
// image is invalid.
juce::Image captureScreenArea (juce::Rectangle<int> area)
{
    DisplayPtr display (XOpenDisplay (nullptr));
    if (display == nullptr || area.isEmpty())
        return {};

    const auto previous = XSetErrorHandler (ignoreErrors);
    auto* image = XGetImage (display.get(), DefaultRootWindow (display.get()), area.getX(), area.getY(),
                             (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    XSync (display.get(), False);
    XSetErrorHandler (previous);
    return toImage (image);
}

// Looks at the middle row only and answers true at its first pixel brighter than 2 %: a strongest
// channel of 6 out of 255 is enough, 5 is not. A window whose middle row is black therefore counts
// as not painted yet.
bool hasPainted (juce::Rectangle<int> area)
{
    // Cropped because a capture reaching past the screen's edge fails as a whole. An area entirely
    // outside becomes empty and gives false.
    const auto shot = captureScreenArea (area.getIntersection (screenBounds()));
    if (! shot.isValid())
        return false;
    for (int x = 0; x < shot.getWidth(); ++x)
        if (shot.getPixelAt (x, shot.getHeight() / 2).getBrightness() > 0.02f)
            return true;
    return false;
}

// Asks the server which window gets the keys and accepts the given window or a descendant of it.
// When nothing has the focus (None), the loop below does not run and the answer is false.
bool hasInputFocus (unsigned long window)
{
    DisplayPtr display (XOpenDisplay (nullptr));
    if (display == nullptr)
        return false;

    auto* d = display.get();
    const auto previous = XSetErrorHandler (ignoreErrors);
    const Window root = DefaultRootWindow (d);
    Window focus = None;
    int revert = 0;
    XGetInputFocus (d, &focus, &revert);

    bool focused = false;
    if (focus == PointerRoot)
    {
        // The keys go to the top-level window under the pointer.
        Window pointerRoot = None, child = None;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        // The child reported here is the root's direct child under the pointer, so only a window
        // placed directly under the root can match.
        focused = XQueryPointer (d, root, &pointerRoot, &child, &rootX, &rootY, &x, &y, &mask) && child == window;
    }
    else
    {
        // The window itself or one inside it (JUCE gives the focus to a child of its own).
        for (Window w = focus; w != None && w != PointerRoot && w != root && ! focused;)
        {
            // Climbs one parent per round until the window matches or the root is reached; a
            // failed query, as for a window that has just gone, ends the climb with false.
            focused = w == window;
            Window treeRoot = None, parent = None;
            Window* children = nullptr;
            unsigned int count = 0;
            if (! XQueryTree (d, w, &treeRoot, &parent, &children, &count))
                break;
            if (children != nullptr)
                XFree (children);
            w = parent;
        }
    }

    XSync (d, False);
    XSetErrorHandler (previous);
    return focused;
}

// True says only that the display could be opened; the error for a window that no longer exists is
// ignored.
bool raiseWindow (unsigned long window)
{
    DisplayPtr display (XOpenDisplay (nullptr));
    if (display == nullptr)
        return false;

    const auto previous = XSetErrorHandler (ignoreErrors);
    XRaiseWindow (display.get(), window);
    XSync (display.get(), False);
    XSetErrorHandler (previous);
    return true;
}

bool resizeWindow (unsigned long window, int width, int height)
{
    DisplayPtr display (XOpenDisplay (nullptr));
    // Sizes are unsigned in X and zero is an error there, so such values are turned down before
    // the casts, which would make a negative one huge.
    if (display == nullptr || width <= 0 || height <= 0)
        return false;

    const auto previous = XSetErrorHandler (ignoreErrors);
    XResizeWindow (display.get(), window, (unsigned int) width, (unsigned int) height);
    XSync (display.get(), False);
    XSetErrorHandler (previous);
    return true;
}

// Clicks the left button at a screen position. The click goes to whichever window is on top there,
// so one that may be covered has to be raised first.
bool clickAt (int x, int y, int settleMs)
{
    DisplayPtr display (XOpenDisplay (nullptr));
    if (display == nullptr)
        return false;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (! XTestQueryExtension (display.get(), &eventBase, &errorBase, &major, &minor))
        return false;

    XTestFakeMotionEvent (display.get(), DefaultScreen (display.get()), x, y, CurrentTime);
    XSync (display.get(), False);
    std::this_thread::sleep_for (std::chrono::milliseconds (settleMs));
    XTestFakeButtonEvent (display.get(), 1, True, CurrentTime);
    XSync (display.get(), False);
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    XTestFakeButtonEvent (display.get(), 1, False, CurrentTime);
    XSync (display.get(), False);
    return true;
}
namespace
{
// A file path as a "file://" URI with every byte outside the unreserved set and "/"
// percent-encoded.
std::string fileUri (const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    // Taken as unsigned char because std::isalnum and the index into hex need values that are not
    // negative, also for bytes above 127.
    for (const unsigned char c : path)
    {
        if (std::isalnum (c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
        {
            uri += (char) c;
        }
        else
        {
            uri += '%';
            // The high four bits give the first digit and the low four the second: byte 0xC3
            // becomes %C3.
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}
} // namespace

// Covers a screen area with one colour until the last copy of the returned pointer goes; its
// deleter takes the window down over the same connection. The caller must keep the pointer for as
// long as the cover is needed.
std::shared_ptr<void> showCoveringWindow (juce::Rectangle<int> area, juce::Colour colour)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr || area.isEmpty())
    {
        // The raw pointer has no owner yet, so an empty area has to close the open connection by
        // hand.
        if (display != nullptr)
            XCloseDisplay (display);
        return {};
    }

    // A plain top-level window: stacked like any other, with no window manager to
    // place it elsewhere on the test display.
    const auto pixel = ((unsigned long) colour.getRed() << 16) | ((unsigned long) colour.getGreen() << 8) | colour.getBlue();
    // The pixel packs 8 bits each of red, green and blue, as a 24-bit TrueColor screen expects:
    // (255, 128, 0) becomes 0xFF8000. As the window's background it is painted by the server
    // itself, so no event loop is needed.
    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                             (unsigned) area.getWidth(), (unsigned) area.getHeight(), 0, pixel, pixel);
    XMapRaised (display, window);
    XSync (display, False);

    return std::shared_ptr<void> (display, [window] (void* d)
                                  {
        auto* shown = static_cast<Display*> (d);
        XDestroyWindow (shown, window);
        // Makes sure the server has removed the window before the deleter returns, so a capture
        // made next no longer shows it.
        XSync (shown, False);
        XCloseDisplay (shown); });
}

// Sends a client message of a type made up for the tests; what counts is that something arrives on
// the program's connection. True says that it was sent, not that the program reacted.
bool wakeEventLoop (unsigned long window)
{
    DisplayPtr display (XOpenDisplay (nullptr));
    if (display == nullptr)
        return false;

    // The window may go at any moment (its program ends): that error is expected.
    const auto previous = XSetErrorHandler (ignoreErrors);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display.get(), "CORVANE_TEST_NUDGE", False);
    event.xclient.format = 32;
    const auto sent = XSendEvent (display.get(), window, False, NoEventMask, &event) != 0;
    XSync (display.get(), False);
    XSetErrorHandler (previous);
    return sent;
}

// Acts as the source of an XDND drag: checks that the target takes drops, offers the paths as a
// selection, then sends enter, position and drop, going on only when the target has answered. x
// and y are relative to the window, and the paths must be absolute to make valid file URIs.
// timeoutMs applies to each of the three waits, so a call can take about three times as long.
bool dropFiles (unsigned long window, const std::vector<std::string>& paths, int x, int y, int timeoutMs)
{
    DisplayPtr display (XOpenDisplay (nullptr));
    if (display == nullptr)
        return false;

    auto* d = display.get();
    const auto previousHandler = XSetErrorHandler (ignoreErrors);
    const Window root = DefaultRootWindow (d);

    const auto atom = [d] (const char* name)
    { return XInternAtom (d, name, False); };
    const Atom xdndAware = atom ("XdndAware"), xdndEnter = atom ("XdndEnter"), xdndPosition = atom ("XdndPosition"),
               xdndStatus = atom ("XdndStatus"), xdndDrop = atom ("XdndDrop"), xdndFinished = atom ("XdndFinished"),
               xdndLeave = atom ("XdndLeave"), xdndSelection = atom ("XdndSelection"),
               xdndActionCopy = atom ("XdndActionCopy"), uriList = atom ("text/uri-list"),
               nudge = atom ("CORVANE_TEST_NUDGE");

    // The target must say it takes drops, in a version we speak.
    bool aware = false;
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (d, window, xdndAware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) == Success
            && data != nullptr)
        {
            // The property's value is the highest protocol version the target speaks; it must
            // reach 3, the version announced in the enter message. Its type is atom though it
            // holds a number.
            aware = type == XA_ATOM && count == 1 && *reinterpret_cast<unsigned long*> (data) >= 3;
        }
        if (data != nullptr)
            XFree (data);
    }
    if (! aware)
    {
        // Every return after the swap has to put the earlier handler back, since it applies to the
        // whole process.
        XSetErrorHandler (previousHandler);
        return false;
    }

    std::string uriText;
    // The text/uri-list format ends each URI with CR LF, so several paths travel as lines of one
    // string.
    for (const auto& path : paths)
        uriText += fileUri (path) + "\r\n";

    // This window is never mapped. It gives the drag an identity: it owns the selection, and the
    // target's requests and replies are addressed to it.
    const Window source = XCreateSimpleWindow (d, root, -10, -10, 1, 1, 0, 0, 0);
    XSetSelectionOwner (d, xdndSelection, source, CurrentTime);

    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates (d, window, root, x, y, &rootX, &rootY, &child);

    const auto send = [&] (Atom type, long l1, long l2, long l3, long l4)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.display = d;
        event.xclient.window = window;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        // The first value names the source window in each XDND message, so that the target knows
        // where to reply.
        event.xclient.data.l[0] = (long) source;
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent (d, window, False, NoEventMask, &event);
        XFlush (d);
    };

    int selectionsServed = 0;
    int statusCount = 0;
    bool accepted = false;
    bool finished = false;

    // Answers the target's requests for the dragged data and notes its replies.
    const auto serveEvents = [&]
    {
        // Takes only events that have already arrived; XNextEvent on an empty queue would block
        // and defeat the deadline in waitFor.
        while (XPending (d) > 0)
        {
            XEvent event {};
            XNextEvent (d, &event);

            if (event.type == SelectionRequest)
            {
                const auto& request = event.xselectionrequest;
                XEvent reply {};
                reply.xselection.type = SelectionNotify;
                reply.xselection.display = d;
                reply.xselection.requestor = request.requestor;
                reply.xselection.selection = request.selection;
                reply.xselection.target = request.target;
                reply.xselection.time = request.time;
                // None tells the requestor that it was refused. It is replaced only when the URI
                // list was asked for and a property named to receive it.
                reply.xselection.property = None;
                if (request.target == uriList && request.property != None)
                {
                    // The data has to be in the requestor's property before the SelectionNotify
                    // below tells it to read there.
                    XChangeProperty (d, request.requestor, request.property, uriList, 8, PropModeReplace,
                                     reinterpret_cast<const unsigned char*> (uriText.data()), (int) uriText.size());
                    reply.xselection.property = request.property;
                    ++selectionsServed;
                }
                XSendEvent (d, request.requestor, False, NoEventMask, &reply);
                XFlush (d);
            }
            else if (event.type == ClientMessage && event.xclient.message_type == xdndStatus)
            {
                // Bit 0 says whether the target would take a drop at this position. The latest
                // status counts, so an earlier yes can be withdrawn.
                accepted = (event.xclient.data.l[1] & 1) != 0;
                ++statusCount;
            }
            else if (event.type == ClientMessage && event.xclient.message_type == xdndFinished)
            {
                finished = true;
            }
        }
    };

    // JUCE may leave our messages in Xlib's queue, and its own requests and replies
    // in its output buffer, until its connection next becomes readable (see
    // wakeEventLoop). A message it ignores, sent every 50 ms while waiting, makes it
    // read and flush.
    const auto waitFor = [&] (const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        for (int round = 1;; ++round)
        {
            // Events are served and the condition tested before the deadline, so a reply that came
            // at the last moment still counts, and even a timeout of 0 gets one try.
            serveEvents();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            if (round % 5 == 0)
                send (nudge, 0, 0, 0, 0);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    };

    // Screen x goes into the upper 16 bits and y into the lower: (300, 200) gives 300 * 65536 +
    // 200 = 19661000. The mask keeps a negative y from overwriting x.
    const long position = ((long) rootX << 16) | (long) (rootY & 0xffff);

    // Enter offers one type; the target fetches the data while the pointer moves over
    // it, then the drop hands it over and the target says it has finished. The data
    // is served before the position is sent, so the target has it when it answers
    // the position.
    send (xdndEnter, 3L << 24, (long) uriList, None, None);
    // The enter message carries version 3 in its top byte (3L << 24). Its lowest bit is clear,
    // which says that the types offered are all in the message itself.
    bool ok = waitFor ([&]
                       { return selectionsServed > 0; });
    if (ok)
    {
        // Remembered before sending, so that a status counted earlier can't pass for the answer to
        // this position.
        const int statusesBefore = statusCount;
        send (xdndPosition, 0, position, CurrentTime, (long) xdndActionCopy);
        ok = waitFor ([&]
                      { return statusCount > statusesBefore && accepted; });
    }
    if (ok)
    {
        send (xdndDrop, 0, CurrentTime, None, None);
        ok = waitFor ([&]
                      { return finished; });
    }
    if (! ok)
    {
        std::fprintf (stderr, "XDND drop failed: %d selection(s) served, status %s, finished %s\n", selectionsServed,
                      accepted ? "accepted" : "not accepted", finished ? "yes" : "no");
        // Tells the target that the drag is over, whichever step failed.
        send (xdndLeave, 0, None, None, None);
    }

    // The source window stays until all waits are over because the target may ask it for the data
    // until then. Its removal is synced before the handler is restored.
    XDestroyWindow (d, source);
    XSync (d, False);
    XSetErrorHandler (previousHandler);
    return ok;
}
} // namespace x11_test
