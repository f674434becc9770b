#pragma once

#include "ui/CorvaneSamplesMenu.h"
#include "ui/WaveformContextMenuLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The presentation of the page's context menus (the canvas's Samples menu, the layer
// panel's menus): drawn by the owner's WaveformContextMenuLookAndFeel at the owner's
// on-screen scale, opened asynchronously at a 1-by-1 rectangle at the click, held by
// the owner until its completion. Message thread only.
namespace sample_map_context_menu
{
// The owner's open menu. Each show() stamps a new generation, so the completion of an
// earlier menu can tell that the held menu is no longer its own.
struct Holder
{
    std::unique_ptr<juce::PopupMenu> menu;
    juce::uint64 generation = 0;
};

// Puts `menu` into `holder` (destroying a menu still held) and shows it asynchronously.
// On completion with item id n (0 when dismissed): when the owner is gone nothing
// happens; otherwise the held menu loses its look and is destroyed when it is still
// this call's menu (a later menu stays open), then `onResult` runs with n. The holder
// and the look must live as long as the owner.
void showHeld (Holder& holder,
               std::unique_ptr<juce::PopupMenu> menu,
               WaveformContextMenuLookAndFeel& lookAndFeel,
               juce::Component& owner,
               juce::Point<int> screenPosition,
               std::function<void (int)> onResult);

// The Samples menu filled from `state` (items whose action in `available`, when given,
// is empty are disabled as well), shown by showHeld.
void show (Holder& holder,
           WaveformContextMenuLookAndFeel& lookAndFeel,
           juce::Component& owner,
           juce::Point<int> screenPosition,
           const corvane::samples_menu::State& state,
           std::function<void (int)> onResult,
           const corvane::samples_menu::Callbacks* available = nullptr);

// The options the menu opens with for a screen position and an owner scale (the
// standard item height is round(24 x scale), at least 1).
juce::PopupMenu::Options makeOptions (juce::Point<int> screenPosition, float scale);

// The completion of show() for the menu of generation `generation`, public for tests.
void complete (juce::Component* ownerOrNull, Holder& holder, juce::uint64 generation, int itemId,
               const std::function<void (int)>& onResult);
} // namespace sample_map_context_menu
