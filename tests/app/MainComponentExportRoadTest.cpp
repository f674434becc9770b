// The export road in a main component with the real Sample Map page: WAV files dropped
// on the window become regions; the File menu's export action opens the real export
// dialog, whose options are set with its own controls; the chooser (a test seam)
// names a new folder; the real progress window runs the export; the SFZ, the rendered
// samples and a SoundFont 2 that FluidSynth loads are there afterwards. A second
// Export while the dialog is open replaces that dialog; a second export into the same
// place goes through the real replace prompt.

#include "app/CorvaneAppSettingsStore.h"
#include "app/CorvaneMenuBar.h"
#include "app/MainComponentExport.h"
#include "app/MainComponentFakes.h"
#include "app/SettingsTestFolder.h"
#include "app/CorvaneExportDialog.h"
#include "export/CorvaneSf2WriterTestSupport.h"
#include "export/ExportTestSupport.h"
#include "samplemap/SampleMapView.h"
#include "ui/CenteredMessagePrompt.h"
#include "ui/DialogTestSupport.h"
#include "ui/SampleFilePromptTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using sample_map_import_export_ui::FileChooserRequest;

using AnsweringSlot = sample_prompt_test::RecordingChooserSlot;

// Sets a toggle of the dialog the way a click does, and waits for it.
void setToggle (juce::Button& toggle, bool on)
{
    if (toggle.getToggleState() == on)
        return;

    toggle.triggerClick();
    EXPECT_TRUE (dialog_test::pumpUntil ([&]
                                         { return toggle.getToggleState() == on; }))
        << toggle.getButtonText();
}

class MainComponentExportRoad : public dialog_test::DialogTest
{
};
} // namespace

TEST_F (MainComponentExportRoad, DroppedSamplesExportThroughTheCommandIntoANewFolder)
{
    corvane::test::SettingsTestFolder settings;
    const auto root = test_scratch::freshFolder ("export-road");
    juce::StringArray dropped;

    for (const auto& [name, frames] : { std::pair { "Piano A", 3000 }, std::pair { "Piano B", 2500 }, std::pair { "Piano C", 2000 } })
    {
        const auto file = root.getChildFile ("samples").getChildFile (juce::String (name) + ".wav");
        ASSERT_TRUE (export_test::writeWav (file, export_test::rampChannels (1, frames), 44100, 16));
        dropped.add (file.getFullPathName());
    }

    // The arranger's sample-maps folder, as the settings hold it when the window opens.
    const auto arrangerMaps = root.getChildFile ("Arranger").getChildFile ("SampleMaps");
    juce::XmlElement arrangerSection ("PerrowNativeSettings");
    arrangerSection.setAttribute ("sampleMapsPath", arrangerMaps.getFullPathName());
    ASSERT_TRUE (corvane::app_settings_store::saveSection (arrangerSection));

    main_component_test::FakeParts fakes;
    auto parts = fakes.make();
    auto page = std::make_unique<SampleMapView>();
    auto* view = page.get();
    parts.sampleMapPage = std::move (page);
    auto main = std::make_unique<MainComponent> (std::move (parts));
    dialog_test::HostWindow window ({ 40, 40, 1500, 1006 });
    window.setContentNonOwned (main.get(), false);

    // The drop, as the window receives it.
    main->filesDropped (dropped, 300, 300);
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return view->getRegions().size() == 3; },
                                         30000))
        << view->getRegions().size();

    auto* command = main->getExportCommand();
    ASSERT_NE (command, nullptr);
    auto slot = std::make_unique<AnsweringSlot>();
    auto* chooser = slot.get();
    command->setChooser (std::move (slot));

    // File > Export, then the dialog: SFZ, SF2, the arranger's maps and samples, 16-bit
    // (SF2 needs it).
    const auto runExportDialog = [&]
    {
        ASSERT_NE (main->getCommandTargets().project, nullptr);
        main->getCommandTargets().project->exportProject();
        auto* content = dialog_test::contentOf<corvane::ui::CorvaneExportDialogContent> (dialog_test::onlyOpenDialog());
        ASSERT_NE (content, nullptr);
        content->getBitDepthBox().setSelectedId (16, juce::sendNotificationSync);
        setToggle (content->getSmpToggle(), false);
        setToggle (content->getSfzToggle(), true);
        setToggle (content->getSf2Toggle(), true);
        setToggle (content->getSamplesToggle(), true);
        setToggle (content->getMsampToggle(), true);
        const auto chosen = content->buildSettings();
        ASSERT_TRUE (chosen.exportSfz && chosen.exportSf2 && chosen.exportSamples && chosen.exportPerrowNative && ! chosen.exportSmp);
        content->getExportButton().triggerClick();
        ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                             { return chooser->isOpen(); },
                                             10000));
        EXPECT_EQ (chooser->requests.back().title, "Save project export as...");
    };

    const auto target = root.getChildFile ("exports").getChildFile ("Piano Set");
    // The export ends with the message naming each folder written, since the arranger's
    // maps went outside the chosen one; it is read, pictured and dismissed.
    juce::String closingMessage;
    const auto waitForExport = [&] (const juce::File& lastFile)
    {
        corvane::ui::CenteredMessagePromptContent* closing = nullptr;
        const bool shown = dialog_test::pumpUntil ([&]
                                                   {
            closing = dialog_test::contentOf<corvane::ui::CenteredMessagePromptContent> (dialog_test::onlyOpenDialog());
            return lastFile.existsAsFile() && closing != nullptr; },
                                                   60000);
        if (! shown)
            return false;
        closingMessage = closing->getMessageLabel().getText();
        dialog_test::writeScreenshot (*dialog_test::onlyOpenDialog(), "export-closing-message-names-the-arranger-folder", "page");
        closing->getButton().triggerClick();
        return dialog_test::pumpUntil ([&]
                                       { return dialog_test::onlyOpenDialog() == nullptr
                                                && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; },
                                       60000);
    };
    const auto expectedClosing = "Export finished.\nWAV files went to " + target.getChildFile ("Piano Set Samples").getFullPathName()
                                 + ".\nSFZ and SF2 files went to " + target.getFullPathName() + ".\nMSAMP files went to "
                                 + arrangerMaps.getFullPathName() + ".\nMSPL files went to "
                                 + arrangerMaps.getSiblingFile ("Samples").getFullPathName() + ".";

    // A second Export while the dialog is open closes the first one and opens another.
    main->getCommandTargets().project->exportProject();
    juce::Component::SafePointer<juce::TopLevelWindow> first (dialog_test::onlyOpenDialog());
    ASSERT_NE (first, nullptr);
    main->getCommandTargets().project->exportProject();
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return first == nullptr; }));
    ASSERT_NE (dialog_test::onlyOpenDialog(), nullptr);
    dialog_test::contentOf<corvane::ui::CorvaneExportDialogContent> (dialog_test::onlyOpenDialog())->cancel();
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return dialog_test::onlyOpenDialog() == nullptr; }));
    EXPECT_FALSE (chooser->isOpen());

    EXPECT_FALSE (main->getStatusNotice().isVisible());
    runExportDialog();
    chooser->answerFile (target.getChildFile ("Piano Set.sfz"));
    ASSERT_TRUE (waitForExport (target.getChildFile ("Piano Set.sf2")));
    EXPECT_EQ (closingMessage, expectedClosing);

    // The window says that the export is done, over the page.
    EXPECT_TRUE (dialog_test::pumpUntil ([&]
                                         { return main->getStatusNotice().isShowing(); }));
    EXPECT_EQ (main->getStatusNotice().getText(), "Export finished.");

    EXPECT_EQ (export_test::entriesBelow (target),
               juce::StringArray ({ "Piano Set Samples", "Piano Set Samples/Piano A.wav", "Piano Set Samples/Piano B.wav",
                                    "Piano Set Samples/Piano C.wav", "Piano Set.sf2", "Piano Set.sfz" }));
    EXPECT_EQ (main->getExportSettings().exportSf2, true); // the confirmed options are the current ones

    // The arranger's map in its folder of the settings, its payload in "Samples" beside
    // it, embedding the three rendered samples unchanged.
    EXPECT_EQ (export_test::entriesBelow (arrangerMaps), juce::StringArray ({ "Piano Set.msamp" }));
    const auto payload = test_scratch::bytesOf (arrangerMaps.getSiblingFile ("Samples").getChildFile ("Piano Set.mspl"));
    for (const char* sample : { "Piano Set Samples/Piano A.wav", "Piano Set Samples/Piano B.wav", "Piano Set Samples/Piano C.wav" })
        EXPECT_NE (payload.find (test_scratch::bytesOf (target.getChildFile (sample))), std::string::npos) << sample;

    const auto sfz = target.getChildFile ("Piano Set.sfz").loadFileAsString();
    for (const char* sample : { "sample=Piano A.wav", "sample=Piano B.wav", "sample=Piano C.wav" })
        EXPECT_TRUE (sfz.contains (sample)) << sfz;

    juce::String complaints;
    EXPECT_TRUE (sf2_writer_test::fluidSynthLoads (target.getChildFile ("Piano Set.sf2"), complaints)) << complaints;
    EXPECT_TRUE (complaints.isEmpty()) << complaints;
    EXPECT_TRUE (export_test::readWithSndfile (target.getChildFile ("Piano Set Samples/Piano A.wav")).opened);

    // Again into the same place: the real replace prompt lists what is there.
    const auto notes = target.getChildFile ("Piano Set Samples/notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("mine"));
    const auto oldBank = target.getChildFile ("Piano Set.sf2").getLastModificationTime();
    runExportDialog();
    chooser->answerFile (target.getChildFile ("Piano Set.sfz"));

    juce::AlertWindow* prompt = nullptr;
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         {
        prompt = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
        return prompt != nullptr; },
                                         10000));
    EXPECT_EQ (prompt->getName(), "Replace Existing Export?");
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_TRUE (dialog_test::writeScreenshot (*prompt, "replace-prompt-from-the-command", "export").existsAsFile());

    juce::TextButton* replace = nullptr;
    for (auto* child : prompt->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Replace")
            replace = button;
    ASSERT_NE (replace, nullptr);
    target.getChildFile ("Piano Set.sf2").setLastModificationTime (oldBank - juce::RelativeTime::hours (1));
    replace->triggerClick();

    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return target.getChildFile ("Piano Set.sf2").getLastModificationTime() > oldBank - juce::RelativeTime::minutes (30); },
                                         60000));
    // The progress window has gone, so the export has returned and handed over.
    ASSERT_TRUE (waitForExport (target.getChildFile ("Piano Set.sf2")));
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_EQ (notes.loadFileAsString(), "mine");
    EXPECT_EQ (export_test::entriesBelow (target),
               juce::StringArray ({ "Piano Set Samples", "Piano Set Samples/Piano A.wav", "Piano Set Samples/Piano B.wav",
                                    "Piano Set Samples/Piano C.wav", "Piano Set Samples/notes.txt", "Piano Set.sf2", "Piano Set.sfz" }));
    EXPECT_TRUE (sf2_writer_test::fluidSynthLoads (target.getChildFile ("Piano Set.sf2"), complaints)) << complaints;

    window.clearContentComponent();
    main.reset();
    EXPECT_TRUE (dialog_test::drainPostedMessages());
}

// File > Export follows the map: disabled while it holds no region (and the export
// then opens nothing), enabled once a region is there, disabled again when the last
// one is gone.
TEST_F (MainComponentExportRoad, ExportIsEnabledExactlyWhileTheMapHoldsARegion)
{
    corvane::test::SettingsTestFolder settings;
    const auto root = test_scratch::freshFolder ("export-enable");
    const auto sample = root.getChildFile ("Kick.wav");
    ASSERT_TRUE (export_test::writeWav (sample, export_test::rampChannels (1, 2000), 44100, 16));

    main_component_test::FakeParts fakes;
    auto parts = fakes.make();
    auto page = std::make_unique<SampleMapView>();
    auto* view = page.get();
    parts.sampleMapPage = std::move (page);
    auto main = std::make_unique<MainComponent> (std::move (parts));
    dialog_test::HostWindow window ({ 40, 40, 1500, 1006 });
    window.setContentNonOwned (main.get(), false);
    juce::ApplicationCommandManager manager;

    const auto exportEnabled = [&]
    {
        const auto menu = corvane::menu_bar::getMenuForIndex (0, main.get(), manager);

        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID == corvane::menu_bar::exportProject)
                return it.getItem().isEnabled;

        ADD_FAILURE() << "File > Export is missing";
        return false;
    };

    EXPECT_FALSE (exportEnabled());
    // The command opens its dialog before it returns; on an empty map it opens none.
    main->getCommandTargets().project->exportProject();
    EXPECT_EQ (dialog_test::onlyOpenDialog(), nullptr);

    main->filesDropped ({ sample.getFullPathName() }, 300, 300);
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return view->getRegions().size() == 1; },
                                         30000));
    EXPECT_TRUE (exportEnabled());

    view->getMenuCommands().selectAllRegions();
    view->getMenuCommands().removeSelectedRegions();
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return view->getRegions().isEmpty(); }));
    EXPECT_FALSE (exportEnabled());
}
