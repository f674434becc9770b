#pragma once

#include "transforms/SampleMapAutomapOperations.h"
#include "transforms/SampleMapFilenameMetadataParser.h"
#include "ui/CorvaneDialogStyle.h"
#include "ui/PanelComboBoxLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The "Automap by File Name" prompt: the example name, up to three separator
// characters and the tokens of the example that hold the note and the velocity, with
// "Remember these settings". Every separator edit analyses the example again and
// refills both token lists, keeping a chosen token while the new structure still has
// it. "Apply" saves the section "SampleMapAutomapPromptSettings" (whatever the toggle
// says), hands the values to the apply callback and closes the dialog with result 1;
// "Cancel", Escape and the close button close it with result 0, saving nothing.
// Message thread only.
class SampleMapAutomapPromptComponent final : public juce::Component
{
public:
    using ApplyCallback = std::function<void (SampleMapAutomapPromptValues)>;
    // Saves the settings section; may be empty (nothing is saved).
    using SaveSection = std::function<bool (const juce::XmlElement&)>;

    SampleMapAutomapPromptComponent (const SampleMapAutomapPromptValues& values, const juce::String& exampleName,
                                     ApplyCallback onApply, SaveSection saveSection = {});
    ~SampleMapAutomapPromptComponent() override;

    void resized() override;

    static constexpr int width = 420;
    static constexpr int height = 344;
    // Shown when there is no example name.
    static constexpr const char* placeholderExample = "Sample_C#1_127";

    // Analyses the example with the current separators and refills both token lists.
    void refreshDetectedStructures();
    // The three separator fields' texts joined in order.
    juce::String getCurrentSeparators() const;
    // The values as "Apply" reads them.
    SampleMapAutomapPromptValues readValues() const;
    // What "Apply" does.
    void apply();

    // Children, for tests.
    juce::TextEditor& getExampleField() noexcept { return exampleField; }
    juce::TextEditor& getSeparatorField (int index) noexcept { return *separatorFields[index]; }
    juce::ComboBox& getNoteCombo() noexcept { return noteCombo; }
    juce::ComboBox& getVelocityCombo() noexcept { return velocityCombo; }
    juce::ToggleButton& getRememberToggle() noexcept { return rememberToggle; }
    juce::TextButton& getApplyButton() noexcept { return applyButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

private:
    juce::Label exampleLabel, separatorLabels[3], noteLabel, velocityLabel;
    juce::TextEditor exampleField, separatorField1, separatorField2, separatorField3;
    juce::ComboBox noteCombo, velocityCombo;
    juce::ToggleButton rememberToggle;
    juce::TextButton applyButton, cancelButton;
    juce::TextEditor* const separatorFields[3] = { &separatorField1, &separatorField2, &separatorField3 };

    // Declared after the controls, so they are destroyed first: the destructor
    // detaches them.
    corvane::ui::dialog_style::DialogButtonLookAndFeel buttonLookAndFeel;
    PanelComboBoxLookAndFeel comboLookAndFeel { juce::Colour (0xffc88c46u) };

    juce::String exampleName;
    ApplyCallback onApply;
    SaveSection saveSection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleMapAutomapPromptComponent)
};

namespace sample_map_transform_actions
{
// Opens the prompt as a modal titled dialog "Automap by File Name" centred on the
// context. Returns the dialog, or null while the application shuts down (nothing
// opens then).
juce::DialogWindow* promptAutomapSelectedRegionsByNoteName (const SampleMapAutomapPromptValues& values,
                                                            const juce::String& exampleName,
                                                            juce::Component* context,
                                                            SampleMapAutomapPromptComponent::ApplyCallback onApply,
                                                            SampleMapAutomapPromptComponent::SaveSection saveSection);
} // namespace sample_map_transform_actions
