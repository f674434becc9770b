// "Update SFZ" as the main component installs it: the menu item's enable rule, the
// command through the menu, the outcome (a prompt on failure, the recent files on
// success) and the project's saved state, which the update leaves alone.

#include "app/MainComponentFakes.h"
#include "app/MainComponentSourceSfzUpdate.h"
#include "app/CorvaneMenuCommands.h"
#include "app/SettingsTestFolder.h"
#include "TestScratchFolder.h"
#include "model/SampleMapModes.h"
#include "model/SampleMapRegionConversion.h"
#include "samplemap/SampleMapView.h"
#include "ui/CenteredMessagePrompt.h"
#include "ui/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using corvane::test::SettingsTestFolder;
using main_component_test::FakeParts;

constexpr int updateSfzCommand = 9476;

bool menuItemEnabled (const MainComponent& main)
{
    return main_component_test::commandEnabled (&main, updateSfzCommand);
}

// One instrument with one region on a small WAV file, and the region linked to it.
struct Linked
{
    juce::File folder = test_scratch::freshFolder ("main-sfz-update");
    juce::File sfz = folder.getChildFile ("one.sfz");
    juce::File wav = folder.getChildFile ("a.wav");
    const std::string text = "<region> sample=a.wav lokey=60 hikey=60 pitch_keycenter=60 lovel=0 hivel=127\r\n";

    Linked()
    {
        EXPECT_TRUE (sfz.replaceWithData (text.data(), text.size()));
        EXPECT_TRUE (wav.replaceWithData ("not read", 8));
    }

    SampleMapRegion region() const
    {
        SampleMapRegion r;
        r.filePath = wav.getFullPathName();
        r.name = "a";
        r.lowNote = r.highNote = r.rootNote = 60;
        r.highVelocity = 127;
        r.source.kind = (int) SampleMapSourceKind::sfzSample;
        r.source.sourceFilePath = sfz.getFullPathName();
        r.source.sourceId = "0";
        return r;
    }

    std::string bytes() const { return test_scratch::bytesOf (sfz); }
};
} // namespace

TEST (MainComponentSourceSfzUpdate, TheMenuItemFollowsTheFirstLinkedRegionAndRunsTheUpdate)
{
    SettingsTestFolder settings;
    Linked linked;
    FakeParts fakes;
    auto parts = fakes.make();

    SampleMapProjectState state;
    juce::StringArray failures;
    juce::Array<juce::File> updated;
    main_component_source_sfz_update::Services services;
    services.capture = [&state]
    { return state; };
    services.showFailure = [&failures] (const juce::String& message)
    { failures.add (message); };
    services.onUpdated = [&updated] (const juce::File& file)
    { updated.add (file); };
    juce::StringArray questions;
    std::function<void (bool)> answer;
    services.askToReplace = [&] (const juce::String& message, std::function<void (bool)> replace)
    {
        questions.add (message);
        answer = std::move (replace);
    };
    parts.sourceSfzUpdate = std::make_unique<main_component_source_sfz_update::SourceSfzUpdate> (std::move (services));
    auto main = std::make_unique<MainComponent> (std::move (parts));

    // No regions: disabled. A linked region whose SFZ exists: enabled, also on the
    // Creator page. Its SFZ gone: disabled.
    EXPECT_FALSE (menuItemEnabled (*main));
    state.regions.add (sample_map_region_conversion::toProjectState (linked.region()));
    EXPECT_TRUE (menuItemEnabled (*main));
    main->setSelectedTab (SampleEditorTabBar::creator);
    EXPECT_TRUE (menuItemEnabled (*main));
    main->setSelectedTab (SampleEditorTabBar::sampleMap);

    // Through the menu: the SFZ is rewritten with the new keys, its backup written, the
    // success reported once, and the project's saved state left alone.
    state.regions.getReference (0).lowNote = 55;
    fakes.log->clear();
    EXPECT_TRUE (corvane::menu_commands::perform (updateSfzCommand, main.get()));
    EXPECT_EQ (failures.joinIntoString ("|"), "");
    ASSERT_EQ (updated.size(), 1);
    EXPECT_EQ (updated[0], linked.sfz);
    EXPECT_EQ (linked.bytes(), "<group>\r\ngroup_label=\"Layer 1\"\r\n\r\n"
                               "<region> sample=a.wav lokey=55 hikey=60 pitch_keycenter=60 lovel=0 hivel=127\r\n\r\n");
    EXPECT_EQ (linked.folder.getChildFile ("one.sfz.bak").loadFileAsString().toStdString(), linked.text);
    for (const auto& line : *fakes.log)
        EXPECT_NE (line, "project.snapshot");

    // A failure is reported and changes nothing.
    const auto before = linked.bytes();
    state.regions.getReference (0).source.sourceId = "4";
    main->updateSourceSfz();
    EXPECT_EQ (failures.joinIntoString ("|"), "A source SFZ region index is no longer valid: 4");
    EXPECT_EQ (updated.size(), 1);
    EXPECT_EQ (linked.bytes(), before);

    // The id with a letter is no link: disabled, and the command says so.
    state.regions.getReference (0).source.sourceId = "12a";
    EXPECT_FALSE (menuItemEnabled (*main));
    main->updateSourceSfz();
    EXPECT_EQ (failures[1], "This sample map is not linked to a source SFZ.");

    // A read-only SFZ: the question first; "Cancel" writes nothing, "Replace" updates
    // it and it stays read-only.
    state.regions.getReference (0).source.sourceId = "0";
    state.regions.getReference (0).lowNote = 57;
    ASSERT_EQ (::chmod (linked.sfz.getFullPathName().toRawUTF8(), 0444), 0);
    const auto readOnlyBytes = linked.bytes();
    main->updateSourceSfz();
    ASSERT_EQ (questions.size(), 1);
    EXPECT_EQ (questions[0], "The file \"one.sfz\" is read-only.\n\nDo you want to replace it?");
    std::exchange (answer, nullptr) (false);
    EXPECT_EQ (linked.bytes(), readOnlyBytes);
    EXPECT_EQ (updated.size(), 1);

    main->updateSourceSfz();
    ASSERT_EQ (questions.size(), 2);
    std::exchange (answer, nullptr) (true);
    EXPECT_EQ (failures.size(), 2);
    ASSERT_EQ (updated.size(), 2);
    EXPECT_NE (linked.bytes().find ("lokey=57"), std::string::npos);
    struct stat info
    {};
    ASSERT_EQ (::stat (linked.sfz.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0444u);

    main.reset();
    EXPECT_TRUE (dialog_test::drainPostedMessages());
}

TEST (MainComponentSourceSfzUpdate, TheMainComponentWiresItOnThePage)
{
    SettingsTestFolder settings;
    Linked linked;
    FakeParts fakes;
    auto parts = fakes.make();
    auto page = std::make_unique<SampleMapView>();
    auto* view = page.get();
    parts.sampleMapPage = std::move (page);
    auto main = std::make_unique<MainComponent> (std::move (parts));
    main->setSize (1500, 1006);

    EXPECT_FALSE (main->canUpdateSourceSfz());
    EXPECT_FALSE (menuItemEnabled (*main));
    view->getMutableRegions().add (linked.region());
    EXPECT_TRUE (menuItemEnabled (*main));

    // Success: the file is updated, heads the recent files, and no prompt shows.
    view->getMutableRegions().getReference (0).highNote = 64;
    view->getMutableLayers().getReference (0).name = "Keys";
    fakes.log->clear();
    main->updateSourceSfz();
    EXPECT_EQ (linked.bytes(), "<group>\r\ngroup_label=\"Keys\"\r\n\r\n"
                               "<region> sample=a.wav lokey=60 hikey=64 pitch_keycenter=60 lovel=0 hivel=127\r\n\r\n");
    ASSERT_FALSE (main->getRecentProjects().isEmpty());
    EXPECT_EQ (main->getRecentProjects()[0], linked.sfz);
    EXPECT_EQ (dialog_test::onlyOpenDialog(), nullptr);
    for (const auto& line : *fakes.log)
        EXPECT_NE (line, "project.snapshot");

    // Failure: the prompt "Update SFZ" with the message, and the file as it was.
    const auto before = linked.bytes();
    ASSERT_TRUE (linked.wav.deleteFile());
    main->updateSourceSfz();
    auto* prompt = dialog_test::contentOf<corvane::ui::CenteredMessagePromptContent> (dialog_test::onlyOpenDialog());
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getTitleLabel().getText(), "Update SFZ");
    EXPECT_EQ (prompt->getMessageLabel().getText(), "A region sample file is missing: a");
    EXPECT_EQ (linked.bytes(), before);
    prompt->getButton().triggerClick();
    EXPECT_TRUE (dialog_test::pumpUntil ([]
                                         { return dialog_test::onlyOpenDialog() == nullptr; }));

    // A read-only SFZ: the choice box "Update SFZ"; Escape cancels, "Replace" updates.
    ASSERT_TRUE (linked.wav.replaceWithData ("not read", 8));
    ASSERT_EQ (::chmod (linked.sfz.getFullPathName().toRawUTF8(), 0444), 0);
    view->getMutableRegions().getReference (0).highNote = 66;
    for (const bool replace : { false, true })
    {
        SCOPED_TRACE (replace ? "Replace" : "Escape");
        main->updateSourceSfz();
        juce::Component::SafePointer<juce::AlertWindow> box (dynamic_cast<juce::AlertWindow*> (dialog_test::onlyOpenDialog()));
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), "Update SFZ");
        if (replace)
            box->triggerButtonClick ("Replace");
        else
            EXPECT_TRUE (static_cast<juce::Component*> (box.getComponent())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                             { return box == nullptr; }));
        // The answer is acted on in what the closing posted.
        ASSERT_TRUE (dialog_test::drainPostedMessages());
        EXPECT_EQ (linked.bytes().find ("hikey=66") != std::string::npos, replace);
    }

    main.reset();
    EXPECT_TRUE (dialog_test::drainPostedMessages());
}
