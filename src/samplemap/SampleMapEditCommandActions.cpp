/*
 * Passes one key press through a fixed series of tests and hands it to at most one callback, whose
 * answer becomes the result. The order matters: Space and Return are matched before the Shift
 * test, so they are forwarded with Shift or Alt held, while the arrows come after it.
 */
#include "samplemap/SampleMapEditCommandActions.h"

namespace sample_map_edit_command_actions
{
namespace
{
// Compares the code alone; KeyPress equality also compares modifiers, so Alt with an arrow would
// no longer match.
bool isKey (const juce::KeyPress& key, int code)
{
    return key.getKeyCode() == code;
}
} // namespace

bool handleKeyPressed (const juce::KeyPress& key, const KeyCallbacks& callbacks)
{
    const auto modifiers = key.getModifiers();
    if (modifiers.isCtrlDown() || modifiers.isCommandDown())
        return false;

    const bool shift = modifiers.isShiftDown();
    const bool alt = modifiers.isAltDown();

    if (isKey (key, juce::KeyPress::backspaceKey) || isKey (key, juce::KeyPress::deleteKey))
        return ! shift && ! alt && callbacks.deleteSelection ? callbacks.deleteSelection() : false;

    if (isKey (key, juce::KeyPress::spaceKey) || isKey (key, juce::KeyPress::returnKey))
        return callbacks.forward ? callbacks.forward (key) : false;

    // Shift with an arrow is an application command (the octave remap and the loop length).
    if (shift || ! callbacks.selectAdjacent)
        return false;

    // Up is dy = 1 and down is dy = -1, the reverse of component coordinates, where y grows
    // downwards.
    if (isKey (key, juce::KeyPress::upKey))
        return callbacks.selectAdjacent (0, 1);
    if (isKey (key, juce::KeyPress::downKey))
        return callbacks.selectAdjacent (0, -1);
    if (isKey (key, juce::KeyPress::leftKey))
        return callbacks.selectAdjacent (-1, 0);
    if (isKey (key, juce::KeyPress::rightKey))
        return callbacks.selectAdjacent (1, 0);
    return false;
}
} // namespace sample_map_edit_command_actions
