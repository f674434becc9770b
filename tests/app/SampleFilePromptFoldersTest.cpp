/*
 * Checks that the sample file prompts and the chooser state store share one remembered folder per
 * purpose. Answers given through a recording slot must show up in the store, and a later prompt
 * must start from the stored folder.
 */
#include "app/CorvaneFileChooserState.h"
#include "app/CorvaneSampleFilePromptFolders.h"
#include "app/SettingsTestFolder.h"
#include "ui/SampleFilePromptTestSupport.h"

#include <gtest/gtest.h>

namespace
{
namespace chooser = corvane::file_chooser_state;
using sample_map_import_export_ui::ChooserPurpose;

TEST (SampleFilePromptFolders, PromptsRememberAndOpenInTheStoresFolderOfTheSamePurpose)
{
    corvane::test::SettingsTestFolder settings;
    const auto kit = settings.getBase().getChildFile ("Kit");
    const auto renders = settings.getBase().getChildFile ("Renders");
    const auto maps = settings.getBase().getChildFile ("Maps");
    kit.createDirectory();
    renders.createDirectory();
    maps.createDirectory();

    const auto folders = chooser::rememberedFoldersForSamplePrompts();
    sample_prompt_test::RecordingChooserSlot slot;

    sample_map_import_export_ui::promptLoadSamples (slot, folders, {});
    // The two files lie in different folders and the first decides: imports are expected to
    // remember Kit, not Renders.
    slot.answer ({ kit.getChildFile ("a.wav"), renders.getChildFile ("b.wav") });
    sample_map_import_export_ui::promptSaveSamplesDirectory (slot, folders, {}, {});
    // A directory answer is remembered itself, not its parent.
    slot.answer ({ renders });
    // No prompt here; Set.msamp is never created, yet its parent Maps must be remembered.
    folders.rememberSelection (maps.getChildFile ("Set.msamp"), ChooserPurpose::perrowNativeSampleMaps);

    EXPECT_EQ (chooser::getDefaultDirectory (chooser::Purpose::importFiles), kit);
    EXPECT_EQ (chooser::getDefaultDirectory (chooser::Purpose::exportFiles), renders);
    EXPECT_EQ (chooser::getDefaultDirectory (chooser::Purpose::perrowNativeSampleMaps), maps);

    // The same folders object, made before any answer, must now give Kit, so it cannot hold a
    // snapshot taken at creation.
    sample_map_import_export_ui::promptLoadSamples (slot, folders, {});
    EXPECT_EQ (slot.last().initialLocation, kit);
    EXPECT_EQ (folders.getDefaultDirectory (ChooserPurpose::exportFiles), renders);
    slot.close();
}
} // namespace
