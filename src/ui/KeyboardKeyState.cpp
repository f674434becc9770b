/*
 * Answers whether a character's key is down at this moment. On Linux a private X connection,
 * shared by all calls, is asked for the server's key map; elsewhere the question goes to JUCE. A
 * failure to load the library, find its functions or open the display leaves the display null, and
 * each later query then answers false.
 */
#include "ui/KeyboardKeyState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
#include <dlfcn.h>
#endif

namespace corvane::ui
{
#if JUCE_LINUX
namespace
{
// Xlib reached at run time, as JUCE reaches it, so the program links no X library. One
// connection of its own, opened on first use and closed at exit.
class XlibKeyboard
{
public:
    XlibKeyboard()
    {
        library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            return;

        const auto openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (library, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<CloseDisplay> (::dlsym (library, "XCloseDisplay"));
        queryKeymap = reinterpret_cast<QueryKeymap> (::dlsym (library, "XQueryKeymap"));
        keysymToKeycode = reinterpret_cast<KeysymToKeycode> (::dlsym (library, "XKeysymToKeycode"));
        // All four functions must be present before the display is opened, so a non-null display
        // guarantees that the other three pointers can be called.
        if (openDisplay != nullptr && closeDisplay != nullptr && queryKeymap != nullptr && keysymToKeycode != nullptr)
            display = openDisplay (nullptr);
    }

    ~XlibKeyboard()
    {
        // The display goes first, since closeDisplay points into the library that is unloaded
        // next.
        if (display != nullptr)
            closeDisplay (display);
        if (library != nullptr)
            ::dlclose (library);
    }

    bool isHeld (unsigned long keysym) const
    {
        if (display == nullptr)
            return false;
        const unsigned int code = keysymToKeycode (display, keysym);
        // Xlib returns 0 for a keysym that no key produces.
        if (code == 0)
            return false;
        char keys[32] = {};
        queryKeymap (display, keys);
        // The map holds one bit per keycode, 32 bytes for 256 codes. Code 38 is bit 6 of byte 4,
        // and the highest code, 255, falls in byte 31.
        return (static_cast<unsigned char> (keys[code >> 3]) & (1u << (code & 7u))) != 0;
    }

private:
    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    using QueryKeymap = int (*) (void*, char*);
    using KeysymToKeycode = unsigned char (*) (void*, unsigned long);

    void* library = nullptr;
    void* display = nullptr;
    CloseDisplay closeDisplay = nullptr;
    QueryKeymap queryKeymap = nullptr;
    KeysymToKeycode keysymToKeycode = nullptr;
};
} // namespace

bool isCharacterKeyHeld (int character)
{
    static const XlibKeyboard keyboard;
    // The test keeps a negative value from turning into a huge unsigned keysym.
    return character > 0 && keyboard.isHeld (static_cast<unsigned long> (character));
}
#else
bool isCharacterKeyHeld (int character)
{
    return juce::KeyPress::isKeyCurrentlyDown (character);
}
#endif
} // namespace corvane::ui
