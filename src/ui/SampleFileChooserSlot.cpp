#include "ui/SampleFileChooserSlot.h"

namespace sample_map_import_export_ui
{
JuceFileChooserSlot::JuceFileChooserSlot (bool useNative)
    : useNativeDialogs (useNative)
{
}

JuceFileChooserSlot::~JuceFileChooserSlot() = default;

void JuceFileChooserSlot::open (const FileChooserRequest& request, Completion onClosed)
{
    // The chooser open before is destroyed first; it never calls back.
    chooser.reset();
    chooser = std::make_unique<juce::FileChooser> (request.title, request.initialLocation, request.patterns,
                                                   useNativeDialogs);
    auto* launched = chooser.get();

    launched->launchAsync (request.flags, [this, launched, onClosed = std::move (onClosed)] (const juce::FileChooser& closed)
                           {
        const auto chosen = closed.getResults();

        // The slot lets go of the chooser before the answer runs, so the answer may open
        // the next chooser in the same slot. The framework touches the chooser no more
        // once this callback returns, so it is destroyed at the end of it.
        std::unique_ptr<juce::FileChooser> finished;

        if (chooser.get() == launched)
            finished = std::move (chooser);

        if (onClosed)
            onClosed (chosen); });
}

bool JuceFileChooserSlot::isOpen() const
{
    return chooser != nullptr;
}

void JuceFileChooserSlot::close()
{
    chooser.reset();
}
} // namespace sample_map_import_export_ui
