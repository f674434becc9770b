#pragma once

// Mouse buttons and keys sent to the display DISPLAY names through the XTest
// extension, as a user would press them. Kept apart so that no test includes the X11
// headers (their macros clash with JUCE's and GoogleTest's names).

#include <string>
#include <vector>

namespace x11_test
{
// Moves the pointer to the screen position, waits `settleMs` so that the program under
// it sees the pointer there, and clicks the button (1 left, 2 middle, 3 right). False
// when the display or the extension is missing.
bool clickButtonAt (int x, int y, int button, int settleMs = 150);

// Presses the first button at `from`, moves the pointer to `to` in `steps` even steps
// (`stepMs` apart, as a hand drags) and releases it there. False when the display or
// the extension is missing.
bool dragButton (int fromX, int fromY, int toX, int toY, int steps = 12, int stepMs = 25);

// Presses the keys in order and releases them in reverse order (a chord such as
// { "Control_L", "a" }); the names are X keysym names. False when the display or the
// extension is missing or a name is unknown.
bool pressKeys (const std::vector<std::string>& keysymNames);

// Holds one key down as a hand does while the keyboard repeats it: a press, `repeats`
// more presses `intervalMs` apart with no release between them, then the release.
// False when the display or the extension is missing or the name is unknown.
bool holdKey (const std::string& keysymName, int repeats, int intervalMs = 40);
} // namespace x11_test
