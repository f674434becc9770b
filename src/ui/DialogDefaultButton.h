#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane::ui::dialog_style
{
// Makes the button the one an unmodified Return presses in the styled dialog that
// holds it, whichever of the dialog's controls has the focus, while the button is
// showing and enabled. A dialog whose content takes Return itself keeps its own way.
// Message thread.
void setDefaultButton (juce::Button& button);
} // namespace corvane::ui::dialog_style
