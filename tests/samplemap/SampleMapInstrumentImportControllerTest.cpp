#include "samplemap/SampleMapInstrumentImportController.h"
#include "ui/SampleFilePromptTestSupport.h"

#include <gtest/gtest.h>

// The choosers of "Import SFZ" and "Import SF2": their requests, the remembered import
// folder, and that only a chosen file goes on (a cancel does nothing).

namespace
{
using sample_prompt_test::MemoryFolders;
using sample_prompt_test::RecordingChooserSlot;

TEST (SampleMapInstrumentImportController, TheChoosersOfBothImports)
{
    struct Case
    {
        const char* title;
        const char* patterns;
        void (SampleMapInstrumentImportController::*prompt) (sample_map_import_export_ui::FileCallback);
    };

    const Case cases[] = {
        { "Import SFZ", "*.sfz", &SampleMapInstrumentImportController::promptImportSfz },
        { "Import SF2", "*.sf2", &SampleMapInstrumentImportController::promptImportSf2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        RecordingChooserSlot slot;
        MemoryFolders folders;
        SampleMapInstrumentImportController controller (slot, folders.store(), [] (juce::Component*, const juce::String&, const juce::String&) {});
        juce::Array<juce::File> chosen;
        const auto onChosen = [&chosen] (const juce::File& file)
        { chosen.add (file); };

        // Cancelled: nothing goes on, nothing is remembered.
        (controller.*c.prompt) (onChosen);
        ASSERT_TRUE (slot.isOpen());
        EXPECT_EQ (slot.last().title, c.title);
        EXPECT_EQ (slot.last().patterns, c.patterns);
        EXPECT_EQ (slot.last().initialLocation, juce::File ("/Remembered/Import"));
        EXPECT_EQ (slot.last().flags, sample_map_import_export_ui::loadSingleFileFlags);
        slot.answer ({});
        EXPECT_TRUE (chosen.isEmpty());
        EXPECT_TRUE (folders.remembered.empty());

        // Chosen: the file goes on and its folder is remembered for imports.
        const juce::File file ("/Instruments/Keys/Piano" + juce::String (c.patterns).substring (1));
        (controller.*c.prompt) (onChosen);
        slot.answer ({ file });
        EXPECT_EQ (chosen, juce::Array<juce::File> { file });
        ASSERT_EQ (folders.remembered.size(), 1u);
        EXPECT_EQ (folders.remembered[0].second, sample_prompt_test::ChooserPurpose::importFiles);
        EXPECT_FALSE (slot.isOpen());
    }
}
} // namespace
