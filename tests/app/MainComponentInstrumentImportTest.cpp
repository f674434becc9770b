#include "app/MainComponentFakes.h"
#include "app/SettingsTestFolder.h"
#include "model/SampleFileTestSupport.h"
#include "samplemap/SampleMapPageTestSupport.h"
#include "ui/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// The main component with the real Sample Map page: .sfz and .sf2 files that reach
// openRecentFile (command line, hand-over, drop, recent files) are imported on the
// Sample Map page, shown first, behind its progress window; a failed import is
// reported and counts as not opened once it has answered. The File menu's import
// items act only while the page is shown.

using corvane::test::SettingsTestFolder;

namespace
{
class MainComponentInstrumentImport : public dialog_test::DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        auto parts = fakes.make();
        // The import subsystem fills these itself; the fakes' recorders are dropped.
        parts.importActions = {};
        auto realPage = sample_map_page_test::makePage();
        page = realPage.get();
        page->showMessage = [this] (const juce::String& title, const juce::String& text)
        { messages.add (title + ": " + text); };
        parts.sampleMapPage = std::move (realPage);
        main = std::make_unique<MainComponent> (std::move (parts));
        // Listens in place of the main component's own handler, which names the project
        // and keeps the recent files: what the page tells is the subject here.
        page->getInstrumentImports().onInstrumentFileImported = [this] (const juce::File& file, bool adopt)
        { told.add (file.getFileName() + (adopt ? " adopt" : "")); };
        folder = test_scratch::freshFolder ("main-instrument-import");
    }

    void TearDown() override
    {
        main.reset();
        DialogTest::TearDown();
    }

    juce::File writeSfz (const juce::String& name, const juce::String& text)
    {
        sample_file_test::writeBytes (folder.getChildFile ("a.wav"), sample_file_test::simpleWav (1, 44100, 300));
        const auto file = folder.getChildFile (name);
        file.replaceWithText (text);
        return file;
    }

    // Opens the file and waits for the import's answer: whether it opened.
    std::optional<bool> open (const juce::File& file)
    {
        auto answer = std::make_shared<std::optional<bool>>();
        const bool underWay = main->openRecentFile (file, [answer] (bool opened)
                                                    { *answer = opened; });
        EXPECT_TRUE (underWay) << "an import behind its window counts as opened until it answers";
        if (! dialog_test::pumpUntil ([answer]
                                      { return answer->has_value(); },
                                      importDeadlineMs))
            return std::nullopt;
        // The progress window is gone by the time the answer arrives.
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
        return *answer;
    }

    static constexpr int importDeadlineMs = 30000;

    SettingsTestFolder settings;
    main_component_test::FakeParts fakes;
    SampleMapView* page = nullptr;
    std::unique_ptr<MainComponent> main;
    juce::StringArray messages, told;
    juce::File folder;
};

TEST_F (MainComponentInstrumentImport, OpenedFilesAreImportedOnTheSampleMapPage)
{
    const auto good = writeSfz ("Good.sfz", "<region> sample=a.wav key=60\n<region> sample=a.wav key=62\n");
    const auto broken = writeSfz ("Broken.sfz", "<region> key=60\n");
    const auto notSf2 = folder.getChildFile ("Broken.sf2");
    notSf2.replaceWithText ("RIFF");

    // From the Creator page: the Sample Map page is shown and the instrument imported
    // into the empty map without a question.
    main->setSelectedTab (SampleEditorTabBar::creator);
    EXPECT_EQ (open (good), std::optional<bool> (true));
    EXPECT_TRUE (main->isSampleMapPageShown());
    EXPECT_EQ (page->getRegions().size(), 2);
    EXPECT_EQ (told, juce::StringArray ("Good.sfz adopt"));
    EXPECT_EQ (dialog_test::onlyOpenDialog(), nullptr);

    // Failures: reported under the importer's title, not opened, nothing changed.
    const int undoDepth = page->getUndoStack().size();
    EXPECT_EQ (open (broken), std::optional<bool> (false));
    EXPECT_EQ (open (notSf2), std::optional<bool> (false));
    ASSERT_EQ (messages.size(), 2) << messages.joinIntoString ("\n").toStdString();
    EXPECT_TRUE (messages[0].startsWith ("Import SFZ: ")) << messages[0];
    EXPECT_TRUE (messages[1].startsWith ("Import SF2: ")) << messages[1];
    EXPECT_EQ (page->getRegions().size(), 2);
    EXPECT_EQ (page->getUndoStack().size(), undoDepth);
    EXPECT_EQ (told.size(), 1);
}

TEST_F (MainComponentInstrumentImport, ADropOpensTheFirstInstrumentThatImports)
{
    const auto broken = writeSfz ("Broken.sfz", "<region> key=60\n");
    const auto good = writeSfz ("Good.sfz", "<group> group_label=Drop\n<region> sample=a.wav key=40\n");
    const auto later = writeSfz ("Later.sfz", "<region> sample=a.wav key=50\n");

    // The broken one is reported and skipped; the good one opens; the drop ends there.
    // Each waits behind its progress window for the one before to fail.
    ASSERT_TRUE (main->isInterestedInFileDrag ({ broken.getFullPathName(), good.getFullPathName() }));
    main->filesDropped ({ broken.getFullPathName(), good.getFullPathName(), later.getFullPathName() }, 10, 10);
    ASSERT_TRUE (dialog_test::pumpUntil ([this]
                                         { return told.size() == 1; },
                                         importDeadlineMs));
    ASSERT_TRUE (dialog_test::pumpUntil ([]
                                         { return juce::Component::getCurrentlyModalComponent() == nullptr; },
                                         importDeadlineMs));
    ASSERT_TRUE (dialog_test::drainPostedMessages());

    ASSERT_EQ (messages.size(), 1) << messages.joinIntoString ("\n").toStdString();
    EXPECT_TRUE (messages[0].startsWith ("Import SFZ: ")) << messages[0];
    ASSERT_EQ (page->getRegions().size(), 1);
    EXPECT_EQ (page->getRegions()[0].lowNote, 40);
    ASSERT_EQ (page->getLayers().size(), 1);
    EXPECT_EQ (page->getLayers()[0].name, "Drop");
    EXPECT_EQ (told, juce::StringArray ("Good.sfz adopt"));
}

TEST_F (MainComponentInstrumentImport, TheImportItemsActOnlyOnTheSampleMapPage)
{
    auto* imports = main->getCommandTargets().imports;
    ASSERT_NE (imports, nullptr);
    using Format = InstrumentImportCommands::Format;
    EXPECT_TRUE (imports->canImportInstrument (Format::sfz));
    EXPECT_TRUE (imports->canImportInstrument (Format::sf2));
    EXPECT_TRUE (imports->canImportInstrument (Format::perrowNative));

    // On the Creator page the items do nothing: no chooser opens.
    main->setSelectedTab (SampleEditorTabBar::creator);
    imports->importInstrument (Format::sfz);
    imports->importInstrument (Format::sf2);
    imports->importInstrument (Format::perrowNative);
    EXPECT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_EQ (dialog_test::onlyOpenDialog(), nullptr);
    EXPECT_TRUE (messages.isEmpty());
    EXPECT_TRUE (main->getSelectedTab() == SampleEditorTabBar::creator);
}
} // namespace
