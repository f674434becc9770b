/*
 * Makes Xlib drop protocol errors process-wide; a lost connection still exits.
 */
#include "TestXErrorHandler.h"

#include <X11/Xlib.h>

namespace
{
int ignoreXError (Display*, XErrorEvent*)
{
    // Xlib ignores the returned value.
    return 0;
}
} // namespace

void installTestXErrorHandler()
{
    XSetErrorHandler (ignoreXError);
}
