#pragma once

#include "model/SampleMapModes.h"
#include "ui/CorvaneDialogStyle.h"
#include "ui/CorvaneSettingsLayout.h"
#include "ui/PanelComboBoxLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The "Interface" page of the settings dialog: the naming of middle C, two display
// options of the Sample Map page, the window-size option, the imported-audio cache
// limit, Clear Recent and Clear Cache, and the folder of the arranger's sample maps.
// The page stores nothing itself: each control raises its callback (an empty one is
// skipped), and the owner's bindings store the value.
//
// Message thread only; the "Browse" chooser completes asynchronously on it.
class InterfaceSettingsComponent : public juce::Component
{
public:
    std::function<void (MiddleCStandard)> onMiddleCStandardChanged;
    std::function<void (bool)> onSelectRegionsWithMidiChanged;
    std::function<void (bool)> onShowRegionNamesChanged;
    std::function<void (bool)> onAlwaysStartWithDefaultWindowSizeChanged;
    std::function<void (int sizeGb)> onCacheSizeChanged;
    std::function<void()> onClearRecentProjects;
    std::function<void()> onClearImportedAudioCache;
    std::function<void (const juce::String& pathText)> onPerrowNativePathChanged;

    // The folder "Browse" opens in when the path names no existing folder; by default
    // the home folder. The owner installs the remembered chooser folder.
    std::function<juce::File()> fallbackBrowseFolder;

    InterfaceSettingsComponent (MiddleCStandard middleC, bool selectRegionsWithMidi, bool showRegionNames,
                                bool alwaysStartWithDefaultWindowSize, int cacheSizeGb, bool hasRecentProjects,
                                const juce::String& perrowNativePathText);
    ~InterfaceSettingsComponent() override;

    void resized() override;

    // Normalises the editor's text, shows it and raises onPerrowNativePathChanged.
    void commitPerrowNativePath();
    // "Browse": a folder chooser; a chosen folder is committed.
    void promptForPerrowNativePath();
    // The folder "Browse" starts in for the editor's text now.
    juce::File getBrowseStartFolder() const;

    // One or more sentences under the controls (settings that were skipped when the
    // dialog opened, a save that failed); empty hides the line.
    void setNotice (const juce::String& text);

    juce::ComboBox& getMiddleCCombo() noexcept { return middleCCombo; }
    juce::ComboBox& getCacheSizeCombo() noexcept { return cacheSizeCombo; }
    juce::ToggleButton& getSelectRegionsWithMidiToggle() noexcept { return selectRegionsWithMidiToggle; }
    juce::ToggleButton& getShowRegionNamesToggle() noexcept { return showRegionNamesToggle; }
    juce::ToggleButton& getAlwaysStartWithDefaultWindowSizeToggle() noexcept { return defaultWindowSizeToggle; }
    juce::TextButton& getClearRecentButton() noexcept { return clearRecentButton; }
    juce::TextButton& getClearCacheButton() noexcept { return clearCacheButton; }
    juce::TextEditor& getPathEditor() noexcept { return pathEditor; }
    juce::TextButton& getBrowseButton() noexcept { return browseButton; }
    juce::TextButton& getResetButton() noexcept { return resetButton; }
    juce::Label& getNoticeLabel() noexcept { return noticeLabel; }

private:
    juce::Label middleCLabel;
    juce::ComboBox middleCCombo;
    juce::Label cacheSizeLabel;
    juce::ComboBox cacheSizeCombo;
    juce::ToggleButton selectRegionsWithMidiToggle, showRegionNamesToggle, defaultWindowSizeToggle;
    juce::TextButton clearRecentButton, clearCacheButton;
    juce::Label pathLabel;
    juce::TextEditor pathEditor;
    juce::TextButton browseButton, resetButton;
    juce::Label noticeLabel;

    PanelComboBoxLookAndFeel comboLookAndFeel { juce::Colour (0xffc88c46u) };
    corvane::ui::settings_layout::SelectorLookAndFeel selectorLookAndFeel;
    corvane::ui::dialog_style::DialogButtonLookAndFeel buttonLookAndFeel;

    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InterfaceSettingsComponent)
};
