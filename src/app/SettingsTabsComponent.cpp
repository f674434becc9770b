/*
 * Builds the four settings pages and shows one at a time. A click on a tab button goes through
 * setSelectedTab, which restyles the buttons and swaps the visible page, and then to the owner
 * through onTabChanged. Changes made on the interface and MIDI pages are passed on to this
 * component's own callbacks, which are tested when the change happens, so the owner may bind them
 * after construction.
 */
#include "app/SettingsTabsComponent.h"

#include "ui/vostrel/PanelFrameBorder.h"

namespace
{
// The cast selects the 0 to 255 overload of withAlpha rather than the float one; it keeps only the
// low eight bits, so 256 would come out fully transparent.
juce::Colour whiteAt (int alpha)
{
    return juce::Colours::white.withAlpha ((juce::uint8) alpha);
}

// Indexed by the Tab value, so the order here must follow the enum's.
const char* const tabNames[] = { "Audio Devices", "Midi Devices", "Interface", "Plugins" };
} // namespace

//==============================================================================
SettingsTabsComponent::SettingsTabsComponent (juce::AudioDeviceManager& deviceManager, MiddleCStandard middleC,
                                              bool selectRegionsWithMidi, bool showRegionNames,
                                              bool alwaysStartWithDefaultWindowSize, int cacheSizeGb,
                                              bool hasRecentProjects, const juce::String& perrowNativePathText,
                                              const juce::String& rememberedInputDeviceName, Tab initialTab)
    : audioPage (deviceManager, rememberedInputDeviceName),
      midiPage (deviceManager),
      interfacePage (middleC, selectRegionsWithMidi, showRegionNames, alwaysStartWithDefaultWindowSize, cacheSizeGb,
                     hasRecentProjects, perrowNativePathText)
{
    addChildComponent (pluginsPage);

    tabLookAndFeel.accent = juce::Colour (0xffc88c46u);

    for (size_t i = 0; i < tabButtons.size(); ++i)
    {
        auto& button = tabButtons[i];
        corvane::ui::control_style::prepareAccentFrameToggleTextButton (button, tabLookAndFeel, tabNames[i], tabRadioGroup);
        // A click must not flip the toggle by itself; setSelectedTab sets it together with the
        // visible page.
        button.setClickingTogglesState (false);
        button.onClick = [this, tab = (Tab) i]
        {
            // The page changes first, so getSelectedTab already gives the new tab inside
            // onTabChanged. Clicking the tab already shown raises the callback again.
            setSelectedTab (tab);
            if (onTabChanged)
                onTabChanged (tab);
        };
        addAndMakeVisible (button);
    }

    addChildComponent (audioPage);
    addChildComponent (midiPage);
    addChildComponent (interfacePage);

    interfacePage.onMiddleCStandardChanged = [this] (MiddleCStandard standard)
    {
        if (onMiddleCStandardChanged)
            onMiddleCStandardChanged (standard);
    };
    interfacePage.onSelectRegionsWithMidiChanged = [this] (bool value)
    {
        if (onSelectRegionsWithMidiChanged)
            onSelectRegionsWithMidiChanged (value);
    };
    interfacePage.onShowRegionNamesChanged = [this] (bool value)
    {
        if (onShowRegionNamesChanged)
            onShowRegionNamesChanged (value);
    };
    interfacePage.onAlwaysStartWithDefaultWindowSizeChanged = [this] (bool value)
    {
        if (onAlwaysStartWithDefaultWindowSizeChanged)
            onAlwaysStartWithDefaultWindowSizeChanged (value);
    };
    interfacePage.onCacheSizeChanged = [this] (int sizeGb)
    {
        if (onCacheSizeChanged)
            onCacheSizeChanged (sizeGb);
    };
    interfacePage.onClearRecentProjects = [this]
    {
        if (onClearRecentProjects)
            onClearRecentProjects();
    };
    interfacePage.onClearImportedAudioCache = [this]
    {
        if (onClearImportedAudioCache)
            onClearImportedAudioCache();
    };
    interfacePage.onPerrowNativePathChanged = [this] (const juce::String& text)
    {
        if (onPerrowNativePathChanged)
            onPerrowNativePathChanged (text);
    };
    midiPage.onMidiOutputsChanged = [this]
    {
        if (onMidiOutputsChanged)
            onMidiOutputsChanged();
    };

    // The size change runs resized() at once, giving the buttons and the pages their bounds,
    // hidden pages included.
    setSize (designWidth, designHeight);
    setSelectedTab (initialTab);
}

SettingsTabsComponent::~SettingsTabsComponent()
{
    // Members are destroyed in reverse order, so tabLookAndFeel goes before tabButtons; the
    // buttons must let go of it while it still exists.
    for (auto& button : tabButtons)
        button.setLookAndFeel (nullptr);
}

juce::Component& SettingsTabsComponent::getPage (Tab tab) noexcept
{
    switch (tab)
    {
        case Tab::audioDevices:
            return audioPage;
        case Tab::midiDevices:
            return midiPage;
        case Tab::interface:
            return interfacePage;
        case Tab::plugins:
            // Leaves the switch to share the final return, so a value outside the enum also gets a
            // valid page.
            break;
    }

    return pluginsPage;
}

void SettingsTabsComponent::setSelectedTab (Tab tab)
{
    selectedTab = tab;

    for (size_t i = 0; i < tabButtons.size(); ++i)
    {
        auto& button = tabButtons[i];
        const bool selected = (Tab) i == tab;
        // With a notification the button would call its onClick, which leads back here.
        button.setToggleState (selected, juce::dontSendNotification);
        const auto face = juce::Colour (selected ? 0xff1e1e1eu : 0xff161616u);
        button.setColour (juce::TextButton::buttonColourId, face);
        button.setColour (juce::TextButton::buttonOnColourId, face);
        button.setColour (juce::TextButton::textColourOnId, selected ? juce::Colour (0xffc88c46u) : whiteAt (0xeb));
    }

    for (const auto page : { Tab::audioDevices, Tab::midiDevices, Tab::interface, Tab::plugins })
        getPage (page).setVisible (page == tab);
}

void SettingsTabsComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff141414u));

    const juce::Rectangle<int> inner (8, 8, getWidth() - 16, getHeight() - 16);

    if (inner.getWidth() > 0 && inner.getHeight() > 0)
    {
        g.setColour (juce::Colour (0xff181818u));
        g.fillRect (inner);
        vostrel::ui::drawPanelFrameBorder (g, inner.toFloat(), juce::Colour (0xff050505u), juce::Colour (0xcc464646u), 1.0f);
    }
}

void SettingsTabsComponent::resized()
{
    const int b = getWidth() > 16 ? getWidth() - 16 : 0;
    const int e = juce::jmax (0, getHeight() - 16);
    // The 18 is three gaps of 6. At the design width b is 964, so (964 - 18) / 4 = 236 is held to
    // 150 and the tabs start at 8, 164, 320 and 476.
    const int tabWidth = juce::jlimit (110, 150, (b - 18) / 4);
    const int tabHeight = juce::jmin (e, 30);

    int x = 8;
    int remaining = b;

    for (size_t i = 0; i < tabButtons.size(); ++i)
    {
        if (i > 0)
        {
            // Taking gaps and widths out of remaining stops the row at the right margin: with b at
            // 300 the tabs are 110, 110, 68 and 0 wide.
            const int gap = juce::jmin (remaining, 6);
            x += gap;
            remaining -= gap;
        }

        const int width = juce::jmin (remaining, tabWidth);
        tabButtons[i].setBounds (x, 8, width, tabHeight);
        x += width;
        remaining -= width;
    }

    // tabHeight never exceeds e, so neither the gap nor the page height goes negative; at the
    // design size the page is 964 by 624 at (8, 48).
    const int gap = juce::jmin (e - tabHeight, 10);
    const juce::Rectangle<int> pageBounds (8, 8 + tabHeight + gap, b, e - tabHeight - gap);

    for (const auto page : { Tab::audioDevices, Tab::midiDevices, Tab::interface, Tab::plugins })
        getPage (page).setBounds (pageBounds);
}

float SettingsTabsComponent::scaleForMainComponent (int width, int height) noexcept
{
    // A 750 by 1006 main component gives min(0.5, 1) = 0.5, for which scaledSize returns 490 by
    // 340.
    const float scale = juce::jmin ((float) juce::jmax (1, width) / 1500.0f, (float) juce::jmax (1, height) / 1006.0f);
    return juce::jlimit (0.25f, 8.0f, scale);
}

juce::Point<int> SettingsTabsComponent::scaledSize (float scale) noexcept
{
    return { juce::jmax (1, juce::roundToInt ((float) designWidth * scale)),
             juce::jmax (1, juce::roundToInt ((float) designHeight * scale)) };
}
