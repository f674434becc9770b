#pragma once

// A chooser slot that opens no dialog (the test answers the request itself) and a
// remembered-folder store in memory, for the sample file prompts.

#include "ui/SampleMapImportExportUI.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace sample_prompt_test
{
using sample_map_import_export_ui::ChooserPurpose;
using sample_map_import_export_ui::FileChooserRequest;

class RecordingChooserSlot final : public sample_map_import_export_ui::FileChooserSlot
{
public:
    void open (const FileChooserRequest& request, Completion onClosed) override
    {
        requests.push_back (request);
        pending = std::move (onClosed);
    }

    bool isOpen() const override { return pending != nullptr; }
    void close() override { pending = nullptr; }

    // The user closes the open chooser with these files (none: cancel).
    void answer (const juce::Array<juce::File>& chosen)
    {
        ASSERT_TRUE (isOpen());
        auto completion = std::exchange (pending, nullptr);
        completion (chosen);
    }

    // The user chooses this file; an empty path cancels.
    void answerFile (const juce::File& file)
    {
        answer (file.getFullPathName().isEmpty() ? juce::Array<juce::File>() : juce::Array<juce::File> { file });
    }

    const FileChooserRequest& last() const { return requests.back(); }

    std::vector<FileChooserRequest> requests;

private:
    Completion pending;
};

struct MemoryFolders
{
    std::map<ChooserPurpose, juce::File> defaults {
        { ChooserPurpose::importFiles, juce::File ("/Remembered/Import") },
        { ChooserPurpose::exportFiles, juce::File ("/Out") },
        { ChooserPurpose::perrowNativeSampleMaps, juce::File ("/Remembered/Maps") },
    };
    std::vector<std::pair<juce::File, ChooserPurpose>> remembered;

    sample_map_import_export_ui::RememberedFolders store()
    {
        return { [this] (ChooserPurpose purpose)
                 { return defaults[purpose]; },
                 [this] (const juce::File& chosen, ChooserPurpose purpose)
                 { remembered.emplace_back (chosen, purpose); } };
    }
};
} // namespace sample_prompt_test
