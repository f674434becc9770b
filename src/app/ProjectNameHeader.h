#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The header panel with the editable project name. The main component reads and
// writes the name through nameEditor. Message thread only.
class ProjectNameHeader : public juce::Component
{
public:
    ProjectNameHeader();
    ~ProjectNameHeader() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    // The header's typeface ("Menlo" on macOS; the platform's monospaced font here).
    static juce::Font makeFont (float height);

    static constexpr float fontHeight = 12.5f;

    juce::TextEditor nameEditor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectNameHeader)
};
