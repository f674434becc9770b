#pragma once

#include "app/MainComponentPluginCatalog.h"
#include "plugins/MainComponentHostedPlugins.h"
#include "plugins/PluginVendorMenuComboBox.h"

#include <array>

// The Creator's nine plug-in pickers (the instrument's and the eight processing slots'),
// fed from a catalogue as the application feeds them: the selection's services take the
// catalogue's picker lists and show them in real picker boxes.
struct BenchPluginPickers
{
    PluginVendorMenuComboBox instrument;
    std::array<PluginVendorMenuComboBox, CorvaneHostedPluginSelection::numSlots> slots;

    CorvaneHostedPluginSelection::Services services (MainComponentPluginCatalog& catalogue)
    {
        CorvaneHostedPluginSelection::Services s;
        s.knownListVersion = [&catalogue]
        { return catalogue.getKnownListVersion(); };
        s.pickerLists = [&catalogue]
        { return catalogue.getPickerLists(); };
        s.showInstrumentPicker = [this] (const std::shared_ptr<const PluginPickerList>& list, const juce::String& selected,
                                         bool checking)
        { instrument.setPluginMenuOptions (list, selected, checking); };
        s.showSlotPicker = [this] (int slot, const std::shared_ptr<const PluginPickerList>& list, const juce::String& selected,
                                   bool checking, bool, int)
        { slots[(size_t) slot].setPluginMenuOptions (list, selected, checking); };
        return s;
    }
};
