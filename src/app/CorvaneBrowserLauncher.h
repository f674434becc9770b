#pragma once

#include <juce_core/juce_core.h>

// Opens an address in the user's default browser with xdg-open, the address passed
// as one argument (never through a shell). Returns false when xdg-open is not on the
// PATH or could not be started; the browser's own failures are not seen. The child
// is reaped in the background.
//
// Any thread.
namespace corvane::browser_launcher
{
bool openUrl (const juce::String& address);
} // namespace corvane::browser_launcher
