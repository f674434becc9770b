#pragma once

#include "export/CorvaneExportSettings.h"
#include "ui/CorvaneControlStyle.h"
#include "ui/CorvaneDialogStyle.h"
#include "ui/PanelComboBoxLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The export dialog, in which the user picks what an export writes, and the GUID
// choice dialog that asks, before an arranger-native export over an imported native
// map, whether to replace that map or install a new one. Both confirm after their
// window has closed: the result callback is posted to the message loop and dropped
// while the application shuts down. Message thread only.
namespace corvane::ui
{
class CorvaneExportDialogContent : public juce::Component,
                                   public dialog_style::CloseRequestHandler
{
public:
    using Settings = corvane::export_settings::Settings;

    // `host` is the component the dialog opened for (may be null): the GUID choice
    // dialog centres on its window.
    CorvaneExportDialogContent (Settings initial,
                                bool hasNativeLayerTemplates,
                                juce::Component* host,
                                std::function<void (Settings)> onExport);
    ~CorvaneExportDialogContent() override;

    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void dialogCloseRequested() override;

    // The "Export" button: does nothing while it is disabled; else closes the window
    // with result 1 and posts the confirmation (through the GUID choice when MSAMP is
    // on and the map carries native layer templates).
    void resolve();

    // Closes the window with result 0; nothing is called.
    void cancel();

    // What "Export" would hand over now (installGuidMode always keep).
    Settings buildSettings() const;

    // The line under the formats that says where MSAMP writes its maps (the arranger's
    // sample-maps folder, set on the settings' "Interface" page); an empty file hides it.
    void showArrangerFolder (const juce::File& sampleMapsFolder);

    // Content size in units.
    static constexpr int contentWidth = 920;
    static constexpr int contentHeight = 520;

    // Controls, for the tests and the screenshots.
    juce::TextButton& getSmpToggle() noexcept { return smpToggle; }
    juce::TextButton& getSfzToggle() noexcept { return sfzToggle; }
    juce::ToggleButton& getUnifyGuruToggle() noexcept { return unifyGuruToggle; }
    juce::TextButton& getSf2Toggle() noexcept { return sf2Toggle; }
    juce::TextButton& getMsampToggle() noexcept { return msampToggle; }
    juce::TextButton& getSamplesToggle() noexcept { return samplesToggle; }
    juce::ToggleButton& getLayersToggle() noexcept { return layersToggle; }
    juce::TextButton& getKeepNamesToggle() noexcept { return keepNamesToggle; }
    juce::TextButton& getRenameToggle() noexcept { return renameToggle; }
    juce::ComboBox& getFileFormatBox() noexcept { return fileFormatBox; }
    juce::ComboBox& getSampleRateBox() noexcept { return sampleRateBox; }
    juce::ComboBox& getBitDepthBox() noexcept { return bitDepthBox; }
    juce::Slider& getCompressionSlider() noexcept { return compressionSlider; }
    juce::Label& getCompressionLabel() noexcept { return compressionLabel; }
    juce::Label& getCompressionValueLabel() noexcept { return compressionValueLabel; }
    juce::Label& getSf2NoteLabel() noexcept { return sf2NoteLabel; }
    juce::Label& getArrangerFolderLabel() noexcept { return arrangerFolderLabel; }
    juce::TextButton& getExportButton() noexcept { return exportButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

private:
    void applyCompatibilityRule();
    void applyCompressionRule();
    void applyExportButtonRule();
    void applyToggleStyleRule();
    bool sf2Possible() const;
    // Why SF2 cannot be chosen with the rendered-sample options shown; empty when it can.
    juce::String sf2UnavailableReason() const;
    void close (int result);

    juce::Label titleLabel, formatsLabel, renderedSamplesLabel, fileFormatLabel, sampleRateLabel, bitDepthLabel,
        compressionLabel, compressionValueLabel, namingLabel, namingNoteLabel, sf2NoteLabel, arrangerFolderLabel;

    juce::TextButton smpToggle, sfzToggle;
    juce::ToggleButton unifyGuruToggle;
    juce::TextButton sf2Toggle, msampToggle, samplesToggle;
    juce::ToggleButton layersToggle;
    juce::TextButton keepNamesToggle, renameToggle;

    juce::ComboBox fileFormatBox, sampleRateBox, bitDepthBox;
    juce::Slider compressionSlider;
    juce::TextButton exportButton, cancelButton;

    bool hasNativeLayerTemplates = false;
    juce::Component::SafePointer<juce::Component> host;
    std::function<void (Settings)> onExport;
    bool closed = false;

    PanelComboBoxLookAndFeel comboLookAndFeel { juce::Colour (0xffc88c46u) };
    control_style::AccentFrameToggleButtonLookAndFeel toggleLookAndFeel;
    dialog_style::DialogButtonLookAndFeel buttonLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneExportDialogContent)
};

class CorvaneInstallChoiceDialogContent : public juce::Component,
                                          public dialog_style::CloseRequestHandler
{
public:
    using InstallGuidMode = corvane::export_settings::InstallGuidMode;

    explicit CorvaneInstallChoiceDialogContent (std::function<void (InstallGuidMode)> onChoice);
    ~CorvaneInstallChoiceDialogContent() override;

    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void dialogCloseRequested() override;

    // Closes the window with result 1, then posts the choice. Later calls do nothing.
    void choose (InstallGuidMode mode);

    // Closes the window with result 0; the choice callback is never called.
    void cancel();

    static constexpr int contentWidth = 560;
    static constexpr int contentHeight = 190;

    juce::TextButton& getReplaceButton() noexcept { return replaceButton; }
    juce::TextButton& getNewButton() noexcept { return newButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

private:
    void close (int result);

    juce::Label titleLabel, questionLabel, noteLabel;
    juce::TextButton replaceButton, newButton, cancelButton;
    std::function<void (InstallGuidMode)> onChoice;
    bool closed = false;
    dialog_style::DialogButtonLookAndFeel buttonLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneInstallChoiceDialogContent)
};

// The scale the export dialog is shown at for `mainComponent`: its on-screen scale;
// at scale 1 a main component larger than 699 by 399 units gives
// min (width / 1500, height / 1006) within 0.25..8 instead. 1 without a component.
float exportDialogScaleFor (const juce::Component* mainComponent);

// Opens the export dialog centred on `mainComponent`, wrapped in a scaling host when
// the scale differs from 1 by more than 0.005, naming `arrangerFolder` beside MSAMP.
// Returns the window (null while the application shuts down); it deletes itself when
// it closes.
juce::DialogWindow* launchExportDialog (juce::Component* mainComponent,
                                        corvane::export_settings::Settings initial,
                                        bool hasNativeLayerTemplates,
                                        std::function<void (corvane::export_settings::Settings)> onExport,
                                        const juce::File& arrangerFolder = {});

// Opens the GUID choice dialog centred on the window of `context` (may be null).
juce::DialogWindow* launchInstallChoiceDialog (juce::Component* context,
                                               std::function<void (corvane::export_settings::InstallGuidMode)> onChoice);
} // namespace corvane::ui
