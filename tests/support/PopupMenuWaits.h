#pragma once

// Popup menus in tests: a menu's window is a desktop window of its own, deleted through
// the message loop once its modal state has ended.

#include "MessageLoopTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace popup_menu_waits
{
inline bool isAnyMenuWindowOpen()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->getName() == "menu")
            return true;

    return false;
}

// Dismisses every open menu and runs the message loop until their windows have gone, so
// their completions have run; false when one is still there after timeoutMs.
inline bool dismissAllMenus (int timeoutMs = 5000)
{
    juce::PopupMenu::dismissAllActiveMenus();
    return message_loop_test::pumpUntil ([]
                                         { return ! isAnyMenuWindowOpen(); },
                                         timeoutMs);
}
} // namespace popup_menu_waits
