#pragma once

#include "app/AudioSettingsComponent.h"
#include "app/InterfaceSettingsComponent.h"
#include "app/MidiSettingsComponent.h"
#include "model/SampleMapModes.h"
#include "plugins/PluginsSettingsComponent.h"
#include "ui/CorvaneControlStyle.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The content of the "Settings" dialog: four pages behind four tab buttons ("Audio
// Devices", "Midi Devices", "Interface", "Plugins"). The pages know nothing of the
// application; every change leaves through one of the callbacks below, each empty
// until the owner binds it (MainComponent::initialiseSettingsBindings).
//
// Laid out in a 980 by 680 design space. Message thread only.
class SettingsTabsComponent : public juce::Component
{
public:
    enum class Tab
    {
        audioDevices = 0,
        midiDevices = 1,
        interface = 2,
        plugins = 3
    };

    static constexpr int designWidth = 980;
    static constexpr int designHeight = 680;

    std::function<void (MiddleCStandard)> onMiddleCStandardChanged;
    std::function<void (bool)> onSelectRegionsWithMidiChanged;
    std::function<void (bool)> onShowRegionNamesChanged;
    std::function<void (bool)> onAlwaysStartWithDefaultWindowSizeChanged;
    std::function<void (int sizeGb)> onCacheSizeChanged;
    std::function<void()> onClearRecentProjects;
    std::function<void()> onClearImportedAudioCache;
    std::function<void (const juce::String& pathText)> onPerrowNativePathChanged;
    std::function<void()> onMidiOutputsChanged;
    std::function<void (Tab)> onTabChanged;

    SettingsTabsComponent (juce::AudioDeviceManager& deviceManager, MiddleCStandard middleC,
                           bool selectRegionsWithMidi, bool showRegionNames, bool alwaysStartWithDefaultWindowSize,
                           int cacheSizeGb, bool hasRecentProjects, const juce::String& perrowNativePathText,
                           const juce::String& rememberedInputDeviceName, Tab initialTab);
    ~SettingsTabsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Shows the tab's page; does not raise onTabChanged.
    void setSelectedTab (Tab tab);
    Tab getSelectedTab() const noexcept { return selectedTab; }

    juce::TextButton& getTabButton (Tab tab) noexcept { return tabButtons[(size_t) tab]; }
    juce::Component& getPage (Tab tab) noexcept;
    PluginsSettingsComponent& getPluginsPage() noexcept { return pluginsPage; }
    AudioSettingsComponent& getAudioPage() noexcept { return audioPage; }
    MidiSettingsComponent& getMidiPage() noexcept { return midiPage; }
    InterfaceSettingsComponent& getInterfacePage() noexcept { return interfacePage; }

    static constexpr int tabRadioGroup = 2001;

    // The dialog's scale for a main component of that size: the smaller of
    // max(1, width) / 1500 and max(1, height) / 1006, held to 0.25..8.
    static float scaleForMainComponent (int width, int height) noexcept;
    // The dialog's content size at that scale: 980 s by 680 s, each rounded, at least 1.
    static juce::Point<int> scaledSize (float scale) noexcept;

private:
    PluginsSettingsComponent pluginsPage;
    std::array<juce::TextButton, 4> tabButtons;
    corvane::ui::control_style::AccentFrameToggleButtonLookAndFeel tabLookAndFeel;
    Tab selectedTab = Tab::audioDevices;
    AudioSettingsComponent audioPage;
    MidiSettingsComponent midiPage;
    InterfaceSettingsComponent interfacePage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsTabsComponent)
};
