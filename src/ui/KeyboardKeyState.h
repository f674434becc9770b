#pragma once

namespace corvane::ui
{
// Whether the key of this character (a printable key's juce::KeyPress key code, which
// is its Latin-1 keysym) is held down on the keyboard now, as the display's server
// knows it. A held key repeats: the server sends a key-up before each repeated press,
// and JUCE 7 passes that key-up on (and marks the key up) whenever the press has not
// arrived yet; the server's own state stays down until the key is let go. Message
// thread. False without a display.
bool isCharacterKeyHeld (int character);
} // namespace corvane::ui
