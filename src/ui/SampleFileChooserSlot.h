#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace sample_map_import_export_ui
{
// What a file chooser is opened with.
struct FileChooserRequest
{
    juce::String title;
    juce::File initialLocation;
    juce::String patterns; // "*.wav;*.aif"; empty for none
    int flags = 0;         // juce::FileBrowserComponent flags
};

// The place a prompt opens its file chooser in. The owner (the Sample Map page keeps one
// for all its prompts) keeps the open chooser alive while it is shown; a chooser opened
// into a slot replaces the one open there, which is closed without an answer. Tests
// pass their own slot and answer the request themselves, so no dialog (and, on Linux,
// no outside dialog program) is started. Message thread only.
class FileChooserSlot
{
public:
    // The chosen files; empty when the user cancelled.
    using Completion = std::function<void (const juce::Array<juce::File>& chosen)>;

    virtual ~FileChooserSlot() = default;

    // Opens a chooser and returns at once. onClosed runs once, on the message thread,
    // when the user closes it, after the slot has let go of the chooser; never when the
    // chooser was replaced or the slot closed or destroyed first.
    virtual void open (const FileChooserRequest& request, Completion onClosed) = 0;

    // Whether a chooser is open.
    virtual bool isOpen() const = 0;

    // Closes the open chooser, if any, without an answer.
    virtual void close() = 0;
};

// The slot over the framework's asynchronous juce::FileChooser.
class JuceFileChooserSlot final : public FileChooserSlot
{
public:
    // With useNativeDialogs the framework's default applies (on Linux an outside dialog
    // program when one is installed); without, the framework's own dialog window opens.
    explicit JuceFileChooserSlot (bool useNativeDialogs = true);
    ~JuceFileChooserSlot() override;

    void open (const FileChooserRequest& request, Completion onClosed) override;
    bool isOpen() const override;
    void close() override;

private:
    const bool useNativeDialogs;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE (JuceFileChooserSlot)
};
} // namespace sample_map_import_export_ui
