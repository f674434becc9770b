#pragma once

// JUCE installs an X error handler that ignores protocol errors only when a
// JUCEApplication exists. The test binary has none, and on a display without
// a window manager (Xvfb) JUCE sets window properties through atoms that do
// not exist there, which Xlib's default handler turns into an exit of the
// whole run. This installs a handler that ignores them, as JUCE's does.
// Call after the GUI initialiser, on the main thread.
void installTestXErrorHandler();
