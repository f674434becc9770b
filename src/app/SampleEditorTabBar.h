#pragma once

#include "ui/CorvaneControlStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The two page buttons at the top left of the main window, "Sample Map" and
// "Creator". The main component owns it and switches pages when a button is
// clicked. Message thread only.
class SampleEditorTabBar : public juce::Component
{
public:
    // The page: also the main component's selected page and the project's saved page.
    enum Tab : int
    {
        sampleMap = 0,
        creator = 1
    };

    SampleEditorTabBar();
    ~SampleEditorTabBar() override;

    void resized() override;

    // Shows `tab` as selected and restyles both buttons; does not run onTabSelected.
    void setSelectedTab (Tab tab);
    Tab getSelectedTab() const noexcept { return selectedTab; }

    // Run after a click on a tab button, also on the one already selected.
    std::function<void (Tab)> onTabSelected;

    juce::TextButton& getSampleMapButton() noexcept { return sampleMapButton; }
    juce::TextButton& getCreatorButton() noexcept { return creatorButton; }

    static constexpr int radioGroupId = 1001;

private:
    void initialiseButton (juce::TextButton& button, const juce::String& text, Tab tab);
    void styleButton (juce::TextButton& button, Tab buttonTab);

    juce::TextButton sampleMapButton;
    juce::TextButton creatorButton;
    corvane::ui::control_style::AccentFrameToggleButtonLookAndFeel tabButtonLookAndFeel;
    Tab selectedTab = creator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleEditorTabBar)
};
