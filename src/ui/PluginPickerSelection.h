#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane::ui
{
// What the combo-box look needs to know of the Creator's plug-in pickers.
// The pickers themselves (the vendor-grouped plug-in menu box) belong to the
// plug-in subsystem and implement this interface beside juce::ComboBox.

// Component IDs of the instrument picker and of each processing slot's picker.
inline constexpr const char* creatorSourcePluginComponentId = "creatorSourcePlugin";
inline constexpr const char* creatorProcessingSlotPluginComponentId = "creatorProcessingSlotPlugin";

// Width of the region at a picker's right edge that opens the plug-in's editor
// and where the cog glyph is drawn in place of the arrow.
inline constexpr int pluginPickerCogRegionWidth = 30;

class PluginPickerSelection
{
public:
    virtual ~PluginPickerSelection() = default;

    // The selected plug-in identifier, empty when no plug-in is selected.
    virtual juce::String getSelectedPluginIdentifier() const = 0;
};

// True for the boxes that get the cog glyph: those with one of the two picker IDs.
inline bool isPluginPicker (const juce::Component& component)
{
    const auto& id = component.getComponentID();
    return id == creatorSourcePluginComponentId || id == creatorProcessingSlotPluginComponentId;
}

// True when the component is a picker that reports a selected plug-in.
inline bool hasSelectedPlugin (const juce::Component& component)
{
    const auto* selection = dynamic_cast<const PluginPickerSelection*> (&component);
    return selection != nullptr && selection->getSelectedPluginIdentifier().isNotEmpty();
}
} // namespace corvane::ui
