/*
 * Imports small native maps, written to a scratch folder, into a page and compares the kept layer
 * templates with the page's layers. Imports run inline, so one that needs no question is over when
 * the call returns; one into a map with content first opens a box, which the test answers by
 * button name while pumping messages. Messages and owner callbacks are collected as strings, so a
 * test can check both what was reported and that nothing else was. Templates and layers are
 * summarised in the same name and id form, which makes a template tied to the wrong layer visible.
 */
#include "samplemap/SampleMapPageTestSupport.h"

#include "TestScratchFolder.h"
#include "app/SettingsTestFolder.h"
#include "model/SampleFileTestSupport.h"
#include "msamp/PerrowNativeTestMaps.h"
#include "samplemap/SampleMapInstrumentImportController.h"
#include "ui/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

// The arranger's native sample maps into the Sample Map page: the layers replace an
// empty map at once, the templates follow the new layers' ids, "Add" to a map with
// content keeps no templates, a failed import or a cancel leaves the map alone, and an
// import's undo step gives back the templates the map held before.

using dialog_test::pumpUntil;
using sample_map_page_test::makePage;
using sample_map_page_test::runInstrumentImportsInline;

namespace
{

// The dialog base class frames the setup and teardown, so its own steps run before the page is
// made and after it is gone.
class SampleMapViewPerrowNativeImport : public dialog_test::DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        page = makePage();
        runInstrumentImportsInline (*page);
        // Title and text are joined into one entry, so a single comparison covers both.
        page->showMessage = [this] (const juce::String& title, const juce::String& text)
        { messages.add (title + ": " + text); };
        // Both callbacks write to the same list, which keeps their order and shows when one fires
        // in place of the other.
        page->getInstrumentImports().onInstrumentFileImported = [this] (const juce::File& file, bool adopt)
        { told.add (file.getFileName() + (adopt ? " adopt" : " keep")); };
        page->getInstrumentImports().onSeveralFilesReplacedMap = [this]
        { told.add ("several replaced"); };
        folder = test_scratch::freshFolder ("page-msamp-import");
    }

    void TearDown() override
    {
        // The page goes before the base class cleans up, and before the settings folder, which is
        // a member and lives until the fixture itself is destroyed.
        page.reset();
        DialogTest::TearDown();
    }

    // <stem>.msamp and <stem>.mspl side by side: one region per key in `roots`.
    juce::File writeMap (const juce::String& stem, std::vector<int> roots)
    {
        return perrow_native_test::writeMap (folder, stem, roots);
    }

    // A template named Strings on layer 3 reads "Strings@3", so a right name with a stale id still
    // fails a comparison.
    juce::StringArray templateSummary() const
    {
        juce::StringArray out;
        for (const auto& t : page->getInstrumentImports().getPerrowNativeLayerTemplates())
            out.add (t.layerName + "@" + juce::String (t.layerId));
        return out;
    }

    // Serves both as a picture of the map before and after an import and as the failure text
    // beside a template mismatch.
    juce::StringArray layerSummary() const
    {
        juce::StringArray out;
        for (const auto& l : page->getLayers())
            out.add (l.name + "@" + juce::String (l.id));
        return out;
    }

    corvane::test::SettingsTestFolder settings;
    std::unique_ptr<SampleMapView> page;
    juce::StringArray messages, told;
    juce::File folder;
};

// Covers both ways of replacing: without a question while the map is empty, and through the
// Replace button once it has content.
TEST_F (SampleMapViewPerrowNativeImport, OneMapReplacesAnEmptyMapAndItsTemplateTakesTheNewLayersId)
{
    bool finished = false;
    // The callback has already run when this returns, because the map is empty and the import runs
    // inline. The flag starts false, so it also proves that the import reported success.
    ASSERT_TRUE (page->getInstrumentImports().importPerrowNativeSampleMapFiles ({ writeMap ("Strings", { 60, 64 }) }, [&] (bool done)
                                                                                { finished = done; }));

    EXPECT_TRUE (finished);
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
    ASSERT_EQ (page->getLayers().size(), 1);
    EXPECT_EQ (page->getLayers()[0].name, "Strings");
    EXPECT_EQ (page->getRegions().size(), 2);
    EXPECT_EQ (templateSummary(), juce::StringArray ("Strings@" + juce::String (page->getLayers()[0].id)));
    EXPECT_EQ (told, juce::StringArray ("Strings.msamp adopt"));

    // Two maps: both layers replace the map, each template on its layer; no file named,
    // but the owner hears that the map was replaced.
    told.clear();
    // The Strings layer is still in the map, so this call returns true with the import still
    // waiting for an answer in the box.
    ASSERT_TRUE (page->getInstrumentImports().importPerrowNativeSampleMapFiles ({ writeMap ("Pads", { 48 }), writeMap ("Lead", { 72 }) }));
    ASSERT_TRUE (pumpUntil ([]
                            { return dialog_test::onlyOpenDialog() != nullptr; }));
    auto* box = dynamic_cast<juce::AlertWindow*> (dialog_test::onlyOpenDialog());
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Import MSAMP");
    box->triggerButtonClick ("Replace");
    ASSERT_TRUE (pumpUntil ([]
                            { return dialog_test::onlyOpenDialog() == nullptr; }));
    // The box being gone does not mean that the import is done; what the click posted has to run
    // before the layers are read.
    dialog_test::drainPostedMessages();

    ASSERT_EQ (page->getLayers().size(), 2);
    juce::StringArray expected;
    // The ids are read from the page, as the test relies only on each template matching its layer
    // and not on fixed numbers. The order follows the file list: Pads, then Lead.
    expected.add ("Pads@" + juce::String (page->getLayers()[0].id));
    expected.add ("Lead@" + juce::String (page->getLayers()[1].id));
    EXPECT_EQ (templateSummary(), expected)
        << layerSummary().joinIntoString (" ");
    EXPECT_EQ (told, juce::StringArray ("several replaced"));
}

// The first import leaves one template. Adding a second map drops that one as well and brings none
// of its own, although both layers stay.
TEST_F (SampleMapViewPerrowNativeImport, AddingToAMapWithContentKeepsNoTemplates)
{
    ASSERT_TRUE (page->getInstrumentImports().importPerrowNativeSampleMapFiles ({ writeMap ("Strings", { 60 }) }));
    ASSERT_EQ (templateSummary().size(), 1);

    ASSERT_TRUE (page->getInstrumentImports().importPerrowNativeSampleMapFiles ({ writeMap ("Brass", { 50 }) }));
    ASSERT_TRUE (pumpUntil ([]
                            { return dialog_test::onlyOpenDialog() != nullptr; }));
    auto* box = dynamic_cast<juce::AlertWindow*> (dialog_test::onlyOpenDialog());
    ASSERT_NE (box, nullptr);
    box->triggerButtonClick ("Add");
    ASSERT_TRUE (pumpUntil ([]
                            { return dialog_test::onlyOpenDialog() == nullptr; }));
    dialog_test::drainPostedMessages();

    EXPECT_EQ (page->getLayers().size(), 2);
    EXPECT_TRUE (templateSummary().isEmpty());
    EXPECT_EQ (told, juce::StringArray ({ "Strings.msamp adopt", "Brass.msamp keep" }));
}

TEST_F (SampleMapViewPerrowNativeImport, UndoOfAnImportGivesBackTheEarlierTemplates)
{
    ASSERT_TRUE (page->getInstrumentImports().importPerrowNativeSampleMapFiles ({ writeMap ("Strings", { 60 }) }));
    const auto before = templateSummary();
    ASSERT_EQ (before.size(), 1);

    // Any later import drops the templates in its own undo step.
    SampleMapImportedSampleInfo info;
    // One channel of 100 silent frames is enough, since only the effect on the templates matters
    // here.
    info.fileName = "x.wav";
    info.groupName = "Other";
    info.sampleData = std::make_shared<SampleMapSampleData>();
    info.sampleData->channels = { std::vector<float> (100, 0.0f) };
    page->getInstrumentImports().importProjectSampleInfos ({ info }, true);
    EXPECT_TRUE (templateSummary().isEmpty());

    // Undo has to bring back the same names and layer ids, and redo has to drop them again, so the
    // templates travel with the step in both directions.
    ASSERT_TRUE (page->undo());
    EXPECT_EQ (templateSummary(), before);
    ASSERT_TRUE (page->redo());
    EXPECT_TRUE (templateSummary().isEmpty());
}

TEST_F (SampleMapViewPerrowNativeImport, FailuresAndCancelsLeaveTheMapAlone)
{
    const auto layersBefore = layerSummary();
    const auto broken = folder.getChildFile ("Broken.msamp");
    broken.replaceWithText ("not a map");

    // Starts true, so the false checked below can only come from the callback having run.
    bool finished = true;
    // The return value says that an import was started, not that it worked: an unreadable file
    // still gives true, and the failure arrives through the callback and one message.
    ASSERT_TRUE (page->getInstrumentImports().importPerrowNativeSampleMapFiles ({ broken }, [&] (bool done)
                                                                                { finished = done; }));
    EXPECT_FALSE (finished);
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].startsWith ("Import MSAMP: Broken.msamp: ")) << messages[0];
    EXPECT_EQ (layerSummary(), layersBefore);

    messages.clear();
    // This launcher runs the job at once with a progress callback that returns false, which is a
    // cancel, and hands the result to the completion as a real launcher would.
    page->getInstrumentImports().instrumentImportLauncher = [] (const juce::String&, SampleMapInstrumentImportController::Job job,
                                                                SampleMapInstrumentImportController::Completion completion)
    { completion (job ([] (double)
                       { return false; })); };
    ASSERT_TRUE (page->getInstrumentImports().importPerrowNativeSampleMapFiles ({ writeMap ("Strings", { 60 }) }));
    EXPECT_TRUE (messages.isEmpty());
    EXPECT_EQ (layerSummary(), layersBefore);
    // The list was never cleared in this test, so this covers the broken file as well as the
    // cancel.
    EXPECT_TRUE (told.isEmpty());

    // With no files there is nothing to start, and that is when the call returns false.
    EXPECT_FALSE (page->getInstrumentImports().importPerrowNativeSampleMapFiles ({}));
}
} // namespace
