#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The key table of the Sample Map page: which key runs which of the page's
// operations while the page has the keyboard focus. Keys held with Ctrl or Cmd are
// never taken here; they belong to the application's command table. Message thread.
namespace sample_map_edit_command_actions
{
struct KeyCallbacks
{
    std::function<bool()> deleteSelection;               // Delete or Backspace without modifiers
    std::function<bool (int dx, int dy)> selectAdjacent; // an arrow key without Shift (Alt is ignored)
    std::function<bool (const juce::KeyPress&)> forward; // Space and Return: the preview keys of the owner
};

// Runs the key's operation and returns its answer; false for every other key (which
// then travels on to the parents and the application's key mappings) and for a key
// whose callback is empty.
bool handleKeyPressed (const juce::KeyPress& key, const KeyCallbacks& callbacks);
} // namespace sample_map_edit_command_actions
